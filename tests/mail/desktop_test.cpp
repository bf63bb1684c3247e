// The user's own mail software: draft files and the local sendmail program.
#include "host/components/mail/desktop_transport.h"

#include <sys/stat.h>

#include "mail_fixture.h"

using namespace vnt::mail;
using namespace mail_test;

namespace {

// Builds the message that every test in this file sends. It has a subject with non-ASCII
// characters, one To address with a display name, and one Bcc address. Its body has a middle line
// holding only ".", which sendmail would otherwise take as the end of input. It also carries a
// 4000-byte attachment, which is written into `files` first. EXPECT_TRUE is used here because
// ASSERT_* cannot appear in a function that returns a value.
Message sample_message(const TempDir& files) {
  write_file(files.file("facture.pdf"), sample_bytes(4000, 9));
  Message m("Votre facture n° F2026-0042 — Société Générale");
  EXPECT_TRUE(m.add_addresses("To", "Client <client@exemple.fr>").succeeded());
  EXPECT_TRUE(m.add_addresses("Bcc", "archive@exemple.fr").succeeded());
  EXPECT_TRUE(m.set_body("Bonjour,\n.\nCordialement", false).succeeded());
  EXPECT_TRUE(m.attach(files.file("facture.pdf")).succeeded());
  return m;
}

// Sets PATH for one test and puts it back.
class PathOverride {
 public:
  explicit PathOverride(const std::string& path) {
    if (const char* old = std::getenv("PATH")) old_ = old;
    ::setenv("PATH", path.c_str(), 1);
  }
  ~PathOverride() { ::setenv("PATH", old_.c_str(), 1); }

 private:
  std::string old_;
};

// Writes a /bin/sh script and makes it executable (0755), so a PATH lookup for its name finds and
// runs it.
void make_script(const std::string& path, const std::string& body) {
  write_file(path, "#!/bin/sh\n" + body);
  ::chmod(path.c_str(), 0755);
}

}  // namespace

TEST(Desktop, DraftIsAnUnsentMessageWithEverything) {
  TempDir files;
  Message m = sample_message(files);
  const std::string path = files.file("brouillon.eml");
  ASSERT_EQ(write_draft(m, path).code, ok);
  const std::string raw = read_file(path);
  // The CRLF on both sides proves X-Unsent is a whole header line of its own, not text inside
  // another line.
  EXPECT_NE(raw.find("\r\nX-Unsent: 1\r\n"), std::string::npos);
  // The mail program that sends the draft needs the Bcc line, and removes it when sending.
  EXPECT_NE(raw.find("\r\nBcc: archive@exemple.fr\r\n"), std::string::npos);
  // The first LF after the header must sit right after a CR. For example, if "X-Unsent: 1" starts
  // at 100, the CR is at 111 and the LF at 112, and 112 - 1 == 111.
  EXPECT_EQ(raw.find("\n", raw.find("X-Unsent")) - 1, raw.find("\r\n", raw.find("X-Unsent")));
  GMimeMessage* parsed = parse_message(raw);
  ASSERT_NE(parsed, nullptr);
  EXPECT_STREQ(g_mime_message_get_subject(parsed), "Votre facture n° F2026-0042 — Société Générale");
  GMimeObject* pdf = part_named(parsed, "facture.pdf");
  ASSERT_NE(pdf, nullptr);
  EXPECT_TRUE(decoded_content(pdf) == sample_bytes(4000, 9));
  g_object_unref(parsed);
  // After a successful write, no file named path + ".tmp" may be left beside the draft.
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

  // The header is only for drafts: the same message written again has none.
  ASSERT_EQ(m.write_to_file(files.file("normal.eml"), LineEnding::crlf).code, ok);
  EXPECT_EQ(read_file(files.file("normal.eml")).find("X-Unsent"), std::string::npos);

  // The folder "absent" does not exist, so the file cannot be created. The text names the path and
  // the system's reason.
  const Result r = write_draft(m, files.file("absent/brouillon.eml"));
  EXPECT_EQ(r.code, write_failed);
  EXPECT_EQ(r.text, "Écriture impossible : « " + files.file("absent/brouillon.eml") + " » (No such file or directory).");
}

TEST(Desktop, SendmailGetsTheMessageOnStdinAndEveryRecipient) {
  TempDir files;
  TempDir bin;
  Message m = sample_message(files);
  const std::string out = files.file("out");
  // The script writes each argument on its own line to out.args, writes its standard input to
  // out.stdin, and exits 0.
  make_script(bin.file("sendmail"), "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + out +
                                        ".args'\n/bin/cat > '" + out + ".stdin'\nexit 0\n");
  {
    // PATH holds only the script's folder, so this script is the sendmail that gets found. PATH is
    // restored at the end of the block, before any file is read.
    PathOverride path(bin.path().string());
    const Result r = send_with_sendmail(m);
    ASSERT_EQ(r.code, ok) << r.text;
  }
  // "-i" keeps the lone "." line from ending the input, and "--" ends the options. Then come the
  // To and Bcc addresses, in the order they were added.
  EXPECT_EQ(read_file(out + ".args"), "-i\n--\nclient@exemple.fr\narchive@exemple.fr\n");
  const std::string raw = read_file(out + ".stdin");
  EXPECT_EQ(raw.find('\r'), std::string::npos) << "local programs get LF line ends";
  // The Bcc address reaches sendmail only as an argument; it does not appear in the piped message
  // text.
  EXPECT_EQ(raw.find("archive@"), std::string::npos);
  GMimeMessage* parsed = parse_message(raw);
  ASSERT_NE(parsed, nullptr);
  EXPECT_STREQ(g_mime_message_get_subject(parsed), "Votre facture n° F2026-0042 — Société Générale");
  EXPECT_NE(part_named(parsed, "facture.pdf"), nullptr);
  g_object_unref(parsed);
}

TEST(Desktop, SendmailMissingOrFailingIsReported) {
  TempDir files;
  TempDir bin;
  TempDir empty;
  Message m = sample_message(files);
  {
    // An empty folder as PATH means no sendmail can be found.
    PathOverride path(empty.path().string());
    const Result r = send_with_sendmail(m);
    EXPECT_EQ(r.code, sendmail_missing);
    EXPECT_EQ(r.text, "Aucun programme d'envoi (sendmail) n'a été trouvé sur cet ordinateur.");
  }
  // This script fails with exit code 3 and one line on stderr; the expected text quotes both.
  make_script(bin.file("sendmail"), "echo 'sendmail: relais refusé' >&2\nexit 3\n");
  {
    PathOverride path(bin.path().string());
    const Result r = send_with_sendmail(m);
    EXPECT_EQ(r.code, sendmail_failed);
    EXPECT_EQ(r.text, "Le programme d'envoi (sendmail) a échoué (code 3) : « sendmail: relais refusé ».");
  }
  // A message with no address at all is refused with no_recipient.
  Message nobody("Objet");
  EXPECT_EQ(send_with_sendmail(nobody).code, no_recipient);
}
