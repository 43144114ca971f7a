// SPDX-License-Identifier: GPL-3.0-or-later
// SimulationView: what the core asks the windows (or any other front end) to show.
#pragma once

#include <exception>
#include <string>

namespace mvsim {

class SimulationView {
 public:
  virtual ~SimulationView() = default;
  // The expected number of reduced sites, before the placement starts.
  virtual void ShowExpected(const std::string& expected) = 0;
  // The recount of reduced sites and the reduced sites per molecule, after the placement.
  virtual void ShowReductionResult(const std::string& after, const std::string& perMolecule) = 0;
  // The program's own refusal of an action; returns once the user has dismissed it.
  virtual void ShowRefusal(const std::string& message) = 0;
  // The run and statistics tables of a finished Monte Carlo series.
  virtual void ShowMonteCarloWindow() = 0;
  // How far a long action has come, for front ends that show it; both may do nothing. A series
  // calls ShowRunProgress as each of its runs starts; a placement calls ShowPlacementProgress now
  // and then with the share of its sites placed so far, 0 .. 1.
  virtual void ShowRunProgress(int run, int runs) {
    (void)run;
    (void)runs;
  }
  virtual void ShowPlacementProgress(double share) { (void)share; }
  // Asked now and then during a long action. Once it answers true the action stops at its next
  // check, leaves the program's state as it was before the action started and throws
  // ActionCancelled. Thread-safe implementations may answer from another thread's request.
  virtual bool StopRequested() { return false; }
};

// A long action that stopped because its view asked it to; nothing of the action remains.
class ActionCancelled : public std::exception {
 public:
  const char* what() const noexcept override { return "The action was cancelled"; }
};

}  // namespace mvsim
