// The stop request of mvsim-batch, set from a signal handler.
#include "cli/StopSignals.h"

#include <signal.h>

#include <atomic>

namespace mvsim::cli {
namespace {

// Lock-free, so the handler may set it.
std::atomic<int> received{0};
static_assert(std::atomic<int>::is_always_lock_free);

void RememberSignal(int signal) { received.store(signal, std::memory_order_relaxed); }

}  // namespace

void InstallStopSignals() {
  struct sigaction action {};
  action.sa_handler = &RememberSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

int StopSignal() { return received.load(std::memory_order_relaxed); }

}  // namespace mvsim::cli
