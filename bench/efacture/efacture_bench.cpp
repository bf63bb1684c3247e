// Time to build the Factur-X file of a printed invoice, our whole road (PDF/A-3 conversion,
// CII XML, embedding), for a one-page and a twenty-page PDF, printed against Ghostscript's own
// PDF/A-3 conversion of the same PDF with the same options: the part that is not ours. The
// ratio (best times of ten runs, side by side) shows what our road adds around Ghostscript.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cli/demo_pdf.h"
#include "host/components/efacture/cii_xml.h"
#include "host/components/efacture/facturx_pdf.h"
#include "host/components/efacture/pdfa.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace ef = vnt::efacture;

// A program run to its end without a shell; true when it exits with 0.
bool run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  return rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The printed PDFs (one page, twenty pages) and a private folder, made once.
struct Shared {
  fs::path folder;
  std::map<int, std::string> pdf;
  Shared() {
    folder = fs::temp_directory_path() / ("vnt-efacture-bench-" + std::to_string(getpid()));
    fs::create_directories(folder);
    pdf[1] = (folder / "une-page.pdf").string();
    cli::write_demo_invoice_pdf(pdf[1], "F2026-0042");
    std::vector<std::string> join = {"gs",
                                     "-q",
                                     "-dBATCH",
                                     "-dNOPAUSE",
                                     "-sDEVICE=pdfwrite",
                                     "-sOutputFile=" + (folder / "vingt-pages.pdf").string()};
    for (int i = 0; i < 20; ++i) join.push_back(pdf[1]);
    if (run(join)) pdf[20] = (folder / "vingt-pages.pdf").string();
  }
  ~Shared() { fs::remove_all(folder); }
};

Shared& shared() {
  static Shared s;
  return s;
}

ef::Invoice invoice() {
  ef::Invoice inv;
  inv.number = "F2026-0042";
  inv.issue_date = "2026-12-06";
  inv.due_date = "2027-01-31";
  inv.seller.name = "Menuiserie Durand SARL";
  inv.seller.siren = "512345679";
  inv.seller.vat_number = "FR75512345679";
  inv.buyer.name = "Société Générale des Bois";
  inv.buyer.siren = "487654329";
  inv.iban = "FR7630006000011234567890189";
  ef::Line l;
  l.designation = "Escalier chêne massif";
  l.quantity_milli = 1000;
  l.unit_price_e4 = 12755000;
  l.vat_rate_centi = 2000;
  l.amount_cents = 127550;
  inv.lines = {l};
  ef::compute_totals(inv);
  return inv;
}

std::map<int, double> road_seconds, gs_seconds;  // best time per page count

std::string srgb_profile() {
  for (const char* root : {"/usr/share/ghostscript", "/usr/local/share/ghostscript"}) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(root, ec))
      if (fs::exists(e.path() / "iccprofiles/srgb.icc")) return (e.path() / "iccprofiles/srgb.icc").string();
  }
  return {};
}

// Each iteration builds the Factur-X file by our road, then runs Ghostscript alone with the
// options and definition file that the road's conversion wrote: measured side by side, so that
// a change of the machine's load touches both alike. The reported time is the road's.
void BM_FacturxAgainstGhostscript(benchmark::State& state) {
  const int pages = static_cast<int>(state.range(0));
  if (!shared().pdf.count(pages)) return state.SkipWithError("PDF d'entrée non créé (Ghostscript ?)");
  const fs::path work = shared().folder / ("road-" + std::to_string(pages));
  fs::create_directories(work);
  const std::vector<std::string> gs = ef::pdfa_arguments("gs", srgb_profile(), (work / "pdfa_def.ps").string(),
                                                     shared().pdf[pages], (work / "gs.pdf").string());
  for (auto _ : state) {
    auto started = std::chrono::steady_clock::now();
    ef::PdfaJob job;
    job.input = shared().pdf[pages];
    job.output = (work / "pdfa.pdf").string();
    job.work_dir = work.string();
    job.title = "Facture F2026-0042";
    if (!ef::convert_to_pdfa3(job)) return state.SkipWithError("conversion PDF/A-3 en échec");
    if (!ef::embed_facturx(job.output, ef::build_cii_xml(invoice()), (work / "factur-x.pdf").string()))
      return state.SkipWithError("intégration du XML en échec");
    const double road = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    started = std::chrono::steady_clock::now();
    if (!run(gs)) return state.SkipWithError("Ghostscript en échec");
    const double alone = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    state.SetIterationTime(road);
    if (!road_seconds.count(pages) || road < road_seconds[pages]) road_seconds[pages] = road;
    if (!gs_seconds.count(pages) || alone < gs_seconds[pages]) gs_seconds[pages] = alone;
  }
}

BENCHMARK(BM_FacturxAgainstGhostscript)
    ->Arg(1)
    ->Arg(20)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (int pages : {1, 20})
    if (road_seconds.count(pages) && gs_seconds.count(pages))
      std::printf("%d page(s) : fichier Factur-X %.0f ms, Ghostscript seul %.0f ms : ratio %.2f (objectif <= 1.25)\n",
                  pages, road_seconds[pages] * 1000, gs_seconds[pages] * 1000, road_seconds[pages] / gs_seconds[pages]);
  return 0;
}
