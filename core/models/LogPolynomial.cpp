// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/models/LogPolynomial.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mvsim::models {

namespace {
constexpr Real kZero = -std::numeric_limits<Real>::infinity();
}

Real LogAdd(Real a, Real b) {
  // Zeros leave early, because two of them would give -infinity minus -infinity, a NaN, below.
  if (a == kZero) return b;
  if (b == kZero) return a;
  const Real high = std::max(a, b);
  // With the larger term taken out the exponent is never above 0, so it cannot overflow, and log1p
  // keeps a tiny second term.
  return high + std::log1p(std::exp(std::min(a, b) - high));
}

Real LogSum(const LogPolynomial& terms) {
  Real high = kZero;
  for (const Real t : terms) high = std::max(high, t);
  // Covers an empty list as well as one of zeros only; subtracting this maximum would give NaN.
  if (high == kZero) return kZero;
  Real sum = 0;
  for (const Real t : terms) sum += std::exp(t - high);
  return high + std::log(sum);
}

LogPolynomial LogProduct(const LogPolynomial& a, const LogPolynomial& b) {
  // Both factors need at least one coefficient; two empty ones would wrap the unsigned size.
  LogPolynomial product(a.size() + b.size() - 1, kZero);
  for (std::size_t n = 0; n < product.size(); ++n) {
    // The bounds keep i inside a and n - i inside b: for sizes 3 and 2, n = 3 leaves only i = 2.
    const std::size_t low = n >= b.size() ? n - b.size() + 1 : 0;
    const std::size_t high = std::min(n, a.size() - 1);
    Real largest = kZero;
    for (std::size_t i = low; i <= high; ++i) largest = std::max(largest, a[i] + b[n - i]);
    // No pair of non-zero coefficients reaches this power, so the entry stays -infinity.
    if (largest == kZero) continue;
    Real sum = 0;
    for (std::size_t i = low; i <= high; ++i) sum += std::exp(a[i] + b[n - i] - largest);
    product[n] = largest + std::log(sum);
  }
  return product;
}

LogPolynomial LogProduct(const LogPolynomial& a, const LogPolynomial& b, Arithmetic arithmetic) {
  if (arithmetic == Arithmetic::kScaled) {
    const std::optional<ScaledPolynomial> scaledA = Scaled(a), scaledB = Scaled(b);
    // Either factor, or the product, may span too wide a range; each of these cases ends in the
    // logarithmic product below.
    if (scaledA && scaledB) {
      if (const std::optional<ScaledPolynomial> product = ScaledProduct(*scaledA, *scaledB))
        return Logarithms(*product);
    }
  }
  return LogProduct(a, b);
}

namespace {

// Scales `p` so that its largest coefficient is 1; false when the non-zero ones span too wide a range.
bool Rescale(ScaledPolynomial& p) {
  Real largest = 0;
  for (const Real c : p.c) largest = std::max(largest, c);
  if (!(largest > 0) || !std::isfinite(largest)) return false;
  // Fixed before the loop, which divides the coefficients as it checks them. After a false return
  // `p` may be partly scaled and must be discarded, as ScaledProduct does.
  const Real smallest = largest * std::exp(-kScaledSpan);
  for (Real& c : p.c) {
    if (c != 0 && c < smallest) return false;
    c /= largest;
  }
  // Moves the factor divided out into the shift, so the polynomial's value is unchanged.
  p.shift += std::log(largest);
  return true;
}

}  // namespace

std::optional<ScaledPolynomial> Scaled(const LogPolynomial& p) {
  Real high = kZero;
  for (const Real t : p) high = std::max(high, t);
  if (high == kZero || !std::isfinite(high)) return std::nullopt;
  ScaledPolynomial scaled{high, std::vector<Real>(p.size(), 0)};
  for (std::size_t i = 0; i < p.size(); ++i) {
    // A true zero is kept as 0 and does not count towards the span.
    if (p[i] == kZero) continue;
    // Entries 0 and -6000 are refused, since they lie more than 5000 apart.
    if (p[i] - high < -kScaledSpan) return std::nullopt;
    scaled.c[i] = std::exp(p[i] - high);
  }
  return scaled;
}

std::optional<ScaledPolynomial> ScaledProduct(const ScaledPolynomial& a, const ScaledPolynomial& b) {
  ScaledPolynomial product{a.shift + b.shift, std::vector<Real>(a.c.size() + b.c.size() - 1, 0)};
  for (std::size_t i = 0; i < a.c.size(); ++i) {
    if (a.c[i] == 0) continue;
    for (std::size_t j = 0; j < b.c.size(); ++j) product.c[i + j] += a.c[i] * b.c[j];
  }
  // Sums can exceed 1: (1 + x)^2 gives 1, 2, 1, which becomes 0.5, 1, 0.5 with ln 2 added to the
  // shift.
  if (!Rescale(product)) return std::nullopt;
  return product;
}

LogPolynomial Logarithms(const ScaledPolynomial& p) {
  LogPolynomial logs(p.c.size(), kZero);
  for (std::size_t i = 0; i < p.c.size(); ++i) {
    if (p.c[i] > 0) logs[i] = p.shift + std::log(p.c[i]);
  }
  return logs;
}

Real LogBinomial(int n, int k) {
  if (k < 0 || k > n) return kZero;
  // The product of exact ratios: C(120, 60) is about 1e35, far inside extended precision.
  Real value = 1;
  // After step i the value is C(n, i + 1), so C(5, 2) runs 1, 5, 10.
  for (int i = 0; i < k; ++i) value = value * static_cast<Real>(n - i) / static_cast<Real>(i + 1);
  return std::log(value);
}

}  // namespace mvsim::models
