// SPDX-License-Identifier: GPL-3.0-or-later
// A 41-point titration of the largest molecules (10,000,000 x 12 x 10) under an energy model, in each
// regime: every count's law at TN_Rad 0, 3, .., 120 (or at 41 potentials 10 mV apart at the
// electrode), the molecule's partition functions computed once as the titration does.
#include <benchmark/benchmark.h>

#include "core/models/ModelLaws.h"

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

}  // namespace
}  // namespace mvsim::bench
