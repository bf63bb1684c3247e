// The send dialog on the whole road: demo data in a real SQLite folder, the default
// templates, the real mail and document-store components, a capture SMTP server on
// 127.0.0.1, and a PDF on disk that must be consumed exactly once.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

// Defined ahead of the fixture headers, so any use of VNT_SOURCE_DIR inside them expands to a
// std::string built from VNTEMAIL_SOURCE_DIR.
#define VNT_SOURCE_DIR std::string(VNTEMAIL_SOURCE_DIR)
#include "capture_fixture.h"
#include "tests/mail/mail_fixture.h"

#include "host/components/demo_data.h"
#include "host/components/mail_journal.h"
#include "host/components/sysmail.h"

namespace {

namespace fs = std::filesystem;

// The demo data is seeded with this sender (see demo), and the envelope, the From header and the
// journal must all show it unchanged.
constexpr const char* kSender = "facturation@menuiserie-durand.fr";
// The subject holds a non-ASCII character, which is what makes the 7-bit header check further down
// meaningful.
constexpr const char* kSubject = "Votre facture n° F2026-0042 du 06/12/2026";
constexpr const char* kBody = "Veuillez trouver ci-joint la facture n° F2026-0042";
// Compared whole against the dialog's confirmation question; any change to the wording breaks
// every test here.
constexpr const char* kConfirm = "Vous avez choisi de lancer l'envoi du mail.@Confirmez-vous l'opération ?";

// A one-page PDF with a binary comment line, so that a transfer that mangles
// 8-bit bytes or line ends cannot go unnoticed.
std::string one_page_pdf() {
  // The second line holds bytes above 0x7F, and the line at 198 ends in CRLF while the others end
  // in LF, so the byte-for-byte attachment check catches both 8-bit and line-end mangling.
  std::string pdf = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
  pdf += "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n";
  pdf += "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n";
  pdf += "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >> endobj\r\n";
  // Adds 20 * 1024 = 20480 bytes from mail_test::sample_bytes, so the round-tripped file is well
  // over 20 KB.
  pdf += mail_test::sample_bytes(20 * 1024, 42);
  pdf += "\ntrailer << /Root 1 0 R >>\n%%EOF\n";
  return pdf;
}

std::string sha256(const std::string& bytes) {
  // GLib returns a newly allocated hex string; it is copied into a std::string before g_free, and
  // the result is compared with the store's EMPREINTE column.
  gchar* hex = g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(bytes.data()),
                                           bytes.size());
  std::string out = hex;
  g_free(hex);
  return out;
}

std::vector<std::string> addresses(InternetAddressList* list) {
  std::vector<std::string> out;
  // A null list gives an empty vector, so a message with no Cc header compares equal to {};
  // entries that are not mailboxes are skipped.
  for (int i = 0; list && i < internet_address_list_length(list); ++i) {
    InternetAddress* a = internet_address_list_get_address(list, i);
    if (INTERNET_ADDRESS_IS_MAILBOX(a)) out.push_back(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(a)));
  }
  return out;
}

std::string trim_end(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

// Every test here starts with demo data that points at the capture server, SAUVEPDF set to 1, and
// INITIALISE_PARAMETRAGE having returned 0.
class SendmailE2eTest : public CaptureServerTest {
 protected:
  void SetUp() override {
    // The base SetUp must run first, because demo() reads the capture server's port.
    CaptureServerTest::SetUp();
    demo(server->port(), 1);
    // ASSERT stops the test on a failed set-up and prints the logged errors instead of letting
    // later checks fail obscurely.
    ASSERT_EQ(interface("INITIALISE_PARAMETRAGE"), 0) << logged_errors();
  }

  /// Demo data pointing at `port`, with the company's SAUVEPDF option set to `sauvepdf`.
  void demo(int port, int sauvepdf) {
    // Calling demo again reseeds and re-points the SMTP target; the refusal test uses this to aim
    // at a port with nothing listening.
    host::seed_demo_data(*host, host::DemoOptions{"127.0.0.1", port, kSender});
    set("GESCOM", "VNTSTE", "1", "SAUVEPDF", std::to_string(sauvepdf));
  }

  /// Writes the invoice's PDF in its own folder; its full path.
  std::string print_invoice(const std::string& name) {
    // Remembered so that pdf_path and shown_pdf_path both refer to the last printed file.
    pdf_name = name;
    write_file(pdf_path(), pdf_bytes);
    return pdf_path();
  }
  std::string pdf_path() const { return pdfs.file(pdf_name); }
  // How the dialog writes the path it shows: folder, "\", name.
  std::string shown_pdf_path() const { return pdfs.path().string() + "\\" + pdf_name; }

  /// What the sales module does once the invoice is printed.
  int send_invoice() {
    // ENVOYER_MAIL takes folder, file name, component, invoice ident and an integer 0, in that
    // order; its return code is the method's error code.
    Chaine folder(pdfs.path().string()), file(pdf_name), component("VNTEFAC"), ident(host::demo::kInvoice);
    Entier ui(0);
    return interface("ENVOYER_MAIL", {&folder, &file, &component, &ident, &ui});
  }
  // Scripted actions are appended to dialogs.actions; the refusal test relies on them being taken
  // in order, with any left over simply never used.
  void press(const std::string& branch) { dialogs.actions.push_back({host::ScreenAction::Branch, branch, ""}); }
  void type(const std::string& field, const std::string& value) {
    dialogs.actions.push_back({host::ScreenAction::Set, field, value});
  }

  std::vector<host::storage::Record> filed_rows() {
    std::vector<host::storage::Record> rows;
    // Reads every SYSGED row in the "$$" scope; a failed cursor is reported as a test failure and
    // gives an empty vector.
    auto cursor = host->data().table("$$", "SYSGED").select();
    EXPECT_TRUE(cursor.ok());
    if (!cursor.ok()) return rows;
    for (auto more = cursor->first(); more.ok() && *more; more = cursor->next()) rows.push_back(cursor->record());
    return rows;
  }
  std::vector<host::JournalEntry> journal() {
    // Up to 100 entries; the tests take entries.front() as the latest record.
    auto entries = host::read_journal(*host, 100);
    EXPECT_TRUE(entries.ok());
    return entries.ok() ? *entries : std::vector<host::JournalEntry>{};
  }
  static std::size_t sent_count(const std::vector<host::JournalEntry>& entries) {
    std::size_t n = 0;
    // Counts entries with code 0, that is sent mails; a refused hand-over is journalled with a
    // non-zero code.
    for (const auto& e : entries) n += e.code == 0;
    return n;
  }

  // Kept apart from dir, so a copy under dir/ged is never mistaken for the printed file.
  mail_test::TempDir pdfs;   // where the sales module prints its PDFs
  const std::string pdf_bytes = one_page_pdf();
  std::string pdf_name;
};

TEST_F(SendmailE2eTest, InvoiceLeavesAsTheTemplateSaysAndThePdfIsFiledOrDeletedOnce) {
  struct Case {
    int sauvepdf;
    std::string file;
  } cases[] = {{1, "F2026-0042.pdf"}, {0, "F2026-0042 relance.pdf"}};
  for (const Case& c : cases) {
    SCOPED_TRACE("SAUVEPDF " + std::to_string(c.sauvepdf));
    // Reseeding for each case resets SAUVEPDF, because the loop reuses the one fixture.
    demo(server->port(), c.sauvepdf);
    print_invoice(c.file);
    dialogs.shown.clear();
    // Counts are taken before the send because the message store, the document store and the
    // journal keep their contents across the two cases.
    const std::size_t received_before = mail_test::count_messages(store);
    const std::size_t filed_before = filed_rows().size();
    const std::size_t journal_before = journal().size();
    press("VALIDER");
    // "1" answers the confirmation question with yes.
    dialogs.answers = {"1"};
    EXPECT_EQ(send_invoice(), 0) << logged_errors();

    EXPECT_EQ(dialogs.texts_of("question"), std::vector<std::string>{kConfirm});
    EXPECT_EQ(dialogs.texts_of("message"), std::vector<std::string>{});
    EXPECT_EQ(logged_errors(), "");
    // After a send, the mail component must have closed every session and message it opened.
    EXPECT_EQ(sysmail->open_sessions(), 0u);
    EXPECT_EQ(sysmail->open_messages(), 0u);

    // Exactly one message, and it is the invoice's.
    ASSERT_EQ(mail_test::count_messages(store), received_before + 1);
    mail_test::Received got;
    ASSERT_TRUE(mail_test::read_newest(store, got));
    EXPECT_NE(got.envelope.find(std::string("\"mail_from\": \"") + kSender + "\""), std::string::npos)
        << got.envelope;
    EXPECT_NE(got.envelope.find("\"rcpt_tos\": [\"compta@sgbois.fr\"]"), std::string::npos) << got.envelope;
    EXPECT_EQ(addresses(g_mime_message_get_addresses(got.message, GMIME_ADDRESS_TYPE_TO)),
              std::vector<std::string>{"compta@sgbois.fr"});
    EXPECT_EQ(addresses(g_mime_message_get_addresses(got.message, GMIME_ADDRESS_TYPE_CC)),
              std::vector<std::string>{});
    InternetAddressList* from = g_mime_message_get_from(got.message);
    ASSERT_EQ(internet_address_list_length(from), 1);
    InternetAddress* sender = internet_address_list_get_address(from, 0);
    EXPECT_STREQ(internet_address_get_name(sender), "Menuiserie Durand SARL");
    EXPECT_EQ(addresses(from), std::vector<std::string>{kSender});
    EXPECT_STREQ(g_mime_message_get_subject(got.message), kSubject);
    // On the wire the subject is encoded: no 8-bit byte in the header block.
    const std::string headers = got.raw.substr(0, got.raw.find("\r\n\r\n"));
    for (unsigned char ch : headers) ASSERT_LT(ch, 0x80) << headers;

    GMimeObject* attached = mail_test::part_named(got.message, c.file);
    ASSERT_NE(attached, nullptr) << got.raw.substr(0, 2000);
    EXPECT_EQ(mail_test::decoded_content(attached), pdf_bytes);
    std::vector<std::string> texts;
    // Every leaf part except the attachment counts as body text, and there must be exactly one,
    // equal to kBody once trailing line ends are trimmed.
    for (GMimeObject* part : mail_test::leaf_parts(got.message))
      if (part != attached) texts.push_back(trim_end(mail_test::decoded_content(part)));
    EXPECT_EQ(texts, std::vector<std::string>{kBody});

    // The PDF consumed once: filed and indexed, or deleted; never left behind.
    EXPECT_FALSE(fs::exists(pdf_path()));
    const std::string stored = dir.path() + "/ged/VNTEFAC/" + c.file;
    auto rows = filed_rows();
    if (c.sauvepdf == 1) {
      EXPECT_EQ(read_file(stored), pdf_bytes);
      ASSERT_EQ(rows.size(), filed_before + 1);
      // The last selected row is taken as the one just added.
      const auto& row = rows.back();
      EXPECT_EQ(row.get("COMPOSANT"), "VNTEFAC");
      EXPECT_EQ(row.get("IDENT_DOC"), host::demo::kInvoice);
      EXPECT_EQ(row.get("NOM"), c.file);
      EXPECT_EQ(row.get("CHEMIN"), stored);
      EXPECT_EQ(row.get("TAILLE"), std::to_string(pdf_bytes.size()));
      EXPECT_EQ(row.get("EMPREINTE"), sha256(pdf_bytes));
    } else {
      EXPECT_FALSE(fs::exists(stored));
      EXPECT_EQ(rows.size(), filed_before);
    }

    // One sent record in the journal.
    auto entries = journal();
    ASSERT_EQ(entries.size(), journal_before + 1);
    const host::JournalEntry& e = entries.front();
    EXPECT_EQ(e.code, 0);
    EXPECT_EQ(e.route, "SMTP");
    EXPECT_EQ(e.user, "marie");
    EXPECT_EQ(e.sender, kSender);
    EXPECT_EQ(e.recipients, "compta@sgbois.fr");
    EXPECT_EQ(e.subject, kSubject);
    EXPECT_EQ(e.attachments, c.file);
  }
}

TEST_F(SendmailE2eTest, FilingThatFailsAfterSendingKeepsThePdfAndSaysWhere) {
  // A file where the store's folder should be: the store cannot take the copy.
  fs::create_directories(dir.path() + "/ged");
  // A plain file where the VNTEFAC folder belongs, so the store cannot create the folder; the mail
  // has already left by the time filing is attempted.
  write_file(dir.path() + "/ged/VNTEFAC", "not a folder");
  print_invoice("F2026-0042.pdf");
  press("VALIDER");
  dialogs.answers = {"1"};
  EXPECT_EQ(send_invoice(), 0);
  EXPECT_EQ(mail_test::count_messages(store), 1u);
  EXPECT_EQ(dialogs.texts_of("message"),
            std::vector<std::string>{"Le fichier pdf n'a pas pu être classé dans la gestion documentaire. Il a été "
                                     "conservé ici :@" +
                                     shown_pdf_path()});
  EXPECT_EQ(read_file(pdf_path()), pdf_bytes);
  EXPECT_EQ(filed_rows().size(), 0u);
  EXPECT_EQ(read_file(dir.path() + "/ged/VNTEFAC"), "not a folder");
  // The mail counts as sent even though filing failed.
  EXPECT_EQ(sent_count(journal()), 1u);
}

TEST_F(SendmailE2eTest, RefusalOrFailedDispatchSendsNothingAndKeepsThePdf) {
  // "Non" to the confirmation, then "Non" to keeping the PDF unsent when the dialog is closed.
  print_invoice("F2026-0042.pdf");
  press("VALIDER");
  // The first "0" declines the send; the second declines keeping the PDF unsent when the dialog
  // closes, so no mail goes out and nothing is journalled.
  dialogs.answers = {"0", "0"};
  EXPECT_EQ(send_invoice(), 0) << logged_errors();
  EXPECT_EQ(dialogs.texts_of("question"),
            (std::vector<std::string>{kConfirm, "Vous avez choisi de sauver votre fichier pdf mais de ne pas "
                                                "l'envoyer.@Confirmez-vous l'opération ?"}));
  EXPECT_EQ(mail_test::count_messages(store), 0u);
  EXPECT_EQ(read_file(pdf_path()), pdf_bytes);
  EXPECT_EQ(filed_rows().size(), 0u);
  EXPECT_EQ(journal().size(), 0u);

  // The server is down: the retry question carries the mail component's text;
  // "Abandonner" leaves the PDF untouched for the user to send by hand.
  const int port = mail_test::free_loopback_port();
  ASSERT_NE(port, 0);
  // SAUVEPDF 1, so the PDF would have been filed had the send succeeded.
  demo(port, 1);
  dialogs.shown.clear();
  press("VALIDER");
  press("VALIDER");  // never reached: "Abandonner" closes the dialog
  // "1" confirms the send; the second "1", given to the retry question, ends the dialog, as the
  // untouched PDF and the unused second VALIDER show.
  dialogs.answers = {"1", "1"};
  EXPECT_EQ(send_invoice(), 0) << logged_errors();
  auto questions = dialogs.texts_of("question");
  ASSERT_EQ(questions.size(), 2u);
  EXPECT_EQ(questions[0], kConfirm);
  auto entries = journal();
  EXPECT_EQ(sent_count(entries), 0u);
  ASSERT_FALSE(entries.empty()) << "a refused hand-over is journalled as failed";
  const host::JournalEntry& failed = entries.front();
  EXPECT_NE(failed.code, 0);
  Chaine text;
  Entier code(failed.code);
  // The expected text is asked from SYSMAIL for the journalled code, so the test does not
  // hard-code the mail component's wording.
  ASSERT_EQ(call("*", "SYSMAIL", "TEXTE_ERREUR", {&text, &code}), 0);
  EXPECT_FALSE(text.str().empty());
  EXPECT_EQ(questions[1], "L'erreur ci-dessous a empêché l'envoi du message :@@" + text.str() +
                              "@@Souhaitez vous relancer l'envoi ou préférez vous abandonner le traitement et "
                              "faire l'envoi directement avec votre logiciel de messagerie ?@@Vous pourrez joindre "
                              "à votre mail le fichier pdf généré ci-dessous:@" +
                              shown_pdf_path());
  EXPECT_EQ(read_file(pdf_path()), pdf_bytes);
  EXPECT_EQ(filed_rows().size(), 0u);
  EXPECT_FALSE(fs::exists(dir.path() + "/ged/VNTEFAC/F2026-0042.pdf"));
  EXPECT_EQ(sysmail->open_sessions(), 0u);
  EXPECT_EQ(sysmail->open_messages(), 0u);
  EXPECT_EQ(mail_test::count_messages(store), 0u);
}

TEST_F(SendmailE2eTest, AddressTypedIntoTheToListReachesTheEnvelope) {
  print_invoice("F2026-0042.pdf");
  // Both addresses, separated by ";", must reach the envelope and the To header; the journal joins
  // them with "; ".
  type("V_DESTINATAIRE", "compta@sgbois.fr;nouveau@client.fr");
  press("VALIDER");
  dialogs.answers = {"1"};
  EXPECT_EQ(send_invoice(), 0) << logged_errors();
  ASSERT_EQ(mail_test::count_messages(store), 1u);
  mail_test::Received got;
  ASSERT_TRUE(mail_test::read_newest(store, got));
  EXPECT_NE(got.envelope.find("\"rcpt_tos\": [\"compta@sgbois.fr\", \"nouveau@client.fr\"]"), std::string::npos)
      << got.envelope;
  EXPECT_EQ(addresses(g_mime_message_get_addresses(got.message, GMIME_ADDRESS_TYPE_TO)),
            (std::vector<std::string>{"compta@sgbois.fr", "nouveau@client.fr"}));
  EXPECT_FALSE(fs::exists(pdf_path()));
  EXPECT_EQ(read_file(dir.path() + "/ged/VNTEFAC/F2026-0042.pdf"), pdf_bytes);
  auto entries = journal();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries.front().code, 0);
  EXPECT_EQ(entries.front().recipients, "compta@sgbois.fr; nouveau@client.fr");
}

}  // namespace
