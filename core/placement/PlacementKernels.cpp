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

}  // namespace

// ---------------------------------------------------------------------------------------------
// Plain versions.

std::size_t GenerateKeysScalar(const PairFilter& filter, std::uint32_t state, std::size_t pairs,
                               std::uint32_t* out) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < pairs; ++i) {
    const std::uint32_t s1 = NextRandomState(state);
    state = NextRandomState(s1);
    const std::uint32_t c = ScaleRandomState(s1, filter.columns);
    const std::uint32_t r = ScaleRandomState(state, filter.rows);
    if (c == 0 || r < filter.rowBegin || r >= filter.rowEnd) continue;
    const std::uint32_t key = CellKey::Of(r, c);
    if (filter.fullWords != nullptr && FullWords::IsFull(filter.fullWords, CellKey::Word(key))) continue;
    out[kept++] = key;
  }
  return kept;
}

std::int64_t CountRowsScalar(const ReachableRows& rows, std::uint64_t rowBegin, std::uint64_t rowEnd) {
  const std::uint32_t step = 2u * InverseMultiplier();
  std::int64_t reachable = 0;
  for (std::uint64_t r = rowBegin; r < rowEnd; ++r) {
    const RowStates states = StatesOfRow(RowStart(r, rows.rowDivisor), RowStart(r + 1, rows.rowDivisor),
                                         rows.startParity);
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

// ---------------------------------------------------------------------------------------------
// 256-bit versions.

#define MVSIM_AVX2 __attribute__((target("avx2,bmi,bmi2,popcnt")))

namespace {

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

MVSIM_AVX2 std::size_t GenerateKeysAvx2(const PairFilter& filter, std::uint32_t state, std::size_t pairs,
                                        std::uint32_t* out) {
  alignas(32) std::uint32_t lanes[8];
  std::uint32_t s = state;
  for (int l = 0; l < 8; ++l) {
    lanes[l] = NextRandomState(s);
    s = NextRandomState(lanes[l]);
  }
  constexpr Jump stride = LaneStride(8);
  __m256i x = _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes));
  const __m256i strideMul = _mm256_set1_epi32(static_cast<int>(stride.multiplier));
  const __m256i strideAdd = _mm256_set1_epi32(static_cast<int>(stride.increment));
  const __m256i mul = _mm256_set1_epi32(static_cast<int>(kRandomMultiplier));
  const __m256i one = _mm256_set1_epi32(static_cast<int>(kRandomIncrement));
  const __m256i columns = _mm256_set1_epi32(static_cast<int>(filter.columns));
  const __m256i rows = _mm256_set1_epi32(static_cast<int>(filter.rows));
  // Unsigned range test as one signed compare: r - rowBegin < rowEnd - rowBegin.
  const __m256i flip = _mm256_set1_epi32(INT32_MIN);
  const __m256i rowBegin = _mm256_set1_epi32(static_cast<int>(filter.rowBegin));
  const __m256i rowSpan =
      _mm256_xor_si256(_mm256_set1_epi32(static_cast<int>(filter.rowEnd - filter.rowBegin)), flip);
  const __m256i zero = _mm256_setzero_si256();
  alignas(32) std::uint32_t keys[8];
  std::size_t kept = 0;
  for (std::size_t i = 0; i < pairs; i += 8) {
    const __m256i y = _mm256_add_epi32(_mm256_mullo_epi32(x, mul), one);
    const __m256i c = MulHigh8(x, columns);
    const __m256i r = MulHigh8(y, rows);
    const __m256i inRows = _mm256_cmpgt_epi32(rowSpan, _mm256_xor_si256(_mm256_sub_epi32(r, rowBegin), flip));
    const __m256i columnZero = _mm256_cmpeq_epi32(c, zero);
    auto mask = static_cast<std::uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_andnot_si256(columnZero, inRows))));
    if (pairs - i < 8) mask &= (1u << (pairs - i)) - 1u;
    _mm256_store_si256(reinterpret_cast<__m256i*>(keys), _mm256_or_si256(_mm256_slli_epi32(r, CellKey::kColumnBits), c));
    while (mask != 0) {
      const std::uint32_t key = keys[__builtin_ctz(mask)];
      mask &= mask - 1u;
      if (filter.fullWords != nullptr && FullWords::IsFull(filter.fullWords, CellKey::Word(key))) continue;
      out[kept++] = key;
    }
    x = _mm256_add_epi32(_mm256_mullo_epi32(x, strideMul), strideAdd);
  }
  return kept;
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
    const __m256i hitEven = _mm256_and_si256(
        _mm256_or_si256(_mm256_srlv_epi64(vacant0, even), _mm256_srlv_epi64(vacant1, _mm256_sub_epi64(even, sixtyFour))), one);
    const __m256i hitOdd = _mm256_and_si256(
        _mm256_or_si256(_mm256_srlv_epi64(vacant0, odd), _mm256_srlv_epi64(vacant1, _mm256_sub_epi64(odd, sixtyFour))), one);
    const auto maskEven = static_cast<std::uint32_t>(_mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpeq_epi64(hitEven, one))));
    const auto maskOdd = static_cast<std::uint32_t>(_mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpeq_epi64(hitOdd, one))));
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
      const __m256i jumped =
          _mm256_add_epi32(_mm256_mullo_epi32(current, _mm256_set1_epi32(static_cast<int>(kPowerJumps.jump[b].multiplier))),
                           _mm256_set1_epi32(static_cast<int>(kPowerJumps.jump[b].increment)));
      current = _mm256_blendv_epi8(current, jumped, differs);
      n = _mm256_or_si256(n, _mm256_and_si256(differs, bit));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(steps + i), n);
  }
  StepsFromScalar(from, states + i, count - i, steps + i);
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

MVSIM_AVX512 std::size_t GenerateKeysAvx512(const PairFilter& filter, std::uint32_t state, std::size_t pairs,
                                            std::uint32_t* out) {
  alignas(64) std::uint32_t lanes[16];
  std::uint32_t s = state;
  for (int l = 0; l < 16; ++l) {
    lanes[l] = NextRandomState(s);
    s = NextRandomState(lanes[l]);
  }
  constexpr Jump stride = LaneStride(16);
  __m512i x = _mm512_load_si512(lanes);
  const __m512i strideMul = _mm512_set1_epi32(static_cast<int>(stride.multiplier));
  const __m512i strideAdd = _mm512_set1_epi32(static_cast<int>(stride.increment));
  const __m512i mul = _mm512_set1_epi32(static_cast<int>(kRandomMultiplier));
  const __m512i one = _mm512_set1_epi32(static_cast<int>(kRandomIncrement));
  const __m512i columns = _mm512_set1_epi32(static_cast<int>(filter.columns));
  const __m512i rows = _mm512_set1_epi32(static_cast<int>(filter.rows));
  const __m512i rowBegin = _mm512_set1_epi32(static_cast<int>(filter.rowBegin));
  const __m512i rowEnd = _mm512_set1_epi32(static_cast<int>(filter.rowEnd));
  const __m512i low5 = _mm512_set1_epi32(31);
  const __m512i bit = _mm512_set1_epi32(1);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < pairs; i += 16) {
    const __m512i y = _mm512_add_epi32(_mm512_mullo_epi32(x, mul), one);
    const __m512i c = MulHigh16(x, columns);
    const __m512i r = MulHigh16(y, rows);
    __mmask16 keep = _mm512_test_epi32_mask(c, c) & _mm512_cmpge_epu32_mask(r, rowBegin) &
                     _mm512_cmplt_epu32_mask(r, rowEnd);
    if (pairs - i < 16) keep &= static_cast<__mmask16>((1u << (pairs - i)) - 1u);
    const __m512i key = _mm512_or_si512(_mm512_slli_epi32(r, CellKey::kColumnBits), c);
    if (filter.fullWords != nullptr) {
      // CellKey::Word and FullWords::IsFull, lane by lane.
      const __m512i word = _mm512_srli_epi32(key, 6);
      const __m512i bits = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), keep, _mm512_srli_epi32(word, 5),
                                                       filter.fullWords, 4);
      keep &= _mm512_testn_epi32_mask(_mm512_srlv_epi32(bits, _mm512_and_si512(word, low5)), bit);
    }
    _mm512_storeu_si512(out + kept, _mm512_maskz_compress_epi32(keep, key));
    kept += static_cast<std::size_t>(__builtin_popcount(keep));
    x = _mm512_add_epi32(_mm512_mullo_epi32(x, strideMul), strideAdd);
  }
  return kept;
}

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

MVSIM_AVX512 std::int64_t CountRowsAvx512(const ReachableRows& rows, std::uint64_t rowBegin,
                                          std::uint64_t rowEnd) {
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
        _mm512_storeu_si512(out + hits, _mm512_maskz_compress_epi32(
                                            lanes, _mm512_add_epi32(laneIndex, _mm512_set1_epi32(static_cast<int>(k)))));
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
    const __mmask8 hitEven = _mm512_test_epi64_mask(
        _mm512_or_si512(_mm512_srlv_epi64(vacant0, even), _mm512_srlv_epi64(vacant1, _mm512_sub_epi64(even, sixtyFour))), one);
    const __mmask8 hitOdd = _mm512_test_epi64_mask(
        _mm512_or_si512(_mm512_srlv_epi64(vacant0, odd), _mm512_srlv_epi64(vacant1, _mm512_sub_epi64(odd, sixtyFour))), one);
    auto lanes = static_cast<__mmask16>(_pdep_u32(hitEven, 0x5555u) | _pdep_u32(hitOdd, 0xAAAAu));
    if (count - k < 16) lanes &= static_cast<__mmask16>((1u << (count - k)) - 1u);
    // Compressing into a register and storing it whole: storing compressed is slow on some
    // processors, and whether a lane hits is a coin toss a branch would often miss.
    _mm512_storeu_si512(out + hits,
                        _mm512_maskz_compress_epi32(lanes, _mm512_add_epi32(laneIndex, _mm512_set1_epi32(static_cast<int>(k)))));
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

// ---------------------------------------------------------------------------------------------

KernelSet KernelsFor(VectorPath path) {
  if (!VectorPathSupported(path)) path = VectorPath::Plain;
  switch (path) {
    case VectorPath::Avx512:
      return {GenerateKeysAvx512,
              __builtin_cpu_supports("avx512vpopcntdq") ? CountBitsAvx512 : CountBitsPopcnt,
              CountRowsAvx512, FindHitsAvx512, StepsFromAvx512, SweepRegionAvx512, 1.0, 1.0, 1.0};
    case VectorPath::Avx2:
      return {GenerateKeysAvx2, CountBitsPopcnt, CountRowsAvx2, FindHitsAvx2, StepsFromAvx2, SweepRegionScalar, 2.0, 2.0, 3.0};
    case VectorPath::Plain:
      break;
  }
  return {GenerateKeysScalar, nullptr, CountRowsScalar, FindHitsScalar, StepsFromScalar, SweepRegionScalar, 5.0, 16.0, 3.0};
}

}  // namespace mvsim::kernels
