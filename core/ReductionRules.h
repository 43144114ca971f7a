// SPDX-License-Identifier: GPL-3.0-or-later
// What a reduction's parameters alone decide: whether it is refused. Below the actions, so that the
// theory, the sweep and the windows read the same rules as the reduction itself without depending on
// it; the refusal words and the number of sites a reduction aims at are the charge's (core/Charge.h).
#pragma once

#include <optional>
#include <string>

#include "core/Charge.h"
#include "core/SimulationState.h"

namespace mvsim {

// The refusals that follow from the parameters alone (TN_Rad above TN_MV, or negative), the same
// checks in the same order as ReductionRefusal; only the refusal of a target the random source cannot
// reach depends on its state and is left out. N, B or V outside the windows' ranges throw
// std::invalid_argument.
std::optional<std::string> ParameterRefusal(const SimulationParameters& parameters);

}  // namespace mvsim
