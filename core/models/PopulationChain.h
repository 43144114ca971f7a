// SPDX-License-Identifier: GPL-3.0-or-later
// The population in equilibrium at fixed total charge K, for populations too large for the exact
// table of ModelSampler: a Markov chain over the molecules' radicals k_1 .. k_N whose stationary law
// is the canonical one, P(k_1 .. k_N) proportional to W_(k_1) x .. x W_(k_N), W the molecule weights
// (MoleculePolynomial).
//
// Its move takes two different molecules i and j at random and shares their t = k_i + k_j radicals
// anew from the law of the split given t,
//   P(k_i = a | t) = W_a W_(t-a) / sum_b W_b W_(t-b),
// a Metropolis-Hastings move whose proposal is that law itself, so that every proposal is accepted
// (the heat bath of the pair). A move of a single radical, accepted with W_(a-1) W_(b+1) / (W_a W_b),
// would leave the law the same but all but stops where a pairing of P > 0 makes every odd k rare: it
// must break a pair to move at all (acceptance about exp(-P / RT)), while the pair's heat bath moves
// two radicals at once as often as their law asks.
//
// A sweep is ceil(N / 2) moves, one move per molecule on average. The random words come from the
// Philox stream the caller gives, three per move.
#pragma once

#include <cstdint>
#include <vector>

#include "core/models/LogPolynomial.h"
#include "core/random/PhiloxStream.h"

namespace mvsim::models {

class PopulationChain {
 public:
  // ln W_k for k = 0 .. S (S up to 255; every W_k finite), N >= 1 molecules, 0 <= K <= N S. Starts
  // with the radicals spread as evenly as they go: K mod N molecules hold one more than the others.
  // Throws std::invalid_argument for other arguments; holds N bytes.
  PopulationChain(const LogPolynomial& weights, std::int64_t molecules, std::int64_t reduced);

  // Puts the population in a state of its own: N entries of at most S radicals, K in all; throws
  // std::invalid_argument for any other.
  void Restart(const std::vector<std::uint8_t>& radicals);

  // ceil(N / 2) moves between random pairs (none for one molecule).
  void Sweep(random::PhiloxStream& stream);

  // The move on molecules i != j with the uniform u in [0, 1): k_i becomes the a at which the
  // cumulative law of the split first exceeds u, k_j the rest of their radicals.
  void Exchange(std::int64_t i, std::int64_t j, double u);

  const std::vector<std::uint8_t>& Radicals() const { return radicals_; }
  // Entry k: the molecules holding k radicals now.
  const std::vector<std::int64_t>& MoleculesByRadicals() const { return byRadicals_; }
  std::int32_t Sites() const { return sites_; }

  // The cumulative law of the split of t radicals between two molecules: entry e is P(k_i <= first + e | t),
  // first = max(0, t - S).
  std::vector<double> SplitLaw(std::int32_t total) const;

 private:
  // The split of t radicals: its cumulative law and a guide to it, both `size` entries from `start`
  // in cumulative_ and guide_. Guide entry g is where the search for any u in [g, g + 1) / size may
  // begin: the first entry whose cumulative law lies above g / size - 1e-9 (the margin covers the
  // rounding of u x size). From there the search seldom takes more than a step or two, and ends
  // where a search of the whole law would.
  struct Split {
    std::int32_t first{0};  // max(0, t - S): the radicals of molecule i at entry 0
    std::int32_t size{1};
    std::size_t start{0};
  };
  void Move(std::uint8_t& ki, std::uint8_t& kj, double u);

  std::int32_t sites_{0};
  std::int64_t reduced_{0};
  std::vector<std::uint8_t> radicals_;
  std::vector<std::int64_t> byRadicals_;
  std::vector<Split> splits_;  // entry t = 0 .. 2 S
  std::vector<double> cumulative_;
  std::vector<std::int32_t> guide_;
};

}  // namespace mvsim::models
