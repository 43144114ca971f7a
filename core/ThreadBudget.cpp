// SPDX-License-Identifier: GPL-3.0-or-later
// The process's budget of busy threads.
#include "core/ThreadBudget.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace mvsim {

// Keeps the count of taken places and its peak in two atomics, without a lock; a budget below one
// core is raised to one.
ThreadBudget::ThreadBudget(int cores) : cores_{std::max(cores, 1)} {}

ThreadBudget& ThreadBudget::Process() {
  static ThreadBudget budget{AvailableCores()};
  return budget;
}

int ThreadBudget::Take(int wanted) {
  int taken = taken_.load();
  int granted = 0;
  do {
    // With 4 cores and 2 places taken, a wish for 3 is granted 4 - 1 - 2 = 1. A failed exchange
    // reloads `taken`, so the grant is worked out anew.
    granted = std::clamp(cores_ - 1 - taken, 0, std::max(wanted, 0));
    if (granted == 0) return 0;
  } while (!taken_.compare_exchange_weak(taken, taken + granted));
  const int busy = 1 + taken + granted;
  int peak = peak_.load();
  while (busy > peak && !peak_.compare_exchange_weak(peak, busy)) {
  }
  return granted;
}

void ThreadBudget::Give(int places) { taken_.fetch_sub(places); }

int AvailableCores() {
  cpu_set_t cores;
  if (::sched_getaffinity(0, sizeof(cores), &cores) == 0) return std::max(1, CPU_COUNT(&cores));
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace mvsim
