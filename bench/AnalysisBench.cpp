// SPDX-License-Identifier: GPL-3.0-or-later
// The species analysis at the default size and at 10,000,000 x 120, and whole Monte Carlo series.
#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"
#include "core/Analysis.h"
#include "core/MonteCarlo.h"
#include "core/Reduction.h"
#include "core/placement/SiteCounts.h"

namespace mvsim::bench {
namespace {

// Times the species analysis and whole Monte Carlo series on the core's own functions, with
// QuietView as the silent monitor. Analyze reduces once before the timed loop, so the reduction is
// not in the measured time. Refusals are counted through Note and looked at after the loop, where
// one is enough to report an error in place of a timing.
void Analyze(benchmark::State& run, const SimulationParameters& parameters) {
  SimulationState state;
  QuietView view;
  view.Note(ReduceVacantSites(state, parameters, view));
  for (auto _ : run) view.Note(AnalyzeResults(state, parameters, view));
  if (view.refusals != 0) run.SkipWithError("refused");
}

void BM_AnalyzeDefault(benchmark::State& run) { Analyze(run, SimulationParameters{}); }
BENCHMARK(BM_AnalyzeDefault)->Unit(benchmark::kMicrosecond);

void BM_Analyze_N10M_B12_V10(benchmark::State& run) { Analyze(run, ParametersFor(10000000, 12, 10, "60")); }
BENCHMARK(BM_Analyze_N10M_B12_V10)->Unit(benchmark::kMillisecond);

// The site count alone at 10,000,000 x 120, half reduced, on each way of taking the branch parities
// (the argument is a placement::ParityPath).
void BM_CountSites_N10M_B12_V10(benchmark::State& run) {
  const auto path = static_cast<placement::ParityPath>(run.range(0));
  SimulationState state;
  QuietView view;
  view.Note(ReduceVacantSites(state, ParametersFor(10000000, 12, 10, "60"), view));
  for (auto _ : run) benchmark::DoNotOptimize(placement::CountSitesWith(state.SiteTable, 10000000, 10, 12, path));
  if (view.refusals != 0) run.SkipWithError("refused");
}
BENCHMARK(BM_CountSites_N10M_B12_V10)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// One state serves all the iterations, so a series starts from what the one before it left there.
void Series(benchmark::State& run, const SimulationParameters& parameters) {
  SimulationState state;
  QuietView view;
  for (auto _ : run) view.Note(ApplyMonteCarlo(state, parameters, view));
  if (view.refusals != 0) run.SkipWithError("refused");
}

void BM_SeriesDefault(benchmark::State& run) { Series(run, SimulationParameters{}); }
BENCHMARK(BM_SeriesDefault)->Unit(benchmark::kMillisecond);

void BM_SeriesDefault_M1000(benchmark::State& run) { Series(run, ParametersFor(10000, 2, 2, "2.2", 1000)); }
BENCHMARK(BM_SeriesDefault_M1000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace mvsim::bench
