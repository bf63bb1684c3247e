// Speed of the expression language on what the mail module does most: a
// subject or message of literal pieces and fields, parsed once and evaluated
// for each document, and a record filter. Each is printed against a baseline
// run in the same process: the same text built by hand with std::string appends.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>

#include "host/runtime/expr/expression.h"

namespace {

using host::expr::Date;
using host::expr::Expression;
using host::expr::Name;
using host::expr::Value;

const char* const kFields[] = {"I_VNTEFAC.NUMERO_DOC", "I_VNTEFAC.DATE_CREATION", "I_VNTCLI.RAISON_SOCIALE",
                               "I_VNTEFAC.MONTANT_TTC", "I_VNTREPR.NOM"};

// The five-tag message: 5 literals and 5 fields, joined by "+".
const char* const kMessage =
    R"("Bonjour, voici la facture n° "+I_VNTEFAC.NUMERO_DOC+" du "+I_VNTEFAC.DATE_CREATION+)"
    R"(" adressée à "+I_VNTCLI.RAISON_SOCIALE+" pour un montant de "+I_VNTEFAC.MONTANT_TTC+)"
    R"(" euros. Votre contact : "+I_VNTREPR.NOM)";

// What the host's variables and tables answer: a hash map by upper-case name.
class HashResolver : public host::expr::Resolver {
 public:
  HashResolver() {
    values_.emplace(kFields[0], Value("F2026-0042"));
    values_.emplace(kFields[1], Value(Date{2026, 12, 6}));
    values_.emplace(kFields[2], Value("Établissements Dupré"));
    values_.emplace(kFields[3], Value(1234.5));
    values_.emplace(kFields[4], Value("Mme Lefèvre"));
    values_.emplace("IDENT", Value("F0042"));
  }
  std::optional<Value> lookup(const Name& name) override {
    auto it = values_.find(name.text);
    if (it == values_.end()) return std::nullopt;
    return it->second;
  }

 private:
  std::unordered_map<std::string, Value> values_;
};

void BM_MessageEvaluate(benchmark::State& state) {
  HashResolver resolver;
  auto parsed = Expression::parse(kMessage);
  if (!parsed) {
    state.SkipWithError(parsed.error().text().c_str());
    return;
  }
  for (auto _ : state) {
    auto value = parsed->evaluate(resolver);
    benchmark::DoNotOptimize(value);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MessageEvaluate);

// Baseline: the same pieces appended by hand, the field values looked up in a
// hash map of texts already in their French form.
void BM_MessageBaseline(benchmark::State& state) {
  const std::unordered_map<std::string, std::string> texts = {
      {kFields[0], "F2026-0042"}, {kFields[1], "06/12/2026"}, {kFields[2], "Établissements Dupré"},
      {kFields[3], "1234,5"},     {kFields[4], "Mme Lefèvre"}};
  const std::string keys[] = {kFields[0], kFields[1], kFields[2], kFields[3], kFields[4]};
  const std::string literals[] = {"Bonjour, voici la facture n° ", " du ", " adressée à ",
                                  " pour un montant de ", " euros. Votre contact : "};
  for (auto _ : state) {
    std::string out;
    out.reserve(160);
    for (int i = 0; i < 5; ++i) {
      out += literals[i];
      out += texts.find(keys[i])->second;
    }
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MessageBaseline);

void BM_FilterEvaluate(benchmark::State& state) {
  HashResolver resolver;
  auto parsed = Expression::parse(R"(IDENT=="F0042")");
  for (auto _ : state) {
    auto value = parsed->evaluate(resolver);
    benchmark::DoNotOptimize(value->equals_zero());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FilterEvaluate);

void BM_MessageParse(benchmark::State& state) {
  for (auto _ : state) {
    auto parsed = Expression::parse(kMessage);
    benchmark::DoNotOptimize(parsed);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MessageParse);

// Prints the usual table, and keeps the time of each run for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (!run.error_occurred) seconds_[run.benchmark_name()] = run.GetAdjustedRealTime() / 1e9;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double seconds(const std::string& name) const {
    auto it = seconds_.find(name);
    return it == seconds_.end() ? 0 : it->second;
  }

 private:
  std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const double expr = reporter.seconds("BM_MessageEvaluate");
  const double base = reporter.seconds("BM_MessageBaseline");
  const double filter = reporter.seconds("BM_FilterEvaluate");
  if (expr > 0 && base > 0) {
    std::printf("\nmessage of 10 pieces: %.0f evaluations/s (target >= 1000000): %s\n", 1 / expr,
                1 / expr >= 1e6 ? "reached" : "NOT reached");
    std::printf("ratio against hand-written appends: %.2fx the baseline's time\n", expr / base);
  }
  if (filter > 0) std::printf("filter IDENT==\"F0042\": %.0f evaluations/s\n", 1 / filter);
  return 0;
}
