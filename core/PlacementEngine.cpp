// The placement the program uses. For now the plain loop; a faster exact engine replaces it.
#include "core/Placement.h"

namespace mvsim {

PlacementResult PlaceReducedSites(CellTable& table, PlacementGrid grid, std::int64_t target, RandomSource& random) {
  return PlaceOneByOne(table, grid, target, random);
}

}  // namespace mvsim
