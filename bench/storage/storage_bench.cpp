// Keyed reads of mail templates and walks of a large table, each measured against
// the same work done with a bare prepared statement in the same process.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "host/runtime/storage/database.h"

namespace {

using namespace host::storage;

// Each keyed read picks its CODE among this many templates.
constexpr int template_count = 10'000;
constexpr int walk_count = 100'000;

// A unique folder made by mkdtemp for one database: the process aborts when it cannot be made, and
// it is removed with an error_code so that the destructor never throws.
class BenchFolder {
 public:
  BenchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vnt-storage-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~BenchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The CODE key of template n, e.g. 42 gives "T000042"; the six-digit zero padding keeps text order
// equal to numeric order up to 999999, so ORDER BY "CODE" walks the templates in the order they
// were inserted.
std::string code_of(int n) {
  char code[16];
  std::snprintf(code, sizeof code, "T%06d", n);
  return code;
}

// A template as the default ones look: designation, subject and message with tags, two tags.
Record template_record(const StoredTable& table, int n) {
  // Repeated fields are set by entry number, 1 and 2 here, one entry per tag.
  Record record = table.new_record();
  std::string number = std::to_string(n);
  (void)record.set("CODE", code_of(n));
  (void)record.set("DESIG", "Les factures clients n° " + number);
  (void)record.set("DEST", "01000");
  (void)record.set("DEST_COPIE", "00000");
  (void)record.set("DEST_COPIE_CACHEE", "00000");
  (void)record.set("OBJET_EMAIL", "Votre facture n° [NUMERODOC] du [DATEDOC]");
  (void)record.set("MESSAGE_EMAIL", "Veuillez trouver ci-joint la facture n° [NUMERODOC], modèle " + number);
  (void)record.set("DATE_CREATION", "2024-03-15");
  (void)record.set("HEURE_CREATION", "14:05:09");
  (void)record.set("NOMTAG", 1, "NUMERODOC");
  (void)record.set("CODECHAMPTAG", 1, "I_VNTEFAC.NUMERO_DOC");
  (void)record.set("LIBELTAG", 1, "Numéro de la facture");
  (void)record.set("NOMTAG", 2, "DATEDOC");
  (void)record.set("CODECHAMPTAG", 2, "I_VNTEFAC.DATE_CREATION");
  (void)record.set("LIBELTAG", 2, "Date de la facture");
  return record;
}

// A database in a fresh folder holding `count` templates.
struct Filled {
  BenchFolder folder;
  Database db;
  StoredTable templates;

  // All inserts run inside one transaction committed once at the end, and any failing insert or
  // commit aborts the process, so every benchmark starts from a complete table.
  explicit Filled(int count)
      : db(std::move(Database::open(folder.path(), host_catalog()).value())),
        templates(db.table("GESCOM", "VNTEMAIL").value()) {
    auto transaction = db.begin();
    for (int n = 1; n <= count; ++n) {
      if (!templates.insert(template_record(templates, n)).ok()) std::abort();
    }
    if (!transaction->commit().ok()) std::abort();
    // A template table in use was written long ago: its pages are back in the main file.
    sqlite3* raw = nullptr;
    // A second raw connection forces a TRUNCATE checkpoint, which copies the write-ahead log into
    // the main file and empties the log, so that reads are served from the main file.
    sqlite3_open_v2(db.path().string().c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    if (sqlite3_exec(raw, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
    sqlite3_close(raw);
  }
};

// The same file through SQLite alone, with one statement prepared as the library would.
class BareStatement {
 public:
  BareStatement(const std::filesystem::path& file, const std::string& sql) {
    sqlite3_open_v2(file.string().c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
    // SQLITE_PREPARE_PERSISTENT tells SQLite that the statement will be kept and reused for many
    // steps; a failed prepare leaves the statement null and aborts.
    sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &statement_, nullptr);
    if (statement_ == nullptr) std::abort();
  }
  ~BareStatement() {
    sqlite3_finalize(statement_);
    sqlite3_close(db_);
  }
  sqlite3_stmt* get() const { return statement_; }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* statement_ = nullptr;
};

// Touches every column of the current row, as reading a record must.
std::size_t touch_row(sqlite3_stmt* statement) {
  // Columns are read as text before their byte count is asked for, so the count is the length of
  // that text; the summed bytes are returned so the reads cannot be dropped by the optimizer.
  std::size_t bytes = 0;
  for (int c = 0, n = sqlite3_column_count(statement); c < n; ++c) {
    benchmark::DoNotOptimize(sqlite3_column_text(statement, c));
    bytes += static_cast<std::size_t>(sqlite3_column_bytes(statement, c));
  }
  return bytes;
}

// A field with repeat n gives n columns, one per entry, each name quoted and separated by commas,
// so the bare SELECT fetches as many columns as a record holds.
std::string column_list(const TableDef& table) {
  std::string list;
  for (const FieldDef& field : table.fields) {
    for (int entry = 1; entry <= field.repeat; ++entry) list += (list.empty() ? "\"" : ", \"") + column_name(field, entry) + "\"";
  }
  return list;
}

// The second number in statm is resident pages; with 4096-byte pages each page counts as 4 kB.
long resident_kb() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The fixed seed gives the same shuffled order on every run, so reads do not follow the table's
// key order but stay comparable.
std::vector<std::string> shuffled_keys(int count) {
  std::vector<std::string> keys;
  for (int n = 1; n <= count; ++n) keys.push_back(code_of(n));
  std::shuffle(keys.begin(), keys.end(), std::mt19937(42));
  return keys;
}

// Keeps each run's time per iteration (seconds) by name, to print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Only plain iteration runs without error are kept, which leaves out aggregate rows; the
  // adjusted time is in the run's unit, so a 12.5 ms walk gives 12.5 / 1000 = 0.0125 s.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      seconds[run.benchmark_name()] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      // Counters are stored under the benchmark name, a space and the counter name.
      for (const auto& [name, counter] : run.counters) counters[run.benchmark_name() + " " + name] = counter.value;
    }
  }
  std::map<std::string, double> seconds;
  std::map<std::string, double> counters;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  // Both databases are built before registration and captured by reference, so they must live
  // until RunSpecifiedBenchmarks returns.
  Filled keyed(template_count);
  const std::vector<std::string> keys = shuffled_keys(template_count);
  const std::string columns = column_list(keyed.templates.definition());

  benchmark::RegisterBenchmark("keyed_read/library", [&](benchmark::State& state) {
    std::size_t i = 0;
    for (auto _ : state) {
      // The modulo cycles through the shuffled keys again once all 10000 have been read.
      auto record = keyed.templates.read(keys[i++ % keys.size()]);
      if (!record) state.SkipWithError(record.error().detail.c_str());
      benchmark::DoNotOptimize(record);
    }
    state.SetItemsProcessed(state.iterations());
  });
  benchmark::RegisterBenchmark("keyed_read/library_into_record", [&](benchmark::State& state) {
    // One record is allocated before the loop and refilled by each read, to show what reuse saves
    // against the read above, which builds a new record each time.
    Record record = keyed.templates.new_record();
    std::size_t i = 0;
    for (auto _ : state) {
      if (!keyed.templates.read(keys[i++ % keys.size()], record).ok()) state.SkipWithError("read failed");
      benchmark::DoNotOptimize(record);
    }
    state.SetItemsProcessed(state.iterations());
  });
  benchmark::RegisterBenchmark("keyed_read/bare_statement", [&](benchmark::State& state) {
    BareStatement bare(keyed.db.path(), "SELECT " + columns + " FROM \"GESCOM.VNTEMAIL\" WHERE \"CODE\" = ?");
    std::size_t i = 0;
    for (auto _ : state) {
      const std::string& key = keys[i++ % keys.size()];
      // SQLITE_STATIC does not copy the key; this holds because the key stays in the keys vector
      // while the statement runs, and the reset after each row lets the next bind start from a
      // clean state.
      sqlite3_bind_text(bare.get(), 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
      if (sqlite3_step(bare.get()) != SQLITE_ROW) state.SkipWithError("bare read failed");
      benchmark::DoNotOptimize(touch_row(bare.get()));
      sqlite3_reset(bare.get());
    }
    state.SetItemsProcessed(state.iterations());
  });

  Filled walked(walk_count);
  benchmark::RegisterBenchmark("walk_100000/library", [&](benchmark::State& state) {
    long growth = 0;
    for (auto _ : state) {
      // Growth is the largest rise above the size at the walk's start, sampled every 10000 records
      // and kept across iterations.
      long before = resident_kb();
      auto cursor = walked.templates.select();
      long seen = 0;
      for (;;) {
        auto more = cursor->next();
        // A failed step and the end of the table both stop the loop; the count check below tells
        // the two apart.
        if (!more || !*more) break;
        benchmark::DoNotOptimize(cursor->record());
        if (++seen % 10'000 == 0) growth = std::max(growth, resident_kb() - before);
      }
      if (seen != walk_count) state.SkipWithError("walk incomplete");
    }
    state.counters["rss_growth_kB"] = static_cast<double>(growth);
    state.SetItemsProcessed(state.iterations() * walk_count);
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("walk_100000/bare_statement", [&](benchmark::State& state) {
    BareStatement bare(walked.db.path(), "SELECT " + columns + " FROM \"GESCOM.VNTEMAIL\" ORDER BY \"CODE\"");
    for (auto _ : state) {
      long seen = 0;
      while (sqlite3_step(bare.get()) == SQLITE_ROW) {
        benchmark::DoNotOptimize(touch_row(bare.get()));
        ++seen;
      }
      // The reset rewinds the statement so that the next iteration walks from the first row again.
      sqlite3_reset(bare.get());
      if (seen != walk_count) state.SkipWithError("walk incomplete");
    }
    state.SetItemsProcessed(state.iterations() * walk_count);
  })->Unit(benchmark::kMillisecond);

  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  auto& s = reporter.seconds;
  // `per` is the number of items in one iteration, so the rate is per / seconds: a walk of 0.05 s
  // gives 100000 / 0.05 = 2000000 records/s. A ratio above 1 means the library took longer than
  // the bare statement.
  auto print_ratio = [&](const char* what, const std::string& ours, const std::string& bare, double per) {
    if (s.count(ours) == 0 || s.count(bare) == 0) return;
    std::printf("%s: %s %.0f/s, bare statement %.0f/s, ratio %.2f (time of ours / time of bare)\n", what,
                ours.c_str(), per / s[ours], per / s[bare], s[ours] / s[bare]);
  };
  std::printf("\n");
  print_ratio("keyed read of a template by CODE among 10000", "keyed_read/library", "keyed_read/bare_statement", 1);
  print_ratio("keyed read into a reused record", "keyed_read/library_into_record", "keyed_read/bare_statement", 1);
  if (s.count("keyed_read/library") != 0) {
    // One keyed read per iteration, so the rate is the inverse of the time per read.
    double rate = 1 / s["keyed_read/library"];
    std::printf("target: >= 100000 keyed reads/s: %s (%.0f/s)\n", rate >= 100'000 ? "met" : "NOT MET", rate);
  }
  print_ratio("walk of 100000 templates (records)", "walk_100000/library", "walk_100000/bare_statement", walk_count);
  // The key joins the benchmark name and the counter name, as RatioReporter stores them.
  auto growth = reporter.counters.find("walk_100000/library rss_growth_kB");
  if (growth != reporter.counters.end()) {
    std::printf("resident memory grew by at most %.0f kB while walking 100000 records\n", growth->second);
  }
  return 0;
}
