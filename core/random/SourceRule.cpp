// SPDX-License-Identifier: GPL-3.0-or-later
// The boundary between the classic and the Philox source.
#include "core/random/SourceRule.h"

#include <cmath>

namespace mvsim::random {

namespace {

// Draw pairs in one cycle of the classic source: 2^32 states, two draws per pair.
constexpr double kPairCycle = 2147483648.0;

// The harmonic number H(m), by its asymptotic series (error below 1e-5 at m = 1, far less beyond).
double Harmonic(double m) {
  if (m < 1.0) return 0.0;
  return std::log(m) + 0.5772156649015329 + 1.0 / (2.0 * m) - 1.0 / (12.0 * m * m);
}

// Measured at 10,000,000 x 120 down to 1,000,000 x 120 and 10,000,000 x 20: the variance of k per
// molecule falls short of the exact value by a fraction kDeficitScale x share / hits^kDeficitPower,
// where share is the part of the cycle a reduction walks and hits the number of times the whole
// cycle visits each site. The measurements fit a power near 2; 1.5 and a scale above every
// measured point make the bound overestimate the shortfall at smaller tables, never underestimate it.
constexpr double kDeficitScale = 2.0;
constexpr double kDeficitPower = 1.5;

// The largest shift, in standard errors, that the shortfall may cause in a series of kSeriesRuns
// runs: within what truly random series show.
constexpr double kSeriesRuns = 1000.0;
constexpr double kLargestShift = 1.0;

// Beyond a quarter of the cycle nothing was measured below 10,000,000 molecules, and near the whole
// cycle the classic source cannot reach every site: such reductions never use it.
constexpr double kLargestShare = 0.25;

}  // namespace

bool ClassicSourceIsFaithful(std::int32_t molecules, std::int32_t sitesPerMolecule, std::int64_t target) {
  if (target <= 0) return true;  // nothing is drawn
  const double n = molecules;
  const double s = sitesPerMolecule;
  const double sites = n * s;
  if (static_cast<double>(target) > sites || sitesPerMolecule < 2) return false;
  // Each placed site takes (N + 1)(S + 1) / vacant pairs on average, the pairs with column or row 0
  // and those on reduced sites being discarded.
  const double pairs = (n + 1.0) * (s + 1.0) * (Harmonic(sites) - Harmonic(sites - static_cast<double>(target)));
  const double share = pairs / kPairCycle;
  if (share > kLargestShare) return false;
  const double hitsPerSite = kPairCycle / ((n + 1.0) * (s + 1.0));
  const double deficit = kDeficitScale * share * std::pow(hitsPerSite, -kDeficitPower);
  // The variance of k over one run's molecules is S p q on average and scatters by
  // sqrt(2 S (S - 1) / N) p q from run to run, so a relative shortfall moves the mean of a series of
  // M runs by deficit x sqrt(M N S / (2 (S - 1))) standard errors, whatever the fill p.
  const double shift = deficit * std::sqrt(kSeriesRuns * n * s / (2.0 * (s - 1.0)));
  return shift <= kLargestShift;
}

RandomSourceKind ChooseRandomSource(RandomSourceChoice choice, std::int32_t molecules, std::int32_t sitesPerMolecule,
                                    std::int64_t target) {
  switch (choice) {
    case RandomSourceChoice::kClassic:
      return RandomSourceKind::kClassic;
    case RandomSourceChoice::kPhilox:
      return RandomSourceKind::kPhilox;
    case RandomSourceChoice::kAuto:
      break;
  }
  return ClassicSourceIsFaithful(molecules, sitesPerMolecule, target) ? RandomSourceKind::kClassic
                                                                      : RandomSourceKind::kPhilox;
}

}  // namespace mvsim::random
