// SPDX-License-Identifier: GPL-3.0-or-later
// Site counts with popcount on the packed cells, on two threads for large tables. The loop over the
// packed rows is one of the kernels (PlacementKernels.h), chosen for the processor; this file counts
// the rows they cannot read, cell by cell.
#include "core/placement/SiteCounts.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>

#include "core/NumberText.h"
#include "core/ParameterLimits.h"
#include "core/WorkThreads.h"
#include "core/placement/PackedSites.h"
#include "core/placement/PlacementKernels.h"

namespace mvsim::placement {
namespace {

// The cost of counting a row of "0" and "1" cells on one thread: 10,000,000 rows took 22 ms on two.
constexpr double kCountedRowNs = 4.4;

struct RowRange {
  std::int32_t first;  // first row, at least 1
  std::int32_t last;   // last row
};

struct Shape {
  std::int32_t units;
  std::int32_t branches;
  CellTable::RowWords siteMask;       // bits 1 .. V x B
  CellTable::RowWords branchEndMask;  // bits V, 2V, .. B x V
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

// Adds the rows of `range` to `out`: the packed ones through `count`, the others cell by cell.
void CountRange(const CellTable& table, RowRange range, const Shape& shape, CountPackedRowsFn count,
                PartialCounts& out) {
  RowTallies tallies{};
  PackedRows rows{nullptr,
                  0,
                  0,
                  shape.units,
                  shape.branches,
                  {shape.siteMask[0], shape.siteMask[1]},
                  {shape.branchEndMask[0], shape.branchEndMask[1]}};
  std::int32_t row = range.first;
  try {
    while (row <= range.last) {
      const auto pageIndex = static_cast<std::size_t>(row) / CellTable::kRowsPerPage;
      rows.page = table.PageAt(pageIndex);
      const auto pageLast = static_cast<std::int32_t>((pageIndex + 1) * CellTable::kRowsPerPage - 1);
      rows.last = std::min(range.last, pageLast);
      while (row <= rows.last) {
        if (rows.page != nullptr) {
          rows.first = row;
          row = count(rows, tallies);
          if (row > rows.last) break;
        }
        CountRowCellByCell(table, row, shape, out.counts);
        ++row;
      }
    }
  } catch (...) {
    out.failure = std::current_exception();
  }
  SiteCounts& counts = out.counts;
  for (std::size_t k = 0; k < counts.moleculesBySites.size(); ++k) counts.moleculesBySites[k] += tallies.bySites[k];
  for (std::size_t s = 0; s < counts.moleculesByUnpaired.size(); ++s) {
    counts.moleculesByUnpaired[s] += tallies.byUnpaired[s];
  }
  for (std::size_t r = 0; r < counts.moleculesByPairs.size(); ++r) counts.moleculesByPairs[r] += tallies.byPairs[r];
  for (std::size_t j = 0; j < counts.branchesByRadicals.size(); ++j) {
    counts.branchesByRadicals[j] += tallies.byRadicals[j];
  }
  counts.nonReduced += tallies.rows * shape.units * shape.branches - tallies.reduced;
  counts.monoradical += tallies.oddBranches;
  counts.diradical += tallies.reduced - tallies.oddBranches;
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
  const CountPackedRowsFn count = PackedRowCounterFor(path);
  Shape shape{units, branches, SiteMaskOf(units * branches), {}};
  for (std::int32_t j = 1; j <= branches; ++j) {
    const std::int32_t bit = j * units;
    shape.branchEndMask[static_cast<std::size_t>(bit / 64)] |= std::uint64_t{1} << (bit % 64);
  }

  // Large tables are split between two threads; each keeps its own counts.
  const int parts = WorkThreads(kCountedRowNs * molecules);
  std::vector<PartialCounts> partial(static_cast<std::size_t>(parts));
  for (auto& p : partial) p.counts = EmptySiteCounts(units, branches);
  const std::int32_t split = parts == 2 ? molecules / 2 : molecules;
  RunParts(parts, [&](int part) {
    const RowRange range = part == 0 ? RowRange{1, split} : RowRange{split + 1, molecules};
    PartialCounts& out = partial[static_cast<std::size_t>(part)];
    CountRange(table, range, shape, count, out);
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
