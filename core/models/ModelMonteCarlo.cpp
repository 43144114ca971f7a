// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/models/ModelMonteCarlo.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/models/Electrode.h"
#include "core/models/PopulationChain.h"
#include "core/random/Hypergeometric.h"

namespace mvsim::models {
namespace {

// The index of the first cumulative entry above u; the last one where rounding left the sum below 1.
std::int32_t Pick(const std::vector<double>& cumulative, double u) {
  // The search is strict, so an entry of zero probability, whose cumulative value equals the one
  // before it, is never picked: {0, 0.5, 1} with u = 0 gives index 1.
  const auto found = std::upper_bound(cumulative.begin(), cumulative.end(), u);
  return static_cast<std::int32_t>(
      std::min<std::ptrdiff_t>(found - cumulative.begin(), static_cast<std::ptrdiff_t>(cumulative.size()) - 1));
}

// Cumulative sums of weights, scaled to end at 1.
std::vector<double> Cumulative(const std::vector<long double>& weights) {
  // The total divides every entry, so at least one weight must be positive. Callers may therefore
  // pass weights that are not normalised.
  long double total = 0;
  for (const long double w : weights) total += w;
  std::vector<double> cumulative;
  long double running = 0;
  for (const long double w : weights) {
    running += w;
    cumulative.push_back(static_cast<double>(running / total));
  }
  return cumulative;
}

}  // namespace

// Builds the tables the draws read: the branch law in every regime, then the electrode's law of k
// or the population's table of sums. Where that table is too large, only the molecule weights are
// kept for the chain.
ModelSampler::ModelSampler(const MoleculeShape& shape, const EnergyModel& model, double temperature, Regime regime,
                           const RunConditions& run, PopulationDrawing drawing)
    : shape_{shape}, regime_{regime}, run_{run} {
  const std::int32_t sites = shape.Sites();
  if (run.molecules < 1 || (regime != Regime::kElectrode && (run.reduced < 0 || run.reduced > run.molecules * sites))) {
    throw std::invalid_argument("The reduced sites must lie between 0 and the number of all sites");
  }
  // As placed every arrangement is alike: the branch law of a model without energies.
  const PairingModel none{0, 0};
  const LogPolynomial branch = BranchPolynomial(shape, regime == Regime::kNone ? none : model, temperature);
  // powers[m] holds the logarithms of the coefficients of the branch polynomial to the power m;
  // the first entry is the constant 1, whose logarithm is 0.
  std::vector<LogPolynomial> powers{LogPolynomial{0}};
  for (std::int32_t m = 1; m <= shape.branches; ++m) powers.push_back(LogProduct(powers.back(), branch));
  // Indexed by m directly, so entry 0 stays empty.
  branchLaw_.resize(static_cast<std::size_t>(shape.branches) + 1);
  for (std::int32_t m = 1; m <= shape.branches; ++m) {
    for (std::int32_t r = 0; r <= m * shape.units; ++r) {
      std::vector<long double> weights;
      for (std::int32_t j = 0; j <= std::min(r, shape.units); ++j) {
        const std::int32_t rest = r - j;
        // The other m - 1 branches must be able to hold the rest. With 2 units, no energies, m = 2
        // and r = 3, j = 0 would leave 3 for one branch and gets weight 0; j = 1 and j = 2 get 2 x
        // 1 / 4 and 1 x 2 / 4, so the cumulative law is {0, 0.5, 1}. The test also keeps the index
        // into powers[m - 1] in range.
        const bool fits = rest <= (m - 1) * shape.units;
        weights.push_back(fits ? std::exp(branch[j] + powers[m - 1][rest] - powers[m][r]) : 0.0L);
      }
      branchLaw_[m].push_back(Cumulative(weights));
    }
  }
  const LogPolynomial weights = MoleculePolynomial(shape, model, temperature);
  if (regime == Regime::kElectrode) {
    const RadicalLaw law =
        ElectrodeLaw(run.molecules, weights, ElectrodeDrive(run.potential, run.formalPotential, temperature));
    electrodeLaw_ = Cumulative(law.probability);
  }
  if (regime == Regime::kPopulation) {
    const std::int64_t total = run.molecules * sites;
    // Past half filling the vacant sites are counted instead, which narrows the table: 10
    // molecules of 4 sites with 30 radicals need sums up to 10, not 30.
    vacant_ = 2 * run.reduced > total;
    const std::int64_t drawn = vacant_ ? total - run.reduced : run.reduced;
    const std::int64_t cells = run.molecules * (drawn + 1);
    // The cell count is tested first, so the product with sites + 1 is formed only for a bounded
    // number of cells.
    if (drawing == PopulationDrawing::kChain || cells > kExactPopulationCells ||
        cells * (sites + 1) > kExactPopulationWork) {
      chain_ = true;
      weights_ = weights;
      return;
    }
    // q: the molecule's law tilted to leave the sums near K in range; any tilt gives the same law.
    LogPolynomial logs = weights;
    // Entry a now weighs a molecule with a vacant sites, that is, sites - a radicals.
    if (vacant_) std::reverse(logs.begin(), logs.end());
    const Real mean = static_cast<Real>(drawn) / static_cast<Real>(run.molecules);
    Real t = 0;  // a tilt whose mean is near K / N, by bisection
    Real low = -50000, high = 50000;
    // The mean of k rises with t, so each step keeps the half that contains the wanted mean.
    for (int step = 0; step < 200; ++step) {
      t = (low + high) / 2;
      LogPolynomial terms(logs.size());
      // The tilt multiplies the weight of k by exp(k t). Over molecules with a fixed total this
      // gives the same factor for every state, so it cancels from the conditional law.
      for (std::size_t k = 0; k < logs.size(); ++k) terms[k] = logs[k] + static_cast<Real>(k) * t;
      const Real sum = LogSum(terms);
      Real m = 0;
      for (std::size_t k = 0; k < logs.size(); ++k) m += static_cast<Real>(k) * std::exp(terms[k] - sum);
      (m > mean ? high : low) = t;
    }
    LogPolynomial terms(logs.size());
    for (std::size_t k = 0; k < logs.size(); ++k) terms[k] = logs[k] + static_cast<Real>(k) * t;
    const Real sum = LogSum(terms);
    for (const Real term : terms) tilted_.push_back(std::exp(term - sum));
    const auto width = static_cast<std::size_t>(drawn) + 1;
    // Row n holds the law of the sum over n molecules, with row 0 for none: a sum of 0 with
    // certainty. Sums above the drawn total are left out because no draw can reach them.
    sums_.assign(static_cast<std::size_t>(run.molecules + 1) * width, 0);
    sums_[0] = 1;
    for (std::int64_t n = 1; n <= run.molecules; ++n) {
      const std::size_t row = static_cast<std::size_t>(n) * width, previous = row - width;
      for (std::size_t m = 0; m < width; ++m) {
        long double value = 0;
        // One more molecule takes a and the n - 1 before it hold m - a, so each row needs only the
        // row above.
        for (std::size_t a = 0; a < tilted_.size() && a <= m; ++a) value += tilted_[a] * sums_[previous + m - a];
        sums_[row + m] = value;
      }
    }
  }
}

std::int32_t ModelSampler::DrawRadicals(random::PhiloxStream& stream, std::int64_t moleculesLeft,
                                        std::int64_t radicalsLeft) const {
  const std::int32_t sites = shape_.Sites();
  switch (regime_) {
    case Regime::kNone:
    case Regime::kMolecule:
      // Draws this molecule's share of the sites still free. The last molecule has all the
      // remaining sites and so takes exactly the radicals left.
      return static_cast<std::int32_t>(random::DrawHypergeometric(stream, moleculesLeft * sites, sites, radicalsLeft));
    case Regime::kElectrode:
      return Pick(electrodeLaw_, stream.NextDouble());
    case Regime::kPopulation: {
      // The width must equal the constructor's, since it is the row stride of sums_.
      const auto width = static_cast<std::size_t>((vacant_ ? run_.molecules * sites - run_.reduced : run_.reduced) + 1);
      const std::int64_t left = vacant_ ? moleculesLeft * sites - radicalsLeft : radicalsLeft;
      std::vector<long double> weights;
      for (std::int64_t a = 0; a < static_cast<std::int64_t>(tilted_.size()); ++a) {
        const std::int64_t rest = left - a;
        // The division by P_n(left) is left to Cumulative, which normalises. For the last molecule
        // only row 0 remains, nonzero at rest 0 alone, so the total comes out exact.
        weights.push_back(
            rest < 0 ? 0.0L
                     : tilted_[static_cast<std::size_t>(a)] *
                           sums_[static_cast<std::size_t>(moleculesLeft - 1) * width + static_cast<std::size_t>(rest)]);
      }
      const std::int32_t drawn = Pick(Cumulative(weights), stream.NextDouble());
      return vacant_ ? sites - drawn : drawn;
    }
  }
  return 0;
}

void ModelSampler::CountMolecule(random::PhiloxStream& stream, std::int32_t k, placement::SiteCounts& counts) const {
  std::int32_t left = k, spins = 0, pairs = 0;
  for (std::int32_t m = shape_.branches; m >= 1; --m) {
    // With m branches still to fill, the law is conditioned on the radicals they share. At m = 1
    // all its weight lies on j = left, so the branch counts add up to k.
    const std::int32_t j = Pick(branchLaw_[m][left], stream.NextDouble());
    left -= j;
    ++counts.branchesByRadicals[j];
    // An odd branch leaves one spin and the others pair up: branches of 3 and 2 give 1 spin and 2
    // pairs, counted below as 1 + 4 = 5 radicals.
    spins += j % 2;
    pairs += j / 2;
  }
  ++counts.moleculesBySites[k];
  ++counts.moleculesByUnpaired[spins];
  ++counts.moleculesByPairs[pairs];
  counts.nonReduced += shape_.Sites() - k;
  counts.monoradical += spins;
  counts.diradical += 2 * pairs;
}

placement::SiteCounts ModelSampler::Draw(random::PhiloxStream& stream) const {
  if (chain_) throw std::logic_error("The population's runs come from its chain, one series at a time");
  placement::SiteCounts counts = placement::EmptySiteCounts(shape_.units, shape_.branches);
  std::int64_t radicalsLeft = run_.reduced;
  for (std::int64_t i = 0; i < run_.molecules; ++i) {
    // The molecules left include this one. At the electrode neither remainder is used, and the
    // total is free to vary.
    const std::int32_t k = DrawRadicals(stream, run_.molecules - i, radicalsLeft);
    radicalsLeft -= k;
    CountMolecule(stream, k, counts);
  }
  return counts;
}

placement::SiteCounts ModelRun(const ModelSampler& sampler, std::uint64_t seed, std::uint64_t point, std::int32_t run) {
  // The same stream as run `run` of Series, so a single run can be repeated without drawing those
  // before it.
  random::PhiloxStream stream{random::StreamId{seed, point, static_cast<std::uint64_t>(run), 0}};
  return sampler.Draw(stream);
}

ModelSeriesResult ModelSampler::ChainSeries(std::int32_t samples, std::uint64_t seed, std::uint64_t point,
                                            RunningAction& stop) const {
  ModelSeriesResult result;
  PopulationChain chain{weights_, run_.molecules, run_.reduced};
  // One stream drives the burn-in and all later sweeps; its last word, 1, keeps it apart from the
  // streams that draw the arrangements.
  random::PhiloxStream moves{random::StreamId{seed, point, 0, 1}};
  const ChainSchedule schedule = BurnIn(chain, moves, stop);
  for (std::int32_t i = 0; i < samples; ++i) {
    // The first run is counted straight after the burn-in. Three runs at a spacing of 5 take 10
    // sweeps.
    for (std::int64_t sweep = 0; i > 0 && sweep < schedule.spacingSweeps; ++sweep) {
      chain.Sweep(moves);
      stop.ThrowIfRequested();
    }
    random::PhiloxStream stream{random::StreamId{seed, point, static_cast<std::uint64_t>(i), 0}};
    placement::SiteCounts counts = placement::EmptySiteCounts(shape_.units, shape_.branches);
    // The chain supplies only each k; the branches are drawn afresh from the run's own stream and
    // do not feed back into the chain.
    for (const std::uint8_t k : chain.Radicals()) CountMolecule(stream, k, counts);
    result.runs.push_back(std::move(counts));
    stop.ThrowIfRequested();
  }
  result.chain = schedule;
  return result;
}

ModelSeriesResult ModelSampler::Series(std::int32_t samples, std::uint64_t seed, std::uint64_t point,
                                       RunningAction& stop) const {
  if (chain_) return ChainSeries(samples, seed, point, stop);
  ModelSeriesResult result;
  for (std::int32_t i = 0; i < samples; ++i) {
    // The stream depends on i and not on the number of samples, so a longer series begins with the
    // runs of a shorter one.
    random::PhiloxStream stream{random::StreamId{seed, point, static_cast<std::uint64_t>(i), 0}};
    result.runs.push_back(Draw(stream));
    stop.ThrowIfRequested();
  }
  return result;
}

std::vector<placement::SiteCounts> ModelSeries(const ModelSampler& sampler, std::int32_t samples, std::uint64_t seed,
                                               std::uint64_t point) {
  RunningAction never;
  return sampler.Series(samples, seed, point, never).runs;
}

}  // namespace mvsim::models
