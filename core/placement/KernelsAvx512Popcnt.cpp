// SPDX-License-Identifier: GPL-3.0-or-later
// The set bits of a run of words with 512-bit vector popcounts (AVX512_VPOPCNTDQ), in a file of
// its own: processors with the other AVX-512 parts may lack this one.
// Compiled with this instruction set's flags (core/CMakeLists.txt), so it runs only after the
// dispatch (PlacementKernels.cpp) has asked the processor.
#include "core/placement/PlacementKernels.h"

// GCC 12's AVX-512 headers make their "undefined" vectors from themselves (__Y = __Y), which
// -Wmaybe-uninitialized reports at every use; the vectors are never read.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

namespace mvsim::placement {

std::uint64_t CountBitsAvx512(const std::uint64_t* words, std::size_t count) {
  __m512i sum = _mm512_setzero_si512();
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) sum = _mm512_add_epi64(sum, _mm512_popcnt_epi64(_mm512_loadu_si512(words + i)));
  if (i < count) {
    const auto rest = static_cast<__mmask8>((1u << (count - i)) - 1u);
    sum = _mm512_add_epi64(sum, _mm512_popcnt_epi64(_mm512_maskz_loadu_epi64(rest, words + i)));
  }
  alignas(64) std::uint64_t lanes[8];
  _mm512_store_si512(lanes, sum);
  return lanes[0] + lanes[1] + lanes[2] + lanes[3] + lanes[4] + lanes[5] + lanes[6] + lanes[7];
}

}  // namespace mvsim::placement
