// SPDX-License-Identifier: GPL-3.0-or-later
// The charge of one action: TN_Rad as typed, read once where the action starts, with the number of
// reduced sites it asks of the sample. What runs below the action takes the charge, never the text.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "core/NumberText.h"
#include "core/Shape.h"

namespace mvsim {

inline constexpr const char* kRefusalAboveTotal =
    "The number of radical should be less than the total number of MV2+; TN_Rad must be less than TN_MV";
inline constexpr const char* kRefusalNegative = "The number of radical cannot be negative; TN_Rad must be 0 or more";

// The number of reduced sites a reduction aims at: TN_Rad x N in extended precision, rounded to the
// nearest integer with ties to even.
inline std::int64_t ReductionTarget(long double tnRad, std::int32_t molecules) {
  const long double product = tnRad * static_cast<long double>(molecules);
  // Far beyond any table: the caller refuses it as unreachable.
  if (!(product < 4e18L)) return INT64_MAX;
  return static_cast<std::int64_t>(std::nearbyintl(product));
}

struct ChargeReading;

struct Charge {
  std::string text;         // TN_Rad as typed
  long double value{0};     // the number the text writes
  std::int64_t reduced{0};  // K = round(TN_Rad x N), ReductionTarget

  // TN_Rad read for `shape`: the charge, and the refusal when there is one. N, B or V outside their
  // ranges throw std::invalid_argument (CheckShapeRanges), a text that is not a number ConversionError.
  static ChargeReading Read(std::string text, const Shape& shape);
};

struct ChargeReading {
  Charge charge;
  // Why the program refuses the charge for this shape, in the words the windows and the command line
  // show: more reduced sites per molecule than TN_MV, the sites the molecule has, or fewer than none.
  std::optional<std::string> refusal;
};

inline ChargeReading Charge::Read(std::string text, const Shape& shape) {
  CheckShapeRanges(shape);
  const long double value = ParseReal(text);
  ChargeReading reading{Charge{std::move(text), value, ReductionTarget(value, shape.molecules)}, std::nullopt};
  if (value > shape.Sites()) {
    reading.refusal = kRefusalAboveTotal;
  } else if (value < 0) {
    reading.refusal = kRefusalNegative;
  }
  return reading;
}

}  // namespace mvsim
