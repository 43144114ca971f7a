// SPDX-License-Identifier: GPL-3.0-or-later
// The hypergeometric law of one group and the dependence of two groups.
#include "core/theory/GroupLaws.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace mvsim::theory {

// The weights of the hypergeometric law relative to its mode, from the ratio of neighbouring terms
//   P(j + 1) / P(j) = (marked - j)(drawn - j) / ((j + 1)(vacant - marked + j + 1)),
// each an exact ratio of integers; their sum then normalises them. Extended precision holds weights
// down to about 1e-4900, far below the smallest (about 1e-900) that 1.2e9 sites can give.
GroupLaw HypergeometricLaw(const Groups& g) {
  const std::int64_t vacant = g.Vacant();
  const auto low = static_cast<std::int32_t>(std::max<std::int64_t>(0, g.marked - vacant));
  const auto high = static_cast<std::int32_t>(std::min<std::int64_t>(g.marked, g.drawn));
  const std::int64_t mode = (std::int64_t{g.marked} + 1) * (g.drawn + 1) / (g.total + 2);
  const auto start = static_cast<std::int32_t>(std::clamp<std::int64_t>(mode, low, high));

  std::vector<Real> weight(static_cast<std::size_t>(g.marked) + 1, 0);
  weight[start] = 1;
  for (std::int32_t j = start; j < high; ++j) {
    const Real up = static_cast<Real>(g.marked - j) * static_cast<Real>(g.drawn - j);
    const Real down = static_cast<Real>(j + 1) * static_cast<Real>(vacant - g.marked + j + 1);
    weight[j + 1] = weight[j] * (up / down);
  }
  for (std::int32_t j = start; j > low; --j) {
    const Real up = static_cast<Real>(j) * static_cast<Real>(vacant - g.marked + j);
    const Real down = static_cast<Real>(g.marked - j + 1) * static_cast<Real>(g.drawn - j + 1);
    weight[j - 1] = weight[j] * (up / down);
  }

  // Sums below and above each j, so that 1 - P(j) is a sum of positive terms.
  const std::size_t size = weight.size();
  std::vector<Real> below(size + 1, 0), above(size + 1, 0);
  for (std::size_t j = 0; j < size; ++j) below[j + 1] = below[j] + weight[j];
  for (std::size_t j = size; j-- > 0;) above[j] = above[j + 1] + weight[j];
  const Real sum = below[size];
  GroupLaw law{std::vector<Real>(size), std::vector<Real>(size)};
  for (std::size_t j = 0; j < size; ++j) {
    law.probability[j] = weight[j] / sum;
    law.complement[j] = (below[j] + above[j + 1]) / sum;
  }
  return law;
}

// P(one group holds a reduced sites and another b) / (P(a) P(b)) - 1, for two different groups.
//
// The ratio is a product of factors close to 1:
//   prod_{i<b} (drawn - a - i)/(drawn - i) x prod_{i<vacant b} (vacant - va - i)/(vacant - i)
//   x prod_{j<marked} (total - j)/(total - marked - j),   va = marked - a, vacant b = marked - b.
// Each factor of the first two products is paired with one of the third; the excess of a pair over 1
// is then an exact ratio of integers, e.g. (marked (drawn - i) - a (total - j)) / ((drawn - i)(total
// - marked - j)), so the sum of their logarithms loses nothing to the near-cancellation of the
// factors, and expm1 gives the excess of the product without the cancellation of P(a, b) - P(a) P(b).
namespace {

// The logarithm of one pair of factors of JointExcess's products (the exact excess of the comment above).
Real PairExcess(const Groups& g, std::int64_t n, std::int64_t taken, std::int64_t i, std::int64_t j) {
  const std::int64_t numerator = g.marked * (n - i) - taken * (g.total - j);
  const std::int64_t denominator = (n - i) * (g.total - g.marked - j);
  return std::log1p(static_cast<Real>(numerator) / static_cast<Real>(denominator));
}

bool CannotHoldBoth(const Groups& g, std::int32_t a, std::int32_t b) {
  return a + b > g.drawn || (g.marked - a) + (g.marked - b) > g.Vacant();
}

// The second product's logarithm added to the first's, and the excess of their product.
Real ExcessFrom(const Groups& g, std::int32_t a, std::int32_t b, Real logRatio) {
  const std::int64_t vacant = g.Vacant();
  const std::int32_t vacantA = g.marked - a;
  const std::int32_t vacantB = g.marked - b;
  for (std::int32_t i = 0; i < vacantB; ++i) logRatio += PairExcess(g, vacant, vacantA, i, b + i);
  return std::expm1(logRatio);
}

}  // namespace

Real JointExcess(const Groups& g, std::int32_t a, std::int32_t b) {
  if (CannotHoldBoth(g, a, b)) return -1;
  Real logRatio = 0;
  for (std::int32_t i = 0; i < b; ++i) logRatio += PairExcess(g, g.drawn, a, i, i);
  return ExcessFrom(g, a, b, logRatio);
}

JointExcesses::JointExcesses(const Groups& g)
    : groups_{g},
      sizes_{static_cast<std::size_t>(g.marked) + 1},
      excess_(sizes_ * sizes_, NAN),
      prefix_(sizes_, std::vector<Real>{0}) {}

Real JointExcesses::operator()(std::int32_t a, std::int32_t b) {
  Real& cached = excess_[static_cast<std::size_t>(a) * sizes_ + static_cast<std::size_t>(b)];
  if (!std::isnan(cached)) return cached;
  if (CannotHoldBoth(groups_, a, b)) return cached = -1;
  std::vector<Real>& sums = prefix_[static_cast<std::size_t>(a)];
  while (sums.size() <= static_cast<std::size_t>(b)) {
    const auto i = static_cast<std::int64_t>(sums.size() - 1);
    sums.push_back(sums.back() + PairExcess(groups_, groups_.drawn, a, i, i));
  }
  return cached = ExcessFrom(groups_, a, b, sums[static_cast<std::size_t>(b)]);
}

bool CountsCannotVary(const Groups& g) { return g.drawn <= 1 || g.Vacant() <= 1; }

void CheckSize(const ReductionSize& size) {
  if (size.shape.molecules < 1 || size.shape.branches < 1 || size.shape.units < 1) {
    throw std::invalid_argument("A reduction needs at least one molecule, branch and site per branch");
  }
  const std::int64_t total = size.shape.AllSites();
  if (size.reduced < 0 || size.reduced > total) {
    throw std::invalid_argument("The reduced sites must lie between 0 and the number of all sites");
  }
}

}  // namespace mvsim::theory
