// SPDX-License-Identifier: GPL-3.0-or-later
// The speciation window.
#include "ui/SpeciationWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include "core/NumberText.h"
#include "core/sweep/ModelTitration.h"
#include "core/sweep/SweepPoints.h"
#include "core/sweep/TitrationSweep.h"
#include "files/ProjectFile.h"
#include "ui/app/ErrorReporting.h"
#include "ui/speciation/Captions.h"
#include "ui/speciation/DataExport.h"
#include "ui/speciation/FitPanel.h"
#include "ui/speciation/InvertPanel.h"
#include "ui/speciation/MeasuredFit.h"
#include "ui/speciation/MeasuredOverlay.h"
#include "ui/speciation/ModelPanel.h"
#include "ui/speciation/PictureExport.h"
#include "ui/speciation/PlotStyle.h"
#include "ui/speciation/ProjectFiles.h"
#include "ui/speciation/ProjectState.h"
#include "ui/speciation/QuantityPlot.h"
#include "ui/speciation/QuantityTitles.h"
#include "ui/speciation/ResidualPlot.h"
#include "ui/speciation/SeriesPlot.h"
#include "ui/speciation/SeriesTableModel.h"
#include "ui/speciation/TitrationPlot.h"
#include "ui/speciation/TitrationRun.h"
#include "ui/widgets/Fonts.h"

namespace mvsim::ui {
namespace {

using sweep::Titration;
using sweep::TitrationPoint;
using sweep::TitrationSettings;

// Used twice: as the field's first value and whenever Open refills the fields, so a number of
// points typed by the user lasts until then.
constexpr int kDefaultSteps = 41;

// What each view of the series tab shows: the quantities of its chart and of its table.
struct SeriesViewContent {
  // UTF-8 text of the view's entry in the chooser.
  const char* name;
  // The order matters: the first quantity is the distribution that the chart draws in the views
  // other than the species, and a second one there is the mean per molecule, which ShowSeriesView
  // states in the caption.
  std::vector<theory::Quantity> table;
};
// Looks the view up by its enum value, so the entries below must stand in the order of SeriesView.
// A new view needs its entry at the matching position, and also a place in the list that fills the
// chooser in the constructor.
const SeriesViewContent& ContentOf(SpeciationWindow::SeriesView view) {
  using theory::Quantity;
  // Static, so the reference handed out stays valid after the call and the vectors are built once.
  static const SeriesViewContent kContents[] = {
      {"Species", {Quantity::kMoleculesByRadicals, Quantity::kSitesByKind}},
      {"Branches", {Quantity::kBranchesByRadicals}},
      {"Spins per molecule", {Quantity::kMoleculesByUnpaired, Quantity::kUnpairedPerMolecule}},
      {"Pairs per molecule", {Quantity::kMoleculesByPairs, Quantity::kPairsPerMolecule}},
  };
  return kContents[static_cast<int>(view)];
}

// Builds a named integer field. The range has to be set before the value: a new QSpinBox runs from
// 0 to 99 and clamps what it is given, so the 10000 molecules would end up as 99 if the two calls
// were swapped.
QSpinBox* MakeSpinBox(QWidget* parent, const char* name, int minValue, int maxValue, int value) {
  auto* field = new QSpinBox(parent);
  field->setObjectName(QString::fromUtf8(name));
  field->setRange(minValue, maxValue);
  field->setValue(value);
  field->setGroupSeparatorShown(false);
  return field;
}

// Builds a field for a number kept as text. Nothing is checked while typing; ReadTitrationSettings
// passes the text on as it stands.
QLineEdit* MakeTextField(QWidget* parent, const char* name) {
  auto* field = new QLineEdit(parent);
  field->setObjectName(QString::fromUtf8(name));
  field->setMaximumWidth(90);
  return field;
}

// The place of a quantity in the titration's quantity chooser.
int QuantityIndex(theory::Quantity quantity) {
  // The chooser is filled from this same array in the same order, so the position found here is
  // also the chooser's index. A quantity missing from the array would give the array's length,
  // which is no entry of the chooser.
  const auto position = std::find(std::begin(speciation::kQuantities), std::end(speciation::kQuantities), quantity);
  return static_cast<int>(position - std::begin(speciation::kQuantities));
}

}  // namespace

// Builds both tabs, then the menus, then the connections, and last shows the series. The
// connections come after the first values are written, so building the fields triggers no handler.
// The state is kept by reference and must outlive the window; the parameters of the main window
// are asked for at each Open, not stored. The dialogs are held as callables that start out as the
// ordinary file dialogs.
SpeciationWindow::SpeciationWindow(const SimulationState& state, ParameterSource mainWindowParameters, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::WindowStaysOnTopHint),
      pictureDialog(&speciation::AskForPicture),
      dataDialog(&speciation::AskForDataFile),
      measuredDataDialog(&speciation::AskForMeasuredDataFile),
      projectSaveDialog(&speciation::AskForProjectToSave),
      projectOpenDialog(&speciation::AskForProjectToOpen),
      state_(state),
      mainWindowParameters_(std::move(mainWindowParameters)) {
  setObjectName(QStringLiteral("speciationWindow"));
  setWindowTitle(QStringLiteral("Speciation curves"));
  setFont(WindowFont());
  // Keeps this window out of Qt's count of windows that hold the application open: closing the
  // main window can end the program while this one still shows.
  setAttribute(Qt::WA_QuitOnClose, false);
  resize(1000, 760);

  tabs = new QTabWidget(this);
  tabs->setObjectName(QStringLiteral("tabs"));
  setCentralWidget(tabs);

  // The series tab: a caption naming the series, the chart, and the table of numbers below it.
  seriesTab = new QWidget(tabs);
  seriesTab->setObjectName(QStringLiteral("seriesTab"));
  auto* seriesLayout = new QVBoxLayout(seriesTab);
  // The caption is drawn by the plot itself, so that it goes into every picture; the label keeps
  // the same text for screen readers.
  seriesCaption = new QLabel(seriesTab);
  seriesCaption->setObjectName(QStringLiteral("seriesCaption"));
  // Hidden, yet still read: ExportPicture takes the caption of the series from this label,
  // including the mean that ShowSeriesView adds to it.
  seriesCaption->hide();
  seriesLayout->addWidget(seriesCaption);
  auto* viewRow = new QHBoxLayout;
  seriesViewChooser = new QComboBox(seriesTab);
  seriesViewChooser->setObjectName(QStringLiteral("seriesViewChooser"));
  // The entries must follow the enum's values, because the chosen index is cast straight back to a
  // SeriesView.
  for (SeriesView view : {SeriesView::kSpecies, SeriesView::kBranches, SeriesView::kSpins, SeriesView::kPairs}) {
    seriesViewChooser->addItem(QString::fromUtf8(ContentOf(view).name));
  }
  auto* viewLabel = new QLabel(QStringLiteral("Vie&w:"), seriesTab);
  viewLabel->setBuddy(seriesViewChooser);
  viewRow->addWidget(viewLabel);
  viewRow->addWidget(seriesViewChooser);
  viewRow->addStretch(1);
  seriesLayout->addLayout(viewRow);
  auto* splitter = new QSplitter(Qt::Vertical, seriesTab);
  seriesModel = new speciation::SeriesTableModel(this);
  seriesTable = new QTableView(splitter);
  seriesTable->setObjectName(QStringLiteral("seriesTable"));
  seriesTable->setModel(seriesModel);
  seriesTable->verticalHeader()->setVisible(false);
  // Row height follows the font: text 16 pixels high gives rows of 20 pixels.
  seriesTable->verticalHeader()->setDefaultSectionSize(seriesTable->fontMetrics().height() + 4);
  seriesTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  seriesTable->horizontalHeader()->setDefaultSectionSize(120);
  seriesTable->setColumnWidth(speciation::SeriesTableModel::kSpecies, 220);
  auto* seriesChart = new QWidget(splitter);
  auto* seriesChartLayout = new QVBoxLayout(seriesChart);
  seriesChartLayout->setContentsMargins(0, 0, 0, 0);
  seriesCharts = new QStackedWidget(seriesChart);
  seriesPlot = new speciation::SeriesPlot(seriesCharts);
  quantityPlot = new speciation::QuantityPlot(seriesCharts);
  seriesCharts->addWidget(seriesPlot);
  seriesCharts->addWidget(quantityPlot);
  seriesReadout = new QLabel(seriesChart);
  seriesReadout->setObjectName(QStringLiteral("seriesReadout"));
  seriesChartLayout->addWidget(seriesCharts, 1);
  seriesChartLayout->addWidget(seriesReadout);
  // The table was created as a child of the splitter before the chart, so the order is set here:
  // adding a widget that is already inside moves it to the end. This leaves the chart at index 0,
  // above, and the table at index 1, which the stretch factors below rely on.
  splitter->addWidget(seriesChart);
  splitter->addWidget(seriesTable);
  splitter->setStretchFactor(0, 3);
  splitter->setStretchFactor(1, 2);
  seriesLayout->addWidget(splitter, 1);
  tabs->addTab(seriesTab, QStringLiteral("Series"));

  // The titration tab: the parameters in one row, the curves for chosen k, the plot.
  titrationTab = new QWidget(tabs);
  titrationTab->setObjectName(QStringLiteral("titrationTab"));
  auto* titrationLayout = new QVBoxLayout(titrationTab);
  auto* fields = new QHBoxLayout;
  // Appends a label and its field to the row, so the calls below set the order from left to right.
  // The buddy is what makes the letter after & work: Alt+N moves the focus to the field labelled
  // "&N".
  auto addField = [&](const char* caption, QWidget* field) {
    auto* label = new QLabel(QString::fromUtf8(caption), titrationTab);
    label->setBuddy(field);
    fields->addWidget(label);
    fields->addWidget(field);
  };
  // The values given here only last until Open copies those of the main window over them.
  moleculesField = MakeSpinBox(titrationTab, "moleculesField", kMinMolecules, kMaxMolecules, 10000);
  branchesField = MakeSpinBox(titrationTab, "branchesField", kMinBranches, kMaxBranches, 2);
  unitsField = MakeSpinBox(titrationTab, "unitsField", kMinUnits, kMaxUnits, 2);
  fromField = MakeTextField(titrationTab, "fromField");
  toField = MakeTextField(titrationTab, "toField");
  stepsField = MakeSpinBox(titrationTab, "stepsField", sweep::kMinSteps, sweep::kMaxSteps, kDefaultSteps);
  // The range has to begin at 0 for "theory only", so it also lets through the small numbers
  // between 0 and the minimum of a series; DrawTitration refuses those.
  samplesField = MakeSpinBox(titrationTab, "samplesField", 0, kMaxSamplingPoints, 3);
  samplesField->setToolTip(QStringLiteral("Monte Carlo runs per point: 0 draws the theory only, else 3 .. 1000"));
  addField("&N", moleculesField);
  addField("&B", branchesField);
  addField("&V", unitsField);
  addField("TN_Rad &from", fromField);
  addField("&to", toField);
  addField("&points", stepsField);
  addField("&runs per point M", samplesField);
  drawButton = new QPushButton(QStringLiteral("&Draw"), titrationTab);
  drawButton->setObjectName(QStringLiteral("drawButton"));
  drawButton->setDefault(true);
  fields->addWidget(drawButton);
  resetViewButton = new QPushButton(QStringLiteral("Reset &view"), titrationTab);
  resetViewButton->setObjectName(QStringLiteral("resetViewButton"));
  fields->addWidget(resetViewButton);
  fields->addStretch(1);
  titrationLayout->addLayout(fields);
  modelPanel = new speciation::ModelPanel(titrationTab);
  titrationLayout->addWidget(modelPanel);

  // What the upper chart shows: a quantity, and every class of it or one.
  auto* quantityRow = new QHBoxLayout;
  quantityChooser = new QComboBox(titrationTab);
  quantityChooser->setObjectName(QStringLiteral("quantityChooser"));
  // Entry i is kQuantities[i]. The handler of the chooser and QuantityIndex both depend on this,
  // so the entries must not be sorted or filtered.
  for (theory::Quantity quantity : speciation::kQuantities) {
    quantityChooser->addItem(speciation::QuantityTitle(quantity), static_cast<int>(quantity));
  }
  quantityChooser->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  classChooser = new QComboBox(titrationTab);
  classChooser->setObjectName(QStringLiteral("classChooser"));
  classChooser->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  auto* quantityLabel = new QLabel(QStringLiteral("Pl&ot:"), titrationTab);
  quantityLabel->setBuddy(quantityChooser);
  auto* classLabel = new QLabel(QStringLiteral("C&lass:"), titrationTab);
  classLabel->setBuddy(classChooser);
  quantityRow->addWidget(quantityLabel);
  quantityRow->addWidget(quantityChooser);
  quantityRow->addWidget(classLabel);
  quantityRow->addWidget(classChooser);
  quantityRow->addStretch(1);
  titrationLayout->addLayout(quantityRow);

  // A widget of its own rather than a bare layout, so that label and field can be hidden and shown
  // together by UpdateChosenSpeciesRow.
  chosenSpeciesRow = new QWidget(titrationTab);
  auto* chosenLayout = new QHBoxLayout(chosenSpeciesRow);
  chosenLayout->setContentsMargins(0, 0, 0, 0);
  chosenSpeciesField = new QLineEdit(chosenSpeciesRow);
  chosenSpeciesField->setObjectName(QStringLiteral("chosenSpeciesField"));
  chosenSpeciesField->setPlaceholderText(QStringLiteral("e.g. 0, 10, 60"));
  auto* chosenLabel = new QLabel(QStringLiteral("Curves for &k (empty: colour map):"), chosenSpeciesRow);
  chosenLabel->setBuddy(chosenSpeciesField);
  chosenLayout->addWidget(chosenLabel);
  chosenLayout->addWidget(chosenSpeciesField, 1);
  titrationLayout->addWidget(chosenSpeciesRow);
  chosenSpeciesRow->hide();

  staleNotice = new QLabel(
      QStringLiteral("The fields differ from what the chart shows (see its caption): press Draw to show them."),
      titrationTab);
  staleNotice->setObjectName(QStringLiteral("staleNotice"));
  staleNotice->setStyleSheet(QStringLiteral("QLabel { background: #fff3b0; padding: 3px; font-weight: bold; }"));
  staleNotice->hide();
  titrationLayout->addWidget(staleNotice);
  titrationPlot = new speciation::TitrationPlot(titrationTab);
  titrationLayout->addWidget(titrationPlot, 1);
  measuredOverlay = std::make_unique<speciation::MeasuredOverlay>(*titrationPlot);
  residualPlot = new speciation::ResidualPlot(titrationTab);
  residualPlot->setMaximumHeight(180);
  residualPlot->hide();
  titrationLayout->addWidget(residualPlot);
  // The readout keeps its line when empty, so that the chart does not jump as the pointer moves.
  titrationReadout = new QLabel(QStringLiteral(" "), titrationTab);
  titrationReadout->setObjectName(QStringLiteral("titrationReadout"));
  titrationLayout->addWidget(titrationReadout);
  tabs->addTab(titrationTab, QStringLiteral("Titration"));
  // Created once the plot, the overlay and the residual chart exist, since all three are
  // dereferenced here. The function handed over reads the chosen class at the moment it is called,
  // so a later choice is seen.
  measuredFit_ = std::make_unique<speciation::MeasuredFit>(
      speciation::MeasuredFit::Window{this, titration_, *titrationPlot,
                                      [this] {
                                        // Entry 0 stands for every class, so class n sits at entry
                                        // n + 1: entry 3 gives class 2, while entry 0, or -1 for
                                        // an empty chooser, gives no class.
                                        const int chosen = classChooser->currentIndex() - 1;
                                        return chosen >= 0 ? std::optional(chosen) : std::nullopt;
                                      },
                                      *measuredOverlay, *residualPlot, fitPanel, invertPanel});

  BuildMenus();

  connect(drawButton, &QPushButton::clicked, this, [this] { RunHandler([this] { DrawTitration(); }); });
  connect(resetViewButton, &QPushButton::clicked, this, [this] { ResetView(); });
  connect(chosenSpeciesField, &QLineEdit::editingFinished, this,
          [this] { RunHandler([this] { ShowCurvesForChosenSpecies(); }); });
  // The end of the range follows B and V while it still is the whole range the window wrote.
  auto followRange = [this] {
    // Compares texts, not numbers. With B = 2 and V = 2 the window wrote the end as 4; when B
    // becomes 3 and the field still holds that text, it becomes 6. Had the user typed 3 instead,
    // it would stay 3.
    if (toField->text() == wholeRange_) WriteWholeRange();
  };
  connect(branchesField, &QSpinBox::valueChanged, this, followRange);
  connect(unitsField, &QSpinBox::valueChanged, this, followRange);
  // Connected after followRange. Qt calls slots in the order of connection, so when B or V
  // changes, the end of the range is already rewritten when the settings are compared.
  for (QSpinBox* field : {moleculesField, branchesField, unitsField, stepsField, samplesField}) {
    connect(field, &QSpinBox::valueChanged, this, [this] { UpdateStaleNotice(); });
  }
  for (QLineEdit* field : {fromField, toField}) {
    connect(field, &QLineEdit::textChanged, this, [this] { UpdateStaleNotice(); });
  }
  connect(modelPanel, &speciation::ModelPanel::Changed, this, [this] { UpdateStaleNotice(); });
  // At the electrode its potential sets the charge: the TN_Rad range waits.
  connect(modelPanel, &speciation::ModelPanel::RegimeChanged, this,
          [this] { SetTitrationFieldsEnabled(!TitrationRunning()); });
  connect(titrationPlot, &speciation::TitrationPlot::ReadoutChanged, this, [this](const QString& readout) {
    titrationReadout->setText(readout.isEmpty() ? QStringLiteral(" ") : readout);
  });
  // Both charts of the series tab write to the same label; the stack shows one of them at a time.
  connect(seriesPlot, &speciation::SeriesPlot::ReadoutChanged, this,
          [this](const QString& readout) { seriesReadout->setText(readout); });
  connect(quantityPlot, &speciation::QuantityPlot::ReadoutChanged, this,
          [this](const QString& readout) { seriesReadout->setText(readout); });
  // The signal activated comes only from a choice by the user, not from setCurrentIndex.
  // ShowSeriesView and ShowTitrationQuantity set the choosers themselves, and with
  // currentIndexChanged they would call themselves again.
  connect(seriesViewChooser, &QComboBox::activated, this,
          [this](int index) { RunHandler([this, index] { ShowSeriesView(static_cast<SeriesView>(index)); }); });
  connect(quantityChooser, &QComboBox::activated, this,
          [this](int index) { RunHandler([this, index] { ShowTitrationQuantity(speciation::kQuantities[index]); }); });
  // Entry 0 becomes -1, which means every class; entry 4 becomes class 3.
  connect(classChooser, &QComboBox::activated, this, [this](int index) {
    RunHandler([this, index] { ShowTitrationQuantity(titrationPlot->ShownQuantity(), index - 1); });
  });
  // The last part is the writing of the file, so it is left out of the count shown: with 5 parts
  // the user reads "part 1 of 4" to "part 4 of 4", then the line about the PNG file.
  pictureRunner_.SetRunWording([](int part, int parts) {
    return part < parts ? QStringLiteral("Drawing the picture: part %1 of %2").arg(part).arg(parts - 1)
                        : QStringLiteral("Writing the PNG file");
  });

  // Needs both tabs, the charts and the table model, hence last. Without a series it hides the
  // series tab, so a new window starts on the titration.
  ShowLastSeries();
}

// Defined here, where MeasuredOverlay and MeasuredFit are complete types, as deleting them through
// their smart pointers requires.
SpeciationWindow::~SpeciationWindow() = default;

// Creates the actions and keeps them as members. The picture, data and reset entries sit directly
// on the menu bar and act on whichever tab is current when they are triggered; the File and Data
// entries concern the titration.
void SpeciationWindow::BuildMenus() {
  QMenu* fileMenu = menuBar()->addMenu(QStringLiteral("&File"));
  openProjectAction = fileMenu->addAction(QStringLiteral("&Open project..."));
  saveProjectAction = fileMenu->addAction(QStringLiteral("&Save project..."));
  connect(openProjectAction, &QAction::triggered, this, [this] { RunHandler([this] { OpenProject(); }); });
  connect(saveProjectAction, &QAction::triggered, this, [this] { RunHandler([this] { SaveProject(); }); });
  exportPictureAction = menuBar()->addAction(QStringLiteral("Export &picture..."));
  exportDataAction = menuBar()->addAction(QStringLiteral("Export &data..."));
  resetViewAction = menuBar()->addAction(QStringLiteral("&Reset view"));
  connect(resetViewAction, &QAction::triggered, this, [this] { ResetView(); });
  connect(exportPictureAction, &QAction::triggered, this, [this] { RunHandler([this] { ExportPicture(); }); });
  connect(exportDataAction, &QAction::triggered, this, [this] { RunHandler([this] { ExportData(); }); });
  QMenu* dataMenu = menuBar()->addMenu(QStringLiteral("D&ata"));
  importMeasuredAction = dataMenu->addAction(QStringLiteral("&Import measured data..."));
  fitAction = dataMenu->addAction(QStringLiteral("&Fit..."));
  invertAction = dataMenu->addAction(QStringLiteral("In&vert..."));
  connect(importMeasuredAction, &QAction::triggered, this, [this] { RunHandler([this] { ImportMeasuredData(); }); });
  connect(fitAction, &QAction::triggered, this, [this] { RunHandler([this] { OpenFitPanel(); }); });
  connect(invertAction, &QAction::triggered, this, [this] { RunHandler([this] { OpenInvertPanel(); }); });
}

// Takes the parameters of the main window over into the fields, draws the theory for them and
// brings the window to the front. While a Monte Carlo titration runs, the fields and the chart are
// left alone, because its points still arrive for the titration drawn before.
void SpeciationWindow::Open() {
  if (!TitrationRunning()) {
    const SimulationParameters parameters = mainWindowParameters_();
    moleculesField->setValue(parameters.shape.molecules);
    branchesField->setValue(parameters.shape.branches);
    unitsField->setValue(parameters.shape.units);
    // Written by the window itself, so with the user's decimal separator, as the main window's TN_Rad.
    fromField->setText(QString::fromStdString(FormatReal(0)));
    // Called outright, after B and V are set: followRange would keep an end that the user had
    // typed, and does not run at all when B and V are unchanged.
    WriteWholeRange();
    stepsField->setValue(kDefaultSteps);
    samplesField->setValue(parameters.SamplingPoints);
    // Only the theory: the runs per point are filled in, but the Monte Carlo points wait until the
    // user presses Draw.
    RunHandler([this] { DrawTheory(); });
  }
  ShowLastSeries();
  show();
  // An already visible window may lie behind others or be without focus; show alone would not
  // change that.
  raise();
  activateWindow();
}

// ShowLastSeries moves to the series tab only when that tab newly appears. This covers the other
// case, where the tab was there already but the titration was in front. Without a series the
// window stays on the titration.
void SpeciationWindow::OpenSeries() {
  Open();
  if (SeriesTabShown()) tabs->setCurrentWidget(seriesTab);
}

void SpeciationWindow::WriteWholeRange() {
  // Written by the window itself, so with the user's decimal separator, as the main window's TN_Rad.
  wholeRange_ =
      QString::fromStdString(FormatReal(static_cast<long double>(branchesField->value()) * unitsField->value()));
  // The same text is kept in wholeRange_, so that followRange can later tell an untouched end from
  // one the user typed. For B = 10 and V = 3 both hold the text for 30.
  toField->setText(wholeRange_);
}

// Tells whether the tab is available to the user, not whether it is the current one.
bool SpeciationWindow::SeriesTabShown() const { return tabs->isTabVisible(tabs->indexOf(seriesTab)); }

// Rebuilds the series tab from the state: the rows, then the caption, then the chart and the table
// through ShowSeriesView, which reads both. It runs at construction, at each Open and when a
// series finishes, so it has to cope with no series at all.
void SpeciationWindow::ShowLastSeries() {
  const int index = tabs->indexOf(seriesTab);
  // Both are needed: the statistics fill the rows, and the parameters belong to that series,
  // whatever the fields of the main window say by now.
  if (state_.seriesStatistics.empty() || !state_.seriesParameters) {
    seriesRows_.clear();
    tabs->setTabVisible(index, false);
    tabs->setCurrentWidget(titrationTab);
    return;
  }
  const SimulationParameters& parameters = *state_.seriesParameters;
  const theory::QuantityExpectation expected = theory::ExpectedQuantities(parameters.shape, parameters.TN_Rad);
  if (!expected.refusal) {
    // Means, sigmas and z from the exact counts of every run, divided once.
    seriesRows_ = theory::CompareQuantities(expected, state_.seriesCounts, parameters.shape);
  } else {
    seriesRows_.clear();
    // The series ran, so the theory has no reason to refuse; show the series alone all the same.
    for (const RowStatistics& row : state_.seriesStatistics) {
      theory::ComparedQuantity alone;
      alone.expected.label = row.label;
      alone.measured = theory::MeasuredRow{row.mean, row.sigma, 0};
      seriesRows_.push_back(std::move(alone));
    }
  }
  seriesCaptionText_ = speciation::SeriesCaption(parameters);
  std::vector<theory::ComparedQuantity> runTableRows;
  // The species chart gets only the quantities of the run table, while seriesRows_ keeps them all
  // for the other views and the table.
  for (const theory::ComparedQuantity& row : seriesRows_) {
    if (sweep::IsRunTableQuantity(row.expected.quantity)) runTableRows.push_back(row);
  }
  seriesPlot->ShowSeries(runTableRows);
  // Applies the current view again, so that a new series keeps the user's choice of view but
  // replaces its chart, caption and numbers.
  ShowSeriesView(ShownSeriesView());
  const bool wasShown = tabs->isTabVisible(index);
  tabs->setTabVisible(index, true);
  // Jumps to the tab only when it appears. A further series that ends while the user looks at the
  // titration updates the tab in the background.
  if (!wasShown) tabs->setCurrentWidget(seriesTab);
}

SpeciationWindow::SeriesView SpeciationWindow::ShownSeriesView() const {
  // A chooser without a selection reports -1; it is taken as entry 0.
  return static_cast<SeriesView>(std::max(0, seriesViewChooser->currentIndex()));
}

// Shows one view in the chooser, chart, caption and table together. Both the user's choice and
// ShowLastSeries come through here, so the four cannot drift apart.
void SpeciationWindow::ShowSeriesView(SeriesView view) {
  seriesViewChooser->setCurrentIndex(static_cast<int>(view));
  const SeriesViewContent& content = ContentOf(view);
  QString caption = seriesCaptionText_;
  // The species chart already has its rows from ShowLastSeries and needs only its caption and
  // view. The other three views share quantityPlot, which is therefore filled again at each
  // change.
  if (view == SeriesView::kSpecies) {
    seriesPlot->SetCaption(caption);
    seriesPlot->ResetView();
    seriesCharts->setCurrentWidget(seriesPlot);
  } else {
    const theory::Quantity distribution = content.table.front();
    std::vector<theory::ComparedQuantity> classes;
    for (const theory::ComparedQuantity& row : seriesRows_) {
      if (row.expected.quantity == distribution) classes.push_back(row);
      // The spins and the pairs state their mean per molecule.
      if (content.table.size() > 1 && row.expected.quantity == content.table[1]) {
        caption += QLatin1Char('\n') + speciation::MeanStatement(row);
      }
    }
    quantityPlot->ShowQuantity(distribution, classes);
    quantityPlot->SetCaption(caption);
    seriesCharts->setCurrentWidget(quantityPlot);
  }
  seriesCaption->setText(caption);
  seriesModel->SetRows(seriesRows_, content.table);
  // At most 125 rows: measuring them all is cheap, and the numbers are shown in full.
  seriesTable->resizeColumnsToContents();
  // The line described a point of the chart shown before.
  seriesReadout->clear();
}

// Collects the fields without checking them: the range stays text. The result serves both to
// compute a titration and to tell whether the chart still matches the fields.
TitrationSettings SpeciationWindow::ReadTitrationSettings() const {
  TitrationSettings settings;
  settings.shape.molecules = moleculesField->value();
  settings.shape.branches = branchesField->value();
  settings.shape.units = unitsField->value();
  settings.from = fromField->text().toStdString();
  settings.to = toField->text().toStdString();
  settings.steps = stepsField->value();
  settings.samples = samplesField->value();
  settings.model = modelPanel->Settings();
  // The range fields keep their text while the potential sets the charge. Clearing it here keeps a
  // leftover range from counting: 0 to 4 and 0 to 6 then give equal settings, and the chart is not
  // called out of date for it.
  if (settings.model.OverPotential()) settings.from = settings.to = std::string{};
  return settings;
}

std::optional<Titration> SpeciationWindow::ComputeTheory() {
  return titrationRun_.ComputeTheory(ReadTitrationSettings());
}

// Computes and shows the theory for the fields, and returns true only if the Monte Carlo points
// may follow. It replaces titration_, whose points a running titration fills by index, so callers
// first make sure that none runs.
bool SpeciationWindow::DrawTheory() {
  std::optional<Titration> theory = ComputeTheory();
  // The former titration and its chart stay as they were.
  if (!theory) return false;
  titration_ = std::move(*theory);
  // Without the theory of the branches, spins and pairs (cancelled), the species are shown, and the
  // Monte Carlo points wait for another Draw.
  const bool cancelled = !sweep::IsRunTableQuantity(titrationPlot->ShownQuantity()) && !CompleteTitrationQuantities();
  if (cancelled) {
    titrationPlot->SetQuantity(theory::Quantity::kMoleculesByRadicals, std::nullopt);
    quantityChooser->setCurrentIndex(QuantityIndex(theory::Quantity::kMoleculesByRadicals));
    classChooser->setCurrentIndex(0);
  }
  // The chooser must be refilled before its index is read: the new shape may have fewer classes,
  // and a class that no longer exists falls back to entry 0. The row for chosen k depends on that
  // index too.
  FillClassChooser();
  UpdateChosenSpeciesRow();
  titrationPlot->SetQuantity(titrationPlot->ShownQuantity(), classChooser->currentIndex() > 0
                                                                 ? std::optional(classChooser->currentIndex() - 1)
                                                                 : std::nullopt);
  titrationPlot->ShowTitration(titration_);
  ShowTitrationCaption();
  UpdateStaleNotice();
  return !cancelled;
}

bool SpeciationWindow::CompleteTitrationQuantities() {
  return titrationRun_.CompleteQuantities(titration_, completeQuantities);
}

// Lists the classes of the quantity that the plot shows, so a caller that changes the quantity has
// to tell the plot first.
void SpeciationWindow::FillClassChooser() {
  const theory::Quantity quantity = titrationPlot->ShownQuantity();
  // Read before clear, which drops the selection.
  const int kept = classChooser->currentIndex();
  classChooser->clear();
  if (speciation::IsMeanPerMolecule(quantity)) {
    classChooser->addItem(QStringLiteral("The mean (no classes)"));
    classChooser->setEnabled(false);
    return;
  }
  classChooser->addItem(QStringLiteral("Every class"));
  // One point is enough: the whole titration has one shape, so the labels are taken from the
  // first. Before anything is drawn the list holds only the entry for every class.
  if (!titration_.points.empty()) {
    const std::vector<theory::ComparedQuantity>& rows = titration_.points.front().quantities;
    for (int row : speciation::RowsOf(rows, quantity)) {
      classChooser->addItem(speciation::ShortLabel(rows[static_cast<std::size_t>(row)].expected));
    }
  }
  // Keeps the position if it still exists: entry 5 survives in a list of 8 entries, but becomes
  // entry 0 in a list of 4.
  classChooser->setCurrentIndex(kept > 0 && kept < classChooser->count() ? kept : 0);
  // Also undoes the disabling done for a mean, unless a running titration holds the fields.
  classChooser->setEnabled(!TitrationRunning());
}

void SpeciationWindow::UpdateChosenSpeciesRow() {
  // The field makes sense only when all three hold: the species are shown, no single class is
  // picked, and there are more species than the plot draws as separate curves.
  chosenSpeciesRow->setVisible(titrationPlot->ShownQuantity() == theory::Quantity::kMoleculesByRadicals &&
                               classChooser->currentIndex() <= 0 &&
                               titration_.SpeciesCount() > speciation::TitrationPlot::kMostCurves);
}

// Switches the chart to a quantity and one of its classes; a negative class number means every
// class. Menus of choice, plot and readout are brought in line here, both for the user's choice
// and for a project just opened.
void SpeciationWindow::ShowTitrationQuantity(theory::Quantity quantity, int classNumber) {
  quantityChooser->setCurrentIndex(QuantityIndex(quantity));
  const bool sameQuantity = quantity == titrationPlot->ShownQuantity();
  // The laws of the branches, spins and pairs are computed when first asked for; without them
  // (cancelled), the chart stays as it was.
  if (!sweep::IsRunTableQuantity(quantity) && !CompleteTitrationQuantities()) {
    // Puts the chooser back to what the plot still shows, as the new entry was selected before the
    // computation was cancelled.
    quantityChooser->setCurrentIndex(QuantityIndex(titrationPlot->ShownQuantity()));
    return;
  }
  // Told to the plot first because FillClassChooser asks the plot for the quantity. The class
  // follows below, once the list is there to check it against.
  titrationPlot->SetQuantity(quantity, std::nullopt);
  // Another quantity starts with every class; a class of this one is chosen as asked.
  if (!sameQuantity) classChooser->setCurrentIndex(0);
  FillClassChooser();
  // With 6 entries, class 2 selects entry 3. Class 7 would need entry 8, which is not there, so
  // every class is shown, as for -1.
  classChooser->setCurrentIndex(classNumber >= 0 && classNumber + 1 < classChooser->count() ? classNumber + 1 : 0);
  const int chosen = classChooser->currentIndex() - 1;
  titrationPlot->SetQuantity(
      quantity, chosen >= 0 && !speciation::IsMeanPerMolecule(quantity) ? std::optional(chosen) : std::nullopt);
  UpdateChosenSpeciesRow();
  titrationPlot->ShowTitration(titration_);
  titrationReadout->setText(QStringLiteral(" "));
}

bool SpeciationWindow::TitrationIsStale() const { return !(ReadTitrationSettings() == titration_.settings); }

void SpeciationWindow::UpdateStaleNotice() {
  // The window fills its fields one by one when it opens; only a drawn titration can be stale.
  staleNotice->setVisible(!titration_.points.empty() && TitrationIsStale());
}

QString SpeciationWindow::TitrationCaption() const { return speciation::TitrationCaption(titration_); }

void SpeciationWindow::ShowTitrationCaption() { titrationPlot->SetCaption(TitrationCaption()); }

// Draws the theory first and then, if runs are asked for, starts the Monte Carlo points on top of
// it. It returns while those are still being computed.
void SpeciationWindow::DrawTitration() {
  if (TitrationRunning()) return;
  const int samples = samplesField->value();
  // Checked before anything is drawn, so a refused number leaves the chart untouched. With a
  // minimum of 3, as the tooltip states, 1 and 2 are refused here.
  if (samples > 0 && samples < kMinSamplingPoints) {
    ShowRefusalMessage(QStringLiteral("Runs per point: 0 to draw the theory only, or %1 .. %2")
                           .arg(kMinSamplingPoints)
                           .arg(kMaxSamplingPoints));
    return;
  }
  // The runs need the titration that DrawTheory has just stored; without it, or after a cancelled
  // computation, they are not started.
  if (!DrawTheory() || samples == 0) return;
  StartMonteCarlo();
}

// Hands over the drawn titration. PointFinished puts each result into titration_ as it arrives,
// and TitrationFinished closes the run.
void SpeciationWindow::StartMonteCarlo() {
  titrationRun_.StartMonteCarlo(
      titration_, sweepPoints,
      [this](std::size_t point, sweep::PointResult result) { PointFinished(point, std::move(result)); },
      [this](ActionOutcome outcome, const QString& message, const std::optional<std::string>& refusal) {
        TitrationFinished(outcome, message, refusal);
      });
}

void SpeciationWindow::PointFinished(std::size_t point, sweep::PointResult result) {
  // The rows and quantities are copied out before the result is moved into the point. With the
  // move first, the copies would be taken from an emptied result.
  titration_.points[point].monteCarlo = result.rows;
  titration_.points[point].quantities = result.quantities;
  titration_.points[point].series = std::move(result);
  titrationPlot->ShowMonteCarloPoints(titration_);
  ShowTitrationCaption();
}

// Ends a run however it went: points that have arrived stay in the chart, and the fields are
// released before an error is shown. A cancelled run gives no error message.
void SpeciationWindow::TitrationFinished(ActionOutcome outcome, const QString& message,
                                         const std::optional<std::string>& refusal) {
  if (refusal) ShowRefusalMessage(QString::fromStdString(*refusal));
  SetTitrationFieldsEnabled(true);
  ShowTitrationCaption();
  if (outcome == ActionOutcome::kResourceFailed || outcome == ActionOutcome::kFailed) ShowErrorMessage(message);
}

void SpeciationWindow::CancelTitration() { titrationRun_.Cancel(); }

// Switches all fields together, then takes back the exceptions: the range at the electrode, and
// the class chooser for a mean. The exceptions must come last, or the loop would enable those
// fields again.
void SpeciationWindow::SetTitrationFieldsEnabled(bool enabled) {
  for (QWidget* field :
       std::initializer_list<QWidget*>{moleculesField, branchesField, unitsField, fromField, toField, stepsField,
                                       samplesField, drawButton, chosenSpeciesField, quantityChooser, classChooser}) {
    field->setEnabled(enabled);
  }
  modelPanel->SetFieldsEnabled(enabled);
  // At the electrode its potential sets the charge, not TN_Rad.
  for (QLineEdit* field : {fromField, toField}) field->setEnabled(enabled && !modelPanel->Settings().OverPotential());
  if (enabled && speciation::IsMeanPerMolecule(titrationPlot->ShownQuantity())) classChooser->setEnabled(false);
}

void SpeciationWindow::ShowCurvesForChosenSpecies() {
  std::vector<int> chosen;
  // The limit comes from the titration drawn, not from the fields, which may have been changed
  // since.
  const int sitesPerMolecule = titration_.settings.shape.Sites();
  // Spaces, commas and semicolons count alike, also several in a row: "0, 10;60" gives 0, 10 and
  // 60. An empty field gives an empty list, which brings back the colour map.
  static const QRegularExpression kSeparators(QStringLiteral("[\\s,;]+"));
  for (const QString& part : chosenSpeciesField->text().split(kSeparators, Qt::SkipEmptyParts)) {
    bool isNumber = false;
    const int k = part.toInt(&isNumber);
    // One bad entry refuses the whole list and leaves the chart alone. Text such as "1.5" fails
    // the conversion to a whole number.
    if (!isNumber || k < 0 || k > sitesPerMolecule) {
      ShowRefusalMessage(
          QStringLiteral("'%1' is not a number of reduced units from 0 to %2").arg(part).arg(sitesPerMolecule));
      return;
    }
    chosen.push_back(k);
  }
  titrationPlot->ShowCurvesFor(chosen, titration_);
}

QCustomPlot& SpeciationWindow::ShownPlot() {
  // The cast holds because both pages of the stack are plots; a page of another kind would need
  // its own case here.
  if (tabs->currentWidget() == seriesTab) return *static_cast<QCustomPlot*>(seriesCharts->currentWidget());
  return *titrationPlot;
}

void SpeciationWindow::ResetView() {
  // Resets both series charts, so the one hidden by the current view is also back at its full
  // range when it is chosen next.
  if (tabs->currentWidget() == seriesTab) {
    seriesPlot->ResetView();
    quantityPlot->ResetView();
  } else {
    titrationPlot->ResetView();
  }
}

// Writes the chart of the current tab with its caption. A PDF is written before the function
// returns; a PNG is drawn by pictureRunner_, and a further export is ignored until that has ended.
void SpeciationWindow::ExportPicture() {
  if (PictureExportRunning()) return;
  const std::optional<PictureChoice> choice = pictureDialog(this);
  if (!choice) return;
  QCustomPlot& plot = ShownPlot();
  const QString caption = tabs->currentWidget() == seriesTab ? seriesCaption->text() : TitrationCaption();
  if (choice->pdf) {
    speciation::WriteChosenFile(choice->fileName, speciation::PdfPicture(plot, caption));
    return;
  }
  // Recorded here, drawn at the chosen resolution and written on the worker thread.
  auto drawing = std::make_shared<const speciation::PlotDrawing>(speciation::RecordDrawing(plot, caption));
  // The worker uses only the recording and copies of the choice, never the plot, so the user can
  // go on changing the chart. The shared pointer keeps the recording alive until the work is done.
  pictureRunner_.Start(
      [drawing, fileName = choice->fileName, dotsPerInch = choice->dotsPerInch](ActionMonitor& monitor) {
        speciation::WriteChosenFile(fileName, speciation::PngPicture(*drawing, dotsPerInch, monitor));
      },
      [](ActionOutcome outcome, const QString& message) {
        if (outcome == ActionOutcome::kResourceFailed || outcome == ActionOutcome::kFailed) ShowErrorMessage(message);
      });
}

void SpeciationWindow::ExportData() {
  const QString fileName = dataDialog(this);
  if (fileName.isEmpty()) return;
  std::string csv;
  if (tabs->currentWidget() == seriesTab) {
    // Without the parameters of a series there is nothing to write, and no file is created.
    if (!state_.seriesParameters) return;
    csv =
        speciation::SeriesDataCsv(state_, ShownSeriesView() == SeriesView::kSpecies ? nullptr : &seriesModel->Shown());
  } else {
    csv = speciation::TitrationDataCsv(titration_);
  }
  speciation::WriteChosenFile(fileName, QByteArray::fromStdString(csv));
}

// Refuses before asking for a file, so that the data under a running fit are not replaced.
void SpeciationWindow::ImportMeasuredData() {
  if (measuredFit_->FitRunning()) {
    ShowRefusalMessage(QStringLiteral("A fit is running: wait for it, or cancel it, before importing other data"));
    return;
  }
  const QString fileName = measuredDataDialog(this);
  if (fileName.isEmpty()) return;
  // encodeName turns the name into the bytes the file system expects. The titration comes to the
  // front only if the import succeeded.
  if (measuredFit_->Import(QFile::encodeName(fileName).toStdString())) tabs->setCurrentWidget(titrationTab);
}

const std::optional<fit::MeasuredData>& SpeciationWindow::MeasuredDataShown() const { return measuredFit_->Measured(); }

const std::string& SpeciationWindow::MeasuredDataPath() const { return measuredFit_->MeasuredPath(); }

void SpeciationWindow::ShowMeasuredData(std::optional<fit::MeasuredData> measured, std::string path) {
  measuredFit_->ShowMeasuredData(std::move(measured), std::move(path));
}

speciation::FitPanel& SpeciationWindow::EnsureFitPanel() { return measuredFit_->EnsureFitPanel(); }

void SpeciationWindow::OpenFitPanel() { measuredFit_->OpenFitPanel(); }

void SpeciationWindow::ShowFit(const fit::FitProblem& problem, const speciation::FitOutcome& outcome) {
  measuredFit_->ShowFit(problem, outcome);
}

void SpeciationWindow::OpenInvertPanel() { measuredFit_->OpenInvertPanel(); }

void SpeciationWindow::SaveProject() {
  if (titration_.points.empty()) {
    ShowRefusalMessage(QStringLiteral("Draw a titration first: the project keeps the picture shown"));
    return;
  }
  const QString fileName = projectSaveDialog(this);
  if (fileName.isEmpty()) return;
  const int chosen = classChooser->currentIndex() - 1;
  // Saves what is drawn, not what the fields say: changes not yet drawn are left out. The fit
  // panel may not exist yet, and then no fit is saved.
  const files::Project project =
      speciation::ProjectOf(titration_, titrationPlot->ShownQuantity(),
                            chosen >= 0 ? std::optional(chosen) : std::nullopt, measuredFit_->Measured(),
                            measuredFit_->MeasuredPath(), fitPanel != nullptr ? fitPanel->LastOutcome() : std::nullopt);
  speciation::WriteChosenProject(project, fileName);
}

// Rebuilds a saved picture in steps that depend on each other: the fields, the titration drawn
// from them, the quantity and class, the measured data and last the fit. A running titration or
// fit is refused first, since both work on what would be replaced.
void SpeciationWindow::OpenProject() {
  if (TitrationRunning() || measuredFit_->FitRunning()) {
    ShowRefusalMessage(
        QStringLiteral("Wait for the titration or the fit to end, or cancel it, before opening a project"));
    return;
  }
  const QString fileName = projectOpenDialog(this);
  if (fileName.isEmpty()) return;
  const std::optional<files::Project> read = speciation::ReadChosenProject(fileName);
  // Nothing has been changed up to here, so a file that yields no project leaves the window as it
  // was.
  if (!read) return;
  const files::Project& project = *read;
  tabs->setCurrentWidget(titrationTab);
  ShowTitrationSettings(speciation::TitrationSettingsOf(project));
  // Reads the settings back from the fields just filled. If the project asks for runs, their
  // points arrive later, while the steps below go on.
  DrawTitration();
  // A refusal of the titration has been shown; the fields keep what the project asked for.
  if (TitrationIsStale()) return;
  // Comes after drawing, because the list of classes is made from the titration's points. A
  // project without a class passes -1, every class.
  ShowTitrationQuantity(project.view.quantity, project.view.classNumber.value_or(-1));
  if (project.datasets.empty()) {
    // Clears data left from before, which do not belong to this project.
    ShowMeasuredData(std::nullopt, {});
    return;
  }
  // The window shows one set of data, the first of the project.
  ShowMeasuredData(project.datasets.front().data, project.datasets.front().path);
  if (!project.fit) return;
  // The results as they were found, not fitted again.
  measuredFit_->ShowFoundFit(speciation::DrawnFitOf(project), speciation::FitOutcomeOf(project));
}

// Writes saved settings into the fields without drawing; what changes on the way is at most the
// notice that the chart is out of date.
void SpeciationWindow::ShowTitrationSettings(const TitrationSettings& settings) {
  // B and V first: the end of the range follows them while it is the whole range the window wrote.
  branchesField->setValue(settings.shape.branches);
  unitsField->setValue(settings.shape.units);
  moleculesField->setValue(settings.shape.molecules);
  // At the electrode the TN_Rad range is not used, and the fields keep theirs.
  if (!settings.model.OverPotential()) {
    // Written after B and V, so that the project's own end of the range replaces whatever
    // followRange wrote for them.
    fromField->setText(QString::fromStdString(settings.from));
    toField->setText(QString::fromStdString(settings.to));
  }
  stepsField->setValue(settings.steps);
  samplesField->setValue(settings.samples);
  const sweep::ModelSettings& model = settings.model;
  // The regime is chosen first; after that only the fields it uses are filled, and the others keep
  // their text.
  modelPanel->ChooseRegime(model.regime);
  if (model.UsesEnergies()) {
    modelPanel->pairingField->setText(QString::fromStdString(model.pairing));
    modelPanel->interactionField->setText(QString::fromStdString(model.interaction));
    modelPanel->temperatureField->setText(QString::fromStdString(model.temperature));
  }
  if (model.OverPotential()) {
    modelPanel->formalPotentialField->setText(QString::fromStdString(model.formalPotential));
    modelPanel->potentialFromField->setText(QString::fromStdString(model.potentialFrom));
    modelPanel->potentialToField->setText(QString::fromStdString(model.potentialTo));
  }
}

void SpeciationWindow::closeEvent(QCloseEvent* event) {
  // Closing only hides the window, so work begun from it would otherwise go on unseen. The window
  // can be opened again later.
  CancelTitration();
  CancelPictureExport();
  // The pointer is null until a fit panel has been made.
  if (fitPanel != nullptr) fitPanel->close();
  QMainWindow::closeEvent(event);
}

}  // namespace mvsim::ui
