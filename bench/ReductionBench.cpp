// SPDX-License-Identifier: GPL-3.0-or-later
// One reduction of vacant sites at the default size, at N = 1,000,000 with B = 4, V = 5, TN_Rad
// "10", the refusal of a target the random source cannot reach, and a reduction of the largest
// table repeated: able to stop, or written in place.
#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"
#include "core/Reduction.h"
#include "core/random/RandomSources.h"

namespace mvsim::bench {
namespace {

void Reduce(benchmark::State& run, const SimulationParameters& parameters) {
  SimulationState state;
  QuietView view;
  for (auto _ : run) view.Note(ReduceVacantSites(state, parameters, view));
  if (view.refusals != 0) run.SkipWithError("refused");
}

void BM_ReduceDefault(benchmark::State& run) { Reduce(run, SimulationParameters{}); }
BENCHMARK(BM_ReduceDefault)->Unit(benchmark::kMicrosecond);

void BM_Reduce_N1M_B4_V5_TN10(benchmark::State& run) { Reduce(run, ParametersFor(1000000, 4, 5, "10")); }
BENCHMARK(BM_Reduce_N1M_B4_V5_TN10)->Unit(benchmark::kMillisecond);

// The whole cycle is counted before anything changes; later runs would find the count remembered,
// so this runs once.
void BM_RefuseUnreachable_N10M_B12_V10_TN120(benchmark::State& run) {
  SimulationState state;
  QuietView view;
  // The classic source, as chosen by hand: the program's own choice at this size is the Philox source,
  // which reaches every site.
  SimulationParameters parameters = ParametersFor(10000000, 12, 10, "120");
  parameters.source = random::RandomSourceChoice::kClassic;
  for (auto _ : run) view.Note(ReduceVacantSites(state, parameters, view));
  if (view.refusals != 1) run.SkipWithError("not refused");
}
BENCHMARK(BM_RefuseUnreachable_N10M_B12_V10_TN120)->Unit(benchmark::kMillisecond)->Iterations(1);

// A second reduction of the largest half fill over the table of the first: as the windows run it,
// able to stop (the new table built beside the old one), and written in place with no way back.
// The first two reductions, which make the table and the spare the cancellable one builds into,
// are not timed: the figures are those of a user reducing again and again.
// With `freshMemory`, the spare is let go before each reduction, as when every table built aside
// was mapped anew.
void ReduceAgain(benchmark::State& run, bool cancellable, bool freshMemory = false) {
  const SimulationParameters parameters = ParametersFor(10000000, 12, 10, "60");
  SimulationState state;
  QuietView view;
  view.Note(ReduceVacantSites(state, parameters, view));
  view.Note(ReduceVacantSites(state, parameters, view));
  for (auto _ : run) {
    if (freshMemory) state.spareSiteTable = CellTable{0, 0};
    if (cancellable) {
      view.Note(ReduceVacantSites(state, parameters, view));
    } else {
      RunningAction running{view};
      view.Note(ReduceVacantSitesWith(state, parameters, running, ReductionOptions{}));
    }
  }
  if (view.refusals != 0) run.SkipWithError("refused");
}
void BM_ReduceAgain_Largest_Cancellable(benchmark::State& run) { ReduceAgain(run, true); }
BENCHMARK(BM_ReduceAgain_Largest_Cancellable)->Unit(benchmark::kMillisecond)->Iterations(6)->UseRealTime();
void BM_ReduceAgain_Largest_CancellableFreshMemory(benchmark::State& run) { ReduceAgain(run, true, true); }
BENCHMARK(BM_ReduceAgain_Largest_CancellableFreshMemory)->Unit(benchmark::kMillisecond)->Iterations(6)->UseRealTime();
void BM_ReduceAgain_Largest_InPlace(benchmark::State& run) { ReduceAgain(run, false); }
BENCHMARK(BM_ReduceAgain_Largest_InPlace)->Unit(benchmark::kMillisecond)->Iterations(6)->UseRealTime();

}  // namespace
}  // namespace mvsim::bench
