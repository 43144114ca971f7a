// SPDX-License-Identifier: GPL-3.0-or-later
// Every quantity as rows: the statistics of a series from the integer counts of its runs, and seeded
// series of both random sources against the exact theory of every row.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/MonteCarlo.h"
#include "core/theory/Quantities.h"
#include "tests/core/TestSupport.h"

namespace mvsim::theory {
namespace {

// Three runs of 8 molecules of one branch of two sites whose counts are known by hand.
TEST(MeasuredQuantities, DivideExactIntegerSumsOnce) {
  std::vector<placement::SiteCounts> runs;
  for (const std::int64_t oneSite : {1, 2, 3}) {
    placement::SiteCounts run = placement::EmptySiteCounts(2, 1);
    run.moleculesBySites = {7 - oneSite, oneSite, 1};  // 8 molecules, K = oneSite + 2
    run.nonReduced = 16 - oneSite - 2;
    run.monoradical = oneSite;
    run.diradical = 2;
    run.branchesByRadicals = run.moleculesBySites;
    run.moleculesByUnpaired = {8 - oneSite, oneSite};
    run.moleculesByPairs = {7, 1};
    runs.push_back(run);
  }
  const std::vector<MeasuredRow> rows = MeasuredQuantities(runs, {8, 1, 2});
  // k = 0, 1, 2; three site kinds; j = 0, 1, 2; s = 0, 1; spins per molecule; r = 0, 1; pairs per molecule.
  ASSERT_EQ(rows.size(), 3u + 3 + 3 + 2 + 1 + 2 + 1);
  // Molecules with one reduced site: 1, 2, 3 of 8, mean 25 %, sigma one molecule (12.5 %).
  EXPECT_EQ(rows[1].mean, 25);
  EXPECT_EQ(rows[1].sigma, 12.5);
  EXPECT_DOUBLE_EQ(rows[1].sem, 12.5 / std::sqrt(3.0));
  // Molecules with two: 1 of 8 in every run, exactly.
  EXPECT_EQ(rows[2].mean, 12.5);
  EXPECT_EQ(rows[2].sigma, 0);
  // Diradical sites: 2 of 16 in every run; non-reduced 13, 12, 11 of 16.
  EXPECT_EQ(rows[5].mean, 12.5);
  EXPECT_EQ(rows[5].sigma, 0);
  EXPECT_EQ(rows[3].mean, 75);
  EXPECT_EQ(rows[3].sigma, 6.25);
  // Spins per molecule: 1/8, 2/8, 3/8, mean 0.25, sigma 0.125; pairs per molecule 1/8 always.
  EXPECT_EQ(rows[11].mean, 0.25);
  EXPECT_EQ(rows[11].sigma, 0.125);
  EXPECT_EQ(rows[14].mean, 0.125);
  EXPECT_EQ(rows[14].sigma, 0);
  // Molecules with one unpaired spin: the same 1, 2, 3 of 8.
  EXPECT_EQ(rows[10].mean, 25);
  EXPECT_EQ(rows[10].sigma, 12.5);

  runs[0].branchesByRadicals.push_back(0);
  EXPECT_THROW(MeasuredQuantities(runs, {8, 1, 2}), std::invalid_argument);
  EXPECT_THROW(MeasuredQuantities({}, {8, 1, 2}), std::invalid_argument);
}

// The rows of the expectation in order, with their quantities, classes and denominators named.
TEST(ExpectedQuantities, ListTheRunTableRowsFirstThenTheNewOnes) {
  const QuantityExpectation expectation = ExpectedQuantities({10000, 4, 3}, "5");
  ASSERT_FALSE(expectation.refusal);
  const std::size_t sites = 13, kinds = 3, branches = 4, spins = 5, pairs = 5;
  ASSERT_EQ(expectation.rows.size(), sites + kinds + branches + spins + 1 + pairs + 1);
  EXPECT_EQ(expectation.rows[0].label, "PtCl2bpy-(MV2+)12(MV+d)0");
  EXPECT_EQ(expectation.rows[13].label, "Non-reduced MV2+");
  EXPECT_EQ(expectation.rows[13].classNumber, 0);
  EXPECT_EQ(DenominatorName(expectation.rows[13].quantity), "sites");
  EXPECT_EQ(expectation.rows[16].label, "Branches with 0 radicals (% of branches)");
  EXPECT_EQ(expectation.rows[17].label, "Branches with 1 radical (% of branches)");
  EXPECT_EQ(QuantityName(expectation.rows[17].quantity), "branches_by_radicals");
  EXPECT_EQ(expectation.rows[21].label, "Molecules with 1 unpaired spin (% of molecules)");
  EXPECT_EQ(expectation.rows[25].label, "Unpaired spins per molecule (mean over molecules)");
  EXPECT_FALSE(expectation.rows[25].classNumber);
  EXPECT_EQ(UnitName(expectation.rows[25].quantity), "per_molecule");
  EXPECT_EQ(expectation.rows[31].label, "Radical pairs per molecule (mean over molecules)");
  // Five electrons on 40000 sites of 10000 molecules: 1.25 per branch.
  EXPECT_NEAR(expectation.rows[25].expected + 2 * expectation.rows[31].expected, 5, 1e-13);

  EXPECT_TRUE(ExpectedQuantities({100, 2, 2}, "4.1").refusal);
}

// The rows without their values are those of the expectation, for every shape: what files of these
// rows are checked against.
TEST(QuantityRowsOf, AreTheRowsOfTheExpectationOfEveryShape) {
  for (std::int32_t branches = 1; branches <= kMaxBranches; ++branches) {
    for (std::int32_t units = kMinUnits; units <= kMaxUnits; ++units) {
      SCOPED_TRACE(std::to_string(branches) + " branches of " + std::to_string(units) + " units");
      const std::vector<QuantityRow> rows = QuantityRowsOf(branches, units);
      const QuantityExpectation expectation = ExpectedQuantities({100, branches, units}, "1");
      ASSERT_EQ(rows.size(), expectation.rows.size());
      for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].quantity, expectation.rows[i].quantity);
        EXPECT_EQ(rows[i].classNumber, expectation.rows[i].classNumber);
        EXPECT_EQ(rows[i].label, expectation.rows[i].label);
        EXPECT_EQ(rows[i].expected, 0);
      }
    }
  }
}

// Seeded series against the theory of every row: |z| below 4.5 for all of them (about 1 in 150,000
// for one row), and what cannot vary comes out exact.
TEST(CompareQuantities, SeededSeriesAgreeWithTheTheory) {
  struct Case {
    std::int32_t molecules, branches, units;
    const char* electrons;
    std::int32_t samples;
    random::RandomSourceChoice source;
  };
  const Case kCases[] = {
      {1000, 4, 3, "5", 400, random::RandomSourceChoice::kPhilox},
      {500, 3, 5, "7.3", 400, random::RandomSourceChoice::kClassic},
      {300, 12, 10, "60", 100, random::RandomSourceChoice::kPhilox},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.electrons);
    SimulationParameters parameters = ParametersFor(c.molecules, c.branches, c.units, c.electrons, c.samples);
    parameters.source = c.source;
    SimulationState state;
    SeedRandomSources(state, 11);
    testing::RecordingView view;
    ApplyMonteCarlo(state, parameters, view);
    ASSERT_EQ(state.seriesCounts.size(), static_cast<std::size_t>(c.samples));
    for (const placement::SiteCounts& run : state.seriesCounts) {
      std::int64_t branches = 0, reduced = 0;
      for (std::size_t j = 0; j < run.branchesByRadicals.size(); ++j) {
        branches += run.branchesByRadicals[j];
        reduced += static_cast<std::int64_t>(j) * run.branchesByRadicals[j];
      }
      EXPECT_EQ(branches, std::int64_t{c.molecules} * c.branches);
      EXPECT_EQ(reduced, std::int64_t{c.molecules} * c.branches * c.units - run.nonReduced);
    }
    const QuantityExpectation expectation = ExpectedQuantities({c.molecules, c.branches, c.units}, c.electrons);
    const auto rows = CompareQuantities(expectation, state.seriesCounts, {c.molecules, c.branches, c.units});
    for (const ComparedQuantity& row : rows) {
      SCOPED_TRACE(row.expected.label);
      ASSERT_TRUE(row.measured);
      if (row.z) {
        EXPECT_LT(std::fabs(*row.z), 4.5);
      } else {
        EXPECT_EQ(row.measured->sigma, 0);
        EXPECT_EQ(row.measured->mean, row.expected.expected);
      }
    }
  }
}

}  // namespace
}  // namespace mvsim::theory
