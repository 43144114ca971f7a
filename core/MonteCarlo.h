// SPDX-License-Identifier: GPL-3.0-or-later
// The Monte Carlo series: M reductions and analyses in a row, their abundance columns side by side in
// the run table, the exact counts of every run in seriesCounts, and the mean and standard deviation
// of every species in the statistics table.
#pragma once

#include "core/LongAction.h"
#include "core/SimulationState.h"

namespace mvsim {

// Runs the whole series and returns with seriesDone set, the result fields of its last run and the
// first refusal of a run, if any. The parameters are checked once before anything changes: a refusal
// there is returned alone and ends the series with every table as it was. Each run start is
// reported to the monitor, which is asked between runs and during each run whether to stop; a
// stopped series throws ActionCancelled, and one that runs out of memory ResourceError, with the
// whole state as it was before the series (tables, histogram, branch counts, random state, series
// statistics).
ActionResult ApplyMonteCarlo(SimulationState& state, const SimulationParameters& parameters, ActionMonitor& monitor);

// Fills StatisticsTable from the current contents of RunTable.
void CalculateMeansAndSigmas(SimulationState& state);

}  // namespace mvsim
