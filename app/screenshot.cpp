// mvsim_screenshot: starts the windows as mvsim does, runs the three stages with the default values
// — reduce, analyse, Monte Carlo — and writes pictures of the windows as PNG files into the folder
// named on its command line. scripts/screenshot runs it under a virtual X display.
#include <QDir>
#include <QPushButton>
#include <QThread>

#include <cstdio>

#include "core/SimulationState.h"
#include "files/Report.h"
#include "ui/ErrorReporting.h"
#include "ui/Fonts.h"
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
  mvsim::ui::TForm1& form1 = windows.form1;
  mvsim::ui::TForm2& form2 = windows.form2;
  mvsim::ui::TForm3& form3 = windows.form3;
  form1.show();
  Settle();

  form1.Button1->click();
  Settle();
  form1.Button2->click();
  Settle();
  form1.Button4->click();
  Settle();
  form1.Button3->click();
  Settle();

  bool written = Save(form1.grab(), folder, QStringLiteral("main-window.png"));
  written = Save(form3.grab(), folder, QStringLiteral("monte-carlo-window.png")) && written;
  written = Save(form2.grab(), folder, QStringLiteral("notes-window.png")) && written;
  return written ? 0 : 1;
}
