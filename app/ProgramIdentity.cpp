// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ProgramIdentity.h"

#include <QGuiApplication>
#include <QIcon>
#include <iostream>
#include <string_view>

#include "core/VersionText.h"

namespace mvsim::app {

// Answers the information options from the arguments alone and, separately, gives the windows
// their desktop entry and icon. Arguments are compared whole and in order, so the first match
// decides: "--help --version" prints only the usage.
std::optional<int> AnswerInformationOption(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument{argv[i]};
    if (argument == "--version") {
      std::cout << VersionText("mvsim", MVSIM_VERSION);
      // Flushing here brings a failed write to light, so output lost to a full disk gives status
      // 1.
      return std::cout.flush() ? 0 : 1;
    }
    if (argument == "--help") {
      std::cout << "Usage: mvsim [--help] [--version] [Qt options]\n"
                   "Opens the main window of mvsim: random reduction of multi-site electron acceptors.\n"
                   "The windows need a display; mvsim-batch runs the same computations without one.\n"
                   "See mvsim(1) and mvsim-batch(1).\n";
      return std::cout.flush() ? 0 : 1;
    }
  }
  return std::nullopt;
}

void UseDesktopIdentity() {
  QGuiApplication::setDesktopFileName(QStringLiteral(MVSIM_APP_ID));
  const QIcon icon = QIcon::fromTheme(QStringLiteral(MVSIM_APP_ID));
  // A theme without the icon gives a null one, and the window icon is then left as it was.
  if (!icon.isNull()) QGuiApplication::setWindowIcon(icon);
}

}  // namespace mvsim::app
