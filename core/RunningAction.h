// SPDX-License-Identifier: GPL-3.0-or-later
// The running action's side of core/LongAction.h: the progress of one part, kept up to date as the
// action tells it and handed to the monitor, and the monitor's stop request, polled now and then.
//
// The thread that runs the action polls the request; the helper threads it starts only read what
// the polls found, so the front end's answer is asked for from one thread alone. Once a poll says
// yes, every loop stops at its next check and the action throws ActionCancelled.
#pragma once

#include <atomic>
#include <string>

#include "core/LongAction.h"

namespace mvsim {

class RunningAction {
 public:
  // Without a monitor the action reports to no one and never stops.
  RunningAction();
  explicit RunningAction(ActionMonitor& monitor);
  RunningAction(const RunningAction&) = delete;
  RunningAction& operator=(const RunningAction&) = delete;

  // Progress, from the action's own thread; each call is one report to the monitor.
  void StartRun(int run, int runs);
  void Placed(double share);
  void Expected(std::string text);
  void Reduced(std::string reduced, std::string perMolecule);
  const ActionProgress& Progress() const { return progress_; }

  // From the action's own thread: asks the monitor again and remembers a yes.
  bool Poll();
  // From any thread: whether a poll has said yes.
  bool Stopped() const { return stopped_.load(std::memory_order_relaxed); }
  // Polls, and throws ActionCancelled on a yes.
  void ThrowIfRequested() {
    if (Poll()) throw ActionCancelled{};
  }
  void ThrowIfStopped() const {
    if (Stopped()) throw ActionCancelled{};
  }
  // From now on the monitor is not asked; an action that has no copy of the state to put back runs
  // to its end.
  void IgnoreStopRequests() { ignoresStops_ = true; }

 private:
  void Report() { monitor_->Report(progress_); }

  ActionMonitor* monitor_;
  ActionProgress progress_;
  std::atomic<bool> stopped_{false};
  bool ignoresStops_{false};
};

}  // namespace mvsim
