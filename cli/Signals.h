// SPDX-License-Identifier: GPL-3.0-or-later
// How mvsim-batch meets the signals that end or trouble a run.
#pragma once

namespace mvsim::cli {

// SIGINT, SIGTERM, SIGHUP (a closed terminal, a batch system's hang-up) and SIGQUIT: the first one
// asks the running action to stop at its next check (BatchView passes the request on), and the
// command then ends without writing anything. Once the results are being written
// (EndAtOnceOnSignal), while a report's temporary file is being written, or at a second signal, the
// program ends at once the way the signal always ends it, after removing that temporary file, so
// none is left behind; a write blocked on a pipe or a FIFO nobody reads does not hold it up. A
// report being written in place holds the signals back until it is complete
// (files/FileReplacement.h). A signal the caller chose to ignore (nohup, a background job of a
// shell) stays ignored. SIGXFSZ is ignored, so a report beyond the file size limit fails with
// "File too large" instead of ending the program.
void HandleSignals();

// From now on the first signal ends the program at once (see above): called when the action is
// complete and its results are about to be written, and by commands that only read and write, such
// as `merge`, whose reading of a FIFO no writer opens must not hold a signal up. Ends the program
// at once by a signal that already came.
void EndAtOnceOnSignal();

// The signal that asked the action to stop, or 0 while none has. Safe to ask from any thread.
int StopSignal();

// A signal that came once nothing checked for it any more (the action had finished, its report was
// being written or printed): ends the program by that signal, as it would have ended without a
// handler. Does nothing when no signal came.
void EndByLateSignal();

// The exit status after a stop: 128 plus the signal's number, as a shell reports a signal.
inline int StoppedExitStatus(int signal) { return 128 + signal; }

}  // namespace mvsim::cli
