// SPDX-License-Identifier: GPL-3.0-or-later
// The plain placement loop, one pair at a time: the reference every faster placement must match.
#pragma once

#include <cstdint>

#include "core/CellTable.h"
#include "core/RandomSource.h"
#include "core/placement/Placement.h"

namespace mvsim::placement {

// Places `target` sites pair by pair (see Placement.h); gives up after `pairLimit` pairs. Every
// faster placement must give the same table, pair count and final random state.
PlacementResult PlaceOneByOne(CellTable& table, PlacementGrid grid, std::int64_t target, RandomSource& random,
                              std::uint64_t pairLimit = kPairsPerCycle);

// The same placement, pair for pair, written so that the processor need not guess: a pair that
// lands on column 0, row 0 or a reduced site sets no bit instead of being skipped. Whether a pair
// sets a new site is a coin toss in a half-full table, which the branches of the plain loop pay
// for in mispredictions; small tables, placed in microseconds, are dominated by them.
PlacementResult PlaceOneByOneUnbranched(CellTable& table, PlacementGrid grid, std::int64_t target, RandomSource& random,
                                        std::uint64_t pairLimit = kPairsPerCycle);

}  // namespace mvsim::placement
