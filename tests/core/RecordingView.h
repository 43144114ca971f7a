// A SimulationView for tests: remembers everything the core asked to show.
#pragma once

#include <string>
#include <vector>

#include "core/SimulationView.h"

namespace mvsim::testing {

// Turns calls on the view into data a test can compare: texts are appended in call order, and the
// Monte Carlo window is only counted. Nothing is cleared between calls, so looking at one action
// alone takes a new instance.
class RecordingView : public SimulationView {
 public:
  void ShowExpected(const std::string& text) override { expected.push_back(text); }
  void ShowReductionResult(const std::string& afterText, const std::string& perMoleculeText) override {
    after.push_back(afterText);
    perMolecule.push_back(perMoleculeText);
  }
  void ShowRefusal(const std::string& message) override { refusals.push_back(message); }
  void ShowMonteCarloWindow() override { ++monteCarloWindowShown; }

  std::vector<std::string> expected;
  std::vector<std::string> after;
  std::vector<std::string> perMolecule;
  std::vector<std::string> refusals;
  int monteCarloWindowShown{0};
};

}  // namespace mvsim::testing
