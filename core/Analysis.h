// SPDX-License-Identifier: GPL-3.0-or-later
// The species analysis: molecules counted by their number of reduced sites, and the sites of all
// branches split into non-reduced, monoradical and diradical ones.
#pragma once

#include <cstdint>
#include <string>

#include "core/LongAction.h"
#include "core/RunningAction.h"
#include "core/SimulationState.h"
#include "core/SpeciesNames.h"

namespace mvsim {

inline constexpr const char* kRefusalNoMatchingReduction =
    "Reduce the vacant sites with these values first; the site table was not made with the current "
    "numbers of molecules, branches and viologen units";

// Rewrites SpeciesTable, SiteCountHistogram, BranchSpeciesCounts, BranchSpeciesTable and
// analysisCounts from the site table. Returns a refusal, changing nothing, unless the site table was
// made by a reduction with the current N, B and V. A site cell that is not an integer throws
// ConversionError. When the monitor asks to stop, or memory runs out, it throws ActionCancelled or
// ResourceError with everything it writes as it was before.
ActionResult AnalyzeResults(SimulationState& state, const SimulationParameters& parameters, ActionMonitor& monitor);

// The analysis itself, without the copy of what it writes that AnalyzeResults keeps: stopped
// part-way, it throws ActionCancelled and may leave the species tables half written. A series,
// which keeps a copy of the whole state, runs this, so that its runs copy nothing.
ActionResult AnalyzeResultsWith(SimulationState& state, const SimulationParameters& parameters, RunningAction& running);

}  // namespace mvsim
