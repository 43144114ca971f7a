// SPDX-License-Identifier: GPL-3.0-or-later
// Site counts with popcount on the packed cells, on two threads for large tables.
#include "core/placement/SiteCounts.h"

#include <emmintrin.h>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>

#include "core/NumberText.h"
#include "core/ParameterLimits.h"
#include "core/WorkThreads.h"
#include "core/placement/PackedSites.h"

namespace mvsim::placement {
namespace {

__extension__ typedef unsigned __int128 Row128;

// The counting loops come in a popcnt version and a plain one, chosen when the program is loaded.
// Under ThreadSanitizer that choice would run before the sanitizer is set up and end the program
// before main, so that build keeps only the plain version (the same counts).
#if defined(__SANITIZE_THREAD__)
#define MVSIM_POPCNT_CLONES
#else
#define MVSIM_POPCNT_CLONES __attribute__((target_clones("popcnt", "default")))
#endif

// The cost of counting a row of "0" and "1" cells on one thread: 10,000,000 rows took 22 ms on two.
constexpr double kCountedRowNs = 4.4;

struct RowRange {
  std::int32_t first;  // first row, at least 1
  std::int32_t last;   // last row
};

struct Shape {
  std::int32_t units;
  std::int32_t branches;
  Row128 siteMask;       // bits 1 .. V x B
  Row128 branchEndMask;  // bits V, 2V, .. B x V
};

// What one thread found: its counts, or why a row of it could not be read.
struct PartialCounts {
  SiteCounts counts;
  std::exception_ptr failure;
};

// A row with a cell that is not "0" or "1": every cell is read as an integer text.
void CountRowCellByCell(const CellTable& table, std::int32_t row, const Shape& shape, SiteCounts& counts) {
  std::int64_t rowSites = 0;
  std::int64_t branchSites[kMaxBranches]{};
  for (std::int32_t c = 1; c <= shape.units * shape.branches; ++c) {
    const std::int32_t value = ParseInteger(table.Cell(c, row));
    rowSites += value;
    branchSites[(c - 1) / shape.units] += value;
  }
  if (rowSites < 0 || rowSites > shape.units * shape.branches) {
    throw std::out_of_range("Molecule " + FormatInteger(row) + " holds " + FormatInteger(rowSites) +
                            " reduced sites, more than it has sites");
  }
  ++counts.moleculesBySites[static_cast<std::size_t>(rowSites)];
  std::int64_t spins = 0, pairs = 0;
  for (std::int32_t j = 0; j < shape.branches; ++j) {
    counts.nonReduced += shape.units - branchSites[j];
    counts.monoradical += branchSites[j] % 2;
    counts.diradical += 2 * (branchSites[j] / 2);
    ++counts.branchesByRadicals[static_cast<std::size_t>(branchSites[j])];
    spins += branchSites[j] % 2;
    pairs += branchSites[j] / 2;
  }
  ++counts.moleculesByUnpaired[static_cast<std::size_t>(spins)];
  ++counts.moleculesByPairs[static_cast<std::size_t>(pairs)];
}

// Bit i of the result is the parity of bits 0 .. i of `x`: with one carry-less multiplication by
// all ones where the processor has it (the callers check), else with six shifts.
template <bool kCarryless>
[[gnu::always_inline]] inline std::uint64_t PrefixParity(std::uint64_t x) {
  if constexpr (kCarryless) {
    // Written out, so that the callers need no compiler target of their own.
    __m128i product = _mm_cvtsi64_si128(static_cast<long long>(x));
    const __m128i ones = _mm_set1_epi64x(-1);
    __asm__("pclmulqdq $0x00, %1, %0" : "+x"(product) : "x"(ones));
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(product));
  } else {
    x ^= x << 1;
    x ^= x << 2;
    x ^= x << 4;
    x ^= x << 8;
    x ^= x << 16;
    x ^= x << 32;
    return x;
  }
}

// Histograms a row's count lands in, by the row's number: consecutive rows often have the same
// count, and adding to the same entry row after row waits for each previous addition.
constexpr std::size_t kHistogramCopies = 4;

// The per-row work.
template <bool kCarryless>
[[gnu::always_inline]] inline void CountRangeWith(const CellTable& table, RowRange range, const Shape& shape,
                                                  PartialCounts& out) {
  std::int64_t fastRows = 0;
  std::int64_t reduced = 0;
  std::int64_t oddBranches = 0;
  const std::size_t bins = out.counts.moleculesBySites.size();  // at most one per packed column
  std::int64_t histograms[kHistogramCopies][CellTable::kPackedColumns]{};
  std::int64_t spinHistograms[kHistogramCopies][kMaxBranches + 1]{};
  std::int64_t pairHistograms[kHistogramCopies][CellTable::kPackedColumns / 2 + 1]{};
  // Branches by j: one copy per branch number modulo the copies, for the same reason.
  std::int64_t branchHistograms[kHistogramCopies][kMaxUnits + 1]{};
  const std::uint64_t branchMask = (std::uint64_t{1} << shape.units) - 1;
  const auto siteLo = static_cast<std::uint64_t>(shape.siteMask);
  const auto siteHi = static_cast<std::uint64_t>(shape.siteMask >> 64);
  const auto endLo = static_cast<std::uint64_t>(shape.branchEndMask);
  const auto endHi = static_cast<std::uint64_t>(shape.branchEndMask >> 64);
  const int units = shape.units;  // 2 .. 10: both shifts below stay inside a word
  std::int32_t row = range.first;
  try {
    while (row <= range.last) {
      const auto pageIndex = static_cast<std::size_t>(row) / CellTable::kRowsPerPage;
      const CellTable::Page* page = table.PageAt(pageIndex);
      const auto pageLast = static_cast<std::int32_t>((pageIndex + 1) * CellTable::kRowsPerPage - 1);
      const std::int32_t last = std::min(range.last, pageLast);
      for (; row <= last; ++row) {
        const std::size_t at = static_cast<std::size_t>(row) % CellTable::kRowsPerPage * CellTable::kWordsPerRow;
        if (page == nullptr || (page->written[at] & siteLo) != siteLo || (page->written[at + 1] & siteHi) != siteHi) {
          CountRowCellByCell(table, row, shape, out.counts);
          continue;
        }
        const std::uint64_t lo = page->value[at] & siteLo;
        const std::uint64_t hi = page->value[at + 1] & siteHi;
        const int s = __builtin_popcountll(lo) + __builtin_popcountll(hi);
        ++histograms[static_cast<std::size_t>(row) % kHistogramCopies][s];
        ++fastRows;
        reduced += s;
        // Prefix parity of the row: bit i of p is the parity of bits 0 .. i, so a branch's parity
        // is p at its last site against p at the last site of the branch before it (bit 0, never
        // a site, for the first branch).
        const std::uint64_t pLo = PrefixParity<kCarryless>(lo);
        const std::uint64_t pHi = PrefixParity<kCarryless>(hi) ^ (0 - (pLo >> 63));
        const std::uint64_t shiftedLo = pLo << units;
        const std::uint64_t shiftedHi = (pHi << units) | (pLo >> (64 - units));
        const int odd =
            __builtin_popcountll((pLo ^ shiftedLo) & endLo) + __builtin_popcountll((pHi ^ shiftedHi) & endHi);
        oddBranches += odd;
        const std::size_t copy = static_cast<std::size_t>(row) % kHistogramCopies;
        ++spinHistograms[copy][odd];
        ++pairHistograms[copy][(s - odd) / 2];
        // Branch b holds bits 1 + b V .. (b + 1) V of the row.
        const Row128 sites = (static_cast<Row128>(hi) << 64 | lo) >> 1;
        for (int b = 0; b < shape.branches; ++b) {
          const auto j = __builtin_popcountll(static_cast<std::uint64_t>(sites >> (b * units)) & branchMask);
          ++branchHistograms[static_cast<std::size_t>(b) % kHistogramCopies][j];
        }
      }
    }
  } catch (...) {
    out.failure = std::current_exception();
  }
  for (std::size_t copy = 0; copy < kHistogramCopies; ++copy) {
    for (std::size_t k = 0; k < bins; ++k) out.counts.moleculesBySites[k] += histograms[copy][k];
    for (std::size_t s = 0; s < out.counts.moleculesByUnpaired.size(); ++s) {
      out.counts.moleculesByUnpaired[s] += spinHistograms[copy][s];
    }
    for (std::size_t r = 0; r < out.counts.moleculesByPairs.size(); ++r) {
      out.counts.moleculesByPairs[r] += pairHistograms[copy][r];
    }
    for (std::size_t j = 0; j < out.counts.branchesByRadicals.size(); ++j) {
      out.counts.branchesByRadicals[j] += branchHistograms[copy][j];
    }
  }
  out.counts.nonReduced += fastRows * shape.units * shape.branches - reduced;
  out.counts.monoradical += oddBranches;
  out.counts.diradical += reduced - oddBranches;
}

// Each compiled once for processors with POPCNT and once without; the loader picks.
MVSIM_POPCNT_CLONES void CountRangeCarryless(const CellTable& table, RowRange range, const Shape& shape,
                                             PartialCounts& out) {
  CountRangeWith<true>(table, range, shape, out);
}
MVSIM_POPCNT_CLONES void CountRangeShifts(const CellTable& table, RowRange range, const Shape& shape,
                                          PartialCounts& out) {
  CountRangeWith<false>(table, range, shape, out);
}

}  // namespace

SiteCounts EmptySiteCounts(std::int32_t units, std::int32_t branches) {
  SiteCounts counts;
  counts.moleculesBySites.assign(static_cast<std::size_t>(units * branches) + 1u, 0);
  counts.branchesByRadicals.assign(static_cast<std::size_t>(units) + 1u, 0);
  counts.moleculesByUnpaired.assign(static_cast<std::size_t>(branches) + 1u, 0);
  counts.moleculesByPairs.assign(static_cast<std::size_t>(branches * (units / 2)) + 1u, 0);
  return counts;
}

SiteCounts CountSites(const CellTable& table, std::int32_t molecules, std::int32_t units, std::int32_t branches) {
  return CountSitesWith(table, molecules, units, branches, ParityPath::kBest);
}

SiteCounts CountSitesWith(const CellTable& table, std::int32_t molecules, std::int32_t units, std::int32_t branches,
                          ParityPath path) {
  const bool carryless =
      path == ParityPath::kCarryless || (path == ParityPath::kBest && __builtin_cpu_supports("pclmul"));
  const CellTable::RowWords siteMask = SiteMaskOf(units * branches);
  Shape shape{units, branches, static_cast<Row128>(siteMask[0]) | (static_cast<Row128>(siteMask[1]) << 64), 0};
  for (std::int32_t j = 1; j <= branches; ++j) shape.branchEndMask |= Row128{1} << (j * units);

  // Large tables are split between two threads; each keeps its own counts.
  const int parts = WorkThreads(kCountedRowNs * molecules);
  std::vector<PartialCounts> partial(static_cast<std::size_t>(parts));
  for (auto& p : partial) p.counts = EmptySiteCounts(units, branches);
  const std::int32_t split = parts == 2 ? molecules / 2 : molecules;
  RunParts(parts, [&](int part) {
    const RowRange range = part == 0 ? RowRange{1, split} : RowRange{split + 1, molecules};
    PartialCounts& out = partial[static_cast<std::size_t>(part)];
    if (carryless) {
      CountRangeCarryless(table, range, shape, out);
    } else {
      CountRangeShifts(table, range, shape, out);
    }
  });
  // The first unreadable cell in row order is the one reported.
  for (const auto& p : partial) {
    if (p.failure) std::rethrow_exception(p.failure);
  }
  SiteCounts total = std::move(partial[0].counts);
  for (std::size_t i = 1; i < partial.size(); ++i) {
    const auto add = [](std::vector<std::int64_t>& sum, const std::vector<std::int64_t>& part) {
      for (std::size_t k = 0; k < sum.size(); ++k) sum[k] += part[k];
    };
    add(total.moleculesBySites, partial[i].counts.moleculesBySites);
    add(total.branchesByRadicals, partial[i].counts.branchesByRadicals);
    add(total.moleculesByUnpaired, partial[i].counts.moleculesByUnpaired);
    add(total.moleculesByPairs, partial[i].counts.moleculesByPairs);
    total.nonReduced += partial[i].counts.nonReduced;
    total.monoradical += partial[i].counts.monoradical;
    total.diradical += partial[i].counts.diradical;
  }
  return total;
}

}  // namespace mvsim::placement
