// `vntemail journal` and the outcome `vntemail send` reports: the real program on a real
// data folder, a capture server on 127.0.0.1, a second process holding the journal's file
// locked, and the commands that only read run on a read-only copy of the folder.
#include <unistd.h>

#include <chrono>
#include <map>
#include <thread>

#include "cli/capture_server.h"
#include "cli_fixture.h"
#include "tests/mail/server_process.h"

namespace {

namespace fs = std::filesystem;

// Counts the entries directly in `folder` whose extension equals `extension`, which includes its
// dot. For example, a.json, b.json and c.txt with ".json" give 2, because each comparison adds 1
// or 0. The error_code overload means a folder that does not exist yields 0 instead of throwing.
std::size_t files_in(const std::string& folder, const std::string& extension) {
  std::size_t n = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) n += e.path().extension() == extension;
  return n;
}

// Another process holds the write lock of the data folder's database until release().
class LockingProcess {
 public:
  // Writes and starts a Python script that takes SQLite's write lock with BEGIN IMMEDIATE, then
  // creates the `locked_` marker. It then checks for the `release_` file every 0.05 s, at most
  // 1200 times (about 60 s), before ROLLBACK. The trailing '&' starts it in the background, so the
  // constructor does not wait for the script to end.
  LockingProcess(const std::string& database, const std::string& folder)
      : locked_(folder + "/verrou-pris"), release_(folder + "/verrou-rendu") {
    const std::string script =
        "import sqlite3, os, time\n"
        "db = sqlite3.connect('" + database + "', isolation_level=None)\n"
        "db.execute('BEGIN IMMEDIATE')\n"
        "open('" + locked_ + "', 'w').close()\n"
        "for _ in range(1200):\n"
        "    if os.path.exists('" + release_ + "'): break\n"
        "    time.sleep(0.05)\n"
        "db.execute('ROLLBACK')\n";
    std::ofstream(folder + "/verrou.py") << script;
    std::system(("/usr/bin/python3 '" + folder + "/verrou.py' &").c_str());
    // Waits up to 400 × 25 ms = 10 s for the marker and then returns even if the marker is still
    // absent; callers confirm the lock with holds().
    for (int i = 0; i < 400 && !fs::exists(locked_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  // Creating the release file lets the script roll back and exit; the background process is never
  // waited for.
  ~LockingProcess() { release(); }
  // True once the lock is taken; it stays true after release() because the marker file is never
  // removed.
  bool holds() const { return fs::exists(locked_); }
  void release() { std::ofstream(release_).close(); }

 private:
  std::string locked_, release_;
};

// Adds helpers for the spool folder "journal-en-attente" under the data folder, where records the
// database could not take wait as .json files.
class JournalCommandTest : public CliTest {
 protected:
  std::string spool() const { return data() + "/journal-en-attente"; }
  // Creates the spool folder first, so a record can be placed before any run of the program has
  // made it.
  void spool_record(const std::string& name, const std::string& json) {
    fs::create_directories(spool());
    write(spool() + "/" + name, json);
  }
};

// While another process holds the database's write lock, the mail must still leave and be reported
// sent. Its journal record goes to one spool file, and the next `journal` run moves it into the
// database.
TEST_F(JournalCommandTest, MailThatLeftWhileTheJournalWasLockedIsReportedSentAndJournalledNextRun) {
  const std::string store = file("inbox");
  fs::create_directories(store);
  cli::CaptureServer server;
  // start() returns an empty string on success, as the assertion relies on.
  ASSERT_EQ(server.start(std::string(VNTEMAIL_SOURCE_DIR) + "/scripts/capture_smtp.py", store), "");
  ASSERT_EQ(vntemail("init --demo --smtp-port " + std::to_string(server.port())), 0);
  const std::string pdf = data() + "/demo/Facture F2026-0042.pdf";

  std::string out, err;
  {
    // The lock lives only for this block, so it is released before the `journal` command below
    // needs to write.
    LockingProcess lock(data() + "/vntemail.sqlite", dir());
    ASSERT_TRUE(lock.holds());
    EXPECT_EQ(vntemail("send VNTEFAC 42 '" + pdf + "' --yes", &out, &err), 0) << out << err;
  }
  EXPECT_EQ(files_in(store, ".eml"), 1u);
  EXPECT_NE(out.find("Message envoyé (SMTP 127.0.0.1:" + std::to_string(server.port()) + ") à compta@sgbois.fr"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("  Le message est bien parti.\n"), std::string::npos) << out;
  EXPECT_NE(out.find("l'envoi est noté dans « " + spool() + "/"), std::string::npos) << out;
  EXPECT_EQ(out.find("Aucun message envoyé"), std::string::npos) << out;
  EXPECT_EQ(files_in(spool(), ".json"), 1u);

  // The next run adds the record and removes its spool file.
  EXPECT_EQ(vntemail("journal", &out, &err), 0) << err;
  EXPECT_EQ(files_in(spool(), ".json"), 0u);
  EXPECT_NE(out.find("envoyé    SMTP 127.0.0.1:"), std::string::npos) << out;
  EXPECT_NE(out.find("    à    compta@sgbois.fr\n"), std::string::npos) << out;
  EXPECT_NE(out.find("    document : VNTEFAC 42\n"), std::string::npos) << out;
  // With "-n 0" the filters test lists both records, so 0 lists every matching record here.
  EXPECT_EQ(vntemail("journal --composant VNTEFAC --document 42 -n 0", &out), 0);
  EXPECT_NE(out.find("compta@sgbois.fr"), std::string::npos) << out;
  EXPECT_EQ(vntemail("journal --json", &out), 0);
  EXPECT_NE(out.find("\"etat\": \"ENVOYE\""), std::string::npos) << out;
}

// The test server drops the connection after DATA, so the program cannot know whether the mail
// arrived. It must say so, keep the PDF and journal the outcome as INCERTAIN with exit status 18.
TEST_F(JournalCommandTest, LinkCutAfterTheMessageIsReportedUncertainWithItsCode) {
  test_support::ServerProcess server(
      {std::string(VNTEMAIL_SOURCE_DIR) + "/tests/mail/bad_smtp.py", "--mode", "drop-after-data"});
  ASSERT_NE(server.port(), 0);
  ASSERT_EQ(vntemail("init --demo --smtp-port " + std::to_string(server.port())), 0);
  const std::string pdf = data() + "/demo/Facture F2026-0042.pdf";
  std::string out, err;
  EXPECT_EQ(vntemail("send VNTEFAC 42 '" + pdf + "' --yes", &out, &err), 18) << out << err;
  EXPECT_NE(out.find("Envoi incertain à compta@sgbois.fr : Connexion perdue avant la confirmation du serveur SMTP "
                     "127.0.0.1:" + std::to_string(server.port()) + " : le message n'a peut-être pas été envoyé ("),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("). Le message est peut-être arrivé : vérifiez auprès du destinataire avant de l'envoyer à "
                     "nouveau.\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("Message envoyé"), std::string::npos) << out;
  EXPECT_TRUE(fs::exists(pdf)) << "a PDF whose mail may not have arrived is kept";
  ASSERT_EQ(vntemail("journal -n 1", &out, &err), 0) << err;
  // Offset 19 is the length of "YYYY-MM-DD HH:MM:SS" (10 + 1 + 8), so the state word comes
  // directly after the date and time of the first line.
  EXPECT_EQ(out.find(" INCERTAIN SMTP 127.0.0.1:" + std::to_string(server.port())), 19u) << out;
  EXPECT_NE(out.find("    incertain (code 18) : Connexion perdue avant la confirmation du serveur SMTP"), std::string::npos)
      << out;
}

TEST_F(JournalCommandTest, ShowsListsApartEscapesControlsAndFilters) {
  ASSERT_EQ(vntemail("init"), 0);
  // The subject holds CR LF, ANSI escape sequences and BEL. The expected listing shows them as the
  // visible escapes \r\n, \e and \x07, never as raw bytes.
  spool_record("20261130-090000-000000001-1.json",
               R"({"date": "2026-11-30", "heure": "09:00:00", "voie": "SMTP", "serveur": "smtp.exemple.fr:587",
                   "expediteur": "facturation@exemple.fr", "a": "client@exemple.fr", "cc": "compta@exemple.fr",
                   "cci": "archive@exemple.fr", "destinataires": "client@exemple.fr; compta@exemple.fr; archive@exemple.fr",
                   "objet": "Facture\r\nBcc: pirate@exemple.fr\u001b[2J\u001b]0;titre\u0007 fin", "code": 0,
                   "composant": "VNTEFAC", "ident_doc": "42"})");
  spool_record("20261207-090000-000000001-1.json",
               R"({"date": "2026-12-07", "heure": "09:00:00", "voie": "SMTP", "serveur": "smtp.exemple.fr:587",
                   "a": "client@exemple.fr", "destinataires": "client@exemple.fr", "objet": "Relance", "code": 18,
                   "message": "Connexion perdue après la transmission du message, avant la confirmation du serveur : le message est peut-être arrivé.",
                   "composant": "VNTEFAC", "ident_doc": "43"})");
  std::string out, err;
  ASSERT_EQ(vntemail("journal -n 0", &out, &err), 0) << err;
  // The newer record is listed first. Lines for de, cc and cci appear only for the fields a record
  // has, so the 2026-12-07 record, with no sender, gets no "de" line. Code 18 adds the "incertain"
  // line.
  EXPECT_EQ(out,
            "2026-12-07 09:00:00 INCERTAIN SMTP smtp.exemple.fr:587 Relance\n"
            "    à    client@exemple.fr\n"
            "    document : VNTEFAC 43\n"
            "    incertain (code 18) : Connexion perdue après la transmission du message, avant la confirmation du "
            "serveur : le message est peut-être arrivé.\n"
            "2026-11-30 09:00:00 envoyé    SMTP smtp.exemple.fr:587 Facture\\r\\nBcc: pirate@exemple.fr\\e[2J\\e]0;titre"
            "\\x07 fin\n"
            "    de   facturation@exemple.fr\n"
            "    à    client@exemple.fr\n"
            "    cc   compta@exemple.fr\n"
            "    cci  archive@exemple.fr\n"
            "    document : VNTEFAC 42\n");
  // Every byte must be a newline or at least 0x20. The cast keeps the UTF-8 bytes of accented
  // letters, which are 0x80 or above, from counting as control characters.
  for (char c : out) ASSERT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << "control character printed";

  // Both the French and the English option names are exercised, and "vntefac" in lower case still
  // matches VNTEFAC.
  struct Case {
    std::string args;
    std::vector<std::string> subjects;  // first lines' last words, newest first
  } cases[] = {
      {"-n 1", {"Relance"}},
      {"--depuis 2026-12-01", {"Relance"}},
      {"--until 2026-11-30", {"Facture"}},
      {"--since 2026-11-01 --jusqu-a 2026-12-31", {"Relance", "Facture"}},
      {"--composant vntefac --document 42", {"Facture"}},
      {"--document 44", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    ASSERT_EQ(vntemail("journal " + c.args, &out, &err), 0) << err;
    std::vector<std::string> subjects;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("2026-", 0) == 0) subjects.push_back(line.substr(line.find(":587 ") + 5, 7));
    EXPECT_EQ(subjects, c.subjects) << out;
    // When nothing matches, the whole output is that single sentence.
    if (c.subjects.empty()) {
      EXPECT_EQ(out, "Aucun envoi ne correspond.\n");
    }
  }

  // A date that is not a day is refused before anything is read.
  for (const std::string bad : {"2026-02-30", "07/12/2026", "2026-13-01", "demain"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(vntemail("journal --depuis '" + bad + "'", &out, &err), 2);
    EXPECT_NE(err.find("date invalide : « " + bad + " » (AAAA-MM-JJ attendu, par exemple 2026-12-07)"),
              std::string::npos)
        << err;
  }
}

// Every file of `folder` with its size and modification time, to see that nothing changed.
std::map<std::string, std::string> snapshot(const std::string& folder) {
  // Maps each path, relative to `folder`, to its modification time, with the size added for
  // regular files. Two equal snapshots mean no file was added, removed, resized or rewritten.
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    std::string what = std::to_string(e.last_write_time().time_since_epoch().count());
    if (e.is_regular_file()) what += " " + std::to_string(e.file_size());
    files[fs::relative(e.path(), folder).string()] = what;
  }
  return files;
}

TEST_F(JournalCommandTest, ReadingCommandsWorkOnAReadOnlyFolderAndChangeNothingThere) {
  if (::access("/usr/sbin/runuser", X_OK) != 0 && ::access("/sbin/runuser", X_OK) != 0) GTEST_SKIP() << "no runuser";
  ASSERT_EQ(vntemail("init --demo"), 0);
  spool_record("20261130-090000-000000001-1.json",
               R"({"date": "2026-11-30", "heure": "09:00:00", "voie": "SMTP", "serveur": "smtp.exemple.fr:587",
                   "a": "client@exemple.fr", "objet": "Facture parue", "code": 0, "composant": "VNTEFAC", "ident_doc": "42"})");
  // This run moves the 2026-11-30 record into the database. The record written just after stays in
  // the spool, so the copies hold one journalled and one waiting record.
  ASSERT_EQ(vntemail("journal"), 0);
  // Still waiting in the copies: a reader there leaves it waiting.
  spool_record("20261201-090000-000000001-1.json",
               R"({"date": "2026-12-01", "heure": "09:00:00", "voie": "SMTP", "a": "client@exemple.fr",
                   "objet": "Relance en attente", "code": 0})");
  // Copies owned by `nobody`, who may not write them (root may write anything): one in step,
  // one whose file an older release wrote.
  char parent[] = "/tmp/vntemail-lecture-XXXXXX";
  // mkdtemp fills in the XXXXXX of `parent` in place and returns null on failure.
  ASSERT_NE(mkdtemp(parent), nullptr);
  const std::string copy = std::string(parent) + "/data", older = std::string(parent) + "/ancienne";
  fs::copy(data(), copy, fs::copy_options::recursive);
  fs::copy(data(), older, fs::copy_options::recursive);
  ASSERT_EQ(std::system(("/usr/bin/python3 -c \"import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); "
                         "c.execute('PRAGMA user_version = %d' % (c.execute('PRAGMA user_version').fetchone()[0] - 1))\" '" +
                         older + "/vntemail.sqlite'")
                            .c_str()),
            0);
  // Mode 755 on `parent` lets `nobody` enter it. Both copies then belong to `nobody` with every
  // write bit removed.
  ASSERT_EQ(std::system(("chmod 755 '" + std::string(parent) + "' && chown -R nobody '" + copy + "' '" + older +
                         "' && chmod -R a-w '" + copy + "' '" + older + "'")
                            .c_str()),
            0);
  // Taken after chown and chmod, so a later difference can only come from the commands run as
  // `nobody`.
  const auto before = snapshot(copy);
  const auto before_older = snapshot(older);
  // The shell redirection opens out.txt before runuser switches user, so the output file is
  // written with the test's own rights. Input from /dev/null leaves no terminal. A process ended
  // by a signal gives -1.
  auto as_nobody = [&](const std::string& folder, const std::string& args, std::string& out) {
    const std::string command = "runuser -u nobody -- " + std::string(VNTEMAIL_BINARY) + " --data '" + folder +
                                "' --user marie " + args + " >'" + file("out.txt") + "' 2>&1 </dev/null";
    const int status = std::system(command.c_str());
    out = read(file("out.txt"));
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  struct Case {
    std::string args;
    std::string shown;
  } cases[] = {
      {"journal -n 0", "Facture parue"},
      {"journal --json", "\"objet\": \"Facture parue\""},
      {"templates list", "VNTEFAC"},
      {"templates show vntefac", "VNTEFAC"},
      {"templates export", "\"VNTEFAC\""},
      {"templates preview VNTEFAC VNTEFAC 42", "F2026-0042"},
  };
  std::string out;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(as_nobody(copy, c.args, out), 0) << out;
    EXPECT_NE(out.find(c.shown), std::string::npos) << out;
  }
  // Unchanged includes the spool record still waiting in the copy.
  EXPECT_EQ(snapshot(copy), before);
  // Nothing is upgraded where nothing may be written: the reason, and the folder as it was.
  EXPECT_EQ(as_nobody(older, "journal -n 1", out), 1);
  EXPECT_NE(out.find("doit être créée ou mise à jour par cette version du logiciel, mais son dossier est en lecture "
                     "seule."),
            std::string::npos)
      << out;
  EXPECT_EQ(snapshot(older), before_older);
  std::error_code ec;
  // The error_code overload makes a failed removal not throw.
  fs::remove_all(parent, ec);
}

}  // namespace
