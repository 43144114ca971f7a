// SPDX-License-Identifier: GPL-3.0-or-later
// The fit of a 41-point titration of the largest molecules (10,000,000 x 12 x 10): spins per molecule
// with 1 % noise and its u, from every start and with the nested test of the model without pairing, as
// `mvsim-batch fit` runs it, in every regime with the parameters it lets free: the efficiency alone as
// placed (on the equivalents axis); the pairing energy within the molecules (and the efficiency on the
// equivalents axis); the pairing energy, and the interaction energy too, across the population and at
// an electrode (there with the formal potential).
// Beside each time, the counter theory_points: the fit's time over that of one point of the theory
// with its sigmas (ModelTheory::Laws), measured in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <numbers>

#include "core/fit/Fit.h"
#include "core/models/ModelLaws.h"
#include "core/random/PhiloxStream.h"

namespace mvsim::bench {
namespace {

constexpr std::int64_t kMolecules = 10'000'000;
const models::MoleculeShape kShape{12, 10};

// Processor seconds of one theory point with its sigmas, in this regime: the median of five.
double TheoryPointSeconds(models::Regime regime) {
  const models::ModelTheory theory{kShape, models::PairingModel{10, 2}, models::kRoomTemperature};
  std::vector<double> seconds;
  for (int i = 0; i < 5; ++i) {
    const std::clock_t start = std::clock();
    models::ModelLaws laws = theory.Laws(regime, {kMolecules, kMolecules * 50, -0.02, 0});
    benchmark::DoNotOptimize(laws);
    seconds.push_back(static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC);
  }
  std::sort(seconds.begin(), seconds.end());
  return seconds[2];
}

fit::FitProblem Problem(models::Regime regime, fit::Axis axis, bool interaction) {
  const fit::CurveSetting setting{{kMolecules, kShape.branches, kShape.units}, regime, models::kRoomTemperature, axis};
  fit::ExpectedCurve curve{setting};
  const fit::RowChoice spins = *fit::RowByLabel(12, 10, "Unpaired spins per molecule (mean over molecules)");
  const fit::ModelValues truth{8, 1, 0.9, -0.45};
  random::PhiloxStream stream{{1, 0, 0, 0}};
  fit::MeasuredData data;
  for (int i = 0; i <= 40; ++i) {
    const double x = axis == fit::Axis::kPotential ? -0.75 + 0.015 * i : 3.0 * i;
    const double value = curve.At(spins, truth, x);
    const double u = 0.01 * std::abs(value) + 1e-3;
    const double normal =
        std::sqrt(-2 * std::log(stream.NextOpenDouble())) * std::cos(2 * std::numbers::pi * stream.NextDouble());
    data.x.push_back(x);
    data.y.push_back(value + u * normal);
    data.uncertainty.push_back(u);
  }
  fit::FitProblem problem;
  problem.setting = setting;
  problem.model = {0, interaction ? 0 : truth.interaction, axis == fit::Axis::kEquivalents ? 1.0 : truth.efficiency,
                   truth.formalPotential};
  fit::Signal signal;
  signal.quantity = spins;
  problem.datasets = {{data, signal}};
  if (regime != models::Regime::kNone) problem.free = {fit::Parameter::kPairingEnergy};
  if (interaction) problem.free.push_back(fit::Parameter::kInteractionEnergy);
  if (axis == fit::Axis::kEquivalents) problem.free.push_back(fit::Parameter::kEfficiency);
  if (axis == fit::Axis::kPotential) problem.free.push_back(fit::Parameter::kFormalPotential);
  return problem;
}

void Fit(benchmark::State& run, models::Regime regime, fit::Axis axis, bool interaction = false) {
  const fit::FitProblem problem = Problem(regime, axis, interaction);
  const double reference = TheoryPointSeconds(regime);
  const std::clock_t start = std::clock();
  for (auto _ : run) {
    fit::FitResult result = fit::FitData(problem);
    benchmark::DoNotOptimize(result);
  }
  const double perFit =
      static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC / static_cast<double>(run.iterations());
  run.counters["theory_points"] = perFit / reference;
}

void BM_FitTitration_NoneEquivalents(benchmark::State& run) {
  Fit(run, models::Regime::kNone, fit::Axis::kEquivalents);
}
BENCHMARK(BM_FitTitration_NoneEquivalents)->Unit(benchmark::kMillisecond);
void BM_FitTitration_Molecule(benchmark::State& run) { Fit(run, models::Regime::kMolecule, fit::Axis::kElectrons); }
BENCHMARK(BM_FitTitration_Molecule)->Unit(benchmark::kMillisecond);
void BM_FitTitration_MoleculeEquivalents(benchmark::State& run) {
  Fit(run, models::Regime::kMolecule, fit::Axis::kEquivalents);
}
BENCHMARK(BM_FitTitration_MoleculeEquivalents)->Unit(benchmark::kMillisecond);
void BM_FitTitration_Population(benchmark::State& run) { Fit(run, models::Regime::kPopulation, fit::Axis::kElectrons); }
BENCHMARK(BM_FitTitration_Population)->Unit(benchmark::kMillisecond);
void BM_FitTitration_PopulationInteraction(benchmark::State& run) {
  Fit(run, models::Regime::kPopulation, fit::Axis::kElectrons, true);
}
BENCHMARK(BM_FitTitration_PopulationInteraction)->Unit(benchmark::kMillisecond);
void BM_FitTitration_Electrode(benchmark::State& run) { Fit(run, models::Regime::kElectrode, fit::Axis::kPotential); }
BENCHMARK(BM_FitTitration_Electrode)->Unit(benchmark::kMillisecond);
void BM_FitTitration_ElectrodeInteraction(benchmark::State& run) {
  Fit(run, models::Regime::kElectrode, fit::Axis::kPotential, true);
}
BENCHMARK(BM_FitTitration_ElectrodeInteraction)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace mvsim::bench
