// SPDX-License-Identifier: GPL-3.0-or-later
// The energy model as the command line gives it: the regime and its parameters, read with the
// program's ranges (core/models/ModelInputs.h); files/ModelSweepCsv.h names the columns that carry
// them in every table they change.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/Options.h"
#include "core/Shape.h"
#include "core/models/ChainSchedule.h"
#include "core/models/ModelInputs.h"
#include "files/ModelSweepCsv.h"

namespace mvsim::cli {

// The speciation window reads the same model with the same ranges.
using ModelChoice = models::ModelChoice;

// Absent when no model option is given, so that every output stays as it was without them;
// UsageError for a value out of range: P and J within +-1000 kJ/mol, T above 0 up to 10000 K, E0 and
// E within +-100 V.
std::optional<ModelChoice> ReadModelChoice(const RawOptions& raw);

// Where the population's chain drew the runs (beyond the exact table), the columns that say so after
// the model's:
//   sampling  autocorrelation_sweeps  burn_in_sweeps  spacing_sweeps  effective_samples
// sampling is "metropolis" (or "exact" where another point of a sweep drew exactly, its other fields
// empty); the autocorrelation time tau is in sweeps of N / 2 moves, effective_samples what the M runs
// weigh as independent ones. A table drawn exactly throughout has none of them.
std::vector<files::ConstantColumn> ChainColumns(const models::ChainSchedule& chain, std::int32_t samples);
std::vector<files::ConstantColumn> ExactColumns();

// The size of a run under an energy model other than `none`: N, B, V and K from TN_Rad, or at an
// electrode N, B, V and the potentials (the potential sets the charge: no --electrons); M too for a
// series. A refusal of the parameters, as the reduction would refuse them, leaves `refusal` set.
struct ModelRun {
  Shape shape;
  models::RunConditions run;  // its N is the shape's
  std::int32_t samples{0};
  std::optional<std::string> refusal;
};

ModelRun ReadModelRun(const RawOptions& raw, const ModelChoice& model, bool series);

// The theory's rows of that run under the model.
std::vector<theory::QuantityRow> ModelRows(const ModelRun& read, const ModelChoice& model);

}  // namespace mvsim::cli
