// SPDX-License-Identifier: GPL-3.0-or-later
// `series`: one Monte Carlo series, written as the report the Save command writes.
#include <unistd.h>

#include <iostream>

#include "cli/BatchView.h"
#include "cli/Commands.h"
#include "cli/Signals.h"
#include "core/Charge.h"
#include "core/MonteCarlo.h"
#include "files/Report.h"
#include "files/StandardOutput.h"

namespace mvsim::cli {

int RunSeries(const RawOptions& raw) {
  const SimulationParameters parameters = ReadParameters(raw, true);
  // A TN_Rad that is not a number stops here, before any work; the action gives the refusal.
  const ChargeReading reading = Charge::Read(parameters.TN_Rad, parameters.shape);
  // A report file that could not be written is found now, not after a long series.
  files::CheckOutput(raw.output);

  SimulationState state;
  StartFresh(state, raw);
  WarnIfClassicSourceUnfaithful(parameters, reading);
  BatchView view{!raw.quiet && isatty(STDERR_FILENO) == 1};
  const ActionResult series = ApplyMonteCarlo(state, parameters, view);
  view.EndProgress();
  if (series.refusal) {
    std::cerr << "mvsim-batch: " << *series.refusal << '\n';
    return kExitRefused;
  }
  const std::string report = files::FormatReport(state, parameters);
  EndAtOnceOnSignal();
  files::WriteOutput(raw.output, report);
  return 0;
}

}  // namespace mvsim::cli
