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
#include "files/CsvField.h"
#include "files/StandardOutput.h"

namespace mvsim::cli {
namespace {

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
    for (const double potential : sweep::PotentialsBetween(from, to, steps)) points.push_back({"", potential});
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
  const ModelSweepRun columns{samples, molecules, shape.branches, shape.units, model};
  // The lines of each point, and how the point's runs were drawn: the columns of the population's
  // chain follow on every line only if some point needed it.
  std::vector<std::string> lines(points.size());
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
    lines[index] =
        ModelSweepLines({point.electrons, point.potential, electrons, wave},
                        theory::CompareQuantities(expectation, runs, molecules, shape.branches, shape.units), columns);
  }
  const bool anyChain = std::any_of(chains.begin(), chains.end(), [](const auto& chain) { return chain.has_value(); });
  std::string csv = ModelSweepHeader();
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
    if (drawn.empty()) {
      csv += lines[index];
      continue;
    }
    for (std::size_t start = 0, end; start < lines[index].size(); start = end + 1) {
      end = lines[index].find('\n', start);
      csv.append(lines[index], start, end - start).append(drawn) += '\n';
    }
  }
  EndAtOnceOnSignal();
  WriteOutput(raw.output, csv);
  return 0;
}

}  // namespace mvsim::cli
