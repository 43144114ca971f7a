// SPDX-License-Identifier: GPL-3.0-or-later
// mvsim: start-up of the windows. The simulation state comes first, then the remembered save folder,
// then the main window, the notes window and the Monte Carlo window (the last two hidden); the
// program runs until the main window is closed, or SIGINT or SIGTERM closes the windows.
#include <QLocale>

#include <csignal>

#include "app/CloseOnSignal.h"
#include "app/DisplayConnection.h"
#include "app/ProgramIdentity.h"
#include "core/NumberText.h"
#include "core/SimulationState.h"
#include "files/Report.h"
#include "ui/ProgramWindows.h"
#include "ui/app/Application.h"
#include "ui/app/ErrorReporting.h"
#include "ui/widgets/Fonts.h"

namespace {

// Real numbers are written and read with the user's decimal separator; one the core cannot hold as
// a single ASCII character falls back to the full stop.
void UseUsersDecimalSeparator() {
  const QString separator = QLocale::system().decimalPoint();
  const bool usable = separator.size() == 1 && separator.front().unicode() < 0x80;
  mvsim::SetDecimalSeparator(usable ? static_cast<char>(separator.front().unicode()) : '.');
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto status = mvsim::app::AnswerInformationOption(argc, argv)) return *status;
  mvsim::SimulationState state;
  mvsim::app::DisplayConnection displayConnection;
  mvsim::ui::Application application(argc, argv);
  displayConnection.Connected();
  mvsim::app::UseDesktopIdentity();
  mvsim::ui::InstallFontSubstitutions();
  UseUsersDecimalSeparator();
  mvsim::files::LoadSavedDirectory(state);
  mvsim::app::CloseOnSignal closeOnSignal;
  // A report beyond the file size limit fails as a full disk does, instead of ending the program.
  std::signal(SIGXFSZ, SIG_IGN);

  mvsim::ui::ProgramWindows windows(state);
  windows.mainWindow.show();
  return closeOnSignal.ExitStatus(application.exec());
}
