// The placement engine: batches of draw pairs sorted into buckets per region of the table and set
// region by region, on two threads. docs/placement-engine.md tells why its result is exactly the
// plain loop's, how a batch is committed, undone and halved, and what the constants below cost.
#include "core/placement/PlacementEngine.h"

#include <algorithm>
#include <atomic>
#include <barrier>
#include <bit>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <thread>
#include <utility>

#include "core/HugePageMemory.h"
#include "core/SimulationState.h"
#include "core/WorkThreads.h"
#include "core/placement/PackedSites.h"
#include "core/placement/PlacementKernels.h"
#include "core/placement/PlainPlacement.h"
#include "core/placement/ProgressionSweep.h"
#include "core/placement/VacancyPlacement.h"

namespace mvsim {
namespace {

using kernels::Jump;
using kernels::PairFilter;

// Placements this few pairs from their end run pair by pair: the plain loop takes well under a
// millisecond for them, about what a batch costs whatever its size (a thread to start, every region
// to visit).
constexpr std::uint64_t kDefaultFinishPairs = std::uint64_t{1} << 16;
// The filter of full words is built once fewer than 1 / kFilterFromVacantShare of the sites are
// vacant: a word of 63 sites is then full with a chance of about (63/64)^63, 37%.
constexpr double kFilterFromVacantShare = 64.0;
// Placements expected to take fewer pairs than this run pair by pair: the table is small and the
// batches would not pay for themselves.
constexpr double kPlainLoopPairs = 2e6;
// Pairs drawn into a block before they are sorted: 8 KiB of keys, which stay in the first-level
// cache between the kernel that writes them and the loop that sorts them.
constexpr std::size_t kBlockPairs = 2048;
// The cell keys all buckets hold together: 120 MiB, and room for one block more in each bucket;
// about 130 MB with that room for 10,000,000 rows, next to the table's 160 MB. Every batch reads
// and writes the whole table once, so larger buckets mean fewer trips through it. Measured for
// 10,000,000 rows with half-page regions: 10 Mi keys 1.02 s, 20 Mi 0.95 s, 30 Mi 0.91 s, 50 Mi
// 0.90 s; with whole pages 30 Mi 1.03 s, 40 Mi 1.00 s, 50 Mi 1.01 s.
constexpr std::uint32_t kDefaultBucketKeys = std::uint32_t{40} << 20;
// A key in a bucket is the cell's place in its region (at most 2^22 cells), kept in 3 bytes: it is
// written and read as 4, the byte past it being overwritten by the next key or unused.
constexpr std::size_t kKeyBytes = 3;
constexpr std::uint32_t kKeyMask = 0xFFFFFFu;
// The fewest keys a thread's buckets hold, and the room a bucket keeps beyond its expected fill:
// a cache line's worth of keys.
constexpr std::uint32_t kLineKeys = 16;
// A bucket's expected fill is sized with this many standard deviations to spare (its fill is about
// Poisson), so that keys rarely go to the slow overflow list.
constexpr double kBucketSpareSigmas = 4.0;
constexpr std::uint32_t kWordsPerLine = 8;  // 64-byte cache lines of 64-bit words
// The engine takes tables of fewer rows than this: cell keys (row x 128 + column) and the row
// arithmetic of the kernels then fit in 32 bits with room to spare.
constexpr std::uint32_t kRowLimit = std::uint32_t{1} << 24;
static_assert(static_cast<std::uint32_t>(kMaxMolecules) + 1u < kRowLimit);
constexpr int kPageShift = 15;
// The smallest region the options may ask for: 128 rows, 4 KiB of value bits, a small page.
constexpr int kSmallestRegionShift = 7;
// Regions of a whole page, 512 KiB of value bits, by default: with the site table holding value
// bits alone, measured 2-9% faster than half pages for 10,000,000 rows (half as many buckets to
// fill, and twice the keys a region to set blind), the same for 1,000,000.
constexpr int kDefaultRegionShift = 15;
// Sorting into at least this many buckets at once asks for their lines ahead of the stores (see
// Sort), this many bytes (eight lines) ahead of each bucket's next key.
constexpr std::size_t kBucketsToPrefetch = 16;
constexpr std::size_t kPrefetchBytes = 512;
// A region gets its bits set blind (and its new sites counted from the words before and after)
// once it has at least one key per this many words: then reading it in order costs less than
// looking at each key's word.
constexpr std::size_t kWordsPerKeyToSetBlind = 2;
constexpr int kLineStepFractionBits = 16;
// A placement whose pairs cover so few sites in a word, or keeps so few pairs through the filter,
// still sizes its batches as if this share were kept: batches stay finite.
constexpr double kLeastKeptShare = 1e-6;
// The largest batch the sizing asks for: far more pairs than a cycle, so the pair limit decides.
constexpr std::uint64_t kUnboundedBatch = std::uint64_t{1} << 60;
// Passes a batch may take by default: one per this many rows, at least one and at most
// kMostPasses (see the constructor).
constexpr double kRowsPerPass = 5e6;
constexpr long kMostPasses = 8;
// While a pair sets a new site with at least this chance, batches hold no more pairs than sites are
// missing: such a batch cannot overshoot the target and still places a quarter of what is missing.
// Below it such batches would place too little each, and batches that may reach the target are
// drawn and recorded instead.
constexpr double kUnrecordedBatchChance = 0.25;
// A batch that may reach the target is sized to place this share of the missing sites on average:
// it rarely overshoots (then it is undone and halved), and few such batches are needed.
constexpr double kRecordedBatchShare = 0.8;
// Tables of at most this many bytes of value bits (2,000,000 rows) are copied before such a batch
// rather than having the batch's new cells recorded: copying 16 MB takes about a millisecond, while
// recording makes every key of the batch look at its cell one by one and write down the new ones,
// about twice the cost of setting them blind. Larger tables would double their memory.
constexpr double kLargestCopyBytes = 32e6;
constexpr double kRowBytes = CellTable::kWordsPerRow * sizeof(std::uint64_t);
// Batches of more pairs than the missing sites are drawn only while this many sites are missing
// (the spread of their new sites, below 1,000, is then far inside a 15% margin), and the rate they
// are sized by comes from a batch of at least this many pairs.
constexpr std::int64_t kDefaultLongBatchesFrom = 1000000;
// The cost of a pair on two threads with 512-bit vectors, drawn and set, or dropped by the filter
// of full words (measured on the largest tables); other paths take KernelSet::drawCostFactor times
// as long. On one thread a pair takes twice as long: what a batch is worth when its threads are
// chosen.
constexpr double kPairNs = 1.3;
constexpr double kFilteredPairNs = 0.35;
// A pair of a swept batch on two threads with 512-bit vectors (the half fill: 832 million pairs,
// about 0.5 s); other paths take KernelSet::sweepCostFactor times as long.
constexpr double kSweptPairNs = 0.6;
constexpr double kPairNsOneThread = 2 * kPairNs;
static_assert(CellTable::kRowsPerPage == 1 << kPageShift);

// How a batch goes: the regions are taken `slots` at a time, one pass over the batch's pairs for
// each group; a thread's bucket for a region holds `capacity` keys, and has room for one block of
// keys more before they are moved to the overflow list.
struct Layout {
  std::size_t passes{1};
  std::size_t slots{1};
  std::uint32_t capacity{kLineKeys};
};

// The pairs a placement takes on average to place `missing` more sites when `vacant` are vacant and
// a pair draws one of `cellsDrawn` cells: cellsDrawn x (H(vacant) - H(vacant - missing)), with the
// harmonic numbers taken as H(n) = ln(n + 1/2) + 0.5772..., close for every n.
double PairsToPlace(double cellsDrawn, double vacant, double missing) {
  return cellsDrawn * std::log((vacant + 0.5) / (vacant - missing + 0.5));
}

// The bytes from one bucket to the next: `capacity` keys, one block of keys more, and the byte
// that the last key's 4-byte store writes past it.
constexpr std::size_t BucketStride(std::uint32_t capacity) {
  return (std::size_t{capacity} + kBlockPairs) * kKeyBytes + sizeof(std::uint32_t);
}

// The key at `p` in a bucket.
inline std::uint32_t KeyAt(const std::uint8_t* p) {
  std::uint32_t key;
  std::memcpy(&key, p, sizeof key);
  return key & kKeyMask;
}

// What one thread keeps: its buckets, one per region of the pass, and what it found.
struct Worker {
  PairFilter filter{};
  // On huge pages where the system gives them: the buckets of a pass are written a few hundred
  // places at a time, more pages than the address cache holds in small pages.
  HugePageMemory storage;
  std::uint8_t* keys{nullptr};  // the buckets, one after another, kKeyBytes a key
  std::vector<std::uint8_t*> at;      // where the next key of each bucket goes
  std::vector<std::uint32_t> fill;    // keys in each bucket
  std::vector<std::uint32_t> overflow;  // whole cell keys that found their bucket full
  std::vector<std::uint32_t> recorded;  // whole cell keys this thread newly set (recording batches)
  std::size_t recordedCount{0};
  std::unique_ptr<std::uint32_t[]> block;
  std::unique_ptr<kernels::ProgressionCursors> cursors;  // made at the first swept batch
  std::uint64_t newSites{0};
  std::uint64_t keptPairs{0};
  std::exception_ptr failure;
};

class Engine {
 public:
  Engine(CellTable& table, PlacementGrid grid, const EngineOptions& options)
      : table_{&table},
        grid_{grid},
        options_{options},
        path_{VectorPathSupported(options.path) ? options.path : VectorPath::Plain},
        kernels_{kernels::KernelsFor(path_)},
        finishPairs_{options.finishPairs != 0 ? options.finishPairs : kDefaultFinishPairs},
        rows_{static_cast<std::uint32_t>(grid.molecules) + 1u},
        longBatchesFrom_{options.longBatchesFrom != 0 ? options.longBatchesFrom : kDefaultLongBatchesFrom} {
    const std::size_t pageCount = static_cast<std::size_t>(grid.molecules) / CellTable::kRowsPerPage + 1u;
    pages_.resize(pageCount);
    for (std::size_t p = 0; p < pageCount; ++p) pages_[p] = table.PageAt(p);
    siteMask_ = SiteMaskOf(grid.sitesPerMolecule);

    regionShift_ = kDefaultRegionShift;
    if (options.regionRows != 0) {
      regionShift_ =
          std::clamp(static_cast<int>(std::bit_width(options.regionRows)) - 1, kSmallestRegionShift, kPageShift);
    }
    regionRows_ = std::uint32_t{1} << regionShift_;
    regionCount_ = static_cast<std::size_t>(grid.molecules >> regionShift_) + 1u;

    const int threads = options.threads > 0 ? options.threads : MachineThreads();
    threads_ = threads >= 2 && regionCount_ >= 2 ? 2 : 1;
    // A pass over the batch sets each region once, so the table is read and written once a batch
    // whatever the passes; more passes make larger batches and fewer trips through the table, at
    // the price of drawing every pair once a pass. Measured: one pass for 1,000,000 rows, two for
    // 10,000,000.
    maxPasses_ = options.passes > 0
                     ? static_cast<std::size_t>(options.passes)
                     : static_cast<std::size_t>(std::clamp(std::lround(rows_ / kRowsPerPass), 1l, kMostPasses));
    const std::uint32_t bucketKeys = options.bucketKeys != 0 ? options.bucketKeys : kDefaultBucketKeys;
    keysPerThread_ = std::max<std::size_t>(bucketKeys / threads_, kLineKeys);
    unfilteredKeptShare_ = static_cast<double>(grid.sitesPerMolecule) / (grid.sitesPerMolecule + 1.0) *
                           static_cast<double>(grid.molecules) / static_cast<double>(rows_);
    keptShare_ = unfilteredKeptShare_;
    workers_.resize(threads_);
    for (Worker& worker : workers_) {
      worker.filter =
          PairFilter{static_cast<std::uint32_t>(grid.sitesPerMolecule) + 1u, rows_, 1u, rows_, nullptr};
      // Whole huge pages, with room for the last key's 4-byte store and the prefetches past it.
      const std::size_t bytes = BucketStride(0) * regionCount_ + keysPerThread_ * kKeyBytes + 64;
      worker.storage = HugePageMemory{(bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes};
      worker.keys = static_cast<std::uint8_t*>(worker.storage.Data());
      worker.at.assign(regionCount_, nullptr);
      worker.fill.assign(regionCount_, 0);
      worker.block.reset(new std::uint32_t[kBlockPairs + 16]);
    }
  }

  PlacementResult Place(std::int64_t target, RandomSource& random) {
    PlacementResult result;
    const std::uint64_t limit = options_.pairLimit;
    const double sites = static_cast<double>(grid_.molecules) * grid_.sitesPerMolecule;
    const double cellsDrawn = static_cast<double>(rows_) * (grid_.sitesPerMolecule + 1.0);
    std::uint32_t state = random.state;
    std::int64_t count = 0;
    std::uint64_t pairs = 0;
    while (count < target) {
      if (options_.stop != nullptr) options_.stop->ThrowIfRequested();
      const std::uint64_t left = limit - pairs;
      if (left == 0) break;
      const std::int64_t missing = target - count;
      const double vacant = sites - static_cast<double>(count);
      const double newSiteChance = vacant / cellsDrawn;
      if (static_cast<double>(missing) / newSiteChance < static_cast<double>(finishPairs_)) {
        RandomSource rest{state};
        const PlacementResult tail = PlaceOneByOne(*table_, grid_, missing, rest, left);
        pairs += tail.pairs;
        state = rest.state;
        if (tail.reached) count = target;
        break;
      }
      if (!filterOn_ && vacant < FilterFrom()) BuildFilter();

      const std::uint64_t most = MaxBatch();
      const auto missingPairs = static_cast<std::uint64_t>(missing);
      // No more pairs than sites missing cannot go past the target; nor, but for a chance too small
      // to matter, can more pairs expected to set well below the missing sites: should one go past,
      // the table is built again from the start (Replay) rather than having every batch undoable.
      // Late in a placement a batch is sized to reach near the target and can be undone: a small
      // table is copied before it, a large one has the batch's new cells recorded.
      const bool blind =
          missingPairs >= most || newSiteChance >= kUnrecordedBatchChance || (!filterOn_ && !CanKeepCopy());
      std::uint64_t batch = 0;
      if (blind) {
        batch = std::min({most, std::max(missingPairs, ShortOfTargetBatch(missing)), left});
      } else {
        const auto expected =
            static_cast<std::uint64_t>(kRecordedBatchShare * static_cast<double>(missing) / newSiteChance);
        batch = std::min({most, std::max(missingPairs, expected), left});
      }
      if (FinishOnVacancies(vacant, missing, batch)) {
        const PlacementResult rest =
            PlaceOnVacancies(pages_, grid_, missing, state, left, path_, static_cast<int>(threads_), options_.stop);
        pairs += rest.pairs;
        if (rest.reached) count = target;
        break;
      }
      const bool copied = !blind && KeepCopy();
      const std::uint64_t placed = RunBatch(state, batch, !blind && !copied);
      if (batch <= missingPairs || placed < missingPairs) {
        NoteRate(batch, placed);
        count += static_cast<std::int64_t>(placed);
        pairs += batch;
        state = Jump::Steps(kDrawsPerPair * batch).From(state);
      } else {
        if (blind) {
          Replay(random.state, pairs);
        } else if (copied) {
          PutCopyBack();
        } else {
          Undo();
        }
        const std::uint64_t used = Settle(state, batch, missing);
        pairs += used;
        state = Jump::Steps(kDrawsPerPair * used).From(state);
        count = target;
      }
      if (options_.progress && count < target) {
        options_.progress(static_cast<double>(count) / static_cast<double>(target));
      }
    }
    if (options_.progress && count >= target) options_.progress(1.0);
    random.state = state;
    result.pairs = pairs;
    result.reached = count >= target;
    return result;
  }

 private:

  // Whether the `missing` sites still to place are better found from the `vacant` sites now than
  // by drawing the pairs to the end, or after drawing one more batch of `batch` pairs.
  bool FinishOnVacancies(double vacant, std::int64_t missing, std::uint64_t batch) const {
    if (options_.vacancyFinish >= 0) return vacant <= static_cast<double>(options_.vacancyFinish);
    const double cellsDrawn = static_cast<double>(rows_) * (grid_.sitesPerMolecule + 1.0);
    const double now = VacancyPlacementCost(grid_, vacant, path_);
    if (now > DrawingCost(vacant, static_cast<double>(missing))) return false;
    const double nextBatch = std::min(static_cast<double>(batch), PairsToPlace(cellsDrawn, vacant, static_cast<double>(missing)));
    const double vacantAfter = vacant * std::exp(-nextBatch / cellsDrawn);
    return now <= nextBatch * PairCost(filterOn_) + VacancyPlacementCost(grid_, vacantAfter, path_);
  }

  // The vacant sites below which the filter of full words goes on; never when batches are swept.
  // A swept pair costs about 0.5 ns on two threads to the end of a full fill; a pair drawn in
  // order 0.35 ns if the filter drops it, but the buckets then need memory new to the process.
  // Measured for 1,000,000 x 120 filled, in five runs each: swept to the end 0.49 s (42 MB),
  // drawn in order once 0.5% of the sites were vacant 0.53 s (115 MB), once 1.6% 0.58 s.
  double FilterFrom() const {
    if (options_.sweepBatches) return 0.0;
    return static_cast<double>(grid_.molecules) * grid_.sitesPerMolecule / kFilterFromVacantShare;
  }

  // What a pair costs, drawn and set or dropped, with the filter of full words on or off.
  double PairCost(bool filtered) const {
    if (filtered) return kernels_.drawCostFactor * kFilteredPairNs;
    return options_.sweepBatches ? kernels_.sweepCostFactor * kSweptPairNs : kernels_.drawCostFactor * kPairNs;
  }

  // What drawing pairs until `missing` more of the `vacant` sites are placed costs on average: the
  // pairs before the filter of full words goes on at one price, those after at the other.
  double DrawingCost(double vacant, double missing) const {
    const double cellsDrawn = static_cast<double>(rows_) * (grid_.sitesPerMolecule + 1.0);
    const double filterFrom = FilterFrom();
    const double end = vacant - missing;
    if (filterOn_ || vacant <= filterFrom) return PairsToPlace(cellsDrawn, vacant, missing) * PairCost(true);
    if (end >= filterFrom) return PairsToPlace(cellsDrawn, vacant, missing) * PairCost(false);
    return PairsToPlace(cellsDrawn, vacant, vacant - filterFrom) * PairCost(false) +
           PairsToPlace(cellsDrawn, filterFrom, filterFrom - end) * PairCost(true);
  }


  // The largest batch whose keys fit the buckets in at most maxPasses_ passes, on average; or the
  // batch the options ask for, whatever passes and overflow it takes.
  std::uint64_t MaxBatch() const {
    if (options_.batchPairs != 0) return options_.batchPairs;
    if (options_.sweepBatches) return kernels::kMostSweptPairs;
    const std::size_t slots = (regionCount_ + maxPasses_ - 1) / maxPasses_;
    const double capacity = static_cast<double>(keysPerThread_ / slots);
    const double perRegion = std::max(1.0, capacity - kBucketSpareSigmas * std::sqrt(capacity) - 2.0 * kLineKeys);
    const double regionShare = std::min(1.0, regionRows_ / static_cast<double>(rows_));
    const double batch = perRegion * static_cast<double>(threads_) / (regionShare * keptShare_);
    const std::uint64_t most =
        batch >= static_cast<double>(kUnboundedBatch) ? kUnboundedBatch : static_cast<std::uint64_t>(batch);
    return std::max<std::uint64_t>(most, 1);
  }

  // The passes and bucket sizes for `batch` pairs shared by `threads` threads.
  Layout LayoutFor(std::uint64_t batch, std::size_t threads) const {
    const double regionShare = std::min(1.0, regionRows_ / static_cast<double>(rows_));
    const double perRegion = static_cast<double>(batch) / static_cast<double>(threads) * keptShare_ * regionShare;
    const double needed = perRegion + kBucketSpareSigmas * std::sqrt(perRegion) + 2.0 * kLineKeys;
    const double fit = std::floor(static_cast<double>(keysPerThread_) / needed);
    const std::size_t slotsFit = fit >= static_cast<double>(regionCount_) ? regionCount_
                                                                           : std::max<std::size_t>(1, static_cast<std::size_t>(fit));
    Layout layout;
    layout.passes = (regionCount_ + slotsFit - 1) / slotsFit;
    layout.slots = (regionCount_ + layout.passes - 1) / layout.passes;
    // No more room a bucket than it needs: the buckets' memory is touched only as far as it is
    // filled, and memory new to the process costs far more here than the keys themselves.
    const auto room = static_cast<std::size_t>(std::ceil(needed));
    layout.capacity = static_cast<std::uint32_t>(std::max<std::size_t>(std::min(keysPerThread_ / layout.slots, room), 1));
    return layout;
  }

  // The `batch` pairs from `state`, which are known to reach the target with `missing` more sites:
  // sets the sites up to the pair that reaches it and returns the pairs used up to that one.
  std::uint64_t Settle(std::uint32_t state, std::uint64_t batch, std::int64_t missing) {
    std::uint64_t used = 0;
    while (batch > finishPairs_) {
      const std::uint64_t half = batch / 2;
      const std::uint64_t placed = RunBatch(state, half, true);
      if (placed >= static_cast<std::uint64_t>(missing)) {
        Undo();
        batch = half;
        continue;
      }
      missing -= static_cast<std::int64_t>(placed);
      used += half;
      batch -= half;
      state = Jump::Steps(kDrawsPerPair * half).From(state);
    }
    RandomSource rest{state};
    return used + PlaceOneByOne(*table_, grid_, missing, rest, batch).pairs;
  }

  // Sets the cells of `batch` pairs from `state`; returns how many were newly set. With `record`,
  // keeps the newly set cells for Undo.
  //
  // Thread t draws pairs t x batch / T .. (t + 1) x batch / T - 1 of the batch. In each pass it
  // sorts those that fall in the pass's regions into its buckets; then, once both threads are
  // through, each sets the cells of half of those regions from the buckets of both threads.
  std::uint64_t RunBatch(std::uint32_t state, std::uint64_t batch, bool record) {
    if (options_.sweepBatches && batch >= kernels::kLeastSweptPairs && batch <= kernels::kMostSweptPairs) {
      return SweepBatch(state, batch, record);
    }
    std::size_t threads =
        static_cast<std::size_t>(WorkThreads(kPairNsOneThread * static_cast<double>(batch), static_cast<int>(threads_)));
    Layout layout = LayoutFor(batch, threads);
    for (Worker& worker : workers_) {
      worker.newSites = 0;
      worker.keptPairs = 0;
      worker.recordedCount = 0;
      worker.overflow.clear();
      worker.filter.fullWords = filterOn_ ? fullWords_.data() : nullptr;
    }
    std::atomic<bool> failed{false};
    auto work = [&](std::size_t t, auto&& wait) {
      Worker& worker = workers_[t];
      const std::uint64_t first = batch * t / threads;
      const std::uint64_t pairs = batch * (t + 1) / threads - first;
      const std::uint32_t from = Jump::Steps(kDrawsPerPair * first).From(state);
      for (std::size_t pass = 0; pass < layout.passes; ++pass) {
        const std::size_t begin = pass * layout.slots;
        const std::size_t end = std::min(regionCount_, begin + layout.slots);
        if (!failed.load(std::memory_order_relaxed) && !Stopping(worker)) {
          try {
            Sort(worker, from, pairs, begin, end, layout.capacity);
          } catch (...) {
            worker.failure = std::current_exception();
            failed = true;
          }
        }
        wait();
        if (!failed.load(std::memory_order_relaxed) && !Stopping(worker)) {
          try {
            const std::size_t mine = begin + (end - begin) * t / threads;
            const std::size_t mineEnd = begin + (end - begin) * (t + 1) / threads;
            for (std::size_t region = mine; region < mineEnd; ++region) {
              SetRegion(worker, region, begin, layout.capacity, threads, record, region + 1 < mineEnd);
            }
          } catch (...) {
            worker.failure = std::current_exception();
            failed = true;
          }
        }
        wait();
      }
    };
    std::barrier sync{2};
    auto wait = [&sync] { sync.arrive_and_wait(); };
    std::optional<std::thread> helper;
    if (threads == 2) helper = TryStartThread([&] { work(1, wait); });
    if (helper) {
      work(0, wait);
      helper->join();
    } else {
      // One thread, also when the second could not be started (it read nothing yet).
      threads = 1;
      layout = LayoutFor(batch, threads);
      work(0, [] {});
    }
    std::uint64_t placed = 0;
    std::uint64_t kept = 0;
    for (Worker& worker : workers_) {
      if (worker.failure) std::rethrow_exception(std::exchange(worker.failure, nullptr));
    }
    // A stopped batch set only some of its cells: nothing of it counts.
    if (options_.stop != nullptr) options_.stop->ThrowIfStopped();
    for (Worker& worker : workers_) {
      for (const std::uint32_t key : worker.overflow) placed += SetLoose(worker, key, record);
      placed += worker.newSites;
      kept += worker.keptPairs;
    }
    // Once the filter drops pairs, how many it keeps sets the next batch's size.
    if (filterOn_ && batch >= kBlockPairs) {
      keptShare_ = std::max(static_cast<double>(kept) / static_cast<double>(batch), kLeastKeptShare);
    }
    return placed;
  }

  // Sets the cells of `batch` pairs from `state` region by region, each from the pairs that land
  // in it as the progressions' cursors reach it (ProgressionSweep.h); returns how many were newly
  // set. With `record`, keeps the newly set cells for Undo. Each thread takes its share of the
  // regions in order, with cursors of its own.
  std::uint64_t SweepBatch(std::uint32_t state, std::uint64_t batch, bool record) {
    std::size_t threads =
        static_cast<std::size_t>(WorkThreads(kPairNsOneThread * static_cast<double>(batch), static_cast<int>(threads_)));
    for (Worker& worker : workers_) {
      worker.newSites = 0;
      worker.recordedCount = 0;
    }
    // Many keys a region: the bits are set blind and the new ones counted from the words before
    // and after, as in SetRegion.
    const double regionShare = std::min(1.0, regionRows_ / static_cast<double>(rows_));
    const double keysPerRegion = static_cast<double>(batch) * unfilteredKeptShare_ * regionShare;
    const double regionWords = static_cast<double>(regionRows_) * CellTable::kWordsPerRow;
    const SetMode mode = record                                ? SetMode::Recorded
                         : kernels_.countBits != nullptr &&
                                 keysPerRegion >= regionWords / static_cast<double>(kWordsPerKeyToSetBlind)
                             ? SetMode::Blind
                             : SetMode::Counted;
    std::atomic<bool> failed{false};
    auto work = [&](std::size_t t, std::size_t shares) {
      Worker& worker = workers_[t];
      const std::size_t begin = regionCount_ * t / shares;
      const std::size_t end = regionCount_ * (t + 1) / shares;
      if (begin == end) return;
      try {
        if (!worker.cursors) worker.cursors = std::make_unique<kernels::ProgressionCursors>();
        const std::uint64_t firstRow = std::max<std::uint64_t>(std::uint64_t{begin} << regionShift_, 1u);
        kernels::StartCursors(*worker.cursors, state, batch,
                              static_cast<std::uint32_t>(kernels::RowStart(firstRow, rows_)));
        for (std::size_t region = begin; region < end; ++region) {
          if (failed.load(std::memory_order_relaxed) || Stopping(worker)) break;
          SweepRegion(worker, region, mode);
        }
      } catch (...) {
        worker.failure = std::current_exception();
        failed = true;
      }
    };
    std::optional<std::thread> helper;
    if (threads == 2) helper = TryStartThread([&] { work(1, 2); });
    if (helper) {
      work(0, 2);
      helper->join();
    } else {
      work(0, 1);
    }
    for (Worker& worker : workers_) {
      if (worker.failure) std::rethrow_exception(std::exchange(worker.failure, nullptr));
    }
    if (options_.stop != nullptr) options_.stop->ThrowIfStopped();
    std::uint64_t placed = 0;
    for (const Worker& worker : workers_) placed += worker.newSites;
    return placed;
  }

  enum class SetMode { Blind, Counted, Recorded };

  // The cells a sweep hands over for one region, set as its mode says.
  struct RegionKeys {
    std::uint64_t* value;
    std::uint32_t firstWord;
    Worker* worker;
    std::uint64_t placed;
  };

  static void SetBlind(void* context, const std::uint32_t* keys, std::size_t count) {
    const RegionKeys& region = *static_cast<RegionKeys*>(context);
    for (std::size_t i = 0; i < count; ++i) {
      region.value[CellKey::Word(keys[i]) - region.firstWord] |= CellKey::Bit(keys[i]);
    }
  }

  static void SetCounted(void* context, const std::uint32_t* keys, std::size_t count) {
    RegionKeys& region = *static_cast<RegionKeys*>(context);
    std::uint64_t placed = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint32_t key = keys[i];
      std::uint64_t& cells = region.value[CellKey::Word(key) - region.firstWord];
      placed += (~cells >> (key & 63u)) & 1u;
      cells |= CellKey::Bit(key);
    }
    region.placed += placed;
  }

  static void SetRecorded(void* context, const std::uint32_t* keys, std::size_t count) {
    RegionKeys& region = *static_cast<RegionKeys*>(context);
    Worker& worker = *region.worker;
    if (worker.recorded.size() < worker.recordedCount + count) worker.recorded.resize(worker.recordedCount + count);
    std::uint32_t* const out = worker.recorded.data() + worker.recordedCount;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint32_t key = keys[i];
      std::uint64_t& cells = region.value[CellKey::Word(key) - region.firstWord];
      const auto isNew = static_cast<std::uint32_t>((~cells >> (key & 63u)) & 1u);
      cells |= CellKey::Bit(key);
      out[kept] = key;
      kept += isNew;
    }
    worker.recordedCount += kept;
    region.placed += kept;
  }

  // Sets the cells of the current batch that land in one region, as the worker's cursors reach them.
  void SweepRegion(Worker& worker, std::size_t region, SetMode mode) {
    const std::uint64_t rowBegin = std::uint64_t{region} << regionShift_;
    const std::uint64_t rowEnd = std::min<std::uint64_t>(rowBegin + regionRows_, rows_);
    const std::size_t words = static_cast<std::size_t>(rowEnd - rowBegin) * CellTable::kWordsPerRow;
    const auto firstWord = static_cast<std::uint32_t>(rowBegin * CellTable::kWordsPerRow);
    RegionKeys keys{RegionValue(region), firstWord, &worker, 0};
    const std::size_t firstRecorded = worker.recordedCount;
    const std::uint64_t before = mode == SetMode::Blind ? kernels_.countBits(keys.value, words) : 0;
    const kernels::KeySink sink{worker.block.get(), kBlockPairs,
                                mode == SetMode::Blind     ? SetBlind
                                : mode == SetMode::Counted ? SetCounted
                                                           : SetRecorded,
                                &keys};
    // The last second state of the region's last row: RowStart(N + 1) is 2^32.
    const auto last = static_cast<std::uint32_t>(kernels::RowStart(rowEnd, rows_) - 1u);
    const kernels::SweepFilter filter{worker.filter.columns, rows_};
    kernels_.sweepRegion(*worker.cursors, last, filter, sink);
    worker.newSites += mode == SetMode::Blind ? kernels_.countBits(keys.value, words) - before : keys.placed;
    if (!filterOn_) return;
    if (mode == SetMode::Recorded) {
      for (std::size_t i = firstRecorded; i < worker.recordedCount; ++i) {
        const std::uint32_t word = CellKey::Word(worker.recorded[i]);
        if (IsFull(keys.value[word - firstWord], word)) MarkFull(word);
      }
    } else {
      MarkFullWords(keys.value, firstWord, words);
    }
  }

  // Whether to stop the batch: the calling thread's worker asks, the helper's follows its answer.
  bool Stopping(const Worker& worker) const {
    if (options_.stop == nullptr) return false;
    return &worker == &workers_[0] ? options_.stop->Poll() : options_.stop->Stopped();
  }

  // Draws `pairs` pairs from `state` and sorts those in regions begin .. end - 1 into the buckets.
  void Sort(Worker& worker, std::uint32_t state, std::uint64_t pairs, std::size_t begin, std::size_t end,
            std::uint32_t capacity) {
    // Many buckets at once are more write streams than the processor follows by itself; their
    // lines are asked for ahead of the stores. Measured: 8-13% faster with 150 buckets; with 31
    // (1,000,000 rows), 3% slower while each key's store was followed by a fresh read of its
    // bucket's place, 5-9% faster since the place is read once (whole process, full fill).
    const bool prefetch = end - begin >= kBucketsToPrefetch;
    if (regionShift_ == kDefaultRegionShift) {
      if (prefetch) {
        SortWith<kDefaultRegionShift + CellKey::kColumnBits, true>(worker, state, pairs, begin, end, capacity);
      } else {
        SortWith<kDefaultRegionShift + CellKey::kColumnBits, false>(worker, state, pairs, begin, end, capacity);
      }
    } else if (prefetch) {
      SortWith<0, true>(worker, state, pairs, begin, end, capacity);
    } else {
      SortWith<0, false>(worker, state, pairs, begin, end, capacity);
    }
  }

  // Sort with the key's region bits from bit `kKeyShift` on, or from regionShift_ + 7 (the column
  // bits) if 0.
  template <int kKeyShift, bool kPrefetch>
  void SortWith(Worker& worker, std::uint32_t state, std::uint64_t pairs, std::size_t begin, std::size_t end,
                std::uint32_t capacity) {
    const std::size_t slots = end - begin;
    const std::size_t stride = BucketStride(capacity);
    std::uint8_t** const at = worker.at.data();
    for (std::size_t slot = 0; slot < slots; ++slot) at[slot] = worker.keys + slot * stride;
    worker.filter.rowBegin = std::max<std::uint32_t>(static_cast<std::uint32_t>(begin << regionShift_), 1u);
    worker.filter.rowEnd = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{end} << regionShift_, rows_));
    constexpr Jump blockJump = Jump::Steps(kDrawsPerPair * kBlockPairs);
    const int keyShift = kKeyShift != 0 ? kKeyShift : regionShift_ + CellKey::kColumnBits;
    const std::uint32_t localMask = (std::uint32_t{1} << keyShift) - 1u;
    const auto firstRegion = static_cast<std::uint32_t>(begin);
    std::uint64_t keptPairs = 0;
    // Keys go straight to their bucket; a bucket has room past its capacity for one block of
    // keys, and what lies past the capacity after a block goes to the overflow list.
    for (std::uint64_t done = 0; done < pairs; done += kBlockPairs) {
      if (Stopping(worker)) break;
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kBlockPairs, pairs - done));
      const std::size_t kept = kernels_.generateKeys(worker.filter, state, n, worker.block.get());
      keptPairs += kept;
      state = blockJump.From(state);
      const std::uint32_t* block = worker.block.get();
      for (std::size_t i = 0; i < kept; ++i) {
        const std::uint32_t key = block[i];
        // The bucket's place is read once and written back after the key: the key's store could
        // be taken to change it, and reading it again would wait for that store.
        const std::size_t slot = (key >> keyShift) - firstRegion;
        std::uint8_t* const p = at[slot];
        const std::uint32_t local = key & localMask;
        std::memcpy(p, &local, sizeof local);
        if constexpr (kPrefetch) __builtin_prefetch(p + kPrefetchBytes, 1, 3);
        at[slot] = p + kKeyBytes;
      }
      if (keptPairs > capacity) {
        for (std::size_t slot = 0; slot < slots; ++slot) {
          std::uint8_t* const limit = worker.keys + slot * stride + std::size_t{capacity} * kKeyBytes;
          if (at[slot] <= limit) continue;
          const auto base = static_cast<std::uint32_t>((begin + slot) << keyShift);
          for (const std::uint8_t* k = limit; k < at[slot]; k += kKeyBytes) worker.overflow.push_back(base | KeyAt(k));
          at[slot] = limit;
        }
      }
    }
    for (std::size_t slot = 0; slot < slots; ++slot) {
      worker.fill[slot] = static_cast<std::uint32_t>(static_cast<std::size_t>(at[slot] - (worker.keys + slot * stride)) / kKeyBytes);
    }
    worker.keptPairs += keptPairs;
  }

  std::uint64_t* RegionValue(std::size_t region) const {
    const int perPageShift = kPageShift - regionShift_;
    return pages_[region >> perPageShift]->value +
           (region & ((std::size_t{1} << perPageShift) - 1u)) * regionRows_ * CellTable::kWordsPerRow;
  }

  // Sets the cells waiting for one region in the buckets of every thread. With `record`, keeps the
  // newly set cells in this worker's list. With `prefetchNext`, pulls the region after it into the
  // cache meanwhile.
  void SetRegion(Worker& worker, std::size_t region, std::size_t begin, std::uint32_t capacity,
                 std::size_t threads, bool record, bool prefetchNext) {
    std::uint64_t* const value = RegionValue(region);
    const std::size_t slot = region - begin;
    std::uint32_t waiting = 0;
    for (std::size_t t = 0; t < threads; ++t) waiting += workers_[t].fill[slot];
    std::uint32_t* const full = filterOn_ ? fullWords_.data() : nullptr;
    // Rows of the region inside the table, as words.
    const std::size_t words =
        std::min<std::size_t>(regionRows_, rows_ - (region << regionShift_)) * CellTable::kWordsPerRow;
    const auto firstWord = static_cast<std::uint32_t>(region << regionShift_) * CellTable::kWordsPerRow;
    if (kernels_.countBits != nullptr && !record && waiting >= words / kWordsPerKeyToSetBlind) {
      // Many keys: the bits are set blind and the new ones counted from the words before and
      // after. Counting reads the region in order, which brings it into the cache faster than the
      // keys would.
      const std::uint64_t before = kernels_.countBits(value, words);
      for (std::size_t t = 0; t < threads; ++t) {
        const std::uint8_t* bucket = workers_[t].keys + slot * BucketStride(capacity);
        const std::uint32_t count = workers_[t].fill[slot];
        for (std::uint32_t i = 0; i < count; ++i) {
          const std::uint32_t key = KeyAt(bucket + std::size_t{i} * kKeyBytes);
          value[CellKey::Word(key)] |= CellKey::Bit(key);
        }
      }
      worker.newSites += kernels_.countBits(value, words) - before;
      if (full != nullptr) MarkFullWords(value, firstWord, words);
      return;
    }
    const std::uint64_t* const next = prefetchNext ? RegionValue(region + 1) : nullptr;
    const std::uint32_t linesPerRegion = regionRows_ * CellTable::kWordsPerRow / kWordsPerLine;
    // One line of the next region every (waiting / lines) keys; the step is counted in lines with
    // kLineStepFractionBits bits of fraction.
    const std::uint64_t lineStep =
        next != nullptr && waiting != 0 ? (std::uint64_t{linesPerRegion} << kLineStepFractionBits) / waiting : 0;
    const auto base = static_cast<std::uint32_t>(region << (regionShift_ + CellKey::kColumnBits));
    const std::size_t firstRecorded = worker.recordedCount;
    std::uint64_t placed = 0;
    std::uint64_t seen = 0;
    for (std::size_t t = 0; t < threads; ++t) {
      const std::uint8_t* bucket = workers_[t].keys + slot * BucketStride(capacity);
      const std::uint32_t count = workers_[t].fill[slot];
      std::uint32_t* out = nullptr;
      std::size_t kept = 0;
      if (record) {
        if (worker.recorded.size() < worker.recordedCount + count) worker.recorded.resize(worker.recordedCount + count);
        out = worker.recorded.data() + worker.recordedCount;
      }
      // Without branches on the cell: whether a cell is already set is a coin toss half way
      // through a placement, and mispredicted branches would keep the loads from overlapping.
      for (std::uint32_t i = 0; i < count; ++i, ++seen) {
        if (next != nullptr) {
          __builtin_prefetch(next + ((seen * lineStep) >> kLineStepFractionBits) * kWordsPerLine, 1, 3);
        }
        const std::uint32_t key = KeyAt(bucket + std::size_t{i} * kKeyBytes);
        const std::uint32_t word = CellKey::Word(key);
        const std::uint64_t before = value[word];
        const std::uint64_t cells = before | CellKey::Bit(key);
        value[word] = cells;
        const auto isNew = static_cast<std::uint32_t>((~before >> (key & 63u)) & 1u);
        placed += isNew;
        if (record) {
          out[kept] = base | key;
          kept += isNew;
        }
      }
      worker.recordedCount += kept;
    }
    worker.newSites += placed;
    // Only a word that gained a cell can have become full: with the new cells recorded, just
    // their words are looked at.
    if (full != nullptr && record) {
      for (std::size_t i = firstRecorded; i < worker.recordedCount; ++i) {
        const std::uint32_t word = CellKey::Word(worker.recorded[i]);
        if (IsFull(value[word - firstWord], word)) MarkFull(word);
      }
    } else if (full != nullptr) {
      MarkFullWords(value, firstWord, words);
    }
  }

  // Whether every site of the table's word `word`, holding `cells`, is reduced.
  bool IsFull(std::uint64_t cells, std::size_t word) const {
    const std::uint64_t mask = siteMask_[word % CellTable::kWordsPerRow];
    return (cells & mask) == mask;
  }

  // Marks the full words among the `words` words from `value`, which are the table's words from
  // `firstWord` on (a multiple of 32).
  void MarkFullWords(const std::uint64_t* value, std::uint32_t firstWord, std::size_t words) {
    for (std::size_t group = 0; group < words; group += 32) {
      std::uint32_t bits = 0;
      const std::size_t inGroup = std::min<std::size_t>(32, words - group);
      for (std::size_t j = 0; j < inGroup; ++j) bits |= static_cast<std::uint32_t>(IsFull(value[group + j], j)) << j;
      fullWords_[kernels::FullWords::Index(firstWord + static_cast<std::uint32_t>(group))] |= bits;
    }
  }

  // Sets one cell given by its whole key (row x 128 + column); returns whether it was new.
  std::uint32_t SetLoose(Worker& worker, std::uint32_t key, bool record) {
    const std::uint32_t word = CellKey::Word(key);
    std::uint64_t& cells = ValueWord(pages_, word);
    const std::uint64_t bit = CellKey::Bit(key);
    if (cells & bit) return 0;
    cells |= bit;
    if (record) {
      if (worker.recorded.size() <= worker.recordedCount) worker.recorded.resize(worker.recordedCount + 1);
      worker.recorded[worker.recordedCount++] = key;
    }
    if (filterOn_ && IsFull(cells, word)) MarkFull(word);
    return 1;
  }

  // More pairs than the `missing` sites, when they are expected to set options_.shortShare of them
  // at the rate of the last large batch; else none. The rate falls as the table fills, so the next
  // batch sets fewer a pair than the last. (The share a uniform draw would predict is no guide: a
  // cycle hits each cell only about twice, so a cell hit already is hit again less often, and late
  // in a half fill the source sets 10% more new sites a pair.) Only for many missing sites, where
  // the spread of the new sites (below their square root) is a small part of the margin.
  std::uint64_t ShortOfTargetBatch(std::int64_t missing) const {
    if (lastRate_ <= 0.0 || missing < longBatchesFrom_) return 0;
    return static_cast<std::uint64_t>(options_.shortShare * static_cast<double>(missing) / lastRate_);
  }

  // Remembers the new sites a pair of a committed batch set, if the batch is large enough to tell.
  void NoteRate(std::uint64_t batch, std::uint64_t placed) {
    if (batch >= static_cast<std::uint64_t>(longBatchesFrom_)) {
      lastRate_ = static_cast<double>(placed) / static_cast<double>(batch);
    }
  }

  // Puts the table back as it was after the first `pairs` pairs from `start`, all of which were set
  // in batches: the sites are cleared, as they were when the placement began, and those pairs set
  // again. The set of sites they reduce does not depend on the batches.
  void Replay(std::uint32_t start, std::uint64_t pairs) {
    const bool filtered = filterOn_;
    filterOn_ = false;
    keptShare_ = unfilteredKeptShare_;
    const std::size_t words = static_cast<std::size_t>(rows_) * CellTable::kWordsPerRow;
    ForEachPageWords(words, [this](std::uint64_t* value, std::size_t first, std::size_t count) {
      for (std::size_t w = first == 0 ? CellTable::kWordsPerRow : 0; w < count; ++w) {
        value[w] &= ~siteMask_[w % CellTable::kWordsPerRow];
      }
    });
    std::uint32_t state = start;
    for (std::uint64_t done = 0; done < pairs;) {
      const std::uint64_t batch = std::min(MaxBatch(), pairs - done);
      RunBatch(state, batch, false);
      done += batch;
      state = Jump::Steps(kDrawsPerPair * batch).From(state);
    }
    if (filtered) BuildFilter();
  }

  // Whether the table is small enough to be copied before each batch that may reach the target.
  bool CanKeepCopy() const {
    return options_.copyBeforeBatches && static_cast<double>(rows_) * kRowBytes <= kLargestCopyBytes && !copyFailed_;
  }

  // Copies the table's value bits and the filter of full words, if the table is small enough and
  // the memory can be had; returns whether it did.
  bool KeepCopy() {
    if (!CanKeepCopy()) return false;
    const std::size_t words = static_cast<std::size_t>(rows_) * CellTable::kWordsPerRow;
    if (!copy_) {
      try {
        copy_.reset(new std::uint64_t[words]);  // written whole below: not cleared first
      } catch (const std::bad_alloc&) {
        copyFailed_ = true;
        return false;
      }
    }
    ForEachPageWords(words, [this](std::uint64_t* value, std::size_t first, std::size_t count) {
      std::memcpy(copy_.get() + first, value, count * sizeof(std::uint64_t));
    });
    fullWordsCopy_ = fullWords_;
    return true;
  }

  // Puts back the table and the filter as KeepCopy found them.
  void PutCopyBack() {
    const std::size_t words = static_cast<std::size_t>(rows_) * CellTable::kWordsPerRow;
    ForEachPageWords(words, [this](std::uint64_t* value, std::size_t first, std::size_t count) {
      std::memcpy(value, copy_.get() + first, count * sizeof(std::uint64_t));
    });
    fullWords_.swap(fullWordsCopy_);
  }

  // Calls `visit(value, firstWord, count)` for the value words of rows 0 .. N, page by page.
  template <typename Visit>
  void ForEachPageWords(std::size_t words, Visit visit) {
    for (std::size_t p = 0; p < pages_.size(); ++p) {
      const std::size_t first = p * CellTable::kWordsPerPage;
      visit(pages_[p]->value, first, std::min<std::size_t>(CellTable::kWordsPerPage, words - first));
    }
  }

  // Clears every cell the last batch newly set.
  void Undo() {
    for (Worker& worker : workers_) {
      for (std::size_t i = 0; i < worker.recordedCount; ++i) {
        const std::uint32_t key = worker.recorded[i];
        const std::uint32_t word = CellKey::Word(key);
        ValueWord(pages_, word) &= ~CellKey::Bit(key);
        if (filterOn_) fullWords_[kernels::FullWords::Index(word)] &= ~kernels::FullWords::Bit(word);
      }
      worker.recordedCount = 0;
    }
  }

  // Marks a word full. A word of fullWords_ covers 16 rows: within one region.
  void MarkFull(std::uint32_t word) { fullWords_[kernels::FullWords::Index(word)] |= kernels::FullWords::Bit(word); }

  // One bit per 64-site word of rows 0 .. N, set when every site of the word is reduced; and the
  // share of drawn pairs that land on a word with a vacant site.
  void BuildFilter() {
    const std::size_t words = static_cast<std::size_t>(rows_) * CellTable::kWordsPerRow;
    fullWords_.assign(kernels::FullWords::Index(static_cast<std::uint32_t>(words)) + 1u, 0u);
    std::uint64_t open = 0;
    for (std::size_t word = CellTable::kWordsPerRow; word < words; ++word) {
      const std::uint64_t cells = ValueWord(pages_, static_cast<std::uint32_t>(word));
      if (IsFull(cells, word)) {
        MarkFull(static_cast<std::uint32_t>(word));
      } else {
        open += static_cast<std::uint64_t>(std::popcount(siteMask_[word % CellTable::kWordsPerRow]));
      }
    }
    keptShare_ = std::max(static_cast<double>(open) / (static_cast<double>(rows_) * (grid_.sitesPerMolecule + 1.0)),
                          kLeastKeptShare);
    filterOn_ = true;
  }

  CellTable* table_;
  PlacementGrid grid_;
  const EngineOptions& options_;
  VectorPath path_;
  kernels::KernelSet kernels_;
  std::uint64_t finishPairs_;
  std::uint32_t rows_;
  int regionShift_{kDefaultRegionShift};
  std::uint32_t regionRows_{0};
  std::size_t regionCount_{0};
  std::size_t maxPasses_{1};
  std::size_t keysPerThread_{0};
  double keptShare_{1.0};
  double unfilteredKeptShare_{1.0};  // the share of pairs kept without the filter: valid cells
  double lastRate_{0.0};             // new sites a pair in the last large batch; 0 before one
  std::int64_t longBatchesFrom_;
  std::vector<CellTable::Page*> pages_;
  CellTable::RowWords siteMask_{};
  std::vector<Worker> workers_;
  std::size_t threads_{1};
  // One bit per word of the table, 64 columns of a row. A bit per 16 or 32 columns lets pairs be
  // dropped earlier but makes the bitmap 4 or 2 times larger, and late in a placement that fills
  // every site nearly every pair is dropped: measured for 1,000,000 rows filled, 16 columns took 18%
  // longer and 32 columns 2% longer.
  std::vector<std::uint32_t> fullWords_;
  bool filterOn_{false};
  // The table and the filter before the current batch (KeepCopy), and whether there was no memory
  // for them once.
  std::unique_ptr<std::uint64_t[]> copy_;
  std::vector<std::uint32_t> fullWordsCopy_;
  bool copyFailed_{false};
};

// The pairs a placement of `target` sites into an empty table takes on average.
double ExpectedPairs(PlacementGrid grid, std::int64_t target) {
  const double sites = static_cast<double>(grid.molecules) * grid.sitesPerMolecule;
  const double cellsDrawn = (static_cast<double>(grid.molecules) + 1.0) * (grid.sitesPerMolecule + 1.0);
  return PairsToPlace(cellsDrawn, sites, static_cast<double>(target));
}

}  // namespace

PlacementResult PlaceReducedSitesWith(CellTable& table, PlacementGrid grid, std::int64_t target, RandomSource& random,
                                      const EngineOptions& options) {
  if (target <= 0) return PlacementResult{0, true};
  const bool small = options.plainLoopForSmallCases && ExpectedPairs(grid, target) < kPlainLoopPairs;
  if (small || static_cast<std::uint32_t>(grid.molecules) + 1u >= kRowLimit || grid.sitesPerMolecule >= CellTable::kPackedColumns) {
    return PlaceOneByOne(table, grid, target, random, options.pairLimit);
  }
  std::optional<Engine> engine;
  try {
    engine.emplace(table, grid, options);
  } catch (const std::bad_alloc&) {
    // Without room for the buckets the placement runs pair by pair: slower, the same sites.
    return PlaceOneByOne(table, grid, target, random, options.pairLimit);
  }
  return engine->Place(target, random);
}

PlacementResult PlaceReducedSites(CellTable& table, PlacementGrid grid, std::int64_t target, RandomSource& random,
                                  const PlacementProgress& progress) {
  EngineOptions options;
  options.progress = progress;
  return PlaceReducedSitesWith(table, grid, target, random, options);
}

}  // namespace mvsim
