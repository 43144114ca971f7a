// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ModelSweep.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/BatchView.h"
#include "cli/ModelOptions.h"
#include "cli/OptionRanges.h"
#include "cli/Signals.h"
#include "core/Charge.h"
#include "core/NumberText.h"
#include "core/Reduction.h"
#include "core/RunningAction.h"
#include "core/models/Electrode.h"
#include "core/models/ModelMonteCarlo.h"
#include "core/sweep/SweepPoints.h"
#include "core/theory/Quantities.h"
#include "files/StandardOutput.h"

namespace mvsim::cli {
namespace {

// Turns the options of a sweep under an energy model into a checked request, computes the theory
// and, if asked, sampled runs for each point, and writes one CSV. RunModelSweep drives it:
// ReadModelSweep settles the model before the points, because the regime decides whether a point
// is a potential or a TN_Rad text, and this function refuses options of the other kind.
// ComputeModelSweep then works in point order and returns one result per point. Nothing is written
// until the last point is done, so a refused or stopped sweep leaves no partial CSV.
std::vector<ModelPoint> ReadModelPoints(const SweepOptions& options, const ModelChoice& model) {
  std::vector<ModelPoint> points;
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
    // Each end is read as if it had been typed as --potential, so both pass through that option's
    // own parsing; `ends` carries no other option.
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
  // --steps is read only in the last branch, once both ends are present, so a list needs no
  // --steps and a missing end is reported before a missing step count.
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

// One potential end alone is enough. A potential sweep typed without a model option thus reaches
// the regime check in ReadModelPoints instead of the plain sweep, which does not look at the
// potential ends.
bool AsksForModelSweep(const SweepOptions& options) {
  return ReadModelChoice(options.parameters).has_value() || options.potentialFrom || options.potentialTo;
}

ModelSweepRequest ReadModelSweep(const SweepOptions& options) {
  const RawOptions& raw = options.parameters;
  ModelSweepRequest request;
  request.model = ReadModelChoice(raw).value_or(ModelChoice{});
  if (options.shard || options.jobs) {
    throw UsageError{"a sweep under an energy model runs in one process: --shard and --jobs are not for it"};
  }
  request.shape = ReadShape(raw);
  request.samples = ReadCount(raw.samples, "--samples", 0, kMaxSamplingPoints);
  // ReadCount has already limited the value to 0 .. kMaxSamplingPoints; this cuts out the gap
  // between 0 and kMinSamplingPoints. It also threw if the text was missing, so *raw.samples can
  // be read here.
  if (request.samples > 0 && request.samples < kMinSamplingPoints) {
    throw UsageError{"--samples takes 0 (the theory alone) or " +
                     WholeNumberText(kMinSamplingPoints, kMaxSamplingPoints) + ", not \"" + *raw.samples + "\""};
  }
  request.points = ReadModelPoints(options, request.model);
  request.seed = ReadSeed(raw);
  return request;
}

std::vector<ModelPointResult> ComputeModelSweep(const ModelSweepRequest& request, ActionMonitor& monitor) {
  const ModelChoice& model = request.model;
  // The model's laws are those of one molecule; N enters through the run's conditions.
  const models::MoleculeShape shape = models::MoleculeOf(request.shape);
  const std::int32_t molecules = request.shape.molecules;
  const models::PairingModel energies{model.pairing, model.interaction};
  const models::ModelTheory theory{shape, energies, model.temperature};
  std::vector<ModelPointResult> results;
  for (std::size_t index = 0; index < request.points.size(); ++index) {
    const ModelPoint& point = request.points[index];
    ModelPointResult& result = results.emplace_back();
    result.point = {point.electrons, point.potential, 0, 0};
    // The reduced count starts at 0 and is filled in only for a TN_Rad point; at the electrode it
    // stays 0 and the potential is what the run is given.
    models::RunConditions run{molecules, 0, point.potential.value_or(0), model.FormalPotential()};
    if (!point.potential) {
      const ChargeReading reading = Charge::Read(point.electrons, request.shape);
      if (reading.refusal) throw ModelSweepRefused{"TN_Rad " + point.electrons + ": " + *reading.refusal};
      run.reduced = reading.charge.reduced;
      // K / N: 22000 reduced sites on 10000 molecules give 2.2. This is the charge actually read
      // from the text, not the typed number.
      result.point.electronsPerMolecule = static_cast<double>(static_cast<long double>(run.reduced) / molecules);
    } else {
      const models::ElectrodePoint at =
          models::ElectrodeAt(theory.MoleculeWeights(), *point.potential, model.FormalPotential(), model.temperature);
      result.point.electronsPerMolecule = at.electrons;
      result.point.wave = at.wave;
    }
    const models::ModelLaws laws = theory.Laws(model.regime, run);
    const theory::QuantityExpectation expectation{
        std::nullopt, theory::QuantityRows(laws.counts, laws.observables, shape.branches, shape.units)};
    std::vector<placement::SiteCounts> runs;
    if (request.samples > 0) {
      // Only std::invalid_argument becomes a refusal of the point. Other exceptions, such as
      // ActionCancelled, pass through unchanged.
      try {
        const models::ModelSampler sampler{shape, energies, model.temperature, model.regime, run};
        RunningAction chain{monitor};
        // The point's index goes in beside the seed, so points of one sweep draw from different
        // streams and a point's runs do not depend on how many draws earlier points made.
        models::ModelSeriesResult series = sampler.Series(request.samples, request.seed, index, chain);
        runs = std::move(series.runs);
        result.chain = series.chain;
      } catch (const std::invalid_argument& e) {
        throw ModelSweepRefused{e.what()};
      }
    }
    ActionProgress progress;
    progress.partsDone = index + 1;
    progress.parts = request.points.size();
    monitor.Report(progress);
    // Asked after the report, also after the last point and with --samples 0, where no chain would
    // ask. The throw drops the results gathered so far.
    if (monitor.StopRequested()) throw ActionCancelled{};
    // With --samples 0 `runs` is empty here, and the rows carry the theory alone.
    result.rows = theory::CompareQuantities(expectation, runs, request.shape);
  }
  return results;
}

int RunModelSweep(const SweepOptions& options) {
  const ModelSweepRequest request = ReadModelSweep(options);
  // An output that cannot be written is found before the computation rather than after it.
  files::CheckOutput(options.parameters.output);
  std::vector<ModelPointResult> results;
  try {
    BatchView quiet{false};
    results = ComputeModelSweep(request, quiet);
  } catch (const ModelSweepRefused& refused) {
    std::cerr << "mvsim-batch: " << refused.what() << '\n';
    return kExitRefused;
  }
  const files::ModelSweepRun columns{request.samples, request.shape, request.model};
  // The columns of the population's chain follow on every line only if some point needed it.
  const bool anyChain = std::any_of(results.begin(), results.end(),
                                    [](const ModelPointResult& result) { return result.chain.has_value(); });
  std::string csv = files::ModelSweepHeader(anyChain ? ExactColumns() : std::vector<files::ConstantColumn>{});
  for (const ModelPointResult& result : results) {
    std::vector<files::ConstantColumn> drawn;
    // The header and the lines must agree on the extra columns: once one point has a chain, points
    // drawn exactly get ExactColumns() to fill the same places; with no chain at all, neither
    // header nor lines have them.
    if (anyChain) drawn = result.chain ? ChainColumns(*result.chain, request.samples) : ExactColumns();
    csv += files::ModelSweepLines(result.point, result.rows, columns, drawn);
  }
  EndAtOnceOnSignal();
  files::WriteOutput(options.parameters.output, csv);
  return 0;
}

}  // namespace mvsim::cli
