// SPDX-License-Identifier: GPL-3.0-or-later
// The energy model as the command line gives it: the regime and its parameters, read with the
// program's ranges (core/models/ModelInputs.h); files/ModelSweepCsv.h names the columns that carry
// them in every table they change.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/Options.h"
#include "core/models/ModelInputs.h"
#include "files/ModelSweepCsv.h"

namespace mvsim::cli {

// The speciation window reads the same model with the same ranges.
using ModelChoice = models::ModelChoice;

// Absent when no model option is given, so that every output stays as it was without them;
// UsageError for a value out of range: P and J within +-1000 kJ/mol, T above 0 up to 10000 K, E0 and
// E within +-100 V.
std::optional<ModelChoice> ReadModelChoice(const RawOptions& raw);

}  // namespace mvsim::cli
