// SPDX-License-Identifier: GPL-3.0-or-later
// Preloaded into a program by a test (LD_PRELOAD): every reading of the monotonic clocks is a whole
// second later than the real clock says for each reading before it, so that anything the program
// waits a second of running time for (the progress line of mvsim-batch) comes at once, however fast
// or loaded the machine is. The real-time clock is left as it is.
#include <dlfcn.h>

#include <atomic>
#include <ctime>

namespace {

using ClockFunction = int (*)(clockid_t, timespec*);

std::atomic<long> readings{0};

bool Monotonic(clockid_t clock) {
  return clock == CLOCK_MONOTONIC || clock == CLOCK_MONOTONIC_RAW || clock == CLOCK_MONOTONIC_COARSE ||
         clock == CLOCK_BOOTTIME;
}

}  // namespace

extern "C" int clock_gettime(clockid_t clock, timespec* time) {
  static const auto kNext = reinterpret_cast<ClockFunction>(::dlsym(RTLD_NEXT, "clock_gettime"));
  const int status = kNext(clock, time);
  if (status == 0 && Monotonic(clock)) time->tv_sec += readings.fetch_add(1, std::memory_order_relaxed);
  return status;
}
