// `theory` and `compare`: the exact expectation of one reduction, and a fresh-start series beside it.
// Both print a tab-separated table with a header line, LF line ends and every number in the shortest
// text that reads back to the same double.
#include <unistd.h>

#include <iostream>
#include <string>

#include "cli/BatchView.h"
#include "cli/Commands.h"
#include "cli/Signals.h"
#include "core/MonteCarlo.h"
#include "core/NumberText.h"
#include "core/theory/Theory.h"
#include "files/StandardOutput.h"

namespace mvsim::cli {

namespace {

// The theory of these parameters; a TN_Rad that is not a number throws ConversionError here.
theory::Expectation ExpectationFor(const SimulationParameters& parameters) {
  return theory::ExpectedAbundances(parameters.MoleculeCount, parameters.BranchCount, parameters.UnitsPerBranch,
                                    parameters.TN_Rad);
}

int Refused(const std::string& message) {
  std::cerr << "mvsim-batch: " << message << '\n';
  return kExitRefused;
}

}  // namespace

int RunTheory(const RawOptions& raw) {
  const SimulationParameters parameters = ReadParameters(raw, false);
  const theory::Expectation expectation = ExpectationFor(parameters);
  if (expectation.Refusal) return Refused(*expectation.Refusal);
  std::string table = "species\texpected_percent\tsigma_percent\n";
  for (const theory::ExpectedSpecies& row : expectation.Rows) {
    table += row.Label + '\t' + FormatShortest(row.ExpectedPercent) + '\t' + FormatShortest(row.SigmaPercent) + '\n';
  }
  EndAtOnceOnSignal();
  WriteStandardOutput(table);
  return 0;
}

int RunCompare(const RawOptions& raw) {
  const SimulationParameters parameters = ReadParameters(raw, true);
  // The theory first: a bad TN_Rad or a refusal of the parameters ends the command before any run.
  const theory::Expectation expectation = ExpectationFor(parameters);
  if (expectation.Refusal) return Refused(*expectation.Refusal);

  SimulationState state;
  StartFresh(state, raw);
  WarnIfClassicSourceUnfaithful(parameters);
  BatchView view{!raw.quiet && isatty(STDERR_FILENO) == 1};
  ApplyMonteCarlo(state, parameters, view);
  view.EndProgress();
  if (view.refusal()) return Refused(*view.refusal());

  std::string table = "species\tmean_percent\tsigma_percent\texpected_percent\texpected_sigma_percent\tz\n";
  for (const theory::ComparedSpecies& row :
       theory::Compare(state.SeriesStatistics, expectation, parameters.SamplingPoints)) {
    table += row.Label + '\t' + FormatShortest(row.MeanPercent) + '\t' + FormatShortest(row.SigmaPercent) + '\t' +
             FormatShortest(row.ExpectedPercent) + '\t' + FormatShortest(row.ExpectedSigmaPercent) + '\t' +
             (row.Z ? FormatShortest(*row.Z) : std::string{}) + '\n';
  }
  EndAtOnceOnSignal();
  WriteStandardOutput(table);
  return 0;
}

}  // namespace mvsim::cli
