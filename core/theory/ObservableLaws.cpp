// SPDX-License-Identifier: GPL-3.0-or-later
// LawsOfObservables: class laws of molecules and branches from the hypergeometric law of their
// reduced sites and the generating function of the branches of one molecule.
#include "core/theory/ObservableLaws.h"

#include <algorithm>
#include <cmath>

#include "core/theory/GroupLaws.h"

namespace mvsim::theory {
namespace {

using Polynomial = std::vector<Real>;  // coefficient i of x^i; all coefficients are positive

Polynomial Multiply(const Polynomial& a, const Polynomial& b) {
  Polynomial product(a.size() + b.size() - 1, 0);
  for (std::size_t i = 0; i < a.size(); ++i) {
    for (std::size_t j = 0; j < b.size(); ++j) product[i + j] += a[i] * b[j];
  }
  return product;
}

Real Binomial(std::int32_t n, std::int32_t k) {
  Real value = 1;
  for (std::int32_t i = 0; i < k; ++i) value = value * static_cast<Real>(n - i) / static_cast<Real>(i + 1);
  return value;
}

// P(class c | a group holds m reduced sites), entry [c][m].
using ClassGivenReduced = std::vector<std::vector<Real>>;

// Every class c has its given[c][m]; the shares of groups in each class and their variances:
//   mean = sum_m given(m) p_m,
//   Var / n^2 = (mean (1 - mean) + (n - 1) sum_{a, b} given(a) given(b) p_a p_b excess(a, b)) / n,
// 1 - mean summed from the other classes' means, so that it keeps its precision near 1. The
// excesses are computed once for all classes (and all laws sharing `excessOf`), and only for the pairs
// some class needs.
std::vector<ShareLaw> ClassShareLaws(const Groups& g, const GroupLaw& law, const ClassGivenReduced& given,
                                     JointExcesses& excessOf) {
  const std::size_t classes = given.size();
  const std::size_t sizes = law.probability.size();
  std::vector<ShareLaw> laws(classes);
  Real all = 0;
  for (std::size_t c = 0; c < classes; ++c) {
    for (std::size_t m = 0; m < sizes; ++m) laws[c].mean += given[c][m] * law.probability[m];
    all += laws[c].mean;
  }
  if (CountsCannotVary(g)) return laws;

  const auto groups = static_cast<Real>(g.Count());
  for (std::size_t c = 0; c < classes; ++c) {
    const Real mean = laws[c].mean;
    if (mean == 0) continue;
    Real others = 0;
    for (std::size_t d = 0; d < classes; ++d) {
      if (d != c) others += laws[d].mean;
    }
    Real covariance = 0;
    if (g.Count() > 1) {
      for (std::size_t a = 0; a < sizes; ++a) {
        const Real weightA = given[c][a] * law.probability[a];
        if (weightA == 0) continue;
        for (std::size_t b = a; b < sizes; ++b) {
          const Real weightB = given[c][b] * law.probability[b];
          if (weightB == 0) continue;
          const Real term = weightA * weightB * excessOf(static_cast<std::int32_t>(a), static_cast<std::int32_t>(b));
          covariance += a == b ? term : 2 * term;
        }
      }
    }
    laws[c].variance = std::max<Real>(0, (mean * others / all + (groups - 1) * covariance) / groups);
  }
  return laws;
}

// Each group in a class of its own number of reduced sites: the laws of the run table's molecule rows.
ClassGivenReduced ByReducedSites(std::int32_t marked) {
  ClassGivenReduced given(static_cast<std::size_t>(marked) + 1,
                          std::vector<Real>(static_cast<std::size_t>(marked) + 1, 0));
  for (std::int32_t m = 0; m <= marked; ++m) given[m][m] = 1;
  return given;
}

// P(r radical pairs | m reduced sites): r pairs leave s = m - 2 r spins.
ClassGivenReduced PairsGivenReduced(const ClassGivenReduced& spins, std::int32_t branches, std::int32_t units) {
  const std::int32_t sites = branches * units;
  const std::int32_t mostPairs = branches * (units / 2);
  ClassGivenReduced given(static_cast<std::size_t>(mostPairs) + 1,
                          std::vector<Real>(static_cast<std::size_t>(sites) + 1, 0));
  for (std::int32_t r = 0; r <= mostPairs; ++r) {
    for (std::int32_t m = 2 * r; m <= sites && m - 2 * r <= branches; ++m) given[r][m] = spins[m - 2 * r][m];
  }
  return given;
}

}  // namespace

std::vector<std::vector<long double>> SpinsGivenReduced(const Shape& shape) {
  const std::int32_t branches = shape.branches;
  const std::int32_t units = shape.units;
  Polynomial even(static_cast<std::size_t>(units) + 1, 0), odd(static_cast<std::size_t>(units) + 1, 0);
  for (std::int32_t j = 0; j <= units; ++j) (j % 2 == 0 ? even : odd)[j] = Binomial(units, j);
  const std::int32_t sites = branches * units;
  // Powers 0 .. B of the even and the odd part.
  std::vector<Polynomial> evenPower{Polynomial{1}}, oddPower{Polynomial{1}};
  for (std::int32_t i = 1; i <= branches; ++i) {
    evenPower.push_back(Multiply(evenPower.back(), even));
    oddPower.push_back(Multiply(oddPower.back(), odd));
  }
  std::vector<std::vector<long double>> given(static_cast<std::size_t>(branches) + 1,
                                              std::vector<long double>(static_cast<std::size_t>(sites) + 1, 0));
  for (std::int32_t s = 0; s <= branches; ++s) {
    const Polynomial ways = Multiply(oddPower[s], evenPower[branches - s]);
    const Real choices = Binomial(branches, s);
    for (std::int32_t m = 0; m <= sites; ++m) {
      if (ways[m] != 0) given[s][m] = choices * ways[m] / Binomial(sites, m);
    }
  }
  return given;
}

ObservableLaws LawsOfObservables(const ReductionSize& size) {
  CheckSize(size);
  const std::int32_t sitesPerMolecule = size.shape.Sites();
  const std::int64_t total = size.shape.AllSites();
  const Groups branchGroups{total, size.shape.units, size.reduced};
  const Groups moleculeGroups{total, sitesPerMolecule, size.reduced};
  const GroupLaw branchLaw = HypergeometricLaw(branchGroups);
  const GroupLaw moleculeLaw = HypergeometricLaw(moleculeGroups);

  JointExcesses branchExcesses(branchGroups), moleculeExcesses(moleculeGroups);

  ObservableLaws laws;
  laws.branchesByRadicals = ClassShareLaws(branchGroups, branchLaw, ByReducedSites(size.shape.units), branchExcesses);
  const ClassGivenReduced spins = SpinsGivenReduced(size.shape);
  laws.moleculesByUnpaired = ClassShareLaws(moleculeGroups, moleculeLaw, spins, moleculeExcesses);
  laws.moleculesByPairs = ClassShareLaws(
      moleculeGroups, moleculeLaw, PairsGivenReduced(spins, size.shape.branches, size.shape.units), moleculeExcesses);

  // A run's spins are its branches with an odd j, its pairs (K - spins) / 2: both follow the share
  // of odd branches, B of them per molecule.
  ClassGivenReduced parity(2, std::vector<Real>(static_cast<std::size_t>(size.shape.units) + 1, 0));
  Real pairsPerBranch = 0;
  for (std::int32_t j = 0; j <= size.shape.units; ++j) {
    parity[j % 2][j] = 1;
    pairsPerBranch += branchLaw.probability[j] * static_cast<Real>(j / 2);
  }
  const ShareLaw oddBranches = ClassShareLaws(branchGroups, branchLaw, parity, branchExcesses)[1];
  const auto branches = static_cast<Real>(size.shape.branches);
  laws.unpairedPerMolecule = {branches * oddBranches.mean, branches * branches * oddBranches.variance};
  laws.pairsPerMolecule = {branches * pairsPerBranch, branches * branches * oddBranches.variance / 4};
  return laws;
}

}  // namespace mvsim::theory
