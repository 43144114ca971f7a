// SPDX-License-Identifier: GPL-3.0-or-later
// The speciation window's picture as a project, and a project as the window's picture.
#include "ui/speciation/ProjectState.h"

#include <algorithm>

#include "core/NumberText.h"
#include "ui/speciation/QuantityTitles.h"

namespace mvsim::ui::speciation {
namespace {

// The window writes its numbers with the user's decimal separator, the file with ".".
std::string InFile(std::string text) {
  // One character is swapped for one, so the length stays the same: with ',' as separator "0,5"
  // becomes "0.5", and with '.' nothing changes.
  std::replace(text.begin(), text.end(), DecimalSeparator(), '.');
  return text;
}

std::string InWindow(std::string text) {
  std::replace(text.begin(), text.end(), '.', DecimalSeparator());
  return text;
}

}  // namespace

// Filled in stages, each resting on the one before: titration, model and view are always set, the
// dataset only when there is measured data, the fit only on top of a dataset. A fit without
// measured data is left out, since DrawnFitOf reads the first dataset of a project with a fit.
files::Project ProjectOf(const sweep::Titration& titration, theory::Quantity quantity, std::optional<int> classNumber,
                         const std::optional<fit::MeasuredData>& measured, const std::string& measuredPath,
                         const std::optional<FitOutcome>& lastFit) {
  files::Project project;
  const sweep::TitrationSettings& settings = titration.settings;
  project.titration = {settings.shape, InFile(settings.from), InFile(settings.to), settings.steps, settings.samples};
  const sweep::ModelSettings& model = settings.model;
  // Filled by position, with six texts in a row: a swapped pair would still compile and save one
  // setting under another's name. TitrationSettingsOf lists them in the same order.
  project.model = {model.regime,
                   InFile(model.pairing),
                   InFile(model.interaction),
                   InFile(model.temperature),
                   InFile(model.formalPotential),
                   InFile(model.potentialFrom),
                   InFile(model.potentialTo)};
  // A mean per molecule has no classes, so a class number passed along with it is dropped: class 2
  // stays with kMoleculesByPairs but becomes nullopt with kPairsPerMolecule.
  project.view = {quantity, IsMeanPerMolecule(quantity) ? std::nullopt : classNumber};
  if (!measured) return project;
  project.datasets.push_back({measuredPath, *measured});
  if (!lastFit) return project;
  files::ProjectFit saved;
  for (const FitPanelField& field : lastFit->fields)
    saved.parameters.push_back({field.parameter, field.free, field.start});
  saved.result = lastFit->result;
  saved.curveX = lastFit->curveX;
  saved.curveY = lastFit->curveY;
  project.fit = std::move(saved);
  return project;
}

std::optional<std::string> ProjectRefusal(const files::Project& project) {
  // A project without measured data passes too; two datasets or more are refused.
  if (project.datasets.size() <= 1) return std::nullopt;
  return "the project holds " + std::to_string(project.datasets.size()) +
         " measured datasets; the window shows one (mvsim-batch fit takes several)";
}

// Undoes the titration and model part of ProjectOf: the texts go through InWindow, while shape,
// steps, samples and regime are copied as they are.
sweep::TitrationSettings TitrationSettingsOf(const files::Project& project) {
  sweep::TitrationSettings settings;
  settings.shape = project.titration.shape;
  settings.from = InWindow(project.titration.from);
  settings.to = InWindow(project.titration.to);
  settings.steps = project.titration.steps;
  settings.samples = project.titration.samples;
  const files::ProjectModel& model = project.model;
  settings.model = {model.regime,
                    InWindow(model.pairing),
                    InWindow(model.interaction),
                    InWindow(model.temperature),
                    InWindow(model.formalPotential),
                    InWindow(model.potentialFrom),
                    InWindow(model.potentialTo)};
  return settings;
}

// Reads project.fit without testing it, so the caller checks first that the project has one.
FitOutcome FitOutcomeOf(const files::Project& project) {
  FitOutcome outcome;
  for (const files::ProjectFitParameter& parameter : project.fit->parameters) {
    outcome.fields.push_back({parameter.parameter, parameter.free, parameter.start});
  }
  outcome.result = project.fit->result;
  outcome.curveX = project.fit->curveX;
  outcome.curveY = project.fit->curveY;
  return outcome;
}

fit::FitProblem DrawnFitOf(const files::Project& project) {
  fit::FitProblem problem;
  problem.setting.shape = project.titration.shape;
  problem.setting.regime = project.model.regime;
  // The project stores no x axis for the fit; it follows from the regime: potential for
  // kElectrode, electrons for every other.
  problem.setting.axis =
      project.model.regime == models::Regime::kElectrode ? fit::Axis::kPotential : fit::Axis::kElectrons;
  // Both front() calls need a non-empty list: at least one dataset, and one signal in the best
  // fit. They are paired by position, first with first.
  problem.datasets.push_back({project.datasets.front().data, project.fit->result.best.datasetSignals.front()});
  return problem;
}

}  // namespace mvsim::ui::speciation
