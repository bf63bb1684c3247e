// The real `vntemail` command, as scripts run it: the README and `--help` show the program's own
// table of codes, and it exits with the code of the stage that failed.
#include <sys/wait.h>

#include <set>

#include "host/components/mail/errors.h"
#include "mail_fixture.h"

using namespace vnt::mail;
using namespace mail_test;

namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

TEST(ErrorCodes, OneTableForProgramHelpAndReadme) {
  const auto& table = error_table();
  ASSERT_FALSE(table.empty());
  std::set<std::string> texts;
  for (std::size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(table[i].code);
    EXPECT_EQ(table[i].code, static_cast<int>(i) + 1) << "codes run from 1 without a gap";
    EXPECT_EQ(error_text(table[i].code), table[i].text);
    EXPECT_TRUE(texts.insert(table[i].text).second) << "same text twice";
  }
  // Codes handed to programs never change number.
  EXPECT_EQ(connection_refused, 9);
  EXPECT_EQ(recipient_refused, 15);
  EXPECT_EQ(connection_lost_after_data, 18);
  EXPECT_EQ(message_too_big, 27);
  EXPECT_EQ(error_text(ok), "");
  EXPECT_EQ(error_text(static_cast<int>(table.size()) + 1), "Erreur de messagerie inconnue.");

  // The README's troubleshooting table: one row per code, in order, with the exact stage and text.
  // Other sections have numbered tables of their own: only the troubleshooting section counts.
  std::vector<std::string> rows;
  bool inside = false;
  for (const std::string& line : lines_of(read_file(source_dir + "/README.md"))) {
    if (line.starts_with("## ")) inside = line.starts_with("## Troubleshooting SMTP errors");
    if (inside && line.size() > 3 && line[0] == '|' && line[1] == ' ' && std::isdigit(static_cast<unsigned char>(line[2])))
      rows.push_back(line);
  }
  ASSERT_EQ(rows.size(), table.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    const std::string start =
        "| " + std::to_string(table[i].code) + " | " + table[i].stage + " | " + table[i].text + " | ";
    EXPECT_TRUE(rows[i].starts_with(start)) << rows[i] << "\nexpected: " << start;
  }

  // `vntemail --help` ends with the same table.
  TempDir dir;
  std::string help;
  ASSERT_EQ(run(std::string(VNTEMAIL_BINARY) + " --help", help, dir), 0);
  for (const ErrorInfo& e : table) {
    char number[8];
    std::snprintf(number, sizeof number, "%3d", e.code);
    const std::string line = "  " + std::string(number) + "  " + e.stage + " : " + e.text;
    EXPECT_NE(help.find(line + "\n"), std::string::npos) << line;
  }
}

// What scripts see: `vntemail call ... ENVOI_MAIL` exits with the code of the failing stage.
TEST(ErrorCodes, VntemailExitsWithTheCodeOfTheStageThatFailed) {
  struct Case {
    std::string mode;  // bad_smtp.py mode
    int code;
  };
  const Case cases[] = {
      {"starttls-refused", tls_failed},        {"auth-refused", authentication_refused},
      {"refuse-mail-from", sender_refused},    {"size-limit", message_too_big},
      {"refuse-rcpt", recipient_refused},      {"drop-after-rcpt", connection_lost},
      {"refuse-data", message_rejected},       {"451-after-data", message_deferred},
      {"552-after-data", message_too_big},     {"554-after-data", message_rejected},
      {"drop-after-data", connection_lost_after_data},
  };
  TempDir dir;
  write_file(dir.file("facture.pdf"), sample_bytes(5000, 3));
  write_file(dir.file("password"), "secret\n");
  const std::string vntemail = vntemail_over(dir.file("data"));
  std::string out;
  ASSERT_EQ(run(vntemail + "init", out, dir), 0) << out;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ServerProcess server({source_dir + "/tests/mail/bad_smtp.py", "--mode", c.mode, "--refuse", "refuse@exemple.fr"});
    ASSERT_NE(server.port(), 0);
    std::string settings = "settings --via smtp --sender moi@exemple.fr --server 127.0.0.1 --port " +
                           std::to_string(server.port());
    settings += c.mode == "starttls-refused" ? " --security starttls" : " --security none";
    settings += c.mode == "auth-refused" ? " --account compta --password-file '" + dir.file("password") + "'"
                                         : " --account '' --no-password";
    ASSERT_EQ(run(vntemail + settings, out, dir), 0) << out;
    const int status = run(vntemail + envoi_mail("un@exemple.fr", "refuse@exemple.fr", "", dir.file("facture.pdf")), out, dir);
    EXPECT_EQ(status, c.code) << out;
    EXPECT_NE(out.find("code : " + std::to_string(c.code)), std::string::npos) << out;
  }
}

// A file named by an older program in Windows-1252 reaches the server through the whole road:
// the command line, the host (where every text becomes UTF-8) and the mail engine.
TEST(ErrorCodes, VntemailAttachesAFileNamedInWindows1252) {
  TempDir dir, store;
  write_file(dir.file("Facture \xE9t\xE9.pdf"), "%PDF-1.4 facture");
  ServerProcess server({source_dir + "/scripts/capture_smtp.py", "--quiet", "--port", "0", "--store",
                        store.path().string()});
  ASSERT_NE(server.port(), 0);
  const std::string vntemail = vntemail_over(dir.file("data"));
  std::string out;
  ASSERT_EQ(run(vntemail + smtp_settings(server.port()), out, dir), 0) << out;
  ASSERT_EQ(run(vntemail + envoi_mail("un@exemple.fr", "", "", dir.file("Facture \xE9t\xE9.pdf")), out, dir), 0) << out;
  Received got;
  ASSERT_TRUE(read_newest(store, got));
  GMimeObject* part = part_named(got.message, "Facture été.pdf");
  ASSERT_NE(part, nullptr) << got.raw;
  EXPECT_EQ(decoded_content(part), "%PDF-1.4 facture");
}
