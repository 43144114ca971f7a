// SPDX-License-Identifier: GPL-3.0-or-later
// The building blocks of every law of the theory: the hypergeometric law of the reduced sites of one
// group of sites (a molecule or a branch), and how two different groups depend on each other.
// Shared by CountLaws (the run table's rows) and ObservableLaws (branches, spins and pairs).
#pragma once

#include <cstdint>
#include <vector>

#include "core/theory/ReductionSize.h"

namespace mvsim::theory {

using Real = long double;

// Sites split into groups of `marked` sites each (the molecules, or the branches); `drawn` of all
// `total` sites are reduced.
struct Groups {
  std::int64_t total{0};
  std::int32_t marked{0};
  std::int64_t drawn{0};
  std::int64_t Count() const { return total / marked; }
  std::int64_t Vacant() const { return total - drawn; }
};

// The law of the reduced sites of one group: probability[j] that it holds j of them, and
// complement[j] = 1 - probability[j] summed from the other probabilities, so that it keeps its
// precision where probability[j] is close to 1.
struct GroupLaw {
  std::vector<Real> probability;
  std::vector<Real> complement;
};

GroupLaw HypergeometricLaw(const Groups& g);

// P(one group holds a reduced sites and another b) / (P(a) P(b)) - 1, for two different groups;
// -1 where the two cannot hold a and b together.
Real JointExcess(const Groups& g, std::int32_t a, std::int32_t b);

// JointExcess(g, a, b), each computed once when first asked for, so that the classes of several laws
// on the same groups (the spins and the pairs of the molecules) share them. The first product of
// JointExcess depends on a and on how many of its factors b takes, not on b otherwise: its partial
// sums for one a serve every b, summed in the same order, so that every value is bit for bit
// JointExcess's.
class JointExcesses {
 public:
  explicit JointExcesses(const Groups& g);
  Real operator()(std::int32_t a, std::int32_t b);

 private:
  Groups groups_{};
  std::size_t sizes_{0};
  std::vector<Real> excess_;               // [a * sizes_ + b], NaN until computed
  std::vector<std::vector<Real>> prefix_;  // prefix_[a][i]: the first i terms of a's first product
};

// Whether every count is the same in every run: with no, one, all but one or all sites reduced, the
// reduced (or vacant) sites are placed alike up to the order of the groups.
bool CountsCannotVary(const Groups& g);

// Throws std::invalid_argument for a size outside ReductionSize's comments.
void CheckSize(const ReductionSize& size);

}  // namespace mvsim::theory
