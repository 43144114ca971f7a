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

#include "core/LongAction.h"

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

// The monitor of the program's actions for a Python call: passes the share of the work done and the
// stop request on.
class CallMonitor : public ActionMonitor {
 public:
  explicit CallMonitor(PythonCall& call) : call_{call} {}
  void Report(const ActionProgress& progress) override;
  bool StopRequested() override { return call_.StopRequested(); }

 private:
  PythonCall& call_;
};

}  // namespace mvsim::python
