// SPDX-License-Identifier: GPL-3.0-or-later
// The laws of branches by radicals, molecules by unpaired spins and by radical pairs, and the spins
// and pairs per molecule: against an enumeration of every K-subset of small tables, and for every
// shape the windows allow, distributions that sum to 1 and means that agree with each other.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/theory/ObservableLaws.h"

namespace mvsim::theory {
namespace {

// Exact integer sums of one count over the K-subsets.
struct CountSums {
  std::int64_t sum{0};
  std::int64_t squares{0};
  void Add(std::int64_t count) {
    sum += count;
    squares += count * count;
  }
};

// The counts of one subset, in the order of ObservableLaws: branches by j, molecules by s, molecules
// by r, then the total spins and the total pairs.
struct Counts {
  std::vector<std::int64_t> branches, spins, pairs;
  std::int64_t allSpins{0}, allPairs{0};
};

struct Shape {
  std::int32_t molecules, branches, units;
};

// Index [K]: the sums of every count over all K-subsets, and C(T, K).
struct Enumeration {
  std::vector<std::int64_t> subsets;
  std::vector<std::vector<CountSums>> branches, spins, pairs;
  std::vector<CountSums> allSpins, allPairs;
};

Enumeration Enumerate(const Shape& shape) {
  const std::int32_t perMolecule = shape.branches * shape.units;
  const std::int32_t total = shape.molecules * perMolecule;
  const auto sizes = static_cast<std::size_t>(total) + 1;
  const auto mostPairs = static_cast<std::size_t>(shape.branches * (shape.units / 2));
  Enumeration all{std::vector<std::int64_t>(sizes, 0),
                  std::vector<std::vector<CountSums>>(sizes, std::vector<CountSums>(shape.units + 1u)),
                  std::vector<std::vector<CountSums>>(sizes, std::vector<CountSums>(shape.branches + 1u)),
                  std::vector<std::vector<CountSums>>(sizes, std::vector<CountSums>(mostPairs + 1)),
                  std::vector<CountSums>(sizes),
                  std::vector<CountSums>(sizes)};
  for (std::uint32_t subset = 0; subset < (std::uint32_t{1} << total); ++subset) {
    Counts counts{std::vector<std::int64_t>(shape.units + 1u, 0), std::vector<std::int64_t>(shape.branches + 1u, 0),
                  std::vector<std::int64_t>(mostPairs + 1, 0)};
    for (std::int32_t m = 0; m < shape.molecules; ++m) {
      std::int32_t spins = 0, pairs = 0;
      for (std::int32_t b = 0; b < shape.branches; ++b) {
        const std::int32_t first = m * perMolecule + b * shape.units;
        const int j = std::popcount((subset >> first) & ((std::uint32_t{1} << shape.units) - 1));
        ++counts.branches[j];
        spins += j % 2;
        pairs += j / 2;
      }
      ++counts.spins[spins];
      ++counts.pairs[pairs];
      counts.allSpins += spins;
      counts.allPairs += pairs;
    }
    const auto k = static_cast<std::size_t>(std::popcount(subset));
    ++all.subsets[k];
    for (std::size_t j = 0; j < counts.branches.size(); ++j) all.branches[k][j].Add(counts.branches[j]);
    for (std::size_t s = 0; s < counts.spins.size(); ++s) all.spins[k][s].Add(counts.spins[s]);
    for (std::size_t r = 0; r < counts.pairs.size(); ++r) all.pairs[k][r].Add(counts.pairs[r]);
    all.allSpins[k].Add(counts.allSpins);
    all.allPairs[k].Add(counts.allPairs);
  }
  return all;
}

// The law's mean and variance against the enumeration's, of the count over `denominator`.
void ExpectLaw(const ShareLaw& law, const CountSums& sums, std::int64_t subsets, std::int64_t denominator) {
  const long double mean = static_cast<long double>(sums.sum) / static_cast<long double>(subsets * denominator);
  // C Sum x^2 - (Sum x)^2 is exact in integers for these tables.
  const std::int64_t spread = subsets * sums.squares - sums.sum * sums.sum;
  const long double variance = static_cast<long double>(spread) / static_cast<long double>(subsets) /
                               static_cast<long double>(subsets) / static_cast<long double>(denominator) /
                               static_cast<long double>(denominator);
  EXPECT_NEAR(static_cast<double>(law.mean), static_cast<double>(mean), 1e-15 * std::max(1.0L, mean));
  EXPECT_NEAR(static_cast<double>(law.variance), static_cast<double>(variance), 1e-13 * std::max(1e-3L, variance));
}

TEST(LawsOfObservables, MatchEveryKSubsetOfSmallTables) {
  const Shape kShapes[] = {{3, 2, 2}, {2, 3, 3}, {4, 1, 4}, {2, 2, 4}, {3, 3, 2}, {2, 1, 9}, {1, 3, 5}};
  for (const Shape& shape : kShapes) {
    const Enumeration all = Enumerate(shape);
    const std::int64_t total = std::int64_t{shape.molecules} * shape.branches * shape.units;
    for (std::int64_t k = 0; k <= total; ++k) {
      SCOPED_TRACE("N " + std::to_string(shape.molecules) + ", B " + std::to_string(shape.branches) + ", V " +
                   std::to_string(shape.units) + ", K " + std::to_string(k));
      const ObservableLaws laws = LawsOfObservables({{shape.molecules, shape.branches, shape.units}, k});
      const std::int64_t subsets = all.subsets[k];
      const std::int64_t branches = std::int64_t{shape.molecules} * shape.branches;
      ASSERT_EQ(laws.branchesByRadicals.size(), all.branches[k].size());
      ASSERT_EQ(laws.moleculesByUnpaired.size(), all.spins[k].size());
      ASSERT_EQ(laws.moleculesByPairs.size(), all.pairs[k].size());
      for (std::size_t j = 0; j < all.branches[k].size(); ++j) {
        SCOPED_TRACE("branches with j = " + std::to_string(j));
        ExpectLaw(laws.branchesByRadicals[j], all.branches[k][j], subsets, branches);
      }
      for (std::size_t s = 0; s < all.spins[k].size(); ++s) {
        SCOPED_TRACE("molecules with s = " + std::to_string(s));
        ExpectLaw(laws.moleculesByUnpaired[s], all.spins[k][s], subsets, shape.molecules);
      }
      for (std::size_t r = 0; r < all.pairs[k].size(); ++r) {
        SCOPED_TRACE("molecules with r = " + std::to_string(r));
        ExpectLaw(laws.moleculesByPairs[r], all.pairs[k][r], subsets, shape.molecules);
      }
      {
        SCOPED_TRACE("spins per molecule");
        ExpectLaw(laws.unpairedPerMolecule, all.allSpins[k], subsets, shape.molecules);
      }
      {
        SCOPED_TRACE("pairs per molecule");
        ExpectLaw(laws.pairsPerMolecule, all.allPairs[k], subsets, shape.molecules);
      }
    }
  }
}

// Every shape the windows allow, at a few fillings: each distribution sums to 1 (100 %), its mean
// is the per-molecule mean, and spins plus twice the pairs are the reduced sites per molecule.
TEST(LawsOfObservables, DistributionsSumToOneForEveryShape) {
  for (std::int32_t units = 2; units <= 10; ++units) {
    for (std::int32_t branches = 1; branches <= 12; ++branches) {
      const std::int64_t molecules = 1000;
      const std::int64_t total = molecules * branches * units;
      for (const std::int64_t reduced :
           {std::int64_t{0}, std::int64_t{7}, total / 3, total / 2 + 1, total - 3, total}) {
        SCOPED_TRACE("B " + std::to_string(branches) + ", V " + std::to_string(units) + ", K " +
                     std::to_string(reduced));
        const ObservableLaws laws = LawsOfObservables({{molecules, branches, units}, reduced});
        long double branchSum = 0, spinSum = 0, pairSum = 0, spinMean = 0, pairMean = 0, radicalsPerBranch = 0;
        for (std::size_t j = 0; j < laws.branchesByRadicals.size(); ++j) {
          branchSum += laws.branchesByRadicals[j].mean;
          radicalsPerBranch += static_cast<long double>(j) * laws.branchesByRadicals[j].mean;
        }
        for (std::size_t s = 0; s < laws.moleculesByUnpaired.size(); ++s) {
          spinSum += laws.moleculesByUnpaired[s].mean;
          spinMean += static_cast<long double>(s) * laws.moleculesByUnpaired[s].mean;
        }
        for (std::size_t r = 0; r < laws.moleculesByPairs.size(); ++r) {
          pairSum += laws.moleculesByPairs[r].mean;
          pairMean += static_cast<long double>(r) * laws.moleculesByPairs[r].mean;
        }
        const long double perMolecule = static_cast<long double>(reduced) / molecules;
        EXPECT_NEAR(static_cast<double>(100 * branchSum), 100, 1e-12);
        EXPECT_NEAR(static_cast<double>(100 * spinSum), 100, 1e-12);
        EXPECT_NEAR(static_cast<double>(100 * pairSum), 100, 1e-12);
        EXPECT_NEAR(static_cast<double>(radicalsPerBranch * branches), static_cast<double>(perMolecule), 1e-12);
        EXPECT_NEAR(static_cast<double>(spinMean), static_cast<double>(laws.unpairedPerMolecule.mean), 1e-12);
        EXPECT_NEAR(static_cast<double>(pairMean), static_cast<double>(laws.pairsPerMolecule.mean), 1e-12);
        EXPECT_NEAR(static_cast<double>(laws.unpairedPerMolecule.mean + 2 * laws.pairsPerMolecule.mean),
                    static_cast<double>(perMolecule), 1e-12);
      }
    }
  }
}

}  // namespace
}  // namespace mvsim::theory
