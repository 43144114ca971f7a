// How mvsim-batch meets the signals that end or trouble a run.
#pragma once

namespace mvsim::cli {

// SIGINT and SIGTERM still end the program at once, as for any command, but first remove the
// temporary file of a report being written, so none is left behind. A report being written in
// place holds them back until it is complete (files/FileReplacement.h). SIGXFSZ is ignored, so a
// report beyond the file size limit fails as a full disk does instead of ending the program.
void HandleSignals();

}  // namespace mvsim::cli
