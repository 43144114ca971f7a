// How many distinct sites the pairs of one whole cycle of the random source can reach.
//
// Visiting the second states of the pairs in order of their value visits the rows in order: row r
// owns the states s with floor(s x (N + 1) / 2^32) = r. Each state's pair partner is the state
// before it, whose column goes into the row's set. Rows are counted in chunks, on two threads for
// large tables, until the count reaches `stopAt`.
#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "core/PlacementEngine.h"
#include "core/PlacementKernels.h"

namespace mvsim {
namespace {

constexpr std::uint64_t kChunkRows = 4096;
constexpr std::int32_t kMoleculesForTwoThreads = 200000;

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
    if (counts_.size() == 16) counts_.erase(counts_.begin());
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
                                     VectorPath path, int threads, StopCheck* stop) {
  if (grid.molecules <= 0 || grid.sitesPerMolecule <= 0) return 0;
  kernels::ReachableRows rows{};
  rows.columns = static_cast<std::uint32_t>(grid.sitesPerMolecule) + 1u;
  rows.rowDivisor = static_cast<std::uint64_t>(grid.molecules) + 1u;
  rows.startParity = startParity & 1u;
  for (std::int32_t c = 1; c <= std::min(grid.sitesPerMolecule, 127); ++c) {
    rows.fullMask[c / 64] |= std::uint64_t{1} << (c % 64);
  }
  const kernels::CountRowsFn count = kernels::KernelsFor(path).countRows;
  const auto lastRow = static_cast<std::uint64_t>(grid.molecules);
  const std::uint64_t chunks = (lastRow + kChunkRows - 1) / kChunkRows;
  std::atomic<std::uint64_t> nextChunk{0};
  std::atomic<std::int64_t> reachable{0};
  // Only the calling thread asks whether to stop; the helper follows its answer.
  auto work = [&](bool polls) {
    for (;;) {
      if (reachable.load(std::memory_order_relaxed) >= stopAt) return;
      if (stop != nullptr && (polls ? stop->Poll() : stop->Stopped())) return;
      const std::uint64_t chunk = nextChunk.fetch_add(1, std::memory_order_relaxed);
      if (chunk >= chunks) return;
      const std::uint64_t begin = 1 + chunk * kChunkRows;
      const std::uint64_t end = std::min(begin + kChunkRows, lastRow + 1);
      reachable.fetch_add(count(rows, begin, end), std::memory_order_relaxed);
    }
  };
  if (threads <= 0) threads = std::thread::hardware_concurrency() >= 2 ? 2 : 1;
  if (threads >= 2 && grid.molecules >= kMoleculesForTwoThreads) {
    std::thread helper{work, false};
    work(true);
    helper.join();
  } else {
    work(true);
  }
  if (stop != nullptr) stop->ThrowIfStopped();
  return reachable.load();
}

std::int64_t CountReachableSites(PlacementGrid grid, std::uint32_t startParity, std::int64_t stopAt,
                                 StopCheck* stop) {
  startParity &= 1u;
  std::int64_t reachable = 0;
  if (Known().Find(grid, startParity, stopAt, reachable)) return reachable;
  reachable = CountReachableSitesWith(grid, startParity, stopAt, BestVectorPath(), 0, stop);
  Known().Add(grid, startParity, reachable, reachable < stopAt);
  return reachable;
}

}  // namespace mvsim
