// SPDX-License-Identifier: GPL-3.0-or-later
// The speciation window's measured data and what is done with them: the data drawn over the
// titration, the fit panel and its curve and residuals, and the invert panel, both following the row
// the chart shows under the model of the titration drawn.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/fit/Fit.h"
#include "core/fit/MeasuredData.h"
#include "core/sweep/ModelSettings.h"
#include "core/sweep/Titration.h"
#include "ui/speciation/FitSetup.h"

class QWidget;

namespace mvsim::ui::speciation {

class FitPanel;
struct FitOutcome;
class InvertPanel;
class MeasuredOverlay;
class ResidualPlot;
class TitrationPlot;

class MeasuredFit {
 public:
  // What the window shows: its titration and chart, the class chosen (none for every class), and
  // where the data, the fitted curve and the residuals are drawn. The panels are made as children of
  // `window` when first asked for and kept in `fitPanel` and `invertPanel`, the window's own.
  struct Window {
    QWidget* window;
    const sweep::Titration& titration;
    TitrationPlot& plot;
    std::function<std::optional<int>()> chosenClass;
    MeasuredOverlay& overlay;
    ResidualPlot& residuals;
    FitPanel*& fitPanel;
    InvertPanel*& invertPanel;
  };
  explicit MeasuredFit(Window window);

  const std::optional<fit::MeasuredData>& Measured() const { return measured_; }
  const std::string& MeasuredPath() const { return measuredPath_; }
  bool FitRunning() const;
  // Reads the measured data file at `path` and draws it; false, with the reader's message in the
  // refusal box and the data before kept, when it has a fault.
  bool Import(const std::string& path);
  // Draws these data (or none) in place of any before; the fit of the data before is cleared.
  void ShowMeasuredData(std::optional<fit::MeasuredData> measured, std::string path);

  // The curve, model and row of the titration shown; nothing after a refusal (shown).
  std::optional<FitSetup> SetupOfShown() const;
  std::optional<fit::FitProblem> FitProblemOfShown() const;
  FitPanel& EnsureFitPanel();
  // Shows the fit panel, its start values the model's once for each model drawn.
  void OpenFitPanel();
  void OpenInvertPanel();
  void ShowFit(const fit::FitProblem& problem, const FitOutcome& outcome);
  // A fit found before, as a project keeps it: its results and its curve, its start values kept
  // while the model drawn stays.
  void ShowFoundFit(const fit::FitProblem& problem, const FitOutcome& outcome);

 private:
  Window window_;
  std::optional<fit::MeasuredData> measured_;
  std::string measuredPath_;
  // The model whose values the fit panel's start fields last took, or under which a project's fit
  // restored them; nothing before either.
  std::optional<sweep::ModelSettings> fitStartModel_;
};

}  // namespace mvsim::ui::speciation
