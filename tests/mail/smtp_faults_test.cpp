// Servers that misbehave (tests/mail/bad_smtp.py): each failure gets its own code and
// a text naming what went wrong, and nothing is reported sent when it was not.
#include "host/components/mail/smtp_transport.h"

#include "mail_fixture.h"

using namespace vnt::mail;
using namespace mail_test;

TEST(SmtpFaults, EachServerFailureHasItsCodeAndText) {
  struct Case {
    std::string mode;
    int code;
    std::string text;  // "$" stands for "127.0.0.1:<port>"
  };
  const Case cases[] = {
      {"refuse-rcpt", recipient_refused,
       "Destinataire refusé par le serveur SMTP : « refuse@exemple.fr ». Le message n'a été envoyé à personne. "
       "Réponse du serveur : « 550 5.1.1 <refuse@exemple.fr>: Recipient address rejected: User unknown »."},
      {"452-after-data", message_deferred,
       "Message refusé temporairement par le serveur SMTP ; réessayez plus tard. Réponse du serveur : « 452 4.3.1 "
       "Insufficient system storage »."},
      {"552-after-data", message_rejected,
       "Message refusé par le serveur SMTP. Réponse du serveur : « 552 5.3.4 Message size exceeds fixed limit »."},
      {"drop-after-data", connection_lost_after_data,
       "Connexion perdue avant la confirmation du serveur SMTP $ : le message n'a peut-être pas été envoyé ("},
      {"silent", timeout, "Le serveur SMTP $ ne répond pas (délai dépassé)."},
  };
  TempDir files;
  write_file(files.file("facture.pdf"), sample_bytes(20000, 7));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ServerProcess server({source_dir + "/tests/mail/bad_smtp.py", "--mode", c.mode, "--refuse", "refuse@exemple.fr"});
    ASSERT_NE(server.port(), 0);
    Message m("Objet");
    ASSERT_TRUE(m.add_address("From", "moi@exemple.fr").succeeded());
    ASSERT_TRUE(m.add_addresses("To", "un@exemple.fr").succeeded());
    ASSERT_TRUE(m.add_addresses("Cc", "Refusé <refuse@exemple.fr>").succeeded());
    ASSERT_TRUE(m.add_addresses("Bcc", "trois@exemple.fr").succeeded());
    ASSERT_TRUE(m.attach(files.file("facture.pdf")).succeeded());
    SmtpSettings s;
    s.server = "127.0.0.1";
    s.port = server.port();
    s.security = Security::none;
    s.connect_timeout = std::chrono::seconds(2);
    s.response_timeout = std::chrono::seconds(2);
    const Result r = send_smtp(s, m);
    EXPECT_EQ(r.code, c.code) << r.text;
    std::string expected = c.text;
    if (auto at = expected.find('$'); at != std::string::npos)
      expected.replace(at, 1, "127.0.0.1:" + std::to_string(server.port()));
    if (expected.back() == '(')
      EXPECT_TRUE(r.text.starts_with(expected)) << r.text;
    else
      EXPECT_EQ(r.text, expected);
  }
}
