// SPDX-License-Identifier: GPL-3.0-or-later
// Internal to the placement: its inner loops, one version per vector width or instruction set. Every
// version gives exactly the same output as the plain one (tests/core/PlacementEngineTest.cpp and,
// for the site count's, tests/core/AnalysisTest.cpp compare them); the engine, the vacancy finish,
// the reach count and the site count pick one at run time.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "core/CellTable.h"
#include "core/ParameterLimits.h"
#include "core/RandomSource.h"
#include "core/placement/PackedSites.h"
#include "core/placement/ParityPath.h"
#include "core/placement/Placement.h"
#include "core/placement/ProgressionSweep.h"
#include "core/placement/StateJump.h"
#include "core/placement/VectorPath.h"

namespace mvsim::placement {

// The set bits of `count` words: with the popcnt instruction, or 512-bit vector popcounts
// (AVX512_VPOPCNTDQ). Only for processors that have them.
using CountBitsFn = std::uint64_t (*)(const std::uint64_t* words, std::size_t count);
std::uint64_t CountBitsPopcnt(const std::uint64_t* words, std::size_t count);
std::uint64_t CountBitsAvx512(const std::uint64_t* words, std::size_t count);

// The reach count ORs a row's columns into vector lanes and looks whether they cover the row's
// sites once every this many vector steps, and after the row's last: joining the lanes costs about
// as much as a few steps, and a covered row is found at most this many steps late.
inline constexpr std::uint64_t kStepsPerCoverCheck = 8;

// The reachable sites of molecules rowBegin .. rowEnd - 1 (see CountReachableSites), given the row
// boundaries: rows own the second states s of their pairs with first[r] <= s < first[r + 1].
struct ReachableRows {
  std::uint32_t columns;     // V x B + 1
  std::uint64_t rowDivisor;  // N + 1
  std::uint32_t startParity;
  std::uint64_t fullMask[2];  // the site bits of the two words of a row

  // Whether the columns hit so far (bits of the two words) cover every site of a row.
  bool CoversRow(std::uint64_t hit0, std::uint64_t hit1) const {
    return (hit0 & fullMask[0]) == fullMask[0] && (hit1 & fullMask[1]) == fullMask[1];
  }
  // The sites of a row among the columns hit.
  int SitesHit(std::uint64_t hit0, std::uint64_t hit1) const {
    return std::popcount(hit0 & fullMask[0]) + std::popcount(hit1 & fullMask[1]);
  }
};
using CountRowsFn = std::int64_t (*)(const ReachableRows& rows, std::uint64_t rowBegin, std::uint64_t rowEnd);
std::int64_t CountRowsScalar(const ReachableRows& rows, std::uint64_t rowBegin, std::uint64_t rowEnd);
std::int64_t CountRowsAvx2(const ReachableRows& rows, std::uint64_t rowBegin, std::uint64_t rowEnd);
std::int64_t CountRowsAvx512(const ReachableRows& rows, std::uint64_t rowBegin, std::uint64_t rowEnd);

// The pairs of one row that land on a vacant site: a row's pairs, taken in the order of their
// second states (see ReachableRows), have first states firstState, firstState + step, ... with
// step = 2 x InverseMultiplier(); `vacant` holds the bits of the row's vacant sites in its two words.
struct VacantScan {
  std::uint32_t columns;  // V x B + 1
  std::uint64_t vacant[2];
  // The first state of each column and the one past the last column (columns + 1 entries, the
  // last 0 for 2^32): a state s has column c when columnStart[c] <= s < columnStart[c + 1].
  const std::uint32_t* columnStart;
};

// The first state of each column c = 0 .. columns: ceil(c x 2^32 / columns), modulo 2^32.
inline void FillColumnStarts(std::uint32_t columns, std::uint32_t* columnStart) {
  for (std::uint64_t c = 0; c <= columns; ++c) {
    columnStart[c] = static_cast<std::uint32_t>(((c << 32) + columns - 1u) / columns);
  }
}
// Writes the offsets k (0 .. count - 1) of the pairs among `count` pairs from `firstState` whose
// column is vacant, in increasing order; returns how many. `out` needs room for count + 16.
using FindHitsFn = std::size_t (*)(const VacantScan& scan, std::uint32_t firstState, std::uint32_t count,
                                   std::uint32_t* out);
std::size_t FindHitsScalar(const VacantScan& scan, std::uint32_t firstState, std::uint32_t count, std::uint32_t* out);
std::size_t FindHitsAvx2(const VacantScan& scan, std::uint32_t firstState, std::uint32_t count, std::uint32_t* out);
std::size_t FindHitsAvx512(const VacantScan& scan, std::uint32_t firstState, std::uint32_t count, std::uint32_t* out);

// For each of `count` states, the number of steps the source takes from `from` to reach it
// (0 .. 2^32 - 1; the source visits every state once a cycle).
using StepsFromFn = void (*)(std::uint32_t from, const std::uint32_t* states, std::size_t count, std::uint32_t* steps);
void StepsFromScalar(std::uint32_t from, const std::uint32_t* states, std::size_t count, std::uint32_t* steps);
void StepsFromAvx2(std::uint32_t from, const std::uint32_t* states, std::size_t count, std::uint32_t* steps);
void StepsFromAvx512(std::uint32_t from, const std::uint32_t* states, std::size_t count, std::uint32_t* steps);

// Where a sweep of the progressions' cursors (ProgressionSweep.h) puts its cell keys: `keys` has
// room for `capacity` + 16; whenever it holds `capacity` or more, and at the end, they are handed
// to flush(context, keys, count).
struct KeySink {
  std::uint32_t* keys;
  std::size_t capacity;
  void (*flush)(void* context, const std::uint32_t* keys, std::size_t count);
  void* context;
};

// The ranges of the column and row draws: V x B + 1 and N + 1.
struct DrawRanges {
  std::uint32_t columns;
  std::uint32_t rows;
};

// Moves every live cursor past its pairs whose second state is at most `last`, giving the sink the
// cell key (CellKey) of each with a column from 1, in no particular order.
using SweepRegionFn = void (*)(ProgressionCursors& cursors, std::uint32_t last, const DrawRanges& ranges,
                               const KeySink& sink);
void SweepRegionScalar(ProgressionCursors& cursors, std::uint32_t last, const DrawRanges& ranges, const KeySink& sink);
void SweepRegionAvx2(ProgressionCursors& cursors, std::uint32_t last, const DrawRanges& ranges, const KeySink& sink);
void SweepRegionAvx512(ProgressionCursors& cursors, std::uint32_t last, const DrawRanges& ranges, const KeySink& sink);

// The site count's rows of one page of the site table (SiteCounts.cpp): rows first .. last, all on
// `page`, of molecules of `branches` branches of `units` sites.
struct PackedRows {
  const CellTable::Page* page;
  std::int32_t first;
  std::int32_t last;
  std::int32_t units;
  std::int32_t branches;
  std::uint64_t siteMask[2];       // bits 1 .. V x B of a row's two words
  std::uint64_t branchEndMask[2];  // bits V, 2V, .. B x V
};

// What the packed rows add to the site counts: molecules by their reduced sites, by their branches
// of odd count and by their radical pairs, branches by their reduced sites, and the rows, reduced
// sites and branches of odd count in all.
struct RowTallies {
  std::int64_t bySites[CellTable::kPackedColumns];
  std::int64_t byUnpaired[kMaxBranches + 1];
  std::int64_t byPairs[CellTable::kPackedColumns / 2 + 1];
  std::int64_t byRadicals[kMaxUnits + 1];
  std::int64_t rows;
  std::int64_t reduced;
  std::int64_t oddBranches;
};

// Adds the rows from rows.first on to `tallies`, up to rows.last or the first row with a site cell
// not written as "0" or "1"; returns the row after the last one added. With shifts for the branch
// parities and no instruction beyond x86-64's (Scalar), with the popcnt instruction (Popcnt), or
// with carry-less multiplication and popcnt (Pclmul); all add the same.
using CountPackedRowsFn = std::int32_t (*)(const PackedRows& rows, RowTallies& tallies);
std::int32_t CountPackedRowsScalar(const PackedRows& rows, RowTallies& tallies);
std::int32_t CountPackedRowsPopcnt(const PackedRows& rows, RowTallies& tallies);
std::int32_t CountPackedRowsPclmul(const PackedRows& rows, RowTallies& tallies);

// The version for `path`, or the nearest one this processor runs: carry-less multiplication needs
// PCLMULQDQ and POPCNT, the shifts use POPCNT where the processor has it.
CountPackedRowsFn PackedRowCounterFor(ParityPath path);

// The jumps of 2^b draws, b = 0 .. 31. Jumping 2^b draws leaves the low b bits of a state as they
// are and flips bit b (the source has full period), so the steps between two states can be found
// bit by bit from the lowest.
inline constexpr auto kPowerJumps = [] {
  struct Table {
    Jump jump[32];
  } table{};
  Jump power{kRandomMultiplier, kRandomIncrement};
  for (int b = 0; b < 32; ++b) {
    table.jump[b] = power;
    power = power.Then(power);
  }
  return table;
}();

// Every inner loop of one vector path, and what the path costs against the 512-bit one.
struct KernelSet {
  CountBitsFn countBits;  // null on the plain path: there new cells are counted one by one
  CountRowsFn countRows;
  FindHitsFn findHits;
  StepsFromFn stepsFrom;
  SweepRegionFn sweepRegion;
  // How many times longer than on the 512-bit path a swept pair takes (measured at 10,000,000 x 120
  // half filled, each path in turn, three rounds: 512-bit 0.47-0.53 s, 256-bit 0.87-1.10 s, plain
  // 2.5-2.9 s), and finding the last sites from the vacant ones takes (the plain path counts the
  // steps between states one bit at a time, 32 dependent steps where the vector paths run 16
  // states each; taken as 16 times).
  double sweepCostFactor;
  double vacancyCostFactor;
};

// The loops of `path`, or of the plain path when this processor does not run it.
KernelSet KernelsFor(VectorPath path);

// First second-state of row r: the smallest s with floor(s x (N + 1) / 2^32) = r.
inline std::uint64_t RowStart(std::uint64_t row, std::uint64_t rowDivisor) {
  return ((row << 32) + rowDivisor - 1u) / rowDivisor;
}

// The pairs of one row whose second state has the start parity: the first state of the first such
// pair, and how many there are.
struct RowStates {
  std::uint32_t firstState;
  std::uint64_t count;
};

// The row's pairs, given its second states first .. end - 1.
inline RowStates StatesOfRow(std::uint64_t first, std::uint64_t end, std::uint32_t parity) {
  const std::uint64_t s2 = first + ((first ^ parity) & 1u);
  RowStates states{0, 0};
  if (s2 >= end) return states;
  states.count = (end - s2 + 1u) / 2u;
  states.firstState = (static_cast<std::uint32_t>(s2) - kRandomIncrement) * InverseMultiplier();
  return states;
}

}  // namespace mvsim::placement
