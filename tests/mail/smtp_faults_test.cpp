// Servers that misbehave (tests/mail/bad_smtp.py): each stage of the conversation that fails
// gets its own code and a text naming what went wrong, and nothing is reported sent when it was not.
#include "host/components/mail/smtp_transport.h"

#include "mail_fixture.h"

using namespace vnt::mail;
using namespace mail_test;

TEST(SmtpFaults, EachStageThatFailsHasItsCodeAndText) {
  struct Case {
    std::string mode;  // bad_smtp.py mode; "closed" for a port where nothing listens
    int code;
    std::string text;  // "$" stands for "127.0.0.1:<port>"; a text ending in "(" is a prefix
  };
  const Case cases[] = {
      {"closed", connection_refused, "Connexion impossible au serveur SMTP $ ("},
      {"silent", timeout, "Le serveur SMTP $ ne répond pas (délai dépassé)."},
      {"starttls-refused", tls_failed,
       "Le serveur SMTP $ ne propose pas de connexion chiffrée (STARTTLS). Réponse du serveur : « 454 4.7.0 TLS not "
       "available due to temporary reason »."},
      {"auth-refused", authentication_refused,
       "Compte ou mot de passe refusé par le serveur SMTP $. Réponse du serveur : « 535 5.7.8 Authentication "
       "credentials invalid »."},
      {"refuse-mail-from", sender_refused,
       "Adresse d'expéditeur refusée par le serveur SMTP. Réponse du serveur : « 550 5.7.1 Sender address rejected: "
       "not owned by user »."},
      // The size declared with MAIL FROM is refused there: the message is too big, the sender is fine.
      {"size-limit", message_too_big,
       "Message trop volumineux pour le serveur SMTP : réduisez ou retirez des pièces jointes. Réponse du serveur : "
       "« 552 5.3.4 Message size exceeds fixed maximum message size »."},
      {"refuse-rcpt", recipient_refused,
       "Destinataire refusé par le serveur SMTP : « refuse@exemple.fr ». Le message n'a été envoyé à personne. "
       "Réponse du serveur : « 550 5.1.1 <refuse@exemple.fr>: Recipient address rejected: User unknown »."},
      {"drop-after-rcpt", connection_lost, "Connexion au serveur SMTP $ perdue : message non envoyé ("},
      {"refuse-data", message_rejected,
       "Message refusé par le serveur SMTP. Réponse du serveur : « 554 5.5.1 Error: no valid recipients »."},
      {"451-after-data", message_deferred,
       "Message refusé temporairement par le serveur SMTP ; réessayez plus tard. Réponse du serveur : « 451 4.7.1 "
       "Greylisted, please try again later »."},
      {"452-after-data", message_deferred,
       "Message refusé temporairement par le serveur SMTP ; réessayez plus tard. Réponse du serveur : « 452 4.3.1 "
       "Insufficient system storage »."},
      {"552-after-data", message_too_big,
       "Message trop volumineux pour le serveur SMTP : réduisez ou retirez des pièces jointes. Réponse du serveur : "
       "« 552 5.3.4 Message size exceeds fixed limit »."},
      {"554-after-data", message_rejected,
       "Message refusé par le serveur SMTP. Réponse du serveur : « 554 5.7.1 Message rejected as spam »."},
      {"drop-after-data", connection_lost_after_data,
       "Connexion perdue avant la confirmation du serveur SMTP $ : le message n'a peut-être pas été envoyé ("},
      // Cut or stalled before the end of the message: the server cannot have taken it.
      {"drop-during-data", connection_lost, "Connexion au serveur SMTP $ perdue : message non envoyé ("},
      {"stall-during-data", timeout, "Le serveur SMTP $ ne répond pas (délai dépassé)."},
  };
  TempDir files;
  write_file(files.file("facture.pdf"), sample_bytes(20000, 7));
  // More than the loopback socket buffers hold, so a cut in the middle is seen as one.
  write_file(files.file("archive.zip"), sample_bytes(24 << 20, 8));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    std::unique_ptr<ServerProcess> server;
    int port = 0;
    if (c.mode == "closed") {
      port = free_loopback_port();
    } else {
      server = std::make_unique<ServerProcess>(std::vector<std::string>{
          source_dir + "/tests/mail/bad_smtp.py", "--mode", c.mode, "--refuse", "refuse@exemple.fr"});
      port = server->port();
    }
    ASSERT_NE(port, 0);
    Message m("Objet");
    ASSERT_TRUE(m.add_address("From", "moi@exemple.fr").succeeded());
    ASSERT_TRUE(m.add_addresses("To", "un@exemple.fr").succeeded());
    ASSERT_TRUE(m.add_addresses("Cc", "Refusé <refuse@exemple.fr>").succeeded());
    ASSERT_TRUE(m.add_addresses("Bcc", "trois@exemple.fr").succeeded());
    ASSERT_TRUE(m.attach(files.file("facture.pdf")).succeeded());
    if (c.mode.ends_with("during-data")) {
      ASSERT_TRUE(m.attach(files.file("archive.zip")).succeeded());
    }
    SmtpSettings s;
    s.server = "127.0.0.1";
    s.port = port;
    // STARTTLS must be asked for to be refused; an account to be refused.
    s.security = c.mode == "starttls-refused" ? Security::starttls : Security::none;
    if (c.mode == "auth-refused") {
      s.account = "compta";
      s.password = "secret";
    }
    s.connect_timeout = std::chrono::seconds(2);
    s.response_timeout = std::chrono::seconds(2);
    const Result r = send_smtp(s, m);
    EXPECT_EQ(r.code, c.code) << r.text;
    std::string expected = c.text;
    if (auto at = expected.find('$'); at != std::string::npos)
      expected.replace(at, 1, "127.0.0.1:" + std::to_string(port));
    if (expected.back() == '(')
      EXPECT_TRUE(r.text.starts_with(expected)) << r.text;
    else
      EXPECT_EQ(r.text, expected);
  }
}
