// SPDX-License-Identifier: GPL-3.0-or-later
// The plain placement loop.
#include "core/placement/PlainPlacement.h"

namespace mvsim::placement {

// Turns pairs of random draws into set bits of the cell table until the target number of new bits
// is reached or the pair limit runs out. Both loops draw the column first and the row second, and
// count a pair whether or not it sets a bit. A target of zero or less counts as reached, with no
// draw made.
PlacementResult PlaceOneByOne(CellTable& table, PlacementGrid grid, std::int64_t target, RandomSource& random,
                              std::uint64_t pairLimit) {
  PlacementResult result;
  if (target <= 0) {
    result.reached = true;
    return result;
  }
  const auto columns = static_cast<std::uint32_t>(grid.sitesPerMolecule) + 1u;
  const auto rows = static_cast<std::uint32_t>(grid.molecules) + 1u;
  std::int64_t count = 0;
  while (result.pairs < pairLimit) {
    const std::uint32_t c = random.Draw(columns);
    const std::uint32_t r = random.Draw(rows);
    // Counted before the checks below, so pairs on column 0, row 0 or an already set site also use
    // up the limit.
    ++result.pairs;
    if (c == 0 || r == 0) continue;
    CellTable::Page* page = table.PageAt(r / CellTable::kRowsPerPage);
    // Column 70, for example, is bit 6 of the row's word 1.
    std::uint64_t& word = page->value[(r % CellTable::kRowsPerPage) * CellTable::kWordsPerRow + c / 64];
    const std::uint64_t bit = std::uint64_t{1} << (c % 64);
    if (word & bit) continue;
    word |= bit;
    if (++count == target) {
      result.reached = true;
      break;
    }
  }
  return result;
}

PlacementResult PlaceOneByOneUnbranched(CellTable& table, PlacementGrid grid, std::int64_t target, RandomSource& random,
                                        std::uint64_t pairLimit) {
  PlacementResult result;
  if (target <= 0) {
    result.reached = true;
    return result;
  }
  const auto columns = static_cast<std::uint32_t>(grid.sitesPerMolecule) + 1u;
  const auto rows = static_cast<std::uint32_t>(grid.molecules) + 1u;
  std::uint32_t state = random.state;
  std::int64_t count = 0;
  std::uint64_t pairs = 0;
  // The row's state follows from the pair's first state in one step of twice the stride, so the two
  // draws of a pair are not computed one after the other.
  constexpr std::uint32_t kTwoStepMultiplier = kRandomMultiplier * kRandomMultiplier;
  // Applying s -> m s + c twice gives m^2 s + m c + c. With m = 5 and c = 3, state 2 goes to 13
  // and then 68, as does 25 x 2 + 18.
  constexpr std::uint32_t kTwoStepIncrement = kRandomMultiplier * kRandomIncrement + kRandomIncrement;
  while (pairs < pairLimit && count < target) {
    const std::uint32_t columnState = NextRandomState(state);
    state = state * kTwoStepMultiplier + kTwoStepIncrement;
    const std::uint32_t c = ScaleRandomState(columnState, columns);
    const std::uint32_t r = ScaleRandomState(state, rows);
    ++pairs;
    // Row 0 lies in page 0, which exists, and its word is only rewritten unchanged.
    CellTable::Page* page = table.PageAt(r / CellTable::kRowsPerPage);
    std::uint64_t& word = page->value[(r % CellTable::kRowsPerPage) * CellTable::kWordsPerRow + c / 64];
    const std::uint64_t site = static_cast<std::uint64_t>(c != 0 && r != 0);
    // With site 0 the bit is 0 too, so the word keeps its value and the count stays.
    const std::uint64_t bit = site << (c % 64);
    const std::uint64_t before = word;
    word = before | bit;
    count += static_cast<std::int64_t>((bit & ~before) != 0);
  }
  // The loop advances only a local copy, so the caller's source must be given the state after the
  // last pair.
  random.state = state;
  result.pairs = pairs;
  // The count grows by at most one a pair, so it cannot pass the target.
  result.reached = count == target;
  return result;
}

}  // namespace mvsim::placement
