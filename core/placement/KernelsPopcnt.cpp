// SPDX-License-Identifier: GPL-3.0-or-later
// The set bits of a run of words with the popcnt instruction, for the 256-bit and the 512-bit paths,
// and the site count's rows with it.
// Compiled with this instruction set's flags (core/CMakeLists.txt), so it runs only after the
// dispatch (PlacementKernels.cpp) has asked the processor.
#include "core/placement/PlacementKernels.h"

#include "core/placement/PackedRowLoop.h"

namespace mvsim::placement {

std::uint64_t CountBitsPopcnt(const std::uint64_t* words, std::size_t count) {
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  std::size_t i = 0;
  for (; i + 2 <= count; i += 2) {
    a += static_cast<std::uint64_t>(__builtin_popcountll(words[i]));
    b += static_cast<std::uint64_t>(__builtin_popcountll(words[i + 1]));
  }
  if (i < count) a += static_cast<std::uint64_t>(__builtin_popcountll(words[i]));
  return a + b;
}

std::int32_t CountPackedRowsPopcnt(const PackedRows& rows, RowTallies& tallies) {
  return CountPackedRowsWith<ShiftParity>(rows, tallies);
}

}  // namespace mvsim::placement
