// SPDX-License-Identifier: GPL-3.0-or-later
// The law of every count of one reduction. The reduced sites of a reduction form a uniform K-subset
// of the N x B x V sites, so the reduced sites of one molecule (or one branch) follow the
// hypergeometric law, and two molecules (or branches) follow the multivariate one. From these come
// the mean and the variance of every count the analysis makes, exactly up to rounding.
//
// The theory's own building block: ExpectedAbundances (Theory.h) checks the parameters and turns
// these shares into percentages; the tests use it directly for sizes far below the windows' ranges.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/theory/ReductionSize.h"

namespace mvsim::theory {

// One row's share in one run (a count of molecules over N, or a count of sites over N x B x V):
// its mean and its variance, in extended precision. Shares far below the range of a double (down
// to about 1e-900 for the largest tables) are held as they are.
struct ShareLaw {
  long double mean{0};
  long double variance{0};
};

struct CountLaws {
  // k = 0 .. V x B: the share of molecules with k reduced sites.
  std::vector<ShareLaw> molecules;
  // The shares of non-reduced sites, of monoradical sites and of sites in diradicals among all sites.
  std::array<ShareLaw, 3> branchSites;
};

// For every size up to N x B x V = 1.2e9 the means are within a relative 1e-16 of the exact
// rationals and the variances within about 1e-11 (the most is lost where a count barely varies, as
// with two reduced sites among 1.2e9). A variance comes from the covariance of two molecules without
// the cancellation of p_kk - p_k^2, and is exactly 0 where the counts cannot vary. Sizes outside the
// struct's comments throw std::invalid_argument.
CountLaws LawsOfCounts(const ReductionSize& size);

}  // namespace mvsim::theory
