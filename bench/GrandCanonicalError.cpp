// SPDX-License-Identifier: GPL-3.0-or-later
// How far the population's laws at fixed K lie from the grand-canonical approximation, in which the
// molecules are independent with the molecule's law tilted to the mean K / N (the laws of an
// electrode at the potential where n(E) = K / N): build/bin/mvsim_grand_canonical_error.
//
// For a table of molecules and energies, at N = 10 .. 10,000 molecules, it prints the worst relative
// error of the grand-canonical P(k), and of the sigma of one run's share of the molecules with k
// radicals, over the k with P(k) > 1e-6, against the population's own law: its exact coefficients
// where they take at most about a second (marked "exact"), its saddle point beyond ("saddle"). The
// sigma of a share a at fixed K is sqrt((P(a) (1 - P(a)) + (N - 1) P(a)^2 e(a, a)) / N), e the pair
// excess (docs/models.md); the grand-canonical one has e = 0. Where the saddle point itself falls back
// on the grand-canonical law (N sigma^2 < 1) there is nothing to hold it against, and the line says so.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/models/MoleculePartition.h"
#include "core/models/RadicalLaws.h"

namespace {

using namespace mvsim;
using models::Real;

struct Case {
  const char* name;
  models::MoleculeShape shape;
  double pairing, interaction;  // kJ/mol
  double fill;                  // K / N
  std::int64_t extra;           // radicals added to round(fill N)
};

// The drive F (E0 - E) / RT at which the molecule's mean radicals are `mean`, by bisection.
Real DriveToMean(const models::LogPolynomial& weights, Real mean) {
  Real low = -1e5, high = 1e5;
  for (int step = 0; step < 300; ++step) {
    const Real middle = (low + high) / 2;
    const models::RadicalLaw law = models::ElectrodeLaw(1, weights, middle);
    Real m = 0;
    for (std::size_t k = 0; k < law.probability.size(); ++k) m += static_cast<Real>(k) * law.probability[k];
    (m > mean ? high : low) = middle;
  }
  return (low + high) / 2;
}

// The sigma of one run's share of the molecules with a radicals.
Real ShareSigma(const models::RadicalLaw& law, std::size_t a) {
  const Real p = law.probability[a];
  const Real excess = law.excess.empty() ? 0 : law.excess[a * law.probability.size() + a];
  const auto n = static_cast<Real>(law.molecules);
  return std::sqrt(std::max<Real>(0, (p * (1 - p) + (n - 1) * p * p * excess) / n));
}

double Relative(Real a, Real b) { return static_cast<double>(std::abs(a - b) / std::max(std::abs(a), std::abs(b))); }

}  // namespace

int main() {
  constexpr Case kCases[] = {
      {"2 x 3, P = 6, J = 1.5, K/N = 2.5", {2, 3}, 6, 1.5, 2.5, 0},
      {"12 x 10, P = 10, J = 2, K/N = 50", {12, 10}, 10, 2, 50, 0},
      {"3 x 2, P = 0, J = 0, K/N = 1.5", {3, 2}, 0, 0, 1.5, 0},
      {"2 x 3, P = 0, J = 100, K = 2N + 1", {2, 3}, 0, 100, 2, 1},
  };
  constexpr std::int64_t kSizes[] = {10, 30, 100, 300, 1000, 3000, 10000};
  constexpr long double kAffordable = 1e9;  // (min(K, N S - K) + 1)^2 log2 N
  std::printf("%-36s %7s %-7s %12s %12s\n", "molecules, energies (kJ/mol), fill", "N", "law", "P(k)", "sigma");
  for (const Case& c : kCases) {
    const models::LogPolynomial weights =
        models::MoleculePolynomial(c.shape, models::PairingModel{c.pairing, c.interaction}, models::kRoomTemperature);
    for (const std::int64_t n : kSizes) {
      const std::int64_t reduced = std::llround(c.fill * static_cast<double>(n)) + c.extra;
      const std::int64_t fewer = std::min(reduced, n * c.shape.Sites() - reduced);
      const bool exact = static_cast<long double>(fewer + 1) * static_cast<long double>(fewer + 1) *
                             std::log2(static_cast<long double>(n)) <=
                         kAffordable;
      const models::RadicalLaw fixed =
          exact ? models::CanonicalLaw(n, weights, reduced, models::CanonicalMethod::kExact)
                : models::CanonicalLaw(n, weights, reduced, models::CanonicalMethod::kSaddlePoint);
      if (!exact && fixed.excess.empty()) {
        std::printf("%-36s %7lld %-7s %25s\n", c.name, static_cast<long long>(n), "saddle",
                    "(falls back on it itself)");
        continue;
      }
      const models::RadicalLaw grand =
          models::ElectrodeLaw(n, weights, DriveToMean(weights, static_cast<Real>(reduced) / static_cast<Real>(n)));
      double worstP = 0, worstSigma = 0;
      for (std::size_t k = 0; k < fixed.probability.size(); ++k) {
        if (fixed.probability[k] <= 1e-6L) continue;
        worstP = std::max(worstP, Relative(fixed.probability[k], grand.probability[k]));
        worstSigma = std::max(worstSigma, Relative(ShareSigma(fixed, k), ShareSigma(grand, k)));
      }
      std::printf("%-36s %7lld %-7s %12.3g %12.3g\n", c.name, static_cast<long long>(n), exact ? "exact" : "saddle",
                  worstP, worstSigma);
    }
  }
  return 0;
}
