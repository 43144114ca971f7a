// SPDX-License-Identifier: GPL-3.0-or-later
// The ranges of N, B, V and M that the program accepts, in the windows and on the command line; the
// site counting sizes its histograms by them.
#pragma once

#include <cstdint>

namespace mvsim {

inline constexpr std::int32_t kMinMolecules = 100;
inline constexpr std::int32_t kMaxMolecules = 10000000;
inline constexpr std::int32_t kMinBranches = 1;
inline constexpr std::int32_t kMaxBranches = 12;
inline constexpr std::int32_t kMinUnits = 2;
inline constexpr std::int32_t kMaxUnits = 10;
inline constexpr std::int32_t kMinSamplingPoints = 3;
inline constexpr std::int32_t kMaxSamplingPoints = 1000;

}  // namespace mvsim
