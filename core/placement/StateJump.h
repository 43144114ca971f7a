// SPDX-License-Identifier: GPL-3.0-or-later
// Jumps of the classic random source's state: where it is a given number of draws later, and back,
// without drawing. The placement's kernels and its progression sweep both jump.
#pragma once

#include <cstdint>

#include "core/RandomSource.h"

namespace mvsim::placement {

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

// The multiplicative inverse of an odd number modulo 2^32 (Newton's iteration: each step doubles
// the correct low bits, from 3).
constexpr std::uint32_t OddInverse(std::uint32_t odd) {
  std::uint32_t x = odd;
  for (int i = 0; i < 5; ++i) x *= 2u - odd * x;
  return x;
}

// The multiplicative inverse of the source's multiplier modulo 2^32.
constexpr std::uint32_t InverseMultiplier() { return OddInverse(kRandomMultiplier); }
static_assert(InverseMultiplier() * kRandomMultiplier == 1u);

}  // namespace mvsim::placement
