// The sent-mail journal on a real SQLite file: a file of the first layout migrated with its
// records kept, lists never cut, spool files added once, queries by date and document, and
// records written by several processes at once each kept once.
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "component_fixture.h"
#include "host/components/mail_journal.h"

namespace {

namespace fs = std::filesystem;

// Opens the SQLite file directly, without the host, so a test can lay down a table in an older
// layout before the host reads it. The error text from sqlite3_exec is printed when the statement
// fails and is then released with sqlite3_free, which accepts null. The database is closed whether
// or not the statements succeeded.
void raw_sql(const std::string& file, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  char* message = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
  sqlite3_free(message);
  sqlite3_close(db);
}

// Adds nothing to ComponentTest; it only groups the journal tests under one fixture name.
class MailJournalTest : public ComponentTest {};

// Three rows are written with codes 0, 15 and 18 under user_version 1. After the read, the
// expectations pair code 0 with Sent, 15 with Failed and 18 with Uncertain. The old combined list
// must survive unchanged.
TEST_F(MailJournalTest, FirstLayoutIsMigratedWithEveryRecordAndItsState) {
  // The first layout: no state, no server, one list of recipients cut at 2,000 characters.
  raw_sql(dir.file("vntemail.sqlite"),
          "CREATE TABLE \"$$.JOURNAL_MAIL\" (\"IDENT\" TEXT NOT NULL DEFAULT '' PRIMARY KEY, "
          "\"DATE\" TEXT NOT NULL DEFAULT '', \"HEURE\" TEXT NOT NULL DEFAULT '', "
          "\"UTILISATEUR\" TEXT NOT NULL DEFAULT '', \"VOIE\" TEXT NOT NULL DEFAULT '', "
          "\"EXPEDITEUR\" TEXT NOT NULL DEFAULT '', \"DESTINATAIRES\" TEXT NOT NULL DEFAULT '', "
          "\"OBJET\" TEXT NOT NULL DEFAULT '', \"PIECES\" TEXT NOT NULL DEFAULT '', "
          "\"CODE\" INTEGER NOT NULL DEFAULT 0, \"MESSAGE\" TEXT NOT NULL DEFAULT '', "
          "\"TAILLE\" INTEGER NOT NULL DEFAULT 0, \"MESSAGE_ID\" TEXT NOT NULL DEFAULT '');"
          "INSERT INTO \"$$.JOURNAL_MAIL\" (\"IDENT\", \"DATE\", \"VOIE\", \"DESTINATAIRES\", \"OBJET\", \"CODE\", "
          "\"MESSAGE\") VALUES "
          "('000000000001', '2026-11-02', 'SMTP', 'a@exemple.fr; b@exemple.fr', 'Parti', 0, ''),"
          "('000000000002', '2026-11-03', 'SMTP', 'c@exemple.fr', 'Refusé', 15, 'Destinataire refusé'),"
          "('000000000003', '2026-11-04', 'SMTP', 'd@exemple.fr', 'Coupé', 18, 'Connexion perdue');"
          "PRAGMA user_version = 1;");
  // A count of 0 returns every record, as the later query cases with last 0 also show. By the time
  // this read returns, the file must already be in the current layout.
  auto entries = host::read_journal(*host, 0);
  // Streams both the message and the detail, so a failed migration shows its cause in the test
  // output.
  ASSERT_TRUE(entries.ok()) << entries.error().message << " " << entries.error().detail;
  ASSERT_EQ(entries->size(), 3u);
  // The rows are listed in reverse of insertion, because the journal is read newest first.
  struct Expected {
    const char* subject;
    host::SendState state;
    const char* recipients;
  } expected[] = {{"Coupé", host::SendState::Uncertain, "d@exemple.fr"},
                  {"Refusé", host::SendState::Failed, "c@exemple.fr"},
                  {"Parti", host::SendState::Sent, "a@exemple.fr; b@exemple.fr"}};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(expected[i].subject);
    EXPECT_EQ((*entries)[i].subject, expected[i].subject);
    EXPECT_EQ((*entries)[i].state, expected[i].state);
    EXPECT_EQ((*entries)[i].recipients, expected[i].recipients);
    // The old layout had no separate "to" or copy column, so migrated rows carry them empty while
    // recipients keeps the old list.
    EXPECT_EQ((*entries)[i].to, "");
    EXPECT_EQ((*entries)[i].copy, "") << "no copy was asked for then";
  }
  // The stored schema version moves from the 1 set above to 3 in a single read.
  EXPECT_EQ(host->data().database().schema_version(), 3);
  // The state is also written to the row itself as text in ETAT, not only derived when reading.
  EXPECT_EQ(stored("$$", "JOURNAL_MAIL", "000000000003").get("ETAT"), "INCERTAIN");

  // New records follow the old ones and keep a list far over the old width.
  host::JournalEntry e;
  e.route = "SMTP";
  e.code = 0;
  // Builds 200 addresses of 72 to 74 characters each, for example 60 x's, "0" and an 11-character
  // domain part. With 199 two-character separators the list comes to 15,088 characters, far beyond
  // the old cut at 2,000.
  for (int i = 0; i < 200; ++i) e.to += (i ? "; " : "") + std::string(60, 'x') + std::to_string(i) + "@exemple.fr";
  e.recipients = e.to;
  // The attachment list is 5,004 characters, also checked for being kept whole.
  e.attachments = std::string(5000, 'p') + ".pdf";
  e.copy = "ECHEC";
  e.copy_text = "Copie dans le dossier « Envoyés » impossible : quota dépassé.";
  ASSERT_TRUE(host::write_journal_entry(*host, e).ok());
  auto newest = host::read_journal(*host, 1);
  ASSERT_TRUE(newest.ok());
  // The new identifier continues the twelve-digit, zero-padded sequence of the migrated rows
  // rather than starting again.
  EXPECT_EQ(newest->front().ident, "000000000004");
  EXPECT_EQ(newest->front().to, e.to);
  EXPECT_EQ(newest->front().recipients, e.to);
  EXPECT_EQ(newest->front().attachments, e.attachments);
  EXPECT_EQ(newest->front().state, host::SendState::Sent) << "a failed copy leaves the send as it was";
  EXPECT_EQ(newest->front().copy, "ECHEC");
  EXPECT_EQ(newest->front().copy_text, e.copy_text);
  // Reading with a default means a missing "copie" key fails the comparison instead of throwing.
  EXPECT_EQ(host::journal_json(newest->front()).value("copie", ""), "ECHEC");
}

TEST_F(MailJournalTest, RecordsWrittenByProcessesAtOnceAreEachKeptOnce) {
  constexpr int writers = 4, records = 15;
  // Creating the file in the parent first means the children contend only over writing records,
  // not over creating the file and its table.
  ASSERT_TRUE(host::journal_size(*host).ok());  // the file made before the processes start
  std::vector<pid_t> children;
  for (int w = 0; w < writers; ++w) {
    // Each child builds its own Host on the same data folder instead of using the one it
    // inherited, so every process opens its own connection to the file.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      host::HostOptions o;
      o.data_dir = dir.path();
      o.log_to_stderr = false;
      host::Host mine(o);
      host::install_components(mine);
      for (int r = 0; r < records; ++r) {
        host::JournalEntry e;
        e.route = "SMTP";
        e.subject = "Envoi " + std::to_string(w) + "-" + std::to_string(r);
        // _exit ends the child without running the parent's test teardown or exit handlers. A
        // status of 1 reports that a write failed.
        if (!host::write_journal_entry(mine, e)) _exit(1);
      }
      _exit(0);
    }
    children.push_back(child);
  }
  // Every child is waited for before reading. Each must have exited normally with status 0.
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  auto all = host::read_journal(*host, 0);
  ASSERT_TRUE(all.ok());
  // Counting by subject covers two things. The total of 4 × 15 = 60 shows that nothing was lost,
  // and 60 distinct subjects show that no record was stored twice.
  std::map<std::string, int> kept;
  for (const host::JournalEntry& e : *all) ++kept[e.subject];
  EXPECT_EQ(all->size(), std::size_t{writers * records});
  EXPECT_EQ(kept.size(), std::size_t{writers * records});
}

// Five records are written with their own dates. The fifth has no component and no document, so
// its subject ends in two spaces. Codes 15 and 18 stand for the unsent rows.
TEST_F(MailJournalTest, QueriesByDateDocumentRecipientAndResultAndPages) {
  struct Row {
    const char* date;
    const char* component;
    const char* document;
    const char* to;
    int code;
  } rows[] = {{"2026-11-30", "VNTEFAC", "42", "Compta@Dupont.fr", 0},
              {"2026-12-01", "VNTEFAC", "43", "a@exemple.fr", 15},
              {"2026-12-01", "QPRECOM", "42", "b@exemple.fr", 18},
              {"2026-12-07", "VNTEFAC", "42", "compta@dupont.fr", 15},
              {"2026-12-08", "", "", "c@exemple.fr", 0}};
  for (const Row& r : rows) {
    host::JournalEntry e;
    e.date = r.date;
    e.component = r.component;
    e.document = r.document;
    e.subject = std::string(r.date) + " " + r.component + " " + r.document;
    e.to = r.to;
    e.recipients = r.to;
    e.code = r.code;
    ASSERT_TRUE(host::write_journal_entry(*host, e).ok());
  }
  using R = host::JournalQuery::Result;
  // The lambda builds a JournalQuery in one expression. Recipient, result and skip default to no
  // filter and no skipping.
  auto query = [](std::size_t last, const char* since, const char* until, const char* component,
                  const char* document, const char* recipient = "", R result = R::Any, std::size_t skip = 0) {
    host::JournalQuery q;
    q.last = last;
    q.since = since;
    q.until = until;
    q.component = component;
    q.document = document;
    q.recipient = recipient;
    q.result = result;
    q.skip = skip;
    return q;
  };
  struct Case {
    host::JournalQuery query;
    std::vector<std::string> subjects;
  } cases[] = {
      {query(0, "", "", "", ""),
       {"2026-12-08  ", "2026-12-07 VNTEFAC 42", "2026-12-01 QPRECOM 42", "2026-12-01 VNTEFAC 43",
        "2026-11-30 VNTEFAC 42"}},
      {query(2, "", "", "", ""), {"2026-12-08  ", "2026-12-07 VNTEFAC 42"}},
      {query(0, "2026-12-01", "2026-12-07", "", ""),
       {"2026-12-07 VNTEFAC 42", "2026-12-01 QPRECOM 42", "2026-12-01 VNTEFAC 43"}},
      {query(0, "", "", "vntefac", "42"), {"2026-12-07 VNTEFAC 42", "2026-11-30 VNTEFAC 42"}},
      {query(0, "", "2026-11-30", "", ""), {"2026-11-30 VNTEFAC 42"}},
      {query(0, "2026-12-09", "", "", ""), {}},
      // Recipient: any case; result: failed and uncertain are both "not sent"; skip: pages.
      {query(0, "", "", "", "", "DUPONT"), {"2026-12-07 VNTEFAC 42", "2026-11-30 VNTEFAC 42"}},
      {query(0, "", "", "", "", "", R::Sent), {"2026-12-08  ", "2026-11-30 VNTEFAC 42"}},
      {query(0, "", "", "", "", "", R::NotSent),
       {"2026-12-07 VNTEFAC 42", "2026-12-01 QPRECOM 42", "2026-12-01 VNTEFAC 43"}},
      {query(0, "", "", "", "", "dupont", R::NotSent), {"2026-12-07 VNTEFAC 42"}},
      {query(2, "", "", "", "", "", R::Any, 2), {"2026-12-01 QPRECOM 42", "2026-12-01 VNTEFAC 43"}},
      {query(2, "", "", "", "", "exemple", R::Any, 2), {"2026-12-01 VNTEFAC 43"}},
      {query(0, "", "", "", "", "", R::Any, 5), {}},
  };
  for (const Case& c : cases) {
    // Each case is labelled by its query fields, with the result enum printed as an integer.
    SCOPED_TRACE(c.query.since + ".." + c.query.until + " " + c.query.component + " " + c.query.document + " " +
                 c.query.recipient + " " + std::to_string(static_cast<int>(c.query.result)) + " " +
                 std::to_string(c.query.skip));
    auto got = host::read_journal(*host, c.query);
    ASSERT_TRUE(got.ok());
    std::vector<std::string> subjects;
    for (const auto& e : *got) subjects.push_back(e.subject);
    EXPECT_EQ(subjects, c.subjects);
  }
}

// Of the three spooled files, the second is not JSON and the third has code 18.
TEST_F(MailJournalTest, SpoolFilesAreAddedOnceAndADamagedOneIsSetAside) {
  const fs::path spool = fs::path(dir.path()) / "journal-en-attente";
  fs::create_directories(spool);
  std::ofstream(spool / "20261207-100000-000000001-1.json")
      << R"({"date": "2026-12-07", "heure": "10:00:00", "utilisateur": "marie", "voie": "SMTP",
            "a": "a@exemple.fr", "destinataires": "a@exemple.fr", "objet": "Premier", "code": 0,
            "message_id": "<1@exemple.fr>"})";
  std::ofstream(spool / "20261207-100001-000000001-1.json") << "{ pas du JSON";
  std::ofstream(spool / "20261207-100002-000000001-1.json")
      << R"({"date": "2026-12-07", "heure": "10:00:02", "voie": "SMTP", "objet": "Troisième", "code": 18,
            "message_id": "<3@exemple.fr>"})";
  // The count includes the unreadable file before anything is added.
  EXPECT_EQ(host::spooled_entry_count(*host), 3u);
  auto added = host::add_spooled_entries(*host);
  ASSERT_TRUE(added.ok());
  // Only the two readable files are added. The damaged one is renamed with the .illisible
  // extension and no longer counted, while the others are removed.
  EXPECT_EQ(*added, 2u);
  EXPECT_EQ(host::spooled_entry_count(*host), 0u);
  EXPECT_TRUE(fs::exists(spool / "20261207-100001-000000001-1.illisible"));
  auto entries = host::read_journal(*host, 0);
  ASSERT_TRUE(entries.ok());
  ASSERT_EQ(entries->size(), 2u);
  // The newest entry comes first, and code 18 gives Uncertain. The spool key "a" fills to and
  // "utilisateur" fills user.
  EXPECT_EQ((*entries)[0].subject, "Troisième");
  EXPECT_EQ((*entries)[0].state, host::SendState::Uncertain);
  EXPECT_EQ((*entries)[1].subject, "Premier");
  EXPECT_EQ((*entries)[1].to, "a@exemple.fr");
  EXPECT_EQ((*entries)[1].user, "marie");

  // A record whose file came back (written, then the removal failed) is not added twice.
  std::ofstream(spool / "again.json")
      << R"({"date": "2026-12-07", "heure": "10:00:00", "objet": "Premier", "message_id": "<1@exemple.fr>"})";
  added = host::add_spooled_entries(*host);
  ASSERT_TRUE(added.ok());
  EXPECT_EQ(*added, 0u);
  EXPECT_EQ(host::read_journal(*host, 0)->size(), 2u);
  EXPECT_FALSE(fs::exists(spool / "again.json"));
}

}  // namespace
