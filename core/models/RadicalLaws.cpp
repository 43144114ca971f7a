// SPDX-License-Identifier: GPL-3.0-or-later
// PlacedLaw, CanonicalLaw and ElectrodeLaw (docs/models.md derives them).
#include "core/models/RadicalLaws.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "core/theory/GroupLaws.h"

namespace mvsim::models {
namespace {

using Polynomial = std::vector<Real>;

std::size_t Index(std::int64_t i) { return static_cast<std::size_t>(i); }

// The product of two probability polynomials, keeping the powers 0 .. highest.
Polynomial TruncatedProduct(const Polynomial& a, const Polynomial& b, std::int64_t highest) {
  const std::size_t size = std::min(a.size() + b.size() - 1, Index(highest) + 1);
  Polynomial product(size, 0);
  for (std::size_t i = 0; i < a.size() && i < size; ++i) {
    if (a[i] == 0) continue;
    const std::size_t last = std::min(b.size(), size - i);
    for (std::size_t j = 0; j < last; ++j) product[i + j] += a[i] * b[j];
  }
  return product;
}

Polynomial TruncatedPower(const Polynomial& base, std::int64_t exponent, std::int64_t highest) {
  Polynomial result{1}, square = base;
  if (square.size() > Index(highest) + 1) square.resize(Index(highest) + 1);
  while (exponent > 0) {
    if (exponent & 1) result = TruncatedProduct(result, square, highest);
    exponent >>= 1;
    if (exponent > 0) square = TruncatedProduct(square, square, highest);
  }
  return result;
}

Real At(const Polynomial& p, std::int64_t i) { return i < 0 || Index(i) >= p.size() ? 0 : p[Index(i)]; }

// The law of one molecule tilted so that its mean is `mean`: q_k proportional to W_k e^(k t).
struct Tilted {
  Real tilt{0};
  Polynomial q;
  Real mean{0}, variance{0}, third{0}, fourth{0};  // the cumulants kappa_1 .. kappa_4
};

// The mean and the cumulants of `tilted.q`.
void SetCumulants(Tilted& tilted) {
  for (std::size_t k = 0; k < tilted.q.size(); ++k) tilted.mean += tilted.q[k] * static_cast<Real>(k);
  Real m2 = 0, m3 = 0, m4 = 0;
  for (std::size_t k = 0; k < tilted.q.size(); ++k) {
    const Real d = static_cast<Real>(k) - tilted.mean;
    m2 += tilted.q[k] * d * d;
    m3 += tilted.q[k] * d * d * d;
    m4 += tilted.q[k] * d * d * d * d;
  }
  tilted.variance = m2;
  tilted.third = m3;
  tilted.fourth = m4 - 3 * m2 * m2;
}

Tilted Tilt(const LogPolynomial& weights, Real t) {
  LogPolynomial terms(weights.size());
  for (std::size_t k = 0; k < weights.size(); ++k) terms[k] = weights[k] + static_cast<Real>(k) * t;
  const Real total = LogSum(terms);
  Tilted tilted;
  tilted.tilt = t;
  tilted.q.resize(weights.size());
  for (std::size_t k = 0; k < weights.size(); ++k) tilted.q[k] = std::exp(terms[k] - total);
  SetCumulants(tilted);
  return tilted;
}

// The same from scaled weights: q_k proportional to c_k (e^t)^k, one exponential in all. The powers of
// e^t stay within e^(+-kScaledSpan) while |t| S does; beyond, nothing.
std::optional<Tilted> ScaledTilt(const ScaledPolynomial& weights, Real t) {
  const auto sites = static_cast<Real>(weights.c.size() - 1);
  if (!(std::abs(t) * sites <= kScaledSpan)) return std::nullopt;
  Tilted tilted;
  tilted.tilt = t;
  tilted.q.resize(weights.c.size());
  const Real factor = std::exp(t);
  Real power = 1, total = 0;
  for (std::size_t k = 0; k < weights.c.size(); ++k) {
    tilted.q[k] = weights.c[k] * power;
    total += tilted.q[k];
    power *= factor;
  }
  for (Real& q : tilted.q) q /= total;
  SetCumulants(tilted);
  return tilted;
}

// The same in logarithms where the weights or the tilt span too wide a range for that, with one
// exponential per term, and none for the terms below e^-kNegligibleTerm of the largest: a long double
// holds nothing so small beside 1 but its subnormal numbers, whose exponentials are many times slower
// to take. (Every other term counts: the exact law of a few radicals reads the tail of q.)
constexpr Real kNegligibleTerm = 11350;
Tilted PrunedTilt(const LogPolynomial& weights, Real t) {
  LogPolynomial terms(weights.size());
  for (std::size_t k = 0; k < weights.size(); ++k) terms[k] = weights[k] + static_cast<Real>(k) * t;
  const Real high = *std::max_element(terms.begin(), terms.end());
  Tilted tilted;
  tilted.tilt = t;
  tilted.q.assign(weights.size(), 0);
  Real total = 0;
  for (std::size_t k = 0; k < weights.size(); ++k) {
    if (terms[k] - high < -kNegligibleTerm) continue;
    tilted.q[k] = std::exp(terms[k] - high);
    total += tilted.q[k];
  }
  for (Real& q : tilted.q) q /= total;
  SetCumulants(tilted);
  return tilted;
}

// The tilts of one molecule polynomial, by either arithmetic.
class Tilts {
 public:
  Tilts(const LogPolynomial& weights, Arithmetic arithmetic) : weights_{weights}, arithmetic_{arithmetic} {
    if (arithmetic == Arithmetic::kScaled) scaled_ = Scaled(weights);
  }
  Tilted At(Real t) const {
    if (arithmetic_ == Arithmetic::kLogarithmic) return Tilt(weights_, t);
    if (scaled_) {
      if (std::optional<Tilted> tilted = ScaledTilt(*scaled_, t)) return std::move(*tilted);
    }
    return PrunedTilt(weights_, t);
  }

 private:
  const LogPolynomial& weights_;
  Arithmetic arithmetic_{Arithmetic::kLogarithmic};
  std::optional<ScaledPolynomial> scaled_;
};

// The tilt whose mean is `mean`, strictly between 0 and S: the mean grows with t (its derivative is the
// variance), so a bracket, then bisection steps guarded Newton steps.
Tilted TiltToMean(const Tilts& tilts, Real mean) {
  Real low = -1, high = 1;
  while (tilts.At(low).mean > mean) low *= 2;
  while (tilts.At(high).mean < mean) high *= 2;
  Real t = (low + high) / 2;
  for (int step = 0; step < 400; ++step) {
    const Tilted tilted = tilts.At(t);
    const Real gap = tilted.mean - mean;
    if (gap == 0) break;
    (gap > 0 ? high : low) = t;
    Real next = tilted.variance > 0 ? t - gap / tilted.variance : (low + high) / 2;
    if (!(next > low && next < high)) next = (low + high) / 2;
    if (next == t || high - low <= std::abs(t) * 1e-19L) break;
    t = next;
  }
  return tilts.At(t);
}

// The same from a tilt near the root: Halley steps (the mean's second derivative in t is the third
// cumulant), each kept within the bracket the steps so far have found, bisection where one would leave
// it, and doubling outward while a side of the bracket is still open.
Tilted TiltToMeanFrom(const Tilts& tilts, Real mean, Real start) {
  constexpr Real kOpen = std::numeric_limits<Real>::infinity();
  Real low = -kOpen, high = kOpen, t = start;
  Tilted tilted = tilts.At(t);
  for (int step = 0; step < 400; ++step) {
    const Real gap = tilted.mean - mean;
    if (gap == 0) break;
    (gap > 0 ? high : low) = t;
    // On the flat stretches of a strongly cooperative molecule's mean a step may be very long: no step
    // goes further than doubling t (or 1 near 0), so that an open side is reached by doubling too.
    const Real scale = std::max<Real>(1, std::abs(t));
    Real next = (low + high) / 2;
    if (tilted.variance > 0) {
      const Real newton = gap / tilted.variance;
      const Real bend = 1 - newton * tilted.third / (2 * tilted.variance);
      next = t - std::clamp(bend > 0.5L && bend < 2 ? newton / bend : newton, -scale, scale);
    }
    if (!(next > low && next < high)) {
      next = low == -kOpen ? t - scale : high == kOpen ? t + scale : (low + high) / 2;
    }
    if (std::abs(next - t) <= scale * 1e-18L || high - low <= scale * 1e-18L) break;
    t = next;
    tilted = tilts.At(t);
  }
  return tilted;
}

// ln of P(S_n = n mu + d) for the sum of n tilted molecules, up to the constant -ln(2 pi n sigma^2) / 2:
// the Edgeworth expansion of a lattice law of span 1 to order 1/n, in its logarithmic form.
Real LocalLog(const Tilted& law, std::int64_t n, Real d) {
  const Real sigma = std::sqrt(law.variance);
  const auto root = std::sqrt(static_cast<Real>(n));
  const Real z = d / (sigma * root), z2 = z * z;
  const Real he3 = z * (z2 - 3), he4 = z2 * z2 - 6 * z2 + 3;
  const Real skew = law.third / (6 * law.variance * sigma);
  const Real kurt = law.fourth / (24 * law.variance * law.variance);
  const Real skew2 = law.third * law.third / (72 * law.variance * law.variance * law.variance);
  return -z2 / 2 + skew * he3 / root + (kurt * he4 + skew2 * (-9 * z2 * z2 + 36 * z2 - 15)) / static_cast<Real>(n);
}

RadicalLaw ExactCanonical(std::int64_t molecules, const Tilted& tilted, std::int64_t reduced, bool pairs) {
  const std::int64_t sites = static_cast<std::int64_t>(tilted.q.size()) - 1;
  RadicalLaw law;
  law.molecules = molecules;
  law.fixedTotal = true;
  law.method = CanonicalMethod::kExact;
  const Polynomial before = TruncatedPower(tilted.q, molecules - 2, reduced);
  const Polynomial one = TruncatedProduct(before, tilted.q, reduced);
  const Polynomial all = TruncatedProduct(one, tilted.q, reduced);
  const Real whole = At(all, reduced);
  law.probability.assign(Index(sites) + 1, 0);
  Real sum = 0;
  for (std::int64_t a = 0; a <= sites; ++a) {
    law.probability[Index(a)] = tilted.q[Index(a)] * At(one, reduced - a) / whole;
    sum += law.probability[Index(a)];
  }
  for (Real& p : law.probability) p /= sum;
  if (!pairs) return law;
  law.excess.assign(Index((sites + 1) * (sites + 1)), 0);
  for (std::int64_t a = 0; a <= sites; ++a) {
    for (std::int64_t b = 0; b <= sites; ++b) {
      const Real ea = At(one, reduced - a), eb = At(one, reduced - b);
      if (ea == 0 || eb == 0) continue;
      law.excess[Index(a * (sites + 1) + b)] = At(before, reduced - a - b) * whole / (ea * eb) - 1;
    }
  }
  return law;
}

RadicalLaw SaddleCanonical(std::int64_t molecules, const Tilted& tilted, bool pairs) {
  const std::int64_t sites = static_cast<std::int64_t>(tilted.q.size()) - 1;
  const Real mu = tilted.mean;
  RadicalLaw law;
  law.molecules = molecules;
  law.fixedTotal = true;
  law.method = CanonicalMethod::kSaddlePoint;
  law.probability.assign(Index(sites) + 1, 0);
  // A law so sharp that the whole population's spread N sigma^2 is below 1 (energies of tens of RT
  // between neighbouring k) has no Gaussian centre to expand around: there the molecules are taken as
  // independent with the tilted law itself, the grand-canonical approximation (docs/models.md).
  const bool sharp = static_cast<Real>(molecules) * tilted.variance < 1;
  std::vector<Real> one(Index(sites) + 1, 0);
  for (std::int64_t a = 0; a <= sites && !sharp; ++a) {
    one[Index(a)] = LocalLog(tilted, molecules - 1, mu - static_cast<Real>(a));
  }
  Real sum = 0;
  for (std::int64_t a = 0; a <= sites; ++a) {
    law.probability[Index(a)] = tilted.q[Index(a)] * std::exp(one[Index(a)]);
    sum += law.probability[Index(a)];
  }
  for (Real& p : law.probability) p /= sum;
  if (sharp || !pairs) return law;
  const auto n = static_cast<Real>(molecules - 1);
  const Real scale = -std::log1p(-1 / (n * n)) / 2;  // the square roots of (N - 2) N / (N - 1)^2
  const Real whole = LocalLog(tilted, molecules, 0);
  law.excess.assign(Index((sites + 1) * (sites + 1)), 0);
  for (std::int64_t a = 0; a <= sites; ++a) {
    for (std::int64_t b = 0; b <= sites; ++b) {
      const Real logRatio = scale + LocalLog(tilted, molecules - 2, 2 * mu - static_cast<Real>(a + b)) + whole -
                            one[Index(a)] - one[Index(b)];
      law.excess[Index(a * (sites + 1) + b)] = std::expm1(logRatio);
    }
  }
  return law;
}

RadicalLaw Reflected(RadicalLaw law) {
  std::reverse(law.probability.begin(), law.probability.end());
  std::reverse(law.excess.begin(), law.excess.end());  // (a, b) -> (S - a, S - b)
  law.tilt = -law.tilt;
  return law;
}

}  // namespace

RadicalLaw PlacedLaw(std::int64_t molecules, std::int32_t sites, std::int64_t reduced) {
  const std::int64_t total = molecules * sites;
  const theory::Groups groups{total, sites, reduced};
  RadicalLaw law;
  law.molecules = molecules;
  law.fixedTotal = true;
  law.probability = theory::HypergeometricLaw(groups).probability;
  if (molecules < 2) return law;
  // Given a first molecule with a, a second holds b with the law of the other N - 1 molecules
  // holding K - a: the excess is that law over the unconditioned one, less 1.
  const std::size_t size = law.probability.size();
  law.excess.assign(size * size, 0);
  for (std::size_t a = 0; a < size; ++a) {
    if (law.probability[a] == 0) continue;
    const theory::GroupLaw given =
        theory::HypergeometricLaw(theory::Groups{total - sites, sites, reduced - static_cast<std::int64_t>(a)});
    for (std::size_t b = 0; b < size; ++b) {
      if (law.probability[b] > 0) law.excess[a * size + b] = given.probability[b] / law.probability[b] - 1;
    }
  }
  return law;
}

namespace {

CanonicalMethod ChosenMethod(std::int64_t molecules, const LogPolynomial& weights, std::int64_t reduced) {
  const std::int64_t sites = static_cast<std::int64_t>(weights.size()) - 1;
  const std::int64_t fewer = std::min(reduced, molecules * sites - reduced);
  const Real cost = static_cast<Real>(fewer + 1) * static_cast<Real>(fewer + 1) *
                    std::ceil(std::log2(static_cast<Real>(std::max<std::int64_t>(molecules, 2))));
  const bool exact = molecules < 3 || cost <= kExactCanonicalTerms;
  return exact ? CanonicalMethod::kExact : CanonicalMethod::kSaddlePoint;
}

// How one canonical law is computed: its method, whether the excess of two molecules is wanted too,
// the arithmetic of the tilts, and where the tilt's root find starts (nothing: from a bracket around 0).
struct CanonicalWay {
  CanonicalMethod method{CanonicalMethod::kExact};
  bool pairs{true};
  Arithmetic arithmetic{Arithmetic::kLogarithmic};
  std::optional<Real> start;
};

RadicalLaw Canonical(std::int64_t molecules, const LogPolynomial& weights, std::int64_t reduced,
                     const CanonicalWay& way) {
  const std::int64_t sites = static_cast<std::int64_t>(weights.size()) - 1;
  const std::int64_t total = molecules * sites;
  if (molecules < 1 || sites < 1 || reduced < 0 || reduced > total) {
    throw std::invalid_argument("The reduced sites must lie between 0 and the number of all sites");
  }
  // Every molecule alike, or one molecule: k is fixed, and the molecules independent given it.
  if (reduced == 0 || reduced == total || molecules == 1) {
    RadicalLaw law;
    law.molecules = molecules;
    law.fixedTotal = true;
    law.probability.assign(Index(sites) + 1, 0);
    law.probability[Index(molecules == 1 ? reduced : reduced / molecules)] = 1;
    return law;
  }
  // The vacant sites of K radicals are the radicals of N S - K on the reversed polynomial; the
  // smaller of the two keeps the exact coefficients short.
  if (2 * reduced > total) {
    const LogPolynomial reversed(weights.rbegin(), weights.rend());
    CanonicalWay reflected = way;
    if (way.start) reflected.start = -*way.start;
    return Reflected(Canonical(molecules, reversed, total - reduced, reflected));
  }
  const Tilts tilts{weights, way.arithmetic};
  const Real mean = static_cast<Real>(reduced) / static_cast<Real>(molecules);
  const Tilted tilted = way.start ? TiltToMeanFrom(tilts, mean, *way.start) : TiltToMean(tilts, mean);
  RadicalLaw law = way.method == CanonicalMethod::kExact || molecules < 3
                       ? ExactCanonical(molecules, tilted, reduced, way.pairs)
                       : SaddleCanonical(molecules, tilted, way.pairs);
  law.tilt = tilted.tilt;
  return law;
}

}  // namespace

RadicalLaw CanonicalLaw(std::int64_t molecules, const LogPolynomial& weights, std::int64_t reduced) {
  return Canonical(molecules, weights, reduced,
                   {ChosenMethod(molecules, weights, reduced), true, Arithmetic::kLogarithmic, std::nullopt});
}

RadicalLaw CanonicalLaw(std::int64_t molecules, const LogPolynomial& weights, std::int64_t reduced,
                        CanonicalMethod method) {
  return Canonical(molecules, weights, reduced, {method, true, Arithmetic::kLogarithmic, std::nullopt});
}

RadicalLaw CanonicalMarginal(std::int64_t molecules, const LogPolynomial& weights, std::int64_t reduced) {
  return Canonical(molecules, weights, reduced,
                   {ChosenMethod(molecules, weights, reduced), false, Arithmetic::kLogarithmic, std::nullopt});
}

RadicalLaw CanonicalMarginal(std::int64_t molecules, const LogPolynomial& weights, std::int64_t reduced,
                             Arithmetic arithmetic, std::optional<Real> start) {
  return Canonical(molecules, weights, reduced, {ChosenMethod(molecules, weights, reduced), false, arithmetic, start});
}

RadicalLaw ElectrodeLaw(std::int64_t molecules, const LogPolynomial& weights, Real drive) {
  RadicalLaw law;
  law.molecules = molecules;
  law.fixedTotal = false;
  law.probability = Tilt(weights, drive).q;
  return law;
}

RadicalLaw ElectrodeLaw(std::int64_t molecules, const ScaledPolynomial& weights, Real drive) {
  std::optional<Tilted> tilted = ScaledTilt(weights, drive);
  if (!tilted) return ElectrodeLaw(molecules, Logarithms(weights), drive);
  RadicalLaw law;
  law.molecules = molecules;
  law.fixedTotal = false;
  law.probability = std::move(tilted->q);
  return law;
}

}  // namespace mvsim::models
