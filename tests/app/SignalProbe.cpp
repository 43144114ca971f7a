// SPDX-License-Identifier: GPL-3.0-or-later
// The program's start-up as app/main.cpp does it, for CloseOnSignalTest. Once the windows are up it
// does one of these, and prints a line when the test may send its signal:
//   (no argument)     the Monte Carlo window's Save with Qt's save dialog: "dialog open";
//   FILE              the same Save straight to FILE: "saving" before it starts;
//   --refusal-box     "reduce" with TN_Rad above TN_MV: "box open" once the refusal box is up and
//                     the progress dialog's delay has run out with the box still open;
//   --long-series     a series of many minutes: "dialog open" once its progress dialog shows.
// With an action, it also prints "state" and a digest of the simulation state first and once its
// event loop has ended, so that the test sees the state put back.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <string>

#include "app/CloseOnSignal.h"
#include "core/SimulationState.h"
#include "files/Report.h"
#include "tests/core/StateFingerprint.h"
#include "ui/ProgramWindows.h"
#include "ui/actions/ProgressDialog.h"
#include "ui/app/Application.h"
#include "ui/app/ErrorReporting.h"
#include "ui/widgets/SpinEdit.h"

namespace {

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void SayState(const mvsim::SimulationState& state) {
  Say("state " + std::to_string(std::hash<std::string>{}(mvsim::testing::Fingerprint(state))));
}

bool RefusalBoxOpen() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (qobject_cast<QMessageBox*>(window) != nullptr && window->isVisible()) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  mvsim::SimulationState state;
  mvsim::ui::Application application(argc, argv);
  mvsim::files::LoadSavedDirectory(state);
  mvsim::app::CloseOnSignal closeOnSignal;

  mvsim::ui::ProgramWindows windows(state);
  mvsim::ui::MainWindow& mainWindow = windows.mainWindow;
  mainWindow.show();
  const QString what = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
  const bool action = what == QStringLiteral("--refusal-box") || what == QStringLiteral("--long-series");
  if (action) SayState(state);
  // When the moment for the signal has come; checked every few milliseconds.
  std::function<bool()> ready = [] { return QApplication::activeModalWidget() != nullptr; };
  QString readyLine = QStringLiteral("dialog open");
  if (what == QStringLiteral("--refusal-box")) {
    ready = [] {
      if (!RefusalBoxOpen()) return false;
      mvsim::ui::ActionRunner::LetDialogDelaysElapse();
      return true;
    };
    readyLine = QStringLiteral("box open");
  } else if (what == QStringLiteral("--long-series")) {
    ready = [&mainWindow] {
      const mvsim::ui::ProgressDialog* dialog = mainWindow.Runner().Dialog();
      return dialog != nullptr && dialog->isVisible();
    };
  } else if (!what.isEmpty()) {
    windows.monteCarloWindow.saveDialog = [what](QWidget*, const QString&) { return what; };
  }
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (!ready()) return;
    watch.stop();
    // The line comes once what the moment's events bring has happened.
    QTimer::singleShot(0, [&] { Say(readyLine.toStdString()); });
  });
  QTimer::singleShot(0, [&] {
    if (what == QStringLiteral("--refusal-box")) {
      mainWindow.electronsField->setText(QStringLiteral("5"));
      mainWindow.reduceButton->click();
      watch.start(5);
    } else if (what == QStringLiteral("--long-series")) {
      mainWindow.moleculesField->setText(QStringLiteral("10000000"));
      mainWindow.samplingPointsField->setText(QStringLiteral("1000"));
      mainWindow.monteCarloButton->click();
      watch.start(5);
    } else if (what.isEmpty()) {
      watch.start(20);
      windows.monteCarloWindow.saveAction->trigger();
    } else {
      Say("saving");
      windows.monteCarloWindow.saveAction->trigger();
    }
  });
  const int status = closeOnSignal.ExitStatus(application.exec());
  if (action) SayState(state);
  return status;
}
