// SPDX-License-Identifier: GPL-3.0-or-later
// The project file the user chose in the speciation window ("File > Save project...", "File > Open
// project..."), written and read back; what the window shows of it is speciation/ProjectState.h's.
#pragma once

#include <QString>

#include <optional>

#include "files/ProjectFile.h"

namespace mvsim::ui::speciation {

// Writes `project` to the file the user named; a failure to write throws as files/ProjectFile.h does.
void WriteChosenProject(const files::Project& project, const QString& fileName);

// The project in the file the user named, read and checked that the window can show it; nothing
// when the file cannot be read or is refused: the reason goes to the refusal box.
std::optional<files::Project> ReadChosenProject(const QString& fileName);

}  // namespace mvsim::ui::speciation
