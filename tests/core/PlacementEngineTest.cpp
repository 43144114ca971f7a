// SPDX-License-Identifier: GPL-3.0-or-later
// The placement engine against the plain loop: whole tables, pair counts and final random states,
// on every vector path this processor runs; and the reachable-site count against the plain count.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/placement/PlacementEngine.h"
#include "core/placement/PlacementKernels.h"
#include "core/placement/PlainPlacement.h"
#include "core/placement/ReachableSites.h"
#include "tests/core/TestSupport.h"

namespace mvsim {
namespace {

CellTable EmptySiteTable(placement::PlacementGrid grid) {
  CellTable table{grid.molecules + 1, grid.sitesPerMolecule + 1};
  table.ReservePackedRows(grid.molecules);
  return table;
}

// Whether the value bits of every page holding rows 0 .. N agree, and where they first differ.
::testing::AssertionResult SameValueBits(const CellTable& expected, const CellTable& actual,
                                         placement::PlacementGrid grid) {
  for (std::size_t p = 0; p <= static_cast<std::size_t>(grid.molecules) / CellTable::kRowsPerPage; ++p) {
    const CellTable::Page* a = expected.PageAt(p);
    const CellTable::Page* b = actual.PageAt(p);
    for (std::size_t w = 0; w < CellTable::kWordsPerPage; ++w) {
      if (a->value[w] != b->value[w]) {
        return ::testing::AssertionFailure()
               << "row " << p * CellTable::kRowsPerPage + w / CellTable::kWordsPerRow << " word "
               << w % CellTable::kWordsPerRow << ": expected " << a->value[w] << ", got " << b->value[w];
      }
    }
  }
  return ::testing::AssertionSuccess();
}

struct PlacementCase {
  std::int32_t molecules;
  std::int32_t sites;
  double share;  // target as a share of all sites
  std::uint32_t startState;
  std::uint64_t batchPairs;   // 0: the engine's default
  std::uint64_t finishPairs;  // 0: the engine's default
  std::uint64_t pairLimit;
  std::uint32_t regionRows = 0;    // 0: the engine's default
  std::int64_t vacancyFinish = 0;  // 0: batches to the end; see EngineOptions
  double shortShare = placement::EngineOptions{}.shortShare;
  std::int64_t longBatchesFrom = 0;  // 0: the engine's default
};

std::string Describe(const PlacementCase& c) {
  return "N=" + std::to_string(c.molecules) + " VxB=" + std::to_string(c.sites) + " share=" + std::to_string(c.share) +
         " start=" + std::to_string(c.startState) + " batch=" + std::to_string(c.batchPairs) +
         " finish=" + std::to_string(c.finishPairs) + " limit=" + std::to_string(c.pairLimit) +
         " region=" + std::to_string(c.regionRows) + " vacancies=" + std::to_string(c.vacancyFinish) +
         " short=" + std::to_string(c.shortShare) + " long from=" + std::to_string(c.longBatchesFrom);
}

// Runs the plain loop once and the engine on every path and thread count, with batches that may
// reach the target undone from a copy of the table and from a record of their new cells, comparing
// everything.
void ExpectSameAsPlainLoop(const PlacementCase& c) {
  SCOPED_TRACE(Describe(c));
  const placement::PlacementGrid grid{c.molecules, c.sites};
  const auto target = static_cast<std::int64_t>(c.share * grid.molecules * grid.sitesPerMolecule + 0.5);
  CellTable expected = EmptySiteTable(grid);
  RandomSource plainRandom{c.startState};
  const placement::PlacementResult plain = placement::PlaceOneByOne(expected, grid, target, plainRandom, c.pairLimit);
  for (placement::VectorPath path : placement::SupportedVectorPaths()) {
    for (const auto& [threads, copy] : {std::pair{1, true}, std::pair{2, true}, std::pair{2, false}}) {
      SCOPED_TRACE(std::string{placement::VectorPathName(path)} + " threads=" + std::to_string(threads) +
                   (copy ? " copies" : " records"));
      placement::EngineOptions options;
      options.copyBeforeBatches = copy;
      options.path = path;
      options.threads = threads;
      options.plainLoopForSmallCases = false;
      options.batchPairs = c.batchPairs;
      options.finishPairs = c.finishPairs;
      options.pairLimit = c.pairLimit;
      options.regionRows = c.regionRows;
      options.vacancyFinish = c.vacancyFinish;
      options.shortShare = c.shortShare;
      options.longBatchesFrom = c.longBatchesFrom;
      CellTable actual = EmptySiteTable(grid);
      RandomSource random{c.startState};
      const placement::PlacementResult fast = placement::PlaceReducedSitesWith(actual, grid, target, random, options);
      EXPECT_EQ(fast.pairs, plain.pairs);
      EXPECT_EQ(fast.reached, plain.reached);
      EXPECT_EQ(random.state, plainRandom.state);
      EXPECT_TRUE(SameValueBits(expected, actual, grid));
    }
  }
}

constexpr std::uint64_t kCycle = placement::kPairsPerCycle;

TEST(PlacementEngine, MatchesThePlainLoopOnChosenCases) {
  const PlacementCase cases[] = {
      // Tiny tables filled completely, in batches too small to sweep, set in pair order.
      {100, 2, 1.0, 0, 1 << 12, 64, kCycle},
      {100, 120, 1.0, 0xFFFFFFFFu, 1 << 14, 256, kCycle},
      {101, 4, 0.5, 7, 1 << 12, 64, kCycle},
      // Page boundaries (32768 rows a page) and the word boundary at column 64.
      {32767, 63, 0.3, 12345, 1 << 16, 512, kCycle},
      {32768, 64, 0.3, 0x80000000u, 1 << 16, 512, kCycle},
      {32769, 65, 0.45, 3, 1 << 16, 512, kCycle},
      {70000, 12, 0.97, 0x2468ACE1u, 1 << 17, 1024, kCycle},
      // Near full and full with the default batch and finish.
      {20000, 4, 1.0, 99, 0, 0, kCycle},
      {3000, 120, 0.999, 5, 0, 0, kCycle},
      // Small batches and finish, so most batches may reach the target and are halved.
      {5000, 24, 0.9, 0xDEADBEEFu, 1000, 16, kCycle},
      // Swept batches of many pairs a cell on tables of one region, also in batches that may reach
      // the target and are undone.
      {400, 40, 0.99, 11, 1 << 16, 16, kCycle},
      {1000, 12, 1.0, 0xCAFEF00Du, 1 << 15, 128, kCycle},
      // Stopped by the pair limit before the target: every pair of the limit is used.
      {500, 10, 1.0, 17, 1 << 12, 64, 20000},
      {500, 10, 1.0, 18, 1 << 12, 64, 1},
  };
  for (const PlacementCase& c : cases) ExpectSameAsPlainLoop(c);
}

TEST(PlainPlacement, TheUnbranchedLoopPlacesTheSameSitesPairForPair) {
  struct Case {
    std::int32_t molecules;
    std::int32_t sites;
    double share;
    std::uint32_t startState;
    std::uint64_t pairLimit;
  };
  const Case cases[] = {
      {100, 2, 1.0, 0, kCycle},                // full, row 0 and column 0 drawn often
      {10000, 4, 0.55, 0, kCycle},             // the default series' run
      {32769, 65, 0.45, 0x80000000u, kCycle},  // a page boundary and the word boundary at column 64
      {300, 120, 0.999, 0xFFFFFFFFu, kCycle},  // both words of a row, nearly full
      {500, 10, 1.0, 17, 20000},               // stopped by the pair limit before the target
      {500, 10, 1.0, 18, 1},
      {100, 2, 0.0, 5, kCycle},  // nothing to place
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("N=" + std::to_string(c.molecules) + " VxB=" + std::to_string(c.sites) +
                 " share=" + std::to_string(c.share) + " limit=" + std::to_string(c.pairLimit));
    const placement::PlacementGrid grid{c.molecules, c.sites};
    const auto target = static_cast<std::int64_t>(c.share * grid.molecules * grid.sitesPerMolecule + 0.5);
    CellTable expected = EmptySiteTable(grid);
    CellTable actual = EmptySiteTable(grid);
    RandomSource plainRandom{c.startState};
    RandomSource random{c.startState};
    const placement::PlacementResult plain = placement::PlaceOneByOne(expected, grid, target, plainRandom, c.pairLimit);
    const placement::PlacementResult unbranched =
        placement::PlaceOneByOneUnbranched(actual, grid, target, random, c.pairLimit);
    EXPECT_EQ(unbranched.pairs, plain.pairs);
    EXPECT_EQ(unbranched.reached, plain.reached);
    EXPECT_EQ(random.state, plainRandom.state);
    EXPECT_TRUE(SameValueBits(expected, actual, grid));
  }
}

TEST(PlacementEngine, MatchesThePlainLoopWithSmallRegions) {
  const PlacementCase cases[] = {
      // Regions of 128 rows: the last region is cut short by N, and the threads split the regions
      // unevenly.
      {100001, 12, 0.6, 1, 1 << 20, 256, kCycle, 128},
      {70001, 7, 1.0, 0x89ABCDEFu, 1 << 18, 128, kCycle, 128},
      {65536, 64, 0.3, 2, 1 << 21, 512, kCycle, 128},
      // Regions of 512 and 1024 rows, with the cursors of the second thread starting mid-table.
      {40000, 20, 0.95, 0x0F0F0F0Fu, 1 << 16, 64, kCycle, 512},
      {33000, 60, 0.5, 77, 1 << 16, 256, kCycle, 1024},
      // Batches that may reach the target end in a region of the second thread's half: the undo
      // must clear the cells both threads set.
      {6000, 40, 0.999, 0xFEEDFACEu, 1 << 14, 32, kCycle, 256},
      {50000, 2, 1.0, 5, 1 << 17, 16, kCycle, 256},
      // Regions of a whole page, more than one of them.
      {100000, 24, 0.7, 3, 1 << 20, 256, kCycle, 32768},
      {70000, 12, 1.0, 0x5A5A5A5Au, 0, 0, kCycle, 32768},
      // A pair limit that stops the placement inside a batch.
      {30000, 30, 1.0, 9, 1 << 18, 64, 3000000, 128},
  };
  for (const PlacementCase& c : cases) ExpectSameAsPlainLoop(c);
}

TEST(PlacementEngine, MatchesThePlainLoopOnRandomCases) {
  std::mt19937_64 rng{20240607};
  const double shares[] = {0.05, 0.3, 0.5, 0.8, 0.95, 0.999, 1.0};
  for (int i = 0; i < 24; ++i) {
    PlacementCase c{};
    c.sites = std::uniform_int_distribution<std::int32_t>{2, 120}(rng);
    // Keep the plain loop's pairs (about cells x log(1 / (1 - share))) to a few million.
    const std::int32_t maxMolecules = std::max(100, 300000 / c.sites);
    c.molecules = std::uniform_int_distribution<std::int32_t>{100, maxMolecules}(rng);
    c.share = shares[std::uniform_int_distribution<std::size_t>{0, std::size(shares) - 1}(rng)];
    c.startState = static_cast<std::uint32_t>(rng());
    c.batchPairs = std::uint64_t{1} << std::uniform_int_distribution<int>{10, 20}(rng);
    c.finishPairs = std::uint64_t{1} << std::uniform_int_distribution<int>{4, 12}(rng);
    c.pairLimit = kCycle;
    ExpectSameAsPlainLoop(c);
  }
}

TEST(PlacementEngine, BatchesThatGoPastTheTargetAreReplayedFromTheStart) {
  // Batches of more pairs than missing sites, sized to set twice the missing sites (or a fifth
  // more) at the last batch's rate: they go past the target, and the table is built again from the
  // first pair before the stop is searched for. Half fills (the new-site chance stays high), a fill
  // with small regions, a nearly full one, batches set in pair order, and a batch short enough.
  const PlacementCase cases[] = {
      {60000, 12, 0.5, 0x31415926u, 1 << 18, 256, kCycle, 0, 0, 2.0, 1000},
      {40000, 24, 0.7, 8, 1 << 16, 128, kCycle, 1024, 0, 1.2, 1000},
      {3000, 40, 0.995, 0x27182818u, 1 << 14, 64, kCycle, 0, 0, 2.0, 100},
      {2000, 12, 0.6, 12, 1 << 13, 32, kCycle, 0, 0, 2.0, 100},
      {50000, 12, 0.5, 99, 1 << 17, 256, kCycle, 0, 0, 0.85, 1000},
  };
  for (const PlacementCase& c : cases) ExpectSameAsPlainLoop(c);
}

TEST(PlacementEngine, LargeTablesMatchThePlainLoop) {
  // More pages than threads, the default batch, and a full fill.
  ExpectSameAsPlainLoop({400000, 12, 0.5, 0, 0, 0, kCycle});
  ExpectSameAsPlainLoop({100000, 24, 1.0, 0x13579BDFu, 0, 0, kCycle});
}

TEST(PlacementEngine, FindingTheLastSitesFromTheVacantOnesMatchesThePlainLoop) {
  // Tables of millions of cells, so that each site gets hundreds of hits a cycle, not millions.
  const PlacementCase cases[] = {
      // Full fills after batches, both start parities, sites in both words of a row.
      {30000, 120, 1.0, 0, 0, 0, kCycle, 0, 5000},
      {30001, 64, 1.0, 0xFFFFFFFFu, 1 << 16, 16, kCycle, 0, 3000},
      // A target short of full.
      {50000, 40, 0.999, 0x2468ACE1u, 0, 0, kCycle, 0, 3000},
      // Rows split between two threads, and a pair limit that ends the placement before the
      // target: every pair of the limit is used.
      {60000, 30, 1.0, 3, 0, 0, 20000000, 0, 4000},
      // When the engine judges it faster.
      {100000, 24, 1.0, 0x13579BDFu, 0, 0, kCycle, 0, -1},
  };
  for (const PlacementCase& c : cases) ExpectSameAsPlainLoop(c);
}

TEST(PlacementKernels, StepsBetweenStatesUndoTheJumps) {
  std::mt19937_64 rng{7};
  std::vector<std::uint32_t> states;
  std::vector<std::uint32_t> steps;
  const std::uint32_t from = static_cast<std::uint32_t>(rng());
  for (const std::uint32_t n : {0u, 1u, 2u, 3u, 0x80000000u, 0xFFFFFFFFu, 0xFFFFFFFEu}) steps.push_back(n);
  while (steps.size() < 100) steps.push_back(static_cast<std::uint32_t>(rng()));
  for (const std::uint32_t n : steps) states.push_back(placement::Jump::Steps(n).From(from));
  const std::pair<placement::VectorPath, placement::StepsFromFn> paths[] = {
      {placement::VectorPath::kPlain, placement::StepsFromScalar},
      {placement::VectorPath::kAvx2, placement::StepsFromAvx2},
      {placement::VectorPath::kAvx512, placement::StepsFromAvx512}};
  for (const auto& [path, stepsFrom] : paths) {
    if (!placement::VectorPathSupported(path)) continue;
    SCOPED_TRACE(std::string{placement::VectorPathName(path)});
    // Every count from 0 to 100 states, so the vector versions meet every tail.
    for (std::size_t count = 0; count <= states.size(); count += 1) {
      std::vector<std::uint32_t> found(count + 1, 12345u);
      stepsFrom(from, states.data(), count, found.data());
      EXPECT_EQ(std::vector<std::uint32_t>(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(count)),
                std::vector<std::uint32_t>(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(count)));
      EXPECT_EQ(found[count], 12345u) << "written past the end";
    }
  }
}

TEST(PlacementKernels, VectorHitFindersFindThePlainHits) {
  std::mt19937_64 rng{11};
  for (int i = 0; i < 200; ++i) {
    placement::VacantScan scan{};
    scan.columns = std::uniform_int_distribution<std::uint32_t>{3, 121}(rng);
    std::vector<std::uint32_t> columnStart(scan.columns + 1u);
    placement::FillColumnStarts(scan.columns, columnStart.data());
    scan.columnStart = columnStart.data();
    // Many vacant sites, or a few (found by their columns' ranges), in either word.
    const std::uint64_t sparse = i % 2 == 0 ? rng() & rng() & rng() : std::uint64_t{1} << (rng() % 64);
    scan.vacant[0] = sparse & ~std::uint64_t{1};
    scan.vacant[1] =
        scan.columns > 64 ? (i % 3 == 0 ? rng() & rng() : std::uint64_t{1} << (rng() % 64)) >> (128 - scan.columns) : 0;
    for (int w = 0; w < 2; ++w) {
      for (std::uint32_t c = 64 * static_cast<std::uint32_t>(w); c < 64 * static_cast<std::uint32_t>(w) + 64; ++c) {
        if (c >= scan.columns) scan.vacant[w] &= ~(std::uint64_t{1} << (c % 64));
      }
    }
    const auto first = static_cast<std::uint32_t>(rng());
    const auto count = std::uniform_int_distribution<std::uint32_t>{0, 300}(rng);
    std::vector<std::uint32_t> plain(count + 16);
    plain.resize(placement::FindHitsScalar(scan, first, count, plain.data()));
    const std::pair<placement::VectorPath, placement::FindHitsFn> paths[] = {
        {placement::VectorPath::kAvx2, placement::FindHitsAvx2},
        {placement::VectorPath::kAvx512, placement::FindHitsAvx512}};
    for (const auto& [path, findHits] : paths) {
      if (!placement::VectorPathSupported(path)) continue;
      std::vector<std::uint32_t> found(count + 16);
      found.resize(findHits(scan, first, count, found.data()));
      EXPECT_EQ(found, plain) << placement::VectorPathName(path) << " columns=" << scan.columns << " count=" << count;
    }
  }
}

TEST(PlacementEngine, WithoutRoomForASecondThreadPlacesTheSameSitesOnOne) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limit this test sets";
#else
  // Batches large enough for two threads, and no room left for the second thread's stack.
  const PlacementCase c{100000, 24, 0.9, 0x600DF00Du, 1 << 20, 0, kCycle};
  const placement::PlacementGrid grid{c.molecules, c.sites};
  const auto target = static_cast<std::int64_t>(c.share * grid.molecules * grid.sitesPerMolecule);
  CellTable expected = EmptySiteTable(grid);
  RandomSource plainRandom{c.startState};
  const placement::PlacementResult plain = placement::PlaceOneByOne(expected, grid, target, plainRandom);
  CellTable actual = EmptySiteTable(grid);
  RandomSource random{c.startState};
  placement::PlacementResult fast;
  {
    const testing::ThreadStackSize larger{std::size_t{512} << 20};
    testing::WithAddressSpace(testing::AddressSpaceInUse() + (rlim_t{64} << 20), [&] {
      placement::EngineOptions options;
      options.threads = 2;
      options.plainLoopForSmallCases = false;
      options.batchPairs = c.batchPairs;
      fast = placement::PlaceReducedSitesWith(actual, grid, target, random, options);
    });
  }
  EXPECT_EQ(fast.pairs, plain.pairs);
  EXPECT_EQ(random.state, plainRandom.state);
  EXPECT_TRUE(SameValueBits(expected, actual, grid));
#endif
}

TEST(PlacementEngine, WithoutRoomForTheCursorsPlacesTheSameSitesPairByPair) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limit this test sets";
#else
  // The table is had before; the cursors, about half a megabyte a thread, are not.
  const placement::PlacementGrid grid{100000, 24};
  const std::int64_t target = 1200000;
  CellTable expected = EmptySiteTable(grid);
  RandomSource plainRandom{5};
  const placement::PlacementResult plain = placement::PlaceOneByOne(expected, grid, target, plainRandom);
  CellTable actual = EmptySiteTable(grid);
  RandomSource random{5};
  placement::PlacementResult fast;
  testing::WithAddressSpace(testing::AddressSpaceInUse() + (rlim_t{1} << 18), [&] {
    placement::EngineOptions options;
    options.plainLoopForSmallCases = false;
    fast = placement::PlaceReducedSitesWith(actual, grid, target, random, options);
  });
  EXPECT_EQ(fast.pairs, plain.pairs);
  EXPECT_EQ(random.state, plainRandom.state);
  EXPECT_TRUE(SameValueBits(expected, actual, grid));
#endif
}

TEST(PlacementEngine, ProgressRisesToTheWholeTarget) {
  const placement::PlacementGrid grid{50000, 20};
  CellTable table = EmptySiteTable(grid);
  RandomSource random{42};
  // The shares the placement reports, in order.
  struct Shares : ActionMonitor {
    void Report(const ActionProgress& progress) override { told.push_back(progress.running.front().placed); }
    std::vector<double> told;
  } monitor;
  std::vector<double>& shares = monitor.told;
  RunningAction running{monitor};
  placement::EngineOptions options;
  options.plainLoopForSmallCases = false;
  options.batchPairs = 1 << 16;
  options.action = &running;
  ASSERT_TRUE(placement::PlaceReducedSitesWith(table, grid, 600000, random, options).reached);
  ASSERT_GE(shares.size(), 2u);
  for (std::size_t i = 1; i < shares.size(); ++i) EXPECT_LE(shares[i - 1], shares[i]);
  EXPECT_EQ(shares.back(), 1.0);
}

TEST(PlacementEngine, ProgramPlacementMatchesThePlainLoopOnASmallAndALargeCase) {
  for (const placement::PlacementGrid grid :
       {placement::PlacementGrid{10000, 4}, placement::PlacementGrid{300000, 10}}) {
    const std::int64_t target = grid.molecules * static_cast<std::int64_t>(grid.sitesPerMolecule) * 11 / 20;
    CellTable expected = EmptySiteTable(grid);
    CellTable actual = EmptySiteTable(grid);
    RandomSource plainRandom{1};
    RandomSource random{1};
    const placement::PlacementResult plain = placement::PlaceOneByOne(expected, grid, target, plainRandom);
    const placement::PlacementResult fast = placement::PlaceReducedSites(actual, grid, target, random);
    EXPECT_EQ(fast.pairs, plain.pairs);
    EXPECT_EQ(random.state, plainRandom.state);
    EXPECT_TRUE(SameValueBits(expected, actual, grid));
  }
}

// ---------------------------------------------------------------------------------------------

struct ReachableCase {
  placement::PlacementGrid grid;
  std::uint32_t parity;
};

TEST(CountReachableSites, VectorPathsAndThreadsGiveThePlainCount) {
  const ReachableCase cases[] = {
      {{100, 4}, 0},   {{100, 120}, 1},   {{101, 63}, 0},     {{999, 64}, 1},   {{4096, 65}, 0},
      {{10000, 4}, 1}, {{30000, 120}, 0}, {{250000, 120}, 1}, {{123457, 7}, 0},
  };
  for (const ReachableCase& c : cases) {
    SCOPED_TRACE("N=" + std::to_string(c.grid.molecules) + " VxB=" + std::to_string(c.grid.sitesPerMolecule) +
                 " parity=" + std::to_string(c.parity));
    const std::int64_t all = static_cast<std::int64_t>(c.grid.molecules) * c.grid.sitesPerMolecule;
    const std::int64_t plain =
        placement::CountReachableSitesWith(c.grid, c.parity, INT64_MAX, placement::VectorPath::kPlain, 1);
    EXPECT_LE(plain, all);
    for (placement::VectorPath path : placement::SupportedVectorPaths()) {
      for (int threads : {1, 2}) {
        SCOPED_TRACE(std::string{placement::VectorPathName(path)} + " threads=" + std::to_string(threads));
        EXPECT_EQ(placement::CountReachableSitesWith(c.grid, c.parity, INT64_MAX, path, threads), plain);
        // With a stop, the count is exact below it and reaches it otherwise.
        for (const std::int64_t stopAt : {plain / 3, plain, plain + 1}) {
          const std::int64_t stopped = placement::CountReachableSitesWith(c.grid, c.parity, stopAt, path, threads);
          if (stopAt <= plain) {
            EXPECT_GE(stopped, stopAt);
            EXPECT_LE(stopped, plain);
          } else {
            EXPECT_EQ(stopped, plain);
          }
        }
      }
    }
  }
}

TEST(CountReachableSites, RemembersNoStoppedCountAsWhole) {
  // A count stopped early is only a lower bound; a later question with a higher stop must count on.
  const placement::PlacementGrid grid{20011, 97};
  const std::int64_t whole = placement::CountReachableSitesWith(grid, 1, INT64_MAX, placement::VectorPath::kPlain, 1);
  EXPECT_GE(placement::CountReachableSites(grid, 1, whole / 2), whole / 2);
  EXPECT_EQ(placement::CountReachableSites(grid, 1, whole + 1), whole);
  EXPECT_EQ(placement::CountReachableSites(grid, 3, whole + 1), whole);  // only the parity of the state counts
  EXPECT_GE(placement::CountReachableSites(grid, 1, whole), whole);
}

TEST(CountReachableSites, LargestTableReachesTheKnownCountInOneCycle) {
  const placement::PlacementGrid grid{10000000, 120};
  EXPECT_EQ(placement::CountReachableSitesWith(grid, 0, INT64_MAX, placement::BestVectorPath()), 1038760522);
}

TEST(CountReachableSites, LargestTablePlainCountMatchesTheVectorCountLarge) {
  const placement::PlacementGrid grid{10000000, 120};
  const std::int64_t fast = placement::CountReachableSitesWith(grid, 1, INT64_MAX, placement::BestVectorPath());
  EXPECT_EQ(placement::CountReachableSitesWith(grid, 1, INT64_MAX, placement::VectorPath::kPlain, 2), fast);
}

}  // namespace
}  // namespace mvsim
