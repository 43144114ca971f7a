// SPDX-License-Identifier: GPL-3.0-or-later
// ParameterRefusal and ReductionTarget.
#include "core/ReductionRules.h"

#include <cmath>
#include <stdexcept>

#include "core/NumberText.h"
#include "core/ParameterLimits.h"

namespace mvsim {
namespace {

// The windows and the command line keep N, B and V within their ranges; the packed site table relies
// on it, so anything else is a fault of the caller.
void CheckRanges(const SimulationParameters& p) {
  const auto check = [](std::int32_t value, std::int32_t low, std::int32_t high, const char* what) {
    if (value < low || value > high) {
      throw std::invalid_argument(std::string{"The number of "} + what + " must lie between " + FormatInteger(low) +
                                  " and " + FormatInteger(high) + ", not " + FormatInteger(value));
    }
  };
  check(p.MoleculeCount, kMinMolecules, kMaxMolecules, "molecules");
  check(p.BranchCount, kMinBranches, kMaxBranches, "branches");
  check(p.UnitsPerBranch, kMinUnits, kMaxUnits, "viologen units per branch");
}

}  // namespace

std::optional<std::string> ParameterRefusal(const SimulationParameters& parameters) {
  CheckRanges(parameters);
  const long double tnRad = ParseReal(parameters.TN_Rad);
  const long double tnMV = ParseReal(parameters.TN_MV);
  if (tnRad > tnMV) return kRefusalAboveTotal;
  if (tnRad < 0) return kRefusalNegative;
  return std::nullopt;
}

std::int64_t ReductionTarget(long double tnRad, std::int32_t molecules) {
  const long double product = tnRad * static_cast<long double>(molecules);
  // Far beyond any table: the caller refuses it as unreachable.
  if (!(product < 4e18L)) return INT64_MAX;
  return static_cast<std::int64_t>(std::nearbyintl(product));
}

}  // namespace mvsim
