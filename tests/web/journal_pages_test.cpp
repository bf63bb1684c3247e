// The Journal and Réglages pages through a real Server on loopback, over a real data folder:
// the journal's filters and pages, escaping of stored texts, and the settings form, whose
// password is written to the secrets file and never sent back to the page.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/components/efacture_journal.h"
#include "host/components/efacture_statuses.h"
#include "host/components/install.h"
#include "host/components/mail/errors.h"
#include "host/components/mail_journal.h"
#include "host/components/mail_settings.h"
#include "host/runtime/host.h"
#include "host/web/pages.h"
#include "host/web/renderer.h"
#include "host/web/server.h"
#include "host/web/web_exchange.h"
#include "tests/runtime/fixture.h"
#include "tests/web/page_server.h"

namespace {

namespace fs = std::filesystem;

using Folder = TempDir;

// The identifiers of the table rows of a page, in page order.
std::vector<std::string> row_idents(const std::string& html) {
  std::vector<std::string> out;
  static const std::regex row("<tr data-ident=\"([^\"]*)\"");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), row); it != std::sregex_iterator(); ++it)
    out.push_back((*it)[1]);
  return out;
}

// A host over a temp data folder, its pages served on loopback, and a thread that plays the
// host thread of `vntemail ui`.
class JournalPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::HostOptions o;
    o.data_dir = folder.path() + "/data";
    o.user = "marie";
    o.log_to_stderr = false;
    host_ = std::make_unique<host::Host>(o);
    host::install_components(*host_);
  }

  // Starts serving once the data is in place; until then the test owns the host.
  void serve() {
    pages_.start([&](host::web::Server& server) {
      host::web::add_journal_pages(server, exchange_, *host_);
      host::web::add_settings_page(server, exchange_, *host_);
    });
  }

  void TearDown() override {
    pages_.stop();
    host_.reset();
  }

  // Runs `job` on the host thread, as the pages do, once the server is up.
  void on_host(const std::function<void()>& job) {
    ASSERT_TRUE(exchange_.run_on_host(job, std::chrono::seconds(10)));
  }

  httplib::Headers session_headers() const { return pages_.session_headers(); }

  std::string page(const std::string& target) { return pages_.page(target); }

  // Posts the settings form; the page it leads to (its notice included).
  std::string post_settings(const httplib::Params& form) {
    auto r = pages_.client().Post("/reglages", session_headers(), form);
    EXPECT_TRUE(r);
    if (!r) return {};
    EXPECT_EQ(r->status, 303) << r->body;
    const std::string location = r->get_header_value("Location");
    EXPECT_EQ(location.rfind("/reglages", 0), 0u) << location;
    return page(location);
  }

  host::MailSettings settings() {
    host::MailSettings s;
    on_host([&] { s = host::read_mail_settings(*host_); });
    return s;
  }

  Folder folder;
  std::unique_ptr<host::Host> host_;
  host::web::Exchange exchange_{std::chrono::seconds(60)};
  PageServer pages_{exchange_};
};

// Gives the form field `name` the one value `value`.
void set(httplib::Params& form, const std::string& name, const std::string& value) {
  form.erase(name);
  form.emplace(name, value);
}

// One journal record as the test writes it, and what the page must show of it.
struct Sent {
  std::string date;
  std::string to;
  int code;
  std::string ident;  // given by the journal
};

TEST_F(JournalPagesTest, SentMailJournalIsFilteredAndPagedNewestFirst) {
  // 120 hand-overs over twelve days; every fourth failed, the seventh uncertain, three to
  // Dupont's accounts department written in mixed case.
  std::vector<Sent> sent;
  for (int i = 1; i <= 120; ++i) {
    host::JournalEntry e;
    char date[16];
    std::snprintf(date, sizeof date, "2026-10-%02d", 1 + (i - 1) / 10);
    e.date = date;
    e.time = "10:00:00";
    e.route = "SMTP";
    e.server = "127.0.0.1:2525";
    e.sender = "facturation@exemple.fr";
    e.to = (i == 3 || i == 60 || i == 117) ? "Compta@Dupont.fr" : "client" + std::to_string(i) + "@exemple.fr";
    e.cc = i == 50 ? "compta@dupont.fr" : "";
    e.recipients = e.to + (e.cc.empty() ? "" : "; " + e.cc);
    e.subject = "Facture F-" + std::to_string(i);
    e.code = i == 7 ? vnt::mail::connection_lost_after_data : i % 4 == 0 ? vnt::mail::recipient_refused : 0;
    e.text = e.code ? "Destinataire refusé" : "";
    e.component = "VNTEFAC";
    e.document = std::to_string(i);
    ASSERT_TRUE(host::write_journal_entry(*host_, e).ok());
    char ident[16];
    std::snprintf(ident, sizeof ident, "%012d", i);
    sent.push_back({e.date, e.to + " " + e.cc, e.code, ident});
  }
  serve();

  auto newest_first = [&](const std::function<bool(const Sent&)>& keep) {
    std::vector<std::string> out;
    for (auto it = sent.rbegin(); it != sent.rend(); ++it)
      if (keep(*it)) out.push_back(it->ident);
    return out;
  };
  auto slice = [](const std::vector<std::string>& all, std::size_t first, std::size_t n) {
    first = std::min(first, all.size());
    return std::vector<std::string>(all.begin() + first, all.begin() + std::min(all.size(), first + n));
  };
  const auto all = newest_first([](const Sent&) { return true; });
  const auto dupont = newest_first([](const Sent& s) { return s.to.find("ompta@") != std::string::npos; });
  const auto failures = newest_first([](const Sent& s) { return s.code != 0; });
  const auto sent_only = newest_first([](const Sent& s) { return s.code == 0; });
  const auto days_3_to_4 =
      newest_first([](const Sent& s) { return s.date >= "2026-10-03" && s.date <= "2026-10-04"; });
  const auto failed_from_day_11 =
      newest_first([](const Sent& s) { return s.code != 0 && s.date >= "2026-10-11"; });
  ASSERT_EQ(dupont.size(), 4u);
  ASSERT_EQ(days_3_to_4.size(), 20u);

  struct Case {
    std::string target;
    std::vector<std::string> rows;
    bool previous, next;
  } cases[] = {
      {"/journal", slice(all, 0, 50), false, true},
      {"/journal?page=2", slice(all, 50, 50), true, true},
      {"/journal?page=3", slice(all, 100, 50), true, false},
      {"/journal?page=abc", slice(all, 0, 50), false, true},
      {"/journal?destinataire=DUPONT", dupont, false, false},
      {"/journal?resultat=echecs", slice(failures, 0, 50), false, false},
      {"/journal?resultat=envoyes&page=2", slice(sent_only, 50, 50), true, false},
      {"/journal?du=2026-10-03&au=2026-10-04", days_3_to_4, false, false},
      {"/journal?du=2026-10-11&resultat=echecs", failed_from_day_11, false, false},
      {"/journal?destinataire=personne", {}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const std::string html = page(c.target);
    EXPECT_EQ(row_idents(html), c.rows);
    EXPECT_EQ(html.find("data-page=\"precedente\"") != std::string::npos, c.previous);
    EXPECT_EQ(html.find("data-page=\"suivante\"") != std::string::npos, c.next);
  }
  EXPECT_EQ(sent_only.size(), 89u) << "one uncertain and 30 failed of 120";

  // The next page keeps the filters; a filter that matches nothing says so.
  const std::string sent_page = page("/journal?resultat=envoyes&destinataire=client");
  EXPECT_NE(sent_page.find("href=\"/journal?destinataire=client&amp;resultat=envoyes&amp;page=2\""), std::string::npos);
  EXPECT_NE(page("/journal?destinataire=personne").find("Aucun envoi ne correspond."), std::string::npos);

  // A failed line shows its error, the uncertain one its state.
  const std::string first_days = page("/journal?au=2026-10-01");
  EXPECT_NE(first_days.find("<td>ÉCHEC</td>"), std::string::npos);
  EXPECT_NE(first_days.find("erreur 15 : Destinataire refusé"), std::string::npos);
  EXPECT_NE(first_days.find("<td>INCERTAIN</td>"), std::string::npos);

  // A date that is not a date is refused with its French text, and nothing is listed.
  for (const std::string bad : {"2026-02-30", "12/10/2026"}) {
    SCOPED_TRACE(bad);
    const std::string html = page("/journal?du=" + bad);
    EXPECT_NE(html.find(host::web::escape_html("Date invalide : « " + bad +
                                               " » (AAAA-MM-JJ attendu, par exemple 2026-12-07).")),
              std::string::npos);
    EXPECT_TRUE(row_idents(html).empty());
  }
}

TEST_F(JournalPagesTest, StoredTextsAreShownAsTextNeverAsHtml) {
  const std::string hostile = "<script>alert('x')</script><img src=x onerror=alert(1)>";
  host::JournalEntry e;
  e.route = "SMTP";
  e.to = "\"><b>client</b>@exemple.fr";
  e.recipients = e.to;
  e.subject = hostile;
  e.code = vnt::mail::recipient_refused;
  e.text = hostile;
  e.copy = "ECHEC";
  e.copy_text = hostile;
  ASSERT_TRUE(host::write_journal_entry(*host_, e).ok());
  host::EfactureEntry f;
  f.invoice = "12";
  f.number = "<i>F2026-0042</i>";
  f.flow_id = "flux-1";
  f.status = "Error";
  f.message = hostile;
  ASSERT_TRUE(host::add_efacture_entry(*host_, f).ok());
  serve();

  for (const std::string target : {"/journal", "/journal/efacture", "/journal?destinataire=%22%3E%3Cb%3E"}) {
    SCOPED_TRACE(target);
    const std::string html = page(target);
    EXPECT_EQ(html.find("<script>alert"), std::string::npos);
    EXPECT_EQ(html.find("<img src=x"), std::string::npos);
    EXPECT_EQ(html.find("<b>client"), std::string::npos);
    EXPECT_EQ(html.find("<i>F2026"), std::string::npos);
    EXPECT_EQ(row_idents(html).size(), 1u);
  }
  EXPECT_NE(page("/journal").find(host::web::escape_html(hostile)), std::string::npos);
  EXPECT_NE(page("/journal/efacture").find("&lt;i&gt;F2026-0042&lt;/i&gt;"), std::string::npos);
}

TEST_F(JournalPagesTest, EinvoiceJournalIsFilteredByStatusNewestFirst) {
  struct Submission {
    const char* number;
    const char* flow;
    const char* status;
  } submissions[] = {{"F-1", "flux-1", "Ok"},     {"F-2", "flux-2", "Pending"}, {"F-3", "", "Refusé"},
                     {"F-4", "flux-4", "Error"},  {"F-5", "flux-5", "Ok"}};
  for (const auto& s : submissions) {
    host::EfactureEntry e;
    e.invoice = s.number;
    e.number = s.number;
    e.flow_id = s.flow;
    e.tracking_id = s.number;
    e.status = s.status;
    e.message = std::string("message ") + s.number;
    ASSERT_TRUE(host::add_efacture_entry(*host_, e).ok());
  }
  // F-1 was rejected after acceptance, F-5 is cashed already.
  for (auto [flow, number, code] : {std::tuple{"LC-1", "F-1", 200}, {"LC-2", "F-1", 213}, {"LC-3", "F-5", 212}}) {
    host::EfactureStatus st;
    st.flow_id = flow;
    st.number = number;
    st.code = code;
    st.date = std::string("2026-12-0") + flow[3] + "T10:00:00";
    st.author = "Plateforme <b>";
    if (code == 213) st.reason_code = "REJ_SEMAN";
    ASSERT_TRUE(host::add_efacture_status(*host_, st).ok());
  }
  std::vector<std::string> idents;
  auto stored = host::efacture_entries(*host_, "");
  ASSERT_TRUE(stored.ok());
  for (const auto& e : *stored) idents.push_back(e.ident);
  ASSERT_EQ(idents.size(), 5u);
  serve();

  struct Case {
    std::string target;
    std::vector<std::string> rows;
  } cases[] = {
      {"/journal/efacture", {idents[4], idents[3], idents[2], idents[1], idents[0]}},
      {"/journal/efacture?etat=Ok", {idents[4], idents[0]}},
      {"/journal/efacture?etat=Refus%C3%A9", {idents[2]}},
      {"/journal/efacture?etat=Inconnu", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(row_idents(page(c.target)), c.rows);
  }
  const std::string html = page("/journal/efacture?etat=Error");
  EXPECT_NE(html.find("<td>F-4</td><td>flux-4</td><td>Error</td>"), std::string::npos);
  EXPECT_NE(html.find("message F-4"), std::string::npos);

  // Each accepted invoice shows its current status, what to do, its history, and the button
  // to declare it cashed unless it is; a declaration the invoice's data refuse records nothing.
  const std::string ok = page("/journal/efacture?etat=Ok");
  for (const std::string part :
       {"<td data-statut=\"213\">213 Rejetée (2026-12-02)<p class=\"next-step\">Corrigez ce que dit le motif",
        "<li>2026-12-01 200 Déposée — Plateforme &lt;b&gt;</li><li>2026-12-02 213 Rejetée — Plateforme &lt;b&gt; "
        "(REJ_SEMAN)</li>",
        "<td data-statut=\"212\">212 Encaissée (2026-12-03)</td>"})
    EXPECT_NE(ok.find(part), std::string::npos) << part << "\n" << ok;
  std::size_t buttons = 0;
  for (auto at = ok.find("Déclarer encaissée"); at != std::string::npos; at = ok.find("Déclarer encaissée", at + 1)) ++buttons;
  EXPECT_EQ(buttons, 1u) << "F-1 only: F-5 is cashed";
  auto r = pages_.client().Post("/journal/efacture/encaissee", session_headers(), httplib::Params{{"ident", "F-1"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 303) << r->body;
  EXPECT_NE(page(r->get_header_value("Location")).find("La facture « F-1 » n&#39;existe pas."), std::string::npos);
  EXPECT_EQ(host::efacture_statuses(*host_, "F-1")->size(), 2u);
}

TEST_F(JournalPagesTest, SettingsPasswordIsWrittenToTheSecretsFileAndNeverShown) {
  serve();
  const std::string password = "S3cret<&>\"mot-de-passe";
  httplib::Params form{{"expediteur", " facturation@exemple.fr "}, {"voie", "SMTP"},  {"serveur", "smtp.exemple.fr"},
                       {"port", "587"},          {"securite", "starttls"},  {"compte", "facturation"},
                       {"mot_de_passe", password}, {"accuse", "1"},          {"priorite", "3"}};
  std::string html = post_settings(form);
  EXPECT_NE(html.find("Réglages enregistrés."), std::string::npos);
  host::MailSettings s = settings();
  EXPECT_EQ(s.sender, "facturation@exemple.fr");
  EXPECT_EQ(s.server, "smtp.exemple.fr");
  EXPECT_EQ(s.port, "587");
  EXPECT_EQ(s.security, "starttls");
  EXPECT_EQ(s.receipt, "1");
  EXPECT_EQ(s.confirmation, "0");
  EXPECT_EQ(s.password, password);

  // In the secrets file, private to the user; never in the page, escaped or not.
  const std::string secrets = host::secrets_path(*host_);
  struct stat st {};
  ASSERT_EQ(::stat(secrets.c_str(), &st), 0) << secrets;
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_NE(read_file(secrets).find("S3cret"), std::string::npos);
  for (const std::string& shown : {html, page("/reglages")}) {
    EXPECT_EQ(shown.find("S3cret"), std::string::npos);
    EXPECT_NE(shown.find("value=\"smtp.exemple.fr\""), std::string::npos);
    EXPECT_NE(shown.find("name=\"mot_de_passe\" value=\"\""), std::string::npos);
  }

  // An empty password field keeps the recorded one while it still goes where it was given:
  // another port, security, account or server forgets it, and the page asks for it again.
  set(form, "mot_de_passe", "");
  post_settings(form);
  EXPECT_EQ(settings().password, password);
  const std::pair<std::string, std::string> changes[] = {
      {"port", "465"}, {"securite", "tls"}, {"compte", "autre"}, {"serveur", "smtp2.exemple.fr"}};
  for (const auto& [name, value] : changes) {
    SCOPED_TRACE(name);
    const std::string before = form.find(name)->second;
    set(form, name, value);
    html = post_settings(form);
    EXPECT_NE(html.find("Réglages enregistrés."), std::string::npos);
    EXPECT_NE(html.find("Le mot de passe enregistré a été oublié : il avait été donné pour un autre serveur, port, "
                        "sécurité ou compte. Saisissez-le à nouveau dans les réglages."),
              std::string::npos)
        << html;
    EXPECT_EQ(settings().password, "");
    // Typed again (the server's change is kept, the others undone).
    if (name != "serveur") set(form, name, before);
    set(form, "mot_de_passe", password);
    post_settings(form);
    EXPECT_EQ(settings().password, password);
    set(form, "mot_de_passe", "");
  }
  s = settings();
  EXPECT_EQ(s.server, "smtp2.exemple.fr");
  EXPECT_EQ(s.password, password);

  // A refused value: its French text, and nothing saved, the password least of all.
  struct Refusal {
    const char* name;
    const char* value;
    std::string notice;
  } refusals[] = {
      {"port", "99999", "Port SMTP invalide : « 99999 » (nombre de 1 à 65535 attendu). Réglages inchangés."},
      {"port", "25a", "Port SMTP invalide : « 25a » (nombre de 1 à 65535 attendu). Réglages inchangés."},
      {"securite", "ssl", "Sécurité SMTP inconnue : « ssl » (none, starttls, tls ou auto attendu). Réglages inchangés."},
      {"voie", "FAX", "Voie d'envoi inconnue : « FAX » (SMTP ou MAPI attendu). Réglages inchangés."},
      {"imap", "ftp://x", "Serveur IMAP invalide : « ftp://x » (imaps://serveur[:port] ou imap://serveur[:port] "
                          "attendu). Réglages inchangés."},
      {"priorite", "9", "Priorité invalide : « 9 » (1 à 5 attendu). Réglages inchangés."},
  };
  const std::string secrets_before = read_file(secrets);
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.value);
    httplib::Params bad = form;
    set(bad, r.name, r.value);
    set(bad, "mot_de_passe", "nouveau-secret");
    set(bad, "serveur", "ailleurs.exemple.fr");
    html = post_settings(bad);
    EXPECT_NE(html.find("class=\"notice error\""), std::string::npos);
    EXPECT_NE(html.find(host::web::escape_html(r.notice)), std::string::npos) << html;
    EXPECT_EQ(html.find("nouveau-secret"), std::string::npos);
    s = settings();
    EXPECT_EQ(s.server, "smtp2.exemple.fr");
    EXPECT_EQ(s.port, "587");
    EXPECT_EQ(s.password, password);
    EXPECT_EQ(read_file(secrets), secrets_before);
  }

  // Without the session cookie a POST is refused and changes nothing.
  auto r = pages_.client().Post("/reglages", httplib::Headers{}, httplib::Params{{"serveur", "pirate.example"}, {"port", "25"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 403);
  EXPECT_EQ(settings().server, "smtp2.exemple.fr");

  // The box to clear the password does clear it.
  form.emplace("effacer_mot_de_passe", "1");
  html = post_settings(form);
  EXPECT_NE(html.find("Réglages enregistrés."), std::string::npos);
  EXPECT_EQ(settings().password, "");
}

TEST_F(JournalPagesTest, SettingsShowTheOAuth2StateWithoutTokens) {
  struct Case {
    const char* refresh_token;
    const char* state;
    bool renewal_refused;  // the provider refused to renew it (code 29)
  } cases[] = {{"refresh-SECRET-1", "connecté", false}, {"", "reconnectez-vous", false},
               {"refresh-SECRET-2", "reconnectez-vous", true}};
  serve();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    on_host([&] {
      host::MailSettings s = host::read_mail_settings(*host_);
      s.account = "boite@exemple.fr";
      s.sender = "\"><script>alert(1)</script>";
      s.oauth2 = true;
      s.provider.name = "custom";
      s.provider.client_id = "client-id";
      s.provider.client_secret = "client-SECRET";
      s.provider.token_url = "https://connexion.exemple.fr/token";
      s.secrets.refresh_token = c.refresh_token;
      s.secrets.access_token = "access-SECRET";
      ASSERT_TRUE(host::write_mail_settings(*host_, s).ok());
      ASSERT_TRUE(host::store_tokens(*host_, s, {"access-SECRET", c.refresh_token, 0}).succeeded());
      if (c.renewal_refused) {
        s.secrets.signin_to_redo = true;
        ASSERT_TRUE(vnt::mail::write_secrets(host::secrets_path(*host_), s.secrets).succeeded());
      }
    });
    const std::string html = page("/reglages");
    EXPECT_NE(html.find(std::string("data-oauth2=\"") + c.state + "\""), std::string::npos);
    EXPECT_EQ(html.find("connexion OAuth2 à refaire") != std::string::npos, c.renewal_refused) << html;
    EXPECT_EQ(html.find("SECRET"), std::string::npos);
    EXPECT_EQ(html.find("<script>alert"), std::string::npos);
  }
}

}  // namespace
