// Mail accounts as they are today, through the real `vntemail` command and real loopback
// servers: the secrets kept private, the password command run without a shell, OAuth2
// sign-in and XOAUTH2 sends, the copy in the IMAP "Sent" folder.
#include <sys/stat.h>
#include <sys/wait.h>

#include "host/components/mail/password_command.h"
#include "mail_fixture.h"

using namespace mail_test;

namespace {

unsigned mode_of(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 0777;
}

// Every file of the data folder, as bytes: the database, the log, the spool.
std::string everything_in(const fs::path& folder, const std::string& except) {
  std::string all;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file() && e.path().string().find(except) == std::string::npos) all += read_file(e.path().string());
  return all;
}

// A row of $$.PREF changed behind the program's back, as an older release left it.
void set_preference(const std::string& database, const std::string& code, const std::string& field,
                    const std::string& value) {
  const std::string script = "import sqlite3,sys\n"
                             "c=sqlite3.connect(sys.argv[1])\n"
                             "t=[n for (n,) in c.execute(\"select name from sqlite_master where type='table'\") "
                             "if n.upper().endswith('PREF')][0]\n"
                             "c.execute('update \"%s\" set \"%s\"=? where \"CODE\"=?' % (t, sys.argv[3]), "
                             "(sys.argv[4], sys.argv[2]))\n"
                             "c.commit()\n"
                             "assert c.total_changes == 1\n";
  write_file(database + ".py", script);
  const std::string cmd = python + " '" + database + ".py' '" + database + "' '" + code + "' " + field + " '" + value + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

}  // namespace

// The data folder, the database, the log and the secrets are the user's alone, and the password
// never reaches the table, the log, the journal, the settings output or an error text.
TEST(Secrets, KeptPrivateAndNeverShown) {
  TempDir dir, store;
  const std::string password = "Tr3s-s3cret-pw";
  write_file(dir.file("password"), password + "\n");
  const std::string data = dir.file("data");
  const std::string vntemail = vntemail_over(data);
  std::string out;
  ASSERT_EQ(run(vntemail + "init", out, dir), 0) << out;
  ServerProcess server({source_dir + "/scripts/capture_smtp.py", "--quiet", "--port", "0", "--store",
                        store.path().string(), "--auth", "compta:" + password});
  ASSERT_NE(server.port(), 0);
  ASSERT_EQ(run(vntemail + smtp_settings(server.port()) + " --account compta --password-file '" + dir.file("password") + "'",
                out, dir),
            0)
      << out;
  EXPECT_EQ(out.find(password), std::string::npos) << out;
  EXPECT_NE(out.find("Mot de passe  : enregistré"), std::string::npos) << out;
  ASSERT_EQ(run(vntemail + envoi_mail("un@exemple.fr"), out, dir), 0) << out;
  EXPECT_EQ(count_messages(store), 1u);
  // A refused password: the error text names the refusal, never the password.
  ServerProcess refusing({source_dir + "/tests/mail/bad_smtp.py", "--mode", "auth-refused"});
  ASSERT_EQ(run(vntemail + "settings --port " + std::to_string(refusing.port()) + " --password-file '" +
                    dir.file("password") + "'",
                out, dir),
            0)
      << out;
  EXPECT_EQ(run(vntemail + envoi_mail("un@exemple.fr"), out, dir), 13) << out;
  EXPECT_EQ(out.find(password), std::string::npos) << out;
  ASSERT_EQ(run(vntemail + "settings", out, dir), 0);
  EXPECT_EQ(out.find(password), std::string::npos) << out;
  ASSERT_EQ(run(vntemail + "journal -n 0 --json", out, dir), 0);
  EXPECT_EQ(out.find(password), std::string::npos) << out;

  const std::string secrets = data + "/secrets/marie.json";
  EXPECT_NE(read_file(secrets).find(password), std::string::npos);
  EXPECT_EQ(everything_in(data, "/secrets/").find(password), std::string::npos)
      << "the password is only in the secrets file";
  const std::pair<std::string, unsigned> modes[] = {
      {data, 0700u}, {data + "/secrets", 0700u}, {secrets, 0600u}, {data + "/vntemail.sqlite", 0600u},
      {data + "/vntemail.log", 0600u}};
  for (const auto& [path, mode] : modes) EXPECT_EQ(mode_of(path), mode) << path;
}

// An older release kept the password in the table: it is moved to the secrets file once, for
// every user, and the table keeps no copy.
TEST(Secrets, ClearTextPasswordMovedOnce) {
  TempDir dir;
  const std::string data = dir.file("data");
  const std::string marie = vntemail_over(data);
  const std::string paul = std::string(VNTEMAIL_BINARY) + " --data '" + data + "' --user paul ";
  std::string out;
  ASSERT_EQ(run(marie + "init", out, dir), 0) << out;
  ASSERT_EQ(run(marie + "settings --server smtp.exemple.fr --account marie", out, dir), 0) << out;
  ASSERT_EQ(run(paul + "settings --server smtp.exemple.fr --account paul", out, dir), 0) << out;
  set_preference(data + "/vntemail.sqlite", "marie|EMAIL", "INF4", "ancien-marie");
  set_preference(data + "/vntemail.sqlite", "paul|EMAIL", "INF4", "ancien-paul");

  ASSERT_EQ(run(marie + "settings", out, dir), 0) << out;
  EXPECT_NE(out.find("Mot de passe  : enregistré"), std::string::npos) << out;
  EXPECT_NE(read_file(data + "/secrets/marie.json").find("ancien-marie"), std::string::npos);
  EXPECT_NE(read_file(data + "/secrets/paul.json").find("ancien-paul"), std::string::npos);
  EXPECT_EQ(read_file(data + "/vntemail.sqlite").find("ancien-"), std::string::npos);

  // Once: a password set since is kept; an old copy that reappears in the table is removed
  // without replacing it.
  write_file(dir.file("password"), "nouveau-marie\n");
  ASSERT_EQ(run(marie + "settings --password-file '" + dir.file("password") + "'", out, dir), 0) << out;
  set_preference(data + "/vntemail.sqlite", "marie|EMAIL", "INF4", "ancien-marie");
  ASSERT_EQ(run(marie + "settings", out, dir), 0) << out;
  const std::string secrets = read_file(data + "/secrets/marie.json");
  EXPECT_NE(secrets.find("nouveau-marie"), std::string::npos) << secrets;
  EXPECT_EQ(secrets.find("ancien-marie"), std::string::npos) << secrets;
  EXPECT_EQ(read_file(data + "/vntemail.sqlite").find("ancien-marie"), std::string::npos);
  // Moved unbound, it is bound on its user's first read to the settings it is found with.
  EXPECT_EQ(read_file(data + "/secrets/paul.json").find("\"bound_to\""), std::string::npos);
  ASSERT_EQ(run(paul + "settings", out, dir), 0) << out;
  EXPECT_NE(out.find("Mot de passe  : enregistré"), std::string::npos) << out;
  EXPECT_NE(read_file(data + "/secrets/paul.json").find("\"bound_to\""), std::string::npos);

  // Settings changed behind the program's back: the password is not sent to the new server.
  set_preference(data + "/vntemail.sqlite", "marie|EMAIL", "INF5", "ailleurs.exemple.fr");
  ASSERT_EQ(run(marie + "settings", out, dir), 0) << out;
  EXPECT_NE(out.find("Mot de passe  : à saisir à nouveau"), std::string::npos) << out;
  EXPECT_EQ(read_file(data + "/secrets/marie.json").find("nouveau-marie"), std::string::npos);
}

// The password command is split into words and run directly: a ";" is part of an argument,
// never a second command.
TEST(Secrets, PasswordCommandRunsWithoutAShell) {
  struct Split {
    std::string line;
    std::vector<std::string> words;
  };
  const Split splits[] = {
      {"pass show mail/compta", {"pass", "show", "mail/compta"}},
      {"echo 'a b;c' \"d \\\"e\\\"\" f\\ g", {"echo", "a b;c", "d \"e\"", "f g"}},
      {"echo x;touch y", {"echo", "x;touch", "y"}},
      {"  secret-tool  lookup  ", {"secret-tool", "lookup"}},
  };
  for (const Split& s : splits) {
    SCOPED_TRACE(s.line);
    auto words = vnt::mail::split_command_line(s.line);
    ASSERT_TRUE(words);
    EXPECT_EQ(*words, s.words);
  }
  EXPECT_FALSE(vnt::mail::split_command_line("echo 'unclosed"));
  EXPECT_FALSE(vnt::mail::split_command_line("   "));

  TempDir dir, store;
  const std::string marker = dir.file("injected");
  const std::string password = "s3cret;touch " + marker;
  ServerProcess server({source_dir + "/scripts/capture_smtp.py", "--quiet", "--port", "0", "--store",
                        store.path().string(), "--auth", "compta:" + password});
  ASSERT_NE(server.port(), 0);
  const std::string vntemail = vntemail_over(dir.file("data"));
  std::string out;
  ASSERT_EQ(run(vntemail + smtp_settings(server.port()) + " --account compta --password-command '/bin/echo " + password + "'",
                out, dir),
            0)
      << out;
  EXPECT_NE(out.find("Mot de passe  : donné par la commande /bin/echo"), std::string::npos) << out;
  ASSERT_EQ(run(vntemail + envoi_mail("un@exemple.fr"), out, dir), 0) << out;
  EXPECT_EQ(count_messages(store), 1u);
  EXPECT_FALSE(fs::exists(marker)) << "a shell ran the second command";

  ASSERT_EQ(run(vntemail + "settings --password-command '/bin/false --mot-de-passe'", out, dir), 0) << out;
  EXPECT_EQ(run(vntemail + envoi_mail("un@exemple.fr"), out, dir), 24) << out;
  EXPECT_NE(out.find("La commande du mot de passe « /bin/false » a échoué (code 1)."), std::string::npos) << out;
  EXPECT_EQ(count_messages(store), 1u);

  // A helper that prints the password, closes its output and lingers (with a child of its
  // own): the limit covers the whole run, and its whole process group is stopped.
  const std::string helper = dir.file("lingering.sh");
  write_file(helper, "#!/bin/sh\necho motdepasse\nexec >&-\nsleep 60 &\necho $! > '" + dir.file("child") +
                         "'\nwait\n");
  fs::permissions(helper, fs::perms::owner_all);
  std::string given = "?";
  const vnt::mail::Result r = vnt::mail::run_password_command(helper, std::chrono::milliseconds(2000), given);
  EXPECT_EQ(r.code, vnt::mail::invalid_settings);
  EXPECT_EQ(r.text, "La commande du mot de passe « " + helper +
                        " » ne s'est pas terminée dans le délai (2 s) : elle a été arrêtée, message non envoyé.");
  EXPECT_EQ(given, "");
  const std::string child = read_file(dir.file("child"));
  ASSERT_FALSE(child.empty());
  // Gone, or a zombie waiting for its new parent (a killed process takes a moment to go).
  const std::string proc = "/proc/" + child.substr(0, child.find('\n')) + "/stat";
  std::string stat = read_file(proc);
  for (int i = 0; i < 100 && !stat.empty() && stat.find(") Z ") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stat = read_file(proc);
  }
  EXPECT_TRUE(stat.empty() || stat.find(") Z ") != std::string::npos) << stat;
}

namespace {

const std::string kForgotten =
    "Le mot de passe enregistré a été oublié : il avait été donné pour un autre serveur, port, sécurité ou compte. "
    "Saisissez-le à nouveau dans les réglages.";

std::string base64(const std::string& bytes) {
  gchar* b = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string out = b;
  g_free(b);
  return out;
}

}  // namespace

// A stored password goes only to the server, port, security and account it was given for: any
// change forgets it and says so, and the next send asks for it again without any AUTH.
TEST(Secrets, PasswordGoesOnlyWhereItWasGiven) {
  TempDir dir;
  const std::string password = "Pw-lie-au-serveur-1";
  write_file(dir.file("password"), password + "\n");
  const std::string log_a = dir.file("auth-a.log"), log_b = dir.file("auth-b.log");
  ServerProcess a({source_dir + "/tests/mail/bad_smtp.py", "--mode", "auth-echo", "--auth-log", log_a});
  ServerProcess b({source_dir + "/tests/mail/bad_smtp.py", "--mode", "auth-echo", "--auth-log", log_b});
  ASSERT_NE(a.port(), 0);
  ASSERT_NE(b.port(), 0);
  struct Change {
    std::string what, options, log;  // the log of the server that gets the password given again
  };
  const Change changes[] = {
      {"serveur", "--server localhost", log_a},
      {"port", "--port " + std::to_string(b.port()), log_b},
      {"securite", "--security auto", log_a},
      {"compte", "--account autre", log_a},
  };
  const std::string give = " --password-file '" + dir.file("password") + "'";
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    const std::string vntemail = vntemail_over(dir.file("data-" + c.what));
    std::string out;
    ASSERT_EQ(run(vntemail + smtp_settings(a.port()) + " --account compta" + give, out, dir), 0) << out;
    EXPECT_EQ(run(vntemail + envoi_mail("un@exemple.fr"), out, dir), 13) << out;
    EXPECT_NE(read_file(log_a).find(password), std::string::npos) << "sent where it was given";
    fs::remove(log_a);

    ASSERT_EQ(run(vntemail + "settings " + c.options, out, dir), 0) << out;
    EXPECT_NE(out.find(kForgotten), std::string::npos) << out;
    EXPECT_NE(out.find("Mot de passe  : à saisir à nouveau"), std::string::npos) << out;
    EXPECT_EQ(run(vntemail + envoi_mail("un@exemple.fr"), out, dir), 24) << out;
    EXPECT_NE(out.find(kForgotten + " Message non envoyé."), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(log_a) || fs::exists(log_b)) << "no AUTH at all";

    // Given again, it goes to the new settings.
    ASSERT_EQ(run(vntemail + "settings" + give, out, dir), 0) << out;
    EXPECT_NE(out.find("Mot de passe  : enregistré"), std::string::npos) << out;
    EXPECT_EQ(run(vntemail + envoi_mail("un@exemple.fr"), out, dir), 13) << out;
    EXPECT_NE(read_file(c.log).find(password), std::string::npos);
    fs::remove(log_a);
    fs::remove(log_b);
  }
}

// A server whose refusal repeats what it was sent, as sent (base64 of PLAIN, LOGIN, XOAUTH2)
// and decoded: none of it reaches the returned text, the journal or the log.
TEST(Secrets, EchoedSecretsAreMaskedInEveryForm) {
  TempDir state;
  ServerProcess provider({source_dir + "/tests/mail/oauth2_provider.py", "--state", state.path().string()});
  ASSERT_NE(provider.port(), 0);
  const std::string tokens = "http://127.0.0.1:" + std::to_string(provider.port());
  const std::string password = "Echo-pw-42";
  const std::string account = "marie@exemple.fr";
  for (const std::string mechanism : {"PLAIN", "LOGIN", "XOAUTH2"}) {
    SCOPED_TRACE(mechanism);
    TempDir dir;
    write_file(dir.file("password"), password + "\n");
    const std::string auth_log = dir.file("auth.log");
    ServerProcess server(
        {source_dir + "/tests/mail/bad_smtp.py", "--mode", "auth-echo", "--mechanisms", mechanism, "--auth-log", auth_log});
    ASSERT_NE(server.port(), 0);
    const std::string data = dir.file("data");
    const std::string vntemail = vntemail_over(data);
    const bool oauth2 = mechanism == "XOAUTH2";
    std::string out;
    ASSERT_EQ(run(vntemail + smtp_settings(server.port()) + " --account " + account +
                      (oauth2 ? " --oauth2 custom --oauth2-client-id client-test --oauth2-token-url " + tokens +
                                    "/token --oauth2-device-url " + tokens + "/device"
                              : " --password-file '" + dir.file("password") + "'"),
                  out, dir),
              0)
        << out;
    EXPECT_EQ(run(vntemail + envoi_mail("un@exemple.fr"), out, dir), 13) << out;
    std::string shown = out;
    ASSERT_EQ(run(vntemail + "journal -n 0 --json", out, dir), 0);
    shown += out + read_file(data + "/vntemail.log");
    EXPECT_NE(shown.find("credentials ********"), std::string::npos) << shown;
    const std::string secret = oauth2 ? read_file(state.file("access_token")) : password;
    ASSERT_FALSE(secret.empty());
    EXPECT_NE(read_file(auth_log).find(secret), std::string::npos) << "the server did get it";
    const std::string forms[] = {secret, base64(std::string(1, '\0') + account + '\0' + secret), base64(secret),
                                 base64("user=" + account + "\x01" "auth=Bearer " + secret + "\x01\x01")};
    for (const std::string& form : forms) EXPECT_EQ(shown.find(form), std::string::npos) << form << "\n" << shown;
    EXPECT_EQ(shown.find("at-"), std::string::npos) << "no token, the renewed one or the first";
  }
}
