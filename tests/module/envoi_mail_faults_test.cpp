// Dispatch through INTERFACE "ENVOI_MAIL" when the road fails: misbehaving SMTP
// servers, TLS trust and AUTH, the user's own mail software (sendmail, drafts), and
// the password kept out of every log, journal and error text.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// Defined before the fixture headers are included, so any use of the name inside them expands to
// the build's source directory as a std::string.
#define VNT_SOURCE_DIR std::string(VNTEMAIL_SOURCE_DIR)
#include "module_fixture.h"
#include "tests/mail/mail_fixture.h"

#include "host/components/mail_journal.h"
#include "host/components/mail_settings.h"
#include "host/components/sysmail.h"

namespace {

namespace fs = std::filesystem;
using namespace vnt::mail;

// Sets an environment variable for one scope and puts the old value back.
class EnvOverride {
 public:
  // The previous value is kept only if the variable existed; setenv with 1 then replaces it.
  EnvOverride(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) {
      had_ = true;
      old_ = old;
    }
    ::setenv(name, value.c_str(), 1);
  }
  // Putting back or unsetting keeps the PATH and opener changes of one block from reaching the
  // following dispatches and tests.
  ~EnvOverride() {
    if (had_)
      ::setenv(name_, old_.c_str(), 1);
    else
      ::unsetenv(name_);
  }
  // Copies are forbidden so that only one object restores the variable.
  EnvOverride(const EnvOverride&) = delete;
  EnvOverride& operator=(const EnvOverride&) = delete;

 private:
  // Only the pointer is kept; every caller shown passes a string literal, which outlives the
  // object.
  const char* name_;
  bool had_ = false;
  std::string old_;
};

// The shebang line and mode 0755 let the script be run through a PATH lookup like a real program.
void make_script(const std::string& path, const std::string& body) {
  mail_test::write_file(path, "#!/bin/sh\n" + body);
  ::chmod(path.c_str(), 0755);
}

class EnvoiMailFaultsTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    // Short limits: a silent server must give its code within a few seconds.
    sysmail = host::install_sysmail(*host, host::SysmailOptions{std::chrono::seconds(2), std::chrono::seconds(2)});
    add_company();
    pdf = dir.path() + "/F2026-0042.pdf";
    // 30 KiB of sample content, sent as the attachment and compared byte for byte with what the
    // server or sendmail received.
    pdf_bytes = mail_test::sample_bytes(30 * 1024, 11);
    write_file(pdf, pdf_bytes);
  }

  // One dispatch with the three recipients of every case; ERR.
  int envoyer(int via, int modif = 0) {
    // `c` carries a display name, but the journal keeps bare addresses; the body holds a line with
    // only ".", which SMTP's DATA phase would otherwise read as the end of the message.
    Chaine a("un@exemple.fr"), c("Refusé <refuse@exemple.fr>"), b("trois@exemple.fr"),
        o("Votre facture n° F2026-0042 — Société Générale"), m("Bonjour,\n.\nVeuillez trouver la facture."),
        j(pdf);
    // In these tests `via` 2 takes the SMTP road and `via` 1 takes the user's mail software, where
    // modifier 0 hands the message to sendmail and modifier 1 writes a draft.
    Entier accuse(0), confirm(0), prio(3), pmodif(modif), pvia(via);
    return interface("ENVOI_MAIL", {&a, &c, &b, &o, &m, &accuse, &confirm, &prio, &j, &pmodif, &pvia});
  }
  // The text carries details of the dispatch that produced the code, such as the server address,
  // its reply or the draft path, so it is read right after that dispatch.
  std::string texte_erreur(int code) {
    Chaine texte;
    Entier c(code);
    EXPECT_EQ(call("*", "SYSMAIL", "TEXTE_ERREUR", {&texte, &c}), 0);
    return texte.str();
  }
  // What every failed dispatch must leave: nothing open, the failure journalled with
  // the same text the user is shown, and no journal entry claiming a success.
  void expect_failed(int err, int code, const std::string& text, bool prefix = false) {
    EXPECT_EQ(err, code);
    const std::string shown = texte_erreur(code);
    if (prefix)
      EXPECT_TRUE(shown.starts_with(text)) << shown;
    else
      EXPECT_EQ(shown, text);
    EXPECT_EQ(sysmail->open_sessions(), 0u);
    EXPECT_EQ(sysmail->open_messages(), 0u);
    // The journal is read newest first, so front() is the dispatch just made.
    auto journal = host::read_journal(*host, 1000);
    ASSERT_TRUE(journal.ok());
    ASSERT_FALSE(journal->empty());
    EXPECT_EQ(journal->front().code, code);
    EXPECT_EQ(journal->front().text, shown);
    // Every entry must be a failure, so no earlier or later dispatch may be recorded as sent.
    for (const auto& e : *journal) EXPECT_NE(e.code, 0) << "journalled as sent: " << e.subject;
  }

  std::shared_ptr<host::MailComponent> sysmail;
  std::string pdf, pdf_bytes;
};

TEST_F(EnvoiMailFaultsTest, EachServerFailureGivesItsCodeTextAndJournalEntry) {
  struct Case {
    std::string mode;
    int code;
    std::string text;  // "$" stands for "127.0.0.1:<port>"
    bool prefix;       // the text ends with the transport's own detail
  };
  const Case cases[] = {
      {"refuse-rcpt", recipient_refused,
       "Destinataire refusé par le serveur SMTP : « refuse@exemple.fr ». Le message n'a été envoyé à personne. "
       "Réponse du serveur : « 550 5.1.1 <refuse@exemple.fr>: Recipient address rejected: User unknown ».",
       false},
      {"452-after-data", message_deferred,
       "Message refusé temporairement par le serveur SMTP ; réessayez plus tard. Réponse du serveur : « 452 4.3.1 "
       "Insufficient system storage ».",
       false},
      {"552-after-data", message_too_big,
       "Message trop volumineux pour le serveur SMTP : réduisez ou retirez des pièces jointes. Réponse du serveur : "
       "« 552 5.3.4 Message size exceeds fixed limit ».",
       false},
      {"drop-after-data", connection_lost_after_data,
       "Connexion perdue avant la confirmation du serveur SMTP $ : le message n'a peut-être pas été envoyé (", true},
      {"silent", timeout, "Le serveur SMTP $ ne répond pas (délai dépassé).", false},
  };
  // Each failed dispatch must add exactly one journal entry, so after the third case the journal
  // holds 3.
  long long journalled = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    mail_test::ServerProcess server(
        {mail_test::source_dir + "/tests/mail/bad_smtp.py", "--mode", c.mode, "--refuse", "refuse@exemple.fr"});
    ASSERT_NE(server.port(), 0);
    use_mail_settings(loopback_smtp(server.port()));
    std::string text = c.text;
    if (auto at = text.find('$'); at != std::string::npos) text.replace(at, 1, "127.0.0.1:" + std::to_string(server.port()));
    expect_failed(envoyer(2), c.code, text, c.prefix);
    auto n = host::journal_size(*host);
    ASSERT_TRUE(n.ok());
    EXPECT_EQ(n.value(), ++journalled) << "one entry per hand-over";
    auto last = host::read_journal(*host, 1);
    ASSERT_TRUE(last.ok());
    EXPECT_EQ(last->front().route, "SMTP");
    // Recipients are journalled as bare addresses in To, Cc, Bcc order, the Bcc included.
    EXPECT_EQ(last->front().recipients, "un@exemple.fr; refuse@exemple.fr; trois@exemple.fr");
  }
}

// Untrusted certificate, refused password, then a success; neither password is written anywhere.
TEST_F(EnvoiMailFaultsTest, StartTlsNeedsATrustedCertificateThenAuthenticatesAndNoPasswordIsWritten) {
  mail_test::TempDir certs, store;
  mail_test::Certificate cert(certs);
  ASSERT_TRUE(cert.made);
  const std::string password = "Pwd-7f3Kq9-Zx";
  const std::string wrong = "Faux-4hT8m2-Yw";
  // The capture server offers STARTTLS with the self-signed certificate and accepts only the
  // account "facturation" with the right password.
  mail_test::ServerProcess server({mail_test::source_dir + "/scripts/capture_smtp.py", "--host", "127.0.0.1", "--port",
                                   "0", "--quiet", "--store", store.path().string(), "--starttls", cert.cert, cert.key,
                                   "--auth", "facturation:" + password});
  ASSERT_NE(server.port(), 0);
  const std::string where = "127.0.0.1:" + std::to_string(server.port());
  host::MailSettings s = loopback_smtp(server.port());
  s.security = "starttls";
  s.account = "facturation";
  s.password = password;

  // No CA file: the self-signed certificate is refused before any AUTH or message.
  use_mail_settings(s);
  // With no CA file, the failure comes before AUTH, so the store stays empty.
  expect_failed(envoyer(2), certificate_untrusted, "Le certificat du serveur SMTP " + where + " n'est pas reconnu (",
                true);
  EXPECT_EQ(mail_test::count_messages(store), 0u);

  // Trusted through the CA-file setting, but a wrong password.
  s.ca_file = cert.cert;
  s.password = wrong;
  use_mail_settings(s);
  // Saving settings with a CA file copies it into the data folder as smtp-ca.pem.
  EXPECT_TRUE(fs::exists(dir.path() + "/smtp-ca.pem"));
  expect_failed(envoyer(2), authentication_refused,
                "Compte ou mot de passe refusé par le serveur SMTP " + where + ".", true);
  EXPECT_EQ(mail_test::count_messages(store), 0u);

  // The right password: the message leaves and is journalled as sent.
  s = host::read_mail_settings(*host);
  s.password = password;
  use_mail_settings(s);
  EXPECT_EQ(envoyer(2), 0) << logged_errors();
  EXPECT_EQ(sysmail->open_sessions(), 0u);
  EXPECT_EQ(sysmail->open_messages(), 0u);
  mail_test::Received got;
  ASSERT_TRUE(mail_test::read_newest(store, got));
  EXPECT_EQ(g_mime_message_get_subject(got.message), std::string("Votre facture n° F2026-0042 — Société Générale"));
  GMimeObject* part = mail_test::part_named(got.message, "F2026-0042.pdf");
  ASSERT_NE(part, nullptr);
  EXPECT_TRUE(mail_test::decoded_content(part) == pdf_bytes);
  auto journal = host::read_journal(*host, 10);
  ASSERT_TRUE(journal.ok());
  // Three entries: the untrusted certificate, the refused password and the success, the latter at
  // the front.
  ASSERT_EQ(journal->size(), 3u);
  EXPECT_EQ(journal->front().code, 0);
  EXPECT_EQ(journal->front().text, "");

  for (const std::string& secret : {password, wrong}) {
    SCOPED_TRACE(secret);
    for (const auto& e : host->log_entries()) {
      EXPECT_EQ(e.text.find(secret), std::string::npos) << e.text;
      EXPECT_EQ(e.detail.find(secret), std::string::npos) << e.detail;
    }
    const std::string log = read_file(dir.path() + "/vntemail.log");
    // A non-empty log keeps the search below from passing on nothing.
    EXPECT_FALSE(log.empty());
    EXPECT_EQ(log.find(secret), std::string::npos);
    for (const auto& e : *journal)
      for (const std::string* field : {&e.sender, &e.recipients, &e.subject, &e.attachments, &e.message_id, &e.text})
        EXPECT_EQ(field->find(secret), std::string::npos) << *field;
    // Every code from 1 to desktop_open_failed is searched, so no error text may echo either
    // password.
    for (int code = 1; code <= desktop_open_failed; ++code)
      EXPECT_EQ(texte_erreur(code).find(secret), std::string::npos) << code;
  }
}

TEST_F(EnvoiMailFaultsTest, UsersMailSoftwareGetsTheMessageOrAClearCode) {
  mail_test::TempDir bin, empty, out;
  host::MailSettings s;
  // With the MAPI route, `via` 1 goes to the local software; the sender is set, yet the message
  // below must have no From.
  s.route = "MAPI";
  s.sender = "marie@menuiserie.fr";
  use_mail_settings(s);

  // Modifier 0: the local sendmail gets the message on stdin and every recipient as an argument.
  make_script(bin.file("sendmail"), "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + out.file("args") +
                                        "'\n/bin/cat > '" + out.file("stdin") + "'\nexit 0\n");
  {
    // PATH holds only the scripts folder, so the sendmail found is the script; the old PATH
    // returns at the end of the block.
    EnvOverride path("PATH", bin.path().string());
    EXPECT_EQ(envoyer(1), 0) << logged_errors();
  }
  EXPECT_EQ(sysmail->open_sessions(), 0u);
  EXPECT_EQ(sysmail->open_messages(), 0u);
  // The Bcc address reaches sendmail only as an argument, after "-i" and "--".
  EXPECT_EQ(mail_test::read_file(out.file("args")), "-i\n--\nun@exemple.fr\nrefuse@exemple.fr\ntrois@exemple.fr\n");
  const std::string raw = mail_test::read_file(out.file("stdin"));
  EXPECT_EQ(raw.find("trois@exemple.fr"), std::string::npos) << "Bcc must not be written in the message";
  GMimeMessage* parsed = mail_test::parse_message(raw);
  ASSERT_NE(parsed, nullptr);
  EXPECT_STREQ(g_mime_message_get_subject(parsed), "Votre facture n° F2026-0042 — Société Générale");
  EXPECT_EQ(mail_test::header(parsed, "Bcc"), "");
  EXPECT_EQ(internet_address_list_length(g_mime_message_get_from(parsed)), 0) << "no From on this route";
  GMimeObject* part = mail_test::part_named(parsed, "F2026-0042.pdf");
  ASSERT_NE(part, nullptr);
  EXPECT_TRUE(mail_test::decoded_content(part) == pdf_bytes);
  // The parsed message is released once its checks are done.
  g_object_unref(parsed);
  auto journal = host::read_journal(*host, 1);
  ASSERT_TRUE(journal.ok());
  EXPECT_EQ(journal->front().route, "SENDMAIL");
  EXPECT_EQ(journal->front().code, 0);

  // No sendmail, or one that fails: its code and text, and the journal says so.
  struct Case {
    std::string path;
    int code;
    std::string text;
  } cases[] = {
      {empty.path().string(), sendmail_missing, "Aucun programme d'envoi (sendmail) n'a été trouvé sur cet ordinateur."},
      {bin.path().string(), sendmail_failed,
       "Le programme d'envoi (sendmail) a échoué (code 75) : « sendmail: file d'attente pleine »."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The script is rewritten to fail with code 75 and a message on stderr; the '"'"' sequence
    // puts a single quote inside the single-quoted echo.
    make_script(bin.file("sendmail"), "/bin/cat >/dev/null\necho 'sendmail: file d'\"'\"'attente pleine' >&2\nexit 75\n");
    // In the first case PATH is an empty folder, so no sendmail is found at all and the script is
    // never run.
    EnvOverride path("PATH", c.path);
    const int err = envoyer(1);
    EXPECT_EQ(err, c.code);
    EXPECT_EQ(texte_erreur(c.code), c.text);
    EXPECT_EQ(sysmail->open_sessions(), 0u);
    EXPECT_EQ(sysmail->open_messages(), 0u);
    auto last = host::read_journal(*host, 1);
    ASSERT_TRUE(last.ok());
    EXPECT_EQ(last->front().code, c.code);
    EXPECT_EQ(last->front().text, c.text);
  }

  // Modifier 1: a draft in the data folder, opened with the desktop opener.
  make_script(bin.file("opener"), "printf '%s\\n' \"$@\" > '" + out.file("opened") + "'\nexit 0\n");
  {
    EnvOverride opener("VNTEMAIL_OPENER", bin.file("opener"));
    EXPECT_EQ(envoyer(1, 1), 0) << logged_errors();
  }
  std::vector<fs::path> drafts;
  // The drafts folder must hold exactly one .eml, and the opener must have been given that same
  // path.
  for (const auto& e : fs::directory_iterator(dir.path() + "/brouillons")) drafts.push_back(e.path());
  ASSERT_EQ(drafts.size(), 1u);
  EXPECT_EQ(drafts[0].extension(), ".eml");
  EXPECT_EQ(mail_test::read_file(out.file("opened")), drafts[0].string() + "\n");
  const std::string draft = mail_test::read_file(drafts[0].string());
  // The draft uses CRLF line ends and carries "X-Unsent: 1".
  EXPECT_NE(draft.find("\r\nX-Unsent: 1\r\n"), std::string::npos);
  GMimeMessage* opened = mail_test::parse_message(draft);
  ASSERT_NE(opened, nullptr);
  EXPECT_STREQ(g_mime_message_get_subject(opened), "Votre facture n° F2026-0042 — Société Générale");
  EXPECT_NE(mail_test::part_named(opened, "F2026-0042.pdf"), nullptr);
  g_object_unref(opened);
  journal = host::read_journal(*host, 1);
  ASSERT_TRUE(journal.ok());
  EXPECT_EQ(journal->front().route, "BROUILLON");
  EXPECT_EQ(journal->front().code, 0);

  // An opener that fails: its code, the draft's path in the text, nothing left open.
  {
    // "false" is the standard command that exits with 1, which the text reports as "(false, code
    // 1)" after the draft's path.
    EnvOverride opener("VNTEMAIL_OPENER", "false");
    const int err = envoyer(1, 1);
    EXPECT_EQ(err, desktop_open_failed);
    const std::string text = texte_erreur(desktop_open_failed);
    EXPECT_TRUE(text.starts_with("Le logiciel de messagerie n'a pas pu ouvrir le message « " + dir.path() +
                                 "/brouillons/message-"))
        << text;
    EXPECT_TRUE(text.ends_with(".eml » (false, code 1).")) << text;
    EXPECT_EQ(sysmail->open_sessions(), 0u);
    EXPECT_EQ(sysmail->open_messages(), 0u);
  }
}

}  // namespace
