// SPDX-License-Identifier: GPL-3.0-or-later
// How many distinct sites the pairs of one whole cycle of the random source can reach.
//
// Visiting the second states of the pairs in order of their value visits the rows in order: row r
// owns the states s with floor(s x (N + 1) / 2^32) = r. Each state's pair partner is the state
// before it, whose column goes into the row's set. Rows are counted in chunks, on two threads for
// large tables, until the count reaches `stopAt`.
#include "core/placement/ReachableSites.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

#include "core/WorkThreads.h"
#include "core/placement/PackedSites.h"
#include "core/placement/PlacementKernels.h"

namespace mvsim::placement {
namespace {

// Rows a thread takes at a time: few enough that the two threads end together and a count that
// reaches its stop ends soon after, many enough that taking them costs nothing.
constexpr std::uint64_t kChunkRows = 4096;
// The counts remembered: a series asks about one grid and both parities at most; a few more grids
// cover a user going back and forth.
constexpr std::size_t kKnownCounts = 16;
// The cost of a pair looked at by the 512-bit count on one thread, measured at 10,000,000 x 120
// (about 90 ms on two threads for the whole count, 2^31 pairs).
constexpr double kCountedPairNs = 0.08;

// What earlier counts found for a grid and parity: a series asks the same question every run.
struct KnownCount {
  PlacementGrid grid;
  std::uint32_t parity;
  std::int64_t reachable;  // exact when `whole`, else a lower bound
  bool whole;
};

class KnownCounts {
 public:
  // A count that answers the question, if one is known.
  bool Find(PlacementGrid grid, std::uint32_t parity, std::int64_t stopAt, std::int64_t& reachable) {
    std::lock_guard lock{mutex_};
    for (const KnownCount& known : counts_) {
      if (Same(known, grid, parity) && (known.whole || known.reachable >= stopAt)) {
        reachable = known.reachable;
        return true;
      }
    }
    return false;
  }
  void Add(PlacementGrid grid, std::uint32_t parity, std::int64_t reachable, bool whole) {
    std::lock_guard lock{mutex_};
    for (KnownCount& known : counts_) {
      if (Same(known, grid, parity)) {
        if (whole || reachable > known.reachable) known = KnownCount{grid, parity, reachable, whole};
        return;
      }
    }
    if (counts_.size() == kKnownCounts) counts_.erase(counts_.begin());
    counts_.push_back(KnownCount{grid, parity, reachable, whole});
  }

 private:
  static bool Same(const KnownCount& known, PlacementGrid grid, std::uint32_t parity) {
    return known.grid.molecules == grid.molecules && known.grid.sitesPerMolecule == grid.sitesPerMolecule &&
           known.parity == parity;
  }
  std::mutex mutex_;
  std::vector<KnownCount> counts_;
};

KnownCounts& Known() {
  static KnownCounts known;
  return known;
}

}  // namespace

std::int64_t CountReachableSitesWith(PlacementGrid grid, std::uint32_t startParity, std::int64_t stopAt,
                                     VectorPath path, int threads, RunningAction* action) {
  if (grid.molecules <= 0 || grid.sitesPerMolecule <= 0) return 0;
  ReachableRows rows{};
  rows.columns = static_cast<std::uint32_t>(grid.sitesPerMolecule) + 1u;
  rows.rowDivisor = static_cast<std::uint64_t>(grid.molecules) + 1u;
  rows.startParity = startParity & 1u;
  const CellTable::RowWords siteMask = SiteMaskOf(grid.sitesPerMolecule);
  std::copy(siteMask.begin(), siteMask.end(), rows.fullMask);
  const CountRowsFn count = KernelsFor(path).countRows;
  const auto lastRow = static_cast<std::uint64_t>(grid.molecules);
  const std::uint64_t chunks = (lastRow + kChunkRows - 1) / kChunkRows;
  std::atomic<std::uint64_t> nextChunk{0};
  std::atomic<std::int64_t> reachable{0};
  // Only the calling thread asks whether to stop; the helper follows its answer.
  auto work = [&](bool polls) {
    for (;;) {
      if (reachable.load(std::memory_order_relaxed) >= stopAt) return;
      if (action != nullptr && (polls ? action->Poll() : action->Stopped())) return;
      const std::uint64_t chunk = nextChunk.fetch_add(1, std::memory_order_relaxed);
      if (chunk >= chunks) return;
      const std::uint64_t begin = 1 + chunk * kChunkRows;
      const std::uint64_t end = std::min(begin + kChunkRows, lastRow + 1);
      reachable.fetch_add(count(rows, begin, end), std::memory_order_relaxed);
    }
  };
  // A row's pairs are looked at until they cover its sites: about (V x B + 1) x H(V x B) of them,
  // the coupons to collect, or all of the row's pairs when fewer.
  const double sites = grid.sitesPerMolecule;
  const double pairsPerRow = std::min(static_cast<double>(kPairsPerCycle) / (static_cast<double>(lastRow) + 1.0),
                                      (sites + 1.0) * (std::log(sites + 0.5) + 0.5772));
  const int parts = WorkThreads(static_cast<double>(lastRow) * pairsPerRow * kCountedPairNs, threads);
  RunParts(parts, [&](int part) { work(part == 0); });
  if (action != nullptr) action->ThrowIfStopped();
  return reachable.load();
}

std::int64_t CountReachableSites(PlacementGrid grid, std::uint32_t startParity, std::int64_t stopAt,
                                 RunningAction* action) {
  startParity &= 1u;
  std::int64_t reachable = 0;
  if (Known().Find(grid, startParity, stopAt, reachable)) return reachable;
  reachable = CountReachableSitesWith(grid, startParity, stopAt, BestVectorPath(), 0, action);
  Known().Add(grid, startParity, reachable, reachable < stopAt);
  return reachable;
}

}  // namespace mvsim::placement
