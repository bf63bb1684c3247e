// The "Journal" pages: the sent-mail journal (filtered by dates, recipient and result, 50
// lines a page, newest first) and the e-invoice journal (filtered by status), which shows each
// invoice's lifecycle statuses and lets the seller declare an accepted invoice cashed (the
// one action here). Neither journal holds a secret.
#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "host/components/efacture/lifecycle_codes.h"
#include "host/components/efacture_cashed.h"
#include "host/components/efacture_journal.h"
#include "host/components/efacture_settings.h"
#include "host/components/efacture_statuses.h"
#include "host/web/page_guard.h"
#include "host/components/mail_journal.h"
#include "host/runtime/storage/values.h"
#include "host/web/pages.h"
#include "host/web/renderer.h"

namespace host::web {

namespace {

// Both journals show 50 lines a page; the sent-mail journal asks for one line more to learn
// whether a next page exists.
constexpr std::size_t kPerPage = 50;
// Beyond this a page number is taken as a typing error: the first page is shown.
constexpr std::size_t kLastPage = 1000000;

// The page asked for (1 for a missing, malformed or absurd number).
std::size_t page_of(const Request& request) {
  // Missing and empty both come back as an empty text, so each falls to page 1.
  const std::string text = request.field("page");
  // Anything over seven characters or holding a non-digit is refused before std::stoul, so the
  // conversion can neither throw nor overflow: "-3", "2a" and "12345678" all give page 1.
  if (text.empty() || text.size() > 7 || text.find_first_not_of("0123456789") != std::string::npos) return 1;
  const std::size_t n = std::stoul(text);
  // "0" passes the digit check but gives page 1 here; "1000001" is seven digits yet over
  // kLastPage, so it also gives page 1, while "12" gives page 12.
  return n < 1 || n > kLastPage ? 1 : n;
}

// A query value for a link: every byte but the unreserved ones written %XX.
std::string url_encoded(std::string_view text) {
  // Indexed by each half of a byte: the high four bits pick the first digit, the low four the
  // second.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Reading the bytes as unsigned char keeps c >> 4 between 0 and 15 for bytes of 0x80 and up, so
  // a UTF-8 "é" (C3 A9) becomes "%C3%A9" and a space becomes "%20".
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Name/value pairs of a link's query, the empty ones left out.
using Query = std::vector<std::pair<std::string, std::string>>;

// The first non-empty pair takes '?' and the rest '&', so {du:"", au:"x"} gives "/journal?au=x";
// the whole link is HTML-escaped because it goes into an href attribute, which turns '&' into
// "&amp;".
std::string link(const std::string& path, const Query& query) {
  std::string out = path;
  char separator = '?';
  for (const auto& [name, value] : query) {
    if (value.empty()) continue;
    out += separator + name + "=" + url_encoded(value);
    separator = '&';
  }
  return escape_html(out);
}

// The option is marked selected only when its value equals `chosen` exactly.
std::string option(const std::string& value, const std::string& label, const std::string& chosen) {
  return "<option value=\"" + escape_html(value) + "\"" + (value == chosen ? " selected" : "") + ">" +
         escape_html(label) + "</option>";
}

std::string error_paragraph(const std::string& text) {
  return "<p class=\"notice error\">" + escape_html(text) + "</p>";
}

// The two journals' own navigation: `current` is "envois" or "efacture".
std::string journal_tabs(const std::string& current) {
  // The lambda captures `current` to mark the tab of the page being shown with the class
  // "current".
  auto tab = [&](const char* name, const char* path, const char* label) {
    return std::string("<a href=\"") + path + "\" data-journal-tab=\"" + name + "\"" +
           (current == name ? " class=\"current\"" : "") + ">" + label + "</a>";
  };
  return "<p class=\"journal-tabs\">" + tab("envois", "/journal", "Envois de messages") + " " +
         tab("efacture", "/journal/efacture", "Factures électroniques") + "</p>";
}

// "Page N" with the links to the pages around it, keeping the filters.
std::string pager(const std::string& path, Query query, std::size_t page, bool more) {
  // `query` is taken by value, so the page pairs pushed here never reach the caller's filters.
  std::string out = "<p class=\"pager\">";
  if (page > 1) {
    // From page 2 the previous link gets an empty page value, which link() leaves out, so it
    // points at the bare filtered URL; from page 3 it carries page=2.
    query.emplace_back("page", page - 1 > 1 ? std::to_string(page - 1) : "");
    out += "<a href=\"" + link(path, query) + "\" data-page=\"precedente\">Page précédente</a> ";
    // The previous link's page pair is removed so the next link does not carry two of them.
    query.pop_back();
  }
  out += "Page " + std::to_string(page);
  if (more) {
    query.emplace_back("page", std::to_string(page + 1));
    out += " <a href=\"" + link(path, query) + "\" data-page=\"suivante\">Page suivante</a>";
  }
  return out + "</p>";
}

// ---- the sent-mail journal ----

struct MailFilters {
  std::string since, until, recipient;
  // Any other request value leaves "tous", so the form and the links always show one of these
  // three.
  std::string result = "tous";  // "tous", "envoyes", "echecs"
};

// A recipient list cell: one line per kind, the older records' single list as it stands.
std::string recipients_cell(const JournalEntry& e) {
  // An entry with no To, Cc or Bcc list shows its single recipients text as it stands.
  if (e.to.empty() && e.cc.empty() && e.bcc.empty()) return escape_html(e.recipients);
  std::string out;
  // Each pair holds the label and a pointer into the entry; empty kinds are skipped, and a "<br>"
  // goes only between the lines written.
  for (const auto& [label, list] : {std::pair{"À", &e.to}, std::pair{"Cc", &e.cc}, std::pair{"Cci", &e.bcc}}) {
    if (list->empty()) continue;
    if (!out.empty()) out += "<br>";
    out += std::string(label) + " : " + escape_html(*list);
  }
  return out;
}

std::string copy_cell(const JournalEntry& e) {
  // An empty copy field means no copy into « Envoyés » was recorded.
  if (e.copy.empty()) return "—";
  // Only "COPIE" counts as copied; any other non-empty value is shown as a failure with its text.
  if (e.copy == "COPIE") return "copié dans « " + escape_html(e.copy_text) + " »";
  return "ÉCHEC : " + escape_html(e.copy_text);
}

const char* state_class(SendState state) {
  switch (state) {
    case SendState::Sent: return "sent";
    case SendState::Uncertain: return "uncertain";
    // Failed breaks out of the switch, so it and any value the switch does not name give "failed".
    case SendState::Failed: break;
  }
  return "failed";
}

std::string mail_row(const JournalEntry& e) {
  std::string document = e.component;
  // The space is added only when a component is already there: a document with no component shows
  // alone.
  if (!e.document.empty()) document += (document.empty() ? "" : " ") + e.document;
  std::string error;
  // A zero code leaves the error cell empty; the text is escaped here because the cell is joined
  // in unescaped.
  if (e.code != 0) error = "erreur " + std::to_string(e.code) + " : " + escape_html(e.text);
  return "<tr data-ident=\"" + escape_html(e.ident) + "\" class=\"" + state_class(e.state) + "\"><td>" +
         escape_html(e.date + " " + e.time) + "</td><td>" + escape_html(document) + "</td><td>" + recipients_cell(e) +
         "</td><td>" + escape_html(e.subject) + "</td><td>" + state_label(e.state) + "</td><td>" + copy_cell(e) +
         "</td><td>" + error + "</td></tr>";
}

std::string mail_filter_form(const MailFilters& f) {
  return "<form method=\"get\" action=\"/journal\" class=\"filters\">"
         "<label for=\"f-du\">Du</label><input type=\"date\" id=\"f-du\" name=\"du\" value=\"" +
         escape_html(f.since) +
         "\"><label for=\"f-au\">Au</label><input type=\"date\" id=\"f-au\" name=\"au\" value=\"" +
         escape_html(f.until) +
         "\"><label for=\"f-destinataire\">Destinataire contient</label>"
         "<input type=\"text\" id=\"f-destinataire\" name=\"destinataire\" value=\"" +
         escape_html(f.recipient) + "\"><label for=\"f-resultat\">Résultat</label><select id=\"f-resultat\" name=\"resultat\">" +
         option("tous", "Tous", f.result) + option("envoyes", "Envoyés", f.result) +
         option("echecs", "Échecs et incertains", f.result) +
         "</select><button type=\"submit\">Filtrer</button></form>";
}

std::string mail_journal_body(Host& host, const Request& request) {
  MailFilters f;
  f.since = request.field("du");
  f.until = request.field("au");
  f.recipient = request.field("destinataire");
  const std::string result = request.field("resultat");
  // An empty or unknown "resultat" keeps the default "tous".
  if (result == "envoyes" || result == "echecs") f.result = result;
  const std::size_t page = page_of(request);

  std::string out = "<h2>Journal des envois</h2>" + journal_tabs("envois") + mail_filter_form(f);
  // Both dates are checked before the journal is read: a bad one shows the form and the error,
  // with no table and no pager.
  for (const std::string* date : {&f.since, &f.until})
    if (!date->empty() && !storage::is_date(*date))
      return out + error_paragraph("Date invalide : « " + *date + " » (AAAA-MM-JJ attendu, par exemple 2026-12-07).");

  JournalQuery q;
  q.since = f.since;
  q.until = f.until;
  q.recipient = f.recipient;
  q.result = f.result == "envoyes"  ? JournalQuery::Result::Sent
             : f.result == "echecs" ? JournalQuery::Result::NotSent
                                    : JournalQuery::Result::Any;
  q.skip = (page - 1) * kPerPage;
  q.last = kPerPage + 1;  // one more tells whether a next page exists
  auto entries = read_journal(host, q);
  if (!entries) return out + error_paragraph("Journal des envois illisible : " + entries.error().message);
  // `more` is decided before the extra line is dropped, so a 51st line only turns on the next link
  // and is never shown.
  const bool more = entries->size() > kPerPage;
  if (more) entries->pop_back();
  // `filtered` only chooses which empty-journal sentence is shown.
  const bool filtered = !f.since.empty() || !f.until.empty() || !f.recipient.empty() || f.result != "tous";
  if (entries->empty()) {
    // The page test comes first, so an empty page past the end says so even when the filters match
    // lines.
    const char* none = page > 1     ? "Aucun envoi sur cette page."
                       : filtered   ? "Aucun envoi ne correspond."
                                    : "Le journal des envois est vide.";
    out += std::string("<p class=\"empty\">") + none + "</p>";
  } else {
    out += "<table class=\"journal\" data-journal=\"envois\"><thead><tr><th>Date</th><th>Document</th>"
           "<th>Destinataires</th><th>Objet</th><th>Résultat</th><th>Copie « Envoyés »</th><th>Erreur</th>"
           "</tr></thead><tbody>";
    for (const JournalEntry& e : *entries) out += mail_row(e);
    out += "</tbody></table>";
  }
  const Query query{{"du", f.since}, {"au", f.until}, {"destinataire", f.recipient},
                    {"resultat", f.result == "tous" ? "" : f.result}};
  return out + pager("/journal", query, page, more);
}

// ---- the e-invoice journal ----

// The statuses the journal records, in the filter's order: the platform's three and ours.
constexpr std::pair<const char*, const char*> kStatuses[] = {
    {"Pending", "En attente (Pending)"}, {"Ok", "Acceptée (Ok)"}, {"Error", "En erreur (Error)"}, {"Refusé", "Refusée"}};

// The invoice's statuses, newest last, and what to do after the last one.
std::string lifecycle_cells(const EfactureEntry& e, const std::vector<EfactureStatus>& statuses) {
  // An invoice that is not accepted, or has no status yet, still gets two empty cells so the row
  // keeps its column count.
  if (!is_accepted(e) || statuses.empty()) return "<td></td><td></td>";
  const EfactureStatus& last = statuses.back();
  std::string current = "<td data-statut=\"" + std::to_string(last.code) + "\">" +
                        escape_html(std::to_string(last.code) + " " + vnt::efacture::lifecycle_label(last.code)) + " (" +
                        escape_html(last.date.substr(0, 10)) + ")";
  // The next step is added only for a known code whose next_step text is non-empty.
  if (const auto* code = vnt::efacture::lifecycle_code(last.code); code && *code->next_step)
    current += "<p class=\"next-step\">" + escape_html(code->next_step) + "</p>";
  std::string history = "<td><ul class=\"history\">";
  for (const EfactureStatus& s : statuses) {
    const std::string reason = status_reason(s);
    history += "<li>" + escape_html(s.date.substr(0, 10) + " " + std::to_string(s.code) + " " +
                                    vnt::efacture::lifecycle_label(s.code) + " — " + s.author +
                                    (reason.empty() ? "" : " (" + reason + ")")) + "</li>";
  }
  return current + "</td>" + history + "</ul></td>";
}

std::string efacture_row(const EfactureEntry& e, const std::vector<EfactureStatus>& statuses) {
  // The invoice number is preferred; the invoice identifier stands in when the number is empty.
  const std::string& invoice = e.number.empty() ? e.invoice : e.number;
  // A 212 status anywhere in the history hides the "Déclarer encaissée" button.
  const bool cashed = std::any_of(statuses.begin(), statuses.end(), [](auto& s) { return s.code == 212; });
  std::string action;
  if (is_accepted(e) && !cashed)
    action = "<form method=\"post\" action=\"/journal/efacture/encaissee\"><input type=\"hidden\" name=\"ident\" "
             "value=\"" + escape_html(e.invoice) + "\"><button type=\"submit\">Déclarer encaissée</button></form>";
  return "<tr data-ident=\"" + escape_html(e.ident) + "\"><td>" + escape_html(invoice) + "</td><td>" +
         escape_html(e.flow_id) + "</td><td>" + escape_html(e.status) + "</td>" + lifecycle_cells(e, statuses) + "<td>" +
         escape_html(e.date + " " + e.time) + "</td><td>" + escape_html(e.message) + "</td><td>" + action + "</td></tr>";
}

// The action of the row's button: the 212 status declared today for the invoice's total.
ActionResult cashed_action(Host& host, const Request& request) {
  const std::string ident = request.trimmed_field("ident");
  // An empty identifier is refused before any platform client is built.
  if (ident.empty()) return ActionResult{"/journal/efacture", "Aucune facture indiquée.", true};
  vnt::efacture::PlatformClient client(platform_settings_of(read_efacture_settings(host)));
  auto declared = declare_cashed(host, client, ident, "", "");
  // The declaration's own error message is the refusal notice, shown on the e-invoice journal.
  if (!declared) return ActionResult{"/journal/efacture", declared.error().message, true};
  return ActionResult{"/journal/efacture",
                      "Facture " + declared->number + " déclarée encaissée (" + declared->amount + " €, flux " +
                          declared->flow_id + ").",
                      false};
}

std::string efacture_journal_body(Host& host, const Request& request) {
  std::string status = request.field("etat");
  const std::size_t page = page_of(request);
  std::string out = "<h2>Journal des factures électroniques</h2>" + journal_tabs("efacture") +
                    "<form method=\"get\" action=\"/journal/efacture\" class=\"filters\">"
                    "<label for=\"f-etat\">État</label><select id=\"f-etat\" name=\"etat\">" +
                    option("", "Tous", status);
  // An empty filter counts as known, so no extra choice is added for "Tous".
  bool known = status.empty();
  for (const auto& [value, label] : kStatuses) {
    out += option(value, label, status);
    known = known || status == value;
  }
  // A status of the platform we do not list stays selectable once asked for.
  if (!known) out += option(status, status, status);
  out += "</select><button type=\"submit\">Filtrer</button></form>";

  // All entries are read, then filtered and paged in memory, unlike the sent-mail journal, whose
  // query does the filtering and skipping.
  auto entries = efacture_entries(host, "");
  if (!entries) return out + error_paragraph("Journal des factures électroniques illisible : " + entries.error().message);
  std::vector<EfactureEntry> shown;
  // Newest first, as the sent-mail journal.
  for (auto it = entries->rbegin(); it != entries->rend(); ++it)
    if (status.empty() || it->status == status) shown.push_back(std::move(*it));
  // A page past the end clamps `first` to the list size, so first equals end and the empty-page
  // sentence is shown.
  const std::size_t first = std::min(shown.size(), (page - 1) * kPerPage);
  const std::size_t end = std::min(shown.size(), first + kPerPage);
  if (first == end) {
    const char* none = page > 1         ? "Aucune facture sur cette page."
                       : !status.empty() ? "Aucune facture ne correspond."
                                         : "Aucune facture électronique déposée.";
    out += std::string("<p class=\"empty\">") + none + "</p>";
  } else {
    out += "<table class=\"journal\" data-journal=\"efacture\"><thead><tr><th>Facture</th><th>Flux (flowId)</th>"
           "<th>État</th><th>Statut</th><th>Historique</th><th>Date</th><th>Message</th><th></th></tr></thead><tbody>";
    // Statuses are read only when rows are shown; if they cannot be read, the error appears above
    // the rows, which still show with empty lifecycle cells.
    auto statuses = efacture_statuses(host, "");
    if (!statuses) out += error_paragraph("Statuts des factures illisibles : " + statuses.error().message);
    for (std::size_t i = first; i < end; ++i) {
      // Each shown row collects its own statuses by invoice number, scanning the whole status list
      // once per row.
      std::vector<EfactureStatus> mine;
      if (statuses)
        for (const EfactureStatus& st : *statuses)
          if (st.number == shown[i].number) mine.push_back(st);
      out += efacture_row(shown[i], mine);
    }
    out += "</tbody></table>";
  }
  // A next page exists when filtered entries remain past `end`.
  return out + pager("/journal/efacture", {{"etat", status}}, page, end < shown.size());
}

}  // namespace

void add_journal_pages(Server& server, Exchange& /*exchange*/, host::Host& host) {
  // The lambdas hold `host` by reference, so the host must outlive the server.
  server.add_page("/journal", "Journal", [&host](const Request& request) { return mail_journal_body(host, request); });
  // Unlike "/journal", this page is added hidden; journal_tabs links to it.
  server.add_hidden_page("/journal/efacture",
                         [&host](const Request& request) { return efacture_journal_body(host, request); });
  // A host failure thrown while declaring becomes a refusal on the e-invoice journal that adds
  // "Rien n'est déclaré.".
  server.add_action("/journal/efacture/encaissee",
                    guarded_action(host, "Déclaration d'encaissement", [&host](const Request& r) { return cashed_action(host, r); },
                                   [](const std::string& failure) {
                                     return ActionResult{"/journal/efacture", failure + " Rien n'est déclaré.", true};
                                   }));
}

}  // namespace host::web
