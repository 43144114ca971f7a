// SPDX-License-Identifier: GPL-3.0-or-later
// Internal to the placement: the pairs of a batch taken region by region of the table, in the order
// of their second states, without drawing them in pair order and sorting them first.
//
// Pairs i, i + 2^14, i + 2 x 2^14, ... from one state are 2^15 draws apart. The source's jump of
// 2^15 draws, x -> m x + c, has m - 1 a multiple of 2^17 and both (m - 1)^2 and (m - 1) c multiples
// of 2^32, so it adds the same amount to every state it is applied to along the way: the second
// states of those pairs form an arithmetic progression modulo 2^32, one progression for each i
// below 2^14. The points of such a progression, taken in increasing order, follow the three-gap
// rule: with `up` the index whose point lies least above the first and `down` the one whose point
// lies least below it, the point after index t is t + up if there is one, else t - down if there
// is one, else t + up - down, and the state grows by up's gap, down's gap or both. A cursor per
// progression therefore walks its pairs in order of second state, and so of row, a step at a time.
#pragma once

#include <cstdint>

#include "core/placement/Placement.h"

namespace mvsim::placement {

inline constexpr int kProgressionShift = 14;
inline constexpr std::uint32_t kProgressions = std::uint32_t{1} << kProgressionShift;
// A batch gives every progression at least two pairs (a lone pair has no step to the next) and at
// most a cycle's worth, whose points are all distinct.
inline constexpr std::uint64_t kLeastSweptPairs = 2 * kProgressions;
inline constexpr std::uint64_t kMostSweptPairs = kPairsPerCycle;

// Every progression's place in the walk, one array per field so that a vector takes 16 cursors.
// The cursor of progression i stands at its pair i + index x 2^14 of the batch, whose second state
// is `state`; `live` has its bit clear once the cursor has passed its last pair in the range.
struct ProgressionCursors {
  alignas(64) std::uint32_t state[kProgressions];
  alignas(64) std::uint32_t index[kProgressions];
  alignas(64) std::uint32_t count[kProgressions];  // the progression's pairs in the batch
  alignas(64) std::uint32_t up[kProgressions];
  alignas(64) std::uint32_t down[kProgressions];
  alignas(64) std::uint32_t upGap[kProgressions];    // the state's growth a step of up
  alignas(64) std::uint32_t downGap[kProgressions];  // and of -down, modulo 2^32
  std::uint16_t live[kProgressions / 16];
};

// Puts each cursor at its progression's first pair, in order of second states, among the `pairs`
// pairs from `state` (kLeastSweptPairs .. kMostSweptPairs) whose second state is at least `lowest`.
void StartCursors(ProgressionCursors& cursors, std::uint32_t state, std::uint64_t pairs, std::uint32_t lowest);

}  // namespace mvsim::placement
