// SPDX-License-Identifier: GPL-3.0-or-later
// ModelTheory::Laws: the class laws of the counts from the law of k and the arrangement given k.
#include "core/models/ModelLaws.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/models/Electrode.h"

namespace mvsim::models {
namespace {

using theory::ShareLaw;
using Table = std::vector<Real>;  // entry k

// Pairs (a, b) whose weight |f(a) P(a)| lies below this share of the largest are left out of the
// covariance: at 1e-30 they change no digit of a double's variance.
constexpr Real kNegligibleWeight = 1e-30L;

// The share of a per-molecule count X over `per` units of it per molecule (1 for a share of molecules).
ShareLaw AverageLaw(const RadicalLaw& law, const Table& f, const Table& g, Real per) {
  const std::size_t size = law.probability.size();
  Real mean = 0;
  for (std::size_t k = 0; k < size; ++k) mean += law.probability[k] * f[k];
  Real variance = 0;
  for (std::size_t k = 0; k < size; ++k) {
    const Real spread = f[k] - mean;
    variance += law.probability[k] * (std::max<Real>(0, g[k] - f[k] * f[k]) + spread * spread);
  }
  const auto molecules = static_cast<Real>(law.molecules);
  if (!law.excess.empty() && law.molecules > 1) {
    std::vector<std::size_t> used;
    std::vector<Real> weight(size);
    Real largest = 0;
    for (std::size_t k = 0; k < size; ++k) {
      weight[k] = f[k] * law.probability[k];
      largest = std::max(largest, std::abs(weight[k]));
    }
    for (std::size_t k = 0; k < size; ++k) {
      if (weight[k] != 0 && std::abs(weight[k]) >= kNegligibleWeight * largest) used.push_back(k);
    }
    Real covariance = 0;
    for (const std::size_t a : used) {
      Real row = 0;
      for (const std::size_t b : used) row += weight[b] * law.excess[a * size + b];
      covariance += weight[a] * row;
    }
    variance += (molecules - 1) * covariance;
  }
  return ShareLaw{mean / per, std::max<Real>(0, variance / molecules) / (per * per)};
}

ShareLaw IndicatorLaw(const RadicalLaw& law, const Table& given) { return AverageLaw(law, given, given, 1); }

}  // namespace

std::string_view RegimeKeyword(Regime regime) {
  switch (regime) {
    case Regime::kNone:
      return "none";
    case Regime::kMolecule:
      return "molecule";
    case Regime::kPopulation:
      return "population";
    case Regime::kElectrode:
      return "electrode";
  }
  return "";
}

namespace {

// The shape and temperature, checked before any partition function is computed from them.
const MoleculeShape& Checked(const MoleculeShape& shape, double temperature) {
  if (shape.branches < 1 || shape.units < 1) throw std::invalid_argument("A molecule has at least one site");
  if (!(temperature > 0)) throw std::invalid_argument("The temperature must be above 0 K");
  return shape;
}

}  // namespace

ModelTheory::ModelTheory(const MoleculeShape& shape, const EnergyModel& model, double temperature)
    : shape_{Checked(shape, temperature)},
      temperature_{temperature},
      neutral_{model.Neutral()},
      weights_{MoleculePolynomial(shape, model, temperature)},
      arrangement_{ArrangementGivenRadicals(shape, model, temperature)},
      uniform_{ArrangementGivenRadicals(shape, PairingModel{0, 0}, temperature)} {}

ModelLaws ModelTheory::Laws(Regime regime, const RunConditions& run) const {
  const std::int32_t sites = shape_.Sites();
  if (run.molecules < 1) throw std::invalid_argument("A reduction needs at least one molecule");
  if (regime != Regime::kElectrode && (run.reduced < 0 || run.reduced > run.molecules * sites)) {
    throw std::invalid_argument("The reduced sites must lie between 0 and the number of all sites");
  }
  ModelLaws laws;
  switch (regime) {
    case Regime::kNone:
    case Regime::kMolecule:
      laws.radicals = PlacedLaw(run.molecules, sites, run.reduced);
      break;
    // Without energies the canonical law of the population is the uniform K-subset of the sites.
    case Regime::kPopulation:
      laws.radicals =
          neutral_ ? PlacedLaw(run.molecules, sites, run.reduced) : CanonicalLaw(run.molecules, weights_, run.reduced);
      break;
    case Regime::kElectrode:
      laws.radicals =
          ElectrodeLaw(run.molecules, weights_, ElectrodeDrive(run.potential, run.formalPotential, temperature_));
      break;
  }
  const RadicalLaw& radicals = laws.radicals;
  const auto size = static_cast<std::size_t>(sites) + 1;
  // As placed, the arrangement given k is uniform.
  const ArrangementLaws& arrangement = regime == Regime::kNone ? uniform_ : arrangement_;

  // Molecules by k.
  laws.counts.molecules.resize(size);
  for (std::size_t k = 0; k < size; ++k) {
    Table indicator(size, 0);
    indicator[k] = 1;
    laws.counts.molecules[k] = IndicatorLaw(radicals, indicator);
  }
  // Spins and pairs per molecule given k: E[s], E[s^2], E[(k - s)/2] and its square.
  Table spins(size, 0), spinsSquared(size, 0), vacant(size), vacantSquared(size), paired(size, 0),
      pairedSquared(size, 0), pairs(size, 0), pairsSquared(size, 0);
  for (std::size_t k = 0; k < size; ++k) {
    const auto kk = static_cast<Real>(k);
    for (std::size_t s = 0; s < arrangement.spins.size(); ++s) {
      const Real p = arrangement.spins[s][k];
      const auto ss = static_cast<Real>(s);
      spins[k] += p * ss;
      spinsSquared[k] += p * ss * ss;
      paired[k] += p * (kk - ss);
      pairedSquared[k] += p * (kk - ss) * (kk - ss);
    }
    pairs[k] = paired[k] / 2;
    pairsSquared[k] = pairedSquared[k] / 4;
    vacant[k] = static_cast<Real>(sites) - kk;
    vacantSquared[k] = vacant[k] * vacant[k];
  }
  const auto perMolecule = static_cast<Real>(sites);
  laws.counts.branchSites[0] = AverageLaw(radicals, vacant, vacantSquared, perMolecule);
  laws.counts.branchSites[1] = AverageLaw(radicals, spins, spinsSquared, perMolecule);
  laws.counts.branchSites[2] = AverageLaw(radicals, paired, pairedSquared, perMolecule);
  if (radicals.fixedTotal) {
    // K is the same in every run: the vacant sites do not vary, and the sites in pairs vary exactly
    // as the unpaired ones.
    laws.counts.branchSites[0].variance = 0;
    laws.counts.branchSites[2].variance = laws.counts.branchSites[1].variance;
  }

  theory::ObservableLaws& observables = laws.observables;
  for (std::size_t j = 0; j < arrangement.branchesWith.size(); ++j) {
    observables.branchesByRadicals.push_back(AverageLaw(
        radicals, arrangement.branchesWith[j], arrangement.branchesWithSquared[j], static_cast<Real>(shape_.branches)));
  }
  for (std::size_t s = 0; s < arrangement.spins.size(); ++s) {
    observables.moleculesByUnpaired.push_back(IndicatorLaw(radicals, arrangement.spins[s]));
  }
  const std::int32_t mostPairs = shape_.branches * (shape_.units / 2);
  for (std::int32_t r = 0; r <= mostPairs; ++r) {
    Table given(size, 0);
    for (std::size_t k = 0; k < size; ++k) {
      const std::int64_t s = static_cast<std::int64_t>(k) - 2 * r;
      if (s >= 0 && s <= shape_.branches) given[k] = arrangement.spins[static_cast<std::size_t>(s)][k];
    }
    observables.moleculesByPairs.push_back(IndicatorLaw(radicals, given));
  }
  observables.unpairedPerMolecule = AverageLaw(radicals, spins, spinsSquared, 1);
  observables.pairsPerMolecule = AverageLaw(radicals, pairs, pairsSquared, 1);
  if (radicals.fixedTotal) {
    // Pairs = (K - spins) / 2 in every run.
    observables.pairsPerMolecule.variance = observables.unpairedPerMolecule.variance / 4;
  }
  return laws;
}

}  // namespace mvsim::models
