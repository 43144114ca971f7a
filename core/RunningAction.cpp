// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/RunningAction.h"

#include <utility>

namespace mvsim {
namespace {

// Keeps one progress record, hands it to the monitor after each change, and latches the monitor's
// stop request.
ActionMonitor& Unmonitored() {
  static ActionMonitor monitor;
  return monitor;
}

}  // namespace

RunningAction::RunningAction() : RunningAction(Unmonitored()) {}

// StartRun and Placed write to running.front(), so the one part must exist from the start.
RunningAction::RunningAction(ActionMonitor& monitor) : monitor_{&monitor} { progress_.running.emplace_back(); }

void RunningAction::StartRun(int run, int runs) {
  ActionProgress::Part& part = progress_.running.front();
  part.run = run;
  part.runs = runs;
  part.placed = -1;
  Report();
}

void RunningAction::Placed(double share) {
  progress_.running.front().placed = share;
  Report();
}

void RunningAction::Expected(std::string text) {
  progress_.told.expected = std::move(text);
  Report();
  // Cleared once reported, so a later Placed report does not repeat the text.
  progress_.told = {};
}

void RunningAction::Reduced(std::string reduced, std::string perMolecule) {
  progress_.told.reduced = std::move(reduced);
  progress_.told.perMolecule = std::move(perMolecule);
  Report();
  progress_.told = {};
}

bool RunningAction::Poll() {
  // An earlier yes still counts after IgnoreStopRequests, which only keeps the monitor from being
  // asked.
  if (!ignoresStops_ && !Stopped() && monitor_->StopRequested()) stopped_.store(true, std::memory_order_relaxed);
  return Stopped();
}

}  // namespace mvsim
