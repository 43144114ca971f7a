// SPDX-License-Identifier: GPL-3.0-or-later
// Counting the reduced sites of the site table: per molecule (for the species histogram) and per
// branch (for monoradicals and diradicals, branches by their radicals, molecules by their unpaired
// spins and radical pairs), straight on the packed cells.
#pragma once

#include <cstdint>
#include <vector>

#include "core/CellTable.h"
#include "core/placement/ParityPath.h"

namespace mvsim::placement {

struct SiteCounts {
  std::vector<std::int64_t> moleculesBySites;     // entry k: molecules with k reduced sites
  std::int64_t nonReduced{0};                     // sites not reduced, over all branches
  std::int64_t monoradical{0};                    // branches with an odd number of reduced sites
  std::int64_t diradical{0};                      // sites in diradicals: 2 x (s div 2) per branch
  std::vector<std::int64_t> branchesByRadicals;   // entry j: branches with j reduced sites
  std::vector<std::int64_t> moleculesByUnpaired;  // entry s: molecules with s branches of odd j
  std::vector<std::int64_t> moleculesByPairs;     // entry r: molecules with r radical pairs, sum of j div 2
};

// SiteCounts with every histogram sized for molecules of `branches` branches of `units` sites.
SiteCounts EmptySiteCounts(std::int32_t units, std::int32_t branches);

// Counts rows 1 .. molecules, columns 1 .. units x branches. A cell that is not an integer throws
// the ConversionError of the first such cell in row order (column order within a row).
SiteCounts CountSites(const CellTable& table, std::int32_t molecules, std::int32_t units, std::int32_t branches);

// The same, with the branch parities taken by `path` (ParityPath.h).
SiteCounts CountSitesWith(const CellTable& table, std::int32_t molecules, std::int32_t units, std::int32_t branches,
                          ParityPath path);

}  // namespace mvsim::placement
