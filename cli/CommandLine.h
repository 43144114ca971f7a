// SPDX-License-Identifier: GPL-3.0-or-later
// The reading of mvsim-batch's command line: which command it names, with its option texts.
#pragma once

#include <optional>
#include <string>

#include "cli/FitCommands.h"
#include "cli/Options.h"

namespace mvsim::cli {

enum class Command { kReduce, kAnalyze, kSeries, kTheory, kCompare, kSweep, kMerge, kFit, kInvert };

// What the command line asks for: a command with its option texts, or only a text to print and an
// exit status (--help, --version, a command line that cannot be read).
struct CommandLine {
  std::optional<Command> command;
  RawOptions raw;
  SweepOptions sweep;
  FitOptions fit;
  std::string out;    // for standard output: the usage or the version
  std::string error;  // for standard error: one line, without the program's name
  int status{0};
};

// Reads any argument vector, never throws for what it holds. Messages name what is wrong:
//   "unknown command 'frobnicate'; the commands are reduce, analyze, series, theory, compare, sweep,
//    merge, fit and invert"
//   "--molecules is missing its value; it takes a whole number from 100 to 10000000"
CommandLine ReadCommandLine(int argc, const char* const* argv);

}  // namespace mvsim::cli
