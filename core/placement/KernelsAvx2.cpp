// SPDX-License-Identifier: GPL-3.0-or-later
// The 256-bit (AVX2) versions of the placement's inner loops.
// Compiled with this instruction set's flags (core/CMakeLists.txt), so everything here runs only
// after the dispatch (PlacementKernels.cpp) has asked the processor. Its helpers stay in this
// file, in an anonymous namespace: a helper shared with the other files would be compiled with
// these flags too, and the linker could keep that copy for a processor without them.
#include "core/placement/PlacementKernels.h"

#include <immintrin.h>

#include <bit>

#include "core/placement/RowStarts.h"

namespace mvsim::placement {
namespace {

// Eight aligned lanes of a cursor field.
inline __m256i Load8(const std::uint32_t* lanes) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes)); }

// High 32 bits of each lane's 32 x 32 product, so x = 0x80000000 with n = 80 gives 40. The
// multiply reads only the even lanes, so x is shifted to bring its odd lanes down while n is not:
// n must hold the same value in both lanes of a pair, as a broadcast does.
inline __m256i MulHigh8(__m256i x, __m256i n) {
  const __m256i even = _mm256_mul_epu32(x, n);
  const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(x, 32), n);
  // An odd product already has its high half in the odd lane; only the even one needs shifting
  // down.
  return _mm256_blend_epi32(_mm256_srli_epi64(even, 32), odd, 0xAA);
}

}  // namespace

// Counts, over rows rowBegin .. rowEnd - 1, the sites hit by the states of each row. A row's
// columns are gathered as bits of a 128-bit mask, so a column reached twice counts once.
std::int64_t CountRowsAvx2(const ReachableRows& rows, std::uint64_t rowBegin, std::uint64_t rowEnd) {
  // Neighbouring states of a row differ by 2, so the states one generator step earlier, which give
  // the columns, differ by twice the inverse multiplier. All of this arithmetic wraps modulo 2^32
  // on purpose.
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
    // One row's end is the next row's start, so Advance must run exactly once per row, between the
    // two reads of Current.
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
      // The last block may be partial: with count = 11 and k = 8 only lanes 0 .. 2 stay live. The
      // others get column 255, which shifts out of both words.
      if (states.count - k < 8) {
        const __m256i live = _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(states.count - k)), laneIndex);
        c = _mm256_blendv_epi8(outside, c, live);
      }
      // The variable shifts need 64-bit lanes, so the eight columns are widened in two halves.
      const __m256i cLow = _mm256_cvtepu32_epi64(_mm256_castsi256_si128(c));
      const __m256i cHigh = _mm256_cvtepu32_epi64(_mm256_extracti128_si256(c, 1));
      acc0 = _mm256_or_si256(acc0, _mm256_or_si256(_mm256_sllv_epi64(one, cLow), _mm256_sllv_epi64(one, cHigh)));
      // Below column 64 the subtraction wraps to a huge shift count and yields 0, as a count over
      // 63 does in the first word. Column 70 thus sets nothing in acc0 and bit 6 in acc1.
      acc1 = _mm256_or_si256(acc1, _mm256_or_si256(_mm256_sllv_epi64(one, _mm256_sub_epi64(cLow, sixtyFour)),
                                                   _mm256_sllv_epi64(one, _mm256_sub_epi64(cHigh, sixtyFour))));
      v = _mm256_add_epi32(v, stride);
      // Folding the lanes costs a store, so it is done only every kStepsPerCoverCheck blocks. The
      // second condition forces it on the last block, without which the final columns would be
      // missing from the masks.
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

// Writes to `out` the offsets k, ascending and below count, whose column has its bit set in the
// vacant mask, and returns how many. They are positions in the progression, not states; `out`
// needs room for up to count entries.
std::size_t FindHitsAvx2(const VacantScan& scan, std::uint32_t firstState, std::uint32_t count, std::uint32_t* out) {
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
    // Each mask has one bit per 64-bit lane; the deposits interleave them back into lane order.
    // maskEven = 0011 and maskOdd = 0001 give lanes 0, 2 and 1, that is 00000111.
    std::uint32_t lanes = _pdep_u32(maskEven, 0x55u) | _pdep_u32(maskOdd, 0xAAu);
    // Lanes past the end were computed too and must not be reported: with 3 left, the mask is 111.
    if (count - k < 8) lanes &= (1u << (count - k)) - 1u;
    while (lanes != 0) {
      out[hits++] = k + static_cast<std::uint32_t>(__builtin_ctz(lanes));
      lanes &= lanes - 1u;
    }
    v = _mm256_add_epi32(v, stride);
  }
  return hits;
}

// For each target state, finds the number of generator steps, modulo 2^32, that leads to it from
// `from`, settling one bit of the count per round.
void StepsFromAvx2(std::uint32_t from, const std::uint32_t* states, std::size_t count, std::uint32_t* steps) {
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i target = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(states + i));
    __m256i current = _mm256_set1_epi32(static_cast<int>(from));
    __m256i n = _mm256_setzero_si256();
    // The rounds must go from the lowest bit up: jump b has to change bit b of the state and leave
    // the lower bits alone, so after round b the two states agree in bits 0 .. b. Taking jumps 0
    // and 2 only gives n = 1 + 4 = 5.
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
  // The remaining 0 to 7 states go through the scalar version.
  StepsFromScalar(from, states + i, count - i, steps + i);
}

// Moves each live cursor through its states up to and including `last`, emitting a cell key per
// state visited. State, index and live bits are written back, so a later call with a larger `last`
// resumes where this one stopped.
void SweepRegionAvx2(ProgressionCursors& cursors, std::uint32_t last, const DrawRanges& ranges, const KeySink& sink) {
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
      // A lane moves while it is live and its state is not above `last`.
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
        // Undoes one generator step: the column comes from the state before, the row from the
        // state itself.
        const __m256i firstState = _mm256_mullo_epi32(_mm256_sub_epi32(state, increment), inverse);
        const __m256i column = MulHigh8(firstState, columnRange);
        _mm256_store_si256(reinterpret_cast<__m256i*>(keys),
                           _mm256_or_si256(_mm256_slli_epi32(MulHigh8(state, rowRange), CellKey::kColumnBits), column));
        // States falling in column 0 emit no key, though their cursors still advance.
        auto keep = static_cast<std::uint32_t>(
            _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_andnot_si256(_mm256_cmpeq_epi32(column, zero), moving))));
        // A pass adds up to 8 keys before the capacity is checked, so the buffer needs room for
        // capacity + 7.
        for (; keep != 0; keep &= keep - 1u) sink.keys[held++] = keys[__builtin_ctz(keep)];
        // The three-gap step, as in StepCursor.
        const __m256i upIndex = _mm256_add_epi32(index, up);
        // Going up wins if index + up stays below count; otherwise the index goes down, or up and
        // down together where it is smaller than `down`. With count 8, up 3 and down 7: 4 goes to
        // 7, 7 to 0, and 6 to 6 + 3 - 7 = 2.
        const __m256i goesUp = _mm256_cmpgt_epi32(countFlipped, _mm256_xor_si256(upIndex, flip));
        const __m256i notDown = _mm256_cmpgt_epi32(downFlipped, _mm256_xor_si256(index, flip));
        const __m256i nextIndex = _mm256_blendv_epi8(
            _mm256_blendv_epi8(_mm256_sub_epi32(index, down), _mm256_sub_epi32(upIndex, down), notDown), upIndex,
            goesUp);
        const __m256i upState = _mm256_add_epi32(state, upGap);
        const __m256i nextState = _mm256_blendv_epi8(
            _mm256_blendv_epi8(_mm256_add_epi32(state, downGap), _mm256_add_epi32(upState, downGap), notDown), upState,
            goesUp);
        // A next state below the current one has passed 2^32, which ends that progression. This
        // compares against the old state, so it must precede the update below.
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
      // Replaces only this half's eight bits, keeping the other half's.
      live16 = (live16 & ~(0xFFu << (8 * half))) | liveNow << (8 * half);
    }
    cursors.live[group] = static_cast<std::uint16_t>(live16);
  }
  // Delivers what is left, so no key is held over between calls; the sink is called even when held
  // is 0.
  sink.flush(sink.context, sink.keys, held);
}

}  // namespace mvsim::placement
