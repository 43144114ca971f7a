// The species analysis: molecules counted by their number of reduced sites, and the sites of all
// branches split into non-reduced, monoradical and diradical ones.
#pragma once

#include "core/SimulationState.h"
#include "core/SimulationView.h"

namespace mvsim {

inline constexpr const char* kRefusalNoMatchingReduction =
    "Reduce the vacant sites with these values first; the site table was not made with the current "
    "numbers of molecules, branches and viologen units";

// Rewrites SpeciesTable, SiteCountHistogram, BranchSpeciesCounts and BranchSpeciesTable from the
// site table. Refuses through the view, changing nothing, unless the site table was made by a
// reduction with the current N, B and V. A site cell that is not an integer throws ConversionError.
// When the view asks to stop, or memory runs out, it throws ActionCancelled or ResourceError with
// everything it writes as it was before.
void AnalyzeResults(SimulationState& state, const SimulationParameters& parameters, SimulationView& view);

}  // namespace mvsim
