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
  if (a == kZero) return b;
  if (b == kZero) return a;
  const Real high = std::max(a, b);
  return high + std::log1p(std::exp(std::min(a, b) - high));
}

Real LogSum(const LogPolynomial& terms) {
  Real high = kZero;
  for (const Real t : terms) high = std::max(high, t);
  if (high == kZero) return kZero;
  Real sum = 0;
  for (const Real t : terms) sum += std::exp(t - high);
  return high + std::log(sum);
}

LogPolynomial LogProduct(const LogPolynomial& a, const LogPolynomial& b) {
  LogPolynomial product(a.size() + b.size() - 1, kZero);
  for (std::size_t n = 0; n < product.size(); ++n) {
    const std::size_t low = n >= b.size() ? n - b.size() + 1 : 0;
    const std::size_t high = std::min(n, a.size() - 1);
    Real largest = kZero;
    for (std::size_t i = low; i <= high; ++i) largest = std::max(largest, a[i] + b[n - i]);
    if (largest == kZero) continue;
    Real sum = 0;
    for (std::size_t i = low; i <= high; ++i) sum += std::exp(a[i] + b[n - i] - largest);
    product[n] = largest + std::log(sum);
  }
  return product;
}

Real LogBinomial(int n, int k) {
  if (k < 0 || k > n) return kZero;
  // The product of exact ratios: C(120, 60) is about 1e35, far inside extended precision.
  Real value = 1;
  for (int i = 0; i < k; ++i) value = value * static_cast<Real>(n - i) / static_cast<Real>(i + 1);
  return std::log(value);
}

}  // namespace mvsim::models
