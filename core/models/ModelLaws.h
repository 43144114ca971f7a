// SPDX-License-Identifier: GPL-3.0-or-later
// The exact laws of every count of one run under an energy model, in each of the four regimes, in the
// same form as the statistical theory's (theory::CountLaws and theory::ObservableLaws), so that the
// same rows, labels and denominators carry them.
//
// A molecule's radicals k follow a RadicalLaw (RadicalLaws.h); given k, its arrangement follows the
// Boltzmann law of its branches (MoleculePartition.h), independently of the other molecules. A run's
// share of a per-molecule count X (an indicator of a class, or a number of branches, spins, pairs)
// then has
//   mean     = sum_k f(k) P(k),                      f(k) = E[X | k], g(k) = E[X^2 | k],
//   variance = (Var X + (N - 1) sum_{a,b} f(a) f(b) P(a) P(b) excess(a, b)) / N,
//   Var X    = sum_k P(k) (g(k) - f(k)^2) + sum_k P(k) (f(k) - mean)^2   (no cancellation).
#pragma once

#include <cstdint>
#include <string_view>

#include "core/models/EnergyModel.h"
#include "core/models/MoleculePartition.h"
#include "core/models/RadicalLaws.h"
#include "core/theory/CountLaws.h"
#include "core/theory/ObservableLaws.h"

namespace mvsim::models {

enum class Regime {
  kNone,        // as placed: the energies play no role (the statistical model)
  kMolecule,    // equilibrium within each molecule, k as placed
  kPopulation,  // equilibrium between the molecules at fixed K
  kElectrode,   // each molecule in equilibrium with an electrode at potential E
};

// "none", "molecule", "population", "electrode": the command line's words.
std::string_view RegimeKeyword(Regime regime);

struct ModelLaws {
  theory::CountLaws counts;
  theory::ObservableLaws observables;
  RadicalLaw radicals;  // the law of k behind them
};

// What a run is: N molecules, and either the K placed radicals (the first three regimes) or the
// electrode's potential against the formal potential of one unit.
struct RunConditions {
  std::int64_t molecules{1};
  std::int64_t reduced{0};    // K; not used at an electrode
  double potential{0};        // E, volts; only at an electrode
  double formalPotential{0};  // E0, volts; only at an electrode
};

// A molecule's partition functions at one temperature, computed once for every run of a titration.
class ModelTheory {
 public:
  // Throws std::invalid_argument for a molecule without sites or a temperature not above 0 K.
  ModelTheory(const MoleculeShape& shape, const EnergyModel& model, double temperature);

  // Throws std::invalid_argument for K outside 0 .. N S or N < 1.
  ModelLaws Laws(Regime regime, const RunConditions& run) const;

  const MoleculeShape& Molecule() const { return shape_; }
  const LogPolynomial& MoleculeWeights() const { return weights_; }
  const ArrangementLaws& Arrangement() const { return arrangement_; }
  double Temperature() const { return temperature_; }

 private:
  MoleculeShape shape_;
  double temperature_{kRoomTemperature};
  bool neutral_{true};
  LogPolynomial weights_;
  ArrangementLaws arrangement_;
  ArrangementLaws uniform_;  // as placed: every arrangement alike
};

}  // namespace mvsim::models
