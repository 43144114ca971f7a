// SPDX-License-Identifier: GPL-3.0-or-later
// The shape of the sample an action works on: N molecules of B branches of V viologen units. Every
// action, the theory, the sweep and the command line take N, B and V together as this one value.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/NumberText.h"
#include "core/ParameterLimits.h"

namespace mvsim {

struct Shape {
  std::int32_t molecules{0};  // N
  std::int32_t branches{0};   // B
  std::int32_t units{0};      // V, viologen units per branch

  // S = V x B, the sites of one molecule (TN_MV in the main window).
  std::int32_t Sites() const { return units * branches; }
  // N x S, the sites of the whole sample.
  std::int64_t AllSites() const { return std::int64_t{molecules} * Sites(); }

  friend bool operator==(const Shape&, const Shape&) = default;
};

// Why N, B or V lies outside the ranges the windows and the command line keep them in, or nothing.
inline std::optional<std::string> ShapeRangeRefusal(const Shape& shape) {
  const auto outside = [](std::int32_t value, std::int32_t low, std::int32_t high,
                          const char* what) -> std::optional<std::string> {
    if (value >= low && value <= high) return std::nullopt;
    return std::string{"The number of "} + what + " must lie between " + FormatInteger(low) + " and " +
           FormatInteger(high) + ", not " + FormatInteger(value);
  };
  if (auto refusal = outside(shape.molecules, kMinMolecules, kMaxMolecules, "molecules")) return refusal;
  if (auto refusal = outside(shape.branches, kMinBranches, kMaxBranches, "branches")) return refusal;
  return outside(shape.units, kMinUnits, kMaxUnits, "viologen units per branch");
}

// The packed site table relies on N, B and V within their ranges, so a shape outside them is a fault of
// the caller: throws std::invalid_argument with ShapeRangeRefusal's words.
inline void CheckShapeRanges(const Shape& shape) {
  if (auto refusal = ShapeRangeRefusal(shape)) throw std::invalid_argument(*refusal);
}

}  // namespace mvsim
