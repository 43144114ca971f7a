// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Signals.h"

#include <signal.h>

#include <atomic>

#include "files/FileReplacement.h"

namespace mvsim::cli {
namespace {

// Lock-free, so the handler may set them.
std::atomic<int> received{0};
std::atomic<bool> endAtOnce{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

constexpr int kTerminationSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Ends the program the way the signal always does: with the default action put back, the signal,
// blocked while its handler runs, arrives again as soon as the handler returns.
void EndBy(int signalNumber) {
  ::signal(signalNumber, SIG_DFL);
  ::raise(signalNumber);
}

void OnTerminationSignal(int signalNumber) {
  const bool wasWriting = files::RemovePendingTemporaryFile();
  if (wasWriting || endAtOnce.load(std::memory_order_relaxed) || received.load(std::memory_order_relaxed) != 0) {
    EndBy(signalNumber);
    return;
  }
  received.store(signalNumber, std::memory_order_relaxed);
}

}  // namespace

void HandleSignals() {
  struct sigaction handler {};
  handler.sa_handler = &OnTerminationSignal;
  sigemptyset(&handler.sa_mask);
  for (const int signalNumber : kTerminationSignals) {
    struct sigaction previous {};
    if (::sigaction(signalNumber, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    ::sigaction(signalNumber, &handler, nullptr);
  }
  ::signal(SIGXFSZ, SIG_IGN);
}

int StopSignal() { return received.load(std::memory_order_relaxed); }

void EndAtOnceOnSignal() {
  endAtOnce.store(true, std::memory_order_relaxed);
  // A signal that came after the action's last check ends the program before anything is written.
  EndByLateSignal();
}

void EndByLateSignal() {
  const int signalNumber = StopSignal();
  if (signalNumber != 0) EndBy(signalNumber);
}

}  // namespace mvsim::cli
