// SPDX-License-Identifier: GPL-3.0-or-later
// The Monte Carlo series: M reductions and analyses in a row, their abundance columns side by side in
// the run table, the exact counts of every run in SeriesCounts, and the mean and standard deviation
// of every species in the statistics table.
#pragma once

#include "core/SimulationState.h"
#include "core/SimulationView.h"

namespace mvsim {

// Runs the whole series and then has the Monte Carlo window shown. The parameters are checked once
// before anything changes: a refusal is shown once and ends the series with every table as it was.
// The view is asked between runs and during each run whether to stop; a stopped series throws
// ActionCancelled, and one that runs out of memory ResourceError, with the whole state as it was
// before the series (tables, histogram, branch counts, random state, series statistics).
void ApplyMonteCarlo(SimulationState& state, const SimulationParameters& parameters, SimulationView& view);

// Fills StatisticsTable from the current contents of RunTable.
void CalculateMeansAndSigmas(SimulationState& state);

}  // namespace mvsim
