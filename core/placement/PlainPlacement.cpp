// The plain placement loop.
#include "core/placement/PlainPlacement.h"

namespace mvsim {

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

}  // namespace mvsim
