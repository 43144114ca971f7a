// SPDX-License-Identifier: GPL-3.0-or-later
// mvsim_window_series: a Monte Carlo series run through the windows as a user runs it — the values
// typed into the main window, the Monte Carlo button clicked, the progress dialog shown — timed
// from the click to the end, so that bench/run-all can set it beside `mvsim-batch series`.
// Usage (no display needed): QT_QPA_PLATFORM=offscreen mvsim_window_series N B V TN_Rad M
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>

#include <cstdio>

#include "core/SimulationState.h"
#include "ui/ProgramWindows.h"
#include "ui/app/Application.h"
#include "ui/app/ErrorReporting.h"
#include "ui/widgets/SpinEdit.h"

int main(int argc, char** argv) {
  mvsim::SimulationState state;
  mvsim::ui::Application application(argc, argv);
  if (argc != 6) {
    std::fprintf(stderr, "usage: mvsim_window_series N B V TN_Rad M\n");
    return 2;
  }
  mvsim::ui::ProgramWindows windows(state);
  mvsim::ui::MainWindow& mainWindow = windows.mainWindow;
  mainWindow.show();
  mainWindow.moleculesField->setText(QString::fromLocal8Bit(argv[1]));
  mainWindow.branchesField->setText(QString::fromLocal8Bit(argv[2]));
  mainWindow.unitsField->setText(QString::fromLocal8Bit(argv[3]));
  mainWindow.electronsField->setText(QString::fromLocal8Bit(argv[4]));
  mainWindow.samplingPointsField->setText(QString::fromLocal8Bit(argv[5]));
  QCoreApplication::processEvents();

  QElapsedTimer clock;
  clock.start();
  mainWindow.monteCarloButton->click();
  // Waits for events as the program's own event loop does: processEvents with a time limit would
  // never wait, and its polling would take a core from the series.
  while (mainWindow.ActionRunning()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  QCoreApplication::processEvents();
  std::printf("series in the windows: %.3f s\n", static_cast<double>(clock.nsecsElapsed()) / 1e9);
  return 0;
}
