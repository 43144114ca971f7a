// How mvsim-batch meets the signals that end or trouble a run.
#pragma once

namespace mvsim::cli {

// SIGINT and SIGTERM: the first one asks the running action to stop at its next check (BatchView
// passes the request on), and the command then ends without writing anything. While a report's
// temporary file is being written, or at a second signal, the program ends at once the way the
// signal always ends it, after removing that temporary file, so none is left behind. A report being
// written in place holds the signals back until it is complete (files/FileReplacement.h). A signal
// the caller chose to ignore (nohup, a background job of a shell) stays ignored. SIGXFSZ is
// ignored, so a report beyond the file size limit fails as a full disk does.
void HandleSignals();

// The signal that asked the action to stop, or 0 while none has. Safe to ask from any thread.
int StopSignal();

// A signal that came once nothing checked for it any more (the action had finished, its report was
// being written or printed): ends the program by that signal, as it would have ended without a
// handler. Does nothing when no signal came.
void EndByLateSignal();

// The exit status after a stop: 128 plus the signal's number, as a shell reports a signal.
inline int StoppedExitStatus(int signal) { return 128 + signal; }

}  // namespace mvsim::cli
