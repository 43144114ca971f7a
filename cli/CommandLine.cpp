// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CommandLine.h"

#include "cli/OptionRanges.h"
#include "cli/SweepCommands.h"
#include "core/ParameterLimits.h"
#include "core/VersionText.h"

#include <CLI/CLI.hpp>
#include <array>
#include <limits>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

namespace mvsim::cli {
namespace {

// Turns an argument vector into a CommandLine: a chosen command with its option texts, or a text
// to print and an exit status. UnknownCommand looks for a wrong command word first; then CLI11
// parses and writes the option values straight into the structs inside the result, and the
// subcommand it picked is matched by pointer to its Command value. Failures leave through one
// lambda that fills in the error line and the usage status. The names listed here must agree with
// the subcommands registered in ReadCommandLine and its helpers, because a command absent from
// this list is refused before CLI11 sees it.
constexpr std::array<std::string_view, 9> kCommandNames{"reduce", "analyze", "series", "theory", "compare",
                                                        "sweep",  "merge",   "fit",    "invert"};

// Each option that takes a value, and what the value is, for the message when it is missing.
struct OptionValue {
  // Spelled with its dashes, exactly as CLI11 puts it at the start of its error text, since
  // MissingValueMessage matches on that.
  std::string_view name;
  // Owns its text because the range entries are put together at run time from the limits.
  std::string takes;
};
const std::vector<OptionValue>& OptionValues() {
  // Built on the first call and kept for the life of the program. An option without an entry here
  // still works; only its missing-value message stays in CLI11's wording.
  static const std::vector<OptionValue> kOptionValues{
      {"--molecules", WholeNumberText(kMinMolecules, kMaxMolecules)},
      {"--branches", WholeNumberText(kMinBranches, kMaxBranches)},
      {"--units", WholeNumberText(kMinUnits, kMaxUnits)},
      {"--electrons", "the reduced sites per molecule, e.g. 2.2"},
      {"--samples", WholeNumberText(kMinSamplingPoints, kMaxSamplingPoints)},
      {"--output", "a file name, or - for standard output"},
      {"--electrons-from", "the first TN_Rad of the sweep, e.g. 0"},
      {"--electrons-to", "the last TN_Rad of the sweep, e.g. 4"},
      {"--steps", WholeNumberText(sweep::kMinSteps, sweep::kMaxSteps)},
      {"--jobs", WholeNumberText(1, kMaxJobs)},
      {"--shard", "I/K, e.g. 0/4"},
      {"--seed", WholeNumberText(0, std::numeric_limits<std::uint32_t>::max())},
      {"--random-source", "auto, classic or philox"},
      {"--equilibrium", "none, molecule, population or electrode"},
      {"--pairing-energy", "the pairing free energy P in kJ/mol, e.g. 10"},
      {"--interaction-energy", "the interaction J of two radicals in kJ/mol, e.g. 2"},
      {"--temperature", "the temperature in K, e.g. 298.15"},
      {"--formal-potential", "the formal potential E0 of one unit in volts, e.g. -0.45"},
      {"--potential", "the electrode's potential E in volts, e.g. -0.5"},
      {"--potential-from", "the first potential of the sweep in volts, e.g. -0.6"},
      {"--potential-to", "the last potential of the sweep in volts, e.g. -0.3"},
      {"--data", "a CSV file with the header x,y or x,y,u"},
      {"--quantity", "a row label as theory prints it, e.g. \"Monoradical MV+d\""},
      {"--second-quantity", "a row label as theory prints it, e.g. \"Diradical (MV+d)2 / 2\""},
      {"--x", "electrons, equivalents or potential"},
      {"--free", "parameter names such as pairing_energy,efficiency"},
      {"--efficiency", "the electrons per equivalent, e.g. 0.9"},
      {"--scale", "the signal's scale, e.g. 1"},
      {"--second-scale", "the signal's second scale, e.g. 0"},
      {"--offset", "the signal's offset, e.g. 0"},
      {"--curves", "a file name for the points and their fitted values"},
      {"--value", "the measured value in the row's unit, e.g. 18"},
  };
  return kOptionValues;
}

// The exit statuses are written out by hand, so a change to one of the kExit constants has to be
// repeated here.
constexpr const char* kHelpFooter =
    "Two random sources: the classic 32-bit one of the original program, kept bit for bit where its runs\n"
    "cannot be told from the exact law, and the 64-bit Philox source beyond, where the classic one's short\n"
    "cycle spreads the species too narrowly (see --random-source).\n\n"
    "Exit status: 0 done; 2 an option missing, unknown or out of range; 3 the simulation refused;\n"
    "4 the report could not be written; 5 not enough memory or another resource.";

// No option is marked as required and no range check is attached: the ranges here are only help
// text, and a value outside them gets through the parse.
void AddParameterOptions(CLI::App& command, RawOptions& raw) {
  command.add_option("--molecules", raw.molecules,
                     "molecules used in the simulation (" + RangeText(kMinMolecules, kMaxMolecules) + ")");
  command.add_option("--branches", raw.branches,
                     "branches per molecule (" + RangeText(kMinBranches, kMaxBranches) + ")");
  command.add_option("--units", raw.units, "viologen units per branch (" + RangeText(kMinUnits, kMaxUnits) + ")");
  command.add_option("--electrons", raw.electrons, "reduced sites per molecule (TN_Rad), written with \".\"");
  command.add_flag("--quiet", raw.quiet, "never show progress");
}

// The first argument that is no option names the command; an unknown one is named back.
std::optional<std::string> UnknownCommand(int argc, const char* const* argv) {
  // Starts at 1 because argv[0] is the program's name.
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument{argv[i]};
    // Skips anything that begins with a dash, so "--help" or "--version" alone reaches the end of
    // the loop and is left to CLI11.
    if (argument.starts_with('-')) continue;
    for (const std::string_view name : kCommandNames) {
      if (argument == name) return std::nullopt;
    }
    std::string names;
    for (std::size_t k = 0; k < kCommandNames.size(); ++k) {
      // Nothing goes before the first name, " and " before the last and ", " before the others:
      // with nine names, k = 8 gives k + 1 == 9 and the list ends in "fit and invert".
      names += k == 0 ? "" : k + 1 == kCommandNames.size() ? " and " : ", ";
      names += kCommandNames[k];
    }
    return "unknown command '" + std::string{argument} + "'; the commands are " + names;
  }
  // No command word at all is not an unknown command; CLI11 reports it, as require_subcommand asks
  // for one.
  return std::nullopt;
}

// CLI11 words a missing value "--molecules: 1 required TEXT missing"; ours names the option and
// what it takes.
std::string MissingValueMessage(const CLI::ArgumentMismatch& error) {
  const std::string_view what{error.what()};
  for (const auto& option : OptionValues()) {
    // The ": " right after the name keeps a short name from matching a longer one:
    // "--electrons-from: 1 required TEXT missing" also starts with "--electrons", but goes on with
    // "-from" and so falls to its own entry.
    if (what.starts_with(option.name) && what.substr(option.name.size()).starts_with(": ") &&
        what.ends_with(" missing")) {
      return std::string{option.name} + " is missing its value; it takes " + std::string{option.takes};
    }
  }
  // Other mismatches, and options without an entry, keep CLI11's own text.
  return std::string{what};
}

}  // namespace

CommandLine ReadCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  CLI::App app{"mvsim-batch: random reduction of multi-site electron acceptors, without windows"};
  // CLI11 ends the version text with a line break of its own.
  std::string version = VersionText("mvsim-batch", MVSIM_VERSION);
  version.pop_back();
  app.set_version_flag("--version", version);
  app.footer(kHelpFooter);
  // Exactly one subcommand must be given, which is why front() may be taken after the parse and
  // why the commands can share one RawOptions.
  app.require_subcommand(1);
  // CLI11 keeps references to these fields and fills them during parse, so `line` has to stay in
  // place until the parse is over.
  RawOptions& raw = line.raw;
  auto* reduce = app.add_subcommand("reduce", "one reduction: expected count, count after, sites per molecule");
  auto* analyze = app.add_subcommand("analyze", "one reduction and its species tables");
  auto* series = app.add_subcommand("series", "one Monte Carlo series, printed as the saved report");
  auto* theory = app.add_subcommand("theory", "the exact expected abundance and sigma of one run per species");
  auto* compare = app.add_subcommand("compare", "one Monte Carlo series beside the theory, with z-scores");
  for (auto* command : {reduce, analyze, series, theory, compare}) AddParameterOptions(*command, raw);
  // The theory command is left out, as it computes its values without drawing sites.
  for (auto* command : {reduce, analyze, series, compare}) AddRandomOptions(*command, raw);
  for (auto* command : {series, compare}) {
    command->add_option("--samples", raw.samples,
                        "sampling points of the series (" + RangeText(kMinSamplingPoints, kMaxSamplingPoints) + ")");
  }
  series->add_option("--output", raw.output, "the report file; - or absent for standard output");
  for (auto* command : {theory, compare}) AddModelOptions(*command, raw);
  theory->add_flag("--potentials", raw.potentials,
                   "the successive formal potentials E_1 .. E_S of one molecule instead of the species");
  for (auto* command : {theory, compare}) {
    command->add_option("--format", raw.format, "tsv (default) or csv");
    command->add_option("--output", raw.output,
                        "the table's file, replaced only when complete; - or absent for standard output");
  }
  // The returned pointers belong to `app`; they are kept to recognize the chosen subcommand below.
  const SweepCommands sweeps = AddSweepCommands(app, line.sweep);
  const FitCommands fits = AddFitCommands(app, line.fit);

  // Returns a copy of `line` with its command still empty, which tells the caller that there is
  // only a message to print.
  const auto fail = [&line](std::string message) {
    line.error = std::move(message) + " (see mvsim-batch --help)";
    line.status = kExitUsage;
    return line;
  };
  // A program started with no arguments at all still has a name to parse.
  const char* const nameOnly[] = {"mvsim-batch", nullptr};
  if (argc < 1) {
    argc = 1;
    argv = nameOnly;
  }
  // Has to run before the parse, so that a mistyped command is answered with the list of commands
  // instead of CLI11's wording.
  if (auto unknown = UnknownCommand(argc, argv)) return fail(std::move(*unknown));
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {  // --help and --version
    // Success and ArgumentMismatch both derive from ParseError, so the general handler must come
    // last or it would turn --help into a usage error.
    std::ostringstream out;
    std::ostringstream err;
    // Caught in string streams, so that nothing is printed here; the caller gets the text in
    // `out`.
    line.status = app.exit(e, out, err);
    line.out = out.str();
    return line;
  } catch (const CLI::ArgumentMismatch& e) {
    return fail(MissingValueMessage(e));
  } catch (const CLI::ParseError& e) {
    return fail(e.what());
  }
  const CLI::App* chosen = app.get_subcommands().front();
  // A subcommand missing from this table would parse without error and still leave `command`
  // empty.
  const std::pair<const CLI::App*, Command> commands[] = {
      {reduce, Command::kReduce},      {analyze, Command::kAnalyze}, {series, Command::kSeries},
      {theory, Command::kTheory},      {compare, Command::kCompare}, {sweeps.sweep, Command::kSweep},
      {sweeps.merge, Command::kMerge}, {fits.fit, Command::kFit},    {fits.invert, Command::kInvert}};
  for (const auto& [subcommand, command] : commands) {
    if (chosen == subcommand) line.command = command;
  }
  return line;
}

}  // namespace mvsim::cli
