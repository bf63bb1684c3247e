// A second process reads while the first writes, and several processes write at once (a write
// made while a walk is under way, a read-then-write in a transaction), without "database is locked".
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "storage_fixture.h"

namespace storage_test {
namespace {

// The number of R records seeded. The reader expects to walk exactly this many and to count at
// least this many.
constexpr int initial_records = 200;

// Gives each seeded record its own message, so a read that returns the wrong record is caught.
std::string message_of(int n) { return "Message fixe n° " + std::to_string(n) + " ; « é »"; }

// Child process: reads, counts and walks until `stop` is closed; one byte on `progress` per
// round; on a failure, its message on `progress` and exit status 1.
[[noreturn]] void read_until_stopped(const std::filesystem::path& folder, int stop, int progress) {
  // A failure is sent prefixed with '!', so the parent can find it among the '.' progress bytes.
  // _exit ends the forked child without running the exit handlers and stdio flushing it copied
  // from the test process.
  auto fail = [&](const std::string& what) {
    std::string text = "!" + what;
    (void)!write(progress, text.data(), text.size());
    _exit(1);
  };
  // The child opens its own Database after the fork. The parent's connection was closed before
  // forking.
  auto db = Database::open(folder, test_catalog());
  if (!db) fail("open: " + db.error().message + " " + db.error().detail);
  auto templates = db->table("GESCOM", "VNTEMAIL");
  for (int round = 0;; ++round) {
    // With a zero timeout, poll reports `stop` readable once the parent closes its write end
    // (EOF). That is the only way this loop ends without a failure.
    pollfd stopped{stop, POLLIN, 0};
    if (poll(&stopped, 1, 0) > 0) _exit(0);
    // Cycles through R1 to R200, one record per round.
    int n = 1 + round % initial_records;
    auto record = templates->read("R" + std::to_string(n));
    if (!record) fail("read: " + record.error().message + " " + record.error().detail);
    if (record->get("MESSAGE_EMAIL") != message_of(n)) fail("read a wrong record");
    auto count = templates->count();
    if (!count) fail("count: " + count.error().message + " " + count.error().detail);
    // The parent keeps inserting W records, so the count can only be checked against a lower
    // bound.
    if (*count < initial_records) fail("count too small");
    // Only codes beginning with R are walked. The parent updates R records but never adds any, so
    // every walk must see exactly initial_records of them.
    auto cursor = templates->select({{{"CODE", 1, Operator::BeginsWith, "R"}}, {}});
    if (!cursor) fail("select: " + cursor.error().message);
    int walked = 0;
    for (;;) {
      auto more = cursor->next();
      if (!more) fail("walk: " + more.error().message + " " + more.error().detail);
      if (!*more) break;
      ++walked;
    }
    if (walked != initial_records) fail("walk saw " + std::to_string(walked));
    // Status 2 means the progress byte could not be written, for example when the parent has
    // already closed the pipe.
    if (write(progress, ".", 1) != 1) _exit(2);
  }
}

TEST(Readers, ASecondProcessReadsWhileTheFirstWrites) {
  TempFolder folder;
  {
    Database db = open_or_fail(folder.path());
    StoredTable templates = table_or_fail(db, "GESCOM", "VNTEMAIL");
    // All seed rows go in one transaction, committed before the block ends.
    auto transaction = db.begin();
    for (int n = 1; n <= initial_records; ++n) {
      ASSERT_TRUE(templates.insert(make_record(templates, {{"CODE", "R" + std::to_string(n)},
                                                           {"DESIG", "v0"},
                                                           {"MESSAGE_EMAIL", message_of(n)}}))
                      .ok());
    }
    ASSERT_TRUE(transaction->commit().ok());
  }  // closed before the fork

  // `stop` carries no data: closing it tells the child to end. `progress` brings the child's '.'
  // and '!' bytes to the parent.
  int stop[2], progress[2];
  ASSERT_EQ(pipe(stop), 0);
  ASSERT_EQ(pipe(progress), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Each side closes the ends it does not use. Otherwise the parent's close(stop[1]) would not
    // give the child EOF, and the final read loop would never end.
    close(stop[1]);
    close(progress[0]);
    read_until_stopped(folder.path(), stop[0], progress[1]);
  }
  close(stop[0]);
  close(progress[1]);

  Database db = open_or_fail(folder.path());
  StoredTable templates = table_or_fail(db, "GESCOM", "VNTEMAIL");
  std::string reports;
  int written = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Write until the reader has done enough rounds alongside, each write its own transaction.
  while ((written < 150 || std::count(reports.begin(), reports.end(), '.') < 30) &&
         reports.find('!') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    // The loop keeps going until there are at least 150 writes and 30 reader rounds, or until a
    // failure shows up or the 20-second deadline passes.
    ++written;
    Status status = templates.insert(make_record(templates, {{"CODE", "W" + std::to_string(written)}}));
    ASSERT_TRUE(status.ok()) << status.error().message << " " << status.error().detail;
    // Updates cycle through the seeded records: written 1 updates R2, written 200 updates R1.
    Record updated = *templates.read("R" + std::to_string(1 + written % initial_records));
    ASSERT_TRUE(updated.set("DESIG", "v" + std::to_string(written)).ok());
    status = templates.update(updated);
    ASSERT_TRUE(status.ok()) << status.error().message << " " << status.error().detail;
    pollfd ready{progress[0], POLLIN, 0};
    // Reports are drained without blocking between writes, so the loop condition sees the reader's
    // progress while writing goes on.
    while (poll(&ready, 1, 0) > 0) {
      char buffer[256];
      ssize_t got = read(progress[0], buffer, sizeof buffer);
      if (got <= 0) break;
      reports.append(buffer, static_cast<std::size_t>(got));
    }
  }
  close(stop[1]);
  int status = 0;
  waitpid(child, &status, 0);
  char buffer[256];
  ssize_t got;
  while ((got = read(progress[0], buffer, sizeof buffer)) > 0) reports.append(buffer, static_cast<std::size_t>(got));
  close(progress[0]);

  auto failure = reports.find('!');
  // On failure, the report is printed from its first '!'.
  EXPECT_EQ(failure, std::string::npos) << reports.substr(failure == std::string::npos ? 0 : failure);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_GE(std::count(reports.begin(), reports.end(), '.'), 30);
  // Every insert is a new W code, so the final count is the 200 seeded records plus one per loop
  // pass.
  EXPECT_EQ(*templates.count(), initial_records + written);
}

// Child process: `rounds` times, starts a walk, writes its own record while the walk is under
// way, then ends the walk; and adds one to the shared counter in a transaction (read, then
// write). Exit status 0, or 1 with the failure on `report`.
[[noreturn]] void write_alongside(const std::filesystem::path& folder, int writer, int rounds, int report) {
  // Each report line names its writer, so the parent can tell which child failed.
  auto fail = [&](const std::string& what, const Error& e) {
    std::string text = "writer " + std::to_string(writer) + ": " + what + ": " + e.message + " " + e.detail + "\n";
    (void)!write(report, text.data(), text.size());
    _exit(1);
  };
  auto db = Database::open(folder, test_catalog());
  if (!db) fail("open", db.error());
  StoredTable templates = *db->table("GESCOM", "VNTEMAIL");
  for (int round = 0; round < rounds; ++round) {
    // first() starts a walk over the whole table. The insert below is made while that walk is
    // still open, and it must not be refused.
    auto cursor = templates.select();
    if (!cursor) fail("select", cursor.error());
    auto first = cursor->first();
    if (!first) fail("first", first.error());
    Record mine = templates.new_record();
    (void)mine.set("CODE", "P" + std::to_string(writer) + "-" + std::to_string(round));
    if (Status s = templates.insert(mine); !s) fail("insert during a walk", s.error());
    for (;;) {
      auto more = cursor->next();
      if (!more) fail("walk after the write", more.error());
      if (!*more) break;
    }
    // The counter is read and rewritten inside a transaction. If another writer's increment could
    // land between the read and the update, the final value would fall short of writers * rounds.
    auto transaction = db->begin();
    if (!transaction) fail("begin", transaction.error());
    auto counter = templates.read("COMPTEUR");
    if (!counter) fail("read the counter", counter.error());
    (void)counter->set("DESIG", std::to_string(std::stoi(counter->get("DESIG")) + 1));
    if (Status s = templates.update(*counter); !s) fail("update the counter", s.error());
    if (Status s = transaction->commit(); !s) fail("commit", s.error());
  }
  _exit(0);
}

TEST(Writers, SeveralProcessesWriteAtOnceAndNoWriteIsLost) {
  // 4 writers times 30 rounds give 120 P records, and the counter must end at 120.
  constexpr int writers = 4, rounds = 30;
  TempFolder folder;
  {
    Database db = open_or_fail(folder.path());
    StoredTable templates = table_or_fail(db, "GESCOM", "VNTEMAIL");
    // The counter starts at "0", since each child parses DESIG with std::stoi.
    ASSERT_TRUE(templates.insert(make_record(templates, {{"CODE", "COMPTEUR"}, {"DESIG", "0"}})).ok());
  }  // closed before the fork
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  std::vector<pid_t> children;
  // write_alongside never returns, so only the parent reaches push_back.
  for (int w = 0; w < writers; ++w) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(report[0]);
      write_alongside(folder.path(), w, rounds, report[1]);
    }
    children.push_back(child);
  }
  // The parent closes its write end, so the read below ends once every child has exited.
  close(report[1]);
  std::string failures;
  char buffer[512];
  ssize_t got;
  while ((got = read(report[0], buffer, sizeof buffer)) > 0) failures.append(buffer, static_cast<std::size_t>(got));
  close(report[0]);
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << failures;
  }
  EXPECT_EQ(failures, "");
  Database db = open_or_fail(folder.path());
  StoredTable templates = table_or_fail(db, "GESCOM", "VNTEMAIL");
  // Each child inserted P<writer>-<round>, one per round, so the codes never collide across
  // writers.
  EXPECT_EQ(*templates.count({{"CODE", 1, Operator::BeginsWith, "P"}}), writers * rounds);
  EXPECT_EQ(templates.read("COMPTEUR")->get("DESIG"), std::to_string(writers * rounds));
}

}  // namespace
}  // namespace storage_test
