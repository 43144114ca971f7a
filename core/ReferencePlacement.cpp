// The plain placement loop and the reachable-site count.
#include <bit>

#include "core/Placement.h"

namespace mvsim {
namespace {

// The multiplicative inverse of the source's multiplier modulo 2^32 (Newton's iteration).
constexpr std::uint32_t InverseMultiplier() {
  std::uint32_t x = kRandomMultiplier;
  for (int i = 0; i < 5; ++i) x *= 2u - kRandomMultiplier * x;
  return x;
}
static_assert(InverseMultiplier() * kRandomMultiplier == 1u);

}  // namespace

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
    ++result.pairs;
    if (c == 0 || r == 0) continue;
    CellTable::Page* page = table.PageAt(r / CellTable::kRowsPerPage);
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

std::int64_t CountReachableSites(PlacementGrid grid, std::uint32_t startParity, std::int64_t stopAt) {
  // Visiting the second states of the pairs in order of their value visits the rows in order: row r
  // owns the states s with floor(s x (N + 1) / 2^32) = r. Each state's pair partner is the state
  // before it, whose column is counted into the row's mask.
  const std::uint64_t rowDivisor = static_cast<std::uint64_t>(grid.molecules) + 1u;
  const std::uint32_t columns = static_cast<std::uint32_t>(grid.sitesPerMolecule) + 1u;
  const std::uint64_t full0 = grid.sitesPerMolecule >= 63 ? ~std::uint64_t{1}
                                                          : ((std::uint64_t{1} << (grid.sitesPerMolecule + 1)) - 2u);
  const std::uint64_t full1 =
      grid.sitesPerMolecule >= 64 ? ((std::uint64_t{1} << (grid.sitesPerMolecule - 63)) - 1u) : 0u;
  const std::uint32_t step = 2u * InverseMultiplier();
  std::int64_t reachable = 0;
  for (std::uint64_t r = 1; r <= static_cast<std::uint64_t>(grid.molecules); ++r) {
    const std::uint64_t first = ((r << 32) + rowDivisor - 1u) / rowDivisor;
    const std::uint64_t end = (((r + 1) << 32) + rowDivisor - 1u) / rowDivisor;
    std::uint64_t s2 = first + ((first ^ startParity) & 1u);
    std::uint32_t s1 = (static_cast<std::uint32_t>(s2) - kRandomIncrement) * InverseMultiplier();
    std::uint64_t mask0 = 0;
    std::uint64_t mask1 = 0;
    for (; s2 < end; s2 += 2, s1 += step) {
      const std::uint32_t c = ScaleRandomState(s1, columns);
      if (c < 64) {
        mask0 |= std::uint64_t{1} << c;
      } else {
        mask1 |= std::uint64_t{1} << (c - 64);
      }
      if ((mask0 & full0) == full0 && (mask1 & full1) == full1) break;
    }
    reachable += std::popcount(mask0 & full0) + std::popcount(mask1 & full1);
    if (reachable >= stopAt) return reachable;
  }
  return reachable;
}

}  // namespace mvsim
