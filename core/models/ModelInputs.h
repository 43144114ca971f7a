// SPDX-License-Identifier: GPL-3.0-or-later
// The energy model as a user gives it, in the windows and on the command line alike: the regime and
// its parameters, and the ranges the program accepts for them, with the words of a refusal.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/models/EnergyModel.h"
#include "core/models/ModelLaws.h"

namespace mvsim::models {

struct ModelChoice {
  Regime regime{Regime::kNone};
  double pairing{0};      // P, kJ/mol
  double interaction{0};  // J, kJ/mol
  double temperature{kRoomTemperature};
  std::optional<double> formalPotential, potential;  // E0 and E, volts
  double FormalPotential() const { return formalPotential.value_or(0); }
};

// What each number of a model is, and so its range:
//   kEnergy       P and J, kJ/mol, from -1000 to 1000;
//   kTemperature  T, K, above 0 up to 10000;
//   kPotential    E0 and E, volts, from -100 to 100.
enum class ModelInput { kEnergy, kTemperature, kPotential };

// The value of a decimal number written with "." (no blanks, no grouping) when it lies in the range
// of `input`; nothing otherwise.
std::optional<double> ReadModelInput(std::string_view text, ModelInput input);

// The refusal of `text` for the input called `name`, e.g.
//   --pairing-energy takes a free energy in kJ/mol from -1000 to 1000, not "2000"
std::string ModelInputRefusal(std::string_view name, ModelInput input, std::string_view text);

// The regime of a keyword of RegimeKeyword ("none", "molecule", "population", "electrode").
std::optional<Regime> RegimeNamed(std::string_view keyword);

}  // namespace mvsim::models
