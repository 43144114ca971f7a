// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ModelSweep.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/ModelOptions.h"
#include "cli/Signals.h"
#include "core/NumberText.h"
#include "core/Reduction.h"
#include "core/StopCheck.h"
#include "core/models/Electrode.h"
#include "core/models/ModelMonteCarlo.h"
#include "core/sweep/SweepPoints.h"
#include "core/theory/Quantities.h"
#include "files/StandardOutput.h"
#include "files/SweepCsv.h"

namespace mvsim::cli {
namespace {

constexpr const char* kHeader =
    "electrons,potential_volts,species,mean_percent,sigma_percent,expected_percent,expected_sigma_percent,z,samples,"
    "molecules,branches,units,quantity,class,electrons_per_molecule,wave_per_volt,equilibrium,"
    "pairing_energy_kj_per_mol,interaction_energy_kj_per_mol,temperature_kelvin,formal_potential_volts\n";

// One point of the sweep: a TN_Rad text, or a potential.
struct Point {
  std::string electrons;
  std::optional<double> potential;
};

std::vector<Point> ReadModelPoints(const SweepOptions& options, const ModelChoice& model) {
  std::vector<Point> points;
  if (model.regime == models::Regime::kElectrode) {
    if (options.parameters.electrons || options.electronsFrom || options.electronsTo) {
      throw UsageError{
          "at the electrode the potential sets the charge: sweep --potential-from, --potential-to and "
          "--steps instead of TN_Rad"};
    }
    if (!options.potentialFrom || !options.potentialTo) {
      throw UsageError{
          "--potential-from and --potential-to are missing; the electrode's sweep takes the first and "
          "last potential in volts, e.g. -0.6 and -0.3"};
    }
    const std::int32_t steps = ReadCount(options.steps, "--steps", sweep::kMinSteps, sweep::kMaxSteps);
    RawOptions ends;
    ends.potential = options.potentialFrom;
    const double from = *ReadModelChoice(ends)->potential;
    ends.potential = options.potentialTo;
    const double to = *ReadModelChoice(ends)->potential;
    for (std::int32_t i = 0; i < steps; ++i) {
      const long double share = static_cast<long double>(i) / (steps - 1);
      points.push_back({"", static_cast<double>(from + share * (static_cast<long double>(to) - from))});
    }
    return points;
  }
  if (options.potentialFrom || options.potentialTo) {
    throw UsageError{"a sweep over potential needs --equilibrium electrode"};
  }
  const std::vector<std::string> texts =
      options.parameters.electrons
          ? sweep::PointsFromList(*options.parameters.electrons)
          : (!options.electronsFrom || !options.electronsTo)
                ? throw UsageError{"the points are missing; give --electrons-from A --electrons-to Z --steps n, or "
                                   "--electrons with a comma-separated list such as 0,1.5,3"}
                : sweep::PointsBetween(*options.electronsFrom, *options.electronsTo,
                                       ReadCount(options.steps, "--steps", sweep::kMinSteps, sweep::kMaxSteps));
  for (const std::string& text : texts) points.push_back({text, std::nullopt});
  return points;
}

std::string Number(double value) { return FormatShortest(value); }

}  // namespace

bool AsksForModelSweep(const SweepOptions& options) {
  return ReadModelChoice(options.parameters).has_value() || options.potentialFrom || options.potentialTo;
}

int RunModelSweep(const SweepOptions& options) {
  const RawOptions& raw = options.parameters;
  const ModelChoice model = ReadModelChoice(raw).value_or(ModelChoice{});
  if (options.shard || options.jobs) {
    throw UsageError{"a sweep under an energy model runs in one process: --shard and --jobs are not for it"};
  }
  const auto molecules = ReadCount(raw.molecules, "--molecules", kMinMolecules, kMaxMolecules);
  const models::MoleculeShape shape{ReadCount(raw.branches, "--branches", kMinBranches, kMaxBranches),
                                    ReadCount(raw.units, "--units", kMinUnits, kMaxUnits)};
  const std::int32_t samples = ReadCount(raw.samples, "--samples", 0, kMaxSamplingPoints);
  if (samples > 0 && samples < kMinSamplingPoints) {
    throw UsageError{"--samples takes 0 (the theory alone) or a whole number from 3 to 1000, not \"" + *raw.samples +
                     "\""};
  }
  const std::vector<Point> points = ReadModelPoints(options, model);
  const std::uint32_t seed = ReadSeed(raw);
  CheckOutput(raw.output);

  const models::PairingModel energies{model.pairing, model.interaction};
  const models::ModelTheory theory{shape, energies, model.temperature};
  std::string constants;
  for (const ConstantColumn& column : ModelColumns(model)) {
    if (column.name == "potential_volts") continue;  // a column of its own, per point
    constants += ',' + CsvField(column.value);
  }
  // The lines of each point, without their ends, and how the point's runs were drawn: the columns of
  // the population's chain follow on every line only if some point needed it.
  std::vector<std::vector<std::string>> lines(points.size());
  std::vector<std::optional<models::ChainSchedule>> chains(points.size());
  StopCheck stop{[] { return StopSignal() != 0; }};
  for (std::size_t index = 0; index < points.size(); ++index) {
    const Point& point = points[index];
    models::RunConditions run{molecules, 0, point.potential.value_or(0), model.FormalPotential()};
    double electrons = 0, wave = 0;
    if (!point.potential) {
      const SimulationParameters parameters =
          ParametersFor(molecules, shape.branches, shape.units, point.electrons, std::max(samples, kMinSamplingPoints));
      if (auto refusal = ParameterRefusal(parameters)) {
        std::cerr << "mvsim-batch: TN_Rad " << point.electrons << ": " << *refusal << '\n';
        return kExitRefused;
      }
      run.reduced = ReductionTarget(ParseReal(point.electrons), molecules);
      electrons = static_cast<double>(static_cast<long double>(run.reduced) / molecules);
    } else {
      const models::ElectrodePoint at =
          models::ElectrodeAt(theory.moleculeWeights(), *point.potential, model.FormalPotential(), model.temperature);
      electrons = at.electrons;
      wave = at.wave;
    }
    const models::ModelLaws laws = theory.Laws(model.regime, run);
    const theory::QuantityExpectation expectation{
        std::nullopt, theory::QuantityRows(laws.counts, laws.observables, shape.branches, shape.units)};
    std::vector<SiteCounts> runs;
    if (samples > 0) {
      try {
        const models::ModelSampler sampler{shape, energies, model.temperature, model.regime, run};
        models::ModelSeriesResult series = sampler.Series(samples, seed, index, stop);
        runs = std::move(series.runs);
        chains[index] = series.chain;
      } catch (const std::invalid_argument& e) {
        std::cerr << "mvsim-batch: " << e.what() << '\n';
        return kExitRefused;
      }
    }
    if (StopSignal() != 0) throw ActionCancelled{};
    const std::string pointFields =
        CsvField(point.electrons) + ',' + (point.potential ? Number(*point.potential) : std::string{});
    const std::string perPoint = Number(electrons) + ',' + (point.potential ? Number(wave) : std::string{});
    for (const theory::ComparedQuantity& row :
         theory::CompareQuantities(expectation, runs, molecules, shape.branches, shape.units)) {
      const theory::QuantityRow& e = row.expected;
      const bool measured = row.measured.has_value();
      lines[index].push_back(
          pointFields + ',' + CsvField(e.label) + ',' + (measured ? Number(row.measured->mean) : "") + ',' +
          (measured ? Number(row.measured->sigma) : "") + ',' + Number(e.expected) + ',' + Number(e.expectedSigma) +
          ',' + (row.z ? Number(*row.z) : "") + ',' + FormatInteger(samples) + ',' + FormatInteger(molecules) + ',' +
          FormatInteger(shape.branches) + ',' + FormatInteger(shape.units) + ',' +
          std::string{theory::QuantityName(e.quantity)} + ',' +
          (e.classNumber ? FormatInteger(*e.classNumber) : std::string{}) + ',' + perPoint + constants);
    }
  }
  const bool anyChain = std::any_of(chains.begin(), chains.end(), [](const auto& chain) { return chain.has_value(); });
  std::string csv = kHeader;
  if (anyChain) {
    csv.pop_back();
    for (const ConstantColumn& column : ExactColumns()) csv += ',' + column.name;
    csv += '\n';
  }
  for (std::size_t index = 0; index < points.size(); ++index) {
    std::string drawn;
    if (anyChain) {
      for (const ConstantColumn& column : chains[index] ? ChainColumns(*chains[index], samples) : ExactColumns()) {
        drawn += ',' + CsvField(column.value);
      }
    }
    for (const std::string& line : lines[index]) csv += line + drawn + '\n';
  }
  EndAtOnceOnSignal();
  WriteOutput(raw.output, csv);
  return 0;
}

}  // namespace mvsim::cli
