// SPDX-License-Identifier: GPL-3.0-or-later
// The Philox source's placement against the classic engine's half fill of 10,000,000 x 120 sites, in
// the same run: the new placement must be no slower than the engine at the engine's best-known case,
// at a half fill and at the fill the classic source cannot reach (110 of 120 sites a molecule).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "bench/BenchSupport.h"
#include "core/Charge.h"
#include "core/Reduction.h"
#include "core/placement/PlacementEngine.h"
#include "core/placement/UniformSubset.h"

namespace mvsim::bench {
namespace {

constexpr int kRuns = 5;

double MedianOf(std::vector<double> seconds) {
  std::sort(seconds.begin(), seconds.end());
  return seconds[seconds.size() / 2];
}

void PhiloxAgainstEngine(benchmark::State& run, const char* tnRad) {
  const Shape shape{10000000, 12, 10};
  const placement::PlacementGrid grid = placement::PlacementGrid::Of(shape);
  const std::int64_t engineTarget = Charge::Read("60", shape).charge.reduced;
  const std::int64_t target = Charge::Read(tnRad, shape).charge.reduced;
  for (auto _ : run) {
    SimulationState state;
    std::vector<double> engine;
    std::vector<double> philox;
    for (int i = 0; i < kRuns; ++i) {
      ClearValueBits(state.SiteTable, grid.molecules);
      RandomSource random;
      engine.push_back(SecondsOf([&] { placement::PlaceReducedSites(state.SiteTable, grid, engineTarget, random); }));
      ClearValueBits(state.SiteTable, grid.molecules);
      philox.push_back(SecondsOf([&] {
        placement::PlaceUniformSubset(state.SiteTable, grid, target,
                                      mvsim::random::StreamId{0, 0, static_cast<std::uint64_t>(i), 0});
      }));
    }
    run.SetIterationTime(MedianOf(philox));
    run.counters["engine_half_fill_s"] = MedianOf(engine);
    run.counters["philox_s"] = MedianOf(philox);
    run.counters["engine_over_philox"] = MedianOf(engine) / MedianOf(philox);
  }
}

void BM_PhiloxAgainstEngine_N10M_S120_TN60(benchmark::State& run) { PhiloxAgainstEngine(run, "60"); }
BENCHMARK(BM_PhiloxAgainstEngine_N10M_S120_TN60)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PhiloxAgainstEngine_N10M_S120_TN110(benchmark::State& run) { PhiloxAgainstEngine(run, "110"); }
BENCHMARK(BM_PhiloxAgainstEngine_N10M_S120_TN110)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace mvsim::bench
