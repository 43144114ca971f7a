// SPDX-License-Identifier: GPL-3.0-or-later
// The program's one random source: a 32-bit linear congruential generator that starts at state 0 and
// is never reseeded, so the same actions after a fresh start give the same numbers.
#pragma once

#include <cstdint>

namespace mvsim {

inline constexpr std::uint32_t kRandomMultiplier = 134775813u;  // 0x08088405
inline constexpr std::uint32_t kRandomIncrement = 1u;

// The state that follows `state`.
constexpr std::uint32_t NextRandomState(std::uint32_t state) { return state * kRandomMultiplier + kRandomIncrement; }

// The uniform integer in 0 .. n-1 that a state gives for n (0 for n = 0).
constexpr std::uint32_t ScaleRandomState(std::uint32_t state, std::uint32_t n) {
  return static_cast<std::uint32_t>((static_cast<std::uint64_t>(state) * n) >> 32);
}

struct RandomSource {
  std::uint32_t state{0};

  // Advances the state by one step and returns a uniform integer in 0 .. n-1 (0 for n = 0).
  std::uint32_t Draw(std::uint32_t n) {
    state = NextRandomState(state);
    return ScaleRandomState(state, n);
  }
};

}  // namespace mvsim
