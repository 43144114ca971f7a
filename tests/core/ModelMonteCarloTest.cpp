// SPDX-License-Identifier: GPL-3.0-or-later
// The Monte Carlo of the energy models against their exact theory: for a table of cases in every
// regime, M = 1000 runs from fixed seeds, and every row's z = (mean - expected) / (sigma / sqrt M)
// within 4. And the same seed gives the same runs.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/models/ModelMonteCarlo.h"
#include "core/theory/Quantities.h"

namespace mvsim::models {
namespace {

// Draws series of runs from a ModelSampler and holds them against what is known without sampling.
// The first test builds ModelTheory's laws from the same shape, model, temperature and run
// conditions as its sampler, and CompareQuantities joins the two into rows. The other tests build
// their samplers directly: one repeats a series from equal and unequal seeds, the other checks at
// which size a sampler goes over to a chain. All randomness enters through a seed or a stream
// given by the test, so results do not vary between executions.
struct Case {
  const char* name;
  Regime regime;
  std::int32_t molecules, branches, units;
  std::int64_t reduced;
  double pairing, interaction, potential;
  std::uint32_t seed;
};

// The electrode rows set a potential and leave reduced at 0; the other rows do the reverse. "Past
// half filling" holds 450 of 100 x 3 x 2 = 600 units.
constexpr Case kCases[] = {
    {"as placed", Regime::kNone, 200, 3, 3, 500, 8, 2, 0, 11},
    {"within molecules, pairing", Regime::kMolecule, 200, 3, 3, 500, 8, 2, 0, 12},
    {"within molecules, anti-pairing", Regime::kMolecule, 150, 2, 4, 700, -5, 0, 0, 13},
    {"population, repulsion", Regime::kPopulation, 120, 2, 3, 300, 4, 3, 0, 14},
    {"population, past half filling", Regime::kPopulation, 100, 3, 2, 450, 6, -1, 0, 15},
    {"electrode", Regime::kElectrode, 300, 2, 3, 0, 6, 1.5, -0.02, 16},
    {"electrode, strong pairing", Regime::kElectrode, 200, 1, 4, 0, 40, 0, 0.15, 17},
};

TEST(ModelMonteCarlo, RunsAgreeWithTheExactTheory) {
  constexpr std::int32_t kSamples = 1000;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const MoleculeShape shape{c.branches, c.units};
    const PairingModel model{c.pairing, c.interaction};
    const RunConditions run{c.molecules, c.reduced, c.potential, 0};
    const ModelLaws laws = ModelTheory{shape, model, kRoomTemperature}.Laws(c.regime, run);
    const theory::QuantityExpectation expectation{
        std::nullopt, theory::QuantityRows(laws.counts, laws.observables, c.branches, c.units)};
    const ModelSampler sampler{shape, model, kRoomTemperature, c.regime, run};
    const std::vector<placement::SiteCounts> runs = ModelSeries(sampler, kSamples, c.seed);
    std::int32_t compared = 0;
    for (const theory::ComparedQuantity& row :
         theory::CompareQuantities(expectation, runs, {c.molecules, c.branches, c.units})) {
      // Rows without a z are skipped, so they must not count as compared.
      if (!row.z) continue;
      ++compared;
      EXPECT_LT(std::abs(*row.z), 4) << row.expected.label << ": mean " << row.measured->mean << ", expected "
                                     << row.expected.expected;
    }
    // Guards against an empty pass: were nearly all rows without a z, the loop above would check
    // almost nothing.
    EXPECT_GT(compared, 10);
  }
}

TEST(ModelMonteCarlo, TheSameSeedGivesTheSameRuns) {
  const MoleculeShape shape{2, 3};
  const PairingModel model{5, 1};
  for (const Regime regime : {Regime::kMolecule, Regime::kPopulation, Regime::kElectrode}) {
    const ModelSampler sampler{shape, model, kRoomTemperature, regime, RunConditions{100, 250, 0, 0}};
    const std::vector<placement::SiteCounts> first = ModelSeries(sampler, 3, 7), again = ModelSeries(sampler, 3, 7),
                                             other = ModelSeries(sampler, 3, 8);
    for (std::size_t i = 0; i < first.size(); ++i) {
      EXPECT_EQ(first[i].branchesByRadicals, again[i].branchesByRadicals);
      EXPECT_EQ(first[i].moleculesBySites, again[i].moleculesBySites);
    }
    // Two seeds can give equal counts by chance, so this holds for the fixed seeds 7 and 8, not
    // for every pair.
    EXPECT_NE(first[0].branchesByRadicals, other[0].branchesByRadicals);
  }
}

// The exact table wherever it fits; beyond, the largest population too is drawn, by the chain.
TEST(ModelMonteCarlo, APopulationTooLargeToDrawExactlyIsDrawnByItsChain) {
  const auto sampler = [](std::int64_t molecules, std::int64_t reduced) {
    return ModelSampler{MoleculeShape{12, 10}, PairingModel{5, 1}, kRoomTemperature, Regime::kPopulation,
                        RunConditions{molecules, reduced, 0, 0}};
  };
  // 100 molecules of 12 x 10 units make 12000 sites; the next line has 1.2 billion, exactly half
  // of them reduced.
  EXPECT_FALSE(sampler(100, 5000).UsesChain());
  EXPECT_TRUE(sampler(10000000, 600000000).UsesChain());
  random::PhiloxStream stream{random::StreamId{1, 0, 0, 0}};
  // A sampler that uses its chain refuses a single Draw, so callers have to ask UsesChain first.
  EXPECT_THROW(sampler(10000000, 600000000).Draw(stream), std::logic_error);
}

}  // namespace
}  // namespace mvsim::models
