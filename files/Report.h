// SPDX-License-Identifier: GPL-3.0-or-later
// The report of a Monte Carlo series and the remembered save folder ("dirinfo").
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/SimulationState.h"

namespace mvsim::files {

inline constexpr const char* kDirectoryFileName = "dirinfo";

// The longest first line of "dirinfo" that is read: a folder name the system accepts, with room
// for blanks around it. A longer line names no folder.
inline constexpr std::size_t kLongestDirectoryLine = 4096;

// The folder that the bytes of a "dirinfo" name: the first line (up to CR or LF, at most
// kLongestDirectoryLine bytes) without the blanks and control characters (codes 32 and below) at
// either end; nothing when the first line is longer.
std::optional<std::string> RememberedFolderIn(std::string_view bytes);
// The same, read from the file `path`: only a regular file is read, no further than the first line
// and without waiting; anything else (missing, unreadable, a FIFO, a device, a folder) names nothing.
std::optional<std::string> ReadRememberedFolder(const std::string& path);

// At start-up: remembers the current directory as the start directory, then makes the folder named
// on the first line of "dirinfo" there current. A missing or unusable file is ignored.
void LoadSavedDirectory(SimulationState& state);

// The report's bytes: five header lines stating the parameters of the series, three empty lines, the
// run table, three empty lines, the statistics table, three empty lines; TAB between cells, CR LF
// after every line. `fallback` gives the header when no series has run.
std::string FormatReport(const SimulationState& state, const SimulationParameters& fallback);

// Writes the report under `fileName`, then remembers its folder (made current and written to
// "dirinfo" in the start directory); both go through ReplaceFile, which keeps an existing report
// whole when the write fails. Throws IoError. A failed save remembers nothing: "dirinfo", the
// current folder and SavedDirectory stay as they were. "dirinfo" never holds the save up (a FIFO
// without a reader, or whose reader does not read, fails within a second).
void SaveResults(SimulationState& state, const std::string& fileName, const SimulationParameters& parameters);

}  // namespace mvsim::files
