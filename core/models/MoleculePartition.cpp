// SPDX-License-Identifier: GPL-3.0-or-later
// The branch and molecule polynomials, and the arrangement laws from the powers of the branch
// polynomial: given k radicals,
//   P(a branch holds j)           = a_j [x^(k-j)] A^(B-1) / [x^k] A^B,
//   P(two branches both hold j)   = a_j^2 [x^(k-2j)] A^(B-2) / [x^k] A^B,
//   P(s unpaired spins)           = C(B, s) [x^k] O^s E^(B-s) / [x^k] A^B,
// E and O the even and odd parts of A (a branch with odd j holds one unpaired spin).
#include "core/models/MoleculePartition.h"

#include <cmath>
#include <limits>

namespace mvsim::models {
namespace {

constexpr Real kZero = -std::numeric_limits<Real>::infinity();

// P^0 .. P^count, each as a LogPolynomial.
std::vector<LogPolynomial> Powers(const LogPolynomial& p, std::int32_t count) {
  std::vector<LogPolynomial> powers{LogPolynomial{0}};
  for (std::int32_t i = 1; i <= count; ++i) powers.push_back(LogProduct(powers.back(), p));
  return powers;
}

Real At(const LogPolynomial& p, std::int64_t i) {
  return i < 0 || i >= static_cast<std::int64_t>(p.size()) ? kZero : p[static_cast<std::size_t>(i)];
}

}  // namespace

LogPolynomial BranchPolynomial(const MoleculeShape& shape, const EnergyModel& model, double temperature) {
  const Real thermal = ThermalEnergy(temperature);
  LogPolynomial branch(static_cast<std::size_t>(shape.units) + 1);
  for (std::int32_t j = 0; j <= shape.units; ++j) {
    branch[j] = LogBinomial(shape.units, j) - static_cast<Real>(model.BranchEnergy(j)) / thermal;
  }
  return branch;
}

LogPolynomial MoleculePolynomial(const MoleculeShape& shape, const EnergyModel& model, double temperature) {
  const Real thermal = ThermalEnergy(temperature);
  LogPolynomial molecule = Powers(BranchPolynomial(shape, model, temperature), shape.branches).back();
  for (std::int32_t k = 0; k <= shape.Sites(); ++k) {
    molecule[k] -= static_cast<Real>(model.MoleculeEnergy(k)) / thermal;
  }
  return molecule;
}

ArrangementLaws ArrangementGivenRadicals(const MoleculeShape& shape, const EnergyModel& model, double temperature) {
  const LogPolynomial branch = BranchPolynomial(shape, model, temperature);
  const std::int32_t sites = shape.Sites();
  const std::int32_t b = shape.branches;
  const std::vector<LogPolynomial> powers = Powers(branch, b);
  const LogPolynomial& all = powers[b];

  ArrangementLaws laws;
  const auto table = [&](std::int32_t classes) {
    return std::vector<std::vector<Real>>(static_cast<std::size_t>(classes) + 1,
                                          std::vector<Real>(static_cast<std::size_t>(sites) + 1, 0));
  };
  laws.branchesWith = table(shape.units);
  laws.branchesWithSquared = table(shape.units);
  for (std::int32_t j = 0; j <= shape.units; ++j) {
    for (std::int32_t k = 0; k <= sites; ++k) {
      const Real one = std::exp(branch[j] + At(powers[b - 1], k - j) - all[k]);
      const Real two = b >= 2 ? std::exp(2 * branch[j] + At(powers[b - 2], k - 2 * j) - all[k]) : 0;
      laws.branchesWith[j][k] = b * one;
      laws.branchesWithSquared[j][k] = b * one + static_cast<Real>(b) * (b - 1) * two;
    }
  }

  LogPolynomial even(branch.size(), kZero), odd(branch.size(), kZero);
  for (std::size_t j = 0; j < branch.size(); ++j) (j % 2 == 0 ? even : odd)[j] = branch[j];
  const std::vector<LogPolynomial> evenPowers = Powers(even, b), oddPowers = Powers(odd, b);
  std::vector<LogPolynomial> ways;
  for (std::int32_t s = 0; s <= b; ++s) {
    LogPolynomial w = LogProduct(oddPowers[s], evenPowers[b - s]);
    for (Real& c : w) c += LogBinomial(b, s);
    ways.push_back(std::move(w));
  }
  laws.spins = table(b);
  for (std::int32_t k = 0; k <= sites; ++k) {
    // Normalised by the sum over s of the same terms, so that the law sums to 1 within rounding.
    LogPolynomial column;
    for (std::int32_t s = 0; s <= b; ++s) column.push_back(ways[s][k]);
    const Real total = LogSum(column);
    for (std::int32_t s = 0; s <= b; ++s) laws.spins[s][k] = std::exp(column[s] - total);
  }
  return laws;
}

}  // namespace mvsim::models
