// SPDX-License-Identifier: GPL-3.0-or-later
// One measured value back to the charge: every TN_Rad in 0 .. TN_MV (the sites per molecule) where
// the expected curve of a row takes the value, each with the interval the value's uncertainty gives.
// A share that rises and falls again (the monoradical sites, the molecules with one unpaired spin)
// meets most values twice, once on each side of its maximum, often near half filling.
//
// The curve is ExpectedCurve's on the electrons axis: the exact theory at every K / N, straight
// between. It is scanned at kInversionScan points to split it into pieces where it rises or falls;
// each root is then found by bisection on whole K, and lies within 1/N of the exact crossing.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/fit/ExpectedCurve.h"

namespace mvsim::fit {

inline constexpr std::int32_t kInversionScan = 2048;

struct Root {
  double electrons{0};  // TN_Rad where the curve meets the value
  double low{0};        // the interval of TN_Rad where it lies within value +- u, on this root's side
  double high{0};
};

struct Inversion {
  std::vector<Root> roots;  // in rising TN_Rad
  // The curve's range over 0 .. TN_MV, and where its ends are reached; a value outside it has no root.
  double smallest{0}, largest{0};
  double smallestAt{0}, largestAt{0};
};

// Throws std::invalid_argument for a curve on the potential axis, a value that is not finite or an
// uncertainty below 0. A value the curve meets along a flat stretch gives one root at the start of the
// stretch.
Inversion InvertValue(ExpectedCurve& curve, const RowChoice& row, const ModelValues& model, double value,
                      double uncertainty = 0);

}  // namespace mvsim::fit
