// SPDX-License-Identifier: GPL-3.0-or-later
// The theory and runs of a titration under an energy model.
#include "core/sweep/ModelTitration.h"

#include <algorithm>
#include <stdexcept>

#include "core/Charge.h"
#include "core/NumberText.h"
#include "core/RunningAction.h"
#include "core/models/Electrode.h"
#include "core/models/ModelMonteCarlo.h"
#include "core/sweep/SweepPoints.h"

namespace mvsim::sweep {
namespace {

// The windows' runs start from seed 0, as the command line's do unless told otherwise.
constexpr std::uint64_t kSeed = 0;

// Reads one text of the panel; false, with the refusal, when it is out of range.
bool Read(const std::string& text, const char* name, models::ModelInput input, double& value, std::string& refusal) {
  // The text is brought to the command line's form first. On refusal `value` keeps what it had,
  // and the message quotes the text as the user typed it, not the converted one.
  if (const std::optional<double> read = models::ReadModelInput(CommandLineNumber(text), input)) {
    value = *read;
    return true;
  }
  refusal = models::ModelInputRefusal(name, input, text);
  return false;
}

models::MoleculeShape ShapeOf(const TitrationSettings& settings) {
  return {settings.shape.branches, settings.shape.units};
}

// The conditions of a run at a point of the titration.
models::RunConditions ConditionsAt(const Titration& titration, const models::ModelChoice& model,
                                   const TitrationPoint& point) {
  // Charge and potential both start at 0, and just one of them is then set: the potential if the
  // point has one, else the number of reduced sites.
  models::RunConditions run{titration.settings.shape.molecules, 0, 0, model.FormalPotential()};
  // Throws std::bad_optional_access for a point without model data, so only points built by
  // ModelTheoryOfTitration belong here.
  const ModelPoint& at = point.model.value();
  if (at.potential) {
    run.potential = *at.potential;
  } else {
    run.reduced = at.reduced;
  }
  return run;
}

}  // namespace

// Strips blanks and tabs at both ends, then turns the program's decimal separator into a point:
// with a comma as separator, " 0,25 " becomes "0.25". Blanks inside the text stay, and a text of
// blanks alone comes back empty.
std::string CommandLineNumber(std::string text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.back())) text.pop_back();
  text.erase(text.begin(), std::find_if_not(text.begin(), text.end(), blank));
  std::replace(text.begin(), text.end(), DecimalSeparator(), '.');
  return text;
}

// `choice` is set exactly when every text the regime uses was read; otherwise `refusal` says why.
// Callers must test `choice` before using the rest.
ModelReading ReadModel(const TitrationSettings& settings) {
  const ModelSettings& texts = settings.model;
  ModelReading reading;
  models::ModelChoice model;
  model.regime = texts.regime;
  // Without energies the parameter texts are not looked at, so nothing in them can cause a
  // refusal.
  if (!texts.UsesEnergies()) {
    reading.choice = model;
    return reading;
  }
  using models::ModelInput;
  std::string& refusal = reading.refusal;
  // The || chain stops at the first text that fails, so the refusal names the first bad parameter
  // and later ones cannot overwrite it.
  if (!Read(texts.pairing, kPairingName, ModelInput::kEnergy, model.pairing, refusal) ||
      !Read(texts.interaction, kInteractionName, ModelInput::kEnergy, model.interaction, refusal) ||
      !Read(texts.temperature, kTemperatureName, ModelInput::kTemperature, model.temperature, refusal)) {
    return reading;
  }
  if (texts.OverPotential()) {
    double formal = 0, from = 0, to = 0;
    if (!Read(texts.formalPotential, kFormalPotentialName, ModelInput::kPotential, formal, refusal) ||
        !Read(texts.potentialFrom, kPotentialFromName, ModelInput::kPotential, from, refusal) ||
        !Read(texts.potentialTo, kPotentialToName, ModelInput::kPotential, to, refusal)) {
      return reading;
    }
    model.formalPotential = formal;
    // Filled for the electrode regime only; elsewhere the points come from the charge range in the
    // settings.
    reading.potentials = PotentialsBetween(from, to, settings.steps);
  }
  reading.choice = model;
  return reading;
}

// Works in two passes: first it lays out the points, from potentials or from charges, then it
// fills each with its expected values. A refusal in either pass discards the whole titration.
TitrationOrRefusal ModelTheoryOfTitration(const TitrationSettings& settings, ActionMonitor& monitor) {
  const ModelReading reading = ReadModel(settings);
  if (!reading.choice) return {std::nullopt, reading.refusal};
  const models::ModelChoice& model = *reading.choice;
  Titration titration;
  titration.settings = settings;
  if (settings.model.OverPotential()) {
    for (const double potential : reading.potentials) {
      TitrationPoint point;
      point.electrons = FormatReal(potential);
      point.electronsValue = potential;
      // The middle two numbers are placeholders until the second pass. The potential being present
      // is what later marks this as an electrode point.
      point.model = ModelPoint{potential, 0, 0, 0};
      titration.points.push_back(std::move(point));
    }
  } else {
    for (std::string& text : PointsBetween(settings.from, settings.to, settings.steps)) {
      // Each point's TN_Rad is read once, here: its runs take the charge's K.
      ChargeReading read = Charge::Read(std::move(text), settings.shape);
      if (read.refusal) return {std::nullopt, "TN_Rad " + read.charge.text + ": " + *read.refusal};
      TitrationPoint point;
      point.electronsValue = static_cast<double>(read.charge.value);
      point.electrons = std::move(read.charge.text);
      // No potential here: ConditionsAt then takes the fixed number of reduced sites instead.
      point.model = ModelPoint{std::nullopt, 0, 0, read.charge.reduced};
      titration.points.push_back(std::move(point));
    }
  }
  const models::MoleculeShape shape = ShapeOf(settings);
  const models::PairingModel energies{model.pairing, model.interaction};
  try {
    // Built once for all points, since shape, energies and temperature are shared and only the run
    // conditions vary. It stands inside the try so that an std::invalid_argument becomes a
    // refusal.
    const models::ModelTheory theory{shape, energies, model.temperature};
    // The run table's rows: the molecules by k = 0 .. S, then the three branch species.
    const std::size_t rowsOfRunTable = static_cast<std::size_t>(shape.Sites()) + 1 + 3;
    RunningAction running{monitor};
    for (std::size_t i = 0; i < titration.points.size(); ++i) {
      running.ThrowIfRequested();
      TitrationPoint& point = titration.points[i];
      const models::RunConditions run = ConditionsAt(titration, model, point);
      if (point.model->potential) {
        const models::ElectrodePoint at =
            models::ElectrodeAt(theory.MoleculeWeights(), run.potential, run.formalPotential, model.temperature);
        point.model->electronsPerMolecule = at.electrons;
        point.model->wave = at.wave;
      } else {
        // At fixed charge the mean follows from the count alone: 300 reduced sites on 100
        // molecules give 3.
        point.model->electronsPerMolecule =
            static_cast<double>(static_cast<long double>(run.reduced) / settings.shape.molecules);
      }
      const models::ModelLaws laws = theory.Laws(model.regime, run);
      for (theory::QuantityRow& row :
           theory::QuantityRows(laws.counts, laws.observables, shape.branches, shape.units)) {
        // The number of quantities stored so far serves as the row index. With S = 4 the first 4 +
        // 1 + 3 = 8 rows also enter the run table. This copy must come before the push below,
        // which moves `row` away.
        if (point.quantities.size() < rowsOfRunTable) {
          point.theory.rows.push_back({row.label, row.expected, row.expectedSigma});
        }
        point.quantities.push_back({std::move(row), std::nullopt, std::nullopt});
      }
      running.StartRun(static_cast<int>(i) + 1, static_cast<int>(titration.points.size()));
    }
  } catch (const std::invalid_argument& refused) {
    return {std::nullopt, refused.what()};
  }
  return {std::move(titration), {}};
}

// Returns nothing on success and the refusal text otherwise. Points are handed to `pointFinished`
// one by one, so those before a refused point have already been delivered.
std::optional<std::string> RunModelTitration(const Titration& titration, ActionMonitor& monitor,
                                             const PointFinished& pointFinished) {
  const TitrationSettings& settings = titration.settings;
  // The texts are read again rather than kept in the titration; value() throws if they no longer
  // read, so the settings must be ones ModelTheoryOfTitration accepted.
  const models::ModelChoice model = ReadModel(settings).choice.value();
  const models::PairingModel energies{model.pairing, model.interaction};
  const int runsPerPoint = settings.samples;
  const int runs = static_cast<int>(titration.points.size()) * runsPerPoint;
  RunningAction running{monitor};
  for (std::size_t i = 0; i < titration.points.size(); ++i) {
    const TitrationPoint& point = titration.points[i];
    std::optional<models::ModelSampler> sampler;
    try {
      // The optional lets the sampler be built inside the try, where a refusal can name the point,
      // and still be used after it.
      sampler.emplace(ShapeOf(settings), energies, model.temperature, model.regime,
                      ConditionsAt(titration, model, point));
    } catch (const std::invalid_argument& refused) {
      const std::string where =
          settings.model.OverPotential() ? "E " + point.electrons + " V" : "TN_Rad " + point.electrons;
      return where + ": " + refused.what();
    }
    std::vector<placement::SiteCounts> counts;
    if (sampler->UsesChain()) {
      // A population beyond the exact table: its runs follow one another on one chain, which asks
      // after every sweep whether to stop.
      running.StartRun(static_cast<int>(i) * runsPerPoint + 1, runs);
      // The whole series is one call, announced above as its first run; `running` goes along so
      // that it can be stopped midway.
      counts = sampler->Series(runsPerPoint, kSeed, i, running).runs;
    } else {
      for (int run = 0; run < runsPerPoint; ++run) {
        running.ThrowIfRequested();
        // Runs are numbered from 1 across all points: with 5 runs per point, i = 2 and run = 3
        // give run 14.
        running.StartRun(static_cast<int>(i) * runsPerPoint + run + 1, runs);
        counts.push_back(models::ModelRun(*sampler, kSeed, i, run));
      }
    }
    theory::QuantityExpectation expectation;
    // The expected rows were stored with the point by the theory pass, so the laws are not worked
    // out again. Their order is kept.
    for (const theory::ComparedQuantity& row : point.quantities) expectation.rows.push_back(row.expected);
    PointResult result;
    result.point = i;
    result.electrons = point.electrons;
    result.quantities = theory::CompareQuantities(expectation, counts, settings.shape);
    // The run table's rows are the leading part of the quantities, so one index serves both. This
    // holds only while the theory pass fills the two lists in step and the comparison keeps their
    // order.
    for (std::size_t r = 0; r < point.theory.rows.size(); ++r) {
      const theory::ComparedQuantity& row = result.quantities[r];
      result.rows.push_back({row.expected.label, row.measured->mean, row.measured->sigma, row.expected.expected,
                             row.expected.expectedSigma, row.z});
    }
    // Recorded as Philox for every point; ChooseRandomSource is not consulted here.
    result.source = random::RandomSourceKind::kPhilox;
    // `result` is moved out, so it must be complete by this call.
    pointFinished(i, std::move(result));
  }
  return std::nullopt;
}

}  // namespace mvsim::sweep
