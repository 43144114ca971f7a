// SPDX-License-Identifier: GPL-3.0-or-later
// One long call from Python: the action runs on a thread of its own while the calling thread, with
// the interpreter's lock released, waits for it. Every tenth of a second, and as soon as the action
// ends, the calling thread takes the lock back for a moment to run Python's signal handlers (so that
// Ctrl+C raises KeyboardInterrupt in the thread Python delivers it to) and to pass the progress to
// the caller's callback. A Python exception from either asks the action to stop; the call then
// waits for it to end and raises that exception. Other Python threads run meanwhile.
#pragma once

#include <pybind11/pybind11.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "core/SimulationView.h"
#include "core/sweep/Sweep.h"

namespace mvsim::python {

class PythonCall {
 public:
  // `progress` is called with the share of the work done, 0 .. 1, from the calling thread; None
  // for no calls.
  explicit PythonCall(pybind11::object progress);
  PythonCall(const PythonCall&) = delete;
  PythonCall& operator=(const PythonCall&) = delete;
  ~PythonCall();

  // Runs `work` as described above; called with the interpreter's lock held. Rethrows what `work`
  // threw, or the Python exception that stopped it. A thread that cannot be started throws
  // ResourceError.
  void Run(const std::function<void()>& work);

  // From the action's threads.
  void ReportProgress(double share);
  bool StopRequested() const;

 private:
  static constexpr std::chrono::milliseconds kCheckInterval{100};
  // With the lock released: waits until the action ends, serving Python in between.
  void Serve();
  // With the lock taken: signal handlers first, then the progress callback.
  void ServePython(std::optional<double> share);

  pybind11::object progress_;
  mutable std::mutex mutex_;
  std::condition_variable ended_;
  bool done_{false};
  std::optional<double> share_;  // progress not yet passed on
  bool stop_{false};
  std::unique_ptr<pybind11::error_already_set> error_;  // the Python exception that stopped the action
};

// The view of the program's actions for a Python call: keeps the texts and the refusal, passes
// progress and the stop request on.
class CallView : public SimulationView {
 public:
  explicit CallView(PythonCall& call) : call_{call} {}
  void ShowExpected(const std::string& expected) override { expected_ = expected; }
  void ShowReductionResult(const std::string& after, const std::string& perMolecule) override {
    after_ = after;
    perMolecule_ = perMolecule;
  }
  void ShowRefusal(const std::string& message) override {
    if (!refusal_) refusal_ = message;
  }
  void ShowMonteCarloWindow() override {}
  void ShowRunProgress(int run, int runs) override;
  void ShowPlacementProgress(double share) override;
  bool StopRequested() override { return call_.StopRequested(); }

  const std::string& expected() const { return expected_; }
  const std::string& after() const { return after_; }
  const std::string& perMolecule() const { return perMolecule_; }
  const std::optional<std::string>& refusal() const { return refusal_; }

 private:
  PythonCall& call_;
  int run_{1};
  int runs_{1};
  std::string expected_;
  std::string after_;
  std::string perMolecule_;
  std::optional<std::string> refusal_;
};

// The same for a sweep.
class CallObserver : public sweep::SweepObserver {
 public:
  explicit CallObserver(PythonCall& call) : call_{call} {}
  void ShowProgress(const sweep::SweepProgress& progress) override { call_.ReportProgress(progress.Share()); }
  bool StopRequested() override { return call_.StopRequested(); }

 private:
  PythonCall& call_;
};

}  // namespace mvsim::python
