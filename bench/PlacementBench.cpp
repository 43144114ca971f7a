// SPDX-License-Identifier: GPL-3.0-or-later
// The placement engine against the plain loop in the same run, on the cases that matter most: half
// of 10,000,000 x 120 sites, every site of 1,000,000 x 120, and the reachable-site count of the
// largest table. The cases marked PlainVsEngine run the plain loop too and take many seconds; filter
// them out with --benchmark_filter=-PlainVsEngine if need be.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "core/Analysis.h"
#include "core/Charge.h"
#include "core/Reduction.h"
#include "core/placement/PlacementEngine.h"
#include "core/placement/ReachableSites.h"

namespace mvsim::bench {
namespace {

// The engine and the whole reduction and analysis are timed this many times and their medians
// taken: on a shared machine a single run of about a second varies by 10-20%. The plain loop takes
// half a minute and runs once.
constexpr int kFastRuns = 5;

double Median(std::vector<double> seconds) {
  std::sort(seconds.begin(), seconds.end());
  return seconds[seconds.size() / 2];
}

// Places `target` sites from a fresh random source with the plain loop and with the engine; the
// iteration's time is the engine's, the counters give both and their ratio. With `whole`, also
// times a whole reduction and analysis with the engine, and what it would take with the plain loop.
void PlainAgainstEngine(benchmark::State& run, const SimulationParameters& parameters, bool whole) {
  const placement::PlacementGrid grid = placement::PlacementGrid::Of(parameters.shape);
  const std::int64_t target = Charge::Read(parameters.TN_Rad, parameters.shape).charge.reduced;
  for (auto _ : run) {
    std::vector<double> engineRuns;
    std::vector<double> wholeRuns;
    double plainSeconds = 0;
    {
      SimulationState state;
      ClearValueBits(state.SiteTable, grid.molecules);
      RandomSource plainRandom;
      placement::PlacementResult plain;
      plainSeconds = SecondsOf([&] { plain = placement::PlaceOneByOne(state.SiteTable, grid, target, plainRandom); });
      const std::uint64_t plainPrint = Fingerprint(state.SiteTable, grid.molecules);
      run.counters["pairs"] = static_cast<double>(plain.pairs);
      for (int i = 0; i < kFastRuns; ++i) {
        ClearValueBits(state.SiteTable, grid.molecules);
        RandomSource random;
        placement::PlacementResult fast;
        engineRuns.push_back(
            SecondsOf([&] { fast = placement::PlaceReducedSites(state.SiteTable, grid, target, random); }));
        if (Fingerprint(state.SiteTable, grid.molecules) != plainPrint || fast.pairs != plain.pairs ||
            random.state != plainRandom.state) {
          run.SkipWithError("the engine and the plain loop disagree");
          return;
        }
      }
    }
    for (int i = 0; whole && i < kFastRuns; ++i) {
      SimulationState fresh;
      QuietView view;
      wholeRuns.push_back(SecondsOf([&] {
        ReduceVacantSites(fresh, parameters, view);
        AnalyzeResults(fresh, parameters, view);
      }));
    }
    const double engineSeconds = Median(engineRuns);
    run.SetIterationTime(engineSeconds);
    run.counters["plain_s"] = plainSeconds;
    run.counters["engine_s"] = engineSeconds;
    run.counters["speedup"] = plainSeconds / engineSeconds;
    if (whole) {
      const double wholeSeconds = Median(wholeRuns);
      const double wholePlainSeconds = wholeSeconds - engineSeconds + plainSeconds;
      run.counters["whole_s"] = wholeSeconds;
      run.counters["whole_plain_s"] = wholePlainSeconds;
      run.counters["whole_speedup"] = wholePlainSeconds / wholeSeconds;
    }
  }
  run.SetLabel(std::string{"vector path "} + std::string{placement::VectorPathName(placement::BestVectorPath())});
}

void BM_PlainVsEngine_N10M_B12_V10_TN60(benchmark::State& run) {
  PlainAgainstEngine(run, ParametersFor(10000000, 12, 10, "60"), true);
}
BENCHMARK(BM_PlainVsEngine_N10M_B12_V10_TN60)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_PlainVsEngine_N1M_B12_V10_TN120(benchmark::State& run) {
  PlainAgainstEngine(run, ParametersFor(1000000, 12, 10, "120"), false);
}
BENCHMARK(BM_PlainVsEngine_N1M_B12_V10_TN120)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The engine alone, on each vector path this processor runs.
void BM_EnginePath(benchmark::State& run, const SimulationParameters& parameters) {
  const auto path = static_cast<placement::VectorPath>(run.range(0));
  if (!placement::VectorPathSupported(path)) {
    run.SkipWithError("this processor lacks the path");
    return;
  }
  const placement::PlacementGrid grid = placement::PlacementGrid::Of(parameters.shape);
  const std::int64_t target = Charge::Read(parameters.TN_Rad, parameters.shape).charge.reduced;
  SimulationState state;
  placement::EngineOptions options;
  options.path = path;
  for (auto _ : run) {
    run.PauseTiming();
    ClearValueBits(state.SiteTable, grid.molecules);
    RandomSource random;
    run.ResumeTiming();
    placement::PlaceReducedSitesWith(state.SiteTable, grid, target, random, options);
  }
  run.SetLabel(std::string{placement::VectorPathName(path)});
}
BENCHMARK_CAPTURE(BM_EnginePath, N10M_B12_V10_TN60, ParametersFor(10000000, 12, 10, "60"))
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(BM_EnginePath, N1M_B12_V10_TN120, ParametersFor(1000000, 12, 10, "120"))
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// Every site the whole cycle reaches in the largest table, on each path.
void BM_ReachableWholeCycle_N10M_B12_V10(benchmark::State& run) {
  const auto path = static_cast<placement::VectorPath>(run.range(0));
  if (!placement::VectorPathSupported(path)) {
    run.SkipWithError("this processor lacks the path");
    return;
  }
  std::int64_t reachable = 0;
  for (auto _ : run)
    reachable = placement::CountReachableSitesWith(placement::PlacementGrid{10000000, 120}, 0, INT64_MAX, path);
  run.counters["reachable"] = static_cast<double>(reachable);
  run.SetLabel(std::string{placement::VectorPathName(path)});
}
BENCHMARK(BM_ReachableWholeCycle_N10M_B12_V10)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace mvsim::bench
