// SPDX-License-Identifier: GPL-3.0-or-later
// The site count's rows with carry-less multiplication (PCLMULQDQ) for the branch parities, and the
// popcnt instruction.
// Compiled with this instruction set's flags (core/CMakeLists.txt), so it runs only after the
// dispatch (PlacementKernels.cpp) has asked the processor.
#include "core/placement/PlacementKernels.h"

#include <wmmintrin.h>

#include "core/placement/PackedRowLoop.h"

namespace mvsim::placement {
namespace {

// Bit i of the result is the parity of bits 0 .. i of `x`: the low half of the carry-less product
// of `x` and all ones, the same bits as ShiftParity's six shifts in one instruction.
struct CarrylessParity {
  static std::uint64_t Of(std::uint64_t x) {
    const __m128i product =
        _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(x)), _mm_set1_epi64x(-1), 0x00);
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(product));
  }
};

}  // namespace

std::int32_t CountPackedRowsPclmul(const PackedRows& rows, RowTallies& tallies) {
  return CountPackedRowsWith<CarrylessParity>(rows, tallies);
}

}  // namespace mvsim::placement
