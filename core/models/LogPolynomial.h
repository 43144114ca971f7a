// SPDX-License-Identifier: GPL-3.0-or-later
// Polynomials with positive coefficients held as their natural logarithms, so that the partition
// functions stay exact in relative terms for energies of +-100 kJ/mol and more (a coefficient of
// exp(+-4000) is as ordinary as one of 1). A zero coefficient is -infinity.
#pragma once

#include <optional>
#include <vector>

namespace mvsim::models {

using Real = long double;
using LogPolynomial = std::vector<Real>;  // entry i: ln of the coefficient of x^i

// ln(e^a + e^b) without overflow; -infinity stands for 0.
Real LogAdd(Real a, Real b);
// ln of the sum of the exponentials of the entries.
Real LogSum(const LogPolynomial& terms);
// The product of two polynomials.
LogPolynomial LogProduct(const LogPolynomial& a, const LogPolynomial& b);
// ln C(n, k).
Real LogBinomial(int n, int k);

// How the products and tilts of these polynomials are taken:
//   kLogarithmic  term by term in logarithms, an exponential for every term (what `theory` prints);
//   kScaled       through the coefficients scaled to the largest (ScaledPolynomial), plain
//                 multiplications between an exponential per coefficient on the way in and a
//                 logarithm on the way out: the same within a few units in the last place of a long
//                 double, and tens of times faster. A fit, which asks for new energies at every step,
//                 takes this way. Where the coefficients span too wide a range, it falls back on the
//                 first.
enum class Arithmetic { kLogarithmic, kScaled };

// The product of two polynomials, either way.
LogPolynomial LogProduct(const LogPolynomial& a, const LogPolynomial& b, Arithmetic arithmetic);

// A polynomial with positive coefficients held as e^shift x c_i, the c_i scaled so that the largest is
// 1. While every non-zero c_i is above e^-kScaledSpan, the products of two such coefficients stay far
// inside a long double's normal range (down to about e^-11355), so a product of two polynomials is
// exact to rounding without a logarithm per term.
struct ScaledPolynomial {
  Real shift{0};
  std::vector<Real> c;
};
inline constexpr Real kScaledSpan = 5000;

// Nothing when every coefficient is 0 or the non-zero ones span more than e^kScaledSpan.
std::optional<ScaledPolynomial> Scaled(const LogPolynomial& p);
// The product, scaled again; nothing when its coefficients span too wide a range.
std::optional<ScaledPolynomial> ScaledProduct(const ScaledPolynomial& a, const ScaledPolynomial& b);
// ln of each coefficient (-infinity for a zero one).
LogPolynomial Logarithms(const ScaledPolynomial& p);

}  // namespace mvsim::models
