// SPDX-License-Identifier: GPL-3.0-or-later
// `theory` and `compare`: the exact expectation of one reduction, and a fresh-start series beside it.
// Both print a table with a header line (tab-separated, or CSV with --format csv), LF line ends and
// every number in the shortest text that reads back to the same double: the run table's rows first,
// then the branches, spins and pairs (files/QuantityTable.h). --output writes the table to a file,
// replaced only when complete.
#include <unistd.h>

#include <iostream>
#include <string>

#include "cli/BatchView.h"
#include "cli/Commands.h"
#include "cli/Signals.h"
#include "core/MonteCarlo.h"
#include "core/NumberText.h"
#include "core/theory/Quantities.h"
#include "files/FileReplacement.h"
#include "files/QuantityTable.h"
#include "files/StandardOutput.h"

namespace mvsim::cli {

namespace {

// The theory of these parameters; a TN_Rad that is not a number throws ConversionError here.
theory::QuantityExpectation ExpectationFor(const SimulationParameters& parameters) {
  return theory::ExpectedQuantities(parameters.MoleculeCount, parameters.BranchCount, parameters.UnitsPerBranch,
                                    parameters.TN_Rad);
}

int Refused(const std::string& message) {
  std::cerr << "mvsim-batch: " << message << '\n';
  return kExitRefused;
}

TableFormat ReadFormat(const RawOptions& raw) {
  if (!raw.format || *raw.format == "tsv") return TableFormat::kTsv;
  if (*raw.format == "csv") return TableFormat::kCsv;
  throw UsageError{"--format takes tsv or csv, not \"" + *raw.format + "\""};
}

// Standard output, a named descriptor or the file, replaced only when complete; a failure throws
// IoError (status 4).
int Write(const std::string& output, const std::string& table) {
  WriteOutput(output, table);
  return 0;
}

}  // namespace

int RunTheory(const RawOptions& raw) {
  const SimulationParameters parameters = ReadParameters(raw, false);
  const TableFormat format = ReadFormat(raw);
  CheckOutput(raw.output);
  const theory::QuantityExpectation expectation = ExpectationFor(parameters);
  if (expectation.Refusal) return Refused(*expectation.Refusal);
  EndAtOnceOnSignal();
  return Write(raw.output, TheoryTable(expectation.Rows, format));
}

int RunCompare(const RawOptions& raw) {
  const SimulationParameters parameters = ReadParameters(raw, true);
  const TableFormat format = ReadFormat(raw);
  CheckOutput(raw.output);
  // The theory first: a bad TN_Rad or a refusal of the parameters ends the command before any run.
  const theory::QuantityExpectation expectation = ExpectationFor(parameters);
  if (expectation.Refusal) return Refused(*expectation.Refusal);

  SimulationState state;
  StartFresh(state, raw);
  WarnIfClassicSourceUnfaithful(parameters);
  BatchView view{!raw.quiet && isatty(STDERR_FILENO) == 1};
  ApplyMonteCarlo(state, parameters, view);
  view.EndProgress();
  if (view.refusal()) return Refused(*view.refusal());

  // Means, sigmas and z from the exact counts of every run, not from the run table's texts.
  const std::vector<theory::ComparedQuantity> rows =
      theory::CompareQuantities(expectation, state.SeriesCounts, parameters.MoleculeCount, parameters.BranchCount,
                                parameters.UnitsPerBranch);
  const SeriesOrigin origin{ReadSeed(raw), state.SeriesSource.value_or(RandomSourceKind::kClassic)};
  EndAtOnceOnSignal();
  return Write(raw.output, CompareTable(rows, origin, format));
}

}  // namespace mvsim::cli
