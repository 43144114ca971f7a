#include "cli/Signals.h"

#include <signal.h>

#include "files/FileReplacement.h"

namespace mvsim::cli {
namespace {

// SA_RESETHAND has put back the default action by now, and the signal stays blocked until the
// handler returns: raising it again ends the program the way the signal always does.
void RemoveTemporaryFileAndEnd(int signalNumber) {
  RemovePendingTemporaryFile();
  ::raise(signalNumber);
}

}  // namespace

void HandleSignals() {
  struct sigaction ending {};
  ending.sa_handler = &RemoveTemporaryFileAndEnd;
  sigemptyset(&ending.sa_mask);
  ending.sa_flags = SA_RESETHAND;
  for (const int signalNumber : {SIGINT, SIGTERM}) {
    struct sigaction previous {};
    // A signal the caller chose to ignore (nohup, a background job of a shell) stays ignored.
    if (::sigaction(signalNumber, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    ::sigaction(signalNumber, &ending, nullptr);
  }
  ::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace mvsim::cli
