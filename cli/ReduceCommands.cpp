// SPDX-License-Identifier: GPL-3.0-or-later
// `reduce` and `analyze`: one reduction, and its species tables.
#include <unistd.h>

#include <iostream>
#include <optional>
#include <string>

#include "cli/BatchView.h"
#include "cli/Commands.h"
#include "cli/Signals.h"
#include "core/Analysis.h"
#include "core/Charge.h"
#include "core/Reduction.h"
#include "files/StandardOutput.h"

namespace mvsim::cli {

namespace {

// Runs one reduction from a fresh start and prints its three texts, followed for `analyze` by the
// species table and the branch species table, each after a blank line. The parameters are read
// without a series, so --samples plays no part. The reduction and the analysis share one state,
// and the tables are printed from it.
int RunReduction(const RawOptions& raw, bool analyze) {
  const SimulationParameters parameters = ReadParameters(raw, false);
  // A TN_Rad that is not a number stops here, before any work; the action gives the refusal.
  const ChargeReading reading = Charge::Read(parameters.TN_Rad, parameters.shape);

  SimulationState state;
  StartFresh(state, raw);
  WarnIfClassicSourceUnfaithful(parameters, reading);
  BatchView view{!raw.quiet && isatty(STDERR_FILENO) == 1};
  const ActionResult reduction = ReduceVacantSites(state, parameters, view);
  std::optional<std::string> refusal = reduction.refusal;
  // Analysis works on the state the reduction left, so it is skipped after a refusal, and either
  // refusal ends the command before any output.
  if (!refusal && analyze) refusal = AnalyzeResults(state, parameters, view).refusal;
  // Ends the progress display before a refusal or the results are printed.
  view.EndProgress();
  if (refusal) {
    std::cerr << "mvsim-batch: " << *refusal << '\n';
    return kExitRefused;
  }
  const ReductionTexts& fields = reduction.reduction;
  std::string out = fields.expected + '\n' + fields.reduced + '\n' + fields.perMolecule + '\n';
  if (analyze) {
    out += '\n';
    AppendTable(out, state.SpeciesTable);
    out += '\n';
    AppendTable(out, state.BranchSpeciesTable);
  }
  EndAtOnceOnSignal();
  files::WriteStandardOutput(out);
  return 0;
}

}  // namespace

int RunReduce(const RawOptions& raw) { return RunReduction(raw, false); }

int RunAnalyze(const RawOptions& raw) { return RunReduction(raw, true); }

}  // namespace mvsim::cli
