// SPDX-License-Identifier: GPL-3.0-or-later
// ParameterRefusal.
#include "core/ReductionRules.h"

namespace mvsim {

// Reads TN_Rad against the shape and passes on only the refusal, dropping the charge.
std::optional<std::string> ParameterRefusal(const SimulationParameters& parameters) {
  return Charge::Read(parameters.TN_Rad, parameters.shape).refusal;
}

}  // namespace mvsim
