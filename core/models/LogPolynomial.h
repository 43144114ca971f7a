// SPDX-License-Identifier: GPL-3.0-or-later
// Polynomials with positive coefficients held as their natural logarithms, so that the partition
// functions stay exact in relative terms for energies of +-100 kJ/mol and more (a coefficient of
// exp(+-4000) is as ordinary as one of 1). A zero coefficient is -infinity.
#pragma once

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

}  // namespace mvsim::models
