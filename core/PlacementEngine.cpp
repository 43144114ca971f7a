// The placement the program uses: the sites, pair count and random state of the plain loop, reached
// by working on large batches of draw pairs at once.
//
// The sites set after K pairs are the distinct valid cells among those pairs, whatever order they
// are set in; only the stop (the pair at which the count of distinct cells reaches the target)
// depends on order. So the engine:
// - draws a batch of pairs with the vector kernels, each thread keeping the pairs that fall in its
//   own half of the table (so no two threads ever touch one word), and sorts them into one bucket
//   per slab of 512 rows; a slab's value bits are 8 KiB, so setting a bucket's bits runs in the
//   first-level cache, and the slabs are set in the order they lie in memory;
// - commits whole batches that cannot reach the target (no more pairs than sites still missing);
// - near the end, runs batches that may reach it with the newly set cells recorded; a batch that
//   overshoots is undone and halved until the rest is short enough for the plain loop;
// - late in a placement that fills nearly every site, keeps one bit per 64-site word that says the
//   word is full, so the kernels drop most pairs before they reach the buckets.
#include "core/PlacementEngine.h"

#include <emmintrin.h>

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

constexpr std::uint64_t kDefaultBatchPairs = std::uint64_t{24} << 20;
constexpr std::uint64_t kDefaultFinishPairs = std::uint64_t{1} << 16;
// Placements expected to take fewer pairs than this run pair by pair: the table is small and the
// batches would not pay for themselves.
constexpr double kPlainLoopPairs = 2e6;
// Batches smaller than this run on one thread.
constexpr std::uint64_t kPairsForTwoThreads = std::uint64_t{1} << 18;
constexpr std::size_t kBlockPairs = 4096;
// A cell key is row x 128 + column. A slab is 512 rows: 8 KiB of value bits, 1024 words; the key's
// upper bits name the slab, its lower 16 bits the cell within it, so a bucket keeps 16 bits a cell.
constexpr int kSlabShift = 16;
constexpr std::uint32_t kSlabRows = 512;
constexpr std::uint32_t kWordsPerSlab = kSlabRows * CellTable::kWordsPerRow;
constexpr std::uint32_t kSlabsPerPage = CellTable::kRowsPerPage / kSlabRows;
constexpr std::uint32_t kWordsPerLine = 8;
constexpr std::uint32_t kLinesPerSlab = kWordsPerSlab / kWordsPerLine;
constexpr std::uint32_t kStageKeys = 32;  // 16-bit keys in one 64-byte line
constexpr std::size_t kSlabsPerPass = 5000;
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

// One thread's share of the table: whole slabs, so its words and its filter bits are its own.
struct Share {
  std::size_t slabBegin{0};
  std::size_t slabEnd{0};
  PairFilter filter{};
  std::size_t capacity{0};  // keys a slab's bucket holds, whole lines
  std::unique_ptr<std::uint16_t[]> storage;
  std::uint16_t* keys{nullptr};  // the buckets, one after another, on 64-byte lines
  std::unique_ptr<std::uint16_t[]> stageStorage;
  std::uint16_t* stage{nullptr};       // a line of keys a bucket, gathered before it goes out
  std::vector<std::uint32_t> staged;   // keys in each bucket's stage line
  std::vector<std::uint32_t> fill;     // keys waiting in each bucket
  std::vector<std::uint32_t> recorded; // newly set cells kept at the front of each bucket
  std::vector<std::uint32_t> spill;    // newly set cells (whole keys) of buckets set early (full)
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
    const std::size_t slabCount = static_cast<std::size_t>(grid.molecules) / kSlabRows + 1u;
    threads_ = threads >= 2 && slabCount >= 2 ? 2 : 1;
    // A thread that keeps pairs for too many buckets at once misses the cache on their stage
    // lines; so each thread makes several passes over a batch, each for a share of its slabs.
    const std::size_t slabsPerThread = (slabCount + threads_ - 1) / threads_;
    const std::size_t passes = (slabsPerThread + kSlabsPerPass - 1) / kSlabsPerPass;
    const std::size_t shares = threads_ * passes;
    // A bucket holds a little more than a batch sends to a full slab on average; a fuller one is
    // set early.
    const double perSlab =
        static_cast<double>(batchPairs_) * std::min(1.0, kSlabRows / static_cast<double>(rows));
    const std::size_t wanted = options.bucketKeys != 0 ? options.bucketKeys
                                                        : static_cast<std::size_t>(perSlab + 4.0 * std::sqrt(perSlab) + 64.0);
    const std::size_t capacity = (wanted + kStageKeys - 1) / kStageKeys * kStageKeys;
    shares_.resize(shares);
    for (std::size_t i = 0; i < shares; ++i) {
      Share& share = shares_[i];
      share.slabBegin = slabCount * i / shares;
      share.slabEnd = slabCount * (i + 1) / shares;
      const auto firstRow = static_cast<std::uint32_t>(share.slabBegin * kSlabRows);
      const auto endRow = static_cast<std::uint32_t>(std::min<std::size_t>(share.slabEnd * kSlabRows, rows));
      share.filter = PairFilter{static_cast<std::uint32_t>(grid.sitesPerMolecule) + 1u, rows,
                                std::max<std::uint32_t>(firstRow, 1u), endRow, nullptr};
      const std::size_t owned = share.slabEnd - share.slabBegin;
      share.capacity = capacity;
      share.storage.reset(new std::uint16_t[owned * capacity + kStageKeys]);
      share.keys = AlignToLine(share.storage.get());
      share.stageStorage.reset(new std::uint16_t[(owned + 1) * kStageKeys]);
      share.stage = AlignToLine(share.stageStorage.get());
      share.staged.assign(owned, 0);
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
    // Thread t sets the shares t x S / T .. (t + 1) x S / T - 1, one after the other.
    const std::size_t count = shares_.size();
    auto runShares = [&](std::size_t thread, std::size_t threads) {
      for (std::size_t i = count * thread / threads; i < count * (thread + 1) / threads; ++i) {
        RunShareCaught(shares_[i], state, batch, record);
      }
    };
    if (threads_ == 2 && batch >= kPairsForTwoThreads) {
      std::thread helper{runShares, 1, 2};
      runShares(0, 2);
      helper.join();
    } else {
      runShares(0, 1);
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
    std::fill(share.staged.begin(), share.staged.end(), 0u);
    share.filter.fullWords = filterOn_ ? fullWords_.data() : nullptr;
    constexpr Jump blockJump = Jump::Steps(2 * kBlockPairs);
    std::uint16_t* const keys = share.keys;
    std::uint16_t* const stage = share.stage;
    std::uint32_t* const fill = share.fill.data();
    std::uint32_t* const staged = share.staged.data();
    const auto slabBase = static_cast<std::uint32_t>(share.slabBegin);
    // Keys go to a bucket a whole line at a time, past the cache: the buckets are read back only
    // when their slab is set, and would otherwise push the table out of the cache.
    for (std::uint64_t done = 0; done < batch; done += kBlockPairs) {
      const auto pairs = static_cast<std::size_t>(std::min<std::uint64_t>(kBlockPairs, batch - done));
      const std::size_t kept = generate_(share.filter, state, pairs, share.block.get());
      state = blockJump.From(state);
      const std::uint32_t* block = share.block.get();
      for (std::size_t i = 0; i < kept; ++i) {
        const std::uint32_t key = block[i];
        const std::uint32_t slab = (key >> kSlabShift) - slabBase;
        std::uint16_t* const line = stage + slab * kStageKeys;
        const std::uint32_t at = staged[slab];
        if (at + 1 < kStageKeys) {
          line[at] = static_cast<std::uint16_t>(key);
          staged[slab] = at + 1;
        } else {
          staged[slab] = 0;
          StreamLine(keys + slab * share.capacity + fill[slab], line, static_cast<std::uint16_t>(key));
          fill[slab] += kStageKeys;
          if (fill[slab] == share.capacity) {
            _mm_sfence();
            SetSlab(share, slab, record, true, nullptr);
          }
        }
      }
    }
    _mm_sfence();
    const std::size_t owned = share.fill.size();
    for (std::size_t slab = 0; slab < owned; ++slab) {
      std::copy_n(stage + slab * kStageKeys, staged[slab], keys + slab * share.capacity + fill[slab]);
      fill[slab] += staged[slab];
      SetSlab(share, slab, record, false, slab + 1 < owned ? SlabValue(share.slabBegin + slab + 1) : nullptr);
    }
  }

  std::uint64_t* SlabValue(std::size_t slab) const {
    return pages_[slab / kSlabsPerPage]->value + (slab % kSlabsPerPage) * kWordsPerSlab;
  }

  template <typename T>
  static T* AlignToLine(T* p) {
    const auto address = reinterpret_cast<std::uintptr_t>(p);
    return reinterpret_cast<T*>((address + 63u) & ~std::uintptr_t{63});
  }

  // Writes a 64-byte line of keys, the first 31 from `from` and the last one `last`, with
  // non-temporal stores (SSE2, on every x86-64). The last key goes in by register: read back from
  // memory right after it was stored, it would stall the load.
  static void StreamLine(std::uint16_t* to, const std::uint16_t* from, std::uint16_t last) {
    auto* out = reinterpret_cast<__m128i*>(to);
    const auto* in = reinterpret_cast<const __m128i*>(from);
    _mm_stream_si128(out, _mm_load_si128(in));
    _mm_stream_si128(out + 1, _mm_load_si128(in + 1));
    _mm_stream_si128(out + 2, _mm_load_si128(in + 2));
    _mm_stream_si128(out + 3, _mm_insert_epi16(_mm_load_si128(in + 3), last, 7));
  }

  // Sets the cells waiting in one slab's bucket. Recorded cells stay at the bucket's front, or go to
  // the spill list when the bucket is set `early` (it is full and the batch goes on). Meanwhile it
  // pulls the words `next` (if any) of the slab after it into the cache.
  void SetSlab(Share& share, std::size_t slab, bool record, bool early, const std::uint64_t* next) {
    std::uint16_t* const bucket = share.keys + slab * share.capacity;
    const std::uint32_t waiting = share.fill[slab];
    const std::size_t globalSlab = share.slabBegin + slab;
    std::uint64_t* const value = SlabValue(globalSlab);
    std::uint32_t* const full = filterOn_ ? fullWords_.data() : nullptr;
    const auto firstWord = static_cast<std::uint32_t>(globalSlab * kWordsPerSlab);
    std::uint32_t kept = 0;
    std::uint64_t placed = 0;
    // One line of the next slab every (waiting / lines) keys.
    const std::uint32_t lineStep = next != nullptr && waiting != 0 ? (kLinesPerSlab << 16) / waiting : 0;
    // Without branches on the cell: whether a cell is already set is a coin toss half way through a
    // placement, and mispredicted branches would keep the loads from overlapping.
    for (std::uint32_t i = 0; i < waiting; ++i) {
      if (next != nullptr) __builtin_prefetch(next + ((i * lineStep) >> 16) * kWordsPerLine, 1, 3);
      const std::uint32_t key = bucket[i];
      const std::uint32_t word = key >> 6;
      const std::uint64_t before = value[word];
      const std::uint64_t cells = before | (std::uint64_t{1} << (key & 63u));
      value[word] = cells;
      const auto isNew = static_cast<std::uint32_t>((~before >> (key & 63u)) & 1u);
      placed += isNew;
      if (record) {
        bucket[kept] = static_cast<std::uint16_t>(key);
        kept += isNew;
      }
      if (full != nullptr && (cells & siteMask_[word & 1u]) == siteMask_[word & 1u]) {
        const std::uint32_t fullWord = firstWord + word;
        full[fullWord >> 5] |= std::uint32_t{1} << (fullWord & 31u);
      }
    }
    share.newSites += placed;
    share.fill[slab] = 0;
    if (!record) return;
    if (early) {
      for (std::uint32_t i = 0; i < kept; ++i) {
        share.spill.push_back(static_cast<std::uint32_t>(globalSlab << kSlabShift) | bucket[i]);
      }
      share.recorded[slab] = 0;
    } else {
      share.recorded[slab] = kept;
    }
  }

  // Clears every cell the last batch newly set.
  void Undo() {
    for (Share& share : shares_) {
      for (const std::uint32_t key : share.spill) UndoCell(key >> kSlabShift, key & 0xFFFFu);
      for (std::size_t slab = 0; slab < share.recorded.size(); ++slab) {
        const std::uint16_t* bucket = share.keys + slab * share.capacity;
        for (std::uint32_t i = 0; i < share.recorded[slab]; ++i) UndoCell(share.slabBegin + slab, bucket[i]);
        share.recorded[slab] = 0;
      }
      share.spill.clear();
    }
  }

  void UndoCell(std::size_t slab, std::uint32_t key) {
    SlabValue(slab)[key >> 6] &= ~(std::uint64_t{1} << (key & 63u));
    if (filterOn_) {
      const auto word = static_cast<std::uint32_t>(slab * kWordsPerSlab + (key >> 6));
      fullWords_[word >> 5] &= ~(std::uint32_t{1} << (word & 31u));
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
  std::size_t threads_{1};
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
