// SPDX-License-Identifier: GPL-3.0-or-later
// LawsOfCounts: the hypergeometric law of one molecule and of one branch, and the covariance of two.
#include "core/theory/CountLaws.h"

#include <algorithm>

#include "core/theory/GroupLaws.h"

namespace mvsim::theory {
namespace {

// The molecules: the share of those with k reduced sites, and the variance of that share,
//   Var(X_k) / N^2 = (p_k (1 - p_k) + (N - 1) p_k^2 excess_kk) / N.
std::vector<ShareLaw> MoleculeLaws(const Groups& g) {
  const GroupLaw law = HypergeometricLaw(g);
  const auto molecules = static_cast<Real>(g.Count());
  const bool fixed = CountsCannotVary(g);
  std::vector<ShareLaw> laws(law.probability.size());
  for (std::int32_t k = 0; k <= g.marked; ++k) {
    const Real p = law.probability[k];
    laws[k].mean = p;
    if (fixed || p == 0) continue;
    Real variance = p * law.complement[k];
    if (g.Count() > 1) variance += (molecules - 1) * p * p * JointExcess(g, k, k);
    laws[k].variance = std::max<Real>(0, variance / molecules);
  }
  return laws;
}

// The branches: a branch with s reduced sites holds s mod 2 monoradical sites and 2 (s div 2) sites
// in diradicals. The monoradical count M and the diradical count K - M vary together, so both have
//   Var(M) = NB (o (1 - o) + (NB - 1) sum_{s, t odd} q_s q_t excess_st),
// o the share of branches with an odd number of reduced sites, NB the number of branches.
std::array<ShareLaw, 3> BranchSiteLaws(const Groups& g) {
  const GroupLaw law = HypergeometricLaw(g);
  const auto units = static_cast<Real>(g.marked);
  const auto total = static_cast<Real>(g.total);
  Real odd = 0, even = 0, paired = 0;
  for (std::int32_t s = 0; s <= g.marked; ++s) {
    const Real q = law.probability[s];
    (s % 2 == 1 ? odd : even) += q;
    paired += q * static_cast<Real>(2 * (s / 2));
  }
  std::array<ShareLaw, 3> laws{};
  laws[0].mean = static_cast<Real>(g.Vacant()) / total;
  laws[1].mean = odd / units;
  laws[2].mean = paired / units;
  if (CountsCannotVary(g)) return laws;

  Real covariance = 0;
  if (g.Count() > 1) {
    for (std::int32_t s = 1; s <= g.marked; s += 2) {
      for (std::int32_t t = s; t <= g.marked; t += 2) {
        const Real term = law.probability[s] * law.probability[t] * JointExcess(g, s, t);
        covariance += s == t ? term : 2 * term;
      }
    }
  }
  const auto branches = static_cast<Real>(g.Count());
  const Real variance = (odd * even + (branches - 1) * covariance) / (branches * units * units);
  laws[1].variance = laws[2].variance = std::max<Real>(0, variance);
  return laws;
}

}  // namespace

CountLaws LawsOfCounts(const ReductionSize& size) {
  CheckSize(size);
  const std::int32_t sitesPerMolecule = size.shape.Sites();
  const std::int64_t total = size.shape.AllSites();
  return CountLaws{MoleculeLaws(Groups{total, sitesPerMolecule, size.reduced}),
                   BranchSiteLaws(Groups{total, size.shape.units, size.reduced})};
}

}  // namespace mvsim::theory
