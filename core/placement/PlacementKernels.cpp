// SPDX-License-Identifier: GPL-3.0-or-later
// The inner loops of the placement engine and of the reachable-site count: plain C++ for any x86-64,
// and 256-bit (AVX2) and 512-bit (AVX-512) versions compiled for those processors only, each in a
// function of its own. The engine calls a vector version only after asking the processor.
#include "core/placement/PlacementKernels.h"

// GCC 12's AVX-512 headers make their "undefined" vectors from themselves (__Y = __Y), which
// -Wmaybe-uninitialized reports at every use; the vectors are never read.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

#include <bit>

namespace mvsim::kernels {
namespace {

// Walks the row boundaries RowStart(r), RowStart(r + 1), ... without a division per row:
// RowStart(r) = r x q + ceil(r x m / n) where 2^32 = q x n + m.
class RowStarts {
 public:
  RowStarts(std::uint64_t row, std::uint64_t rowDivisor)
      : n_{rowDivisor}, q_{(std::uint64_t{1} << 32) / rowDivisor}, m_{(std::uint64_t{1} << 32) % rowDivisor} {
    const std::uint64_t rm = row * m_;  // row < 2^24, m < 2^24
    base_ = row * q_ + rm / n_;
    remainder_ = rm % n_;
  }
  std::uint64_t Current() const { return base_ + (remainder_ != 0 ? 1u : 0u); }
  void Advance() {
    base_ += q_;
    remainder_ += m_;
    if (remainder_ >= n_) {
      remainder_ -= n_;
      ++base_;
    }
  }

 private:
  std::uint64_t n_, q_, m_;
  std::uint64_t base_{0}, remainder_{0};
};

// The next point of a cursor's progression: whether it lies past 2^32 (the walk is through).
inline bool StepCursor(ProgressionCursors& c, std::uint32_t i) {
  const std::uint32_t t = c.index[i];
  const std::uint32_t s = c.state[i];
  std::uint32_t next;
  if (t + c.up[i] < c.count[i]) {
    c.index[i] = t + c.up[i];
    next = s + c.upGap[i];
  } else if (t >= c.down[i]) {
    c.index[i] = t - c.down[i];
    next = s + c.downGap[i];
  } else {
    c.index[i] = t + c.up[i] - c.down[i];
    next = s + c.upGap[i] + c.downGap[i];
  }
  c.state[i] = next;
  return next < s;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Plain versions.

std::int64_t CountRowsScalar(const ReachableRows& rows, std::uint64_t rowBegin, std::uint64_t rowEnd) {
  const std::uint32_t step = 2u * InverseMultiplier();
  std::int64_t reachable = 0;
  for (std::uint64_t r = rowBegin; r < rowEnd; ++r) {
    const RowStates states =
        StatesOfRow(RowStart(r, rows.rowDivisor), RowStart(r + 1, rows.rowDivisor), rows.startParity);
    std::uint32_t s1 = states.firstState;
    std::uint64_t mask0 = 0;
    std::uint64_t mask1 = 0;
    for (std::uint64_t k = 0; k < states.count; ++k, s1 += step) {
      const std::uint32_t c = ScaleRandomState(s1, rows.columns);
      if (c < 64) {
        mask0 |= std::uint64_t{1} << c;
      } else {
        mask1 |= std::uint64_t{1} << (c - 64);
      }
      if (rows.CoversRow(mask0, mask1)) break;
    }
    reachable += rows.SitesHit(mask0, mask1);
  }
  return reachable;
}

std::size_t FindHitsScalar(const VacantScan& scan, std::uint32_t firstState, std::uint32_t count, std::uint32_t* out) {
  const std::uint32_t step = 2u * InverseMultiplier();
  std::size_t hits = 0;
  std::uint32_t s1 = firstState;
  for (std::uint32_t k = 0; k < count; ++k, s1 += step) {
    const std::uint32_t c = ScaleRandomState(s1, scan.columns);
    out[hits] = k;
    hits += (scan.vacant[c / 64] >> (c % 64)) & 1u;
  }
  return hits;
}

void StepsFromScalar(std::uint32_t from, const std::uint32_t* states, std::size_t count, std::uint32_t* steps) {
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t current = from;
    std::uint32_t n = 0;
    for (int b = 0; b < 32; ++b) {
      const std::uint32_t differs = ((current ^ states[i]) >> b) & 1u;
      const std::uint32_t jumped = kPowerJumps.jump[b].From(current);
      current = differs != 0 ? jumped : current;
      n |= differs << b;
    }
    steps[i] = n;
  }
}

void SweepRegionScalar(ProgressionCursors& cursors, std::uint32_t last, const DrawRanges& ranges, const KeySink& sink) {
  constexpr std::uint32_t inverse = InverseMultiplier();
  std::size_t held = 0;
  for (std::uint32_t group = 0; group < kProgressions / 16; ++group) {
    std::uint32_t live = cursors.live[group];
    for (std::uint32_t lanes = live; lanes != 0; lanes &= lanes - 1) {
      const std::uint32_t i = group * 16 + static_cast<std::uint32_t>(__builtin_ctz(lanes));
      while (cursors.state[i] <= last) {
        const std::uint32_t second = cursors.state[i];
        const std::uint32_t column = ScaleRandomState((second - kRandomIncrement) * inverse, ranges.columns);
        sink.keys[held] = CellKey::Of(ScaleRandomState(second, ranges.rows), column);
        held += column != 0 ? 1u : 0u;
        if (held >= sink.capacity) {
          sink.flush(sink.context, sink.keys, held);
          held = 0;
        }
        if (StepCursor(cursors, i)) {
          live &= ~(1u << (i % 16));
          break;
        }
      }
    }
    cursors.live[group] = static_cast<std::uint16_t>(live);
  }
  sink.flush(sink.context, sink.keys, held);
}

// ---------------------------------------------------------------------------------------------
// 256-bit versions.

#define MVSIM_AVX2 __attribute__((target("avx2,bmi,bmi2,popcnt")))

namespace {

// Eight aligned lanes of a cursor field.
MVSIM_AVX2 inline __m256i Load8(const std::uint32_t* lanes) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes));
}

MVSIM_AVX2 inline __m256i MulHigh8(__m256i x, __m256i n) {
  const __m256i even = _mm256_mul_epu32(x, n);
  const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(x, 32), n);
  return _mm256_blend_epi32(_mm256_srli_epi64(even, 32), odd, 0xAA);
}

}  // namespace

__attribute__((target("popcnt"))) std::uint64_t CountBitsPopcnt(const std::uint64_t* words, std::size_t count) {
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

MVSIM_AVX2 std::int64_t CountRowsAvx2(const ReachableRows& rows, std::uint64_t rowBegin, std::uint64_t rowEnd) {
  const std::uint32_t step = 2u * InverseMultiplier();
  alignas(32) std::uint32_t offsets[8];
  for (std::uint32_t l = 0; l < 8; ++l) offsets[l] = l * step;
  const __m256i laneOffsets = _mm256_load_si256(reinterpret_cast<const __m256i*>(offsets));
  const __m256i stride = _mm256_set1_epi32(static_cast<int>(8u * step));
  const __m256i columns = _mm256_set1_epi32(static_cast<int>(rows.columns));
  const __m256i one = _mm256_set1_epi64x(1);
  const __m256i sixtyFour = _mm256_set1_epi64x(64);
  const __m256i laneIndex = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i outside = _mm256_set1_epi32(255);  // a column that sets no bit
  std::int64_t reachable = 0;
  RowStarts starts{rowBegin, rows.rowDivisor};
  for (std::uint64_t r = rowBegin; r < rowEnd; ++r) {
    const std::uint64_t first = starts.Current();
    starts.Advance();
    const RowStates states = StatesOfRow(first, starts.Current(), rows.startParity);
    __m256i v = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(states.firstState)), laneOffsets);
    __m256i acc0 = _mm256_setzero_si256();
    __m256i acc1 = _mm256_setzero_si256();
    std::uint64_t mask0 = 0;
    std::uint64_t mask1 = 0;
    for (std::uint64_t k = 0; k < states.count; k += 8) {
      __m256i c = MulHigh8(v, columns);
      if (states.count - k < 8) {
        const __m256i live = _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(states.count - k)), laneIndex);
        c = _mm256_blendv_epi8(outside, c, live);
      }
      const __m256i cLow = _mm256_cvtepu32_epi64(_mm256_castsi256_si128(c));
      const __m256i cHigh = _mm256_cvtepu32_epi64(_mm256_extracti128_si256(c, 1));
      acc0 = _mm256_or_si256(acc0, _mm256_or_si256(_mm256_sllv_epi64(one, cLow), _mm256_sllv_epi64(one, cHigh)));
      acc1 = _mm256_or_si256(acc1, _mm256_or_si256(_mm256_sllv_epi64(one, _mm256_sub_epi64(cLow, sixtyFour)),
                                                   _mm256_sllv_epi64(one, _mm256_sub_epi64(cHigh, sixtyFour))));
      v = _mm256_add_epi32(v, stride);
      if ((k / 8 + 1) % kStepsPerCoverCheck == 0 || k + 8 >= states.count) {
        alignas(32) std::uint64_t words0[4];
        alignas(32) std::uint64_t words1[4];
        _mm256_store_si256(reinterpret_cast<__m256i*>(words0), acc0);
        _mm256_store_si256(reinterpret_cast<__m256i*>(words1), acc1);
        mask0 = words0[0] | words0[1] | words0[2] | words0[3];
        mask1 = words1[0] | words1[1] | words1[2] | words1[3];
        if (rows.CoversRow(mask0, mask1)) break;
      }
    }
    reachable += rows.SitesHit(mask0, mask1);
  }
  return reachable;
}

MVSIM_AVX2 std::size_t FindHitsAvx2(const VacantScan& scan, std::uint32_t firstState, std::uint32_t count,
                                    std::uint32_t* out) {
  const std::uint32_t step = 2u * InverseMultiplier();
  alignas(32) std::uint32_t offsets[8];
  for (std::uint32_t l = 0; l < 8; ++l) offsets[l] = l * step;
  __m256i v = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(firstState)),
                               _mm256_load_si256(reinterpret_cast<const __m256i*>(offsets)));
  const __m256i stride = _mm256_set1_epi32(static_cast<int>(8u * step));
  const __m256i columns = _mm256_set1_epi32(static_cast<int>(scan.columns));
  const __m256i vacant0 = _mm256_set1_epi64x(static_cast<long long>(scan.vacant[0]));
  const __m256i vacant1 = _mm256_set1_epi64x(static_cast<long long>(scan.vacant[1]));
  const __m256i one = _mm256_set1_epi64x(1);
  const __m256i sixtyFour = _mm256_set1_epi64x(64);
  std::size_t hits = 0;
  for (std::uint32_t k = 0; k < count; k += 8) {
    // Columns of the even and odd lanes in 64-bit lanes; a shift by 64 or more gives 0.
    const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(v, columns), 32);
    const __m256i odd = _mm256_srli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(v, 32), columns), 32);
    const __m256i hitEven =
        _mm256_and_si256(_mm256_or_si256(_mm256_srlv_epi64(vacant0, even),
                                         _mm256_srlv_epi64(vacant1, _mm256_sub_epi64(even, sixtyFour))),
                         one);
    const __m256i hitOdd = _mm256_and_si256(
        _mm256_or_si256(_mm256_srlv_epi64(vacant0, odd), _mm256_srlv_epi64(vacant1, _mm256_sub_epi64(odd, sixtyFour))),
        one);
    const auto maskEven =
        static_cast<std::uint32_t>(_mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpeq_epi64(hitEven, one))));
    const auto maskOdd =
        static_cast<std::uint32_t>(_mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpeq_epi64(hitOdd, one))));
    std::uint32_t lanes = _pdep_u32(maskEven, 0x55u) | _pdep_u32(maskOdd, 0xAAu);
    if (count - k < 8) lanes &= (1u << (count - k)) - 1u;
    while (lanes != 0) {
      out[hits++] = k + static_cast<std::uint32_t>(__builtin_ctz(lanes));
      lanes &= lanes - 1u;
    }
    v = _mm256_add_epi32(v, stride);
  }
  return hits;
}

MVSIM_AVX2 void StepsFromAvx2(std::uint32_t from, const std::uint32_t* states, std::size_t count,
                              std::uint32_t* steps) {
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i target = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(states + i));
    __m256i current = _mm256_set1_epi32(static_cast<int>(from));
    __m256i n = _mm256_setzero_si256();
    for (int b = 0; b < 32; ++b) {
      const __m256i bit = _mm256_set1_epi32(static_cast<int>(1u << b));
      const __m256i differs = _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_xor_si256(current, target), bit), bit);
      const __m256i jumped = _mm256_add_epi32(
          _mm256_mullo_epi32(current, _mm256_set1_epi32(static_cast<int>(kPowerJumps.jump[b].multiplier))),
          _mm256_set1_epi32(static_cast<int>(kPowerJumps.jump[b].increment)));
      current = _mm256_blendv_epi8(current, jumped, differs);
      n = _mm256_or_si256(n, _mm256_and_si256(differs, bit));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(steps + i), n);
  }
  StepsFromScalar(from, states + i, count - i, steps + i);
}

MVSIM_AVX2 void SweepRegionAvx2(ProgressionCursors& cursors, std::uint32_t last, const DrawRanges& ranges,
                                const KeySink& sink) {
  // Unsigned compares as signed ones on values with the top bit flipped.
  const __m256i flip = _mm256_set1_epi32(INT32_MIN);
  const __m256i lastFlipped = _mm256_xor_si256(_mm256_set1_epi32(static_cast<int>(last)), flip);
  const __m256i columnRange = _mm256_set1_epi32(static_cast<int>(ranges.columns));
  const __m256i rowRange = _mm256_set1_epi32(static_cast<int>(ranges.rows));
  const __m256i inverse = _mm256_set1_epi32(static_cast<int>(InverseMultiplier()));
  const __m256i increment = _mm256_set1_epi32(static_cast<int>(kRandomIncrement));
  const __m256i laneBits = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
  const __m256i zero = _mm256_setzero_si256();
  alignas(32) std::uint32_t keys[8];
  std::size_t held = 0;
  for (std::uint32_t group = 0; group < kProgressions / 16; ++group) {
    std::uint32_t live16 = cursors.live[group];
    if (live16 == 0) continue;
    for (std::uint32_t half = 0; half < 2; ++half) {
      const std::uint32_t first = group * 16 + half * 8;
      const auto liveBits = static_cast<int>((live16 >> (8 * half)) & 0xFFu);
      if (liveBits == 0) continue;
      __m256i live = _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(liveBits), laneBits), laneBits);
      __m256i state = Load8(cursors.state + first);
      __m256i moving = _mm256_andnot_si256(_mm256_cmpgt_epi32(_mm256_xor_si256(state, flip), lastFlipped), live);
      if (_mm256_testz_si256(moving, moving)) continue;
      __m256i index = Load8(cursors.index + first);
      const __m256i countFlipped = _mm256_xor_si256(Load8(cursors.count + first), flip);
      const __m256i up = Load8(cursors.up + first);
      const __m256i down = Load8(cursors.down + first);
      const __m256i downFlipped = _mm256_xor_si256(down, flip);
      const __m256i upGap = Load8(cursors.upGap + first);
      const __m256i downGap = Load8(cursors.downGap + first);
      do {
        const __m256i firstState = _mm256_mullo_epi32(_mm256_sub_epi32(state, increment), inverse);
        const __m256i column = MulHigh8(firstState, columnRange);
        _mm256_store_si256(reinterpret_cast<__m256i*>(keys),
                           _mm256_or_si256(_mm256_slli_epi32(MulHigh8(state, rowRange), CellKey::kColumnBits), column));
        auto keep = static_cast<std::uint32_t>(
            _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_andnot_si256(_mm256_cmpeq_epi32(column, zero), moving))));
        for (; keep != 0; keep &= keep - 1u) sink.keys[held++] = keys[__builtin_ctz(keep)];
        // The three-gap step, as in StepCursor.
        const __m256i upIndex = _mm256_add_epi32(index, up);
        const __m256i goesUp = _mm256_cmpgt_epi32(countFlipped, _mm256_xor_si256(upIndex, flip));
        const __m256i notDown = _mm256_cmpgt_epi32(downFlipped, _mm256_xor_si256(index, flip));
        const __m256i nextIndex = _mm256_blendv_epi8(
            _mm256_blendv_epi8(_mm256_sub_epi32(index, down), _mm256_sub_epi32(upIndex, down), notDown), upIndex,
            goesUp);
        const __m256i upState = _mm256_add_epi32(state, upGap);
        const __m256i nextState = _mm256_blendv_epi8(
            _mm256_blendv_epi8(_mm256_add_epi32(state, downGap), _mm256_add_epi32(upState, downGap), notDown), upState,
            goesUp);
        const __m256i wrapped = _mm256_and_si256(
            _mm256_cmpgt_epi32(_mm256_xor_si256(state, flip), _mm256_xor_si256(nextState, flip)), moving);
        live = _mm256_andnot_si256(wrapped, live);
        state = _mm256_blendv_epi8(state, nextState, moving);
        index = _mm256_blendv_epi8(index, nextIndex, moving);
        if (held >= sink.capacity) {
          sink.flush(sink.context, sink.keys, held);
          held = 0;
        }
        moving = _mm256_andnot_si256(_mm256_cmpgt_epi32(_mm256_xor_si256(state, flip), lastFlipped), live);
      } while (!_mm256_testz_si256(moving, moving));
      _mm256_store_si256(reinterpret_cast<__m256i*>(cursors.state + first), state);
      _mm256_store_si256(reinterpret_cast<__m256i*>(cursors.index + first), index);
      const auto liveNow = static_cast<std::uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(live)));
      live16 = (live16 & ~(0xFFu << (8 * half))) | liveNow << (8 * half);
    }
    cursors.live[group] = static_cast<std::uint16_t>(live16);
  }
  sink.flush(sink.context, sink.keys, held);
}

// ---------------------------------------------------------------------------------------------
// 512-bit versions.

#define MVSIM_AVX512 __attribute__((target("avx512f,avx512bw,avx512dq,avx512vl,avx2,bmi,bmi2,popcnt")))

namespace {

MVSIM_AVX512 inline __m512i MulHigh16(__m512i x, __m512i n) {
  const __m512i even = _mm512_mul_epu32(x, n);
  const __m512i odd = _mm512_mul_epu32(_mm512_srli_epi64(x, 32), n);
  return _mm512_mask_blend_epi32(0xAAAA, _mm512_srli_epi64(even, 32), odd);
}

// The OR of the eight 64-bit lanes.
MVSIM_AVX512 inline std::uint64_t OrLanes(__m512i v) {
  const __m512i half = _mm512_or_si512(v, _mm512_shuffle_i64x2(v, v, 0x4E));
  const __m512i quarter = _mm512_or_si512(half, _mm512_shuffle_i64x2(half, half, 0xB1));
  const __m128i pair = _mm512_castsi512_si128(quarter);
  return static_cast<std::uint64_t>(_mm_cvtsi128_si64(pair) | _mm_extract_epi64(pair, 1));
}

}  // namespace

__attribute__((target("avx512f,avx512vpopcntdq"))) std::uint64_t CountBitsAvx512(const std::uint64_t* words,
                                                                                 std::size_t count) {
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

MVSIM_AVX512 std::int64_t CountRowsAvx512(const ReachableRows& rows, std::uint64_t rowBegin, std::uint64_t rowEnd) {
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

MVSIM_AVX512 std::size_t FindHitsAvx512(const VacantScan& scan, std::uint32_t firstState, std::uint32_t count,
                                        std::uint32_t* out) {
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

MVSIM_AVX512 void StepsFromAvx512(std::uint32_t from, const std::uint32_t* states, std::size_t count,
                                  std::uint32_t* steps) {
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

MVSIM_AVX512 void SweepRegionAvx512(ProgressionCursors& cursors, std::uint32_t last, const DrawRanges& ranges,
                                    const KeySink& sink) {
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

// ---------------------------------------------------------------------------------------------

KernelSet KernelsFor(VectorPath path) {
  if (!VectorPathSupported(path)) path = VectorPath::Plain;
  switch (path) {
    case VectorPath::Avx512:
      return {__builtin_cpu_supports("avx512vpopcntdq") ? CountBitsAvx512 : CountBitsPopcnt,
              CountRowsAvx512,
              FindHitsAvx512,
              StepsFromAvx512,
              SweepRegionAvx512,
              1.0,
              1.0};
    case VectorPath::Avx2:
      return {CountBitsPopcnt, CountRowsAvx2, FindHitsAvx2, StepsFromAvx2, SweepRegionAvx2, 2.0, 2.0};
    case VectorPath::Plain:
      break;
  }
  return {nullptr, CountRowsScalar, FindHitsScalar, StepsFromScalar, SweepRegionScalar, 5.0, 16.0};
}

}  // namespace mvsim::kernels
