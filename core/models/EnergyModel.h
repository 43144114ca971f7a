// SPDX-License-Identifier: GPL-3.0-or-later
// The free energy of a molecule's arrangements of radicals, beside the statistical model in which
// electrons land at random and stay. A state of a molecule of B branches of V units has j_b radicals in
// branch b and k = sum_b j_b in all; its free energy relative to the fully oxidised molecule is split
// into the two kinds of term the partition functions can factor:
//   G = MoleculeEnergy(k) + sum_b BranchEnergy(j_b).
// Any model of that form (a pairing between neighbouring units only would change the branch term's
// count of arrangements, and comes with its own class) plugs into the same theory.
#pragma once

#include <cstdint>

namespace mvsim::models {

inline constexpr double kGasConstant = 8.314462618;  // R, J/(mol K)
inline constexpr double kFaraday = 96485.33212;      // F, C/mol
inline constexpr double kRoomTemperature = 298.15;   // K, the default temperature

class EnergyModel {
 public:
  virtual ~EnergyModel() = default;
  // J/mol, for one branch holding `radicals` radicals (any of its C(V, j) arrangements alike).
  virtual double BranchEnergy(std::int32_t radicals) const = 0;
  // J/mol, for the molecule as a whole holding `radicals` radicals.
  virtual double MoleculeEnergy(std::int32_t radicals) const = 0;
  // Whether every state has the same free energy, so that equilibrium is the uniform law of the
  // statistical model.
  virtual bool Neutral() const = 0;
};

// The pairing of radicals within a branch and the interaction of any two radicals of a molecule:
//   G = J k (k - 1) / 2 - P sum_b floor(j_b / 2).
// P > 0 favours pairs (floor(j/2) pairs is the branch table's own pairing rule); J > 0 makes each
// further reduction of a molecule harder (anti-cooperative). Both in kJ/mol.
class PairingModel final : public EnergyModel {
 public:
  PairingModel(double pairingKiloJoules, double interactionKiloJoules)
      : pairing_{1000 * pairingKiloJoules}, interaction_{1000 * interactionKiloJoules} {}
  double BranchEnergy(std::int32_t radicals) const override { return -pairing_ * (radicals / 2); }
  double MoleculeEnergy(std::int32_t radicals) const override {
    return interaction_ * (static_cast<double>(radicals) * (radicals - 1) / 2);
  }
  bool Neutral() const override { return pairing_ == 0 && interaction_ == 0; }

 private:
  double pairing_{0};      // J/mol
  double interaction_{0};  // J/mol
};

}  // namespace mvsim::models
