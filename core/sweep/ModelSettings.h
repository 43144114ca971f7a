// SPDX-License-Identifier: GPL-3.0-or-later
// The energy model of a titration as the user gives it: the regime and the texts of
// its parameters, in the program's decimal separator, read when the titration is drawn. Only the
// parameters the regime uses are kept, so that two settings are equal exactly when they ask for the
// same titration: none for "as placed"; P, J and T for the equilibria at fixed charge; also E0 and the
// range of the electrode's potential E at the electrode, where E is the titration's x axis.
#pragma once

#include <string>

#include "core/models/ModelLaws.h"

namespace mvsim::sweep {

struct ModelSettings {
  models::Regime regime{models::Regime::kNone};
  std::string pairing;          // P, kJ/mol
  std::string interaction;      // J, kJ/mol
  std::string temperature;      // T, K
  std::string formalPotential;  // E0, volts
  std::string potentialFrom;    // E of the first and last point, volts
  std::string potentialTo;

  bool UsesEnergies() const { return regime != models::Regime::kNone; }
  bool OverPotential() const { return regime == models::Regime::kElectrode; }
  bool operator==(const ModelSettings&) const = default;
};

}  // namespace mvsim::sweep
