// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/speciation/MeasuredFit.h"

#include <QString>
#include <QVector>

#include <utility>

#include <qcustomplot.h>

#include "core/sweep/ModelTitration.h"
#include "files/FileSystem.h"
#include "files/MeasuredDataFile.h"
#include "ui/app/ErrorReporting.h"
#include "ui/speciation/FitPanel.h"
#include "ui/speciation/InvertPanel.h"
#include "ui/speciation/MeasuredOverlay.h"
#include "ui/speciation/PlotStyle.h"
#include "ui/speciation/ResidualPlot.h"
#include "ui/speciation/TitrationPlot.h"

namespace mvsim::ui::speciation {

// Ties the measured data to the titration on the chart: a file's points go to the overlay, and a
// fit problem is built from them and the curve shown at the moment the fit panel asks for one. The
// panels are made on first use and call back through lambdas that hold `this`, so this object must
// stay where it is as long as they can call it. A finished fit comes back the same way and is
// drawn over the chart and in the residual plot.
MeasuredFit::MeasuredFit(Window window) : window_{std::move(window)} {}

bool MeasuredFit::FitRunning() const { return window_.fitPanel != nullptr && window_.fitPanel->Running(); }

bool MeasuredFit::Import(const std::string& path) {
  fit::MeasuredData read;
  // Read into a local first, so that a throw leaves measured_, its path and the chart as they
  // were.
  try {
    read = files::ReadMeasuredDataFile(path);
  } catch (const files::MeasuredDataError& e) {
    ShowRefusalMessage(QString::fromStdString(e.what()));
    return false;
  } catch (const files::IoError& e) {
    ShowRefusalMessage(QString::fromStdString(e.what()));
    return false;
  }
  ShowMeasuredData(std::move(read), path);
  return true;
}

void MeasuredFit::ShowMeasuredData(std::optional<fit::MeasuredData> measured, std::string path) {
  measured_ = std::move(measured);
  // Tests the member just assigned, not the emptied parameter. Without data the path is dropped,
  // so a path is never kept for data that are gone.
  measuredPath_ = measured_ ? std::move(path) : std::string{};
  if (measured_) {
    window_.overlay.ShowData(*measured_);
  } else {
    window_.overlay.Clear();
  }
  // A fit of the data before says nothing of these.
  window_.residuals.hide();
  if (window_.fitPanel != nullptr) window_.fitPanel->ClearResults();
}

// Reads the titration, the row and the class anew at each call, so the panels follow the chart
// without being told of a change.
std::optional<FitSetup> MeasuredFit::SetupOfShown() const {
  FitSetupOrRefusal setup = FitSetupOf(window_.titration, window_.plot.ShownQuantity(), window_.chosenClass());
  if (!setup.setup) ShowRefusalMessage(QString::fromStdString(setup.refusal));
  return setup.setup;
}

std::optional<fit::FitProblem> MeasuredFit::FitProblemOfShown() const {
  if (!measured_) {
    ShowRefusalMessage(QStringLiteral("Import measured data first (Data > Import measured data...)"));
    return std::nullopt;
  }
  const std::optional<FitSetup> setup = SetupOfShown();
  // SetupOfShown has shown its own refusal by now; a second message here would repeat it.
  if (!setup) return std::nullopt;
  fit::FitProblem problem;
  problem.setting = setup->curve;
  problem.model = setup->model;
  // The only dataset of the problem, and the one ShowFit takes back with front().
  problem.datasets.push_back({*measured_, fit::Signal{setup->row, std::nullopt, 1, 0, 0}});
  return problem;
}

FitPanel& MeasuredFit::EnsureFitPanel() {
  // A reference to the window's own pointer: the assignment below is what FitRunning and
  // ShowMeasuredData test.
  FitPanel*& panel = window_.fitPanel;
  if (panel == nullptr) {
    panel = new FitPanel(window_.window);
    panel->problemSource = [this] { return FitProblemOfShown(); };
    panel->fitted = [this](const fit::FitProblem& problem, const FitOutcome& outcome) { ShowFit(problem, outcome); };
  }
  return *panel;
}

void MeasuredFit::OpenFitPanel() {
  FitPanel& panel = EnsureFitPanel();
  const sweep::TitrationSettings& settings = window_.titration.settings;
  // The model's values as the start, once for each model drawn: the starts the user typed, or those a
  // project brought with its fit, stay while the model stays. A model the panel refuses leaves the
  // fields as they were.
  if (!panel.Running() && fitStartModel_ != settings.model) {
    if (const sweep::ModelReading reading = sweep::ReadModel(settings); reading.choice) {
      panel.SetStartModel({reading.choice->pairing, reading.choice->interaction, 1, reading.choice->FormalPotential()});
      // Set only once the model was read, so a refused one is tried again the next time the panel
      // is opened.
      fitStartModel_ = settings.model;
    }
  }
  panel.show();
  panel.raise();
  panel.activateWindow();
}

void MeasuredFit::ShowFit(const fit::FitProblem& problem, const FitOutcome& outcome) {
  // Must come before the residuals' range is set: the overlay may widen the chart's x axis to hold
  // the points, and that range is copied below.
  window_.overlay.ShowFittedCurve(QVector<double>(outcome.curveX.begin(), outcome.curveX.end()),
                                  QVector<double>(outcome.curveY.begin(), outcome.curveY.end()));
  // The data that were fitted, not measured_, so that x, uncertainty and residuals belong together
  // point by point.
  const fit::MeasuredData& measured = problem.datasets.front().data;
  ResidualPlot& residuals = window_.residuals;
  residuals.ShowResiduals(measured.x, outcome.result.best.residuals.front(), measured.uncertainty,
                          problem.setting.axis == fit::Axis::kPotential ? kPotentialTitle : kElectronsTitle);
  // The same x range as the chart above, so that each residual sits under its point.
  residuals.xAxis->setRange(window_.plot.speciesAxes->axis(QCPAxis::atBottom)->range());
  residuals.show();
}

void MeasuredFit::ShowFoundFit(const fit::FitProblem& problem, const FitOutcome& outcome) {
  EnsureFitPanel().ShowOutcome(outcome);
  // Marks this model as already taken; otherwise OpenFitPanel would overwrite the restored start
  // values with the model's.
  fitStartModel_ = window_.titration.settings.model;
  ShowFit(problem, outcome);
}

void MeasuredFit::OpenInvertPanel() {
  InvertPanel*& panel = window_.invertPanel;
  if (panel == nullptr) {
    panel = new InvertPanel(window_.window);
    panel->setupSource = [this] { return SetupOfShown(); };
  }
  panel->show();
  panel->raise();
  panel->activateWindow();
}

}  // namespace mvsim::ui::speciation
