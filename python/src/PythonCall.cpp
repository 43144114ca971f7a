// SPDX-License-Identifier: GPL-3.0-or-later
#include "python/src/PythonCall.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>

#include "core/ResourceError.h"

namespace py = pybind11;

namespace mvsim::python {

PythonCall::PythonCall(py::object progress) : progress_{std::move(progress)} {}

// The callback and a stored exception are Python objects: they go with the lock held.
PythonCall::~PythonCall() = default;

void PythonCall::Run(const std::function<void()>& work) {
  std::exception_ptr failure;
  {
    py::gil_scoped_release release;
    std::thread worker;
    try {
      worker = std::thread{[&] {
        try {
          work();
        } catch (...) {
          failure = std::current_exception();
        }
        {
          const std::lock_guard lock{mutex_};
          done_ = true;
        }
        ended_.notify_all();
      }};
    } catch (const std::system_error& e) {
      throw ResourceError{std::string{kNoThread} + " (" + e.what() + ")"};
    }
    Serve();
    worker.join();
  }
  if (error_) {
    const py::error_already_set error = *error_;
    error_.reset();
    throw error;
  }
  if (failure) std::rethrow_exception(failure);
}

void PythonCall::ReportProgress(double share) {
  const std::lock_guard lock{mutex_};
  share_ = share;
}

bool PythonCall::StopRequested() const {
  const std::lock_guard lock{mutex_};
  return stop_;
}

void PythonCall::Serve() {
  std::unique_lock lock{mutex_};
  while (!ended_.wait_for(lock, kCheckInterval, [this] { return done_; })) {
    const std::optional<double> share = std::exchange(share_, std::nullopt);
    const bool stopping = stop_;
    lock.unlock();
    // Once stopping, the action only has to end: nothing more is asked of Python.
    if (!stopping) {
      const py::gil_scoped_acquire acquire;
      ServePython(share);
    }
    lock.lock();
  }
}

void PythonCall::ServePython(std::optional<double> share) {
  try {
    if (PyErr_CheckSignals() != 0) throw py::error_already_set{};
    if (share && !progress_.is_none()) progress_(*share);
  } catch (py::error_already_set& e) {
    error_ = std::make_unique<py::error_already_set>(std::move(e));
    const std::lock_guard lock{mutex_};
    stop_ = true;
  }
}

void CallMonitor::Report(const ActionProgress& progress) {
  // A lone reduction counts as run 1 of 1: its share is that of its placement.
  if (progress.parts == 1 && progress.running.size() == 1 && progress.running.front().runs == 0) {
    call_.ReportProgress(std::max(progress.running.front().placed, 0.0));
    return;
  }
  call_.ReportProgress(progress.Share());
}

}  // namespace mvsim::python
