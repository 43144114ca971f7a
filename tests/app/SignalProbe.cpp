// The program's start-up as app/main.cpp does it, for CloseOnSignalTest: once the windows are up,
// the Monte Carlo window's Save command runs, with Qt's save dialog ("dialog open" is printed when
// it shows) or, with a file name as the argument, saving straight to that file ("saving" is printed
// before). The test sends its signal at that moment.
#include <QApplication>
#include <QTimer>

#include <cstdio>

#include "app/CloseOnSignal.h"
#include "core/SimulationState.h"
#include "files/Report.h"
#include "ui/widgets/ErrorReporting.h"
#include "ui/ProgramWindows.h"

namespace {

void Say(const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  mvsim::SimulationState state;
  mvsim::ui::Application application(argc, argv);
  mvsim::LoadSavedDirectory(state);
  mvsim::app::CloseOnSignal closeOnSignal;

  mvsim::ui::ProgramWindows windows(state);
  windows.mainWindow.show();
  const QString saveTo = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
  if (!saveTo.isEmpty()) {
    windows.monteCarloWindow.saveDialog = [saveTo](QWidget*, const QString&) { return saveTo; };
  }
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&watch] {
    if (QApplication::activeModalWidget() == nullptr) return;
    Say("dialog open");
    watch.stop();
  });
  QTimer::singleShot(0, [&] {
    if (saveTo.isEmpty()) {
      watch.start(20);
    } else {
      Say("saving");
    }
    windows.monteCarloWindow.saveAction->trigger();
  });
  return closeOnSignal.ExitStatus(application.exec());
}
