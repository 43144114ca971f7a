// SPDX-License-Identifier: GPL-3.0-or-later
// The time left of a long action.
#include "ui/actions/TimeLeftEstimate.h"

#include <algorithm>

namespace mvsim::ui {

std::optional<double> SeriesSecondsLeft(const RunStarts& starts, double now) {
  if (starts.run < 2 || starts.run > starts.runs) return std::nullopt;
  // From the third run on, the first run, with its first touch of the memory, is left out.
  const bool leaveOutFirst = starts.run >= 3;
  const double from = leaveOutFirst ? starts.second : starts.first;
  const int ended = leaveOutFirst ? starts.run - 2 : starts.run - 1;
  const double perRun = std::max(0.0, starts.current - from) / ended;
  // A current run that takes longer than the others is taken as nearly done.
  const double intoThisRun = std::clamp(now - starts.current, 0.0, perRun);
  return perRun * (starts.runs - starts.run + 1) - intoThisRun;
}

std::optional<double> ShareSecondsLeft(double share, double elapsed) {
  if (share <= 0 || share >= 1) return std::nullopt;
  return elapsed * (1 - share) / share;
}

}  // namespace mvsim::ui
