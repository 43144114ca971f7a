// SPDX-License-Identifier: GPL-3.0-or-later
// The model function of the fit and of the inversion: the exact expected value of one row of the
// theory's table (e.g. "Monoradical MV+d", or the unpaired spins per molecule) as a function of the
// measured x, under one regime of the energy models.
//
// x is the charge (TN_Rad, electrons per molecule), the equivalents of reductant (TN_Rad = efficiency
// x equivalents) or, at an electrode, the potential E in volts. The theory of a charge lives on whole
// numbers of reduced sites K = TN_Rad N; between two neighbouring K the curve is the straight line
// between their values, so that it is continuous in x at the theory's own resolution 1/N (and passes
// through every value `theory` prints). Outside 0 .. N S the charge is held at the nearest end. At an
// electrode the law of a molecule is continuous in E itself.
//
// Only the means are computed, never the sigma of one run: the law of one molecule's k times the
// row's expected count given k. The arrangement given k is kept for the last pairing energy, the
// molecule's weights for the last pairing and interaction energies, the law of k per K (as placed it
// depends on no energy), so that a fit's many calls at the same K and energies cost little. What a
// new energy makes it compute again goes by scaled polynomials (models::Arithmetic::kScaled), and
// across the population each K's canonical tilt is searched from the one found last at that K, or at
// the nearest K: a fit moves the energies by small steps, and the tilts move with them. An
// ExpectedCurve is used by one thread at a time.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "core/Shape.h"
#include "core/models/LogPolynomial.h"
#include "core/models/ModelLaws.h"
#include "core/models/MoleculePartition.h"
#include "core/theory/Quantities.h"

namespace mvsim::fit {

enum class Axis {
  kElectrons,    // TN_Rad, electrons per molecule
  kEquivalents,  // equivalents of reductant; TN_Rad = efficiency x equivalents
  kPotential,    // the electrode's potential E, volts (the electrode regime only)
};

// "electrons", "equivalents", "potential": the command line's words.
std::string_view AxisKeyword(Axis axis);

// One row of the theory's table: a quantity and its class (none for the two means per molecule).
struct RowChoice {
  theory::Quantity quantity{theory::Quantity::kMoleculesByRadicals};
  std::optional<std::int32_t> classNumber;
  bool operator==(const RowChoice&) const = default;
};

// The row that `theory` labels `label` for molecules of B branches of V units; nothing when no row
// has that label.
std::optional<RowChoice> RowByLabel(std::int32_t branches, std::int32_t units, std::string_view label);
// The label of a row, as `theory` prints it.
std::string RowLabel(std::int32_t branches, std::int32_t units, const RowChoice& row);

// What a curve is drawn for, fixed for the whole fit.
struct CurveSetting {
  Shape shape{1, 1, 1};  // N, B and V: any of at least 1
  models::Regime regime{models::Regime::kNone};
  double temperature{models::kRoomTemperature};  // K
  Axis axis{Axis::kElectrons};
};

// The parameters of the model the fit may change.
struct ModelValues {
  double pairing{0};          // P, kJ/mol
  double interaction{0};      // J, kJ/mol
  double efficiency{1};       // electrons per equivalent
  double formalPotential{0};  // E0, volts
};

class ExpectedCurve {
 public:
  // Throws std::invalid_argument for N < 1, a molecule without sites, a temperature not above 0 K, or
  // an axis and a regime that do not go together (the potential is the axis of the electrode regime
  // and of no other).
  explicit ExpectedCurve(const CurveSetting& setting);

  // The expected value of the row at x, in the row's unit (percent of its denominator, or per
  // molecule), as `theory` gives it.
  double At(const RowChoice& row, const ModelValues& values, double x);
  // The same at a whole number K of reduced sites (not at an electrode); K within 0 .. N S.
  double AtCharge(const RowChoice& row, const ModelValues& values, std::int64_t reduced);
  // The reduced sites per molecule at x (not at an electrode), before K is held within 0 .. N S.
  double ChargeAt(const ModelValues& values, double x) const;

  const CurveSetting& Setting() const { return setting_; }
  std::int64_t AllSites() const { return setting_.shape.AllSites(); }

 private:
  using Table = std::vector<models::Real>;  // entry k = 0 .. S
  void Prepare(const ModelValues& values);
  const Table& RowTable(const RowChoice& row);
  const Table& LawAt(std::int64_t reduced);
  double Mean(const Table& law, const Table& given) const;

  CurveSetting setting_;
  // The energies the tables below were made for; NaN before the first call.
  double pairing_;
  double interaction_;
  models::LogPolynomial weights_;
  std::optional<models::ScaledPolynomial> scaledWeights_;  // at an electrode
  models::ArrangementLaws arrangement_;
  std::vector<std::pair<RowChoice, Table>> rows_;  // each row's expected count given k
  std::map<std::int64_t, Table> laws_;             // the law of one molecule's k per K
  std::map<std::int64_t, models::Real> tilts_;     // across the population: the last canonical tilt per K
};

}  // namespace mvsim::fit
