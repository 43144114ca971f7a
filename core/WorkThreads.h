// SPDX-License-Identifier: GPL-3.0-or-later
// When a piece of work is split between two threads, and how: one rule for the whole core.
//
// The program runs on machines of two cores or more, and its long loops (placing sites, counting
// them, clearing the site table) split evenly in two. A second thread pays once the work is long
// enough to hide starting and joining it. It is started only when the process's thread budget
// (ThreadBudget.h) has a core free for it; a thread that has no core or cannot be started leaves
// the work to the calling thread, which then does all of it: slower, the same result.
#pragma once

#include <exception>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "core/ThreadBudget.h"

namespace mvsim {

// Work expected to take less than this on one thread stays on one. Starting and joining a thread
// takes about 27 us (median), up to 100 us when the machine is busy (measured on a 2-core AMD EPYC
// virtual machine), so at this size the second thread wins back several times what it costs.
inline constexpr double kTwoThreadWorkNs = 500e3;

// The threads the machine offers the core: two where it has two cores or more, else one.
int MachineThreads();

// The threads for work expected to take `oneThreadNs` nanoseconds on one thread: two when it is at
// least kTwoThreadWorkNs and `most` threads (0: MachineThreads()) allow two, else one.
int WorkThreads(double oneThreadNs, int most = 0);

// A thread running `work`, or none when the process's thread budget has no core free or the system
// cannot start one now (too many threads, no memory for its stack); the caller then does the work
// itself. The thread holds its place in the budget until `work` returns.
template <typename Work>
std::optional<std::thread> TryStartThread(Work work) {
  BudgetPlace place{ThreadBudget::Process()};
  if (!place) return std::nullopt;
  try {
    return std::thread{[held = std::move(place), work = std::move(work)]() mutable {
      work();
      // The place goes back with `held` as the thread ends, before a join returns.
    }};
  } catch (const std::system_error&) {
    return std::nullopt;
  }
}

// Runs work(0) .. work(parts - 1), parts being 1 or 2: work(1) on a second thread, or after work(0)
// on the calling thread when no thread can be started. What a part throws is thrown here once both
// have ended (work(0)'s first).
template <typename Work>
void RunParts(int parts, const Work& work) {
  if (parts < 2) {
    work(0);
    return;
  }
  std::exception_ptr secondFailure;
  std::optional<std::thread> helper = TryStartThread([&] {
    try {
      work(1);
    } catch (...) {
      secondFailure = std::current_exception();
    }
  });
  if (!helper) {
    work(0);
    work(1);
    return;
  }
  try {
    work(0);
  } catch (...) {
    helper->join();
    throw;
  }
  helper->join();
  if (secondFailure) std::rethrow_exception(secondFailure);
}

}  // namespace mvsim
