// SPDX-License-Identifier: GPL-3.0-or-later
// A 41-point titration of the largest molecules (10,000,000 x 12 x 10) under an energy model, in each
// regime: every count's law at TN_Rad 0, 3, .., 120 (or at 41 potentials 10 mV apart at the
// electrode), the molecule's partition functions computed once as the titration does. And the
// population's chain against its exact runs.
#include <benchmark/benchmark.h>

#include <ctime>
#include <optional>

#include "core/models/ModelLaws.h"
#include "core/models/ModelMonteCarlo.h"
#include "core/models/PopulationChain.h"

namespace mvsim::bench {
namespace {

void Titration(benchmark::State& run, models::Regime regime) {
  const models::PairingModel energies{10, 2};
  const models::MoleculeShape shape{12, 10};
  constexpr std::int64_t kMolecules = 10'000'000;
  for (auto _ : run) {
    const models::ModelTheory theory{shape, energies, models::kRoomTemperature};
    for (int point = 0; point <= 40; ++point) {
      const models::RunConditions conditions{kMolecules, kMolecules * 3 * point, -0.2 + 0.01 * point, 0};
      models::ModelLaws laws = theory.Laws(regime, conditions);
      benchmark::DoNotOptimize(laws);
    }
  }
}

void BM_ModelTitration_None(benchmark::State& run) { Titration(run, models::Regime::kNone); }
BENCHMARK(BM_ModelTitration_None)->Unit(benchmark::kMillisecond);
void BM_ModelTitration_Molecule(benchmark::State& run) { Titration(run, models::Regime::kMolecule); }
BENCHMARK(BM_ModelTitration_Molecule)->Unit(benchmark::kMillisecond);
void BM_ModelTitration_Population(benchmark::State& run) { Titration(run, models::Regime::kPopulation); }
BENCHMARK(BM_ModelTitration_Population)->Unit(benchmark::kMillisecond);
void BM_ModelTitration_Electrode(benchmark::State& run) { Titration(run, models::Regime::kElectrode); }
BENCHMARK(BM_ModelTitration_Electrode)->Unit(benchmark::kMillisecond);

// The population's runs at the largest molecules, 12 x 10 at TN_Rad 50, P = 10, J = 2 kJ/mol: one sweep
// of the chain over 10,000,000 molecules (5,000,000 moves, the chain started and swept 20 times
// first), against one run drawn exactly at the largest N the exact table takes for the same shape and
// TN_Rad (N = 128: 128 x 6401 sums, times 121 steps each, within kExactPopulationWork), timed in the
// same process just before. The counters give both, per molecule too, and the ratio of the sweep's
// time per molecule to the exact run's; a run of the chain also counts every molecule's branches, as
// the exact run does, after the spacing's sweeps; the exact path builds its table once per point
// (exact_table_s).
// Processor seconds of `work`, so that a machine shared with other work gives the same figures.
template <typename Work>
double ProcessorSecondsOf(Work work) {
  const std::clock_t start = std::clock();
  work();
  return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
}

void BM_PopulationChainSweep(benchmark::State& run) {
  const models::MoleculeShape shape{12, 10};
  const models::PairingModel energies{10, 2};
  constexpr std::int64_t kLargest = 10'000'000, kExactLargest = 128, kFill = 50;
  std::optional<models::ModelSampler> table;
  const double tabled = ProcessorSecondsOf([&] {
    table.emplace(shape, energies, models::kRoomTemperature, models::Regime::kPopulation,
                  models::RunConditions{kExactLargest, kExactLargest * kFill, 0, 0});
  });
  const models::ModelSampler& exact = *table;
  random::PhiloxStream draws{random::StreamId{1, 0, 0, 0}};
  constexpr int kExactRuns = 200;
  const double exactRun = ProcessorSecondsOf([&] {
                            for (int i = 0; i < kExactRuns; ++i) benchmark::DoNotOptimize(exact.Draw(draws));
                          }) /
                          kExactRuns;
  models::PopulationChain chain{models::MoleculePolynomial(shape, energies, models::kRoomTemperature), kLargest,
                                kLargest * kFill};
  random::PhiloxStream moves{random::StreamId{1, 0, 0, 1}};
  for (int sweep = 0; sweep < 20; ++sweep) chain.Sweep(moves);
  double swept = 0;
  std::int64_t sweeps = 0;
  for (auto _ : run) {
    swept += ProcessorSecondsOf([&] { chain.Sweep(moves); });
    ++sweeps;
  }
  const double sweep = swept / static_cast<double>(sweeps);
  run.counters["sweep_s"] = sweep;
  run.counters["exact_run_ms"] = 1e3 * exactRun;
  run.counters["sweep_ns_per_molecule"] = 1e9 * sweep / kLargest;
  run.counters["exact_ns_per_molecule"] = 1e9 * exactRun / kExactLargest;
  run.counters["exact_table_s"] = tabled;
  run.counters["sweep_over_exact_run"] = sweep / exactRun;
  run.counters["ratio_per_molecule"] = (sweep / kLargest) / (exactRun / kExactLargest);
}
BENCHMARK(BM_PopulationChainSweep)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace mvsim::bench
