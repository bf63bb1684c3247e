// Speed and memory of the token transformer on what people run it for: one filled
// HTML letter per record of a large table. Each measure is printed against a
// baseline run in the same process:
//   - files/s against a plain loop writing the same files with contents computed beforehand;
//   - the cost of scanning a model 10 times larger (1 MB, 10,000 tokens vs 100 KB, 1,000);
//   - peak memory of a walk over 100,000 records against one over 1,000 (forked children).
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "host/components/install.h"
#include "host/runtime/calls.h"
#include "host/runtime/host.h"
#include "host/runtime/registry.h"
#include "host/runtime/scripted_dialogs.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRecords = 100000;

fs::path scratch_root() {
  // A memory file system keeps the disk out of a measure of the transformer itself.
  fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  std::string pattern = (base / "vntemail-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

// A data folder with `records` invoices of one client, and the module loaded.
class Installation {
 public:
  explicit Installation(int records) : folder_(scratch_root()) {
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

double transformer_rate = 0, baseline_rate = 0, small_scan = 0, large_scan = 0;

void BM_TransformerLetters(benchmark::State& state) {
  Installation installation(kRecords);
  fs::path model = installation.folder() / "lettre.html";
  write_file(model, letter_model());
  fs::path out = installation.folder() / "out";
  fs::create_directories(out);
  std::string result = "\"" + (out / "lettre_").string() + "\"+VNTEFAC.IDENT+\".html\"";
  for (auto _ : state) {
    auto started = std::chrono::steady_clock::now();
    long outcome = installation.run(model.string(), result);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (outcome != 0) state.SkipWithError("the transformer failed");
    state.SetIterationTime(seconds);
    transformer_rate = kRecords / seconds;
  }
  state.counters["files/s"] = transformer_rate;
}
BENCHMARK(BM_TransformerLetters)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The I/O floor: the same number of files of the same size, contents ready in memory.
void BM_BaselineLetters(benchmark::State& state) {
  fs::path folder = scratch_root();
  std::string model = letter_model();
  std::vector<std::string> contents;
  contents.reserve(kRecords);
  for (int i = 1; i <= kRecords; ++i) {
    std::string text = model;
    std::size_t at;
    while ((at = text.find("[#")) != std::string::npos) text.replace(at, text.find("#]", at) + 2 - at, "F2026-1000");
    contents.push_back(std::move(text));
  }
  for (auto _ : state) {
    auto started = std::chrono::steady_clock::now();
    for (int i = 1; i <= kRecords; ++i)
      write_file(folder / ("lettre_" + std::to_string(i) + ".html"), contents[static_cast<std::size_t>(i - 1)]);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    state.SetIterationTime(seconds);
    baseline_rate = kRecords / seconds;
  }
  state.counters["files/s"] = baseline_rate;
  std::error_code ec;
  fs::remove_all(folder, ec);
}
BENCHMARK(BM_BaselineLetters)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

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
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (transformer_rate > 0 && baseline_rate > 0)
    std::printf("transformer %.0f files/s, plain write loop %.0f files/s: ratio %.2f (target >= 0.50)\n",
                transformer_rate, baseline_rate, transformer_rate / baseline_rate);
  if (small_scan > 0 && large_scan > 0)
    std::printf("scan 1 MB / 10,000 tokens %.1f ms, 100 KB / 1,000 tokens %.1f ms: ratio %.1f (target <= 12)\n",
                large_scan * 1000, small_scan * 1000, large_scan / small_scan);
  long small = peak_rss_of_walk(1000), large = peak_rss_of_walk(kRecords);
  if (small > 0 && large > 0)
    std::printf("peak memory, walk of 100,000 records %ld kB, of 1,000 records %ld kB: ratio %.2f (target <= 2)\n",
                large, small, static_cast<double>(large) / small);
  return 0;
}
