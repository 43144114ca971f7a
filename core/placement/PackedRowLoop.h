// SPDX-License-Identifier: GPL-3.0-or-later
// Internal to the site count's kernels: the loop over packed rows that the plain, the popcnt and
// the carry-less versions share, each with its own way of taking prefix parities. In an anonymous
// namespace on purpose, like RowStarts.h: each kernel file is compiled with its own instruction
// set and gets a copy of its own, never one the linker could pick from another.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/placement/PlacementKernels.h"

namespace mvsim::placement {
namespace {

// Bit i of the result is the parity of bits 0 .. i of `x`, with six shifts.
struct ShiftParity {
  static std::uint64_t Of(std::uint64_t x) {
    x ^= x << 1;
    x ^= x << 2;
    x ^= x << 4;
    x ^= x << 8;
    x ^= x << 16;
    x ^= x << 32;
    return x;
  }
};

// Histograms a row's count lands in, by the row's number: consecutive rows often have the same
// count, and adding to the same entry row after row waits for each previous addition.
inline constexpr std::size_t kHistogramCopies = 4;

// The per-row work of CountPackedRowsFn (PlacementKernels.h), prefix parities by `Parity::Of`.
template <typename Parity>
[[gnu::always_inline]] inline std::int32_t CountPackedRowsWith(const PackedRows& rows, RowTallies& tallies) {
  __extension__ typedef unsigned __int128 Row128;
  std::int64_t fastRows = 0;
  std::int64_t reduced = 0;
  std::int64_t oddBranches = 0;
  std::int64_t histograms[kHistogramCopies][CellTable::kPackedColumns]{};
  std::int64_t spinHistograms[kHistogramCopies][kMaxBranches + 1]{};
  std::int64_t pairHistograms[kHistogramCopies][CellTable::kPackedColumns / 2 + 1]{};
  // Branches by j: one copy per branch number modulo the copies, for the same reason.
  std::int64_t branchHistograms[kHistogramCopies][kMaxUnits + 1]{};
  const std::uint64_t branchMask = (std::uint64_t{1} << rows.units) - 1;
  const std::uint64_t siteLo = rows.siteMask[0];
  const std::uint64_t siteHi = rows.siteMask[1];
  const std::uint64_t endLo = rows.branchEndMask[0];
  const std::uint64_t endHi = rows.branchEndMask[1];
  const int units = rows.units;  // 2 .. 10: both shifts below stay inside a word
  const std::uint64_t* value = rows.page->value;
  const std::uint64_t* written = rows.page->written;
  std::int32_t row = rows.first;
  for (; row <= rows.last; ++row) {
    const std::size_t at = static_cast<std::size_t>(row) % CellTable::kRowsPerPage * CellTable::kWordsPerRow;
    if ((written[at] & siteLo) != siteLo || (written[at + 1] & siteHi) != siteHi) break;
    const std::uint64_t lo = value[at] & siteLo;
    const std::uint64_t hi = value[at + 1] & siteHi;
    const int s = __builtin_popcountll(lo) + __builtin_popcountll(hi);
    ++histograms[static_cast<std::size_t>(row) % kHistogramCopies][s];
    ++fastRows;
    reduced += s;
    // Prefix parity of the row: bit i of p is the parity of bits 0 .. i, so a branch's parity is p
    // at its last site against p at the last site of the branch before it (bit 0, never a site,
    // for the first branch).
    const std::uint64_t pLo = Parity::Of(lo);
    const std::uint64_t pHi = Parity::Of(hi) ^ (0 - (pLo >> 63));
    const std::uint64_t shiftedLo = pLo << units;
    const std::uint64_t shiftedHi = (pHi << units) | (pLo >> (64 - units));
    const int odd = __builtin_popcountll((pLo ^ shiftedLo) & endLo) + __builtin_popcountll((pHi ^ shiftedHi) & endHi);
    oddBranches += odd;
    const std::size_t copy = static_cast<std::size_t>(row) % kHistogramCopies;
    ++spinHistograms[copy][odd];
    ++pairHistograms[copy][(s - odd) / 2];
    // Branch b holds bits 1 + b V .. (b + 1) V of the row.
    const Row128 sites = (static_cast<Row128>(hi) << 64 | lo) >> 1;
    for (int b = 0; b < rows.branches; ++b) {
      const auto j = __builtin_popcountll(static_cast<std::uint64_t>(sites >> (b * units)) & branchMask);
      ++branchHistograms[static_cast<std::size_t>(b) % kHistogramCopies][j];
    }
  }
  for (std::size_t copy = 0; copy < kHistogramCopies; ++copy) {
    for (std::size_t k = 0; k < CellTable::kPackedColumns; ++k) tallies.bySites[k] += histograms[copy][k];
    for (std::size_t s = 0; s < kMaxBranches + 1; ++s) tallies.byUnpaired[s] += spinHistograms[copy][s];
    for (std::size_t r = 0; r < CellTable::kPackedColumns / 2 + 1; ++r) tallies.byPairs[r] += pairHistograms[copy][r];
    for (std::size_t j = 0; j < kMaxUnits + 1; ++j) tallies.byRadicals[j] += branchHistograms[copy][j];
  }
  tallies.rows += fastRows;
  tallies.reduced += reduced;
  tallies.oddBranches += oddBranches;
  return row;
}

}  // namespace
}  // namespace mvsim::placement
