// SPDX-License-Identifier: GPL-3.0-or-later
// The Philox placement against the law it must follow: the reduced sites are a uniform choice of K of
// the N x S sites, so every subset is equally likely, a molecule's pattern of reduced sites follows
// from the hypergeometric law, and different runs share nothing.
#include <gtest/gtest.h>

#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/hypergeometric.hpp>

#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <ostream>
#include <vector>

#include "core/CellTable.h"
#include "core/placement/PackedSites.h"
#include "core/placement/UniformSubset.h"

namespace mvsim {
namespace {

// A table whose site cells are all "0", ready for a placement.
CellTable EmptySites(placement::PlacementGrid grid) {
  CellTable table{grid.molecules + 1, grid.sitesPerMolecule + 1};
  table.ReservePackedRows(grid.molecules);
  return table;
}

// Clears every value bit again, for the next run (mapping a table per run would take longer than
// the placements).
void ClearSites(CellTable& table, placement::PlacementGrid grid) {
  for (std::int32_t row = 1; row <= grid.molecules; ++row) {
    CellTable::Page* page = table.PageAt(static_cast<std::size_t>(row / CellTable::kRowsPerPage));
    std::fill_n(page->value + static_cast<std::size_t>(row % CellTable::kRowsPerPage) * CellTable::kWordsPerRow,
                CellTable::kWordsPerRow, 0u);
  }
}

// The reduced sites of a row, bit c - 1 for column c.
std::uint64_t RowPattern(CellTable& table, std::int32_t row, std::int32_t sitesPerMolecule) {
  const CellTable::Page* page = table.PageAt(static_cast<std::size_t>(row / CellTable::kRowsPerPage));
  const std::uint64_t* words =
      page->value + static_cast<std::size_t>(row % CellTable::kRowsPerPage) * CellTable::kWordsPerRow;
  std::uint64_t pattern = words[0] >> 1;
  if (sitesPerMolecule > 63) pattern |= words[1] << 63;  // only used where S <= 64
  return sitesPerMolecule >= 64 ? pattern : pattern & ((std::uint64_t{1} << sitesPerMolecule) - 1u);
}

std::int64_t ReducedSites(CellTable& table, placement::PlacementGrid grid) {
  const CellTable::RowWords mask = placement::SiteMaskOf(grid.sitesPerMolecule);
  std::int64_t reduced = 0;
  for (std::int32_t row = 1; row <= grid.molecules; ++row) {
    const CellTable::Page* page = table.PageAt(static_cast<std::size_t>(row / CellTable::kRowsPerPage));
    for (int w = 0; w < CellTable::kWordsPerRow; ++w) {
      reduced += std::popcount(
          page->value[static_cast<std::size_t>(row % CellTable::kRowsPerPage) * CellTable::kWordsPerRow + w] &
          mask[static_cast<std::size_t>(w)]);
    }
  }
  return reduced;
}

// The chance that chi-square with `freedom` degrees reaches `statistic`.
double ChiSquarePValue(double statistic, double freedom) {
  return boost::math::cdf(boost::math::complement(boost::math::chi_squared_distribution<double>{freedom}, statistic));
}

// Pearson's statistic of observed counts against expected ones, bins with less than 5 expected pooled
// into one; returns the p-value.
double ChiSquareTest(const std::vector<double>& observed, const std::vector<double>& expected) {
  double statistic = 0;
  double pooledObserved = 0;
  double pooledExpected = 0;
  int bins = 0;
  for (std::size_t i = 0; i < observed.size(); ++i) {
    if (expected[i] < 5) {
      pooledObserved += observed[i];
      pooledExpected += expected[i];
      continue;
    }
    statistic += (observed[i] - expected[i]) * (observed[i] - expected[i]) / expected[i];
    ++bins;
  }
  if (pooledExpected > 0) {
    statistic += (pooledObserved - pooledExpected) * (pooledObserved - pooledExpected) / pooledExpected;
    ++bins;
  }
  return ChiSquarePValue(statistic, bins - 1);
}

random::StreamId StreamOfRun(std::uint64_t run, std::uint64_t seed = 1, std::uint64_t point = 0) {
  return random::StreamId{seed, point, run, 0};
}

// Every subset of a tiny table, over many runs: each of the C(N x S, K) subsets equally often. Blocks
// of one or two molecules put the split over blocks, the independent choices and the corrections in
// every run.
struct TinyCase {
  const char* name;
  placement::PlacementGrid grid;
  std::int64_t target;
  std::int64_t blockSites;
};

void PrintTo(const TinyCase& c, std::ostream* out) { *out << c.name; }

class EverySubset : public ::testing::TestWithParam<TinyCase> {};

TEST_P(EverySubset, IsEquallyLikely) {
  const TinyCase& c = GetParam();
  const int runs = 60000;
  std::map<std::vector<std::uint64_t>, double> seen;
  CellTable table = EmptySites(c.grid);
  for (int run = 0; run < runs; ++run) {
    ClearSites(table, c.grid);
    placement::PlaceUniformSubset(
        table, c.grid, c.target, StreamOfRun(static_cast<std::uint64_t>(run)),
        placement::SubsetOptions{.threads = 0, .action = nullptr, .blockSites = c.blockSites});
    std::vector<std::uint64_t> subset;
    for (std::int32_t row = 1; row <= c.grid.molecules; ++row) {
      subset.push_back(RowPattern(table, row, c.grid.sitesPerMolecule));
    }
    seen[subset] += 1;
  }
  const std::int64_t sites = std::int64_t{c.grid.molecules} * c.grid.sitesPerMolecule;
  const double subsets = std::round(std::exp(std::lgamma(sites + 1.0) - std::lgamma(c.target + 1.0) -
                                             std::lgamma(static_cast<double>(sites - c.target) + 1.0)));
  ASSERT_EQ(static_cast<double>(seen.size()), subsets) << "some subset never came";
  std::vector<double> observed;
  for (const auto& [subset, count] : seen) {
    std::int64_t reduced = 0;
    for (const std::uint64_t pattern : subset) reduced += std::popcount(pattern);
    ASSERT_EQ(reduced, c.target);
    observed.push_back(count);
  }
  EXPECT_GT(ChiSquareTest(observed, std::vector<double>(observed.size(), runs / subsets)), 1e-4);
}

INSTANTIATE_TEST_SUITE_P(UniformSubset, EverySubset,
                         ::testing::Values(TinyCase{"OneBlock", {2, 3}, 3, 0},
                                           TinyCase{"BlocksOfOneMolecule", {4, 2}, 3, 2},
                                           TinyCase{"BlocksOfTwoMolecules", {5, 2}, 6, 4},
                                           TinyCase{"NearlyFull", {4, 3}, 10, 3}, TinyCase{"OneSite", {6, 2}, 1, 2},
                                           TinyCase{"AllButOne", {3, 3}, 8, 6}),
                         [](const auto& testCase) { return std::string{testCase.param.name}; });

// One molecule's pattern at a realistic size: given its k reduced sites, every pattern of k is equally
// likely, and k follows the hypergeometric law. Rows in different blocks, fills on each path of the
// block's filling (few chosen, independent choices, nearly full).
struct PatternCase {
  const char* name;
  placement::PlacementGrid grid;
  std::int64_t target;
};

void PrintTo(const PatternCase& c, std::ostream* out) { *out << c.name; }

class MoleculePattern : public ::testing::TestWithParam<PatternCase> {};

TEST_P(MoleculePattern, FollowsTheHypergeometricLaw) {
  const PatternCase& c = GetParam();
  const int runs = 3000;
  const std::int32_t sites = c.grid.sitesPerMolecule;
  const std::int32_t rows[] = {1, c.grid.molecules / 2, c.grid.molecules};
  std::vector<double> patterns(std::size_t{1} << sites, 0.0);
  CellTable table = EmptySites(c.grid);
  for (int run = 0; run < runs; ++run) {
    ClearSites(table, c.grid);
    placement::PlaceUniformSubset(table, c.grid, c.target, StreamOfRun(static_cast<std::uint64_t>(run), 7));
    ASSERT_EQ(ReducedSites(table, c.grid), c.target);
    for (const std::int32_t row : rows) patterns[RowPattern(table, row, sites)] += 1;
  }
  // A pattern with j reduced sites has the chance C(NS - S, K - j) / C(NS, K) = pdf(j) / C(S, j).
  const auto total = static_cast<std::uint64_t>(std::int64_t{c.grid.molecules} * sites);
  const boost::math::hypergeometric_distribution<double> law{
      static_cast<unsigned>(sites), static_cast<unsigned>(c.target), static_cast<unsigned>(total)};
  std::vector<double> expected;
  for (std::uint64_t pattern = 0; pattern < patterns.size(); ++pattern) {
    const int j = std::popcount(pattern);
    const double ways =
        std::round(std::exp(std::lgamma(sites + 1.0) - std::lgamma(j + 1.0) - std::lgamma(sites - j + 1.0)));
    const bool possible = j <= c.target && sites - j <= static_cast<std::int64_t>(total) - c.target;
    expected.push_back(possible ? runs * 3.0 * boost::math::pdf(law, static_cast<unsigned>(j)) / ways : 0.0);
  }
  EXPECT_GT(ChiSquareTest(patterns, expected), 1e-4);
}

INSTANTIATE_TEST_SUITE_P(UniformSubset, MoleculePattern,
                         ::testing::Values(PatternCase{"Sparse", {40000, 6}, 9000},
                                           PatternCase{"HalfFull", {40000, 6}, 120000},
                                           PatternCase{"ThreeQuarters", {30000, 8}, 180000},
                                           PatternCase{"NearlyFull", {40000, 4}, 155000}),
                         [](const auto& testCase) { return std::string{testCase.param.name}; });

// The bytes depend on the stream only: one thread or two, the same sites.
TEST(UniformSubset, GivesTheSameSitesOnOneThreadAndTwo) {
  const placement::PlacementGrid grid{300000, 120};
  for (const std::int64_t target : {std::int64_t{0}, std::int64_t{1800000}, std::int64_t{18000000},
                                    std::int64_t{33000000}, std::int64_t{36000000}}) {
    CellTable one = EmptySites(grid);
    CellTable two = EmptySites(grid);
    placement::PlaceUniformSubset(one, grid, target, StreamOfRun(3),
                                  placement::SubsetOptions{.threads = 1, .action = nullptr, .blockSites = 0});
    placement::PlaceUniformSubset(two, grid, target, StreamOfRun(3),
                                  placement::SubsetOptions{.threads = 2, .action = nullptr, .blockSites = 0});
    ASSERT_EQ(ReducedSites(one, grid), target);
    for (std::size_t page = 0; page < one.PageCount(); ++page) {
      ASSERT_TRUE(std::equal(one.PageAt(page)->value, one.PageAt(page)->value + CellTable::kWordsPerPage,
                             two.PageAt(page)->value))
          << "target " << target << ", page " << page;
    }
  }
}

// Runs, points and seeds are independent streams: the same cell over consecutive runs, or over two
// points of one run, is uncorrelated.
TEST(UniformSubset, RunsAndPointsAreIndependent) {
  const placement::PlacementGrid grid{1000, 4};
  const std::int64_t target = 2000;  // every cell reduced with chance 1/2
  const int runs = 4000;
  std::vector<double> cellA;
  std::vector<double> cellB;
  CellTable a = EmptySites(grid);
  CellTable b = EmptySites(grid);
  for (int run = 0; run < runs; ++run) {
    ClearSites(a, grid);
    ClearSites(b, grid);
    placement::PlaceUniformSubset(a, grid, target, StreamOfRun(static_cast<std::uint64_t>(run), 5, 0));
    placement::PlaceUniformSubset(b, grid, target, StreamOfRun(static_cast<std::uint64_t>(run), 5, 1));
    cellA.push_back(static_cast<double>(RowPattern(a, 500, 4) & 1u));
    cellB.push_back(static_cast<double>(RowPattern(b, 500, 4) & 1u));
  }
  const auto correlation = [](const std::vector<double>& x, const std::vector<double>& y) {
    const auto n = static_cast<double>(x.size());
    double mx = 0, my = 0;
    for (std::size_t i = 0; i < x.size(); ++i) mx += x[i] / n, my += y[i] / n;
    double sxy = 0, sxx = 0, syy = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
      sxy += (x[i] - mx) * (y[i] - my);
      sxx += (x[i] - mx) * (x[i] - mx);
      syy += (y[i] - my) * (y[i] - my);
    }
    return sxy / std::sqrt(sxx * syy);
  };
  const double bound = 4.0 / std::sqrt(static_cast<double>(runs));
  EXPECT_LT(std::abs(correlation(cellA, cellB)), bound) << "two points of one run";
  const std::vector<double> next(cellA.begin() + 1, cellA.end());
  const std::vector<double> previous(cellA.begin(), cellA.end() - 1);
  EXPECT_LT(std::abs(correlation(previous, next)), bound) << "consecutive runs";
}

}  // namespace
}  // namespace mvsim
