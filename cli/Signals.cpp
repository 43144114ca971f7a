#include "cli/Signals.h"

#include <signal.h>

#include <atomic>

#include "files/FileReplacement.h"

namespace mvsim::cli {
namespace {

// Lock-free, so the handler may set it.
std::atomic<int> received{0};
static_assert(std::atomic<int>::is_always_lock_free);

// The signal stays blocked until the handler returns: with the default action put back, raising it
// again ends the program the way the signal always does.
void OnTerminationSignal(int signalNumber) {
  const bool wasWriting = RemovePendingTemporaryFile();
  if (wasWriting || received.load(std::memory_order_relaxed) != 0) {
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
    return;
  }
  received.store(signalNumber, std::memory_order_relaxed);
}

}  // namespace

void HandleSignals() {
  struct sigaction handler {};
  handler.sa_handler = &OnTerminationSignal;
  sigemptyset(&handler.sa_mask);
  for (const int signalNumber : {SIGINT, SIGTERM}) {
    struct sigaction previous {};
    if (::sigaction(signalNumber, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    ::sigaction(signalNumber, &handler, nullptr);
  }
  ::signal(SIGXFSZ, SIG_IGN);
}

int StopSignal() { return received.load(std::memory_order_relaxed); }

void EndByLateSignal() {
  const int signalNumber = StopSignal();
  if (signalNumber == 0) return;
  ::signal(signalNumber, SIG_DFL);
  ::raise(signalNumber);
}

}  // namespace mvsim::cli
