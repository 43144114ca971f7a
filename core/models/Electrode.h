// SPDX-License-Identifier: GPL-3.0-or-later
// The electrochemist's quantities of a molecule in equilibrium with an electrode at potential E:
// each state with k radicals weighs W_k exp(k F (E0 - E) / RT), W_k the molecule polynomial's
// coefficient and E0 the formal potential of one isolated unit.
//   - n(E), the mean radicals per molecule;
//   - the successive formal potentials E_k, k = 1 .. S, where the molecules with k - 1 and with k
//     radicals are equally abundant: E_k = E0 + (RT / F) ln(W_k / W_(k-1));
//   - the reversible wave, -dn/dE = (F / RT) Var(k), in radicals per molecule and volt (n falls as E
//     rises, so the wave is positive).
#pragma once

#include <vector>

#include "core/models/LogPolynomial.h"

namespace mvsim::models {

struct ElectrodePoint {
  double electrons{0};  // n(E)
  double wave{0};       // -dn/dE, per volt
};

// F (E0 - E) / RT.
Real ElectrodeDrive(double potential, double formalPotential, double temperature);

ElectrodePoint ElectrodeAt(const LogPolynomial& weights, double potential, double formalPotential, double temperature);

// E_1 .. E_S in volts, entry k - 1.
std::vector<double> FormalPotentials(const LogPolynomial& weights, double formalPotential, double temperature);

}  // namespace mvsim::models
