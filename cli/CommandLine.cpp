#include "cli/CommandLine.h"

#include <charconv>

namespace mvsim::cli {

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

void PrintTable(std::ostream& out, const CellTable& table) {
  for (std::int32_t r = 0; r < table.RowCount(); ++r) {
    for (std::int32_t c = 0; c < table.ColCount(); ++c) {
      if (c > 0) out << '\t';
      out << table.Cell(c, r);
    }
    out << '\n';
  }
}

}  // namespace mvsim::cli
