// SPDX-License-Identifier: GPL-3.0-or-later
// How a window other than the main window reads the parameters: from the main window's fields at the
// moment it asks, without knowing the main window.
#pragma once

#include <functional>

#include "core/SimulationState.h"

namespace mvsim::ui {

using ParameterSource = std::function<SimulationParameters()>;

}  // namespace mvsim::ui
