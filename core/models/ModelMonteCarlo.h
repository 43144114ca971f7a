// SPDX-License-Identifier: GPL-3.0-or-later
// The Monte Carlo of the energy models: runs drawn exactly from each regime's law, counted as the
// statistical model's runs are (SiteCounts), so that the same comparison with the theory serves.
//   - as placed and within each molecule: the molecules' k as placed (one hypergeometric draw per
//     molecule from the sites still free), then each molecule's branch counts given k from its
//     conditional Boltzmann law, branch after branch (the dynamic program over the branches);
//   - across the population: the molecules' k one after the other from the canonical law of the rest,
//       P(k_i = a | n molecules left, m radicals left) = q_a P_(n-1)(m - a) / P_n(m),
//     from the exact table of P_n(m), where that table is affordable (kExactPopulationCells); beyond,
//     the k of all molecules are the states of one Markov chain (PopulationChain.h), its runs spaced by
//     the sweeps its measured autocorrelation asks for (ChainSchedule.h);
//   - at an electrode: every molecule's k independently.
// Which units of a branch hold its radicals enters no count, so only the branch counts are drawn.
// The random words come from the Philox source, one stream per run: (seed, point, run, 0); the
// population's chain moves with the words of (seed, point, 0, 1).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/RunningAction.h"
#include "core/models/ChainSchedule.h"
#include "core/models/ModelLaws.h"
#include "core/placement/SiteCounts.h"
#include "core/random/PhiloxStream.h"

namespace mvsim::models {

// The population's runs are drawn exactly while its table of N x (min(K, N S - K) + 1) sums has at
// most kExactPopulationCells entries and takes at most kExactPopulationWork steps (times S + 1).
inline constexpr std::int64_t kExactPopulationCells = 4'000'000;
inline constexpr std::int64_t kExactPopulationWork = 100'000'000;

// How the population's runs are drawn: exactly from the table wherever it is affordable, else by the
// chain; or by the chain whatever the size (for the tests that hold the chain against the exact law).
enum class PopulationDrawing { kExactWhereAffordable, kChain };

// A series of runs, and, where the population's chain drew them, how it was run.
struct ModelSeriesResult {
  std::vector<placement::SiteCounts> runs;
  std::optional<ChainSchedule> chain;
};

class ModelSampler {
 public:
  // Throws std::invalid_argument for the sizes ModelTheory::Laws refuses.
  ModelSampler(const MoleculeShape& shape, const EnergyModel& model, double temperature, Regime regime,
               const RunConditions& run, PopulationDrawing drawing = PopulationDrawing::kExactWhereAffordable);

  // Whether the runs come from the population's chain (else each is drawn exactly on its own).
  bool UsesChain() const { return chain_; }

  // One run drawn exactly; throws std::logic_error where the runs come from the chain.
  placement::SiteCounts Draw(random::PhiloxStream& stream) const;

  // M runs from (seed, point): run i from the stream (seed, point, i, 0), drawn exactly or, by the
  // chain, counted from its state after the burn-in and then every spacing's sweeps. Polls `stop`
  // after every run and every sweep of the chain (ActionCancelled).
  ModelSeriesResult Series(std::int32_t samples, std::uint64_t seed, std::uint64_t point, RunningAction& stop) const;

 private:
  std::int32_t DrawRadicals(random::PhiloxStream& stream, std::int64_t moleculesLeft, std::int64_t radicalsLeft) const;
  void CountMolecule(random::PhiloxStream& stream, std::int32_t k, placement::SiteCounts& counts) const;
  ModelSeriesResult ChainSeries(std::int32_t samples, std::uint64_t seed, std::uint64_t point,
                                RunningAction& stop) const;

  MoleculeShape shape_;
  Regime regime_{Regime::kNone};
  RunConditions run_;
  // [m][r]: the cumulative law of the radicals j of the next branch when m branches hold r radicals.
  std::vector<std::vector<std::vector<double>>> branchLaw_;
  std::vector<double> electrodeLaw_;  // cumulative law of k at the electrode
  // The population: q and, entry n (K' + 1) + m, P_n(m) of the tilted law; K' the radicals (or, past
  // half filling, the vacant sites) drawn.
  std::vector<long double> tilted_, sums_;
  bool vacant_{false};
  // The population's chain: ln W_k.
  bool chain_{false};
  LogPolynomial weights_;
};

// Run `run` of the series from (seed, point): drawn from the stream (seed, point, run, 0). Only where
// the exact table draws (not UsesChain()): a chain's runs follow one another, see ModelSampler::Series.
placement::SiteCounts ModelRun(const ModelSampler& sampler, std::uint64_t seed, std::uint64_t point, std::int32_t run);

// M runs from (seed, point): the runs of ModelSampler::Series, without a way to stop them.
std::vector<placement::SiteCounts> ModelSeries(const ModelSampler& sampler, std::int32_t samples, std::uint64_t seed,
                                               std::uint64_t point = 0);

}  // namespace mvsim::models
