// SPDX-License-Identifier: GPL-3.0-or-later
// The last sites of a placement, found from the vacant sites.
//
// Pair j after the current state S has the states Jump(2j + 1)(S), Jump(2j + 2)(S). The pairs that
// land on row r are those whose second state lies in the row's range of states (see
// CountReachableSites), so for each row with vacant sites the pairs of the whole cycle that land
// on its vacant sites are found in order of their second state; the steps from S to that state
// give the pair's index j. A vacant site is reduced by the first pair that hits it, so its first
// index is the smallest j among its hits. The plain loop stops at the pair that reduces the
// missing-th site, that is, at the missing-th smallest of those first indices, and every vacant
// site whose first index lies at or before it is reduced.
#include "core/placement/VacancyPlacement.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "core/WorkThreads.h"
#include "core/placement/PackedSites.h"
#include "core/placement/PlacementKernels.h"

namespace mvsim::placement {
namespace {

// Pairs of a row looked at in one call of the hit finder: its offsets (16 KiB) stay in the
// first-level cache.
constexpr std::uint32_t kChunkPairs = 4096;
// States whose steps are found together: enough for the vector step counters to run full, few
// enough to stay in the cache.
constexpr std::size_t kStepsBatch = 4096;
// The cost model of VacancyPlacementCost, measured on two threads with 512-bit vectors filling
// 1,000,000 x 120 sites: each pair of a row with vacant sites looked at, and each hit on a vacant
// site (its steps counted and its first hit kept).
constexpr double kScannedPairNs = 0.08;
constexpr double kHitNs = 10.5;
// Rows a scanner goes through between two looks at the stop request.
constexpr std::uint64_t kRowsBetweenStopChecks = 4096;

// A vacant site and the index of the first pair that reduces it: (index << 32) | cell key, so that
// ordering the numbers orders the sites by index.
using FirstHit = std::uint64_t;

// Finds the first hits of the vacant sites of rows rowBegin .. rowEnd - 1.
class RowScanner {
 public:
  RowScanner(const std::vector<CellTable::Page*>& pages, PlacementGrid grid, std::uint32_t state,
             std::uint64_t pairLimit, const KernelSet& kernels, RunningAction* action, bool polls)
      : pages_{pages}, state_{state}, pairLimit_{pairLimit}, kernels_{kernels}, action_{action}, polls_{polls} {
    scan_.columns = static_cast<std::uint32_t>(grid.sitesPerMolecule) + 1u;
    rowDivisor_ = static_cast<std::uint64_t>(grid.molecules) + 1u;
    siteMask_ = SiteMaskOf(grid.sitesPerMolecule);
    offsets_.resize(kChunkPairs + 16);
    columnStart_.resize(scan_.columns + 1u);
    FillColumnStarts(scan_.columns, columnStart_.data());
    scan_.columnStart = columnStart_.data();
  }

  std::vector<FirstHit> Scan(std::uint64_t rowBegin, std::uint64_t rowEnd) {
    std::vector<FirstHit> found;
    const std::uint32_t step = 2u * InverseMultiplier();
    const std::uint32_t parity = state_ & 1u;
    for (std::uint64_t r = rowBegin; r < rowEnd; ++r) {
      if (r % kRowsBetweenStopChecks == 0 && Stopping()) break;
      const std::uint64_t* words =
          pages_[r / CellTable::kRowsPerPage]->value + (r % CellTable::kRowsPerPage) * CellTable::kWordsPerRow;
      scan_.vacant[0] = ~words[0] & siteMask_[0];
      scan_.vacant[1] = ~words[1] & siteMask_[1];
      if ((scan_.vacant[0] | scan_.vacant[1]) == 0) continue;
      const RowStates row = StatesOfRow(RowStart(r, rowDivisor_), RowStart(r + 1, rowDivisor_), parity);
      std::uint32_t first = row.firstState;
      for (std::uint64_t done = 0; done < row.count; done += kChunkPairs) {
        const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(kChunkPairs, row.count - done));
        const std::size_t hits = kernels_.findHits(scan_, first, count, offsets_.data());
        for (std::size_t i = 0; i < hits; ++i) {
          const std::uint32_t s1 = first + offsets_[i] * step;
          const std::uint32_t column = ScaleRandomState(s1, scan_.columns);
          pending_.push_back(Pending{NextRandomState(s1), CellKey::Of(static_cast<std::uint32_t>(r), column)});
        }
        first += count * step;
      }
      if (pending_.size() >= kStepsBatch) Settle(found);
    }
    Settle(found);
    return found;
  }

 private:
  bool Stopping() const { return action_ != nullptr && (polls_ ? action_->Poll() : action_->Stopped()); }

  struct Pending {
    std::uint32_t secondState;
    std::uint32_t key;
  };

  // Turns the pending hits into pair indices and keeps the first per site. Hits of one row are
  // consecutive, and all of a row's hits are pending together.
  void Settle(std::vector<FirstHit>& found) {
    if (pending_.empty()) return;
    states_.resize(pending_.size());
    steps_.resize(pending_.size());
    for (std::size_t i = 0; i < pending_.size(); ++i) states_[i] = pending_[i].secondState;
    kernels_.stepsFrom(state_, states_.data(), states_.size(), steps_.data());
    std::size_t i = 0;
    while (i < pending_.size()) {
      const std::uint32_t row = CellKey::Row(pending_[i].key);
      std::uint64_t seen[CellTable::kWordsPerRow] = {0, 0};
      for (; i < pending_.size() && CellKey::Row(pending_[i].key) == row; ++i) {
        // The pair whose second state is `steps` draws after the current state is pair
        // steps / 2 - 1; steps 0 is the last pair of the cycle.
        const std::uint32_t index = (steps_[i] - 2u) >> 1;
        if (index >= pairLimit_) continue;
        const std::uint32_t column = CellKey::Column(pending_[i].key);
        std::uint64_t& bits = seen[column / 64];
        const std::uint64_t bit = std::uint64_t{1} << (column % 64);
        if ((bits & bit) == 0 || index < best_[column]) best_[column] = index;
        bits |= bit;
      }
      ForEachColumn(seen, [&](std::uint32_t column) {
        found.push_back((FirstHit{best_[column]} << 32) | CellKey::Of(row, column));
      });
    }
    pending_.clear();
  }

  const std::vector<CellTable::Page*>& pages_;
  std::uint32_t state_;
  std::uint64_t pairLimit_;
  KernelSet kernels_;
  VacantScan scan_{};
  std::uint64_t rowDivisor_{0};
  CellTable::RowWords siteMask_{};
  std::vector<std::uint32_t> offsets_;
  std::vector<std::uint32_t> columnStart_;
  std::vector<Pending> pending_;
  std::vector<std::uint32_t> states_;
  std::vector<std::uint32_t> steps_;
  std::uint32_t best_[CellTable::kPackedColumns]{};
  RunningAction* action_;
  bool polls_;  // only the first part's scanner asks; the other follows its answer
};

}  // namespace

PlacementResult PlaceOnVacancies(const std::vector<CellTable::Page*>& pages, PlacementGrid grid, std::int64_t missing,
                                 std::uint32_t& state, std::uint64_t pairLimit, VectorPath path, int threads,
                                 RunningAction* action) {
  pairLimit = std::min(pairLimit, kPairsPerCycle);
  const KernelSet kernels = KernelsFor(path);
  const auto lastRow = static_cast<std::uint64_t>(grid.molecules);
  // The rows in two halves, each scanned on its own when that pays. At least `missing` sites are
  // vacant, and the cost model is for two threads.
  const int parts = WorkThreads(2.0 * VacancyPlacementCost(grid, static_cast<double>(missing), path), threads);
  std::vector<FirstHit> found[2];
  RunParts(parts, [&](int part) {
    RowScanner scanner{pages, grid, state, pairLimit, kernels, action, part == 0};
    found[part] = scanner.Scan(1 + lastRow * static_cast<std::uint64_t>(part) / static_cast<std::uint64_t>(parts),
                               1 + lastRow * static_cast<std::uint64_t>(part + 1) / static_cast<std::uint64_t>(parts));
  });
  std::vector<FirstHit> hits = std::move(found[0]);
  hits.insert(hits.end(), found[1].begin(), found[1].end());
  if (action != nullptr) action->ThrowIfStopped();

  PlacementResult result;
  std::size_t reduced = hits.size();
  if (hits.size() >= static_cast<std::uint64_t>(missing)) {
    // Pair indices are all different: each pair lands on one cell.
    reduced = static_cast<std::size_t>(missing);
    std::nth_element(hits.begin(), hits.begin() + static_cast<std::ptrdiff_t>(reduced - 1), hits.end());
    result.pairs = (hits[reduced - 1] >> 32) + 1;
    result.reached = true;
  } else {
    result.pairs = pairLimit;
  }
  for (std::size_t i = 0; i < reduced; ++i) {
    const auto key = static_cast<std::uint32_t>(hits[i]);
    ValueWord(pages, CellKey::Word(key)) |= CellKey::Bit(key);
  }
  state = Jump::Steps(2 * result.pairs).From(state);
  return result;
}

double VacancyPlacementCost(PlacementGrid grid, double vacant, VectorPath path) {
  const double rows = static_cast<double>(grid.molecules);
  const double pairsPerRow = static_cast<double>(kPairsPerCycle) / (rows + 1.0);
  const double hitsPerSite = pairsPerRow / (grid.sitesPerMolecule + 1.0);
  const double vacantRows = rows * -std::expm1(-vacant / rows);
  return KernelsFor(path).vacancyCostFactor *
         (vacantRows * pairsPerRow * kScannedPairNs + vacant * hitsPerSite * kHitNs);
}

}  // namespace mvsim::placement
