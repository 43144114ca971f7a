// SPDX-License-Identifier: GPL-3.0-or-later
// One function per command of mvsim-batch, each from a fresh start of the program's state. Each
// returns the exit status; UsageError, ConversionError, IoError, ResourceError and std::bad_alloc
// leave it for main to report.
#pragma once

#include "cli/CommandLine.h"

namespace mvsim::cli {

// One reduction: the expected count, the count after the assignment, the sites per molecule.
int RunReduce(const RawOptions& raw);
// One reduction and one analysis: the reduction's three lines, then both species tables.
int RunAnalyze(const RawOptions& raw);
// One Monte Carlo series, printed or saved as the report.
int RunSeries(const RawOptions& raw);
// The expected abundance and the sigma of one run of every species row, from the exact theory.
int RunTheory(const RawOptions& raw);
// One Monte Carlo series beside the theory: means, sigmas, expected values and z-scores.
int RunCompare(const RawOptions& raw);

}  // namespace mvsim::cli
