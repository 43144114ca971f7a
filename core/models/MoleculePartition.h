// SPDX-License-Identifier: GPL-3.0-or-later
// The partition functions of one molecule as generating functions, and the law of its arrangements
// given its number of radicals k.
//
// A branch of V units contributes the branch polynomial
//   A(x) = sum_j C(V, j) exp(-BranchEnergy(j) / RT) x^j      (for pairing: exp(P floor(j/2) / RT)),
// the B branches of a molecule A(x)^B, and the molecule term exp(-MoleculeEnergy(k) / RT) multiplies
// each coefficient k: the molecule polynomial Z(x) = sum_k W_k x^k, W_k the Boltzmann weight of all
// states with k radicals. Given k, the molecule term is one factor for every state, so the law of the
// arrangement given k depends on the branch polynomial alone.
#pragma once

#include <cstdint>
#include <vector>

#include "core/Shape.h"
#include "core/models/EnergyModel.h"
#include "core/models/LogPolynomial.h"

namespace mvsim::models {

// One molecule's B and V: a model's laws of one molecule do not depend on N.
struct MoleculeShape {
  std::int32_t branches{1};  // B
  std::int32_t units{1};     // V
  std::int32_t Sites() const { return branches * units; }
};

// The molecule of a sample's shape.
inline MoleculeShape MoleculeOf(const Shape& shape) { return {shape.branches, shape.units}; }

// RT in J/mol at `temperature` kelvins.
inline double ThermalEnergy(double temperature) { return kGasConstant * temperature; }

// ln of the coefficients of A(x), j = 0 .. V.
LogPolynomial BranchPolynomial(const MoleculeShape& shape, const EnergyModel& model, double temperature);
// ln W_k, k = 0 .. V x B.
LogPolynomial MoleculePolynomial(const MoleculeShape& shape, const EnergyModel& model, double temperature,
                                 Arithmetic arithmetic = Arithmetic::kLogarithmic);

// The law of a molecule's arrangement given its k radicals, k = 0 .. V x B, each entry [class][k]:
struct ArrangementLaws {
  // j = 0 .. V: the mean number of the B branches holding j radicals, and the mean of its square.
  std::vector<std::vector<Real>> branchesWith, branchesWithSquared;
  // s = 0 .. B: P(s unpaired spins | k); its r = (k - s) / 2 radical pairs follow.
  std::vector<std::vector<Real>> spins;
};
ArrangementLaws ArrangementGivenRadicals(const MoleculeShape& shape, const EnergyModel& model, double temperature,
                                         Arithmetic arithmetic = Arithmetic::kLogarithmic);

}  // namespace mvsim::models
