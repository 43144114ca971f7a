// SPDX-License-Identifier: GPL-3.0-or-later
// What every placement of reduced sites shares: the grid it places on, what it reports, and the
// length of the random source's cycle of draw pairs. docs/placement-engine.md tells how the fast
// placement stays exactly the plain one.
//
// A placement draws pairs (column, row) from the random source, column first, each from a fresh
// state; a pair with column 0 or row 0, or one that lands on a site already reduced, is discarded.
// It works on the value bits of rows 1 .. N, columns 1 .. V x B of a CellTable, which must be clear
// there when it starts; it sets exactly `target` of them.
#pragma once

#include <cstdint>

#include "core/Shape.h"

namespace mvsim::placement {

// A pair takes two draws, column then row.
inline constexpr std::uint64_t kDrawsPerPair = 2;
// The sequence of draw pairs repeats after this many pairs: the source has 2^32 states.
inline constexpr std::uint64_t kPairsPerCycle = (std::uint64_t{1} << 32) / kDrawsPerPair;

struct PlacementGrid {
  std::int32_t molecules{0};         // N: rows 1 .. N
  std::int32_t sitesPerMolecule{0};  // V x B: columns 1 .. V x B

  // The grid of a reduction of this shape: its branches only matter to the counting that follows.
  static PlacementGrid Of(const Shape& shape) { return {shape.molecules, shape.Sites()}; }
};

struct PlacementResult {
  std::uint64_t pairs{0};  // draw pairs consumed
  bool reached{false};     // false when the pair limit came first
};

}  // namespace mvsim::placement
