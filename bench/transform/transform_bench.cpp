// Speed and memory of the token transformer on what people run it for: one filled
// HTML letter per record of a large table. Each measure is printed against a
// baseline run in the same process:
//   - files/s against a plain loop writing the same files with contents computed beforehand,
//     and against the same loop writing each file atomically (temporary file, then rename),
//     as the transformer must; on a memory file system and on the disk of the temp folder;
//   - the cost of scanning a model 10 times larger (1 MB, 10,000 tokens vs 100 KB, 1,000);
//   - peak memory of a walk over 100,000 records against one over 1,000 (forked children).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "host/components/file_io.h"
#include "host/components/install.h"
#include "host/runtime/calls.h"
#include "host/runtime/host.h"
#include "host/runtime/registry.h"
#include "host/runtime/scripted_dialogs.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRecords = 100000;

// Where the letters are written: a memory file system shows the transformer's own cost,
// the temp folder's disk what people get when the results go to a real device.
struct Medium {
  const char* label;
  fs::path base;
};

bool on_memory_fs(const fs::path& path) {
  struct statfs st {};
  return statfs(path.c_str(), &st) == 0 && st.f_type == TMPFS_MAGIC;
}

const std::vector<Medium>& media() {
  static const std::vector<Medium> list = [] {
    std::vector<Medium> m;
    if (fs::exists("/dev/shm") && on_memory_fs("/dev/shm")) m.push_back({"memory", "/dev/shm"});
    if (!on_memory_fs(fs::temp_directory_path())) m.push_back({"disk", fs::temp_directory_path()});
    return m;
  }();
  return list;
}

fs::path scratch_root(const fs::path& base) {
  std::string pattern = (base / "vntemail-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

fs::path scratch_root() { return scratch_root(media().empty() ? fs::temp_directory_path() : media().front().base); }

// Until what was written in `folder` is on its device (a no-op on a memory file system):
// the time every loop of the throughput measure ends with.
void flush_file_system(const fs::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::syncfs(fd);
  ::close(fd);
}

// A data folder with `records` invoices of one client, and the module loaded.
class Installation {
 public:
  explicit Installation(int records, const fs::path& base = {})
      : folder_(base.empty() ? scratch_root() : scratch_root(base)) {
    host::HostOptions o;
    o.data_dir = (folder_ / "data").string();
    o.user = "bench";
    o.log_to_stderr = false;
    fs::create_directories(o.data_dir);
    host_ = std::make_unique<host::Host>(o, &dialogs_);
    auto& registry = host::Registry::instance();
    registry.add_library("VNTEMAIL", &VNTEMAILChargement, &VNTEMAILDechargement);
    registry.load("VNTEMAIL");
    host::install_components(*host_);
    auto& data = host_->data();
    auto transaction = data.database().begin();
    auto clients = data.table("GESCOM", "VNTCLI");
    auto client = clients.new_record();
    (void)client.set("IDENT", "C1");
    (void)client.set("CODE", "DUPRE");
    (void)client.set("RSOC", "Établissements Dupré");
    (void)clients.insert(client);
    auto invoices = data.table("GESCOM", "VNTEFAC");
    auto invoice = invoices.new_record();
    for (int i = 1; i <= records; ++i) {
      (void)invoice.set("IDENT", std::to_string(i));
      (void)invoice.set("NUMERO_DOC", "F2026-" + std::to_string(100000 + i));
      (void)invoice.set("DATE_CREATION", "2026-12-06");
      (void)invoice.set("VNTCLI_IDENT", "C1");
      (void)invoice.set("MONTANT_TTC", std::to_string(1000 + i % 997) + ".5");
      (void)invoices.insert(invoice);
    }
    (void)transaction->commit();
  }
  ~Installation() {
    host::Registry::instance().unload("VNTEMAIL");
    host_.reset();
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  const fs::path& folder() const { return folder_; }

  /// Runs TRANSFORMER on the invoices; its outcome (0 = done).
  long run(const std::string& model, const std::string& result, const std::string& filter = "") {
    Entier erreur;
    Chaine fichier(model), resultat(result), base("GESCOM"), table("VNTEFAC"), filtre(filter);
    EvtParamRef e{&erreur, &fichier, &resultat, &base, &table, &filtre};
    int code = host::run_module(*host_, nullptr, "VNTEMAIL", "TRANSFORMER", &e);
    return code != 0 ? code : erreur.entier();
  }

 private:
  fs::path folder_;
  host::ScriptedDialogs dialogs_;
  std::unique_ptr<host::Host> host_;
};

const char* const kTokens[10] = {
    "VNTEFAC.NUMERO_DOC",  "VNTEFAC.DATE_CREATION", "VNTEFAC.MONTANT_TTC", "I_VNTCLI.RSOC",
    "I_VNTCLI.CODE",       "VNTEFAC.IDENT",         "I",                   "\"n° \"+VNTEFAC.NUMERO_DOC",
    "VNTEFAC.MONTANT_TTC*2", "VNTEFAC.DATE_CREATION+30"};

// About 2 KB of HTML with the ten tokens spread through it.
std::string letter_model() {
  std::string out = "<html><body>\n";
  for (int i = 0; i < 10; ++i) {
    out += "<p>Paragraphe " + std::to_string(i) + " de la lettre de relance : ";
    out += std::string(150, 'x');
    out += " [#" + std::string(kTokens[i]) + "#]</p>\n";
  }
  return out + "</body></html>\n";
}

// A model of `tokens` tokens, each within about 100 bytes of text.
std::string scan_model(int tokens) {
  std::string out;
  out.reserve(static_cast<std::size_t>(tokens) * 104);
  for (int i = 0; i < tokens; ++i) out += std::string(80, 'y') + " [#VNTEFAC.NUMERO_DOC#] ";
  return out;
}

void write_file(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

double small_scan = 0, large_scan = 0;

struct Throughput {
  double transformer = 0, plain = 0, atomic = 0;  // best files/s of the rounds
};
std::vector<std::pair<const char*, Throughput>> throughputs;

// The contents the transformer writes, computed once: the baselines' input.
std::vector<std::string> letter_contents() {
  std::string model = letter_model();
  std::vector<std::string> contents;
  contents.reserve(kRecords);
  for (int i = 1; i <= kRecords; ++i) {
    std::string text = model;
    std::size_t at;
    while ((at = text.find("[#")) != std::string::npos) text.replace(at, text.find("#]", at) + 2 - at, "F2026-1000");
    contents.push_back(std::move(text));
  }
  return contents;
}

template <class F>
double files_per_second(const fs::path& folder, F&& write_all) {
  flush_file_system(folder);  // what earlier rounds left is not this round's to pay
  auto started = std::chrono::steady_clock::now();
  write_all();
  flush_file_system(folder);
  return kRecords / std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

fs::path fresh_folder(const fs::path& parent, const char* name) {
  fs::path folder = parent / name;
  std::error_code ec;
  fs::remove_all(folder, ec);
  fs::create_directories(folder);
  return folder;
}

// The three loops in turn, three rounds, the best of each: on a shared machine one round alone
// swings by a factor of three.
void BM_Letters(benchmark::State& state) {
  const Medium& medium = media()[static_cast<std::size_t>(state.range(0))];
  Installation installation(kRecords, medium.base);
  fs::path model = installation.folder() / "lettre.html";
  write_file(model, letter_model());
  std::vector<std::string> contents = letter_contents();
  Throughput best;
  for (auto _ : state) {
    for (int round = 0; round < 3; ++round) {
      fs::path plain = fresh_folder(installation.folder(), "plain");
      best.plain = std::max(best.plain, files_per_second(plain, [&] {
        for (int i = 1; i <= kRecords; ++i)
          write_file(plain / ("lettre_" + std::to_string(i) + ".html"), contents[static_cast<std::size_t>(i - 1)]);
      }));
      fs::remove_all(plain);
      fs::path atomic = fresh_folder(installation.folder(), "atomic");
      best.atomic = std::max(best.atomic, files_per_second(atomic, [&] {
        std::string error;
        for (int i = 1; i <= kRecords; ++i)
          host::write_file_atomically((atomic / ("lettre_" + std::to_string(i) + ".html")).string(),
                                      contents[static_cast<std::size_t>(i - 1)], false, error);
      }));
      fs::remove_all(atomic);
      fs::path out = fresh_folder(installation.folder(), "out");
      std::string result = "\"" + (out / "lettre_").string() + "\"+VNTEFAC.IDENT+\".html\"";
      long outcome = 0;
      best.transformer =
          std::max(best.transformer, files_per_second(out, [&] { outcome = installation.run(model.string(), result); }));
      if (outcome != 0) state.SkipWithError("the transformer failed");
      fs::remove_all(out);
    }
    state.SetIterationTime(kRecords / best.transformer);
  }
  state.SetLabel(medium.label);
  state.counters["files/s"] = best.transformer;
  state.counters["plain files/s"] = best.plain;
  state.counters["atomic files/s"] = best.atomic;
  throughputs.emplace_back(medium.label, best);
}

// One record, a model of state.range(0) tokens: the cost of scanning grows with the model.
void BM_ScanModel(benchmark::State& state) {
  Installation installation(1);
  int tokens = static_cast<int>(state.range(0));
  fs::path model = installation.folder() / "grand.html";
  write_file(model, scan_model(tokens));
  std::string result = "\"" + (installation.folder() / "grand_TR.html").string() + "\"";
  double best = 1e9;
  for (auto _ : state) {
    auto started = std::chrono::steady_clock::now();
    if (installation.run(model.string(), result) != 0) state.SkipWithError("the transformer failed");
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    state.SetIterationTime(seconds);
    best = std::min(best, seconds);
  }
  (tokens == 1000 ? small_scan : large_scan) = best;
}
BENCHMARK(BM_ScanModel)->Arg(1000)->Arg(10000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// Peak resident memory (kB) of a child that walks `records` records, one file each.
long peak_rss_of_walk(int records) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return -1;
  pid_t child = fork();
  if (child == 0) {
    close(pipe_fds[0]);
    long peak = -1;
    {
      Installation installation(records);
      fs::path model = installation.folder() / "lettre.html";
      write_file(model, letter_model());
      fs::path out = installation.folder() / "out";
      fs::create_directories(out);
      // Measured from the walk on: the records were written by the same process just before.
      std::ofstream("/proc/self/clear_refs") << "5";
      installation.run(model.string(), "\"" + (out / "l_").string() + "\"+VNTEFAC.IDENT+\".html\"");
      std::ifstream status("/proc/self/status");
      std::string line;
      while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) peak = std::stol(line.substr(6));
    }
    if (write(pipe_fds[1], &peak, sizeof peak) != sizeof peak) _exit(1);
    _exit(0);
  }
  close(pipe_fds[1]);
  long peak = -1;
  if (read(pipe_fds[0], &peak, sizeof peak) != sizeof peak) peak = -1;
  close(pipe_fds[0]);
  waitpid(child, nullptr, 0);
  return peak;
}

}  // namespace

int main(int argc, char** argv) {
  for (std::size_t i = 0; i < media().size(); ++i)
    benchmark::RegisterBenchmark("BM_Letters", BM_Letters)
        ->Arg(static_cast<int>(i))
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const auto& [label, t] : throughputs)
    std::printf("%s: transformer %.0f files/s; plain write loop %.0f files/s, ratio %.2f (target >= 0.50); "
                "atomic write loop %.0f files/s, ratio %.2f\n",
                label, t.transformer, t.plain, t.transformer / t.plain, t.atomic, t.transformer / t.atomic);
  if (small_scan > 0 && large_scan > 0)
    std::printf("scan 1 MB / 10,000 tokens %.1f ms, 100 KB / 1,000 tokens %.1f ms: ratio %.1f (target <= 12)\n",
                large_scan * 1000, small_scan * 1000, large_scan / small_scan);
  long small = peak_rss_of_walk(1000), large = peak_rss_of_walk(kRecords);
  if (small > 0 && large > 0)
    std::printf("peak memory, walk of 100,000 records %ld kB, of 1,000 records %ld kB: ratio %.2f (target <= 2)\n",
                large, small, static_cast<double>(large) / small);
  return 0;
}
