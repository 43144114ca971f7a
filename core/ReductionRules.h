// SPDX-License-Identifier: GPL-3.0-or-later
// What a reduction's parameters alone decide: whether it is refused and how many sites it reduces.
// Below the actions, so that the theory, the sweep and the windows read the same rules as the
// reduction itself without depending on it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/SimulationState.h"

namespace mvsim {

inline constexpr const char* kRefusalAboveTotal =
    "The number of radical should be less than the total number of MV2+; TN_Rad must be less than TN_MV";
inline constexpr const char* kRefusalNegative = "The number of radical cannot be negative; TN_Rad must be 0 or more";

// The refusals that follow from the parameters alone (TN_Rad above TN_MV, or negative), the same
// checks in the same order as ReductionRefusal; only the refusal of a target the random source cannot
// reach depends on its state and is left out. N, B or V outside the windows' ranges throw
// std::invalid_argument.
std::optional<std::string> ParameterRefusal(const SimulationParameters& parameters);

// The number of reduced sites a reduction aims at: TN_Rad x N in extended precision, rounded to the
// nearest integer with ties to even.
std::int64_t ReductionTarget(long double tnRad, std::int32_t molecules);

}  // namespace mvsim
