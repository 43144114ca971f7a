// SPDX-License-Identifier: GPL-3.0-or-later
// The rule that picks the random source: the classic source on the sizes where series of 1,000 runs
// of it agree with the exact law, the Philox source on the sizes where they were measured not to, and
// a boundary that more molecules or more reduced sites never cross back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "core/random/SourceRule.h"

namespace mvsim {
namespace {

struct SizeCase {
  const char* why;
  std::int32_t molecules;
  std::int32_t branches;
  std::int32_t units;
  double tnRad;
  random::RandomSourceKind expected;
};

std::int64_t TargetOf(std::int32_t molecules, double tnRad) {
  return std::llrint(static_cast<long double>(tnRad) * molecules);
}

// The shifts quoted are those of the variance of k per molecule, in standard errors of a series of
// 1,000 runs, as docs/random-sources.md measures them.
constexpr SizeCase kSizes[] = {
    {"the defaults: compare at M = 1000 agrees", 10000, 2, 2, 2.2, random::RandomSourceKind::kClassic},
    {"the defaults filled up: nothing left to chance", 10000, 2, 2, 4.0, random::RandomSourceKind::kClassic},
    {"10,000 x 120 at 95 %: 1,000 runs agree", 10000, 12, 10, 114.0, random::RandomSourceKind::kClassic},
    {"100,000 x 120 at 50 %: no shortfall in 20 runs", 100000, 12, 10, 60.0, random::RandomSourceKind::kClassic},
    {"100,000 x 120 at 95 %: no shortfall measured", 100000, 12, 10, 114.0, random::RandomSourceKind::kClassic},
    {"1,000,000 x 120 at 50 %: shift about -19", 1000000, 12, 10, 60.0, random::RandomSourceKind::kPhilox},
    {"1,000,000 x 120 at 5 %: inside the bound's margin", 1000000, 12, 10, 6.0, random::RandomSourceKind::kPhilox},
    {"3,000,000 x 120 at 5 %: shift -29", 3000000, 12, 10, 6.0, random::RandomSourceKind::kPhilox},
    {"3,000,000 x 120 at 50 %: shift about -300", 3000000, 12, 10, 60.0, random::RandomSourceKind::kPhilox},
    {"10,000,000 x 4 at 50 %: shift -33", 10000000, 2, 2, 2.0, random::RandomSourceKind::kPhilox},
    {"10,000,000 x 20 at 50 %: shift -69", 10000000, 2, 10, 10.0, random::RandomSourceKind::kPhilox},
    {"10,000,000 x 120 at 0.25 %: shift -57", 10000000, 12, 10, 0.3, random::RandomSourceKind::kPhilox},
    {"10,000,000 x 120 at 1 %: shift -233", 10000000, 12, 10, 1.2, random::RandomSourceKind::kPhilox},
    {"10,000,000 x 120 at 5 %: shift -1210", 10000000, 12, 10, 6.0, random::RandomSourceKind::kPhilox},
    {"10,000,000 x 120 at 50 %: variance 23.0 for 30.0", 10000000, 12, 10, 60.0, random::RandomSourceKind::kPhilox},
    {"10,000,000 x 120 at 92 %: beyond the classic cycle", 10000000, 12, 10, 110.0, random::RandomSourceKind::kPhilox},
    {"10,000,000 x 120 filled up", 10000000, 12, 10, 120.0, random::RandomSourceKind::kPhilox},
};

TEST(SourceRuleTest, PicksTheMeasuredSourceOnBothSidesOfTheBoundary) {
  for (const SizeCase& size : kSizes) {
    SCOPED_TRACE(size.why);
    const std::int32_t sites = size.branches * size.units;
    const std::int64_t target = TargetOf(size.molecules, size.tnRad);
    EXPECT_EQ(random::ClassicSourceIsFaithful(size.molecules, sites, target),
              size.expected == random::RandomSourceKind::kClassic);
    EXPECT_EQ(random::ChooseRandomSource(random::RandomSourceChoice::kAuto, size.molecules, sites, target),
              size.expected);
  }
}

TEST(SourceRuleTest, ForcedSourcesIgnoreTheSize) {
  for (const SizeCase& size : kSizes) {
    SCOPED_TRACE(size.why);
    const std::int32_t sites = size.branches * size.units;
    const std::int64_t target = TargetOf(size.molecules, size.tnRad);
    EXPECT_EQ(random::ChooseRandomSource(random::RandomSourceChoice::kClassic, size.molecules, sites, target),
              random::RandomSourceKind::kClassic);
    EXPECT_EQ(random::ChooseRandomSource(random::RandomSourceChoice::kPhilox, size.molecules, sites, target),
              random::RandomSourceKind::kPhilox);
  }
}

TEST(SourceRuleTest, TargetsWithNothingToPlaceStayClassic) {
  EXPECT_TRUE(random::ClassicSourceIsFaithful(10000000, 120, 0));
  EXPECT_TRUE(random::ClassicSourceIsFaithful(100, 2, -5));
  EXPECT_FALSE(random::ClassicSourceIsFaithful(100, 2, 201));  // more than the table holds: never the classic source
}

constexpr std::int32_t kSitesPerMolecule[] = {2, 3, 4, 6, 10, 20, 40, 60, 90, 120};

// Every molecule count of the window's range on a geometric grid, 100 to 10,000,000.
template <typename Visit>
void ForMoleculeCounts(Visit visit) {
  for (double n = 100.0; n <= 1.0e7 * 1.0001; n *= 1.1)
    visit(static_cast<std::int32_t>(std::lround(std::min(n, 1.0e7))));
}

TEST(SourceRuleTest, MoreMoleculesNeverSwitchBackToClassic) {
  for (const std::int32_t sites : kSitesPerMolecule) {
    for (const double fill : {0.001, 0.01, 0.05, 0.25, 0.5, 0.75, 0.95, 0.999, 1.0}) {
      bool philoxSeen = false;
      ForMoleculeCounts([&](std::int32_t molecules) {
        const std::int64_t target = std::llround(fill * sites * molecules);
        const bool classic = random::ClassicSourceIsFaithful(molecules, sites, target);
        EXPECT_FALSE(philoxSeen && classic) << molecules << " molecules x " << sites << " sites at fill " << fill;
        philoxSeen = philoxSeen || !classic;
      });
    }
  }
}

TEST(SourceRuleTest, MoreReducedSitesNeverSwitchBackToClassic) {
  for (const std::int32_t sites : kSitesPerMolecule) {
    ForMoleculeCounts([&](std::int32_t molecules) {
      const std::int64_t all = std::int64_t{molecules} * sites;
      bool philoxSeen = false;
      // Every target near the full table, where the pairs grow fastest, and a geometric grid below.
      for (std::int64_t target = 1; target <= all; target = target < all - 64 ? target + target / 8 + 1 : target + 1) {
        const bool classic = random::ClassicSourceIsFaithful(molecules, sites, target);
        ASSERT_FALSE(philoxSeen && classic) << molecules << " molecules x " << sites << " sites, target " << target;
        philoxSeen = philoxSeen || !classic;
      }
    });
  }
}

}  // namespace
}  // namespace mvsim
