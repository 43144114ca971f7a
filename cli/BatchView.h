// SPDX-License-Identifier: GPL-3.0-or-later
// The command line's SimulationView: keeps the result texts, the refusal and shows progress on a
// terminal.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "core/SimulationView.h"

namespace mvsim {

class BatchView : public SimulationView {
 public:
  explicit BatchView(bool showProgress);
  ~BatchView() override;

  void ShowExpected(const std::string& expected) override { expected_ = expected; }
  void ShowReductionResult(const std::string& after, const std::string& perMolecule) override;
  void ShowRefusal(const std::string& message) override;
  void ShowMonteCarloWindow() override {}
  void ShowRunProgress(int run, int runs) override;
  void ShowPlacementProgress(double share) override;
  // True once SIGINT or SIGTERM has arrived (see Signals.h).
  bool StopRequested() override;

  const std::string& expected() const { return expected_; }
  const std::string& after() const { return after_; }
  const std::string& perMolecule() const { return perMolecule_; }
  const std::optional<std::string>& refusal() const { return refusal_; }

  // Erases the progress line, if one is shown, so that what is printed next starts on a clean line.
  void EndProgress();

 private:
  void ShowProgressLine(double share);

  bool showProgress_;
  bool progressShown_{false};
  int run_{1};
  int runs_{1};
  std::chrono::steady_clock::time_point started_;
  std::string expected_;
  std::string after_;
  std::string perMolecule_;
  std::optional<std::string> refusal_;
};

}  // namespace mvsim
