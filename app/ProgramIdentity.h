// SPDX-License-Identifier: GPL-3.0-or-later
// What the program says about itself: its version and usage on the command line, and the desktop
// entry and icon its windows belong to.
#pragma once

#include <optional>

namespace mvsim::app {

// --version and --help are answered on standard output before any window or display is needed; the
// result is then the exit status. Any other arguments are left to Qt (nullopt).
std::optional<int> AnswerInformationOption(int argc, char** argv);

// Ties the windows to the installed desktop entry (so a desktop shows its name and icon for them) and
// uses the installed icon as the windows' icon when the icon theme has it.
void UseDesktopIdentity();

}  // namespace mvsim::app
