// SPDX-License-Identifier: GPL-3.0-or-later
// The data of a titration under an energy model (core/sweep/ModelTitration.h) as the CSV of
// `mvsim-batch sweep` under the same model.
#pragma once

#include <string>

#include "core/sweep/Titration.h"

namespace mvsim::ui::speciation {

// The CSV of `mvsim-batch sweep` under the same model with --seed 0 (files/ModelSweepCsv.h): a point
// with its runs as the command writes it, one without (theory only, or stopped before it) as with
// --samples 0.
std::string ModelTitrationCsv(const sweep::Titration& titration);

}  // namespace mvsim::ui::speciation
