// SPDX-License-Identifier: GPL-3.0-or-later
// A titration as the user draws it: TN_Rad points from one value to another, the exact
// theory at every point, and the Monte Carlo series of the points computed so far.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/LongAction.h"
#include "core/Shape.h"
#include "core/sweep/ModelSettings.h"
#include "core/sweep/Sweep.h"
#include "core/theory/Quantities.h"
#include "core/theory/Theory.h"

namespace mvsim::sweep {

// What the user asks for: the molecules, the TN_Rad range and its steps, the runs per point and the
// energy model.
struct TitrationSettings {
  Shape shape{10000, 2, 2};  // N, B and V
  std::string from;          // TN_Rad texts, written with the program's decimal separator
  std::string to;
  std::int32_t steps{41};   // sweep::kMinSteps .. sweep::kMaxSteps
  std::int32_t samples{3};  // runs per point; 0 draws the theory only
  // The energy model; as placed (the statistical model) unless the user chose another regime. At the
  // electrode the points run over its potential, and From and To stay empty.
  ModelSettings model;
  bool operator==(const TitrationSettings&) const = default;
};

// What a point under an energy model adds: at the electrode its potential, the mean electrons per
// molecule there and the reversible wave -dn/dE (per volt); elsewhere the electrons per molecule
// placed, K / N, and K itself, the reduced sites of the point's charge.
struct ModelPoint {
  std::optional<double> potential;  // E, volts
  double electronsPerMolecule{0};
  double wave{0};
  std::int64_t reduced{0};  // K, away from the electrode
};

struct TitrationPoint {
  // The point's TN_Rad text, as a series with this TN_Rad would be typed; at the electrode its
  // potential E in volts, written the same way.
  std::string electrons;
  double electronsValue{0};  // where the point sits on the x axis: the text read back, or E exactly
  theory::Expectation theory;
  // The series of this point beside the theory, once it has been computed.
  std::optional<std::vector<theory::ComparedSpecies>> monteCarlo;
  // The (quantity, class) rows of the point (core/theory/Quantities.h), the run table's rows first, in
  // the order and with the numbers of Theory's rows, then, once CompleteQuantities or the series has
  // computed them, the branches, spins and pairs; with the statistics of the exact counts of every
  // run once the series has been computed.
  std::vector<theory::ComparedQuantity> quantities;
  // The same series as the sweep gave it, its random source included, for the export.
  std::optional<sweep::PointResult> series;
  // Under an energy model (any regime but "as placed").
  std::optional<ModelPoint> model;
};

struct Titration {
  TitrationSettings settings;
  std::vector<TitrationPoint> points;

  // The rows of a point: the V x B + 1 molecular species, then the three branch species.
  std::int32_t SpeciesCount() const { return settings.shape.Sites() + 1; }
};

// The points with their theory; no random draws. The points are those of `mvsim-batch sweep` with
// --electrons-from, --electrons-to and --steps (sweep::PointsBetween, in the program's decimal
// separator). Throws ConversionError when From or To is not a number. The first refusal of a point (a TN_Rad above V x
// B, below 0) is returned instead of the titration, as "TN_Rad <text>: " and the reduction's own message.
struct TitrationOrRefusal {
  std::optional<Titration> result;
  std::string refusal;
};
TitrationOrRefusal TheoryOfTitration(const TitrationSettings& settings);

// Whether a quantity is one of the run table's rows, whose theory every point has from the start.
bool IsRunTableQuantity(theory::Quantity quantity);
// Adds the theory of the branches, spins and pairs to every point that has only the run table's rows
// (tens of milliseconds a point for 121 species, shared out over the cores); the points of a series
// have them already and keep their statistics. Runs on a long action's worker thread: tells `monitor`
// of the points done ("run k of points") and throws ActionCancelled, with the titration as it was,
// when it asks to stop.
void CompleteQuantities(Titration& titration, ActionMonitor& monitor);

// Whether every point has the theory of the branches, spins and pairs.
bool HasEveryQuantity(const Titration& titration);

}  // namespace mvsim::sweep
