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
#include <optional>

namespace mvsim::models {
namespace {

constexpr Real kZero = -std::numeric_limits<Real>::infinity();

// P^0 .. P^count, each as a LogPolynomial.
std::vector<LogPolynomial> Powers(const LogPolynomial& p, std::int32_t count) {
  std::vector<LogPolynomial> powers{LogPolynomial{0}};
  for (std::int32_t i = 1; i <= count; ++i) powers.push_back(LogProduct(powers.back(), p));
  return powers;
}

// The same scaled; nothing when a power spans too wide a range.
std::optional<std::vector<ScaledPolynomial>> ScaledPowers(const LogPolynomial& p, std::int32_t count) {
  const std::optional<ScaledPolynomial> base = Scaled(p);
  if (!base) return std::nullopt;
  std::vector<ScaledPolynomial> powers{ScaledPolynomial{0, {1}}};
  for (std::int32_t i = 1; i <= count; ++i) {
    std::optional<ScaledPolynomial> next = ScaledProduct(powers.back(), *base);
    if (!next) return std::nullopt;
    powers.push_back(std::move(*next));
  }
  return powers;
}

Real ScaledAt(const ScaledPolynomial& p, std::int64_t i) {
  return i < 0 || i >= static_cast<std::int64_t>(p.c.size()) ? 0 : p.c[static_cast<std::size_t>(i)];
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

LogPolynomial MoleculePolynomial(const MoleculeShape& shape, const EnergyModel& model, double temperature,
                                 Arithmetic arithmetic) {
  const Real thermal = ThermalEnergy(temperature);
  const LogPolynomial branch = BranchPolynomial(shape, model, temperature);
  std::optional<std::vector<ScaledPolynomial>> scaled;
  if (arithmetic == Arithmetic::kScaled) scaled = ScaledPowers(branch, shape.branches);
  LogPolynomial molecule = scaled ? Logarithms(scaled->back()) : Powers(branch, shape.branches).back();
  for (std::int32_t k = 0; k <= shape.Sites(); ++k) {
    molecule[k] -= static_cast<Real>(model.MoleculeEnergy(k)) / thermal;
  }
  return molecule;
}

namespace {

std::vector<std::vector<Real>> Table(std::int32_t classes, std::int32_t sites) {
  return std::vector<std::vector<Real>>(static_cast<std::size_t>(classes) + 1,
                                        std::vector<Real>(static_cast<std::size_t>(sites) + 1, 0));
}

// ArrangementGivenRadicals by scaled polynomials: the same ratios of coefficients, each scaled pair's
// e^shift taken once for a whole table. Nothing where the coefficients span too wide a range.
std::optional<ArrangementLaws> ScaledArrangement(const MoleculeShape& shape, const LogPolynomial& branch) {
  const std::int32_t sites = shape.Sites();
  const std::int32_t b = shape.branches;
  const std::optional<ScaledPolynomial> base = Scaled(branch);
  const std::optional<std::vector<ScaledPolynomial>> powers = ScaledPowers(branch, b);
  if (!base || !powers) return std::nullopt;
  const ScaledPolynomial& all = (*powers)[b];
  for (const Real c : all.c) {
    if (c == 0) return std::nullopt;
  }

  ArrangementLaws laws;
  laws.branchesWith = Table(shape.units, sites);
  laws.branchesWithSquared = Table(shape.units, sites);
  const Real oneScale = std::exp(base->shift + (*powers)[b - 1].shift - all.shift);
  const Real twoScale = b >= 2 ? std::exp(2 * base->shift + (*powers)[b - 2].shift - all.shift) : 0;
  for (std::int32_t j = 0; j <= shape.units; ++j) {
    const Real a = base->c[j];
    for (std::int32_t k = 0; k <= sites; ++k) {
      const Real one = oneScale * (a * ScaledAt((*powers)[b - 1], k - j) / all.c[k]);
      const Real two = b >= 2 ? twoScale * (a * a * ScaledAt((*powers)[b - 2], k - 2 * j) / all.c[k]) : 0;
      if (!std::isfinite(one) || !std::isfinite(two)) return std::nullopt;
      laws.branchesWith[j][k] = b * one;
      laws.branchesWithSquared[j][k] = b * one + static_cast<Real>(b) * (b - 1) * two;
    }
  }

  LogPolynomial even(branch.size(), kZero), odd(branch.size(), kZero);
  for (std::size_t j = 0; j < branch.size(); ++j) (j % 2 == 0 ? even : odd)[j] = branch[j];
  const std::optional<std::vector<ScaledPolynomial>> evenPowers = ScaledPowers(even, b),
                                                     oddPowers = ScaledPowers(odd, b);
  if (!evenPowers || !oddPowers) return std::nullopt;
  std::vector<ScaledPolynomial> ways;
  Real highest = kZero, lowest = -kZero;
  for (std::int32_t s = 0; s <= b; ++s) {
    std::optional<ScaledPolynomial> w = ScaledProduct((*oddPowers)[s], (*evenPowers)[b - s]);
    if (!w) return std::nullopt;
    w->shift += LogBinomial(b, s);
    highest = std::max(highest, w->shift);
    lowest = std::min(lowest, w->shift);
    ways.push_back(std::move(*w));
  }
  // Each way's e^shift against the largest, so that every product below stays a normal number.
  if (highest - lowest > kScaledSpan) return std::nullopt;
  std::vector<Real> factor;
  for (const ScaledPolynomial& w : ways) factor.push_back(std::exp(w.shift - highest));
  laws.spins = Table(b, sites);
  for (std::int32_t k = 0; k <= sites; ++k) {
    Real total = 0;
    for (std::int32_t s = 0; s <= b; ++s) total += ways[s].c[k] * factor[s];
    if (!(total > 0)) return std::nullopt;
    for (std::int32_t s = 0; s <= b; ++s) laws.spins[s][k] = ways[s].c[k] * factor[s] / total;
  }
  return laws;
}

}  // namespace

ArrangementLaws ArrangementGivenRadicals(const MoleculeShape& shape, const EnergyModel& model, double temperature,
                                         Arithmetic arithmetic) {
  const LogPolynomial branch = BranchPolynomial(shape, model, temperature);
  if (arithmetic == Arithmetic::kScaled) {
    if (std::optional<ArrangementLaws> laws = ScaledArrangement(shape, branch)) return std::move(*laws);
  }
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
