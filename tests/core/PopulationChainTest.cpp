// SPDX-License-Identifier: GPL-3.0-or-later
// The population's chain: its move keeps the canonical law in detailed balance (every state of a tiny
// population enumerated), its runs agree with the exact law where both exist and with the theory
// where only the chain can draw, and the autocorrelation it reports is the one a chain of known
// autocorrelation has.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/models/Autocorrelation.h"
#include "core/models/ModelMonteCarlo.h"
#include "core/models/PopulationChain.h"
#include "core/theory/Quantities.h"

namespace mvsim::models {
namespace {

using State = std::vector<std::uint8_t>;

// Every state of N molecules of at most S radicals, K in all.
std::vector<State> States(std::int32_t molecules, std::int32_t sites, std::int32_t reduced) {
  std::vector<State> states;
  State state(static_cast<std::size_t>(molecules), 0);
  const auto fill = [&](auto&& self, std::size_t i, std::int32_t left) -> void {
    if (i + 1 == state.size()) {
      if (left <= sites) {
        state[i] = static_cast<std::uint8_t>(left);
        states.push_back(state);
      }
      return;
    }
    for (std::int32_t k = 0; k <= std::min(left, sites); ++k) {
      state[i] = static_cast<std::uint8_t>(k);
      self(self, i + 1, left - k);
    }
  };
  fill(fill, 0, reduced);
  return states;
}

// A state as one number, its k as the digits in base S + 1.
std::int64_t Code(const State& state, std::int32_t sites) {
  std::int64_t code = 0;
  for (const std::uint8_t k : state) code = code * (sites + 1) + k;
  return code;
}

// The move from every state of a tiny population, each pair (i, j) taken with probability 1 / (N (N - 1))
// and each split at the middle of its share of [0, 1): the chain's own code gives the transitions.
TEST(PopulationChain, TheMoveIsInDetailedBalanceWithTheCanonicalLaw) {
  struct Tiny {
    MoleculeShape shape;
    std::int32_t molecules, reduced;
    double pairing, interaction;
  };
  for (const Tiny& tiny : {Tiny{{2, 2}, 3, 5, 6, 1.5}, Tiny{{1, 3}, 4, 6, -4, 3}, Tiny{{3, 2}, 3, 7, 20, -2}}) {
    SCOPED_TRACE(std::to_string(tiny.molecules) + " molecules, K = " + std::to_string(tiny.reduced));
    const std::int32_t sites = tiny.shape.Sites();
    const LogPolynomial weights =
        MoleculePolynomial(tiny.shape, PairingModel{tiny.pairing, tiny.interaction}, kRoomTemperature);
    const std::vector<State> states = States(tiny.molecules, sites, tiny.reduced);
    std::map<std::int64_t, long double> law;
    long double total = 0;
    for (const State& state : states) {
      long double logWeight = 0;
      for (const std::uint8_t k : state) logWeight += weights[k];
      total += law[Code(state, sites)] = std::exp(logWeight);
    }
    for (auto& [state, p] : law) p /= total;

    std::map<std::pair<std::int64_t, std::int64_t>, long double> move;
    PopulationChain chain{weights, tiny.molecules, tiny.reduced};
    const long double pairShare = 1.0L / (tiny.molecules * (tiny.molecules - 1));
    for (const State& from : states) {
      for (std::int64_t i = 0; i < tiny.molecules; ++i) {
        for (std::int64_t j = 0; j < tiny.molecules; ++j) {
          if (i == j) continue;
          double below = 0;
          for (const double above : chain.SplitLaw(from[i] + from[j])) {
            chain.Restart(from);
            chain.Exchange(i, j, (below + above) / 2);
            if (above > below) move[{Code(from, sites), Code(chain.Radicals(), sites)}] += pairShare * (above - below);
            below = above;
          }
        }
      }
    }
    ASSERT_GT(move.size(), states.size());
    std::map<std::int64_t, long double> after;
    for (const auto& [transition, p] : move) {
      const auto& [from, to] = transition;
      after[to] += law[from] * p;
      const long double back = move.contains({to, from}) ? move[{to, from}] : 0;
      EXPECT_NEAR(law[from] * p, law[to] * back, 1e-12L * law[from] * p);
    }
    for (const auto& [state, p] : law) EXPECT_NEAR(after[state], p, 1e-12L * p);
  }
}

// The move finds the split of u by a guide to the cumulative law; it must end where a search of the
// whole law would, at the first entry above u, also for u at and next to every entry.
TEST(PopulationChain, TheGuidedSearchEndsWhereTheWholeSearchWould) {
  const MoleculeShape shape{12, 10};
  const LogPolynomial weights = MoleculePolynomial(shape, PairingModel{10, 2}, kRoomTemperature);
  random::PhiloxStream stream{random::StreamId{33, 0, 0, 0}};
  // Three molecules hold every t between the first two: K = S for t up to S, 2 S beyond.
  PopulationChain up{weights, 3, shape.Sites()}, beyond{weights, 3, 2 * shape.Sites()};
  for (std::int32_t t = 0; t <= 2 * shape.Sites(); ++t) {
    PopulationChain& chain = t <= shape.Sites() ? up : beyond;
    const auto third = static_cast<std::uint8_t>((t <= shape.Sites() ? 1 : 2) * shape.Sites() - t);
    const std::vector<double> split = chain.SplitLaw(t);
    std::vector<double> shares{0, std::nextafter(1.0, 0.0)};
    for (const double c : split) {
      for (const double u : {std::nextafter(c, 0.0), c, std::nextafter(c, 1.0)}) {
        if (u >= 0 && u < 1) shares.push_back(u);
      }
    }
    for (int draw = 0; draw < 200; ++draw) shares.push_back(stream.NextDouble());
    const std::int32_t first = std::max(0, t - shape.Sites());
    for (const double u : shares) {
      chain.Restart(State{static_cast<std::uint8_t>(t / 2), static_cast<std::uint8_t>(t - t / 2), third});
      chain.Exchange(0, 1, u);
      const auto found = std::min(std::upper_bound(split.begin(), split.end(), u), split.end() - 1);
      ASSERT_EQ(chain.Radicals()[0], first + (found - split.begin())) << "t = " << t << ", u = " << u;
    }
  }
}

struct LawCase {
  const char* name;
  std::int32_t molecules, branches, units;
  std::int64_t reduced;
  double pairing, interaction;
  std::uint32_t seed;
  PopulationDrawing drawing;
};

// Every row of M runs within |z| < 4 of the theory, z from the sigma of a run over the square root of
// the runs' effective number. The first cases hold the chain against the exact law where the table
// could draw too; the last is a population the table refuses, held against the saddle point.
TEST(PopulationChain, RunsFollowThePopulationsLaw) {
  constexpr LawCase kCases[] = {
      {"repulsion", 120, 2, 3, 300, 4, 3, 21, PopulationDrawing::kChain},
      {"strong pairing", 200, 1, 4, 400, 20, 0, 22, PopulationDrawing::kChain},
      {"past half filling", 100, 3, 2, 450, 6, -1, 23, PopulationDrawing::kChain},
      {"no energies", 300, 2, 2, 500, 0, 0, 24, PopulationDrawing::kChain},
      {"beyond the table", 5000, 3, 2, 7500, 5, 1, 25, PopulationDrawing::kExactWhereAffordable},
  };
  for (const LawCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::int32_t samples = c.molecules > 1000 ? 60 : 1000;
    const MoleculeShape shape{c.branches, c.units};
    const PairingModel model{c.pairing, c.interaction};
    const RunConditions run{c.molecules, c.reduced, 0, 0};
    const ModelLaws laws = ModelTheory{shape, model, kRoomTemperature}.Laws(Regime::kPopulation, run);
    const ModelSampler sampler{shape, model, kRoomTemperature, Regime::kPopulation, run, c.drawing};
    ASSERT_TRUE(sampler.UsesChain());
    RunningAction never;
    const ModelSeriesResult series = sampler.Series(samples, c.seed, 0, never);
    ASSERT_TRUE(series.chain.has_value());
    EXPECT_TRUE(series.chain->settled);
    const double effective = series.chain->EffectiveSamples(samples);
    EXPECT_GT(effective, 0.999 * samples);
    const theory::QuantityExpectation expectation{
        std::nullopt, theory::QuantityRows(laws.counts, laws.observables, c.branches, c.units)};
    std::int32_t compared = 0;
    for (const theory::ComparedQuantity& row :
         theory::CompareQuantities(expectation, series.runs, {c.molecules, c.branches, c.units})) {
      if (!row.z) continue;
      ++compared;
      EXPECT_LT(std::abs(*row.z * std::sqrt(effective / samples)), 4)
          << row.expected.label << ": mean " << row.measured->mean << ", expected " << row.expected.expected;
    }
    EXPECT_GT(compared, 10);
  }
}

// The series of runs of the chain is the same for the same seed and point, and another for another.
TEST(PopulationChain, TheSameSeedGivesTheSameRuns) {
  const ModelSampler sampler{
      MoleculeShape{2, 3},           PairingModel{5, 1},       kRoomTemperature, Regime::kPopulation,
      RunConditions{100, 250, 0, 0}, PopulationDrawing::kChain};
  const std::vector<placement::SiteCounts> first = ModelSeries(sampler, 3, 7), again = ModelSeries(sampler, 3, 7),
                                           other = ModelSeries(sampler, 3, 7, 1);
  for (std::size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(first[i].branchesByRadicals, again[i].branchesByRadicals);
    EXPECT_EQ(first[i].moleculesBySites, again[i].moleculesBySites);
  }
  EXPECT_NE(first[0].branchesByRadicals, other[0].branchesByRadicals);
}

// AR(1) series x_t = phi x_(t-1) + e_t, e uniform: rho(t) = phi^t and tau = (1 + phi) / (1 - phi), within
// four times the estimate's own spread, tau sqrt(2 (2 W + 1) / n) for a window W over n values.
TEST(PopulationChain, AutocorrelationTimeOfAnAutoregressiveSeries) {
  constexpr std::int64_t kLength = 200000;
  for (const double phi : {0.0, 0.5, 0.8, 0.95}) {
    SCOPED_TRACE(phi);
    random::PhiloxStream stream{random::StreamId{31, 0, static_cast<std::uint64_t>(phi * 100), 0}};
    std::vector<double> series;
    double x = 0;
    for (std::int64_t t = 0; t < kLength + 1000; ++t) {
      x = phi * x + stream.NextDouble() - 0.5;
      if (t >= 1000) series.push_back(x);
    }
    const AutocorrelationTime tau = IntegratedAutocorrelationTime(series);
    const double exact = (1 + phi) / (1 - phi);
    EXPECT_TRUE(tau.windowFound);
    EXPECT_NEAR(tau.time, exact, 4 * exact * std::sqrt(2.0 * (2 * tau.window + 1) / kLength));
  }
}

TEST(PopulationChain, AutocorrelationTimeOfAShortOrConstantSeries) {
  const std::vector<double> constant(100, 3.0);
  EXPECT_EQ(IntegratedAutocorrelationTime(constant).time, 1);
  EXPECT_TRUE(IntegratedAutocorrelationTime(constant).windowFound);
  std::vector<double> ramp;
  for (int t = 0; t < 40; ++t) ramp.push_back(t);
  EXPECT_FALSE(IntegratedAutocorrelationTime(ramp).windowFound);
}

// The split law is symmetric (a and t - a alike), so a move keeps the pair's mean radicals
// (k_i + k_j) / 2 in expectation whatever the energies, and every linear count, such as the radicals
// of the first half of the molecules, forgets its deviation from K / 2 by 1 - 1 / (N - 1) per move:
// over a sweep of N / 2 moves r = (1 - 1 / (N - 1))^(N / 2), tau = (1 + r) / (1 - r) exactly.
TEST(PopulationChain, AutocorrelationTimeOfTheChainsLinearCounts) {
  constexpr std::int32_t kMolecules = 40;
  constexpr std::int64_t kSweeps = 100000;
  const double r = std::pow(1 - 1.0 / (kMolecules - 1), kMolecules / 2);
  const double exact = (1 + r) / (1 - r);
  for (const double pairing : {0.0, 10.0}) {
    SCOPED_TRACE(pairing);
    PopulationChain chain{MoleculePolynomial(MoleculeShape{2, 3}, PairingModel{pairing, 2}, kRoomTemperature),
                          kMolecules, 100};
    random::PhiloxStream stream{random::StreamId{32, 0, static_cast<std::uint64_t>(pairing), 1}};
    for (int sweep = 0; sweep < 100; ++sweep) chain.Sweep(stream);
    std::vector<double> series;
    for (std::int64_t sweep = 0; sweep < kSweeps; ++sweep) {
      chain.Sweep(stream);
      std::int32_t half = 0;
      for (std::int32_t i = 0; i < kMolecules / 2; ++i) half += chain.Radicals()[static_cast<std::size_t>(i)];
      series.push_back(half);
    }
    const AutocorrelationTime tau = IntegratedAutocorrelationTime(series);
    EXPECT_NEAR(tau.time, exact, 4 * exact * std::sqrt(2.0 * (2 * tau.window + 1) / kSweeps));
  }
}

TEST(PopulationChain, RefusesAStateOfAnotherPopulation) {
  PopulationChain chain{MoleculePolynomial(MoleculeShape{1, 3}, PairingModel{0, 0}, kRoomTemperature), 3, 4};
  EXPECT_EQ(chain.Radicals(), (State{2, 1, 1}));
  EXPECT_EQ(chain.MoleculesByRadicals(), (std::vector<std::int64_t>{0, 2, 1, 0}));
  EXPECT_THROW(chain.Restart(State{2, 2, 1}), std::invalid_argument);  // K = 5
  EXPECT_THROW(chain.Restart(State{4, 0, 0}), std::invalid_argument);  // 4 radicals on 3 sites
  EXPECT_THROW(chain.Restart(State{2, 2}), std::invalid_argument);     // two molecules
  chain.Restart(State{0, 3, 1});
  EXPECT_EQ(chain.MoleculesByRadicals(), (std::vector<std::int64_t>{1, 1, 0, 1}));
}

}  // namespace
}  // namespace mvsim::models
