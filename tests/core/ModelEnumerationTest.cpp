// SPDX-License-Identifier: GPL-3.0-or-later
// The laws of every count under an energy model, in each regime, against an enumeration of every
// state of a few molecules of up to 3 x 3 sites: each state of the whole population weighed as its
// regime says, the shares of every row computed from the state, their mean and variance summed
// directly. Energies up to +-100 kJ/mol; agreement to 1e-9 relative.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/models/ModelLaws.h"
#include "tests/core/LawRows.h"

namespace mvsim::models {
namespace {

struct Case {
  const char* name;
  std::int32_t molecules, branches, units;
  std::int64_t reduced;  // K; for the electrode, the potential below sets the charge instead
  double pairing, interaction, temperature, potential;
  // Below this a sigma (of a share of 1) is the rounding of extended precision: with energies of
  // 100 kJ/mol some rows vary with probabilities of e^-48, variances far below 1e-19 of their mean.
  long double sigmaFloor;
};

// Every row of the laws in one order (LawRows).
std::vector<theory::ShareLaw> Flatten(const ModelLaws& laws) { return testing::LawRows(laws.counts, laws.observables); }

// The population's state: bit m S + b V + u is unit u of branch b of molecule m.
class Population {
 public:
  explicit Population(const Case& c) : c_{c}, sites_{c.branches * c.units} {}

  std::int32_t Sites() const { return sites_; }
  std::int32_t Radicals(std::uint32_t state, std::int32_t m) const {
    return std::popcount((state >> (m * sites_)) & ((1u << sites_) - 1));
  }
  std::int32_t BranchRadicals(std::uint32_t state, std::int32_t m, std::int32_t b) const {
    return std::popcount((state >> (m * sites_ + b * c_.units)) & ((1u << c_.units) - 1));
  }
  // -G / RT of molecule m.
  long double LogWeight(std::uint32_t state, std::int32_t m) const {
    long double pairs = 0;
    for (std::int32_t b = 0; b < c_.branches; ++b) pairs += BranchRadicals(state, m, b) / 2;
    const long double k = Radicals(state, m);
    return (1000.0L * c_.pairing * pairs - 1000.0L * c_.interaction * k * (k - 1) / 2) /
           (kGasConstant * c_.temperature);
  }
  // The shares of one state, in Flatten's order.
  std::vector<long double> Shares(std::uint32_t state) const {
    const std::int32_t n = c_.molecules, b = c_.branches, v = c_.units;
    const std::int32_t mostPairs = b * (v / 2);
    std::vector<long double> molecules(sites_ + 1u, 0), kinds(3, 0), branches(v + 1u, 0), spins(b + 1u, 0),
        pairs(mostPairs + 1u, 0);
    long double allSpins = 0, allPairs = 0;
    for (std::int32_t m = 0; m < n; ++m) {
      std::int32_t s = 0, r = 0;
      for (std::int32_t i = 0; i < b; ++i) {
        const std::int32_t j = BranchRadicals(state, m, i);
        branches[j] += 1.0L / (n * b);
        s += j % 2;
        r += j / 2;
      }
      const std::int32_t k = Radicals(state, m);
      molecules[k] += 1.0L / n;
      kinds[0] += static_cast<long double>(sites_ - k) / (n * sites_);
      kinds[1] += static_cast<long double>(s) / (n * sites_);
      kinds[2] += static_cast<long double>(2 * r) / (n * sites_);
      spins[s] += 1.0L / n;
      pairs[r] += 1.0L / n;
      allSpins += static_cast<long double>(s) / n;
      allPairs += static_cast<long double>(r) / n;
    }
    std::vector<long double> rows = molecules;
    for (const auto* part : {&kinds, &branches, &spins, &pairs}) rows.insert(rows.end(), part->begin(), part->end());
    rows.push_back(allSpins);
    rows.push_back(allPairs);
    return rows;
  }

 private:
  Case c_;
  std::int32_t sites_;
};

// ln of the weight of one state of the population in a regime; -infinity where it cannot occur.
// logSame[k]: ln of one molecule's partition function over its states with k radicals.
long double LogStateWeight(const Population& population, const Case& c, Regime regime, std::uint32_t state,
                           const std::vector<long double>& logSame) {
  const std::int32_t sites = population.Sites();
  const bool chargeFits = std::popcount(state) == c.reduced;
  long double weight = 0;
  switch (regime) {
    case Regime::kNone:
      return chargeFits ? 0 : -INFINITY;
    case Regime::kMolecule: {
      // k as placed (the K-subset is uniform: C(S, k) ways for each molecule), then each molecule's
      // arrangement with Boltzmann weight among those of its own k.
      if (!chargeFits) return -INFINITY;
      for (std::int32_t m = 0; m < c.molecules; ++m) {
        const std::int32_t k = population.Radicals(state, m);
        long double ways = 1;
        for (std::int32_t i = 0; i < k; ++i) ways = ways * (sites - i) / (i + 1);
        weight += std::log(ways) + population.LogWeight(state, m) - logSame[k];
      }
      return weight;
    }
    case Regime::kPopulation:
      if (!chargeFits) return -INFINITY;
      for (std::int32_t m = 0; m < c.molecules; ++m) weight += population.LogWeight(state, m);
      return weight;
    case Regime::kElectrode: {
      const long double drive = kFaraday * (0.0L - c.potential) / (kGasConstant * c.temperature);
      for (std::int32_t m = 0; m < c.molecules; ++m) {
        weight += population.LogWeight(state, m) + drive * population.Radicals(state, m);
      }
      return weight;
    }
  }
  return weight;
}

// The mean and variance of every share over the weighted states, in two passes (no cancellation).
std::vector<theory::ShareLaw> Enumerate(const Case& c, Regime regime) {
  const Population population{c};
  const std::uint32_t states = 1u << (c.molecules * population.Sites());
  std::vector<long double> same(population.Sites() + 1u, 0);
  for (std::uint32_t alone = 0; alone < (1u << population.Sites()); ++alone) {
    same[std::popcount(alone)] += std::exp(population.LogWeight(alone, 0));
  }
  std::vector<long double> logSame;
  for (const long double z : same) logSame.push_back(std::log(z));
  std::vector<long double> logWeights(states);
  long double largest = -INFINITY;
  for (std::uint32_t s = 0; s < states; ++s) {
    logWeights[s] = LogStateWeight(population, c, regime, s, logSame);
    largest = std::max(largest, logWeights[s]);
  }
  long double total = 0;
  for (std::uint32_t s = 0; s < states; ++s) total += std::exp(logWeights[s] - largest);
  std::vector<theory::ShareLaw> laws;
  for (int pass = 0; pass < 2; ++pass) {
    for (std::uint32_t s = 0; s < states; ++s) {
      const long double w = std::exp(logWeights[s] - largest) / total;
      if (w == 0) continue;
      const std::vector<long double> shares = population.Shares(s);
      if (laws.empty()) laws.resize(shares.size());
      for (std::size_t i = 0; i < shares.size(); ++i) {
        if (pass == 0)
          laws[i].mean += w * shares[i];
        else
          laws[i].variance += w * (shares[i] - laws[i].mean) * (shares[i] - laws[i].mean);
      }
    }
  }
  return laws;
}

void ExpectClose(long double expected, long double actual, long double floor, const std::string& what) {
  const long double tolerance = 1e-9L * std::max(std::abs(expected), std::abs(actual)) + floor;
  EXPECT_LE(std::abs(expected - actual), tolerance)
      << what << ": " << static_cast<double>(expected) << " vs " << static_cast<double>(actual);
}

constexpr Case kCases[] = {
    {"two molecules of 3 x 3, pairing and repulsion", 2, 3, 3, 7, 5, 1.5, 298.15, -0.02, 1e-12L},
    {"two molecules of 3 x 3, attraction", 2, 3, 3, 10, -3, 0.5, 310, 0.03, 1e-12L},
    {"three molecules of 2 x 2, anti-pairing", 3, 2, 2, 5, -4, 2, 298.15, 0.01, 1e-12L},
    {"four molecules of one branch of 3, strong energies", 4, 1, 3, 5, 100, -100, 298.15, 0.5, 1e-9L},
    {"two molecules of 2 x 3, opposite strong energies", 2, 2, 3, 7, -100, 100, 250, -2.0, 1e-9L},
    {"three molecules of 1 x 2, no energies", 3, 1, 2, 3, 0, 0, 298.15, 0, 1e-12L},
};

TEST(ModelEnumeration, EveryRegimeMatchesEveryStateOfTinySystems) {
  for (const Case& c : kCases) {
    const PairingModel model{c.pairing, c.interaction};
    const ModelTheory theory{MoleculeShape{c.branches, c.units}, model, c.temperature};
    for (const Regime regime : {Regime::kNone, Regime::kMolecule, Regime::kPopulation, Regime::kElectrode}) {
      SCOPED_TRACE(std::string{c.name} + ", " + std::string{RegimeKeyword(regime)});
      const ModelLaws laws = theory.Laws(regime, RunConditions{c.molecules, c.reduced, c.potential, 0});
      const std::vector<theory::ShareLaw> computed = Flatten(laws);
      const std::vector<theory::ShareLaw> enumerated = Enumerate(c, regime);
      ASSERT_EQ(computed.size(), enumerated.size());
      for (std::size_t i = 0; i < computed.size(); ++i) {
        ExpectClose(enumerated[i].mean, computed[i].mean, 1e-300L, "mean of row " + std::to_string(i));
        ExpectClose(std::sqrt(enumerated[i].variance), std::sqrt(computed[i].variance), c.sigmaFloor,
                    "sigma of row " + std::to_string(i));
      }
    }
  }
}

}  // namespace
}  // namespace mvsim::models
