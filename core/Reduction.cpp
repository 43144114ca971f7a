// SPDX-License-Identifier: GPL-3.0-or-later
// ReduceVacantSites: check, size and clear the site table, place the reduced sites and recount.
#include "core/Reduction.h"

#include <bit>
#include <cmath>
#include <new>
#include <stdexcept>
#include <utility>

#include "core/NumberText.h"
#include "core/ResourceError.h"
#include "core/StateBackup.h"
#include "core/WorkThreads.h"
#include "core/placement/PackedSites.h"
#include "core/placement/PlacementEngine.h"
#include "core/placement/ReachableSites.h"
#include "core/placement/UniformSubset.h"
#include "core/random/SourceRule.h"

namespace mvsim {
namespace {

// No memory for a second site table beside the old one: the old one can still be written over.
class NoRoomToBuildAside : public ResourceError {
 public:
  using ResourceError::ResourceError;
};

// Bits of columns 1 .. sitesPerMolecule in the two packed words of a row.
struct SiteMask {
  CellTable::RowWords word{};
  std::int32_t lastColumn;
  explicit SiteMask(std::int32_t sitesPerMolecule)
      : word{placement::SiteMaskOf(sitesPerMolecule)}, lastColumn{sitesPerMolecule} {}
};

// Clearing or counting a row's sites on one thread: about 1.5 ns, 16 bytes a row at the 10 GB/s or
// so that one core streams.
constexpr double kVisitedRowNs = 1.5;

// Calls `visit(page, firstRowInPage, endRowInPage)` for the pages holding rows 1 .. molecules and
// adds up what the calls return. Large tables are split between two threads, page by page. With a
// `stop`, it is polled between pages and a yes ends the visits with ActionCancelled.
template <typename Visit>
std::int64_t ForEachMoleculePage(CellTable& table, std::int32_t molecules, Visit visit, RunningAction* stop = nullptr) {
  const auto lastRow = static_cast<std::size_t>(molecules);
  const std::size_t pageCount = lastRow / CellTable::kRowsPerPage + 1;
  const auto visitPages = [&](std::size_t firstPage, std::size_t endPage, bool polls) {
    std::int64_t sum = 0;
    for (std::size_t pageIndex = firstPage; pageIndex < endPage; ++pageIndex) {
      if (stop != nullptr && (polls ? stop->Poll() : stop->Stopped())) break;
      const std::size_t pageFirst = pageIndex * CellTable::kRowsPerPage;
      const std::size_t begin = pageIndex == 0 ? 1 : 0;
      const std::size_t end = std::min<std::size_t>(CellTable::kRowsPerPage, lastRow + 1 - pageFirst);
      sum += visit(*table.PageAt(pageIndex), begin, end);
    }
    return sum;
  };
  const int parts = WorkThreads(kVisitedRowNs * static_cast<double>(lastRow));
  std::int64_t sums[2] = {0, 0};
  RunParts(parts, [&](int part) {
    const auto p = static_cast<std::size_t>(part);
    // Part 0 runs on the calling thread, which alone asks whether to stop.
    sums[p] = visitPages(pageCount * p / static_cast<std::size_t>(parts),
                         pageCount * (p + 1) / static_cast<std::size_t>(parts), part == 0);
  });
  if (stop != nullptr) stop->ThrowIfStopped();
  return sums[0] + sums[1];
}

// Marks the site cells of rows 1 .. N as digits and column 0 as not one. This is the step of
// ClearSiteRows that needs memory, so it comes before anything else changes.
void MarkSiteCellsWritten(CellTable& table, std::int32_t molecules, const SiteMask& mask) {
  CellTable::RowWords clear = mask.word;
  clear[0] |= 1u;
  table.RewriteWrittenBits(1, molecules, clear, mask.word);
}

// Sets bits begin .. end - 1 of `words`, a word at a time.
void SetBits(std::uint64_t* words, std::size_t begin, std::size_t end) {
  for (std::size_t bit = begin; bit < end;) {
    const std::size_t upTo = std::min(end, (bit / 64 + 1) * 64);
    const std::uint64_t ones = upTo - bit == 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << (upTo - bit)) - 1u);
    words[bit / 64] |= ones << (bit % 64);
    bit = upTo;
  }
}

// Rows 1 .. N get their molecule number in column 0 and "0" in every site cell (their written bits
// were set by MarkSiteCellsWritten): the placement then only sets value bits, which turns a "0"
// into a "1". A table whose pages were all mapped for this reduction holds no value bits yet, and
// its 160 MB (at the largest) need not be read and written once more.
void ClearSiteRows(CellTable& table, std::int32_t molecules, const SiteMask& mask, bool freshTable,
                   RunningAction& stop) {
  table.EraseOtherTexts(0, mask.lastColumn, 1, molecules);
  ForEachMoleculePage(
      table, molecules,
      [&](CellTable::Page& page, std::size_t begin, std::size_t end) {
        SetBits(page.label, begin, end);
        if (freshTable) return std::int64_t{0};
        for (std::size_t row = begin; row < end; ++row) {
          for (int w = 0; w < CellTable::kWordsPerRow; ++w) {
            const std::uint64_t keep = ~mask.word[w] & ~std::uint64_t{w == 0 ? 1u : 0u};
            page.value[row * CellTable::kWordsPerRow + w] &= keep;
          }
        }
        return std::int64_t{0};
      },
      &stop);
}

// The number of "1" cells among the sites of rows 1 .. N.
std::int64_t CountReducedSites(CellTable& table, std::int32_t molecules, const SiteMask& mask) {
  return ForEachMoleculePage(table, molecules, [&](CellTable::Page& page, std::size_t begin, std::size_t end) {
    std::int64_t reduced = 0;
    for (std::size_t row = begin; row < end; ++row) {
      for (int w = 0; w < CellTable::kWordsPerRow; ++w) {
        reduced += std::popcount(page.value[row * CellTable::kWordsPerRow + w] & mask.word[w]);
      }
    }
    return reduced;
  });
}

// Whether a whole cycle of the random source would not reach `target` sites.
bool Unreachable(const SimulationState& state, placement::PlacementGrid grid, std::int64_t target,
                 RunningAction* stop = nullptr) {
  return target > 0 && placement::CountReachableSites(grid, state.random.state & 1u, target, stop) < target;
}

// Whether `target` lies well inside what a whole cycle reaches. A cycle hits each cell about
// h = 2^31 / ((N + 1)(V x B + 1)) times, so a random source would leave a share e^-h of the sites
// unhit; a tenth of the reachable sites is left as margin for the pattern of this source.
bool ClearlyReachable(placement::PlacementGrid grid, std::int64_t target) {
  const double sites = static_cast<double>(grid.molecules) * grid.sitesPerMolecule;
  const double hitsPerCell = static_cast<double>(placement::kPairsPerCycle) /
                             ((static_cast<double>(grid.molecules) + 1.0) * (grid.sitesPerMolecule + 1.0));
  return static_cast<double>(target) <= 0.9 * sites * -std::expm1(-hitsPerCell);
}

}  // namespace

random::RandomSourceKind ReductionSource(const SimulationParameters& parameters) {
  return ReductionSource(parameters, Charge::Read(parameters.TN_Rad, parameters.shape).charge);
}

random::RandomSourceKind ReductionSource(const SimulationParameters& parameters, const Charge& charge) {
  return random::ChooseRandomSource(parameters.source, parameters.shape.molecules, parameters.shape.Sites(),
                                    charge.reduced);
}

std::optional<std::string> ReductionRefusal(const SimulationState& state, const SimulationParameters& parameters,
                                            RunningAction* running) {
  const ChargeReading reading = Charge::Read(parameters.TN_Rad, parameters.shape);
  if (reading.refusal) return reading.refusal;
  // The Philox source reaches every target.
  if (ReductionSource(parameters, reading.charge) == random::RandomSourceKind::kPhilox) return std::nullopt;
  if (Unreachable(state, placement::PlacementGrid::Of(parameters.shape), reading.charge.reduced, running)) {
    return kRefusalUnreachable;
  }
  return std::nullopt;
}

ActionResult ReduceVacantSites(SimulationState& state, const SimulationParameters& parameters, ActionMonitor& monitor) {
  RunningAction running{monitor};
  // When every cell of the old table lies where the new one writes (as after the last reduction
  // with the same or fewer molecules and sites), building the new table aside gives the same table
  // and leaves the old one untouched until the new one is complete: a stop then needs no copy.
  if (state.SiteTable.WrittenOnlyWithin(0, parameters.shape.Sites(), 1, parameters.shape.molecules)) {
    try {
      return ReduceVacantSitesWith(state, parameters, running, ReductionOptions{.buildAside = true});
    } catch (const NoRoomToBuildAside&) {
      // Nothing has changed yet; the table is written over in place below.
    }
  }
  return RunRestoringOnFailure(state, StateBackup::Scope::kReduction, running,
                               [&] { return ReduceVacantSitesWith(state, parameters, running, ReductionOptions{}); });
}

ActionResult ReduceVacantSitesWith(SimulationState& state, const SimulationParameters& parameters,
                                   RunningAction& running, const ReductionOptions& options) {
  ActionResult result;
  const ChargeReading reading = Charge::Read(parameters.TN_Rad, parameters.shape);
  if (reading.refusal) {
    result.refusal = reading.refusal;
    return result;
  }
  const placement::PlacementGrid grid = placement::PlacementGrid::Of(parameters.shape);
  const std::int64_t target = reading.charge.reduced;
  const bool classic = ReductionSource(parameters, reading.charge) == random::RandomSourceKind::kClassic;
  running.ThrowIfRequested();
  CellTable& sites = state.SiteTable;
  // A table built aside is kept only if the placement reaches its target, so a target clearly
  // within reach needs no count of what the random source reaches first. An empty table has
  // nothing to keep, so it is built aside then too. A table written over in place is checked before
  // it is touched. The Philox source reaches every target.
  const bool clearlyReachable = !classic || ClearlyReachable(grid, target);
  const bool aside = options.buildAside || (sites.IsEmpty() && clearlyReachable);
  if (classic && !(aside && clearlyReachable) && Unreachable(state, grid, target, &running)) {
    result.refusal = kRefusalUnreachable;
    return result;
  }
  // A table built aside goes into the spare: the memory of the table the last such reduction
  // replaced, so that reducing again in the windows maps and faults no new memory. A spare holding
  // cells where the new table writes none is let go first; it is cleared like a table written over.
  CellTable& spare = state.spareSiteTable;
  if (aside && !spare.WrittenOnlyWithin(0, grid.sitesPerMolecule, 1, grid.molecules)) spare = CellTable{0, 0};
  const bool fresh = aside && spare.IsEmpty();
  CellTable& table = aside ? spare : sites;
  const SiteMask mask{grid.sitesPerMolecule};
  try {
    table.ReservePackedRows(grid.molecules);
    MarkSiteCellsWritten(table, grid.molecules, mask);
  } catch (const std::bad_alloc&) {
    std::string message = "There is not enough memory for a site table of " + FormatInteger(grid.molecules) +
                          " molecules with " + FormatInteger(grid.sitesPerMolecule) +
                          " sites each; lower the number of molecules";
    if (options.buildAside && !sites.IsEmpty()) throw NoRoomToBuildAside(message);
    throw ResourceError(message);
  }
  running.ThrowIfRequested();
  const auto histogramSize = static_cast<std::size_t>(grid.sitesPerMolecule) + 2u;
  if (!aside) state.SiteCountHistogram.resize(histogramSize, 0);
  table.SetRowCount(grid.molecules + 1);
  table.SetColCount(grid.sitesPerMolecule + 1);
  ClearSiteRows(table, grid.molecules, mask, fresh, running);
  running.ThrowIfRequested();
  result.reduction.expected = FormatInteger(target);
  running.Expected(result.reduction.expected);

  // The histogram's room is had now, so that nothing after the new table is in place can fail.
  state.SiteCountHistogram.reserve(histogramSize);
  RandomSource random = state.random;
  placement::PlacementResult placed;
  if (classic) {
    placement::EngineOptions placement;
    placement.pairLimit = options.pairLimit;
    placement.action = &running;
    placed = placement::PlaceReducedSitesWith(table, grid, target, random, placement);
  } else {
    const PhiloxCursor& cursor = state.philox;
    placement::PlaceUniformSubset(table, grid, target,
                                  mvsim::random::StreamId{cursor.seed, cursor.point, cursor.reductions, 0},
                                  placement::SubsetOptions{.threads = 0, .action = &running, .blockSites = 0});
    placed.reached = true;
  }
  if (aside) {
    // After a whole cycle without reaching the target the source is back where it started: the
    // state is left as it was.
    if (!placed.reached) {
      result.refusal = kRefusalUnreachable;
      return result;
    }
    std::swap(sites, spare);
    state.SiteCountHistogram.resize(histogramSize, 0);
  }
  if (classic) {
    state.random = random;
  } else {
    ++state.philox.reductions;
  }

  // The site cells were all "0", so a placement that reached its target made exactly that many
  // "1" cells; counting 10,000,000 rows again would only take time.
  const std::int64_t after = placed.reached ? target : CountReducedSites(table, grid.molecules, mask);
  state.reducedShape = parameters.shape;
  result.reduction.reduced = FormatInteger(after);
  result.reduction.perMolecule = FormatReal(static_cast<long double>(after) / static_cast<long double>(grid.molecules));
  running.Reduced(result.reduction.reduced, result.reduction.perMolecule);
  return result;
}

}  // namespace mvsim
