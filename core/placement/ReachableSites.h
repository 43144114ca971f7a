// SPDX-License-Identifier: GPL-3.0-or-later
// How many sites the random source can reach: a placement draws from a source of 2^32 states, so
// one cycle of pairs hits only some of the cells, and a target above what it hits is never reached.
#pragma once

#include <cstdint>

#include "core/RunningAction.h"
#include "core/placement/Placement.h"
#include "core/placement/VectorPath.h"

namespace mvsim::placement {

// How many distinct valid cells the pairs of one whole cycle of the source hit, counting no further
// than `stopAt`. The pairs of a cycle depend only on the parity of the state the placement starts
// from: the second state of every pair has that parity, and each such state appears exactly once.
// Counts already made for a grid and parity are remembered. Polls `action`, if given, between
// chunks of rows and throws ActionCancelled once it says stop.
std::int64_t CountReachableSites(PlacementGrid grid, std::uint32_t startParity, std::int64_t stopAt,
                                 RunningAction* action = nullptr);

// The count on the given path and threads (0: as many as pay, at most two), never remembered.
std::int64_t CountReachableSitesWith(PlacementGrid grid, std::uint32_t startParity, std::int64_t stopAt,
                                     VectorPath path, int threads = 0, RunningAction* action = nullptr);

}  // namespace mvsim::placement
