// Site counts with popcount on the packed cells, on two threads for large tables.
#include "core/placement/SiteCounts.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>

#include "core/NumberText.h"
#include "core/SimulationState.h"
#include "core/WorkThreads.h"
#include "core/placement/PackedSites.h"

namespace mvsim {
namespace {

__extension__ typedef unsigned __int128 Row128;

// The cost of counting a row of "0" and "1" cells on one thread: 10,000,000 rows took 53 ms on two.
constexpr double kCountedRowNs = 10.6;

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

Row128 LoadRow(const std::uint64_t* words) {
  return static_cast<Row128>(words[0]) | (static_cast<Row128>(words[1]) << 64);
}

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
  for (std::int32_t j = 0; j < shape.branches; ++j) {
    counts.nonReduced += shape.units - branchSites[j];
    counts.monoradical += branchSites[j] % 2;
    counts.diradical += 2 * (branchSites[j] / 2);
  }
}

// The per-row work, compiled once for processors with POPCNT and once without; the loader picks.
__attribute__((target_clones("popcnt", "default"))) void CountRange(const CellTable& table, RowRange range,
                                                                   const Shape& shape, PartialCounts& out) {
  std::int64_t fastRows = 0;
  std::int64_t reduced = 0;
  std::int64_t oddBranches = 0;
  std::int64_t* histogram = out.counts.moleculesBySites.data();
  const auto siteLo = static_cast<std::uint64_t>(shape.siteMask);
  const auto siteHi = static_cast<std::uint64_t>(shape.siteMask >> 64);
  std::int32_t row = range.first;
  try {
    while (row <= range.last) {
      const auto pageIndex = static_cast<std::size_t>(row) / CellTable::kRowsPerPage;
      const CellTable::Page* page = table.PageAt(pageIndex);
      const auto pageLast = static_cast<std::int32_t>((pageIndex + 1) * CellTable::kRowsPerPage - 1);
      const std::int32_t last = std::min(range.last, pageLast);
      for (; row <= last; ++row) {
        const std::size_t at = static_cast<std::size_t>(row) % CellTable::kRowsPerPage * CellTable::kWordsPerRow;
        if (page == nullptr || (page->written[at] & siteLo) != siteLo ||
            (page->written[at + 1] & siteHi) != siteHi) {
          CountRowCellByCell(table, row, shape, out.counts);
          continue;
        }
        const Row128 sites = LoadRow(page->value + at) & shape.siteMask;
        const int s = __builtin_popcountll(static_cast<std::uint64_t>(sites)) +
                      __builtin_popcountll(static_cast<std::uint64_t>(sites >> 64));
        ++histogram[s];
        ++fastRows;
        reduced += s;
        // Prefix parity: bit i of p is the parity of bits 0 .. i, so a branch's parity is p at its
        // last site against p at the last site of the branch before it (bit 0, never a site, for
        // the first branch).
        Row128 p = sites;
        p ^= p << 1;
        p ^= p << 2;
        p ^= p << 4;
        p ^= p << 8;
        p ^= p << 16;
        p ^= p << 32;
        p ^= p << 64;
        const Row128 odd = (p ^ (p << shape.units)) & shape.branchEndMask;
        oddBranches += __builtin_popcountll(static_cast<std::uint64_t>(odd)) +
                       __builtin_popcountll(static_cast<std::uint64_t>(odd >> 64));
      }
    }
  } catch (...) {
    out.failure = std::current_exception();
  }
  out.counts.nonReduced += fastRows * shape.units * shape.branches - reduced;
  out.counts.monoradical += oddBranches;
  out.counts.diradical += reduced - oddBranches;
}

}  // namespace

SiteCounts CountSites(const CellTable& table, std::int32_t molecules, std::int32_t units, std::int32_t branches) {
  const CellTable::RowWords siteMask = SiteMaskOf(units * branches);
  Shape shape{units, branches, static_cast<Row128>(siteMask[0]) | (static_cast<Row128>(siteMask[1]) << 64), 0};
  for (std::int32_t j = 1; j <= branches; ++j) shape.branchEndMask |= Row128{1} << (j * units);
  const auto histogramSize = static_cast<std::size_t>(units * branches) + 1u;

  // Large tables are split between two threads; each keeps its own counts.
  const int parts = WorkThreads(kCountedRowNs * molecules);
  std::vector<PartialCounts> partial(static_cast<std::size_t>(parts));
  for (auto& p : partial) p.counts.moleculesBySites.assign(histogramSize, 0);
  const std::int32_t split = parts == 2 ? molecules / 2 : molecules;
  RunParts(parts, [&](int part) {
    CountRange(table, part == 0 ? RowRange{1, split} : RowRange{split + 1, molecules}, shape,
               partial[static_cast<std::size_t>(part)]);
  });
  // The first unreadable cell in row order is the one reported.
  for (const auto& p : partial) {
    if (p.failure) std::rethrow_exception(p.failure);
  }
  SiteCounts total = std::move(partial[0].counts);
  for (std::size_t i = 1; i < partial.size(); ++i) {
    for (std::size_t k = 0; k < histogramSize; ++k) total.moleculesBySites[k] += partial[i].counts.moleculesBySites[k];
    total.nonReduced += partial[i].counts.nonReduced;
    total.monoradical += partial[i].counts.monoradical;
    total.diradical += partial[i].counts.diradical;
  }
  return total;
}

}  // namespace mvsim
