// The report of a Monte Carlo series and the remembered save folder ("dirinfo").
#pragma once

#include <string>

#include "core/SimulationState.h"

namespace mvsim {

inline constexpr const char* kDirectoryFileName = "dirinfo";

// At start-up: remembers the current directory as the start directory, then makes the folder named
// on the first line of "dirinfo" there current. A missing or unusable file is ignored.
void LoadSavedDirectory(SimulationState& state);

// The report's bytes: five header lines stating the parameters of the series, three empty lines, the
// run table, three empty lines, the statistics table, three empty lines; TAB between cells, CR LF
// after every line. `fallback` gives the header when no series has run.
std::string FormatReport(const SimulationState& state, const SimulationParameters& fallback);

// Remembers the folder of `fileName` (made current and written to "dirinfo" in the start
// directory), then writes the report under `fileName`, replacing it only once complete. Throws
// IoError; a failure to write "dirinfo" is thrown only after the report has been written.
void SaveResults(SimulationState& state, const std::string& fileName, const SimulationParameters& parameters);

}  // namespace mvsim
