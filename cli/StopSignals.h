// SIGINT and SIGTERM while mvsim-batch runs: the action stops at its next check (BatchView passes
// the request on) and the command ends without writing anything.
#pragma once

namespace mvsim::cli {

// Installs the handlers. A second signal of the same kind ends the program at once, as by default.
void InstallStopSignals();

// The signal that asked to stop, or 0 while none has. Safe to ask from any thread.
int StopSignal();

// The exit status after a stop: 128 plus the signal's number, as a shell reports a signal.
inline int StoppedExitStatus(int signal) { return 128 + signal; }

}  // namespace mvsim::cli
