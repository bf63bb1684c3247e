// The Documents and Modèles pages through a real Server on loopback over a data folder made by
// `vntemail init --demo`; the printed documents table; the template editors' preview and test
// tools against a capture SMTP server; and the `vntemail ui` command itself.
#include <gtest/gtest.h>
#include <httplib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/components/install.h"
#include "host/components/mail_journal.h"
#include "host/components/mail_settings.h"
#include "host/components/printed_documents.h"
#include "host/runtime/host.h"
#include "host/runtime/registry.h"
#include "host/runtime/scripted_dialogs.h"
#include "host/web/pages.h"
#include "host/web/server.h"
#include "host/web/web_dialogs.h"
#include "host/web/web_exchange.h"
#include "tests/runtime/fixture.h"
#include "tests/web/page_server.h"
#include "tests/mail/server_process.h"

// Lets UiProcess copy the test's own environment for the child it starts, so that it can drop or
// replace VNTEMAIL_OPENER in the copy.
extern char** environ;

namespace {

namespace fs = std::filesystem;

using Folder = TempDir;

// `vntemail --data DATA --user marie ARGS`: its exit status (output to files of `dir`).
int vntemail(const std::string& dir, const std::string& data, const std::string& args) {
  const std::string command = std::string(VNTEMAIL_BINARY) + " --data '" + data + "' --user marie " + args + " >'" +
                              dir + "/out.txt' 2>'" + dir + "/err.txt' </dev/null";
  const int status = std::system(command.c_str());
  // std::system gives a wait status, not an exit code. A run ended by a signal returns -1, which
  // can never match an expected 0 or 1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A data folder made by the real command, the module loaded in a host over it with the web
// dialogs, its pages served on loopback, and a thread that plays the host thread of `vntemail ui`.
class PagesTest : public ::testing::Test {
 protected:
  // The order matters. The real `init --demo` must build the data folder before a Host opens it.
  // The module must be registered and loaded before the components are installed. init_options()
  // is virtual and is called here, after construction, so a subclass's override is the one that
  // runs.
  void SetUp() override {
    data_ = folder_.path() + "/data";
    ASSERT_EQ(vntemail(folder_.path(), data_, "init --demo" + init_options()), 0);
    host::HostOptions o;
    o.data_dir = data_;
    o.user = "marie";
    o.log_to_stderr = false;
    host_ = std::make_unique<host::Host>(o, &dialogs_);
    auto& registry = host::Registry::instance();
    // The registry is a process-wide singleton, so TearDown must unload "VNTEMAIL" again, or the
    // next test would find it still loaded.
    registry.add_library("VNTEMAIL", &VNTEMAILChargement, &VNTEMAILDechargement);
    registry.load("VNTEMAIL");
    host::install_components(*host_);
  }

  // Whatever it returns is appended directly after "init --demo", so overrides start their text
  // with a space.
  virtual std::string init_options() const { return ""; }

  void serve() {
    pages_.start([&](host::web::Server& server) {
      host::web::add_document_pages(server, exchange_, *host_);
      host::web::add_template_pages(server, exchange_, *host_);
    });
  }

  // Pages stop first: that ends the exchange's waits, stops the server and joins the host thread.
  // Only then can no job still be running against the module or the host when they are unloaded
  // and destroyed.
  void TearDown() override {
    pages_.stop();
    host::Registry::instance().unload("VNTEMAIL");
    host_.reset();
  }

  httplib::Headers session_headers() const { return pages_.session_headers(); }

  std::string page(const std::string& target) { return pages_.page(target); }

  // Posts a page form; the notice of the page it leads to, "!" first when it is an error.
  std::string post(const std::string& path, const httplib::Params& form) {
    // Every page form answers with a 303 redirect, and the test checks the notice carried in its
    // Location, not a page body.
    auto r = pages_.client().Post(path.c_str(), session_headers(), form);
    EXPECT_TRUE(r) << path;
    if (!r) return {};
    EXPECT_EQ(r->status, 303) << r->body;
    return notice_of(r->get_header_value("Location"));
  }
  // The same as post, but it sends multipart items, which the PDF upload form needs for its file
  // part.
  std::string post_file(const std::string& path, const httplib::MultipartFormDataItems& items) {
    auto r = pages_.client().Post(path.c_str(), session_headers(), items);
    EXPECT_TRUE(r) << path;
    if (!r) return {};
    EXPECT_EQ(r->status, 303) << r->body;
    return notice_of(r->get_header_value("Location"));
  }
  // The notice is read from the redirect address. For example,
  // "/documents?avis=PDF%20ajout%C3%A9&erreur=1" gives "!PDF ajouté". A Location without avis
  // gives "" (or "!" alone when erreur=1 is present). decode_url is called with true, so '+' is
  // also read as a space.
  static std::string notice_of(const std::string& location) {
    std::smatch m;
    static const std::regex avis("[?&]avis=([^&]*)");
    std::string notice = std::regex_search(location, m, avis) ? httplib::detail::decode_url(m[1], true) : std::string();
    return (location.find("erreur=1") != std::string::npos ? "!" : "") + notice;
  }

  // Waits (bounded) until the page shows a screen; its HTML.
  std::string wait_for_screen() {
    // The view is long-polled. Each answer carries a version, and the next request asks only for
    // what comes after it. The loop stops at the first non-empty screen. After 20 rounds, a failed
    // request or a body that is not JSON (parsed without exceptions), it gives "".
    long version = 0;
    for (int i = 0; i < 20; ++i) {
      auto r = pages_.client().Get(("/api/view?after=" + std::to_string(version)).c_str(), session_headers());
      if (!r || r->status != 200) return {};
      auto view = nlohmann::json::parse(r->body, nullptr, false);
      if (view.is_discarded()) return {};
      if (!view["screen"].get<std::string>().empty()) return view["screen"].get<std::string>();
      version = view["version"].get<long>();
    }
    return {};
  }

  // The demo data keeps its PDFs here. The expected paths of printed documents are built with
  // this.
  std::string pdf(const std::string& name) const { return data_ + "/demo/" + name; }

  // Members are built in this order and destroyed in the reverse. The folder outlives everything.
  // exchange_ comes before dialogs_ and pages_, which hold references to it. dialogs_ comes before
  // host_, which is given a pointer to it.
  Folder folder_;
  std::string data_;
  host::web::Exchange exchange_{std::chrono::seconds(60)};
  host::web::WebDialogs dialogs_{exchange_, folder_.path() + "/spool"};
  std::unique_ptr<host::Host> host_;
  PageServer pages_{exchange_};
};

// The demo's five records are checked, then replacement, lookup and the refusals of
// register_printed_document.
TEST_F(PagesTest, PrintedDocumentsRegisterListFindAndRefuse) {
  // The demonstration registered its five PDFs (the credit note among them).
  auto listed = host::printed_documents(*host_);
  ASSERT_TRUE(listed.ok()) << listed.error().message;
  std::vector<std::string> keys;
  // Each record becomes "component|ident|trainer", the same form as the pages' data-send values,
  // so an empty trainer still leaves a trailing '|'.
  for (const auto& d : *listed) keys.push_back(d.component + "|" + d.ident + "|" + d.trainer);
  EXPECT_EQ(keys, (std::vector<std::string>{"ATTESTATION|SEC2026A02|", "CONVENTION|SEC2026A01|", "LETTRE|SEC2026A|ANI01",
                                            "VNTEFAC|42|", "VNTEFAC|43|"}));
  // The component is given in lower case on purpose: the lookup still finds the VNTEFAC record.
  auto invoice = host::find_printed_document(*host_, "vntefac", "42", "");
  ASSERT_TRUE(invoice.ok());
  EXPECT_EQ(invoice->label, "Facture F2026-0042");
  EXPECT_EQ(invoice->pdf, fs::absolute(pdf("Facture F2026-0042.pdf")).string());
  // Only the length is checked, 10 characters as in "2026-01-02". The demo sets the date at init
  // time, so its value cannot be fixed here.
  EXPECT_EQ(invoice->date.size(), 10u);

  // Printed again: the record is replaced, not doubled.
  ASSERT_TRUE(host::register_printed_document(*host_, {"VNTEFAC", "42", "", "Facture réimprimée", "/tmp/autre.pdf", "2026-01-02"}).ok());
  invoice = host::find_printed_document(*host_, "VNTEFAC", "42", "");
  ASSERT_TRUE(invoice.ok());
  EXPECT_EQ(invoice->label, "Facture réimprimée");
  EXPECT_EQ(invoice->pdf, "/tmp/autre.pdf");
  EXPECT_EQ(invoice->date, "2026-01-02");
  EXPECT_EQ(host::printed_documents(*host_)->size(), 5u);
  // A lookup that matches nothing reports the NotFound kind, not an empty record.
  EXPECT_EQ(host::find_printed_document(*host_, "VNTEFAC", "44", "").error().kind, host::storage::ErrorKind::NotFound);

  struct Refused {
    host::PrintedDocument document;
    std::string message;
  };
  // Each document lacks one required field or holds '|'. The record key joins its parts with '|',
  // so a '|' inside one would make the key ambiguous.
  const Refused refused[] = {
      {{"", "42", "", "x", "/tmp/x.pdf", ""}, "Document imprimé sans composant."},
      {{"VNTEFAC", "", "", "x", "/tmp/x.pdf", ""}, "Document imprimé sans identifiant."},
      {{"VNTEFAC", "42", "", "x", "", ""}, "Document imprimé sans fichier PDF."},
      {{"VNTEFAC", "4|2", "", "x", "/tmp/x.pdf", ""},
       "Caractère « | » refusé dans le composant, l'identifiant ou l'animateur : « 4|2 »."},
  };
  for (const Refused& r : refused) {
    auto s = host::register_printed_document(*host_, r.document);
    ASSERT_FALSE(s.ok()) << r.message;
    EXPECT_EQ(s.error().message, r.message);
  }
  // None of the refused documents was added: the count is still the demo's five.
  EXPECT_EQ(host::printed_documents(*host_)->size(), 5u);

  // Labels: the document's number from its table, the identifier when there is no such record.
  EXPECT_EQ(host::printed_document_label(*host_, "vntefac", "42", ""), "Facture F2026-0042");
  // With no matching record the label falls back to the identifier, for example "inconnu" gives
  // "Facture inconnu".
  EXPECT_EQ(host::printed_document_label(*host_, "VNTEFAC", "inconnu", ""), "Facture inconnu");
  EXPECT_EQ(host::printed_document_label(*host_, "LETTRE", "SEC2026A", "ANI01"),
            "Lettre de mission SEC2026A (animateur ANI01)");
}

// Two extra records are added before serving: one with a hostile label over a real file, one
// pointing to a path that does not exist.
TEST_F(PagesTest, DocumentsPageListsPdfsEscapesLabelsAndHidesGonePdfs) {
  // A hostile label, and a document whose PDF has been sent and filed since.
  write_file(folder_.path() + "/cde.pdf", "%PDF-1.4 commande");
  ASSERT_TRUE(host::register_printed_document(
                  *host_, {"VNTECOM", "DEMO-CDE-1", "", "<img src=x onerror=alert(1)>", folder_.path() + "/cde.pdf", ""})
                  .ok());
  ASSERT_TRUE(
      host::register_printed_document(*host_, {"QPRECOM", "DEMO-ACH-1", "", "Commande fournisseur", "/nulle/part.pdf", ""})
          .ok());
  serve();
  const std::string html = page("/documents");
  EXPECT_NE(html.find("<td>Facture F2026-0042</td>"), std::string::npos) << html;
  EXPECT_NE(html.find("<td class=\"pdf\">Facture F2026-0042.pdf</td>"), std::string::npos);
  EXPECT_NE(html.find("data-send=\"VNTEFAC|42|\">Envoyer</button>"), std::string::npos);
  EXPECT_NE(html.find("data-send=\"LETTRE|SEC2026A|ANI01\""), std::string::npos);
  EXPECT_NE(html.find("&lt;img src=x onerror=alert(1)&gt;"), std::string::npos);
  EXPECT_EQ(html.find("<img src=x"), std::string::npos);
  // The purchasing order's PDF is gone: said, and no button.
  const auto achats = html.find("data-group=\"achats\"");
  ASSERT_NE(achats, std::string::npos);
  EXPECT_NE(html.find("PDF déjà envoyé ou déplacé", achats), std::string::npos);
  EXPECT_EQ(html.find("data-send=\"QPRECOM|DEMO-ACH-1|\""), std::string::npos);
  // Posting a send for the missing PDF is refused, and the notice names the label and the path,
  // marked as an error by the leading "!".
  EXPECT_EQ(post("/documents/envoyer", {{"component", "QPRECOM"}, {"ident", "DEMO-ACH-1"}, {"animateur", ""}}),
            "!Commande fournisseur : PDF déjà envoyé ou déplacé (/nulle/part.pdf).");
  EXPECT_EQ(post("/documents/envoyer", {{"component", "VNTEFAC"}, {"ident", "99"}, {"animateur", ""}}),
            "!Aucun document imprimé « VNTEFAC 99 ».");
}

// One dialog at a time: while the send window is open, both the documents and the templates
// actions are refused.
TEST_F(PagesTest, SendOpensTheDialogAndASecondScreenIsRefused) {
  serve();
  EXPECT_EQ(post("/documents/envoyer", {{"component", "VNTEFAC"}, {"ident", "42"}, {"animateur", ""}}),
            "Fenêtre d'envoi ouverte : Facture F2026-0042.");
  const std::string screen = wait_for_screen();
  EXPECT_NE(screen.find("data-screen=\"SENDM"), std::string::npos) << screen;
  // While it is open, neither another document nor the template list opens.
  EXPECT_EQ(post("/documents/envoyer", {{"component", "CONVENTION"}, {"ident", "SEC2026A01"}, {"animateur", ""}}),
            "!Une fenêtre est déjà ouverte : terminez-la d'abord.");
  EXPECT_EQ(post("/modeles/gerer", {{"type", ""}}), "!Une fenêtre est déjà ouverte : terminez-la d'abord.");
  EXPECT_NE(page("/documents").find("data-send=\"VNTEFAC|42|\""), std::string::npos);
  // The session ends with the dialog open: it is abandoned, and the PDF stays where it was.
  pages_.stop();
  EXPECT_TRUE(fs::exists(pdf("Facture F2026-0042.pdf")));
}

TEST_F(PagesTest, AnotherPdfIsStoredUnderASafeNameOrRefused) {
  serve();
  struct Case {
    std::string component, ident, trainer, file_name, content, notice;
  };
  // Only the first case is valid. Its component is in lower case and its name carries "../" and a
  // leading dot, which must both be stripped. The others each lack or break one field and must
  // store nothing.
  const Case cases[] = {
      {"vntecom", "DEMO-CDE-1", "", "../../.cachée.pdf", "%PDF-1.4 a", "PDF ajouté : Commande C2026-0017."},
      {"VNTECOM", "DEMO-CDE-1", "", "notes.txt", "bonjour", "!« notes.txt » n'est pas un fichier PDF. Aucun PDF ajouté."},
      {"VNTEFAC", "77", "", "f.pdf", "%PDF-1.4 b", "!Document introuvable : VNTEFAC 77 n'existe pas. Aucun PDF ajouté."},
      {"", "42", "", "f.pdf", "%PDF-1.4 c", "!Indiquez le composant et l'identifiant du document. Aucun PDF ajouté."},
      {"VNTEFAC", "42", "", "f.pdf", "", "!Choisissez le fichier PDF du document. Aucun PDF ajouté."},
      {"VNTEFAC", "42", "ANI01", "f.pdf", "%PDF-1.4 d",
       "!L'animateur ne vaut que pour les documents de formation (LETTRE, QUESTANI). Aucun PDF ajouté."},
  };
  for (const Case& c : cases) {
    // Each item is {name, content, filename, content_type}. Only "file" has a file name, so only
    // it is a file part.
    httplib::MultipartFormDataItems items = {{"component", c.component, "", ""},
                                             {"ident", c.ident, "", ""},
                                             {"animateur", c.trainer, "", ""},
                                             {"file", c.content, c.file_name, "application/pdf"}};
    EXPECT_EQ(post_file("/documents/ajouter", items), c.notice) << c.file_name;
  }
  // Only the first was stored: inside the documents folder, its name without the path nor the dot.
  std::vector<std::string> stored;
  // Lists the whole documents folder, so any stray file from a refused case, or a path escape,
  // would show up in the list.
  for (const auto& e : fs::directory_iterator(data_ + "/documents")) stored.push_back(e.path().filename().string());
  EXPECT_EQ(stored, std::vector<std::string>{"cachée.pdf"});
  auto d = host::find_printed_document(*host_, "VNTECOM", "DEMO-CDE-1", "");
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(d->pdf, data_ + "/documents/cachée.pdf");
  // The stored PDF is readable and writable by its owner only, mode 0600.
  EXPECT_EQ((fs::status(d->pdf).permissions() & fs::perms::all), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_NE(page("/documents").find("data-send=\"VNTECOM|DEMO-CDE-1|\""), std::string::npos);
  // The same name again: a new file beside the first, which is never overwritten.
  EXPECT_EQ(post_file("/documents/ajouter", {{"component", "VNTECOM", "", ""},
                                             {"ident", "DEMO-CDE-1", "", ""},
                                             {"file", "%PDF-1.4 nouvelle", "cachée.pdf", "application/pdf"}}),
            "PDF ajouté : Commande C2026-0017.");
  EXPECT_EQ(read_file(data_ + "/documents/cachée.pdf"), "%PDF-1.4 a");
  EXPECT_EQ(read_file(data_ + "/documents/cachée (2).pdf"), "%PDF-1.4 nouvelle");
  EXPECT_EQ(host::find_printed_document(*host_, "VNTECOM", "DEMO-CDE-1", "")->pdf, data_ + "/documents/cachée (2).pdf");
}

TEST_F(PagesTest, TemplatesPageListsEscapedTemplatesAndRefusesAnUnknownOne) {
  // A hostile description is written straight into the templates table before serving, so the page
  // must escape what it reads from storage.
  auto table = host_->data().table("GESCOM", "VNTEMAIL");
  auto r = table.read("VNTEFAC");
  ASSERT_TRUE(r.ok());
  ASSERT_TRUE(r->set("DESIG", "Factures <script>alert(1)</script>").ok());
  ASSERT_TRUE(table.update(*r).ok());
  serve();
  const std::string html = page("/modeles");
  EXPECT_NE(html.find("Ouvrir la gestion des modèles</button>"), std::string::npos);
  EXPECT_NE(html.find("<tr data-template=\"VNTEFAC\"><td>VNTEFAC</td><td>Factures &lt;script&gt;alert(1)&lt;/script&gt;</td>"),
            std::string::npos)
      << html;
  EXPECT_EQ(html.find("<script>alert"), std::string::npos);
  EXPECT_NE(html.find("data-template=\"CONVENTION\""), std::string::npos);
  EXPECT_EQ(post("/modeles/modifier", {{"code", "NEXISTEPAS"}}), "!Aucun modèle n'a le code « NEXISTEPAS ».");
  EXPECT_EQ(post("/modeles/modifier", {{"code", "VNTEFAC"}}), "Modèle VNTEFAC ouvert.");
  // Opening a stored template leads to the GESTION screen, reached through the same long poll the
  // page uses.
  EXPECT_NE(wait_for_screen().find("data-screen=\"GESTION\""), std::string::npos);
}

// The editor's screen as the tools see it: its controls' current values.
host::ScreenModel editor_screen(std::map<std::string, std::string> values) {
  // The screen as the tools see it. value_of copies the map into its lambda, so the model outlives
  // the argument. A control not given reads as nullopt, not as "".
  host::ScreenModel screen;
  screen.program = "VNTEMAIL-GESTION";
  screen.screen = "GESTION";
  screen.value_of = [values](const std::string& name) -> std::optional<std::string> {
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
  return screen;
}

// Runs the template tools against a capture SMTP server, with scripted dialogs in place of the web
// ones.
class TemplateToolsTest : public PagesTest {
 protected:
  void SetUp() override {
    // Port 0 lets the capture server choose a free port. It must start before PagesTest::SetUp,
    // because init_options() reads that port to point the demo's settings at it.
    capture_ = std::make_unique<test_support::ServerProcess>(std::vector<std::string>{
        std::string(VNTEMAIL_SOURCE_DIR) + "/scripts/capture_smtp.py", "--quiet", "--port", "0", "--store",
        folder_.path() + "/recus"});
    fs::create_directories(folder_.path() + "/recus");
    ASSERT_GT(capture_->port(), 0);
    PagesTest::SetUp();
    // Once the module is loaded, the host's dialogs become scripted_. From then on, every message
    // or choice the tools show is recorded, and choices are answered from its queue.
    host_->set_dialogs(&scripted_);
  }
  std::string init_options() const override {
    return " --smtp-server 127.0.0.1 --smtp-port " + std::to_string(capture_->port());
  }
  // Counts only .eml files, each received message being one. The bool adds 0 or 1.
  std::size_t received() const {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(folder_.path() + "/recus")) n += e.path().extension() == ".eml";
    return n;
  }
  std::unique_ptr<test_support::ServerProcess> capture_;
  host::ScriptedDialogs scripted_;
};

TEST_F(TemplateToolsTest, PreviewAndTestOfTheStoredTemplate) {
  // Refusals first: nothing to preview, nothing sent.
  struct Refusal {
    std::string code, message;
  };
  const Refusal refusals[] = {
      {"", "Saisissez d'abord le code du modèle et enregistrez-le : l'aperçu se fait sur le modèle enregistré."},
      {"NOUVEAU", "Le modèle « NOUVEAU » n'est pas encore enregistré : validez-le d'abord, l'aperçu se fait sur le "
                  "modèle enregistré."},
      {"CONVENTION", "L'aperçu vaut pour les modèles de vente et d'achat, pas pour les modèles de formation."},
  };
  // Both the preview and the test send meet the same refusal, so each code must show its message
  // exactly twice and nothing else.
  for (const Refusal& r : refusals) {
    scripted_.shown.clear();
    host::web::preview_template(*host_, editor_screen({{"CODE", r.code}}), scripted_);
    host::web::send_template_test(*host_, editor_screen({{"CODE", r.code}}), scripted_);
    EXPECT_EQ(scripted_.texts_of("message"), (std::vector<std::string>{r.message, r.message})) << r.code;
  }

  // The preview: the invoice is the only sales document; its subject is filled, and an
  // unsaved subject in the editor is pointed out.
  auto stored = host_->data().table("GESCOM", "VNTEMAIL").read("VNTEFAC");
  ASSERT_TRUE(stored.ok());
  scripted_.shown.clear();
  // Queues answer 0 for the "choose" dialog, which picks the document to preview.
  scripted_.choices.push_back(0);
  // The code is given in lower case, and the subject in the editor differs from the stored one, so
  // the preview must warn that it shows the stored template.
  host::web::preview_template(*host_, editor_screen({{"CODE", "vntefac"}, {"OBJET_EMAIL", "pas encore enregistré"}}),
                              scripted_);
  ASSERT_EQ(scripted_.shown.size(), 2u);
  EXPECT_EQ(scripted_.shown[0].kind, "choose");
  ASSERT_EQ(scripted_.shown[1].kind, "message");
  const std::string& text = scripted_.shown[1].text;
  EXPECT_EQ(text.rfind("Modifications non enregistrées : l'aperçu montre le modèle enregistré.\n\nDocument : Facture F2026-0042\nÀ : ", 0), 0u) << text;
  // The document number is searched only after "Objet : ", so this checks the filled subject and
  // not the "Document :" line above it.
  EXPECT_NE(text.find("F2026-0042", text.find("Objet : ")), std::string::npos) << text;
  EXPECT_EQ(received(), 0u);

  // The test: to the user's own sender address only, "[Essai] " before the subject, the PDF
  // attached and left in place, recorded in the journal.
  scripted_.shown.clear();
  scripted_.choices.push_back(0);
  host::web::send_template_test(*host_, editor_screen({{"CODE", "VNTEFAC"}}), scripted_);
  ASSERT_FALSE(scripted_.texts_of("message").empty());
  EXPECT_EQ(scripted_.texts_of("message").back(),
            "Essai envoyé à facturation@menuiserie-durand.fr, avec le PDF de Facture F2026-0042.");
  EXPECT_EQ(received(), 1u);
  // Reads the journal back to check the entry the test send recorded.
  auto journal = host::read_journal(*host_, 1);
  ASSERT_TRUE(journal.ok());
  ASSERT_EQ(journal->size(), 1u);
  const host::JournalEntry& e = journal->front();
  EXPECT_EQ(e.recipients, "facturation@menuiserie-durand.fr");
  EXPECT_EQ(e.subject.rfind("[Essai] ", 0), 0u) << e.subject;
  EXPECT_NE(e.attachments.find("Facture F2026-0042.pdf"), std::string::npos) << e.attachments;
  EXPECT_EQ(e.code, 0);
  EXPECT_TRUE(fs::exists(pdf("Facture F2026-0042.pdf")));

  // A server that refuses the connection: said with the mail engine's code, nothing received.
  host::MailSettings settings = host::read_mail_settings(*host_);
  // Port 1 makes the connection fail. The message must carry the mail engine's code 9, and the
  // capture count stays at 1.
  settings.port = "1";
  ASSERT_TRUE(host::write_mail_settings(*host_, settings).ok());
  scripted_.shown.clear();
  scripted_.choices.push_back(0);
  host::web::send_template_test(*host_, editor_screen({{"CODE", "VNTEFAC"}}), scripted_);
  ASSERT_FALSE(scripted_.texts_of("message").empty());
  const std::string failure = scripted_.texts_of("message").back();
  EXPECT_EQ(failure.rfind("L'essai n'a pas pu être envoyé à facturation@menuiserie-durand.fr : ", 0), 0u) << failure;
  EXPECT_NE(failure.find("(code 9)."), std::string::npos) << failure;
  EXPECT_EQ(received(), 1u);
  EXPECT_TRUE(fs::exists(pdf("Facture F2026-0042.pdf")));

  // Without a sender address in the settings, nothing is sent.
  settings.sender = "";
  ASSERT_TRUE(host::write_mail_settings(*host_, settings).ok());
  scripted_.shown.clear();
  host::web::send_template_test(*host_, editor_screen({{"CODE", "VNTEFAC"}}), scripted_);
  EXPECT_EQ(scripted_.texts_of("message"),
            std::vector<std::string>{
                "Vos réglages de messagerie n'ont pas d'adresse d'expéditeur (page Réglages) : l'essai n'est pas envoyé."});
}

// `vntemail ui` run as people run it, its standard output read through a pipe.
class UiProcess {
 public:
  // If pipe() fails, the constructor returns with no child, pid_ still -1 and both ends -1. The
  // argv and envp pointers point into args and env_text, which must stay alive until posix_spawn
  // returns. The copied environment drops any VNTEMAIL_OPENER, so the child sees exactly the given
  // opener or none at all.
  UiProcess(const std::string& data, std::vector<std::string> options, const std::string& opener = "") {
    if (::pipe(out_) != 0) return;
    std::vector<std::string> args = {VNTEMAIL_BINARY, "--data", data, "--user", "marie", "ui"};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e)
      if (std::string(*e).rfind("VNTEMAIL_OPENER=", 0) != 0) env_text.emplace_back(*e);
    if (!opener.empty()) env_text.push_back("VNTEMAIL_OPENER=" + opener);
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, stdout becomes the pipe's write end, the read end is closed and stdin is
    // /dev/null. The parent then closes its own write end, so a read returns 0 once the child
    // exits.
    posix_spawn_file_actions_adddup2(&actions, out_[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out_[0]);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (posix_spawn(&pid_, VNTEMAIL_BINARY, &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out_[1]);
  }
  // Still running means terminate() did not reap it. It is killed and reaped here, so no child
  // process outlives the test.
  ~UiProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(out_[0]);
  }
  // The object owns a process and a descriptor. A copy would kill, reap and close them twice.
  UiProcess(const UiProcess&) = delete;
  UiProcess& operator=(const UiProcess&) = delete;

  /// What it printed within 10 s, up to its first line break.
  std::string first_line() {
    // Up to 100 polls of 100 ms each, about 10 s in all. The loop stops at the first newline, or
    // when the read returns end of file or an error.
    std::string line;
    for (int i = 0; i < 100 && line.find('\n') == std::string::npos; ++i) {
      pollfd p{out_[0], POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buf[256];
      const ssize_t n = ::read(out_[0], buf, sizeof buf);
      if (n <= 0) break;
      line.append(buf, static_cast<std::size_t>(n));
    }
    return line;
  }
  /// Sends SIGTERM and waits up to 10 s; its exit status, -1 when it did not end normally.
  int terminate() {
    ::kill(pid_, SIGTERM);
    // Polls waitpid without blocking, up to 100 times 100 ms apart. If the child is not reaped, -1
    // is returned and pid_ is kept, so the destructor still kills it. A reaped child sets pid_ to
    // -1, and one ended by a signal also gives -1.
    int status = 0;
    pid_t done = 0;
    for (int i = 0; i < 100 && (done = ::waitpid(pid_, &status, WNOHANG)) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (done != pid_) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  // out_[0] is the read end kept by the test, out_[1] the write end given to the child.
  int out_[2] = {-1, -1};
  pid_t pid_ = -1;
};

// Matches the whole line, newline included. Group 1 is the full address, group 2 the port and
// group 3 the 43-character code.
const std::regex kAddressLine("Ouvrez (http://127\\.0\\.0\\.1:([0-9]+)/\\?jeton=([A-Za-z0-9_-]{43})) dans votre navigateur\\.\n");

// `vntemail ui` itself: one line with the address, then it serves until SIGTERM and exits 0.
TEST(UiCommand, PrintsItsAddressAndEndsCleanlyOnSigterm) {
  Folder folder;
  const std::string data = folder.path() + "/data";
  // --no-browser keeps the command from trying to open the address.
  UiProcess ui(data, {"--no-browser"});
  const std::string line = ui.first_line();
  std::smatch m;
  const bool matches = std::regex_match(line, m, kAddressLine);
  EXPECT_TRUE(matches) << line;
  if (matches) {
    // The address answers once: its code opens the session, which leads to the Documents page.
    httplib::Client client("127.0.0.1", std::stoi(m[2]));
    client.set_connection_timeout(5);
    client.set_read_timeout(10);
    // The printed code opens a session, and with that session the root answers with a redirect to
    // /documents.
    auto keys = open_session(client, m[3].str());
    ASSERT_TRUE(keys);
    auto home = client.Get("/", session_headers(*keys));
    ASSERT_TRUE(home);
    EXPECT_EQ(home->status, 303);
    EXPECT_EQ(home->get_header_value("Location"), "/documents");
    // A second use of the same code is refused.
    EXPECT_FALSE(open_session(client, m[3].str())) << "the code serves once";
    // A second session on the same port cannot bind it: a French error, exit 1, no line.
    const std::string second = "timeout 20 " + std::string(VNTEMAIL_BINARY) + " --data '" + data +
                               "' --user marie ui --no-browser --port " + m[2].str() + " >'" + folder.path() +
                               "/out2.txt' 2>'" + folder.path() + "/err2.txt' </dev/null";
    const int status = std::system(second.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(read_file(folder.path() + "/out2.txt"), "");
    const std::string err2 = read_file(folder.path() + "/err2.txt");
    EXPECT_EQ(err2.rfind("Erreur : ", 0), 0u) << err2;
  }
  // Kept outside the if, so the process is ended and checked even when the line did not match.
  EXPECT_EQ(ui.terminate(), 0);
}

// The address goes to the desktop opener; without one (no desktop) the line is printed all the same.
TEST(UiCommand, OpensTheAddressWithTheDesktopOpenerOrGoesOnWithoutOne) {
  Folder folder;
  const std::string opener = folder.path() + "/opener.sh", opened = folder.path() + "/opened.txt";
  // The script writes to a ".part" file and then renames it. The wait loop only sees the file once
  // complete, so read_file cannot catch it half written.
  write_file(opener, "#!/bin/sh\nprintf '%s' \"$1\" > '" + opened + ".part' && mv '" + opened + ".part' '" + opened + "'\n");
  fs::permissions(opener, fs::perms::owner_all);
  struct Case {
    std::string opener;
    bool opens;
  };
  // The second case names a path that does not exist, so no opener can run, yet the address line
  // must still be printed.
  for (const Case& c : {Case{opener, true}, Case{folder.path() + "/pas-de-bureau", false}}) {
    UiProcess ui(folder.path() + "/data", {}, c.opener);
    const std::string line = ui.first_line();
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, kAddressLine)) << line;
    if (c.opens) {
      // Waits up to about 10 s for the opener's file. It must hold exactly the printed address,
      // group 1.
      for (int i = 0; i < 100 && !fs::exists(opened); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      EXPECT_EQ(read_file(opened), m[1].str());
    }
    EXPECT_EQ(ui.terminate(), 0) << c.opener;
  }
}

}  // namespace
