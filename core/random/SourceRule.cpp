// The boundary between the classic and the Philox source.
#include "core/random/SourceRule.h"

#include <cmath>

namespace mvsim {

bool ClassicSourceIsFaithful(std::int32_t molecules, std::int32_t sitesPerMolecule, std::int64_t target) {
  // Provisional: the share of the classic source's cycle of 2^31 draw pairs that the placement
  // is expected to walk.
  const double sites = static_cast<double>(molecules) * sitesPerMolecule;
  if (target <= 0) return true;
  if (static_cast<double>(target) >= sites) return false;
  const double pairs = (static_cast<double>(molecules) + 1.0) * (sitesPerMolecule + 1.0) *
                       std::log(sites / (sites - static_cast<double>(target)));
  return pairs <= 0.01 * 2147483648.0;
}

RandomSourceKind ChooseRandomSource(RandomSourceChoice choice, std::int32_t molecules, std::int32_t sitesPerMolecule,
                                    std::int64_t target) {
  switch (choice) {
    case RandomSourceChoice::kClassic:
      return RandomSourceKind::kClassic;
    case RandomSourceChoice::kPhilox:
      return RandomSourceKind::kPhilox;
    case RandomSourceChoice::kAuto:
      break;
  }
  return ClassicSourceIsFaithful(molecules, sitesPerMolecule, target) ? RandomSourceKind::kClassic
                                                                      : RandomSourceKind::kPhilox;
}

}  // namespace mvsim
