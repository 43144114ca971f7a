// SPDX-License-Identifier: GPL-3.0-or-later
// SpeciationWindow: speciation as pictures. The "Series" tab draws the last Monte Carlo series as bars
// with the runs' sigma and the exact theory beside them, over a table of the numbers, in four views:
// the species, the branches by their radicals, the unpaired spins per molecule and the radical pairs
// per molecule. The "Titration" tab draws any quantity against TN_Rad (every species by default), the
// theory at once and Monte Carlo points as they are computed, as placed or under an energy model of
// its "Model" panel (against the electrode's potential in the electrode regime). Every number comes
// from the exact counts of every run; every chart carries a caption with what it shows, value axes
// that name their denominator, and a readout of the point under the mouse pointer with the standard
// error of a Monte Carlo mean. Both export pictures (PNG, PDF) and their data (CSV). Measured data
// drawn over the titration can be fitted with the model ("Fit...", the fitted curve over them and the
// residuals under the chart), and one measured value turned back into TN_Rad ("Invert..."). The whole
// picture - the titration, its model, the data and the last fit - is saved as a project and opened
// again ("File > Save project...", "File > Open project...").
#pragma once

#include <QMainWindow>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/LongAction.h"
#include "core/SimulationState.h"
#include "core/fit/Fit.h"
#include "core/sweep/Sweep.h"
#include "core/sweep/Titration.h"
#include "core/theory/Quantities.h"
#include "ui/actions/ActionRunner.h"
#include "ui/speciation/ExportDialogs.h"
#include "ui/speciation/FitSetup.h"
#include "ui/speciation/TitrationRun.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
class QTableView;
class QCustomPlot;

namespace mvsim::ui {

namespace speciation {
class FitPanel;
struct FitOutcome;
class InvertPanel;
class MeasuredFit;
class MeasuredOverlay;
class ModelPanel;
class QuantityPlot;
class ResidualPlot;
class SeriesPlot;
class SeriesTableModel;
class TitrationPlot;
}  // namespace speciation

class SpeciationWindow : public QMainWindow {
  Q_OBJECT

 public:
  // The parameters of the main window's fields at this moment.
  using ParameterSource = std::function<SimulationParameters()>;
  // Where to write a picture, and at what resolution (PNG only); nothing when the user cancels.
  using PictureChoice = speciation::PictureChoice;
  using PictureDialog = std::function<std::optional<PictureChoice>(QWidget* parent)>;
  // Where to write the data; the empty text when the user cancels.
  using DataDialog = std::function<QString(QWidget* parent)>;

  SpeciationWindow(const SimulationState& state, ParameterSource mainWindowParameters, QWidget* parent = nullptr);
  ~SpeciationWindow() override;

  // Shows the window in front: the titration tab takes N, B, V and M from the main window and draws
  // the theory of TN_Rad 0 .. V x B; the series tab shows the last series, when there is one.
  void Open();
  // Open, then the series tab in front (the Monte Carlo window's "Plot").
  void OpenSeries();
  // Redraws the series tab from the last series (and shows the tab), or hides the tab when there is
  // no series yet. The Monte Carlo window calls this after each series.
  void ShowLastSeries();

  // The views of the series tab, in the order of its chooser.
  enum class SeriesView { kSpecies, kBranches, kSpins, kPairs };
  // Shows a view of the last series: its chart, its caption and its rows in the table, the whole of
  // its data in view and the readout empty.
  void ShowSeriesView(SeriesView view);
  SeriesView ShownSeriesView() const;
  // The quantity of the titration chart and one class of it, or every class (-1); what the two
  // choosers above the chart set. Redraws the titration shown with every curve visible.
  void ShowTitrationQuantity(theory::Quantity quantity, int classNumber = -1);

  // The titration tab's "Draw": the theory at once, then the Monte Carlo points on a worker thread,
  // with the program's progress dialog and Cancel, when the runs per point are not 0.
  void DrawTitration();
  // Stops the Monte Carlo points, or the theory of the branches, spins and pairs; the points already
  // drawn stay.
  void CancelTitration();
  // The Monte Carlo points, or the theory of the branches, spins and pairs, at work.
  bool TitrationRunning() const { return titrationRun_.Running(); }
  // The progress dialog while it is shown, else null.
  ProgressDialog* TitrationProgress() const { return titrationRun_.Progress(); }
  const sweep::Titration& ShownTitration() const { return titration_; }
  // The k of the curves asked for in a colour map's "curves for k" field.
  void ShowCurvesForChosenSpecies();

  // Writes the shown chart as a picture: a PDF at once, a PNG drawn on a worker thread with the
  // program's progress dialog and Cancel (at 1200 dots per inch it takes seconds).
  void ExportPicture();
  bool PictureExportRunning() const { return pictureRunner_.Busy(); }
  // Stops a PNG being drawn; nothing is written.
  void CancelPictureExport() { pictureRunner_.RequestStop(); }
  // The picture export's progress dialog while it is shown, else null.
  ProgressDialog* PictureExportProgress() const { return pictureRunner_.Dialog(); }
  void ExportData();
  void ResetView();
  // Whether the fields ask for another titration than the one drawn; the window then says so until
  // "Draw".
  bool TitrationIsStale() const;
  // What the titration chart shows, as its caption says it: N, B, V, the TN_Rad range, M and the
  // random sources.
  QString TitrationCaption() const;

  // "Data > Import measured data...": the file the dialog names, drawn over the titration with its
  // uncertainties as error bars, in the chart's quantity and on its x axis (TN_Rad, or E at the
  // electrode). A file with a fault loads nothing: its reader's message goes to the refusal box and
  // the data shown before stay.
  void ImportMeasuredData();
  const std::optional<fit::MeasuredData>& MeasuredDataShown() const;
  // The file the data shown came from, as the user named it.
  const std::string& MeasuredDataPath() const;
  // Draws these data over the titration (or none), in place of any shown before; the fitted curve,
  // the residuals and the fit panel's results of the data before are cleared.
  void ShowMeasuredData(std::optional<fit::MeasuredData> measured, std::string path);
  // "Data > Fit...": the fit panel, its start values those of the "Model" panel. The data follow the
  // row the chart shows (one class of its quantity) under the model of the titration drawn.
  void OpenFitPanel();
  // "Data > Invert...": the panel that turns a value of that row into TN_Rad.
  void OpenInvertPanel();
  // The fit panel, made when first asked for and not shown.
  speciation::FitPanel& EnsureFitPanel();
  // Draws a fit's curve over the data and its residuals under the chart.
  void ShowFit(const fit::FitProblem& problem, const speciation::FitOutcome& outcome);

  // "File > Save project...": the titration drawn, its model, the quantity shown, the measured data
  // and the last fit, in the file the dialog names (speciation/ProjectState.h); a failure to write is
  // shown in the error box.
  void SaveProject();
  // "File > Open project...": draws the project's picture again, the last fit's results shown as
  // they were, without fitting again. A file that cannot be read or is refused changes nothing: its
  // reason goes to the refusal box.
  void OpenProject();

  QTabWidget* tabs{nullptr};
  QWidget* seriesTab{nullptr};
  QWidget* titrationTab{nullptr};
  QLabel* seriesCaption{nullptr};
  QComboBox* seriesViewChooser{nullptr};
  QStackedWidget* seriesCharts{nullptr};
  speciation::SeriesPlot* seriesPlot{nullptr};
  // The chart of the branches, spins and pairs views.
  speciation::QuantityPlot* quantityPlot{nullptr};
  QLabel* seriesReadout{nullptr};
  QTableView* seriesTable{nullptr};
  speciation::SeriesTableModel* seriesModel{nullptr};
  QSpinBox* moleculesField{nullptr};
  QSpinBox* branchesField{nullptr};
  QSpinBox* unitsField{nullptr};
  QLineEdit* fromField{nullptr};
  QLineEdit* toField{nullptr};
  QSpinBox* stepsField{nullptr};
  QSpinBox* samplesField{nullptr};
  QPushButton* drawButton{nullptr};
  QPushButton* resetViewButton{nullptr};
  // The energy model of the titration: the regime and its parameters; at the electrode its potential
  // replaces TN_Rad on the x axis.
  speciation::ModelPanel* modelPanel{nullptr};
  // The quantity of the titration chart (speciation::kQuantities, in order) and its class: "Every
  // class", then the classes from 0.
  QComboBox* quantityChooser{nullptr};
  QComboBox* classChooser{nullptr};
  QWidget* chosenSpeciesRow{nullptr};
  QLineEdit* chosenSpeciesField{nullptr};
  QLabel* staleNotice{nullptr};
  speciation::TitrationPlot* titrationPlot{nullptr};
  QLabel* titrationReadout{nullptr};
  QAction* exportPictureAction{nullptr};
  QAction* exportDataAction{nullptr};
  QAction* resetViewAction{nullptr};
  QAction* saveProjectAction{nullptr};
  QAction* openProjectAction{nullptr};
  QAction* importMeasuredAction{nullptr};
  QAction* fitAction{nullptr};
  QAction* invertAction{nullptr};
  // The residuals of the last fit under the chart; hidden until a fit.
  speciation::ResidualPlot* residualPlot{nullptr};
  speciation::FitPanel* fitPanel{nullptr};
  speciation::InvertPanel* invertPanel{nullptr};
  std::unique_ptr<speciation::MeasuredOverlay> measuredOverlay;
  // The file dialogs; tests put stand-ins here.
  PictureDialog pictureDialog;
  DataDialog dataDialog;
  // The measured data file to import; the empty text when the user cancels.
  DataDialog measuredDataDialog;
  // The project file to save to and to open; the empty text when the user cancels.
  DataDialog projectSaveDialog;
  DataDialog projectOpenDialog;
  // Computes the theory of the branches, spins and pairs of a titration on the worker thread; tests
  // hold it here.
  using QuantityCompletion = speciation::TitrationRun::QuantityCompletion;
  QuantityCompletion completeQuantities{sweep::CompleteQuantities};
  // Runs the Monte Carlo points of a titration without an energy model on the worker thread; tests
  // hold it here.
  using PointsSweep = speciation::TitrationRun::PointsSweep;
  PointsSweep sweepPoints{sweep::RunTitrationSweep};

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // The menu bar's entries and what they do, all in one place.
  void BuildMenus();
  sweep::TitrationSettings ReadTitrationSettings() const;
  // The fields and the "Model" panel as these settings have them.
  void ShowTitrationSettings(const sweep::TitrationSettings& settings);
  // The theory of a titration the fields ask for, under the model chosen or not; nothing after a
  // refusal (shown), a failure or a Cancel.
  std::optional<sweep::Titration> ComputeTheory();
  // The theory of the titration the fields ask for, drawn at once; false after a refusal, or when the
  // user cancelled the theory of the branches, spins and pairs.
  bool DrawTheory();
  void WriteWholeRange();
  void StartMonteCarlo();
  void PointFinished(std::size_t point, sweep::PointResult result);
  // The theory of the branches, spins and pairs of every point of the titration shown, computed when
  // first asked for: on the worker thread, with the progress dialog and Cancel, while the window keeps
  // repainting; returns once it has ended, false when it was cancelled or failed.
  bool CompleteTitrationQuantities();
  // The class chooser's entries for the quantity chosen and the titration shown; keeps the class
  // chosen when the titration still has it.
  void FillClassChooser();
  void UpdateChosenSpeciesRow();
  // Shows the refusal of a point, if any, before the fields are let go.
  void TitrationFinished(ActionOutcome outcome, const QString& message, const std::optional<std::string>& refusal);
  void SetTitrationFieldsEnabled(bool enabled);
  void ShowTitrationCaption();
  void UpdateStaleNotice();
  QCustomPlot& ShownPlot();
  bool SeriesTabShown() const;

  const SimulationState& state_;
  ParameterSource mainWindowParameters_;
  sweep::Titration titration_;
  // Every (quantity, class) of the last series beside the theory, and its caption's first line.
  std::vector<theory::ComparedQuantity> seriesRows_;
  QString seriesCaptionText_;
  // The theory under a model, the theory of the branches, spins and pairs, and the Monte Carlo points.
  speciation::TitrationRun titrationRun_{this, [this](bool enabled) { SetTitrationFieldsEnabled(enabled); }};
  ActionRunner pictureRunner_{this};
  QString wholeRange_;
  // The measured data, the fit and the inversion.
  std::unique_ptr<speciation::MeasuredFit> measuredFit_;
};

}  // namespace mvsim::ui
