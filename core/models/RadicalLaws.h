// SPDX-License-Identifier: GPL-3.0-or-later
// The law of the radicals k of one molecule in a population of N, and how two molecules depend on
// each other, in each way the electrons can be shared out among the molecules:
//   - as placed: K radicals over the N x S sites at random, the hypergeometric law (the statistical
//     model, and the model with equilibrium within each molecule, which keeps k as placed);
//   - canonical: the whole population in equilibrium at fixed K,
//       P(k_1 = a) = W_a [x^(K-a)] Z^(N-1) / [x^K] Z^N,
//     Z the molecule polynomial; exact where the coefficients are affordable, a saddle-point
//     expansion beyond;
//   - electrode: each molecule on its own, P(k) proportional to W_k exp(k F (E0 - E) / RT).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/models/LogPolynomial.h"

namespace mvsim::models {

// How a canonical law was computed.
enum class CanonicalMethod { kExact, kSaddlePoint };

struct RadicalLaw {
  std::int64_t molecules{1};      // N
  std::vector<Real> probability;  // k = 0 .. S
  // P(k_1 = a, k_2 = b) / (P(a) P(b)) - 1 for two different molecules, entry a (S + 1) + b; empty when
  // the molecules are independent. Entries where P(a) or P(b) is 0 are 0.
  std::vector<Real> excess;
  bool fixedTotal{false};  // whether K is the same in every run
  CanonicalMethod method{CanonicalMethod::kExact};
  // The canonical law's tilt t of the molecule polynomial, W_k e^(k t) having the mean K / N; 0 where
  // none was needed (the other laws, K = 0 or N S, one molecule).
  Real tilt{0};
};

// The hypergeometric law of K radicals placed at random on N molecules of `sites` sites.
RadicalLaw PlacedLaw(std::int64_t molecules, std::int32_t sites, std::int64_t reduced);

// The canonical law of K radicals on N molecules with molecule polynomial `weights` (ln W_k).
// Exact while min(K, N S - K) is small enough for the coefficients of Z^N up to it to be computed
// outright (kExactCanonicalTerms), else the saddle-point expansion of docs/models.md.
inline constexpr std::int64_t kExactCanonicalTerms = 20'000'000;  // (min(K, NS - K) + 1)^2 x log2 N
RadicalLaw CanonicalLaw(std::int64_t molecules, const LogPolynomial& weights, std::int64_t reduced);
// The same, forcing one method (for the tests that hold one against the other).
RadicalLaw CanonicalLaw(std::int64_t molecules, const LogPolynomial& weights, std::int64_t reduced,
                        CanonicalMethod method);
// The same law of one molecule without the excess (left empty): all that the means of the counts
// need, at a fraction of the cost.
RadicalLaw CanonicalMarginal(std::int64_t molecules, const LogPolynomial& weights, std::int64_t reduced);
// The same for a fit, which asks for it again and again at nearby energies and charges: the tilts by
// `arithmetic`, and the tilt's root found from `start` (the tilt of a nearby K or of nearby weights) by
// Halley steps, in two or three tilts where a search from nothing takes a dozen. Equal to the above
// within rounding.
RadicalLaw CanonicalMarginal(std::int64_t molecules, const LogPolynomial& weights, std::int64_t reduced,
                             Arithmetic arithmetic, std::optional<Real> start);

// Independent molecules: P(k) proportional to W_k exp(k drive), drive = F (E0 - E) / RT.
RadicalLaw ElectrodeLaw(std::int64_t molecules, const LogPolynomial& weights, Real drive);
// The same from the scaled weights (Scaled(weights)), for a fit's many potentials: multiplications
// only while |drive| S stays within kScaledSpan, equal to the above within rounding.
RadicalLaw ElectrodeLaw(std::int64_t molecules, const ScaledPolynomial& weights, Real drive);

}  // namespace mvsim::models
