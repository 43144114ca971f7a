// SPDX-License-Identifier: GPL-3.0-or-later
// The placement of the Philox source: `target` reduced sites as a uniform choice among all N x V x B
// sites, exactly the law of placing them one by one on vacant sites chosen at random, since only the
// set is ever read. It needs no rejection of occupied sites and reaches every target.
//
// How: the rows are cut into blocks of about 2^16 sites. The target is split over the blocks by
// hypergeometric draws, one block after the other (the count of a block, given those before it, is
// the number of chosen sites among its sites when the rest are chosen uniformly). Within a block,
// each site is chosen independently with a probability q near the block's share; given how many that
// chose, the chosen set is uniform, and sites are then dropped from it, or added to it, one at a time
// at random until the block holds its count: a uniform set of that size. Sparse blocks (or nearly
// full ones) choose their sites (or vacant sites) one at a time directly.
//
// Every block draws from its own Philox stream, so the sites depend only on the stream of the run
// (seed, sweep point, reduction), never on the number of threads.
#pragma once

#include <cstdint>

#include "core/CellTable.h"
#include "core/RunningAction.h"
#include "core/placement/Placement.h"
#include "core/random/PhiloxStream.h"

namespace mvsim::placement {

struct SubsetOptions {
  int threads{0};  // 0: as many as pay, at most two
  // Told now and then, from the calling thread, the share of the blocks done, and polled between
  // blocks; once it says stop, the placement throws ActionCancelled and leaves the table half set.
  RunningAction* action{nullptr};
  // Sites of a block; 0: the program's 2^16. Tests make blocks small to have many of them.
  std::int64_t blockSites{0};
};

// Sets `target` of the value bits of rows 1 .. N, columns 1 .. V x B of `table` (clear there when it
// starts; its pages exist), 0 <= target <= N x V x B. `run` names the run's streams; its block field
// is not used (the placement numbers its own streams).
void PlaceUniformSubset(CellTable& table, PlacementGrid grid, std::int64_t target, const random::StreamId& run,
                        const SubsetOptions& options = {});

// The rows of a block of about `blockSites` sites (0: the program's) for molecules of
// `sitesPerMolecule` sites.
std::int32_t SubsetBlockRows(std::int32_t sitesPerMolecule, std::int64_t blockSites = 0);

}  // namespace mvsim::placement
