// mvsim-batch: one reduction, one analysis or one Monte Carlo series from the command line, with
// the same core and the same texts as the windows, always from a fresh start.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include "cli/BatchView.h"
#include "core/Analysis.h"
#include "core/MonteCarlo.h"
#include "core/NumberText.h"
#include "core/Reduction.h"
#include "core/SimulationState.h"
#include "files/FileSystem.h"
#include "files/Report.h"

namespace {

using namespace mvsim;

constexpr int kExitUsage = 2;
constexpr int kExitRefused = 3;
constexpr int kExitWriteFailed = 4;

struct UsageError {
  std::string message;
};

struct RawOptions {
  std::optional<std::string> molecules, branches, units, electrons, samples;
  std::string output{"-"};
  bool quiet{false};
};

// A whole-number option within its range, or a UsageError naming the option and the range.
std::int32_t ReadCount(const std::optional<std::string>& text, const char* name, std::int32_t low,
                       std::int32_t high) {
  const std::string range = std::string{name} + " takes a whole number from " + std::to_string(low) + " to " +
                            std::to_string(high);
  if (!text) throw UsageError{std::string{name} + " is missing; " + range};
  std::int32_t value = 0;
  const char* end = text->data() + text->size();
  const auto [stop, error] = std::from_chars(text->data(), end, value);
  if (text->empty() || error != std::errc{} || stop != end || value < low || value > high) {
    throw UsageError{range + ", not \"" + *text + "\""};
  }
  return value;
}

SimulationParameters ReadParameters(const RawOptions& raw, bool series) {
  const std::int32_t molecules = ReadCount(raw.molecules, "--molecules", kMinMolecules, kMaxMolecules);
  const std::int32_t branches = ReadCount(raw.branches, "--branches", kMinBranches, kMaxBranches);
  const std::int32_t units = ReadCount(raw.units, "--units", kMinUnits, kMaxUnits);
  if (!raw.electrons) throw UsageError{"--electrons is missing; it takes the reduced sites per molecule, e.g. 2.2"};
  const std::int32_t samples =
      series ? ReadCount(raw.samples, "--samples", kMinSamplingPoints, kMaxSamplingPoints) : kMinSamplingPoints;
  return ParametersFor(molecules, branches, units, *raw.electrons, samples);
}

void AddParameterOptions(CLI::App& command, RawOptions& raw) {
  command.add_option("--molecules", raw.molecules, "molecules used in the simulation (100 .. 10000000)");
  command.add_option("--branches", raw.branches, "branches per molecule (1 .. 12)");
  command.add_option("--units", raw.units, "viologen units per branch (2 .. 10)");
  command.add_option("--electrons", raw.electrons, "reduced sites per molecule (TN_Rad), written with \".\"");
  command.add_flag("--quiet", raw.quiet, "never show progress");
}

void PrintReduction(const BatchView& view) {
  std::cout << view.expected() << '\n' << view.after() << '\n' << view.perMolecule() << '\n';
}

void PrintTable(const CellTable& table) {
  for (std::int32_t r = 0; r < table.RowCount(); ++r) {
    for (std::int32_t c = 0; c < table.ColCount(); ++c) {
      if (c > 0) std::cout << '\t';
      std::cout << table.Cell(c, r);
    }
    std::cout << '\n';
  }
}

int Run(const std::string& command, const RawOptions& raw) {
  const bool series = command == "series";
  const SimulationParameters parameters = ReadParameters(raw, series);
  ParseReal(parameters.TN_Rad);  // a TN_Rad that is not a number stops here, before any work

  SimulationState state;
  BatchView view{!raw.quiet && isatty(STDERR_FILENO) == 1};
  if (series) {
    ApplyMonteCarlo(state, parameters, view);
  } else {
    ReduceVacantSites(state, parameters, view);
    if (!view.refusal() && command == "analyze") AnalyzeResults(state, parameters, view);
  }
  if (view.refusal()) {
    std::cerr << "mvsim-batch: " << *view.refusal() << '\n';
    return kExitRefused;
  }
  if (series) {
    const std::string report = FormatReport(state, parameters);
    if (raw.output == "-") {
      std::cout << report << std::flush;
    } else {
      ReplaceFile(raw.output, report);
    }
    return 0;
  }
  PrintReduction(view);
  if (command == "analyze") {
    std::cout << '\n';
    PrintTable(state.SpeciesTable);
    std::cout << '\n';
    PrintTable(state.BranchSpeciesTable);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"mvsim-batch: random reduction of multi-site electron acceptors, without windows"};
  app.set_version_flag("--version", std::string{"mvsim-batch "} + MVSIM_VERSION);
  app.require_subcommand(1);
  RawOptions raw;
  auto* reduce = app.add_subcommand("reduce", "one reduction: expected count, count after, sites per molecule");
  auto* analyze = app.add_subcommand("analyze", "one reduction and its species tables");
  auto* series = app.add_subcommand("series", "one Monte Carlo series, printed as the saved report");
  for (auto* command : {reduce, analyze, series}) AddParameterOptions(*command, raw);
  series->add_option("--samples", raw.samples, "sampling points of the series (3 .. 1000)");
  series->add_option("--output", raw.output, "the report file; - or absent for standard output");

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
  const std::string command = app.get_subcommands().front()->get_name();
  try {
    return Run(command, raw);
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
