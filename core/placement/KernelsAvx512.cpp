// SPDX-License-Identifier: GPL-3.0-or-later
// The 512-bit (AVX-512 F, BW, DQ and VL) versions of the placement's inner loops.
// Compiled with this instruction set's flags (core/CMakeLists.txt), so everything here runs only
// after the dispatch (PlacementKernels.cpp) has asked the processor. Its helpers stay in this
// file, in an anonymous namespace: a helper shared with the other files would be compiled with
// these flags too, and the linker could keep that copy for a processor without them.
#include "core/placement/PlacementKernels.h"

// GCC 12's AVX-512 headers make their "undefined" vectors from themselves (__Y = __Y), which
// -Wmaybe-uninitialized reports at every use; the vectors are never read.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

#include <bit>

#include "core/placement/RowStarts.h"

namespace mvsim::placement {
namespace {

inline __m512i MulHigh16(__m512i x, __m512i n) {
  const __m512i even = _mm512_mul_epu32(x, n);
  const __m512i odd = _mm512_mul_epu32(_mm512_srli_epi64(x, 32), n);
  return _mm512_mask_blend_epi32(0xAAAA, _mm512_srli_epi64(even, 32), odd);
}

// The OR of the eight 64-bit lanes.
inline std::uint64_t OrLanes(__m512i v) {
  const __m512i half = _mm512_or_si512(v, _mm512_shuffle_i64x2(v, v, 0x4E));
  const __m512i quarter = _mm512_or_si512(half, _mm512_shuffle_i64x2(half, half, 0xB1));
  const __m128i pair = _mm512_castsi512_si128(quarter);
  return static_cast<std::uint64_t>(_mm_cvtsi128_si64(pair) | _mm_extract_epi64(pair, 1));
}

}  // namespace

std::int64_t CountRowsAvx512(const ReachableRows& rows, std::uint64_t rowBegin, std::uint64_t rowEnd) {
  const std::uint32_t step = 2u * InverseMultiplier();
  alignas(64) std::uint32_t offsets[16];
  for (std::uint32_t l = 0; l < 16; ++l) offsets[l] = l * step;
  const __m512i laneOffsets = _mm512_load_si512(offsets);
  const __m512i stride = _mm512_set1_epi32(static_cast<int>(16u * step));
  const __m512i columns = _mm512_set1_epi32(static_cast<int>(rows.columns));
  const __m512i one = _mm512_set1_epi64(1);
  const __m512i sixtyFour = _mm512_set1_epi64(64);
  const __m512i outside = _mm512_set1_epi64(255);  // a column that sets no bit
  std::int64_t reachable = 0;
  RowStarts starts{rowBegin, rows.rowDivisor};
  for (std::uint64_t r = rowBegin; r < rowEnd; ++r) {
    const std::uint64_t first = starts.Current();
    starts.Advance();
    const RowStates states = StatesOfRow(first, starts.Current(), rows.startParity);
    __m512i v = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(states.firstState)), laneOffsets);
    __m512i acc0 = _mm512_setzero_si512();
    __m512i acc1 = _mm512_setzero_si512();
    std::uint64_t mask0 = 0;
    std::uint64_t mask1 = 0;
    for (std::uint64_t k = 0; k < states.count; k += 16) {
      // The columns of the even and the odd lanes, each in a 64-bit lane: the high halves of the
      // products, shifted down.
      __m512i even = _mm512_srli_epi64(_mm512_mul_epu32(v, columns), 32);
      __m512i odd = _mm512_srli_epi64(_mm512_mul_epu32(_mm512_srli_epi64(v, 32), columns), 32);
      if (states.count - k < 16) {
        const auto live = static_cast<std::uint32_t>((1u << (states.count - k)) - 1u);
        even = _mm512_mask_mov_epi64(outside, static_cast<__mmask8>(_pext_u32(live, 0x5555u)), even);
        odd = _mm512_mask_mov_epi64(outside, static_cast<__mmask8>(_pext_u32(live, 0xAAAAu)), odd);
      }
      // A shift by 64 or more gives 0, so each column sets a bit in just one of the two words.
      acc0 = _mm512_or_si512(acc0, _mm512_or_si512(_mm512_sllv_epi64(one, even), _mm512_sllv_epi64(one, odd)));
      acc1 = _mm512_or_si512(acc1, _mm512_or_si512(_mm512_sllv_epi64(one, _mm512_sub_epi64(even, sixtyFour)),
                                                   _mm512_sllv_epi64(one, _mm512_sub_epi64(odd, sixtyFour))));
      v = _mm512_add_epi32(v, stride);
      if ((k / 16 + 1) % kStepsPerCoverCheck == 0 || k + 16 >= states.count) {
        mask0 = OrLanes(acc0);
        mask1 = OrLanes(acc1);
        if (rows.CoversRow(mask0, mask1)) break;
      }
    }
    reachable += rows.SitesHit(mask0, mask1);
  }
  return reachable;
}

std::size_t FindHitsAvx512(const VacantScan& scan, std::uint32_t firstState, std::uint32_t count, std::uint32_t* out) {
  const std::uint32_t step = 2u * InverseMultiplier();
  alignas(64) std::uint32_t offsets[16];
  for (std::uint32_t l = 0; l < 16; ++l) offsets[l] = l * step;
  __m512i v = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(firstState)), _mm512_load_si512(offsets));
  const __m512i stride = _mm512_set1_epi32(static_cast<int>(16u * step));
  const __m512i columns = _mm512_set1_epi32(static_cast<int>(scan.columns));
  const __m512i vacant0 = _mm512_set1_epi64(static_cast<long long>(scan.vacant[0]));
  const __m512i vacant1 = _mm512_set1_epi64(static_cast<long long>(scan.vacant[1]));
  const __m512i one = _mm512_set1_epi64(1);
  const __m512i sixtyFour = _mm512_set1_epi64(64);
  const __m512i laneIndex = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  std::size_t hits = 0;
  // Late in a placement a row has one vacant site or a few: a pair hits one when its first state
  // lies in that column's range, which takes two instructions a vacant site.
  // Up to this many vacant sites the range tests (two instructions each) cost less than the
  // general test below (about ten instructions whatever the sites).
  constexpr int kMostRanges = 4;
  if (std::popcount(scan.vacant[0]) + std::popcount(scan.vacant[1]) <= kMostRanges) {
    std::uint32_t vacantColumns[kMostRanges];
    int ranges = 0;
    ForEachColumn(scan.vacant, [&](std::uint32_t c) { vacantColumns[ranges++] = c; });
    __m512i low[kMostRanges];
    __m512i width[kMostRanges];
    for (int i = 0; i < ranges; ++i) {
      const std::uint32_t c = vacantColumns[i];
      low[i] = _mm512_set1_epi32(static_cast<int>(scan.columnStart[c]));
      width[i] = _mm512_set1_epi32(static_cast<int>(scan.columnStart[c + 1] - scan.columnStart[c]));
    }
    for (std::uint32_t k = 0; k < count; k += 16) {
      __mmask16 lanes = 0;
      for (int i = 0; i < ranges; ++i) lanes |= _mm512_cmplt_epu32_mask(_mm512_sub_epi32(v, low[i]), width[i]);
      if (count - k < 16) lanes &= static_cast<__mmask16>((1u << (count - k)) - 1u);
      // Most groups of 16 pairs miss every vacant site here.
      if (lanes != 0) {
        _mm512_storeu_si512(
            out + hits,
            _mm512_maskz_compress_epi32(lanes, _mm512_add_epi32(laneIndex, _mm512_set1_epi32(static_cast<int>(k)))));
        hits += static_cast<std::size_t>(__builtin_popcount(lanes));
      }
      v = _mm512_add_epi32(v, stride);
    }
    return hits;
  }
  for (std::uint32_t k = 0; k < count; k += 16) {
    // Columns of the even and odd lanes in 64-bit lanes; a shift by 64 or more gives 0.
    const __m512i even = _mm512_srli_epi64(_mm512_mul_epu32(v, columns), 32);
    const __m512i odd = _mm512_srli_epi64(_mm512_mul_epu32(_mm512_srli_epi64(v, 32), columns), 32);
    const __mmask8 hitEven =
        _mm512_test_epi64_mask(_mm512_or_si512(_mm512_srlv_epi64(vacant0, even),
                                               _mm512_srlv_epi64(vacant1, _mm512_sub_epi64(even, sixtyFour))),
                               one);
    const __mmask8 hitOdd = _mm512_test_epi64_mask(
        _mm512_or_si512(_mm512_srlv_epi64(vacant0, odd), _mm512_srlv_epi64(vacant1, _mm512_sub_epi64(odd, sixtyFour))),
        one);
    auto lanes = static_cast<__mmask16>(_pdep_u32(hitEven, 0x5555u) | _pdep_u32(hitOdd, 0xAAAAu));
    if (count - k < 16) lanes &= static_cast<__mmask16>((1u << (count - k)) - 1u);
    // Compressing into a register and storing it whole: storing compressed is slow on some
    // processors, and whether a lane hits is a coin toss a branch would often miss.
    _mm512_storeu_si512(out + hits, _mm512_maskz_compress_epi32(
                                        lanes, _mm512_add_epi32(laneIndex, _mm512_set1_epi32(static_cast<int>(k)))));
    hits += static_cast<std::size_t>(__builtin_popcount(lanes));
    v = _mm512_add_epi32(v, stride);
  }
  return hits;
}

void StepsFromAvx512(std::uint32_t from, const std::uint32_t* states, std::size_t count, std::uint32_t* steps) {
  // Four vectors at a time: each bit's jump waits for the one before, so the four chains overlap.
  constexpr int kVectors = 4;
  for (std::size_t i = 0; i < count; i += 16 * kVectors) {
    __mmask16 live[kVectors];
    __m512i target[kVectors];
    __m512i current[kVectors];
    __m512i n[kVectors];
    for (int v = 0; v < kVectors; ++v) {
      const std::size_t at = i + 16 * static_cast<std::size_t>(v);
      live[v] = static_cast<__mmask16>(at >= count ? 0u : count - at >= 16 ? 0xFFFFu : (1u << (count - at)) - 1u);
      target[v] = _mm512_maskz_loadu_epi32(live[v], states + (at < count ? at : 0));
      current[v] = _mm512_set1_epi32(static_cast<int>(from));
      n[v] = _mm512_setzero_si512();
    }
    for (int b = 0; b < 32; ++b) {
      const __m512i bit = _mm512_set1_epi32(static_cast<int>(1u << b));
      const __m512i multiplier = _mm512_set1_epi32(static_cast<int>(kPowerJumps.jump[b].multiplier));
      const __m512i increment = _mm512_set1_epi32(static_cast<int>(kPowerJumps.jump[b].increment));
      for (int v = 0; v < kVectors; ++v) {
        const __mmask16 differs = _mm512_test_epi32_mask(_mm512_xor_si512(current[v], target[v]), bit);
        current[v] = _mm512_mask_add_epi32(current[v], differs, _mm512_mullo_epi32(current[v], multiplier), increment);
        n[v] = _mm512_mask_or_epi32(n[v], differs, n[v], bit);
      }
    }
    for (int v = 0; v < kVectors; ++v) {
      const std::size_t at = i + 16 * static_cast<std::size_t>(v);
      if (live[v] != 0) _mm512_mask_storeu_epi32(steps + at, live[v], n[v]);
    }
  }
}

void SweepRegionAvx512(ProgressionCursors& cursors, std::uint32_t last, const DrawRanges& ranges, const KeySink& sink) {
  const __m512i lastState = _mm512_set1_epi32(static_cast<int>(last));
  const __m512i columnRange = _mm512_set1_epi32(static_cast<int>(ranges.columns));
  const __m512i rowRange = _mm512_set1_epi32(static_cast<int>(ranges.rows));
  const __m512i inverse = _mm512_set1_epi32(static_cast<int>(InverseMultiplier()));
  const __m512i increment = _mm512_set1_epi32(static_cast<int>(kRandomIncrement));
  std::size_t held = 0;
  for (std::uint32_t group = 0; group < kProgressions / 16; ++group) {
    __mmask16 live = cursors.live[group];
    if (live == 0) continue;
    const std::uint32_t first = group * 16;
    __m512i state = _mm512_load_si512(cursors.state + first);
    __mmask16 moving = _mm512_mask_cmple_epu32_mask(live, state, lastState);
    if (moving == 0) continue;
    __m512i index = _mm512_load_si512(cursors.index + first);
    const __m512i count = _mm512_load_si512(cursors.count + first);
    const __m512i up = _mm512_load_si512(cursors.up + first);
    const __m512i down = _mm512_load_si512(cursors.down + first);
    const __m512i upGap = _mm512_load_si512(cursors.upGap + first);
    const __m512i downGap = _mm512_load_si512(cursors.downGap + first);
    do {
      const __m512i firstState = _mm512_mullo_epi32(_mm512_sub_epi32(state, increment), inverse);
      const __m512i column = MulHigh16(firstState, columnRange);
      const __m512i key = _mm512_or_si512(_mm512_slli_epi32(MulHigh16(state, rowRange), CellKey::kColumnBits), column);
      const __mmask16 keep = _mm512_mask_test_epi32_mask(moving, column, column);
      _mm512_storeu_si512(sink.keys + held, _mm512_maskz_compress_epi32(keep, key));
      held += static_cast<std::size_t>(__builtin_popcount(keep));
      // The three-gap step, as in StepCursor.
      const __m512i upIndex = _mm512_add_epi32(index, up);
      const __mmask16 goesUp = _mm512_cmplt_epu32_mask(upIndex, count);
      const __mmask16 goesDown = _mm512_cmpge_epu32_mask(index, down);
      const __m512i nextIndex = _mm512_mask_blend_epi32(
          goesUp, _mm512_mask_blend_epi32(goesDown, _mm512_sub_epi32(upIndex, down), _mm512_sub_epi32(index, down)),
          upIndex);
      const __m512i upState = _mm512_add_epi32(state, upGap);
      const __m512i nextState = _mm512_mask_blend_epi32(
          goesUp,
          _mm512_mask_blend_epi32(goesDown, _mm512_add_epi32(upState, downGap), _mm512_add_epi32(state, downGap)),
          upState);
      live &= static_cast<__mmask16>(~_mm512_mask_cmplt_epu32_mask(moving, nextState, state));
      state = _mm512_mask_mov_epi32(state, moving, nextState);
      index = _mm512_mask_mov_epi32(index, moving, nextIndex);
      if (held >= sink.capacity) {
        sink.flush(sink.context, sink.keys, held);
        held = 0;
      }
      moving = _mm512_mask_cmple_epu32_mask(live, state, lastState);
    } while (moving != 0);
    _mm512_store_si512(cursors.state + first, state);
    _mm512_store_si512(cursors.index + first, index);
    cursors.live[group] = live;
  }
  sink.flush(sink.context, sink.keys, held);
}

}  // namespace mvsim::placement
