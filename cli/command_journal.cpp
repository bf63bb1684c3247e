// `vntemail journal`: the messages handed to a mail server or program, newest first,
// filtered by date and by the document they carried; `journal --efacture`: the invoices
// submitted to the e-invoicing platform, with their lifecycle statuses.
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "cli/command.h"
#include "cli/printable.h"
#include "host/components/efacture/lifecycle_codes.h"
#include "host/components/efacture_journal.h"
#include "host/components/efacture_statuses.h"
#include "host/components/mail_journal.h"

namespace cli {

namespace {

// By default 20 entries, newest first. last = 0 means no limit.
struct JournalOptions {
  std::size_t last = 20;
  std::string since;
  std::string until;
  std::string component;
  std::string document;
  bool json = false;
  bool efacture = false;
};

// Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// "" when `text` is a real calendar day written AAAA-MM-JJ, else the French reason.
std::string check_date(const std::string& text) {
  // Built once, with the text made printable, so every refusal below returns the same message.
  const std::string refused = "date invalide : « " + printable(text) + " » (AAAA-MM-JJ attendu, par exemple 2026-12-07)";
  // The shape and digit checks run first, so stoi only ever sees digits and cannot throw.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return refused;
  for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
    if (text[i] < '0' || text[i] > '9') return refused;
  const int y = std::stoi(text.substr(0, 4)), m = std::stoi(text.substr(5, 2)), d = std::stoi(text.substr(8, 2));
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // For example, "2025-02-29" gives m = 2 and d = 29 against a limit of 28 + 0, since 2025 is not
  // a leap year, so it is refused. "2024-02-29" passes with a limit of 29.
  if (m < 1 || m > 12 || d < 1 || d > days[m - 1] + (m == 2 && leap(y) ? 1 : 0)) return refused;
  return {};
}

// Empty lists print nothing, so absent cc or cci lines are simply left out.
void print_list(const char* label, const std::string& list) {
  if (!list.empty()) fmt::print("    {:<4} {}\n", label, printable(list));
}

void print_entry(const host::JournalEntry& e) {
  // The route, followed by the server when one is recorded.
  std::string where = e.route;
  if (!e.server.empty()) where += " " + e.server;
  fmt::print("{} {} {:<9} {} {}\n", e.date, e.time, host::state_label(e.state), printable(where), printable(e.subject));
  if (!e.sender.empty()) fmt::print("    de   {}\n", printable(e.sender));
  // Only when the to, cc and bcc lists are all empty does the single recipients list stand in for
  // them.
  if (e.to.empty() && e.cc.empty() && e.bcc.empty()) {
    // Records of older releases hold one list of every recipient.
    print_list("à", e.recipients);
  } else {
    print_list("à", e.to);
    print_list("cc", e.cc);
    print_list("cci", e.bcc);
  }
  if (!e.component.empty() || !e.document.empty())
    fmt::print("    document : {} {}\n", printable(e.component), printable(e.document));
  if (!e.attachments.empty())
    fmt::print("    pièces : {} (message de {} octets)\n", printable(e.attachments), e.size);
  if (!e.message_id.empty()) fmt::print("    Message-ID : {}\n", printable(e.message_id));
  // An uncertain send shows its code and text even when the code is 0. For other states, only a
  // non-zero code adds an error line.
  if (e.state == host::SendState::Uncertain)
    fmt::print("    incertain (code {}) : {}\n", e.code, printable(e.text));
  else if (e.code != 0)
    fmt::print("    erreur {} : {}\n", e.code, printable(e.text));
  // The copy in "Sent" is the send's companion: its failure never changes the state above.
  if (e.copy == "COPIE") fmt::print("    copie dans « {} »\n", printable(e.copy_text));
  else if (!e.copy.empty()) fmt::print("    copie : ÉCHEC : {}\n", printable(e.copy_text));
}

// The e-invoice journal, newest first: each submission, then the invoice's statuses.
int efacture_journal(host::Host& host, const JournalOptions& o) {
  // Entries are filtered by document. Statuses are read once for every invoice and matched by
  // number in memory.
  auto entries = host::efacture_entries(host, o.document);
  // A failed read is passed to leverException with its message and detail, and nothing is printed.
  if (!entries) leverException("table", entries.error().message, entries.error().detail);
  auto statuses = host::efacture_statuses(host, "");
  if (!statuses) leverException("table", statuses.error().message, statuses.error().detail);
  // The order of the read is reversed, and the -n limit then keeps the first o.last entries of
  // that reversed list.
  std::vector<host::EfactureEntry> shown(entries->rbegin(), entries->rend());
  if (o.last != 0 && shown.size() > o.last) shown.resize(o.last);
  // A linear scan for each entry, keeping the statuses in the order they were read.
  auto of = [&](const std::string& number) {
    std::vector<host::EfactureStatus> out;
    for (const host::EfactureStatus& s : *statuses)
      if (s.number == number) out.push_back(s);
    return out;
  };
  if (o.json) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const host::EfactureEntry& e : shown) {
      nlohmann::ordered_json j = {{"ident", e.ident}, {"facture", e.invoice}, {"numero", e.number}, {"flux", e.flow_id},
                                  {"date", e.date},   {"heure", e.time},      {"etat", e.status},   {"message", e.message},
                                  {"statuts", nlohmann::ordered_json::array()}};
      // Only accepted entries carry statuses. This JSON also gives each status's amount and
      // direction, which the `efacture status` JSON leaves out.
      if (host::is_accepted(e))
        for (const host::EfactureStatus& s : of(e.number))
          j["statuts"].push_back({{"code", s.code}, {"libelle", vnt::efacture::lifecycle_label(s.code)}, {"date", s.date},
                                  {"auteur", s.author}, {"motif_code", s.reason_code}, {"motif", s.reason},
                                  {"montant", s.amount}, {"sens", s.direction}});
      list.push_back(j);
    }
    fmt::print("{}\n", list.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
    return 0;
  }
  // The same message whether or not --document narrowed the list.
  if (shown.empty()) {
    fmt::print("Le journal des factures électroniques est vide.\n");
    return 0;
  }
  for (const host::EfactureEntry& e : shown) {
    fmt::print("{} {} {:<9} {} flux {}\n", e.date, e.time, printable(e.status), printable(e.number),
               e.flow_id.empty() ? "-" : printable(e.flow_id));
    if (!e.message.empty()) fmt::print("    {}\n", printable(e.message));
    // An entry that was not accepted shows only its header line and its message.
    if (!host::is_accepted(e)) continue;
    const auto history = of(e.number);
    for (const host::EfactureStatus& s : history) {
      const std::string reason = host::status_reason(s);
      fmt::print("    {} {} {} — {}{}\n", s.date, s.code, vnt::efacture::lifecycle_label(s.code), printable(s.author),
                 reason.empty() ? "" : " (" + printable(reason) + ")");
    }
    // The last status read is shown as the current one, and its next step is given when it has
    // one.
    if (!history.empty()) {
      const auto* last = vnt::efacture::lifecycle_code(history.back().code);
      fmt::print("    statut actuel : {}\n", vnt::efacture::lifecycle_label(history.back().code));
      if (last && *last->next_step) fmt::print("    à faire : {}\n", last->next_step);
    }
  }
  return 0;
}

// With --efacture, only --document, -n and --json are used; --depuis, --jusqu-a and --composant
// are ignored on that path.
int journal(host::Host& host, const JournalOptions& o) {
  if (o.efacture) return efacture_journal(host, o);
  host::JournalQuery q;
  q.last = o.last;
  q.since = o.since;
  q.until = o.until;
  q.component = o.component;
  q.document = o.document;
  // Date, component and document filtering, and the limit, are left to read_journal.
  auto entries = host::read_journal(host, q);
  if (!entries) leverException("table", entries.error().message, entries.error().detail);
  if (o.json) {
    // JSON escapes control characters itself.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const host::JournalEntry& e : *entries) list.push_back(host::journal_json(e));
    fmt::print("{}\n", list.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
    return 0;
  }
  if (entries->empty()) {
    // The limit is not counted as a filter; only the four query filters change the wording.
    const bool filtered = !o.since.empty() || !o.until.empty() || !o.component.empty() || !o.document.empty();
    fmt::print("{}\n", filtered ? "Aucun envoi ne correspond." : "Le journal des envois est vide.");
    return 0;
  }
  for (const host::JournalEntry& e : *entries) print_entry(e);
  return 0;
}

}  // namespace

void add_journal_command(CLI::App& app, Context& context) {
  auto o = std::make_shared<JournalOptions>();
  auto* cmd = app.add_subcommand("journal", "Journal des envois : ce qui est parti, quand, vers qui, avec quel résultat");
  // check_date returns an empty string for a valid date. Any other text refuses the value and
  // becomes the error shown.
  const CLI::Validator date(check_date, "AAAA-MM-JJ", "date");
  cmd->add_option("-n,--last", o->last, "Nombre d'envois affichés, les plus récents d'abord ; 0 : tous")
      ->capture_default_str();
  cmd->add_option("--depuis,--since", o->since, "Envois de ce jour et des suivants (AAAA-MM-JJ)")->check(date);
  cmd->add_option("--jusqu-a,--until", o->until, "Envois de ce jour et des précédents (AAAA-MM-JJ)")->check(date);
  cmd->add_option("--composant", o->component, "Envois d'un document de ce composant (VNTEFAC, QPRECOM...)");
  cmd->add_option("--document", o->document, "Envois du document de cet identifiant");
  cmd->add_flag("--json", o->json, "En JSON");
  cmd->add_flag("--efacture", o->efacture,
                "Le journal des factures électroniques (avec --document : l'identifiant d'une facture), et leurs statuts");
  cmd->footer("État de chaque envoi : « envoyé » (accepté par le serveur), « ÉCHEC » (rien n'est parti) ou\n"
              "« INCERTAIN » (connexion perdue après la transmission : le message est peut-être arrivé).");
  cmd->callback([&context, o] {
    // The journal only reads, so the session opens the data read-only and without dialogs.
    Session session(context.global, nullptr, DataAccess::ReadOnly);
    context.exit_status = session.guarded([&] { return journal(session.host(), *o); });
  });
}

}  // namespace cli
