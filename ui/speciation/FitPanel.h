// SPDX-License-Identifier: GPL-3.0-or-later
// The titration tab's "Fit..." panel: each parameter of the fit free or fixed, with its start (or
// fixed) value, under the command line's names (pairing_energy, interaction_energy, efficiency,
// formal_potential, scale, offset); "Fit" runs the weighted least squares of core/fit on a worker
// thread with the program's progress dialog and Cancel, then shows the results: each free parameter
// with its standard error, chi-square, reduced chi-square, the degrees of freedom and the verdict of
// the test of the pairing energy. The window draws the fitted curve and the residuals.
#pragma once

#include <QDialog>

#include <functional>
#include <optional>
#include <vector>

#include "core/fit/Fit.h"
#include "ui/actions/ActionRunner.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace mvsim::ui::speciation {

// One parameter as the panel's fields had it: free or fixed, and its start or fixed value.
struct FitPanelField {
  fit::Parameter parameter{fit::Parameter::kPairingEnergy};
  bool free{false};
  double start{0};
};

// A finished fit: the core's result and its fitted signal drawn at many x over the data's range, and
// the fields it was asked with.
struct FitOutcome {
  fit::FitResult result;
  std::vector<double> curveX;
  std::vector<double> curveY;
  std::vector<FitPanelField> fields;
};

class FitPanel : public QDialog {
  Q_OBJECT

 public:
  // The parameters the panel offers, in its order.
  static constexpr fit::Parameter kParameters[] = {fit::Parameter::kPairingEnergy, fit::Parameter::kInteractionEnergy,
                                                   fit::Parameter::kEfficiency,    fit::Parameter::kFormalPotential,
                                                   fit::Parameter::kScale,         fit::Parameter::kOffset};
  // The points of the fitted curve drawn over the data.
  static constexpr int kCurvePoints = 201;

  explicit FitPanel(QWidget* parent = nullptr);
  ~FitPanel() override;

  // The fit's setting, model and data as the window has them (the panel's start values and free
  // parameters are put in); nothing after a refusal the window has shown.
  std::function<std::optional<fit::FitProblem>()> problemSource;
  // Told on the user-interface thread of each fit that ended with a result.
  std::function<void(const fit::FitProblem& problem, const FitOutcome& outcome)> fitted;

  // The model's energies and E0 as the start values, as the "Model" panel has them.
  void SetStartModel(const fit::ModelValues& model);
  // "Fit": reads the fields, then fits on the worker thread; a refusal of the fields or of the core
  // is shown in the refusal box and nothing runs or changes.
  void RunFit();
  void Cancel() { runner_.RequestStop(); }
  bool Running() const { return runner_.Busy(); }
  ProgressDialog* Progress() const { return runner_.Dialog(); }
  // The result of the last fit; nothing before the first or after a refused one.
  const std::optional<FitOutcome>& LastOutcome() const { return last_; }
  // Shows a fit found before (one kept in a project) as the last: its fields and its results.
  void ShowOutcome(FitOutcome outcome);
  // Forgets the last fit and empties the results, when the data it was fitted to are gone.
  void ClearResults();

  // The fit itself, run on the worker thread; tests hold it here.
  using FitFunction = std::function<fit::FitResult(const fit::FitProblem& problem, ActionMonitor& monitor)>;
  FitFunction fitData{
      [](const fit::FitProblem& problem, ActionMonitor& monitor) { return fit::FitData(problem, monitor); }};

  QCheckBox* FreeBox(fit::Parameter parameter) const;
  QLineEdit* StartField(fit::Parameter parameter) const;
  QPushButton* fitButton{nullptr};
  QTableWidget* resultsTable{nullptr};
  QLabel* noteLabel{nullptr};

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // The problem with the free parameters and start values of the fields; nothing after a refusal.
  std::optional<fit::FitProblem> ProblemWithFields();
  void ShowResults(const fit::FitResult& result);
  void SetFieldsEnabled(bool enabled);

  std::vector<QCheckBox*> freeBoxes_;
  std::vector<QLineEdit*> startFields_;
  ActionRunner runner_{this};
  std::optional<FitOutcome> last_;
  // The fields of the fit being asked for, as ProblemWithFields read them.
  std::vector<FitPanelField> askedFields_;
};

}  // namespace mvsim::ui::speciation
