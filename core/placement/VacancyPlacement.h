// SPDX-License-Identifier: GPL-3.0-or-later
// Internal to the placement: the end of a placement seen from the vacant sites: when few sites are left vacant, most
// draw pairs land on reduced sites, and drawing them one batch after another costs more than asking, for each vacant
// site, which pair of the source's cycle hits it first.
#pragma once

#include <cstdint>
#include <vector>

#include "core/CellTable.h"
#include "core/RunningAction.h"
#include "core/placement/Placement.h"
#include "core/placement/VectorPath.h"

namespace mvsim::placement {

// Places `missing` more sites (at least 1) in rows 1 .. N of `pages`, drawing pairs from `state`,
// exactly as the plain loop would, giving up after `pairLimit` pairs (at most a whole cycle).
// `state` is left as the plain loop leaves the random source. Polls `action`, if given, every few
// thousand rows and throws ActionCancelled once it says stop.
PlacementResult PlaceOnVacancies(const std::vector<CellTable::Page*>& pages, PlacementGrid grid, std::int64_t missing,
                                 std::uint32_t& state, std::uint64_t pairLimit, VectorPath path, int threads,
                                 RunningAction* action = nullptr);

// The time PlaceOnVacancies is expected to take with `vacant` sites left, in nanoseconds.
double VacancyPlacementCost(PlacementGrid grid, double vacant, VectorPath path);

}  // namespace mvsim::placement
