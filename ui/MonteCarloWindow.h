// SPDX-License-Identifier: GPL-3.0-or-later
// MonteCarloWindow: the run table and the statistics table of the last series, and the "Save"
// command that writes them as the report. The window follows the document: it shows itself with
// every series that runs to its end.
#pragma once

#include <QMainWindow>
#include <QString>
#include <functional>

#include "core/SimulationState.h"
#include "ui/ParameterSource.h"
#include "ui/ProgramDocument.h"

class QAction;
class QLabel;
class QMenuBar;

namespace mvsim::ui {

class StringGrid;
class SpeciationWindow;

class MonteCarloWindow : public QMainWindow {
  Q_OBJECT

 public:
  // Asks the user for the report's file name, offering `offeredName` (empty before the first
  // confirmed choice); returns the chosen full name, or the empty text when the user cancels.
  using SaveDialog = std::function<QString(QWidget* parent, const QString& offeredName)>;

  // `mainWindowParameters` gives the parameters the report names when it is saved.
  MonteCarloWindow(ProgramDocument& document, ParameterSource mainWindowParameters, QWidget* parent = nullptr);

  // Brings both grids up to date with their tables, and the line that names the series' random
  // source.
  void RefreshGrids();
  // The window in front with the last series, as a finished series shows it.
  void ShowLastSeries();

  // The full name confirmed in the last save dialog, offered by the next one.
  const QString& LastFileName() const { return lastFileName_; }

  void OnSaveTriggered();
  // "Plot": the speciation window on its series tab.
  void OnPlotTriggered();
  void SetSpeciationWindow(SpeciationWindow* speciation) { speciation_ = speciation; }
  // While an action runs, "Save" and "Plot" are disabled: they would read tables being written.
  void SetActionRunning(bool running);

  StringGrid* runGrid{nullptr};
  StringGrid* statisticsGrid{nullptr};
  QMenuBar* menu{nullptr};
  QAction* saveAction{nullptr};
  QAction* plotAction{nullptr};
  // Which random source made the series, e.g. "Random source: classic 32-bit LCG".
  QLabel* sourceLabel{nullptr};
  // Qt's own save dialog: no filter, no default extension, no question before replacing a file.
  // Tests put a stand-in here.
  SaveDialog saveDialog;

 private:
  SimulationState& state_;
  ParameterSource mainWindowParameters_;
  QString lastFileName_;
  SpeciationWindow* speciation_{nullptr};
};

// The save dialog the window uses unless told otherwise.
QString ShowSaveDialog(QWidget* parent, const QString& offeredName);

}  // namespace mvsim::ui
