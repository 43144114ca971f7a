// mvsim-batch: the program's computations from the command line, with the same core and the same
// texts as the windows, always from a fresh start. Each command is one function (cli/Commands.h);
// this file only reads the command line, dispatches and turns errors into exit statuses.
#include <CLI/CLI.hpp>
#include <iostream>
#include <string>

#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/SweepCommands.h"
#include "core/NumberText.h"
#include "files/FileSystem.h"

int main(int argc, char** argv) {
  using namespace mvsim;
  using namespace mvsim::cli;
  CLI::App app{"mvsim-batch: random reduction of multi-site electron acceptors, without windows"};
  app.set_version_flag("--version", std::string{"mvsim-batch "} + MVSIM_VERSION);
  app.require_subcommand(1);
  RawOptions raw;
  auto* reduce = app.add_subcommand("reduce", "one reduction: expected count, count after, sites per molecule");
  auto* analyze = app.add_subcommand("analyze", "one reduction and its species tables");
  auto* series = app.add_subcommand("series", "one Monte Carlo series, printed as the saved report");
  auto* theory = app.add_subcommand("theory", "the exact expected abundance and sigma of one run per species");
  auto* compare = app.add_subcommand("compare", "one Monte Carlo series beside the theory, with z-scores");
  for (auto* command : {reduce, analyze, series, theory, compare}) AddParameterOptions(*command, raw);
  for (auto* command : {series, compare}) {
    command->add_option("--samples", raw.samples, "sampling points of the series (3 .. 1000)");
  }
  series->add_option("--output", raw.output, "the report file; - or absent for standard output");
  SweepOptions sweepOptions;
  const SweepCommands sweeps = AddSweepCommands(app, sweepOptions);

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << "mvsim-batch: " << e.what() << " (see mvsim-batch --help)\n";
    return kExitUsage;
  }
  const CLI::App* chosen = app.get_subcommands().front();
  try {
    if (chosen == reduce) return RunReduce(raw);
    if (chosen == analyze) return RunAnalyze(raw);
    if (chosen == theory) return RunTheory(raw);
    if (chosen == compare) return RunCompare(raw);
    if (chosen == sweeps.sweep) return RunSweep(sweepOptions);
    if (chosen == sweeps.merge) return RunMerge(sweepOptions);
    return RunSeries(raw);
  } catch (const UsageError& e) {
    std::cerr << "mvsim-batch: " << e.message << '\n';
    return kExitUsage;
  } catch (const ConversionError& e) {
    std::cerr << "mvsim-batch: " << e.what() << '\n';
    return kExitUsage;
  } catch (const IoError& e) {
    std::cerr << "mvsim-batch: " << e.what() << '\n';
    return kExitWriteFailed;
  }
}
