// The inner loops of the placement engine and of the reachable-site count, one version per vector
// width. Every version gives exactly the same output; the engine picks one at run time.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "core/RandomSource.h"

namespace mvsim::kernels {

// The state `steps` draws after `state`: state x multiplier + increment, both depending only on
// `steps` (the affine map of one draw applied `steps` times).
struct Jump {
  std::uint32_t multiplier{1};
  std::uint32_t increment{0};

  static constexpr Jump Steps(std::uint64_t steps) {
    Jump result;
    Jump power{kRandomMultiplier, kRandomIncrement};
    while (steps != 0) {
      if (steps & 1u) result = result.Then(power);
      power = power.Then(power);
      steps >>= 1;
    }
    return result;
  }
  // This jump followed by `next`.
  constexpr Jump Then(Jump next) const {
    return Jump{next.multiplier * multiplier, next.multiplier * increment + next.increment};
  }
  constexpr std::uint32_t From(std::uint32_t state) const { return state * multiplier + increment; }
};

// What a stream of draw pairs keeps: pairs with a column from 1 and a row in [rowBegin, rowEnd)
// (rowBegin at least 1), and, when `fullBlocks` is set, only pairs whose block of sites (cell key
// >> blockShift: 2^blockShift columns of a row) has its bit clear there, that is, a block with a
// vacant site.
struct PairFilter {
  std::uint32_t columns;  // V x B + 1, the range of the column draw
  std::uint32_t rows;     // N + 1, the range of the row draw
  std::uint32_t rowBegin;
  std::uint32_t rowEnd;
  const std::uint32_t* fullBlocks;
  std::uint32_t blockShift;
};

// Writes the cell key row x 128 + column of every kept pair among `pairs` pairs, the first drawn
// from `state`, in pair order; returns how many were written. `out` needs room for pairs + 16.
using GenerateKeysFn = std::size_t (*)(const PairFilter& filter, std::uint32_t state, std::size_t pairs,
                                      std::uint32_t* out);
std::size_t GenerateKeysScalar(const PairFilter& filter, std::uint32_t state, std::size_t pairs,
                               std::uint32_t* out);
std::size_t GenerateKeysAvx2(const PairFilter& filter, std::uint32_t state, std::size_t pairs, std::uint32_t* out);
std::size_t GenerateKeysAvx512(const PairFilter& filter, std::uint32_t state, std::size_t pairs,
                               std::uint32_t* out);

// The set bits of `count` words: with the popcnt instruction, or 512-bit vector popcounts
// (AVX512_VPOPCNTDQ). Only for processors that have them.
using CountBitsFn = std::uint64_t (*)(const std::uint64_t* words, std::size_t count);
std::uint64_t CountBitsPopcnt(const std::uint64_t* words, std::size_t count);
std::uint64_t CountBitsAvx512(const std::uint64_t* words, std::size_t count);

// The reachable sites of molecules rowBegin .. rowEnd - 1 (see CountReachableSites), given the row
// boundaries: rows own the second states s of their pairs with first[r] <= s < first[r + 1].
struct ReachableRows {
  std::uint32_t columns;     // V x B + 1
  std::uint64_t rowDivisor;  // N + 1
  std::uint32_t startParity;
  std::uint64_t fullMask[2];  // the site bits of the two words of a row

  // Whether the columns hit so far (bits of the two words) cover every site of a row.
  bool CoversRow(std::uint64_t hit0, std::uint64_t hit1) const {
    return (hit0 & fullMask[0]) == fullMask[0] && (hit1 & fullMask[1]) == fullMask[1];
  }
  // The sites of a row among the columns hit.
  int SitesHit(std::uint64_t hit0, std::uint64_t hit1) const {
    return std::popcount(hit0 & fullMask[0]) + std::popcount(hit1 & fullMask[1]);
  }
};
using CountRowsFn = std::int64_t (*)(const ReachableRows& rows, std::uint64_t rowBegin, std::uint64_t rowEnd);
std::int64_t CountRowsScalar(const ReachableRows& rows, std::uint64_t rowBegin, std::uint64_t rowEnd);
std::int64_t CountRowsAvx2(const ReachableRows& rows, std::uint64_t rowBegin, std::uint64_t rowEnd);
std::int64_t CountRowsAvx512(const ReachableRows& rows, std::uint64_t rowBegin, std::uint64_t rowEnd);

// The multiplicative inverse of the source's multiplier modulo 2^32 (Newton's iteration).
constexpr std::uint32_t InverseMultiplier() {
  std::uint32_t x = kRandomMultiplier;
  for (int i = 0; i < 5; ++i) x *= 2u - kRandomMultiplier * x;
  return x;
}
static_assert(InverseMultiplier() * kRandomMultiplier == 1u);

}  // namespace mvsim::kernels
