// SPDX-License-Identifier: GPL-3.0-or-later
// The Monte Carlo window.
#include "ui/MonteCarloWindow.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <utility>

#include "files/Report.h"
#include "ui/SpeciationWindow.h"
#include "ui/app/ErrorReporting.h"
#include "ui/widgets/FileDialogs.h"
#include "ui/widgets/Fonts.h"
#include "ui/widgets/StringGrid.h"
#include "ui/widgets/WidgetGeometry.h"

namespace mvsim::ui {

// The question turns overwrite confirmation off, so the name returned may belong to an existing
// file. An empty result means that the user cancelled, which OnSaveTriggered tests for.
QString ShowSaveDialog(QWidget* parent, const QString& offeredName) {
  // Before the first confirmed choice the dialog opens in the remembered save folder.
  const FileQuestion question{
      .title = QString(), .filters = QString(), .offeredName = offeredName, .confirmOverwrite = false};
  return AskForFileToSave(parent, question);
}

// `mainWindowParameters` is a function, not a set of values: it is kept and called at each save.
// The state is held by reference, so the document must outlive this window.
MonteCarloWindow::MonteCarloWindow(ProgramDocument& document, ParameterSource mainWindowParameters, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::WindowStaysOnTopHint),
      saveDialog(&ShowSaveDialog),
      state_(document.State()),
      mainWindowParameters_(std::move(mainWindowParameters)) {
  setObjectName(QStringLiteral("monteCarloWindow"));
  SetUpWindow(this, QStringLiteral("Monte Carlo Method"), QRect(95, 140, 1048, 767), WindowRole::kSecondary);

  auto* client = new QWidget(this);
  // The grids and the label sit on this central widget, not on the window, so their positions
  // count from below the menu bar.
  setCentralWidget(client);
  runGrid = new StringGrid(
      state_.RunTable,
      {.fixedRows = 1, .fixedColumns = 0, .defaultColumnWidth = 100, .rowHeight = 14, .columnWidths = {179}}, client);
  runGrid->setObjectName(QStringLiteral("runGrid"));
  runGrid->setAccessibleName(QStringLiteral("Run table"));
  Place(runGrid, 0, 0, 1031, 425);
  statisticsGrid = new StringGrid(
      state_.StatisticsTable,
      {.fixedRows = 1, .fixedColumns = 0, .defaultColumnWidth = 100, .rowHeight = 14, .columnWidths = {177, 100, 100}},
      client);
  statisticsGrid->setObjectName(QStringLiteral("statisticsGrid"));
  statisticsGrid->setAccessibleName(QStringLiteral("Statistics table"));
  Place(statisticsGrid, 0, 432, 497, 273);
  // Has no text until RefreshGrids fills it.
  sourceLabel = new QLabel(client);
  sourceLabel->setObjectName(QStringLiteral("sourceLabel"));
  Place(sourceLabel, 510, 436, 500, 16);

  // Two commands, straight on the menu bar: the report, and the series as pictures.
  menu = menuBar();
  saveAction = menu->addAction(QStringLiteral("Save"));
  saveAction->setObjectName(QStringLiteral("saveAction"));
  // No wait cursor here: most of the command is the dialog, and writing the report is quick.
  connect(saveAction, &QAction::triggered, this, [this] { RunHandler([this] { OnSaveTriggered(); }); });
  plotAction = menu->addAction(QStringLiteral("Plot"));
  plotAction->setObjectName(QStringLiteral("plotAction"));
  connect(plotAction, &QAction::triggered, this, [this] { RunHandler([this] { OnPlotTriggered(); }); });

  document.KeepCurrent(runGrid);
  document.KeepCurrent(statisticsGrid);
  connect(&document, &ProgramDocument::BusyChanged, this, &MonteCarloWindow::SetActionRunning);
  connect(&document, &ProgramDocument::SeriesFinished, this, &MonteCarloWindow::ShowLastSeries);
}

void MonteCarloWindow::RefreshGrids() {
  runGrid->Refresh();
  statisticsGrid->Refresh();
  // The source is optional and is tested before it is dereferenced. With none recorded the line is
  // emptied, so it cannot go on naming an earlier source.
  sourceLabel->setText(state_.seriesSource
                           ? QStringLiteral("Random source: ") + QString::fromStdString(random::RandomSourceCaption(
                                                                     *state_.seriesSource, state_.philox.seed))
                           : QString());
}

// Refreshes first, so that the window does not come up with the previous series. If it is already
// open, show() has no effect and the other two calls bring it forward.
void MonteCarloWindow::ShowLastSeries() {
  RefreshGrids();
  show();
  raise();
  activateWindow();
}

void MonteCarloWindow::SetActionRunning(bool running) {
  saveAction->setEnabled(!running);
  // The speciation window would read the series while it is being written.
  plotAction->setEnabled(!running);
}

void MonteCarloWindow::OnSaveTriggered() {
  const QString fileName = saveDialog(this, lastFileName_);
  if (fileName.isEmpty()) return;
  // Stored before the report is written, so the next dialog offers this name even if writing
  // fails. The absolute path keeps it valid should the working directory change.
  lastFileName_ = QFileInfo(fileName).absoluteFilePath();
  // encodeName turns the name into the 8-bit form the file system expects. The parameters are
  // fetched here, so the report gets the values the main window shows at the time of saving.
  files::SaveResults(state_, QFile::encodeName(fileName).toStdString(), mainWindowParameters_());
}

void MonteCarloWindow::OnPlotTriggered() {
  // Without a speciation window the command does nothing.
  if (speciation_ != nullptr) speciation_->OpenSeries();
}

}  // namespace mvsim::ui
