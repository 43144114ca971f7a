// The placement the program uses: the sites, pair count and random state of the plain loop, reached
// by working on large batches of draw pairs at once.
//
// The sites set after K pairs are the distinct valid cells among those pairs, whatever order they
// are set in; only the stop (the pair at which the count of distinct cells reaches the target)
// depends on order. So the engine:
// - draws a batch of pairs with the vector kernels, each thread keeping the pairs that fall in its
//   own half of the table's pages (so no two threads ever touch one word), and sorts them into one
//   bucket per page; a page's value bits are 512 KiB, so setting a bucket's bits runs in cache;
// - commits whole batches that cannot reach the target (no more pairs than sites still missing);
// - near the end, runs batches that may reach it with the newly set cells recorded; a batch that
//   overshoots is undone and halved until the rest is short enough for the plain loop;
// - late in a placement that fills nearly every site, keeps one bit per 64-site word that says the
//   word is full, so the kernels drop most pairs before they reach the buckets.
#include "core/PlacementEngine.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <thread>
#include <utility>

#include "core/PlacementKernels.h"

namespace mvsim {
namespace {

using kernels::Jump;
using kernels::PairFilter;

constexpr std::uint64_t kDefaultBatchPairs = std::uint64_t{8} << 20;
constexpr std::uint64_t kDefaultFinishPairs = std::uint64_t{1} << 16;
// Placements expected to take fewer pairs than this run pair by pair: the table is small and the
// batches would not pay for themselves.
constexpr double kPlainLoopPairs = 2e6;
// Batches smaller than this run on one thread.
constexpr std::uint64_t kPairsForTwoThreads = std::uint64_t{1} << 18;
constexpr std::size_t kBlockPairs = 4096;
constexpr int kKeyPageShift = 22;  // key = row x 128 + column; a page holds 2^15 rows
constexpr std::uint32_t kRowLimit = std::uint32_t{1} << 24;

kernels::GenerateKeysFn GeneratorFor(VectorPath path) {
  switch (path) {
    case VectorPath::Avx512:
      return kernels::GenerateKeysAvx512;
    case VectorPath::Avx2:
      return kernels::GenerateKeysAvx2;
    case VectorPath::Plain:
      break;
  }
  return kernels::GenerateKeysScalar;
}

// One thread's share of the table: whole pages, so its words and its filter bits are its own.
struct Share {
  std::size_t pageBegin{0};
  std::size_t pageEnd{0};
  PairFilter filter{};
  std::size_t capacity{0};                // keys a page's bucket holds
  std::unique_ptr<std::uint32_t[]> keys;  // the buckets, one after another
  std::vector<std::uint32_t> fill;        // keys waiting in each bucket
  std::vector<std::uint32_t> recorded;    // newly set cells kept at the front of each bucket
  std::vector<std::uint32_t> spill;       // newly set cells of buckets set early (full)
  std::unique_ptr<std::uint32_t[]> block;
  std::uint64_t newSites{0};
  std::exception_ptr failure;
};

class Engine {
 public:
  Engine(CellTable& table, PlacementGrid grid, const EngineOptions& options)
      : table_{table},
        grid_{grid},
        options_{options},
        generate_{GeneratorFor(VectorPathSupported(options.path) ? options.path : VectorPath::Plain)},
        batchPairs_{options.batchPairs != 0 ? options.batchPairs : kDefaultBatchPairs},
        finishPairs_{options.finishPairs != 0 ? options.finishPairs : kDefaultFinishPairs} {
    const auto rows = static_cast<std::uint32_t>(grid.molecules) + 1u;
    pageCount_ = static_cast<std::size_t>(grid.molecules) / CellTable::kRowsPerPage + 1u;
    pages_.resize(pageCount_);
    for (std::size_t p = 0; p < pageCount_; ++p) pages_[p] = table.PageAt(p);
    for (std::int32_t c = 1; c <= grid.sitesPerMolecule; ++c) siteMask_[c / 64] |= std::uint64_t{1} << (c % 64);

    int threads = options.threads;
    if (threads <= 0) threads = std::thread::hardware_concurrency() >= 2 ? 2 : 1;
    const std::size_t shares = threads >= 2 && pageCount_ >= 2 ? 2 : 1;
    const std::size_t split = shares == 2 ? pageCount_ / 2 : pageCount_;
    // A bucket holds a little more than a batch sends to a full page on average.
    const double perPage =
        static_cast<double>(batchPairs_) * std::min(1.0, CellTable::kRowsPerPage / static_cast<double>(rows));
    const auto capacity = static_cast<std::size_t>(perPage + 4.0 * std::sqrt(perPage) + 1024.0);
    shares_.resize(shares);
    for (std::size_t i = 0; i < shares; ++i) {
      Share& share = shares_[i];
      share.pageBegin = i == 0 ? 0 : split;
      share.pageEnd = i == 0 ? split : pageCount_;
      const auto firstRow = static_cast<std::uint32_t>(share.pageBegin * CellTable::kRowsPerPage);
      const auto endRow = static_cast<std::uint32_t>(
          std::min<std::size_t>(share.pageEnd * CellTable::kRowsPerPage, rows));
      share.filter = PairFilter{static_cast<std::uint32_t>(grid.sitesPerMolecule) + 1u, rows,
                                std::max<std::uint32_t>(firstRow, 1u), endRow, nullptr};
      const std::size_t owned = share.pageEnd - share.pageBegin;
      share.capacity = capacity;
      share.keys.reset(new std::uint32_t[owned * capacity]);
      share.fill.assign(owned, 0);
      share.recorded.assign(owned, 0);
      share.block.reset(new std::uint32_t[kBlockPairs + 16]);
    }
  }

  PlacementResult Place(std::int64_t target, RandomSource& random) {
    PlacementResult result;
    const std::uint64_t limit = options_.pairLimit;
    const double sites = static_cast<double>(grid_.molecules) * grid_.sitesPerMolecule;
    const double cellsDrawn = (static_cast<double>(grid_.molecules) + 1.0) * (grid_.sitesPerMolecule + 1.0);
    std::uint32_t state = random.state;
    std::int64_t count = 0;
    std::uint64_t pairs = 0;
    while (count < target) {
      const std::uint64_t left = limit - pairs;
      if (left == 0) break;
      const std::int64_t missing = target - count;
      const double vacant = sites - static_cast<double>(count);
      const double newSiteChance = vacant / cellsDrawn;
      if (static_cast<double>(missing) / newSiteChance < static_cast<double>(finishPairs_)) {
        RandomSource rest{state};
        const PlacementResult tail = PlaceOneByOne(table_, grid_, missing, rest, left);
        pairs += tail.pairs;
        state = rest.state;
        if (tail.reached) count = target;
        break;
      }
      if (!filterOn_ && vacant * 128.0 < sites) BuildFilter();

      const auto missingPairs = static_cast<std::uint64_t>(missing);
      if (missingPairs >= batchPairs_ || newSiteChance >= 0.25) {
        // No more pairs than sites missing: the batch cannot go past the target.
        const std::uint64_t batch = std::min({batchPairs_, missingPairs, left});
        count += static_cast<std::int64_t>(RunBatch(state, batch, false));
        pairs += batch;
        state = Jump::Steps(2 * batch).From(state);
      } else {
        const auto expected = static_cast<std::uint64_t>(0.8 * static_cast<double>(missing) / newSiteChance);
        const std::uint64_t batch = std::min({batchPairs_, std::max(missingPairs, expected), left});
        const std::uint64_t placed = RunBatch(state, batch, true);
        if (placed < missingPairs) {
          count += static_cast<std::int64_t>(placed);
          pairs += batch;
          state = Jump::Steps(2 * batch).From(state);
        } else {
          Undo();
          const std::uint64_t used = Settle(state, batch, missing);
          pairs += used;
          state = Jump::Steps(2 * used).From(state);
          count = target;
        }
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
      state = Jump::Steps(2 * half).From(state);
    }
    RandomSource rest{state};
    return used + PlaceOneByOne(table_, grid_, missing, rest, batch).pairs;
  }

  // Sets the cells of `batch` pairs from `state`; returns how many were newly set. With `record`,
  // keeps the newly set cells for Undo.
  std::uint64_t RunBatch(std::uint32_t state, std::uint64_t batch, bool record) {
    if (shares_.size() == 2 && batch >= kPairsForTwoThreads) {
      std::thread helper{[&] { RunShareCaught(shares_[1], state, batch, record); }};
      RunShareCaught(shares_[0], state, batch, record);
      helper.join();
    } else {
      for (Share& share : shares_) RunShareCaught(share, state, batch, record);
    }
    std::uint64_t placed = 0;
    for (Share& share : shares_) {
      if (share.failure) std::rethrow_exception(std::exchange(share.failure, nullptr));
      placed += share.newSites;
    }
    return placed;
  }

  void RunShareCaught(Share& share, std::uint32_t state, std::uint64_t batch, bool record) noexcept {
    try {
      RunShare(share, state, batch, record);
    } catch (...) {
      share.failure = std::current_exception();
    }
  }

  void RunShare(Share& share, std::uint32_t state, std::uint64_t batch, bool record) {
    share.newSites = 0;
    share.spill.clear();
    std::fill(share.fill.begin(), share.fill.end(), 0u);
    share.filter.fullWords = filterOn_ ? fullWords_.data() : nullptr;
    constexpr Jump blockJump = Jump::Steps(2 * kBlockPairs);
    std::uint32_t* const keys = share.keys.get();
    std::uint32_t* const fill = share.fill.data();
    const auto pageBase = static_cast<std::uint32_t>(share.pageBegin);
    for (std::uint64_t done = 0; done < batch; done += kBlockPairs) {
      const auto pairs = static_cast<std::size_t>(std::min<std::uint64_t>(kBlockPairs, batch - done));
      const std::size_t kept = generate_(share.filter, state, pairs, share.block.get());
      state = blockJump.From(state);
      const std::uint32_t* block = share.block.get();
      for (std::size_t i = 0; i < kept; ++i) {
        const std::uint32_t key = block[i];
        const std::uint32_t page = (key >> kKeyPageShift) - pageBase;
        keys[page * share.capacity + fill[page]] = key;
        if (++fill[page] == share.capacity) SetBucket(share, page, record, true);
      }
    }
    for (std::size_t page = 0; page < share.fill.size(); ++page) SetBucket(share, page, record, false);
  }

  // Sets the cells waiting in one bucket. Recorded cells stay at the bucket's front, or go to the
  // spill list when the bucket is set `early` (it is full and the batch goes on).
  void SetBucket(Share& share, std::size_t page, bool record, bool early) {
    std::uint32_t* const bucket = share.keys.get() + page * share.capacity;
    const std::uint32_t waiting = share.fill[page];
    std::uint64_t* const value = pages_[share.pageBegin + page]->value;
    std::uint32_t* const full = filterOn_ ? fullWords_.data() : nullptr;
    std::uint32_t kept = 0;
    std::uint64_t placed = 0;
    // Without branches on the cell: whether a cell is already set is a coin toss half way through a
    // placement, and mispredicted branches would keep the loads from overlapping.
    for (std::uint32_t i = 0; i < waiting; ++i) {
      const std::uint32_t key = bucket[i];
      const std::uint32_t word = key >> 6;
      const std::uint32_t offset = word & (CellTable::kWordsPerPage - 1);
      const std::uint64_t bit = std::uint64_t{1} << (key & 63u);
      const std::uint64_t before = value[offset];
      const std::uint64_t cells = before | bit;
      value[offset] = cells;
      const std::uint32_t isNew = static_cast<std::uint32_t>((~before >> (key & 63u)) & 1u);
      placed += isNew;
      if (record) {
        bucket[kept] = key;
        kept += isNew;
      }
      if (full != nullptr && (cells & siteMask_[word & 1u]) == siteMask_[word & 1u]) {
        full[word >> 5] |= std::uint32_t{1} << (word & 31u);
      }
    }
    share.newSites += placed;
    share.fill[page] = 0;
    if (!record) return;
    if (early) {
      share.spill.insert(share.spill.end(), bucket, bucket + kept);
      share.recorded[page] = 0;
    } else {
      share.recorded[page] = kept;
    }
  }

  // Clears every cell the last batch newly set.
  void Undo() {
    for (Share& share : shares_) {
      UndoKeys(share.spill.data(), share.spill.size());
      for (std::size_t page = 0; page < share.recorded.size(); ++page) {
        UndoKeys(share.keys.get() + page * share.capacity, share.recorded[page]);
        share.recorded[page] = 0;
      }
      share.spill.clear();
    }
  }

  void UndoKeys(const std::uint32_t* keys, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint32_t key = keys[i];
      const std::uint32_t word = key >> 6;
      pages_[key >> kKeyPageShift]->value[word & (CellTable::kWordsPerPage - 1)] &= ~(std::uint64_t{1} << (key & 63u));
      if (filterOn_) fullWords_[word >> 5] &= ~(std::uint32_t{1} << (word & 31u));
    }
  }

  // One bit per 64-site word of rows 0 .. N, set when every site of the word is reduced.
  void BuildFilter() {
    const std::size_t words = (static_cast<std::size_t>(grid_.molecules) + 1u) * CellTable::kWordsPerRow;
    fullWords_.assign(words / 32 + 1, 0u);
    for (std::size_t word = CellTable::kWordsPerRow; word < words; ++word) {
      const std::uint64_t cells =
          pages_[word / CellTable::kWordsPerPage]->value[word % CellTable::kWordsPerPage];
      const std::uint64_t mask = siteMask_[word % CellTable::kWordsPerRow];
      if ((cells & mask) == mask) fullWords_[word / 32] |= std::uint32_t{1} << (word % 32);
    }
    filterOn_ = true;
  }

  CellTable& table_;
  PlacementGrid grid_;
  const EngineOptions& options_;
  kernels::GenerateKeysFn generate_;
  std::uint64_t batchPairs_;
  std::uint64_t finishPairs_;
  std::size_t pageCount_{0};
  std::vector<CellTable::Page*> pages_;
  std::uint64_t siteMask_[CellTable::kWordsPerRow]{};
  std::vector<Share> shares_;
  std::vector<std::uint32_t> fullWords_;
  bool filterOn_{false};
};

// The pairs a placement takes on average: (V x B + 1)(N + 1) x (H(S) - H(S - target)), S = N x V x B.
double ExpectedPairs(PlacementGrid grid, std::int64_t target) {
  const double sites = static_cast<double>(grid.molecules) * grid.sitesPerMolecule;
  const double cellsDrawn = (static_cast<double>(grid.molecules) + 1.0) * (grid.sitesPerMolecule + 1.0);
  return cellsDrawn * std::log(sites / std::max(0.5, sites - static_cast<double>(target) + 0.5));
}

}  // namespace

std::string_view VectorPathName(VectorPath path) {
  switch (path) {
    case VectorPath::Avx512:
      return "avx512";
    case VectorPath::Avx2:
      return "avx2";
    case VectorPath::Plain:
      break;
  }
  return "plain";
}

bool VectorPathSupported(VectorPath path) {
  switch (path) {
    case VectorPath::Avx512:
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
             __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl") &&
             __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
    case VectorPath::Avx2:
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
    case VectorPath::Plain:
      break;
  }
  return true;
}

std::vector<VectorPath> SupportedVectorPaths() {
  std::vector<VectorPath> paths;
  for (VectorPath path : {VectorPath::Plain, VectorPath::Avx2, VectorPath::Avx512}) {
    if (VectorPathSupported(path)) paths.push_back(path);
  }
  return paths;
}

VectorPath BestVectorPath() {
  static const VectorPath best = SupportedVectorPaths().back();
  return best;
}

PlacementResult PlaceReducedSitesWith(CellTable& table, PlacementGrid grid, std::int64_t target, RandomSource& random,
                                      const EngineOptions& options) {
  if (target <= 0) return PlacementResult{0, true};
  const bool small = options.plainLoopForSmallCases && ExpectedPairs(grid, target) < kPlainLoopPairs;
  if (small || static_cast<std::uint32_t>(grid.molecules) + 1u >= kRowLimit || grid.sitesPerMolecule >= 128) {
    return PlaceOneByOne(table, grid, target, random, options.pairLimit);
  }
  Engine engine{table, grid, options};
  return engine.Place(target, random);
}

PlacementResult PlaceReducedSites(CellTable& table, PlacementGrid grid, std::int64_t target, RandomSource& random,
                                  const PlacementProgress& progress) {
  EngineOptions options;
  options.progress = progress;
  return PlaceReducedSitesWith(table, grid, target, random, options);
}

}  // namespace mvsim
