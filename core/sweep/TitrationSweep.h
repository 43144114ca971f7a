// SPDX-License-Identifier: GPL-3.0-or-later
// The Monte Carlo points of a titration, computed by the sweep (`mvsim-batch sweep`'s own code) on all
// cores: every point is one series from a fresh start, so its numbers are those of the command for the
// same parameters. Runs on a long action's worker thread.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/LongAction.h"
#include "core/sweep/Sweep.h"
#include "core/sweep/Titration.h"

namespace mvsim::sweep {

// A finished point: its number in the titration and its series beside the theory: the run table's rows
// and every (quantity, class), from the exact counts of every run.
using PointFinished = std::function<void(std::size_t point, PointResult result)>;

// The sweep of a titration's points: its N, B, V, runs per point and TN_Rad texts; the rest as a
// request starts.
SweepRequest SweepRequestOf(const Titration& titration);

// Runs every point of `request` (its shard is ignored), `request.jobs` points at a time, and hands
// each to `pointFinished` as soon as its group is done: the sweep returns its results when all its
// points have ended, so it is given as many points at once as it runs at once, which keeps every core
// busy and lets the points appear as they finish. Progress goes to `monitor` as runs of the whole
// titration ("run k of points x M") and the placement's share; `monitor` is asked whether to stop. A
// point the simulation refuses ends the work and is returned as "TN_Rad <text>: " and the reason,
// for the user to read; a stop throws ActionCancelled; any other failure is thrown as it is.
std::optional<std::string> RunTitrationSweep(const SweepRequest& request, ActionMonitor& monitor,
                                             const PointFinished& pointFinished);

}  // namespace mvsim::sweep
