// SPDX-License-Identifier: GPL-3.0-or-later
// The theory of one reduction: every law against an enumeration of all K-subsets of small tables,
// the default table, refusals and conversion errors as the reduction's, the comparison of a series,
// and a long series that agrees with the theory.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/MonteCarlo.h"
#include "core/NumberText.h"
#include "core/Reduction.h"
#include "core/theory/CountLaws.h"
#include "core/theory/Theory.h"
#include "tests/core/TestSupport.h"

namespace mvsim::theory {
namespace {

// Sums over every K-subset of the sites of one count: exact integers.
struct CountSums {
  // Holds the sum of the count x itself. Together with the sum of x squared and the number of
  // subsets it gives both mean and variance, so nothing is rounded while the enumeration runs.
  std::int64_t sum{0};
  std::int64_t squares{0};
};

// Every row's counts summed over all K-subsets, for every K at once: index [K][row].
struct Enumeration {
  std::vector<std::int64_t> subsets;         // C(T, K)
  std::vector<std::vector<CountSums>> rows;  // V x B + 1 molecule counts, then the three site counts
};

// Each value of a T-bit mask is one choice of reduced sites: bit m x V x B + b x V + u stands for
// unit u of branch b of molecule m. The work doubles with each added site, and T must stay below
// 32 for the shift that ends the loop. The largest shapes used here have 18 sites, which is 262144
// masks.
Enumeration Enumerate(std::int32_t molecules, std::int32_t branches, std::int32_t units) {
  const std::int32_t perMolecule = branches * units;
  const std::int32_t total = molecules * perMolecule;
  // A molecule has 0 to V x B reduced sites, which takes V x B + 1 rows; the three site counts
  // make it V x B + 4.
  const auto rowCount = static_cast<std::size_t>(perMolecule) + 4;
  Enumeration all{
      std::vector<std::int64_t>(static_cast<std::size_t>(total) + 1, 0),
      std::vector<std::vector<CountSums>>(static_cast<std::size_t>(total) + 1, std::vector<CountSums>(rowCount))};
  std::vector<std::int64_t> counts(rowCount);
  for (std::uint32_t subset = 0; subset < (std::uint32_t{1} << total); ++subset) {
    // The buffer is shared by all subsets to spare an allocation per mask, so it has to be zeroed
    // before each one is counted.
    std::fill(counts.begin(), counts.end(), 0);
    for (std::int32_t m = 0; m < molecules; ++m) {
      std::int32_t reducedInMolecule = 0;
      for (std::int32_t b = 0; b < branches; ++b) {
        const std::int32_t first = m * perMolecule + b * units;
        // Shifts the branch's bits to the bottom and masks off the rest. With V = 2, first = 2 and
        // subset 1101 in binary, 11 is left and s = 2.
        const int s = std::popcount((subset >> first) & ((std::uint32_t{1} << units) - 1));
        reducedInMolecule += s;
        // The three site rows split the branch's V sites: not reduced, the odd reduced one left
        // over, and those in pairs. For V = 4 and s = 3 they gain 1, 1 and 2, which is V again.
        counts[perMolecule + 1] += units - s;
        counts[perMolecule + 2] += s % 2;
        counts[perMolecule + 3] += 2 * (s / 2);
      }
      // The index is at most V x B, so a molecule count never lands in the site rows that start at
      // V x B + 1.
      ++counts[reducedInMolecule];
    }
    // One pass over the masks serves every K: the number of set bits picks the table that this
    // subset is added to.
    const auto reduced = static_cast<std::size_t>(std::popcount(subset));
    ++all.subsets[reduced];
    for (std::size_t row = 0; row < rowCount; ++row) {
      all.rows[reduced][row].sum += counts[row];
      // The square is taken of the whole table's count for this subset, not molecule by molecule,
      // so the correlation between molecules that share a fixed K enters the variance.
      all.rows[reduced][row].squares += counts[row] * counts[row];
    }
  }
  return all;
}

// |actual - exact| within `relative` of exact; an exact 0 must come out as 0.
void ExpectClose(long double actual, long double exact, long double relative, const char* what) {
  if (exact == 0) {
    EXPECT_EQ(actual, 0) << what;
  } else {
    EXPECT_LE(std::fabs(actual - exact), relative * std::fabs(exact))
        << what << ": " << static_cast<double>(actual) << " against " << static_cast<double>(exact);
  }
}

TEST(LawsOfCounts, MatchEveryKSubsetOfSmallTables) {
  struct Shape {
    std::int32_t molecules, branches, units;
  };
  // Single molecules and single branches (no second group), two and more of each, odd and even V.
  constexpr Shape kShapes[] = {{1, 1, 3}, {1, 2, 2}, {2, 1, 2}, {2, 2, 2}, {3, 1, 4}, {3, 2, 2}, {4, 1, 3},
                               {2, 2, 3}, {5, 1, 2}, {7, 1, 2}, {2, 1, 7}, {4, 2, 2}, {2, 3, 3}, {3, 3, 2}};
  for (const Shape& shape : kShapes) {
    const Enumeration all = Enumerate(shape.molecules, shape.branches, shape.units);
    const std::int32_t perMolecule = shape.branches * shape.units;
    const std::int32_t total = shape.molecules * perMolecule;
    // Both ends are included. At K = 0 and K = T there is a single subset, so every variance is
    // exactly 0 and the law has to return exactly 0 as well.
    for (std::int32_t reduced = 0; reduced <= total; ++reduced) {
      SCOPED_TRACE("N " + std::to_string(shape.molecules) + ", B " + std::to_string(shape.branches) + ", V " +
                   std::to_string(shape.units) + ", K " + std::to_string(reduced));
      const CountLaws laws = LawsOfCounts({{shape.molecules, shape.branches, shape.units}, reduced});
      ASSERT_EQ(laws.molecules.size(), static_cast<std::size_t>(perMolecule) + 1);
      const std::int64_t subsets = all.subsets[static_cast<std::size_t>(reduced)];
      for (std::size_t row = 0; row < all.rows[0].size(); ++row) {
        const bool molecular = row <= static_cast<std::size_t>(perMolecule);
        // Rows V x B + 1 to V x B + 3 map to branchSites 0 to 2, so the laws must keep the order
        // in which Enumerate fills its site counts.
        const ShareLaw& law = molecular ? laws.molecules[row] : laws.branchSites[row - perMolecule - 1];
        const CountSums& sums = all.rows[static_cast<std::size_t>(reduced)][row];
        // The share's mean and variance as exact ratios of integers, rounded once.
        const auto unit = static_cast<long double>(molecular ? shape.molecules : total);
        // Molecule rows are shares of the N molecules, site rows shares of all T sites, hence the
        // two values of unit.
        const long double mean = static_cast<long double>(sums.sum) / (static_cast<long double>(subsets) * unit);
        // This is subsets squared times the variance of the count, still an integer. For N 2, B 1,
        // V 2, K 2, the molecules with one reduced site number 2 in four subsets and 0 in two: sum
        // 8, squares 16, spread 6 x 16 - 64 = 32. The variance of the share is then 32 / (36 x 4)
        // = 2/9. At 18 sites the products stay below 1e12, far inside 64 bits.
        const std::int64_t spread = subsets * sums.squares - sums.sum * sums.sum;
        const long double variance =
            static_cast<long double>(spread) /
            (static_cast<long double>(subsets) * static_cast<long double>(subsets) * unit * unit);
        ExpectClose(law.mean, mean, 1e-15L, "mean");
        ExpectClose(law.variance, variance, 1e-13L, "variance");
      }
    }
  }
}

TEST(LawsOfCounts, RejectsSizesWithoutSitesOrWithMoreReducedSitesThanSites) {
  EXPECT_THROW(LawsOfCounts({{0, 1, 2}, 0}), std::invalid_argument);
  // Two molecules of one branch with two units have 4 sites, so 5 is the first K too many.
  EXPECT_THROW(LawsOfCounts({{2, 1, 2}, 5}), std::invalid_argument);
  EXPECT_THROW(LawsOfCounts({{2, 1, 2}, -1}), std::invalid_argument);
}

struct DefaultRow {
  const char* label;
  double expected;
  double sigma;
};

TEST(ExpectedAbundances, TheDefaultTableToTenDigits) {
  // N 10000, B 2, V 2, TN_Rad 2.2: 22000 of 40000 sites reduced.
  constexpr DefaultRow kRows[] = {
      {"PtCl2bpy-(MV2+)4(MV+d)0", 4.099873217, 0.1763537240}, {"PtCl2bpy-(MV2+)3(MV+d)1", 20.04716581, 0.3190956753},
      {"PtCl2bpy-(MV2+)2(MV+d)2", 36.75555067, 0.4764515350}, {"PtCl2bpy-(MV2+)1(MV+d)3", 29.94790835, 0.3896246978},
      {"PtCl2bpy-(MV2+)0(MV+d)4", 9.149501945, 0.2360657539}, {"Non-reduced MV2+", 45, 0},
      {"Monoradical MV+d", 24.75061877, 0.1750110277},        {"Diradical (MV+d)2 / 2", 30.24938123, 0.1750110277},
  };
  const Expectation theory = ExpectedAbundances({10000, 2, 2}, "2.2");
  ASSERT_FALSE(theory.refusal);
  ASSERT_EQ(theory.rows.size(), std::size(kRows));
  for (std::size_t i = 0; i < std::size(kRows); ++i) {
    SCOPED_TRACE(kRows[i].label);
    EXPECT_EQ(theory.rows[i].label, kRows[i].label);
    // Ten significant digits leave a relative rounding error of at most 5e-10, and the margin is
    // just above that. It scales with the value, so the row whose sigma is 0 has to match exactly.
    EXPECT_NEAR(theory.rows[i].expectedPercent, kRows[i].expected, 0.6e-9 * kRows[i].expected);
    EXPECT_NEAR(theory.rows[i].sigmaPercent, kRows[i].sigma, 0.6e-9 * kRows[i].sigma);
  }
  // Exactly 18000 of 40000 sites are never reduced, in every run.
  EXPECT_EQ(theory.rows[5].expectedPercent, 45);
  EXPECT_EQ(theory.rows[5].sigmaPercent, 0);
}

TEST(ExpectedAbundances, SigmaOfAMoleculeIsNotTheBinomialOne) {
  // Counting the molecules of one species over independent molecules would give sqrt(p (1 - p) / N).
  const Expectation theory = ExpectedAbundances({10000, 2, 2}, "2.2");
  const double p = theory.rows[2].expectedPercent / 100;
  const double binomial = 100 * std::sqrt(p * (1 - p) / 10000);
  // The fixed total of reduced sites ties the molecules together and narrows the spread: about
  // 0.4821 for the binomial against 0.4765 here, a ratio near 1.012. The factor 1.01 keeps a mere
  // rounding difference from passing.
  EXPECT_GT(binomial, 1.01 * theory.rows[2].sigmaPercent);
}

TEST(ExpectedAbundances, TargetsRoundLikeTheReduction) {
  struct Case {
    const char* name;
    std::int32_t molecules, branches, units;
    const char* tnRad;
    double nonReducedPercent;
  };
  // "0.004" gives 0.4 of a site and rounds to none, while "12" fills all 12 sites of each
  // molecule. In the tie, rounding up to 253 would leave 50 sites instead of 51 and fail the
  // comparison.
  const Case kCases[] = {
      // 2.5 x 101 = 252.5 rounds to even: 252 of the 303 sites.
      {"ties to even", 101, 1, 3, "2.5", 100.0 * (303 - 252) / 303},
      {"no reduced site", 100, 1, 2, "0", 100},
      {"below half a site", 100, 1, 2, "0.004", 100},
      {"every site", 100, 3, 4, "12", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Expectation theory = ExpectedAbundances({c.molecules, c.branches, c.units}, c.tnRad);
    ASSERT_FALSE(theory.refusal);
    // The molecule rows take indices 0 to V x B, so the non-reduced sites come right after them.
    const std::size_t nonReduced = static_cast<std::size_t>(c.branches * c.units) + 1;
    EXPECT_DOUBLE_EQ(theory.rows[nonReduced].expectedPercent, c.nonReducedPercent);
    for (const ExpectedSpecies& row : theory.rows) EXPECT_GE(row.expectedPercent, 0) << row.label;
  }
  // With no site or every site reduced, one species is all there is and nothing varies.
  const Expectation full = ExpectedAbundances({100, 3, 4}, "12");
  EXPECT_EQ(full.rows[12].expectedPercent, 100);
  for (const ExpectedSpecies& row : full.rows) EXPECT_EQ(row.sigmaPercent, 0) << row.label;
}

TEST(ExpectedAbundances, RefusesAndFailsAsTheReductionDoes) {
  struct Case {
    const char* tnRad;
    const char* refusal;
  };
  // A molecule has 2 x 2 = 4 sites: "4" fills the table and is still accepted, "4.1" is not. A
  // null refusal marks the accepted case.
  const Case kCases[] = {{"4.1", kRefusalAboveTotal}, {"-0.5", kRefusalNegative}, {"4", nullptr}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.tnRad);
    const Expectation theory = ExpectedAbundances({10000, 2, 2}, c.tnRad);
    if (c.refusal == nullptr) {
      EXPECT_FALSE(theory.refusal);
      // Five molecule rows, for 0 to 4 reduced sites, and three site rows.
      EXPECT_EQ(theory.rows.size(), 8u);
    } else {
      EXPECT_EQ(theory.refusal, c.refusal);
      EXPECT_TRUE(theory.rows.empty());
    }
  }
  try {
    ExpectedAbundances({10000, 2, 2}, "2.2x");
    FAIL() << "no conversion error";
  } catch (const ConversionError& e) {
    EXPECT_EQ(e.Text(), "2.2x");
  }
  // A TN_Rad out of range comes back as a refusal in the result, but a shape out of range throws.
  // Each of these three calls has one size out of range.
  EXPECT_THROW(ExpectedAbundances({99, 2, 2}, "2.2"), std::invalid_argument);
  EXPECT_THROW(ExpectedAbundances({10000, 13, 2}, "2.2"), std::invalid_argument);
  EXPECT_THROW(ExpectedAbundances({10000, 2, 1}, "2.2"), std::invalid_argument);
}

TEST(ExpectedAbundances, FollowsTheDecimalSeparator) {
  SetDecimalSeparator(',');
  const Expectation comma = ExpectedAbundances({10000, 2, 2}, "2,2");
  EXPECT_THROW(ExpectedAbundances({10000, 2, 2}, "2.2"), ConversionError);
  // The separator stays set between calls, so the point has to be back before "2.2" is read here
  // and in the tests that run later in the same process.
  SetDecimalSeparator('.');
  const Expectation point = ExpectedAbundances({10000, 2, 2}, "2.2");
  ASSERT_EQ(comma.rows.size(), point.rows.size());
  for (std::size_t i = 0; i < point.rows.size(); ++i) {
    EXPECT_EQ(comma.rows[i].expectedPercent, point.rows[i].expectedPercent);
  }
}

TEST(Compare, ZScoresOfTheSeriesMeansAgainstTheTheory) {
  Expectation theory;
  theory.rows = {{"a", 40, 2}, {"b", 45, 0}, {"c", 15, 0.5}};
  const std::vector<RowStatistics> series = {{"a", 40.5, 2.1}, {"b", 45, 0}, {"c", 14.9, 0.4}};
  // With 100 runs the standard error of a mean is a tenth of sigma. The score uses the theory's
  // sigma: the series' own 2.1 would give row "a" about 2.38 instead of 2.5.
  const std::vector<ComparedSpecies> compared = Compare(series, theory, 100);
  ASSERT_EQ(compared.size(), 3u);
  EXPECT_EQ(compared[0].label, "a");
  EXPECT_EQ(compared[0].meanPercent, 40.5);
  EXPECT_EQ(compared[0].sigmaPercent, 2.1);
  EXPECT_EQ(compared[0].expectedPercent, 40);
  EXPECT_EQ(compared[0].expectedSigmaPercent, 2);
  EXPECT_DOUBLE_EQ(*compared[0].z, 2.5);   // 0.5 / (2 / 10)
  EXPECT_FALSE(compared[1].z);             // nothing varies, nothing to score
  EXPECT_NEAR(*compared[2].z, -2, 1e-12);  // -0.1 / (0.5 / 10)

  EXPECT_THROW(Compare({{"a", 40, 2}}, theory, 100), std::invalid_argument);
  // The row count is right, but "x" stands where the theory has "b": rows are matched by label as
  // well as by number.
  EXPECT_THROW(Compare({{"a", 40, 2}, {"x", 45, 0}, {"c", 15, 0.5}}, theory, 100), std::invalid_argument);
  EXPECT_THROW(Compare(series, theory, 0), std::invalid_argument);
}

TEST(Compare, ALongDefaultSeriesAgreesWithTheTheory) {
  SimulationState state;
  testing::RecordingView view;
  SimulationParameters parameters;
  parameters.SamplingPoints = 1000;
  // Only the number of runs is set, so the default parameters have to describe the same table as
  // the theory below: 10000 molecules, 2 x 2 sites, TN_Rad 2.2.
  ApplyMonteCarlo(state, parameters, view);
  const std::vector<ComparedSpecies> compared =
      Compare(state.seriesStatistics, ExpectedAbundances({10000, 2, 2}, "2.2"), 1000);
  ASSERT_EQ(compared.size(), 8u);
  for (const ComparedSpecies& row : compared) {
    SCOPED_TRACE(row.label);
    // The number of non-reduced sites is the same in every run, so its sigma is 0 and there is no
    // score to check.
    if (row.label == "Non-reduced MV2+") {
      EXPECT_FALSE(row.z);
      continue;
    }
    ASSERT_TRUE(row.z);
    // A normally distributed score passes 4 in size about once in 16000 draws, so chance alone
    // rarely fails one of the seven scored rows.
    EXPECT_LT(std::fabs(*row.z), 4);
    // The spread of the runs is the theory's too, within what 1000 runs can tell (about 2 %).
    EXPECT_NEAR(row.sigmaPercent, row.expectedSigmaPercent, 0.1 * row.expectedSigmaPercent);
  }
}

}  // namespace
}  // namespace mvsim::theory
