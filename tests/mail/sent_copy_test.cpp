// The copy in the IMAP "Sent" folder, against a real dovecot on loopback: the copy lands in
// the folder flagged \Sent exactly as the SMTP server received it, plus the Bcc line; a
// refused copy leaves the message journalled as sent, with the copy's failure beside it.
#include <sys/wait.h>

#include <nlohmann/json.hpp>

#include "host/components/mail/imap_copy.h"
#include "imap_fixture.h"

using namespace mail_test;

namespace {

// Runs `journal -n 1 --json` and returns its first record, or an empty json when the command fails
// or prints no non-empty array. Text before the first '[' is skipped (with no '[' the whole output
// is parsed), and the parse runs without exceptions, so unparseable output also gives an empty
// json.
nlohmann::json newest_journal_record(const std::string& vntemail, const TempDir& dir) {
  std::string out;
  if (run(vntemail + "journal -n 1 --json", out, dir) != 0) return {};
  const auto start = out.find('[');
  auto j = nlohmann::json::parse(out.substr(start == std::string::npos ? 0 : start), nullptr, false);
  return j.is_array() && !j.empty() ? j[0] : nlohmann::json();
}

}  // namespace

// Each case sends one message with the Sent copy turned on. The send must succeed and be
// journalled ENVOYE whether the IMAP append is filed or refused; only the journal's copie fields
// differ.
TEST(SentCopy, FiledInTheSentFolderOrJournalledBesideTheSend) {
  struct Case {
    const char* name;
    long quota;             // dovecot's storage quota, 0 for none
    const char* copy;       // the journal's COPIE
  };
  // The second case gives dovecot a quota that this message cannot fit, so the append fails with
  // OVERQUOTA, as checked below.
  const Case cases[] = {{"copie classée", 0, "COPIE"}, {"copie refusée (quota)", 200, "ECHEC"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir, store;
    const std::string password = "mot-de-passe-imap";
    Dovecot imap("marie", password, c.quota);
    ASSERT_NE(imap.port(), 0) << imap.error();
    ServerProcess smtp({source_dir + "/scripts/capture_smtp.py", "--quiet", "--port", "0", "--store",
                        store.path().string(), "--auth", "marie:" + password});
    ASSERT_NE(smtp.port(), 0);
    write_file(dir.file("password"), password + "\n");
    const std::string vntemail = vntemail_over(dir.file("data"));
    std::string out;
    ASSERT_EQ(run(vntemail + smtp_settings(smtp.port(), "marie@exemple.fr") + " --account marie --password-file '" +
                      dir.file("password") + "' --copy-sent on --imap imap://127.0.0.1:" + std::to_string(imap.port()),
                  out, dir),
              0)
        << out;
    EXPECT_NE(out.find("Copie Envoyés : oui, imap://127.0.0.1:" + std::to_string(imap.port())), std::string::npos)
        << out;
    // The third address list uses "; " as its separator. The filed copy below shows it rewritten
    // as one Bcc line joined by ", ".
    const int status =
        run(vntemail + envoi_mail("un@exemple.fr", "deux@exemple.fr", "cache@exemple.fr; autre@exemple.fr"), out, dir);
    EXPECT_EQ(status, 0) << "a failed copy never fails the send\n" << out;
    Received got;
    ASSERT_TRUE(read_newest(store, got));
    const nlohmann::json record = newest_journal_record(vntemail, dir);
    EXPECT_EQ(record.value("etat", ""), "ENVOYE") << record.dump();
    EXPECT_EQ(record.value("copie", ""), c.copy) << record.dump();
    const auto sent = imap.messages_in("Sent");
    if (c.quota == 0) {
      ASSERT_EQ(sent.size(), 1u);
      // The filed copy is exactly the bytes the SMTP server received, with one Bcc header placed
      // before them.
      EXPECT_EQ(sent[0], "Bcc: cache@exemple.fr, autre@exemple.fr\r\n" + got.raw);
      EXPECT_EQ(record.value("copie_message", ""), "Sent");
    } else {
      EXPECT_TRUE(sent.empty());
      // value() returns "" when the key is absent, so a missing copie_message fails starts_with
      // rather than throwing.
      const std::string text = record.value("copie_message", "");
      EXPECT_TRUE(text.starts_with("Copie dans le dossier « Envoyés » impossible (ajout au dossier « Sent », serveur "
                                   "IMAP 127.0.0.1:" + std::to_string(imap.port()) + ")"))
          << text;
      EXPECT_NE(text.find("OVERQUOTA"), std::string::npos) << text;
      ASSERT_EQ(run(vntemail + "journal -n 1", out, dir), 0);
      EXPECT_NE(out.find("copie : ÉCHEC : " + text), std::string::npos) << "the journal shows it\n" << out;
      // The failure text is shown to the user and journalled, so it must never carry the IMAP
      // password.
      EXPECT_EQ(text.find(password), std::string::npos);
    }
  }
}

// The IMAP address of the settings: imaps (993) or imap with STARTTLS (143), nothing else.
TEST(SentCopy, ImapAddressesAreReadStrictly) {
  struct Case {
    const char* text;
    bool valid;
    const char* server;
    int port;
    bool implicit_tls;
  };
  // Only the imap and imaps schemes are accepted, in any case, with an optional trailing "/". The
  // port defaults to 993 or 143 by scheme, and brackets around an IPv6 host are dropped. A user
  // part, a mailbox path, port 0, a port above 65535, an empty port or host, and CR LF in the text
  // are all refused.
  const Case cases[] = {
      {"imaps://imap.exemple.fr", true, "imap.exemple.fr", 993, true},
      {"IMAPS://imap.exemple.fr:1993/", true, "imap.exemple.fr", 1993, true},
      {"imap://127.0.0.1:1143", true, "127.0.0.1", 1143, false},
      {"imap://[::1]", true, "::1", 143, false},
      {"imap.exemple.fr", false, "", 0, false},
      {"https://imap.exemple.fr", false, "", 0, false},
      {"imaps://marie@imap.exemple.fr", false, "", 0, false},
      {"imaps://imap.exemple.fr/INBOX", false, "", 0, false},
      {"imaps://imap.exemple.fr:0", false, "", 0, false},
      {"imaps://imap.exemple.fr:99999", false, "", 0, false},
      {"imaps://imap.exemple.fr:", false, "", 0, false},
      {"imaps://", false, "", 0, false},
      {"imaps://imap.exemple.fr\r\nA1 LOGOUT", false, "", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = vnt::mail::parse_imap_address(c.text);
    // On a mismatch in validity the loop stops, since the fields below would be meaningless.
    ASSERT_EQ(parsed.has_value(), c.valid);
    if (!parsed) continue;
    EXPECT_EQ(parsed->server, c.server);
    EXPECT_EQ(parsed->port, c.port);
    EXPECT_EQ(parsed->implicit_tls, c.implicit_tls);
  }
}
