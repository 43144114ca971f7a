// SPDX-License-Identifier: GPL-3.0-or-later
// The progressions' cursors against the pairs drawn in order: where each cursor starts, and the keys
// a sweep of the whole table hands over, on every walk this processor runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/RandomSource.h"
#include "core/placement/PackedSites.h"
#include "core/placement/PlacementKernels.h"
#include "core/placement/ProgressionSweep.h"

namespace mvsim {
namespace {

using placement::kProgressions;
using placement::ProgressionCursors;

bool IsLive(const ProgressionCursors& cursors, std::uint32_t i) { return (cursors.live[i / 16] >> (i % 16) & 1u) != 0; }

// Each cursor stands at the pair of its progression with the least second state from `lowest` on
// (found by looking at every pair), or is not live if there is none.
void ExpectCursorsAtTheirFirstPairs(std::uint32_t state, std::uint64_t pairs, std::uint32_t lowest) {
  SCOPED_TRACE("state " + std::to_string(state) + " pairs " + std::to_string(pairs) + " lowest " +
               std::to_string(lowest));
  auto cursors = std::make_unique<ProgressionCursors>();
  placement::StartCursors(*cursors, state, pairs, lowest);
  constexpr placement::Jump nextPair = placement::Jump::Steps(placement::kDrawsPerPair);
  constexpr placement::Jump progression = placement::Jump::Steps(placement::kDrawsPerPair * kProgressions);
  std::uint32_t second = nextPair.From(state);
  int wrong = 0;
  for (std::uint32_t i = 0; i < kProgressions && wrong < 5; ++i, second = nextPair.From(second)) {
    const auto count = static_cast<std::uint32_t>((pairs - i + kProgressions - 1) / kProgressions);
    bool live = false;
    std::uint32_t least = 0;
    std::uint32_t index = 0;
    for (std::uint32_t t = 0, at = second; t < count; ++t, at = progression.From(at)) {
      if (at >= lowest && (!live || at < least)) {
        live = true;
        least = at;
        index = t;
      }
    }
    const bool same =
        IsLive(*cursors, i) == live &&
        (!live || (cursors->state[i] == least && cursors->index[i] == index && cursors->count[i] == count));
    EXPECT_TRUE(same) << "progression " << i << " of " << count << " pairs: expected "
                      << (live ? std::to_string(least) + " at " + std::to_string(index) : "none") << ", got "
                      << (IsLive(*cursors, i)
                              ? std::to_string(cursors->state[i]) + " at " + std::to_string(cursors->index[i])
                              : "none");
    wrong += same ? 0 : 1;
  }
}

TEST(ProgressionSweep, CursorsStartAtTheFirstPairFromTheLowestState) {
  // Two pairs a progression, a few dozen (looked at one by one), some thousands (found among the
  // next places) and some hundreds (searched for), from low, middle and high states.
  const std::uint64_t pairs[] = {placement::kLeastSweptPairs, placement::kLeastSweptPairs + 1,
                                 40 * kProgressions + 7,      200 * kProgressions + 5,
                                 700 * kProgressions + 9999,  3000 * kProgressions + 123};
  const std::uint32_t lowests[] = {0u, 1u, 429u, 0x80000000u, 0xFFFF8123u, 0xFFFFFFFFu};
  std::mt19937 rng{31};
  for (const std::uint64_t n : pairs) {
    for (const std::uint32_t lowest : lowests)
      ExpectCursorsAtTheirFirstPairs(static_cast<std::uint32_t>(rng()), n, lowest);
    ExpectCursorsAtTheirFirstPairs(static_cast<std::uint32_t>(rng()), n, static_cast<std::uint32_t>(rng()));
  }
}

TEST(ProgressionSweep, AWholeCycleHasAPairAtEveryPlace) {
  // A cycle's pairs take every second state of the start's parity, so each cursor starts at the
  // first state of its class modulo 2^15 from the lowest on.
  auto cursors = std::make_unique<ProgressionCursors>();
  constexpr placement::Jump nextPair = placement::Jump::Steps(placement::kDrawsPerPair);
  for (const std::uint32_t lowest : {0u, 12345u, 0xFFFF0001u}) {
    placement::StartCursors(*cursors, 99u, placement::kMostSweptPairs, lowest);
    std::uint32_t second = nextPair.From(99u);
    for (std::uint32_t i = 0; i < kProgressions; ++i, second = nextPair.From(second)) {
      const std::uint32_t low = second & 0x7FFFu;
      const std::uint64_t first =
          lowest <= low ? low : low + ((std::uint64_t{lowest} - low + 0x7FFFu) & ~std::uint64_t{0x7FFF});
      ASSERT_EQ(IsLive(*cursors, i), first <= 0xFFFFFFFFu) << i;
      if (first <= 0xFFFFFFFFu) {
        ASSERT_EQ(cursors->state[i], first) << i;
      }
    }
  }
}

struct KeyList {
  std::vector<std::uint32_t> keys;
  static void Take(void* context, const std::uint32_t* keys, std::size_t count) {
    auto& list = static_cast<KeyList*>(context)->keys;
    list.insert(list.end(), keys, keys + count);
  }
};

// The keys of `pairs` pairs from `state` on a table of `rows` - 1 molecules and `columns` - 1 sites,
// swept by two cursor sets (each half of the rows), `regions` regions a half, against the keys of
// the same pairs drawn in order; every region hands over only keys of its rows.
void ExpectSweepKeysAreThePairsKeys(placement::SweepRegionFn sweep, std::uint32_t rows, std::uint32_t columns,
                                    std::uint32_t start, std::uint64_t pairs, std::uint32_t regions) {
  SCOPED_TRACE("rows " + std::to_string(rows) + " columns " + std::to_string(columns) + " pairs " +
               std::to_string(pairs));
  std::vector<std::uint32_t> expected;
  std::uint32_t state = start;
  for (std::uint64_t i = 0; i < pairs; ++i) {
    const std::uint32_t column = ScaleRandomState(state = NextRandomState(state), columns);
    const std::uint32_t row = ScaleRandomState(state = NextRandomState(state), rows);
    if (column != 0 && row != 0) expected.push_back(placement::CellKey::Of(row, column));
  }
  std::sort(expected.begin(), expected.end());

  std::vector<std::uint32_t> swept;
  auto cursors = std::make_unique<ProgressionCursors>();
  const std::uint32_t middle = rows / 2;
  for (const auto& [firstRow, endRow] : {std::pair{1u, middle}, std::pair{middle, rows}}) {
    placement::StartCursors(*cursors, start, pairs, static_cast<std::uint32_t>(placement::RowStart(firstRow, rows)));
    for (std::uint32_t r = 0; r < regions; ++r) {
      const std::uint32_t regionBegin = firstRow + (endRow - firstRow) * r / regions;
      const std::uint32_t regionEnd = firstRow + (endRow - firstRow) * (r + 1) / regions;
      KeyList list;
      // A small buffer, so that it is handed over many times.
      std::vector<std::uint32_t> buffer(100 + 16);
      const placement::KeySink sink{buffer.data(), 100, KeyList::Take, &list};
      sweep(*cursors, static_cast<std::uint32_t>(placement::RowStart(regionEnd, rows) - 1u), {columns, rows}, sink);
      for (const std::uint32_t key : list.keys) {
        ASSERT_GE(placement::CellKey::Row(key), regionBegin);
        ASSERT_LT(placement::CellKey::Row(key), regionEnd);
      }
      swept.insert(swept.end(), list.keys.begin(), list.keys.end());
    }
  }
  std::sort(swept.begin(), swept.end());
  EXPECT_EQ(swept, expected);
}

TEST(ProgressionSweep, ASweepHandsOverTheKeysOfEveryPairOnce) {
  struct Case {
    std::uint32_t rows;
    std::uint32_t columns;
    std::uint32_t state;
    std::uint64_t pairs;
    std::uint32_t regions;
  };
  const Case cases[] = {
      {1001, 13, 0, placement::kLeastSweptPairs, 3},
      {4, 3, 0xFFFFFFFFu, 100003, 1},                    // a few rows, thousands of pairs each
      {50001, 121, 0x2468ACE1u, 1000003, 7},             // both words of a row
      {10000001, 121, 12345, 3 * kProgressions + 1, 5},  // the largest table, a pair or two a region
      {300001, 65, 7, 4000000, 2},
  };
  const std::pair<placement::VectorPath, placement::SweepRegionFn> paths[] = {
      {placement::VectorPath::kPlain, placement::SweepRegionScalar},
      {placement::VectorPath::kAvx2, placement::SweepRegionAvx2},
      {placement::VectorPath::kAvx512, placement::SweepRegionAvx512}};
  for (const auto& [path, sweep] : paths) {
    if (!placement::VectorPathSupported(path)) continue;
    SCOPED_TRACE(std::string{placement::VectorPathName(path)});
    for (const Case& c : cases) ExpectSweepKeysAreThePairsKeys(sweep, c.rows, c.columns, c.state, c.pairs, c.regions);
  }
}

}  // namespace
}  // namespace mvsim
