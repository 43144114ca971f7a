// mvsim_screenshot: starts the windows as mvsim does, runs the three stages with the default values
// — reduce, analyse, Monte Carlo — and writes pictures of the windows as PNG files into the folder
// named on its command line, then pictures of the speciation window. scripts/screenshot runs it
// under a virtual X display.
#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QThread>

#include <cstdio>

#include "core/SimulationState.h"
#include "files/Report.h"
#include "ui/widgets/ErrorReporting.h"
#include "ui/widgets/Fonts.h"
#include "ui/widgets/SpinEdit.h"
#include "ui/ProgramWindows.h"

namespace {

void Settle() {
  for (int i = 0; i < 20; ++i) {
    QCoreApplication::processEvents();
    QThread::msleep(10);
  }
}

bool Save(const QPixmap& picture, const QDir& folder, const QString& name) {
  const QString path = folder.filePath(name);
  if (!picture.save(path, "PNG")) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
  }
  std::printf("%s\n", qPrintable(path));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  mvsim::SimulationState state;
  mvsim::ui::Application application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: mvsim_screenshot OUTPUT-FOLDER\n");
    return 2;
  }
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  mvsim::ui::InstallFontSubstitutions();
  mvsim::LoadSavedDirectory(state);

  mvsim::ui::ProgramWindows windows(state);
  mvsim::ui::MainWindow& mainWindow = windows.mainWindow;
  mvsim::ui::NotesWindow& notesWindow = windows.notesWindow;
  mvsim::ui::MonteCarloWindow& monteCarloWindow = windows.monteCarloWindow;
  mainWindow.show();
  Settle();

  mainWindow.reduceButton->click();
  Settle();
  mainWindow.analyzeButton->click();
  Settle();
  mainWindow.monteCarloButton->click();
  Settle();
  mainWindow.notesButton->click();
  Settle();

  bool written = Save(mainWindow.grab(), folder, QStringLiteral("main-window.png"));
  written = Save(monteCarloWindow.grab(), folder, QStringLiteral("monte-carlo-window.png")) && written;
  written = Save(notesWindow.grab(), folder, QStringLiteral("notes-window.png")) && written;

  // The speciation window: the series above through "Plot", the titration of the defaults with its
  // Monte Carlo points, and the colour map of B 12, V 10 as the main window's button opens it.
  mvsim::ui::SpeciationWindow& speciationWindow = windows.speciationWindow;
  monteCarloWindow.plotAction->trigger();
  Settle();
  written = Save(speciationWindow.grab(), folder, QStringLiteral("speciation-series.png")) && written;
  speciationWindow.tabs->setCurrentWidget(speciationWindow.titrationTab);
  speciationWindow.DrawTitration();
  while (speciationWindow.TitrationRunning()) Settle();
  Settle();
  written = Save(speciationWindow.grab(), folder, QStringLiteral("speciation-titration.png")) && written;
  mainWindow.branchesField->setText(QStringLiteral("12"));
  mainWindow.unitsField->setText(QStringLiteral("10"));
  mainWindow.speciationButton->click();
  speciationWindow.tabs->setCurrentWidget(speciationWindow.titrationTab);
  Settle();
  written = Save(speciationWindow.grab(), folder, QStringLiteral("speciation-colour-map.png")) && written;
  return written ? 0 : 1;
}
