// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/fit/ExpectedCurve.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <stdexcept>

#include "core/models/Electrode.h"
#include "core/models/EnergyModel.h"
#include "core/models/RadicalLaws.h"
#include "core/theory/GroupLaws.h"

namespace mvsim::fit {
namespace {

using models::Real;

// The laws of k kept for a charge-independent regime before the oldest are let go: a fit over the
// equivalents moves K with every efficiency it tries.
constexpr std::size_t kKeptLaws = 4096;

// The energies as the regime sees them: as placed none counts, within the molecules only the pairing.
models::PairingModel ModelOf(models::Regime regime, double pairing, double interaction) {
  switch (regime) {
    case models::Regime::kNone:
      return {0, 0};
    case models::Regime::kMolecule:
      return {pairing, 0};
    case models::Regime::kPopulation:
    case models::Regime::kElectrode:
      break;
  }
  return {pairing, interaction};
}

}  // namespace

// A value that is none of the enumerators gives an empty keyword.
std::string_view AxisKeyword(Axis axis) {
  switch (axis) {
    case Axis::kElectrons:
      return "electrons";
    case Axis::kEquivalents:
      return "equivalents";
    case Axis::kPotential:
      return "potential";
  }
  return "";
}

// The label must match exactly one of the rows listed for this B and V; otherwise the result is
// empty.
std::optional<RowChoice> RowByLabel(std::int32_t branches, std::int32_t units, std::string_view label) {
  for (const theory::QuantityRow& row : theory::QuantityRowsOf(branches, units)) {
    if (row.label == label) return RowChoice{row.quantity, row.classNumber};
  }
  return std::nullopt;
}

// The inverse of RowByLabel: quantity and class number must both match, and a row that this shape
// does not list gives an empty string.
std::string RowLabel(std::int32_t branches, std::int32_t units, const RowChoice& row) {
  for (const theory::QuantityRow& each : theory::QuantityRowsOf(branches, units)) {
    if (each.quantity == row.quantity && each.classNumber == row.classNumber) return each.label;
  }
  return {};
}

// The remembered energies start as NaN, which equals no number, so the first Prepare cannot take
// its early return and builds the tables.
ExpectedCurve::ExpectedCurve(const CurveSetting& setting)
    : setting_{setting},
      pairing_{std::numeric_limits<double>::quiet_NaN()},
      interaction_{std::numeric_limits<double>::quiet_NaN()} {
  if (setting.shape.molecules < 1) throw std::invalid_argument("A curve needs at least one molecule");
  if (setting.shape.branches < 1 || setting.shape.units < 1) {
    throw std::invalid_argument("A molecule has at least one site");
  }
  // Written as a negation so that a NaN temperature is refused too.
  if (!(setting.temperature > 0)) throw std::invalid_argument("The temperature must be above 0 K");
  // Both sides must agree: a potential axis without the electrode regime and an electrode regime
  // without a potential axis are refused alike.
  if ((setting.axis == Axis::kPotential) != (setting.regime == models::Regime::kElectrode)) {
    throw std::invalid_argument(setting.axis == Axis::kPotential
                                    ? "A potential is the axis of the electrode regime only"
                                    : "At an electrode the potential sets the charge; its axis is the potential");
  }
}

// Brings the kept tables in line with the energies and must run before RowTable or LawAt. Energies
// the regime ignores are taken as 0, so a fit that varies them causes no rebuilding.
void ExpectedCurve::Prepare(const ModelValues& values) {
  const models::PairingModel model = ModelOf(setting_.regime, values.pairing, values.interaction);
  const double pairing = setting_.regime == models::Regime::kNone ? 0 : values.pairing;
  const double interaction =
      setting_.regime == models::Regime::kNone || setting_.regime == models::Regime::kMolecule ? 0 : values.interaction;
  if (pairing == pairing_ && interaction == interaction_) return;
  // Only the pairing triggers this step, which relies on the interaction leaving the arrangement
  // of a given k radicals within a molecule unchanged. The row tables are computed from that
  // arrangement and go with it.
  if (pairing != pairing_) {
    arrangement_ = models::ArrangementGivenRadicals(models::MoleculeOf(setting_.shape), model, setting_.temperature,
                                                    models::Arithmetic::kScaled);
    rows_.clear();
  }
  weights_ = models::MoleculePolynomial(models::MoleculeOf(setting_.shape), model, setting_.temperature,
                                        models::Arithmetic::kScaled);
  if (setting_.regime == models::Regime::kElectrode) scaledWeights_ = models::Scaled(weights_);
  // As placed and within the molecules the law of k depends on no energy; across the population it does.
  if (setting_.regime == models::Regime::kPopulation) laws_.clear();
  pairing_ = pairing;
  interaction_ = interaction;
}

// Tabulates the row's value for a molecule holding k radicals, k = 0 .. S, so that Mean can weight
// it with any law of k. Percent rows carry their factor of 100 here. Tables are kept per row until
// the pairing changes.
const ExpectedCurve::Table& ExpectedCurve::RowTable(const RowChoice& row) {
  for (const auto& [choice, table] : rows_) {
    if (choice == row) return table;
  }
  const std::int32_t sites = setting_.shape.Sites();
  const auto size = static_cast<std::size_t>(sites) + 1;
  const auto c = row.classNumber.value_or(0);
  // Counts outside the table have probability 0; the pair rows below rely on this, as their index
  // can be negative.
  const auto spinsAt = [this](std::int64_t s, std::size_t k) -> Real {
    return s < 0 || s >= static_cast<std::int64_t>(arrangement_.spins.size()) ? 0 : arrangement_.spins[s][k];
  };
  // The mean number of unpaired radicals in a molecule with k radicals.
  const auto meanSpins = [&](std::size_t k) {
    Real mean = 0;
    for (std::size_t s = 0; s < arrangement_.spins.size(); ++s) mean += static_cast<Real>(s) * arrangement_.spins[s][k];
    return mean;
  };
  Table given(size, 0);
  for (std::size_t k = 0; k < size; ++k) {
    const auto kk = static_cast<Real>(k);
    switch (row.quantity) {
      case theory::Quantity::kMoleculesByRadicals:
        // All weight sits at k = c, so the mean over a law is 100 times the probability of exactly
        // c radicals.
        given[k] = k == static_cast<std::size_t>(c) ? 100 : 0;
        break;
      case theory::Quantity::kSitesByKind:
        // Class 0 is the unreduced sites, 1 the unpaired radicals, any other the paired ones. With
        // S = 4, k = 3 and one unpaired on average they give 25, 25 and 50, which add up to 100.
        given[k] = 100 * (c == 0 ? sites - kk : c == 1 ? meanSpins(k) : kk - meanSpins(k)) / sites;
        break;
      case theory::Quantity::kBranchesByRadicals:
        given[k] = 100 * arrangement_.branchesWith[static_cast<std::size_t>(c)][k] / setting_.shape.branches;
        break;
      case theory::Quantity::kMoleculesByUnpaired:
        given[k] = 100 * spinsAt(c, k);
        break;
      case theory::Quantity::kUnpairedPerMolecule:
        given[k] = meanSpins(k);
        break;
      case theory::Quantity::kMoleculesByPairs:
        // With c pairs, k - 2c radicals stay unpaired: k = 3 and c = 1 read s = 1, while k = 1 and
        // c = 1 give -1 and so 0.
        given[k] = 100 * spinsAt(static_cast<std::int64_t>(k) - 2 * c, k);
        break;
      case theory::Quantity::kPairsPerMolecule:
        given[k] = (kk - meanSpins(k)) / 2;
        break;
    }
  }
  rows_.emplace_back(row, std::move(given));
  return rows_.back().second;
}

// The law of k when the whole sample holds this many reduced sites, kept by that number. The
// reference points into laws_, which a later call may clear, so a caller must finish with one law
// before asking for the next.
const ExpectedCurve::Table& ExpectedCurve::LawAt(std::int64_t reduced) {
  if (const auto found = laws_.find(reduced); found != laws_.end()) return found->second;
  if (laws_.size() >= kKeptLaws) laws_.clear();
  const std::int32_t sites = setting_.shape.Sites();
  Table law;
  // Without energies the population regime places radicals at random as well, so it takes the
  // closed law below and needs no tilt.
  if (setting_.regime == models::Regime::kPopulation && !(pairing_ == 0 && interaction_ == 0)) {
    // The start: this K's last tilt, else that of the nearest K with one.
    std::optional<Real> start;
    if (const auto above = tilts_.lower_bound(reduced); above != tilts_.end() && above->first == reduced) {
      start = above->second;
    } else if (!tilts_.empty()) {
      // With tilts kept at 10 and 20, K = 14 starts from 10, being 4 away rather than 6; a tie
      // goes to the lower one. Beyond either end the outermost tilt serves.
      const auto nearest = above == tilts_.begin() ||
                                   (above != tilts_.end() && above->first - reduced < reduced - std::prev(above)->first)
                               ? above
                               : std::prev(above);
      start = nearest->second;
    }
    models::RadicalLaw canonical =
        models::CanonicalMarginal(setting_.shape.molecules, weights_, reduced, models::Arithmetic::kScaled, start);
    if (tilts_.size() >= kKeptLaws) tilts_.clear();
    // Prepare clears the laws but not the tilts, so after a change of energies the old tilt still
    // serves as a start for the same K.
    tilts_[reduced] = canonical.tilt;
    law = std::move(canonical.probability);
  } else {
    // K reduced sites drawn without replacement from all N x S, seen from one molecule's S sites.
    law = theory::HypergeometricLaw(theory::Groups{AllSites(), sites, reduced}).probability;
  }
  return laws_.emplace(reduced, std::move(law)).first->second;
}

// The table must be at least as long as the law, since the law's length sets the loop.
double ExpectedCurve::Mean(const Table& law, const Table& given) const {
  Real mean = 0;
  for (std::size_t k = 0; k < law.size(); ++k) mean += law[k] * given[k];
  return static_cast<double>(mean);
}

// Takes a whole number of reduced sites in the sample, so nothing is interpolated and the
// efficiency plays no part. A number out of range is refused here, where At would clamp it.
double ExpectedCurve::AtCharge(const RowChoice& row, const ModelValues& values, std::int64_t reduced) {
  if (setting_.axis == Axis::kPotential) throw std::invalid_argument("At an electrode the potential sets the charge");
  if (reduced < 0 || reduced > AllSites()) {
    throw std::invalid_argument("The reduced sites must lie between 0 and the number of all sites");
  }
  Prepare(values);
  const Table& given = RowTable(row);
  return Mean(LawAt(reduced), given);
}

// Electrons per molecule: 2.75 equivalents at an efficiency of 0.8 give 2.2.
double ExpectedCurve::ChargeAt(const ModelValues& values, double x) const {
  return setting_.axis == Axis::kEquivalents ? values.efficiency * x : x;
}

// On the potential axis the law follows from the potential directly and is computed anew at each
// call. On the other axes x becomes a charge of the whole sample, and the value is read between
// the two neighbouring whole charges.
double ExpectedCurve::At(const RowChoice& row, const ModelValues& values, double x) {
  Prepare(values);
  const Table& given = RowTable(row);
  if (setting_.axis == Axis::kPotential) {
    const Real drive = models::ElectrodeDrive(x, values.formalPotential, setting_.temperature);
    const models::RadicalLaw law =
        scaledWeights_ ? models::ElectrodeLaw(1, *scaledWeights_, drive) : models::ElectrodeLaw(1, weights_, drive);
    return Mean(law.probability, given);
  }
  const double all = static_cast<double>(AllSites());
  // Clamping lets a fit try efficiencies that would pass full reduction: the curve then stays flat
  // at its end value.
  const double charge = std::clamp(ChargeAt(values, x) * static_cast<double>(setting_.shape.molecules), 0.0, all);
  const double below = std::floor(charge);
  const double share = charge - below;
  const auto reduced = static_cast<std::int64_t>(below);
  const double low = Mean(LawAt(reduced), given);
  // Besides saving a law, this return keeps a fully reduced sample from asking for one site more
  // than it has.
  if (share == 0) return low;
  const double high = Mean(LawAt(reduced + 1), given);
  // Linear between whole charges, so the curve has no steps: 10 molecules at 2.25 electrons hold
  // 22.5, halfway between the values at 22 and 23.
  return low + share * (high - low);
}

}  // namespace mvsim::fit
