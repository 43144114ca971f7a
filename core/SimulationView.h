// SimulationView: what the core asks the windows (or any other front end) to show.
#pragma once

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
  // How far a long action has come: run `run` of `runs` (1 and 1 outside a series), and the share of
  // the current placement done, 0 .. 1. Called now and then from the acting thread; may do nothing.
  virtual void ShowProgress(int run, int runs, double placementDone) {
    (void)run;
    (void)runs;
    (void)placementDone;
  }
};

}  // namespace mvsim
