// `series`: one Monte Carlo series, written as the report the Save command writes.
#include <unistd.h>

#include <iostream>

#include "cli/BatchView.h"
#include "cli/Commands.h"
#include "core/MonteCarlo.h"
#include "files/FileSystem.h"
#include "files/Report.h"

namespace mvsim::cli {

int RunSeries(const RawOptions& raw) {
  const SimulationParameters parameters = ReadParameters(raw, true);
  ParseReal(parameters.TN_Rad);  // a TN_Rad that is not a number stops here, before any work

  SimulationState state;
  BatchView view{!raw.quiet && isatty(STDERR_FILENO) == 1};
  ApplyMonteCarlo(state, parameters, view);
  if (view.refusal()) {
    std::cerr << "mvsim-batch: " << *view.refusal() << '\n';
    return kExitRefused;
  }
  const std::string report = FormatReport(state, parameters);
  if (raw.output == "-") {
    std::cout << report << std::flush;
  } else {
    ReplaceFile(raw.output, report);
  }
  return 0;
}

}  // namespace mvsim::cli
