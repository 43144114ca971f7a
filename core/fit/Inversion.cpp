// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/fit/Inversion.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace mvsim::fit {
namespace {

class Charges {
 public:
  Charges(ExpectedCurve& curve, const RowChoice& row, const ModelValues& model)
      : curve_{curve}, row_{row}, model_{model} {}
  double operator()(std::int64_t reduced) { return curve_.AtCharge(row_, model_, reduced); }
  double Electrons(double reduced) const { return reduced / static_cast<double>(curve_.Setting().shape.molecules); }

 private:
  ExpectedCurve& curve_;
  RowChoice row_;
  ModelValues model_;
};

// The whole K in [low, high] where g is largest (sign +1) or smallest (-1), g rising then falling
// there (or the reverse): ternary search on whole numbers.
std::int64_t Extremum(Charges& g, std::int64_t low, std::int64_t high, double sign) {
  while (high - low > 2) {
    const std::int64_t a = low + (high - low) / 3, b = high - (high - low) / 3;
    if (sign * g(a) < sign * g(b)) {
      low = a + 1;
    } else {
      high = b;
    }
  }
  std::int64_t best = low;
  for (std::int64_t k = low + 1; k <= high; ++k) {
    if (sign * g(k) > sign * g(best)) best = k;
  }
  return best;
}

// Where the straight pieces of g between a and b (g monotone there) meet `target`, held within
// [a, b] when the target lies beyond the piece's values; in sites (K).
double Crossing(Charges& g, std::int64_t a, std::int64_t b, double target) {
  const double ga = g(a), gb = g(b);
  const bool rising = gb >= ga;
  if (rising ? target <= ga : target >= ga) return static_cast<double>(a);
  if (rising ? target >= gb : target <= gb) return static_cast<double>(b);
  // g(a) before the target, g(b) past it.
  while (b - a > 1) {
    const std::int64_t middle = a + (b - a) / 2;
    const double gm = g(middle);
    if (rising ? gm < target : gm > target) {
      a = middle;
    } else {
      b = middle;
    }
  }
  const double low = g(a), high = g(b);
  const double share = high == low ? 0 : (target - low) / (high - low);
  return static_cast<double>(a) + std::clamp(share, 0.0, 1.0);
}

}  // namespace

Inversion InvertValue(ExpectedCurve& curve, const RowChoice& row, const ModelValues& model, double value,
                      double uncertainty) {
  if (curve.Setting().axis == Axis::kPotential) {
    throw std::invalid_argument("The inversion gives a charge; at an electrode the potential sets it");
  }
  if (!std::isfinite(value)) throw std::invalid_argument("The value must be a finite number");
  if (!(uncertainty >= 0) || !std::isfinite(uncertainty)) {
    throw std::invalid_argument("The uncertainty must be 0 or above");
  }
  Charges g{curve, row, model};
  const std::int64_t all = curve.AllSites();

  // The scan, and the pieces between its turning points, each turning point found exactly.
  std::vector<std::int64_t> grid;
  for (std::int64_t i = 0; i <= kInversionScan; ++i) {
    const std::int64_t k =
        static_cast<std::int64_t>(std::llround(static_cast<double>(all) * static_cast<double>(i) / kInversionScan));
    if (grid.empty() || k != grid.back()) grid.push_back(k);
  }
  std::vector<double> values;
  for (const std::int64_t k : grid) values.push_back(g(k));
  std::vector<std::int64_t> ends{grid.front()};
  int direction = 0;  // of the piece so far: +1 rising, -1 falling, 0 flat
  for (std::size_t i = 1; i < grid.size(); ++i) {
    const int step = values[i] > values[i - 1] ? 1 : values[i] < values[i - 1] ? -1 : 0;
    if (step != 0 && direction != 0 && step != direction) {
      // A turn between grid[i - 2] and grid[i]: its exact place ends the piece.
      const std::int64_t turn = Extremum(g, grid[i - 2], grid[i], direction);
      if (turn > ends.back()) ends.push_back(turn);
    }
    if (step != 0) direction = step;
  }
  if (grid.back() > ends.back()) ends.push_back(grid.back());

  Inversion inversion;
  inversion.smallest = inversion.largest = g(ends.front());
  for (const std::int64_t k : ends) {
    const double v = g(k);
    if (v < inversion.smallest || k == ends.front()) {
      inversion.smallest = v;
      inversion.smallestAt = g.Electrons(static_cast<double>(k));
    }
    if (v > inversion.largest || k == ends.front()) {
      inversion.largest = v;
      inversion.largestAt = g.Electrons(static_cast<double>(k));
    }
  }
  for (std::size_t p = 0; p + 1 < ends.size(); ++p) {
    const std::int64_t a = ends[p], b = ends[p + 1];
    const double ga = g(a), gb = g(b);
    if (value < std::min(ga, gb) || value > std::max(ga, gb)) continue;
    const double at = g.Electrons(Crossing(g, a, b, value));
    // A value met at a turning point belongs to both pieces beside it: one root.
    if (!inversion.roots.empty() &&
        std::abs(inversion.roots.back().electrons - at) * static_cast<double>(curve.Setting().shape.molecules) < 0.5) {
      continue;
    }
    const double one = g.Electrons(Crossing(g, a, b, value - uncertainty));
    const double other = g.Electrons(Crossing(g, a, b, value + uncertainty));
    inversion.roots.push_back({at, std::min(one, other), std::max(one, other)});
  }
  return inversion;
}

}  // namespace mvsim::fit
