// SPDX-License-Identifier: GPL-3.0-or-later
// How long a long action still needs, for the progress dialog's "About 3 minutes left".
//
// A series is timed by its runs: each run of a series does the same work, while the moments before
// the first run (the copy that lets Cancel put everything back) and the first run itself (the first
// touch of the tables' memory) take longer than a run. The time a run takes is therefore measured
// from the start of the first run, and from the second run's start once a run after it has ended.
// The share of the placement done inside the current run is not used: a run also analyses its
// tables after the placement, and how long that takes differs with the shape of the molecules.
#pragma once

#include <optional>

namespace mvsim::ui {

// When the runs of an action started, in seconds on one clock, as the worker reports them.
struct RunStarts {
  int run{0};  // the current run, 1 .. runs; 0 before the first
  int runs{0};
  double first{0};
  double second{0};
  double current{0};
};

// The seconds left of a series at `now`; none until a run has ended.
std::optional<double> SeriesSecondsLeft(const RunStarts& starts, double now);

// The seconds left of one action of which `share` (0 .. 1) is done after `elapsed` seconds.
std::optional<double> ShareSecondsLeft(double share, double elapsed);

}  // namespace mvsim::ui
