// SPDX-License-Identifier: GPL-3.0-or-later
// The placement engine: batches of draw pairs set region by region of the table, each region from
// the pairs that land in it as the progressions' cursors reach them (ProgressionSweep.h), on two
// threads. docs/placement-engine.md tells why its result is exactly the plain loop's, how a batch
// is committed, undone and halved, and what the constants below cost.
#include "core/placement/PlacementEngine.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <thread>
#include <utility>

#include "core/ParameterLimits.h"
#include "core/WorkThreads.h"
#include "core/placement/PackedSites.h"
#include "core/placement/PlacementKernels.h"
#include "core/placement/PlainPlacement.h"
#include "core/placement/ProgressionSweep.h"
#include "core/placement/VacancyPlacement.h"

namespace mvsim::placement {
namespace {

// Placements this few pairs from their end run pair by pair: the plain loop takes well under a
// millisecond for them, about what a batch costs whatever its size (a thread to start, the cursors
// to place, every region to visit).
constexpr std::uint64_t kDefaultFinishPairs = std::uint64_t{1} << 16;
// Placements expected to take fewer pairs than this run pair by pair: the table is small and the
// batches would not pay for themselves.
constexpr double kPlainLoopPairs = 2e6;
// The keys a sweep hands over at a time: 8 KiB, which stay in the first-level cache between the
// kernel that writes them and the loop that sets their cells.
constexpr std::size_t kSinkKeys = 2048;
// The engine takes tables of fewer rows than this: cell keys (row x 128 + column) and the row
// arithmetic of the kernels then fit in 32 bits with room to spare.
constexpr std::uint32_t kRowLimit = std::uint32_t{1} << 24;
static_assert(static_cast<std::uint32_t>(kMaxMolecules) + 1u < kRowLimit);
constexpr int kPageShift = 15;
static_assert(CellTable::kRowsPerPage == 1 << kPageShift);
// The smallest region the options may ask for: 128 rows, 4 KiB of value bits, a small page.
constexpr int kSmallestRegionShift = 7;
// Regions of a whole page, 512 KiB of value bits, by default: they and the cursors (448 KiB) share
// the second-level cache. Measured for the half fill of 10,000,000 rows, medians of five runs in
// two rounds: whole pages 0.81 s and 0.74 s, half pages 0.79 s and 0.76 s, quarter pages 0.82 s and
// 0.80 s.
constexpr int kDefaultRegionShift = 15;
// A region gets its bits set blind (and its new sites counted from the words before and after)
// once it expects at least one key per this many words: then reading it in order costs less than
// looking at each key's word, which is rarely in a cache. Measured at 10,000,000 rows: a batch of 2
// million pairs (a key per 10 words) 12 ms blind against 23 ms looking at each key.
constexpr double kWordsPerKeyToSetBlind = 16;
// While a pair sets a new site with at least this chance, batches hold no more pairs than sites are
// missing: such a batch cannot overshoot the target and still places a quarter of what is missing.
// Below it such batches would place too little each, and batches that may reach the target are
// drawn with a way back instead.
constexpr double kUnrecordedBatchChance = 0.25;
// A batch that may reach the target is sized to place this share of the missing sites on average:
// it rarely overshoots (then it is undone and halved), and few such batches are needed.
constexpr double kRecordedBatchShare = 0.8;
// Tables of at most this many bytes of value bits (2,000,000 rows) are copied before such a batch
// (copying 16 MB takes about a millisecond); larger tables would double their memory, and have the
// batch's new cells recorded instead while at most kMostRecordedSites are missing (a record of
// about 16 MB). With more missing, their batches stay blind.
constexpr double kLargestCopyBytes = 32e6;
constexpr double kRowBytes = CellTable::kWordsPerRow * sizeof(std::uint64_t);
constexpr std::int64_t kMostRecordedSites = 4000000;
// Batches of more pairs than the missing sites are drawn only while this many sites are missing
// (the spread of their new sites, below their square root, 316, is then far inside the 5% margin
// of EngineOptions::shortShare, 5,000), and the rate they are sized by comes from a batch of at
// least this many pairs.
constexpr std::int64_t kDefaultLongBatchesFrom = 100000;
// The cost of a pair of a batch on two threads with 512-bit vectors (the half fill of 10,000,000 x
// 120: 832 million pairs in about 0.5 s); other paths take KernelSet::sweepCostFactor times as long.
// On one thread a pair takes twice as long: what a batch is worth when its threads are chosen.
constexpr double kPairNs = 0.6;
constexpr double kPairNsOneThread = 2 * kPairNs;

// The pairs a placement takes on average to place `missing` more sites when `vacant` are vacant and
// a pair draws one of `cellsDrawn` cells: cellsDrawn x (H(vacant) - H(vacant - missing)), with the
// harmonic numbers taken as H(n) = ln(n + 1/2) + 0.5772..., close for every n.
double PairsToPlace(double cellsDrawn, double vacant, double missing) {
  return cellsDrawn * std::log((vacant + 0.5) / (vacant - missing + 0.5));
}

// How a batch sets the cells the sweep hands over: blind (the region's new sites counted from its
// words before and after), each looked at and counted, or each looked at and the new ones recorded.
enum class SetMode { kBlind, kCounted, kRecorded };

// What one thread keeps: its cursors, the keys a sweep hands over, and what it found.
struct Worker {
  std::unique_ptr<ProgressionCursors> cursors{std::make_unique<ProgressionCursors>()};
  std::unique_ptr<std::uint32_t[]> keys{new std::uint32_t[kSinkKeys + 16]};
  std::vector<std::uint32_t> recorded;  // whole cell keys this thread newly set (recorded batches)
  std::size_t recordedCount{0};
  std::uint64_t newSites{0};
  std::exception_ptr failure;
};

// The cells a sweep hands over for one region, with what is needed to set them.
struct RegionKeys {
  std::uint64_t* value;     // the region's value bits
  std::uint32_t firstWord;  // the table's word at value[0]
  Worker* worker;
  std::uint64_t placed;
};

void SetBlind(void* context, const std::uint32_t* keys, std::size_t count) {
  const RegionKeys& region = *static_cast<RegionKeys*>(context);
  for (std::size_t i = 0; i < count; ++i)
    region.value[CellKey::Word(keys[i]) - region.firstWord] |= CellKey::Bit(keys[i]);
}

// Without branches on the cell: whether a cell is already set is a coin toss half way through a
// placement, and mispredicted branches would keep the loads from overlapping.
void SetCounted(void* context, const std::uint32_t* keys, std::size_t count) {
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

void SetRecorded(void* context, const std::uint32_t* keys, std::size_t count) {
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

class Engine {
 public:
  Engine(CellTable& table, PlacementGrid grid, const EngineOptions& options)
      : table_{&table},
        grid_{grid},
        options_{options},
        path_{VectorPathSupported(options.path) ? options.path : VectorPath::kPlain},
        kernels_{KernelsFor(path_)},
        finishPairs_{options.finishPairs != 0 ? options.finishPairs : kDefaultFinishPairs},
        rows_{static_cast<std::uint32_t>(grid.molecules) + 1u},
        ranges_{static_cast<std::uint32_t>(grid.sitesPerMolecule) + 1u, rows_},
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
    workers_.resize(threads_);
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
      if (options_.action != nullptr) options_.action->ThrowIfRequested();
      const std::uint64_t left = limit - pairs;
      if (left == 0) break;
      const std::int64_t missing = target - count;
      const double vacant = sites - static_cast<double>(count);
      const double newSiteChance = vacant / cellsDrawn;
      if (static_cast<double>(missing) / newSiteChance < static_cast<double>(finishPairs_)) {
        RandomSource rest{state};
        const PlacementResult tail = PlaceOneByOneUnbranched(*table_, grid_, missing, rest, left);
        pairs += tail.pairs;
        state = rest.state;
        if (tail.reached) count = target;
        break;
      }

      const std::uint64_t most = MaxBatch();
      const auto missingPairs = static_cast<std::uint64_t>(missing);
      // No more pairs than sites missing cannot go past the target; nor, but for a chance too small
      // to matter, can more pairs expected to set well below the missing sites: should one go past,
      // the table is built again from the start (Replay) rather than having every batch undoable.
      // Late in a placement a batch is sized to reach near the target and can be undone: a small
      // table is copied before it, a large one has the batch's new cells recorded.
      const bool blind = missingPairs >= most || newSiteChance >= kUnrecordedBatchChance ||
                         (!CanKeepCopy() && missing > kMostRecordedSites);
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
            PlaceOnVacancies(pages_, grid_, missing, state, left, path_, static_cast<int>(threads_), options_.action);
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
      if (options_.action != nullptr && count < target) {
        options_.action->Placed(static_cast<double>(count) / static_cast<double>(target));
      }
    }
    if (options_.action != nullptr && count >= target) options_.action->Placed(1.0);
    random.state = state;
    result.pairs = pairs;
    result.reached = count >= target;
    return result;
  }

 private:
  // Whether the `missing` sites still to place are better found from the `vacant` sites now than
  // by drawing the pairs to the end, or after drawing the next batch of `batch` pairs.
  bool FinishOnVacancies(double vacant, std::int64_t missing, std::uint64_t batch) const {
    if (options_.vacancyFinish >= 0) return vacant <= static_cast<double>(options_.vacancyFinish);
    const double cellsDrawn = static_cast<double>(rows_) * (grid_.sitesPerMolecule + 1.0);
    const double pairsLeft = PairsToPlace(cellsDrawn, vacant, static_cast<double>(missing));
    const double pairCost = kernels_.sweepCostFactor * kPairNs;
    const double now = VacancyPlacementCost(grid_, vacant, path_);
    if (now > pairsLeft * pairCost) return false;
    const double nextBatch = std::min(static_cast<double>(batch), pairsLeft);
    const double vacantAfter = vacant * std::exp(-nextBatch / cellsDrawn);
    return now <= nextBatch * pairCost + VacancyPlacementCost(grid_, vacantAfter, path_);
  }

  // The largest batch: a cycle, whose pairs are all distinct; or the batch the options ask for.
  std::uint64_t MaxBatch() const { return options_.batchPairs != 0 ? options_.batchPairs : kMostSweptPairs; }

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
    return used + PlaceOneByOneUnbranched(*table_, grid_, missing, rest, batch).pairs;
  }

  // Sets the cells of `batch` pairs from `state`; returns how many were newly set. With `record`,
  // keeps the newly set cells for Undo.
  std::uint64_t RunBatch(std::uint32_t state, std::uint64_t batch, bool record) {
    for (Worker& worker : workers_) {
      worker.newSites = 0;
      worker.recordedCount = 0;
    }
    if (batch < kLeastSweptPairs || batch > kMostSweptPairs) {
      return SetInPairOrder(state, batch, record);
    }
    return SweepBatch(state, batch, record);
  }

  // Sets the cells region by region, each from the pairs that land in it as the progressions'
  // cursors reach it (ProgressionSweep.h). Each thread takes its share of the regions in order,
  // with cursors of its own.
  std::uint64_t SweepBatch(std::uint32_t state, std::uint64_t batch, bool record) {
    const auto threads = static_cast<std::size_t>(
        WorkThreads(kPairNsOneThread * static_cast<double>(batch), static_cast<int>(threads_)));
    const double regionShare = std::min(1.0, regionRows_ / static_cast<double>(rows_));
    const double keysPerRegion = static_cast<double>(batch) * regionShare;
    const double regionWords = static_cast<double>(regionRows_) * CellTable::kWordsPerRow;
    SetMode mode = SetMode::kCounted;
    if (record) {
      mode = SetMode::kRecorded;
    } else if (kernels_.countBits != nullptr && keysPerRegion * kWordsPerKeyToSetBlind >= regionWords) {
      mode = SetMode::kBlind;
    }
    std::atomic<bool> failed{false};
    auto work = [&](std::size_t t, std::size_t shares) {
      Worker& worker = workers_[t];
      const std::size_t begin = regionCount_ * t / shares;
      const std::size_t end = regionCount_ * (t + 1) / shares;
      if (begin == end) return;
      try {
        const std::uint64_t firstRow = std::max<std::uint64_t>(std::uint64_t{begin} << regionShift_, 1u);
        StartCursors(*worker.cursors, state, batch, static_cast<std::uint32_t>(RowStart(firstRow, rows_)));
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
      // One thread, also when the second could not be started.
      work(0, 1);
    }
    for (Worker& worker : workers_) {
      if (worker.failure) std::rethrow_exception(std::exchange(worker.failure, nullptr));
    }
    // A stopped batch set only some of its cells: nothing of it counts.
    if (options_.action != nullptr) options_.action->ThrowIfStopped();
    std::uint64_t placed = 0;
    for (const Worker& worker : workers_) placed += worker.newSites;
    return placed;
  }

  // Sets the cells of the current batch that land in one region, as the worker's cursors reach them.
  void SweepRegion(Worker& worker, std::size_t region, SetMode mode) {
    const std::uint64_t rowBegin = std::uint64_t{region} << regionShift_;
    const std::uint64_t rowEnd = std::min<std::uint64_t>(rowBegin + regionRows_, rows_);
    const std::size_t words = static_cast<std::size_t>(rowEnd - rowBegin) * CellTable::kWordsPerRow;
    RegionKeys keys{RegionValue(region), static_cast<std::uint32_t>(rowBegin * CellTable::kWordsPerRow), &worker, 0};
    const std::uint64_t before = mode == SetMode::kBlind ? kernels_.countBits(keys.value, words) : 0;
    const KeySink sink{worker.keys.get(), kSinkKeys,
                       mode == SetMode::kBlind     ? SetBlind
                       : mode == SetMode::kCounted ? SetCounted
                                                   : SetRecorded,
                       &keys};
    // The last second state of the region's last row: RowStart(N + 1) is 2^32.
    const auto last = static_cast<std::uint32_t>(RowStart(rowEnd, rows_) - 1u);
    kernels_.sweepRegion(*worker.cursors, last, ranges_, sink);
    worker.newSites += mode == SetMode::kBlind ? kernels_.countBits(keys.value, words) - before : keys.placed;
  }

  // A batch too small for every progression to have two pairs (the options ask for such batches):
  // its pairs drawn in order and set one by one, on the calling thread.
  std::uint64_t SetInPairOrder(std::uint32_t state, std::uint64_t batch, bool record) {
    Worker& worker = workers_[0];
    std::uint64_t placed = 0;
    for (std::uint64_t i = 0; i < batch; ++i) {
      const std::uint32_t first = NextRandomState(state);
      state = NextRandomState(first);
      const std::uint32_t column = ScaleRandomState(first, ranges_.columns);
      const std::uint32_t row = ScaleRandomState(state, ranges_.rows);
      if (column == 0 || row == 0) continue;
      const std::uint32_t key = CellKey::Of(row, column);
      std::uint64_t& cells = ValueWord(pages_, CellKey::Word(key));
      if ((cells & CellKey::Bit(key)) != 0) continue;
      cells |= CellKey::Bit(key);
      ++placed;
      if (record) {
        if (worker.recorded.size() <= worker.recordedCount) worker.recorded.resize(worker.recordedCount + 1);
        worker.recorded[worker.recordedCount++] = key;
      }
    }
    return placed;
  }

  // Whether to stop the batch: the calling thread's worker asks, the helper's follows its answer.
  bool Stopping(const Worker& worker) const {
    if (options_.action == nullptr) return false;
    return &worker == &workers_[0] ? options_.action->Poll() : options_.action->Stopped();
  }

  std::uint64_t* RegionValue(std::size_t region) const {
    const int perPageShift = kPageShift - regionShift_;
    return pages_[region >> perPageShift]->value +
           (region & ((std::size_t{1} << perPageShift) - 1u)) * regionRows_ * CellTable::kWordsPerRow;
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
  }

  // Whether the table is small enough to be copied before each batch that may reach the target.
  bool CanKeepCopy() const {
    return options_.copyBeforeBatches && static_cast<double>(rows_) * kRowBytes <= kLargestCopyBytes && !copyFailed_;
  }

  // Copies the table's value bits, if the table is small enough and the memory can be had; returns
  // whether it did.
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
    return true;
  }

  // Puts back the table as KeepCopy found it.
  void PutCopyBack() {
    const std::size_t words = static_cast<std::size_t>(rows_) * CellTable::kWordsPerRow;
    ForEachPageWords(words, [this](std::uint64_t* value, std::size_t first, std::size_t count) {
      std::memcpy(value, copy_.get() + first, count * sizeof(std::uint64_t));
    });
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
        ValueWord(pages_, CellKey::Word(key)) &= ~CellKey::Bit(key);
      }
      worker.recordedCount = 0;
    }
  }

  CellTable* table_;
  PlacementGrid grid_;
  const EngineOptions& options_;
  VectorPath path_;
  KernelSet kernels_;
  std::uint64_t finishPairs_;
  std::uint32_t rows_;
  DrawRanges ranges_;
  int regionShift_{kDefaultRegionShift};
  std::uint32_t regionRows_{0};
  std::size_t regionCount_{0};
  double lastRate_{0.0};  // new sites a pair in the last large batch; 0 before one
  std::int64_t longBatchesFrom_;
  std::vector<CellTable::Page*> pages_;
  CellTable::RowWords siteMask_{};
  std::vector<Worker> workers_;
  std::size_t threads_{1};
  // The table before the current batch (KeepCopy), and whether there was no memory for it once.
  std::unique_ptr<std::uint64_t[]> copy_;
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
  if (small || static_cast<std::uint32_t>(grid.molecules) + 1u >= kRowLimit ||
      grid.sitesPerMolecule >= CellTable::kPackedColumns) {
    return PlaceOneByOneUnbranched(table, grid, target, random, options.pairLimit);
  }
  std::optional<Engine> engine;
  try {
    engine.emplace(table, grid, options);
  } catch (const std::bad_alloc&) {
    // Without room for the cursors the placement runs pair by pair: slower, the same sites.
    return PlaceOneByOneUnbranched(table, grid, target, random, options.pairLimit);
  }
  return engine->Place(target, random);
}

PlacementResult PlaceReducedSites(CellTable& table, PlacementGrid grid, std::int64_t target, RandomSource& random,
                                  RunningAction* action) {
  EngineOptions options;
  options.action = action;
  return PlaceReducedSitesWith(table, grid, target, random, options);
}

}  // namespace mvsim::placement
