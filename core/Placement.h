// Placement of reduced sites on the packed site cells, and what the random source can reach.
//
// A placement draws pairs (column, row) from the random source, column first, each from a fresh
// state; a pair with column 0 or row 0, or one that lands on a site already reduced, is discarded.
// It works on the value bits of rows 1 .. N, columns 1 .. V x B of a CellTable, which must be clear
// there when it starts; it sets exactly `target` of them.
#pragma once

#include <cstdint>
#include <functional>

#include "core/CellTable.h"
#include "core/RandomSource.h"

namespace mvsim {

class StopCheck;

// The sequence of draw pairs repeats after this many pairs: the source has 2^32 states.
inline constexpr std::uint64_t kPairsPerCycle = std::uint64_t{1} << 31;

struct PlacementGrid {
  std::int32_t molecules{0};         // N: rows 1 .. N
  std::int32_t sitesPerMolecule{0};  // V x B: columns 1 .. V x B
};

struct PlacementResult {
  std::uint64_t pairs{0};  // draw pairs consumed
  bool reached{false};     // false when the pair limit came first
};

// The plain rejection loop, one pair at a time: the reference every faster placement must match in
// table, pair count and final random state. Gives up after `pairLimit` pairs.
PlacementResult PlaceOneByOne(CellTable& table, PlacementGrid grid, std::int64_t target, RandomSource& random,
                              std::uint64_t pairLimit = kPairsPerCycle);

// Told now and then, from the calling thread, the share of the target placed so far (0 .. 1).
using PlacementProgress = std::function<void(double share)>;

// The placement the program uses: the same sites, pairs and final random state as PlaceOneByOne.
PlacementResult PlaceReducedSites(CellTable& table, PlacementGrid grid, std::int64_t target, RandomSource& random,
                                  const PlacementProgress& progress = {});

// How many distinct valid cells the pairs of one whole cycle of the source hit, counting no further
// than `stopAt`. The pairs of a cycle depend only on the parity of the state the placement starts
// from: the second state of every pair has that parity, and each such state appears exactly once.
// Polls `stop`, if given, between chunks of rows and throws ActionCancelled once it says stop.
std::int64_t CountReachableSites(PlacementGrid grid, std::uint32_t startParity, std::int64_t stopAt,
                                 StopCheck* stop = nullptr);

}  // namespace mvsim
