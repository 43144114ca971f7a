// SPDX-License-Identifier: GPL-3.0-or-later
// The placement the program uses: the same sites, pair count and final random state as the plain
// loop (PlainPlacement.h), reached by working on large batches of draw pairs at once. How it stays
// exact: docs/placement-engine.md.
#pragma once

#include <cstdint>

#include "core/CellTable.h"
#include "core/RandomSource.h"
#include "core/RunningAction.h"
#include "core/placement/Placement.h"
#include "core/placement/VectorPath.h"

namespace mvsim::placement {

// Places `target` sites (see Placement.h), exactly as PlaceOneByOne would with no pair limit,
// telling `action`, if given, how far it has come (RunningAction::Placed).
PlacementResult PlaceReducedSites(CellTable& table, PlacementGrid grid, std::int64_t target, RandomSource& random,
                                  RunningAction* action = nullptr);

// The knobs that tests and benchmarks turn: which vector width, how many threads, how large a batch
// of draw pairs is. Whatever the knobs, the engine gives the same sites, pair count and final random
// state as PlaceOneByOne.
struct EngineOptions {
  VectorPath path{BestVectorPath()};
  int threads{0};                     // 0: as many as pay, at most two
  bool plainLoopForSmallCases{true};  // small placements go to PlaceOneByOne
  std::uint64_t batchPairs{0};        // 0: as large as pays; else this many
  std::uint64_t finishPairs{0};       // 0: default; placements this close to the end run pair by pair
  std::uint32_t regionRows{0};        // 0: a page; else rows of a region (a power of two, 128 .. 32768)
  // Whether the last sites are found from the vacant ones: -1 once that is expected to be faster
  // than drawing the pairs, 0 never, n > 0 once at most n sites are vacant.
  std::int64_t vacancyFinish{-1};
  // Whether a small table is copied before a batch that may reach the target (else the batch's
  // new cells are recorded, as for large tables).
  bool copyBeforeBatches{true};
  // A batch drawn past the missing sites is sized to set this share of them at the rate of the last
  // large batch; should it still reach the target, the table is built again from the start. Tests
  // make it above 1 to have that happen.
  double shortShare{0.95};
  std::int64_t longBatchesFrom{0};  // 0: default; else the missing sites (and pairs of the rate's batch) it takes
  std::uint64_t pairLimit{kPairsPerCycle};
  // Told now and then, from the calling thread, the share of the target placed so far, and polled
  // between regions of a batch; once it says stop, the placement throws ActionCancelled and leaves
  // the table half set.
  RunningAction* action{nullptr};
};

PlacementResult PlaceReducedSitesWith(CellTable& table, PlacementGrid grid, std::int64_t target, RandomSource& random,
                                      const EngineOptions& options);

}  // namespace mvsim::placement
