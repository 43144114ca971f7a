// ReduceVacantSites: check, size and clear the site table, place the reduced sites, fill and recount.
#include "core/Reduction.h"

#include <bit>
#include <cmath>
#include <new>
#include <stdexcept>

#include "core/NumberText.h"
#include "core/Placement.h"

namespace mvsim {
namespace {

// Bits of columns 1 .. sitesPerMolecule in the two packed words of a row.
struct SiteMask {
  std::uint64_t word[CellTable::kWordsPerRow]{};
  std::int32_t lastColumn;
  explicit SiteMask(std::int32_t sitesPerMolecule) : lastColumn{sitesPerMolecule} {
    for (std::int32_t c = 1; c <= sitesPerMolecule; ++c) word[c / 64] |= std::uint64_t{1} << (c % 64);
  }
};

// Calls `visit(page, firstRowInPage, endRowInPage)` for the rows 1 .. molecules, page by page.
template <typename Visit>
void ForEachMoleculePage(CellTable& table, std::int32_t molecules, Visit visit) {
  const auto lastRow = static_cast<std::size_t>(molecules);
  for (std::size_t pageIndex = 0; pageIndex <= lastRow / CellTable::kRowsPerPage; ++pageIndex) {
    const std::size_t pageFirst = pageIndex * CellTable::kRowsPerPage;
    const std::size_t begin = pageIndex == 0 ? 1 : 0;
    const std::size_t end = std::min<std::size_t>(CellTable::kRowsPerPage, lastRow + 1 - pageFirst);
    visit(*table.PageAt(pageIndex), begin, end);
  }
}

// Rows 1 .. N get their molecule number in column 0 and empty site cells.
void ClearSiteRows(CellTable& table, std::int32_t molecules, const SiteMask& mask) {
  table.EraseOtherTexts(0, mask.lastColumn, 1, molecules);
  ForEachMoleculePage(table, molecules, [&](CellTable::Page& page, std::size_t begin, std::size_t end) {
    for (std::size_t row = begin; row < end; ++row) {
      page.label[row / 64] |= std::uint64_t{1} << (row % 64);
      for (int w = 0; w < CellTable::kWordsPerRow; ++w) {
        const std::uint64_t keep = ~mask.word[w] & ~std::uint64_t{w == 0 ? 1u : 0u};
        page.value[row * CellTable::kWordsPerRow + w] &= keep;
        page.written[row * CellTable::kWordsPerRow + w] &= keep;
      }
    }
  });
}

// Every site cell of rows 1 .. N that is not "1" becomes "0"; returns the number of "1" cells.
std::int64_t FillAndRecount(CellTable& table, std::int32_t molecules, const SiteMask& mask) {
  std::int64_t reduced = 0;
  ForEachMoleculePage(table, molecules, [&](CellTable::Page& page, std::size_t begin, std::size_t end) {
    for (std::size_t row = begin; row < end; ++row) {
      for (int w = 0; w < CellTable::kWordsPerRow; ++w) {
        page.written[row * CellTable::kWordsPerRow + w] |= mask.word[w];
        reduced += std::popcount(page.value[row * CellTable::kWordsPerRow + w] & mask.word[w]);
      }
    }
  });
  return reduced;
}

}  // namespace

std::int64_t ReductionTarget(long double tnRad, std::int32_t molecules) {
  const long double product = tnRad * static_cast<long double>(molecules);
  // Far beyond any table: the caller refuses it as unreachable.
  if (!(product < 4e18L)) return INT64_MAX;
  return static_cast<std::int64_t>(std::nearbyintl(product));
}

std::optional<std::string> ReductionRefusal(const SimulationState& state, const SimulationParameters& parameters) {
  const long double tnRad = ParseReal(parameters.TN_Rad);
  const long double tnMV = ParseReal(parameters.TN_MV);
  if (tnRad > tnMV) return kRefusalAboveTotal;
  if (tnRad < 0) return kRefusalNegative;
  const PlacementGrid grid{parameters.MoleculeCount, parameters.SitesPerMolecule()};
  const std::int64_t target = ReductionTarget(tnRad, grid.molecules);
  // A target beyond what one whole cycle of the random source can hit would never be reached.
  if (target > 0 && CountReachableSites(grid, state.Random.state & 1u, target) < target) return kRefusalUnreachable;
  return std::nullopt;
}

void ReduceVacantSites(SimulationState& state, const SimulationParameters& parameters, SimulationView& view) {
  if (const auto refusal = ReductionRefusal(state, parameters)) {
    view.ShowRefusal(*refusal);
    return;
  }
  const PlacementGrid grid{parameters.MoleculeCount, parameters.SitesPerMolecule()};
  const std::int64_t target = ReductionTarget(ParseReal(parameters.TN_Rad), grid.molecules);
  CellTable& sites = state.SiteTable;
  try {
    sites.ReservePackedRows(grid.molecules);
  } catch (const std::bad_alloc&) {
    throw std::runtime_error("There is not enough memory for a site table of " + FormatInteger(grid.molecules) +
                             " molecules with " + FormatInteger(grid.sitesPerMolecule) +
                             " sites each; the tables are left as they were");
  }
  state.SiteCountHistogram.resize(static_cast<std::size_t>(grid.sitesPerMolecule) + 2u, 0);
  sites.SetRowCount(grid.molecules + 1);
  sites.SetColCount(grid.sitesPerMolecule + 1);
  const SiteMask mask{grid.sitesPerMolecule};
  ClearSiteRows(sites, grid.molecules, mask);
  view.ShowExpected(FormatInteger(target));

  PlaceReducedSites(sites, grid, target, state.Random);

  const std::int64_t after = FillAndRecount(sites, grid.molecules, mask);
  state.ReducedShape = SiteTableShape{parameters.MoleculeCount, parameters.BranchCount, parameters.UnitsPerBranch};
  view.ShowReductionResult(FormatInteger(after),
                           FormatReal(static_cast<long double>(after) / static_cast<long double>(grid.molecules)));
}

}  // namespace mvsim
