// Dispatch through INTERFACE "ENVOI_MAIL" to a real SMTP capture server on 127.0.0.1.
#include <string>

// The macro is defined before the fixture header is included, so that header and the ones after it
// can use VNTEMAIL_SOURCE_DIR as a std::string.
#define VNT_SOURCE_DIR std::string(VNTEMAIL_SOURCE_DIR)
#include "capture_fixture.h"
#include "host/components/mail_journal.h"
#include "host/components/mail_settings.h"

namespace {

// Every test in this file runs against a capture server started by the base fixture, with one
// company set up and mail settings that point at that server's loopback port.
class EnvoiMailTest : public CaptureServerTest {
 protected:
  void SetUp() override {
    // The base SetUp has to run first, because it creates the server whose port is read two lines
    // below.
    CaptureServerTest::SetUp();
    add_company();
    use_mail_settings(loopback_smtp(server->port()));
  }
  // Passes the eleven arguments in the order ENVOI_MAIL expects: To, Cc, Bcc, subject, body, the
  // flags 0/0, priority 3, attachments, 0 and route 2. It returns the interface's code, where 0
  // means success.
  int envoyer(const std::string& to, const std::string& cc, const std::string& bcc, const std::string& objet,
              const std::string& joints) {
    Chaine a(to), c(cc), b(bcc), o(objet), m("Bonjour,\nVeuillez trouver la facture."), j(joints);
    Entier accuse(0), confirm(0), prio(3), modif(0), via(2);
    return interface("ENVOI_MAIL", {&a, &c, &b, &o, &m, &accuse, &confirm, &prio, &j, &modif, &via});
  }
};

TEST_F(EnvoiMailTest, SmtpMessageArrivesIntactAndIsJournalled) {
  // Makes 100 KiB of sample bytes from seed 7. The journal size check further down relies on this
  // length.
  const std::string pdf_bytes = mail_test::sample_bytes(100 * 1024, 7);
  const std::string pdf = dir.path() + "/F2026-0042.pdf";
  write_file(pdf, pdf_bytes);
  // The number sign, the dash and the accents check that a non-ASCII subject survives both the
  // headers and the journal unchanged.
  const std::string subject = "Votre facture n° F2026-0042 — Société Générale";
  EXPECT_EQ(envoyer("client@exemple.fr", "compta@exemple.fr", "archive@menuiserie.fr", subject, pdf), 0)
      << logged_errors();
  // A successful send must leave no session or message handle open.
  EXPECT_EQ(sysmail->open_sessions(), 0u);
  EXPECT_EQ(sysmail->open_messages(), 0u);

  mail_test::Received got;
  ASSERT_TRUE(mail_test::read_newest(store, got));
  EXPECT_EQ(g_mime_message_get_subject(got.message), subject);
  InternetAddressList* from = g_mime_message_get_from(got.message);
  ASSERT_EQ(internet_address_list_length(from), 1);
  EXPECT_STREQ(internet_address_get_name(internet_address_list_get_address(from, 0)), "Menuiserie Durand SARL");
  EXPECT_NE(mail_test::header(got.message, "To").find("client@exemple.fr"), std::string::npos);
  EXPECT_NE(mail_test::header(got.message, "Cc").find("compta@exemple.fr"), std::string::npos);
  // The Bcc address must reach the SMTP envelope only, never a header or the raw message.
  EXPECT_EQ(mail_test::header(got.message, "Bcc"), "");
  EXPECT_EQ(got.raw.find("archive@menuiserie.fr"), std::string::npos);
  EXPECT_NE(got.envelope.find("archive@menuiserie.fr"), std::string::npos);
  GMimeObject* part = mail_test::part_named(got.message, "F2026-0042.pdf");
  ASSERT_NE(part, nullptr);
  // Compares the decoded attachment byte for byte with what was written to disk.
  EXPECT_EQ(mail_test::decoded_content(part), pdf_bytes);

  auto journal = host::read_journal(*host, 10);
  ASSERT_TRUE(journal.ok());
  ASSERT_EQ(journal->size(), 1u);
  const host::JournalEntry& e = journal->front();
  EXPECT_EQ(e.code, 0);
  EXPECT_EQ(e.route, "SMTP");
  EXPECT_EQ(e.user, "marie");
  EXPECT_EQ(e.subject, subject);
  EXPECT_EQ(e.attachments, "F2026-0042.pdf");
  // Recipients are journalled in To, Cc, Bcc order, joined by "; ", and the Bcc address is
  // included.
  EXPECT_EQ(e.recipients, "client@exemple.fr; compta@exemple.fr; archive@menuiserie.fr");
  EXPECT_FALSE(e.message_id.empty());
  // The journalled size is larger than the attachment alone, since it adds the encoding and the
  // headers.
  EXPECT_GT(e.size, 100 * 1024);
}

TEST_F(EnvoiMailTest, FailuresGiveTheirCodeAndTextAndCloseTheSession) {
  struct Case {
    std::string to, joints;
    int code;
    std::string text;
  } cases[] = {
      {"client@exemple.fr", dir.path() + "/absent.pdf", vnt::mail::attachment_unreadable, ""},
      {"client@exemple.fr\r\nBcc: x@y.fr", "", vnt::mail::invalid_address, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(envoyer(c.to, "", "", "Objet", c.joints), c.code) << c.to;
    EXPECT_EQ(sysmail->open_sessions(), 0u);
    EXPECT_EQ(sysmail->open_messages(), 0u);
    Chaine texte;
    Entier code(c.code);
    ASSERT_EQ(call("*", "SYSMAIL", "TEXTE_ERREUR", {&texte, &code}), 0);
    // The specific text kept for the failure must differ from the generic text for the same code.
    EXPECT_NE(texte.str(), vnt::mail::error_text(c.code)) << "the specific text names the input";
    EXPECT_FALSE(texte.str().empty());
  }
  // Neither failing case delivers a message or writes a journal entry.
  EXPECT_EQ(mail_test::count_messages(store), 0u);
  auto n = host::journal_size(*host);
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(n.value(), 0);  // nothing reached ENVOYER_MESSAGE

  // Unknown handles.
  Double inconnu(999);
  Chaine genre("To"), liste("a@b.fr");
  // Handle 999 was never opened, so both calls return unknown_handle.
  EXPECT_EQ(call("*", "SYSMAIL", "AJOUTER_ADRESSES", {&inconnu, &genre, &liste}), vnt::mail::unknown_handle);
  EXPECT_EQ(call("*", "SYSMAIL", "TERMINER_SESSION", {&inconnu}), vnt::mail::unknown_handle);
  Chaine texte;
  Entier code(vnt::mail::unknown_handle);
  ASSERT_EQ(call("*", "SYSMAIL", "TEXTE_ERREUR", {&texte, &code}), 0);
  // The text for an unknown handle includes the handle's number.
  EXPECT_EQ(texte.str(), "Session inconnue : 999.");
}

}  // namespace
