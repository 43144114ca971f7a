// SPDX-License-Identifier: GPL-3.0-or-later
// The options every command shares: their range checks, the fresh start and the table printer.
#include "cli/Options.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <iostream>
#include <limits>

#include "cli/OptionRanges.h"
#include "core/Charge.h"
#include "core/Reduction.h"
#include "core/random/SourceRule.h"

namespace mvsim::cli {

// Registers the shared options with CLI11 and turns their raw texts into checked values. The Add
// functions bind each option to an optional text in RawOptions, so an absent option stays distinct
// from a typed one and no range is checked during parsing. The Read functions check later, when a
// command asks for the value, and throw UsageError with the accepted range or keywords.
// ReadParameters builds on ReadShape, ReadCount and ReadRandomSourceChoice, while StartFresh
// applies the seed. `raw` must outlive the parsing, since the options write into it.
void AddRandomOptions(CLI::App& command, RawOptions& raw) {
  command.add_option("--seed", raw.seed,
                     "where the random source starts (0 .. 4294967295, default 0: the program's own start)");
  command.add_option("--random-source", raw.randomSource,
                     "auto (default): the classic 32-bit source where it is faithful, Philox beyond; "
                     "classic or philox force one");
}

// The texts stay unparsed here, units and all; the defaults named in the help are words only and
// set nothing in `raw`.
void AddModelOptions(CLI::App& command, RawOptions& raw) {
  command.add_option("--equilibrium", raw.equilibrium,
                     "none (default: as placed), molecule (within each molecule), population (between the "
                     "molecules at fixed charge) or electrode (with an electrode at --potential)");
  command.add_option("--pairing-energy", raw.pairingEnergy,
                     "P, the free energy of each radical pair in a branch, kJ/mol (default 0; > 0 favours pairs)");
  command.add_option("--interaction-energy", raw.interactionEnergy,
                     "J, the interaction of any two radicals of a molecule, kJ/mol (default 0; > 0 repels)");
  command.add_option("--temperature", raw.temperature, "T in K (default 298.15)");
  command.add_option("--formal-potential", raw.formalPotential, "E0, the formal potential of one unit, V (default 0)");
  command.add_option("--potential", raw.potential, "E, the electrode's potential, V (the electrode regime)");
}

std::int32_t ReadCount(const std::optional<std::string>& text, const char* name, std::int32_t low, std::int32_t high) {
  const std::string range = std::string{name} + " takes " + WholeNumberText(low, high);
  if (!text) throw UsageError{std::string{name} + " is missing; " + range};
  std::int32_t value = 0;
  const char* end = text->data() + text->size();
  const auto [stop, error] = std::from_chars(text->data(), end, value);
  // The whole text must be one number: "12x" stops before the end, and "+5" or " 5" does not parse
  // at all. A number too large for 32 bits sets `error`, so it gets the same message as one
  // outside low .. high.
  if (text->empty() || error != std::errc{} || stop != end || value < low || value > high) {
    throw UsageError{range + ", not \"" + *text + "\""};
  }
  return value;
}

// Read in the order molecules, branches, units, so with several bad options the first of these is
// the one reported.
Shape ReadShape(const RawOptions& raw) {
  const std::int32_t molecules = ReadCount(raw.molecules, "--molecules", kMinMolecules, kMaxMolecules);
  const std::int32_t branches = ReadCount(raw.branches, "--branches", kMinBranches, kMaxBranches);
  const std::int32_t units = ReadCount(raw.units, "--units", kMinUnits, kMaxUnits);
  return Shape{molecules, branches, units};
}

SimulationParameters ReadParameters(const RawOptions& raw, bool series) {
  const Shape shape = ReadShape(raw);
  if (!raw.electrons) throw UsageError{"--electrons is missing; it takes the reduced sites per molecule, e.g. 2.2"};
  // Without a series --samples is not looked at, and the smallest valid count stands in so that
  // the parameters still hold one in range.
  const std::int32_t samples =
      series ? ReadCount(raw.samples, "--samples", kMinSamplingPoints, kMaxSamplingPoints) : kMinSamplingPoints;
  SimulationParameters parameters = ParametersFor(shape, *raw.electrons, samples);
  parameters.source = ReadRandomSourceChoice(raw);
  return parameters;
}

random::RandomSourceChoice ReadRandomSourceChoice(const RawOptions& raw) {
  // The keywords come from RandomSourceKeyword and must match exactly, so "Philox" with a capital
  // is refused.
  if (!raw.randomSource) return random::RandomSourceChoice::kAuto;
  for (const random::RandomSourceChoice choice :
       {random::RandomSourceChoice::kAuto, random::RandomSourceChoice::kClassic, random::RandomSourceChoice::kPhilox}) {
    if (*raw.randomSource == random::RandomSourceKeyword(choice)) return choice;
  }
  throw UsageError{"--random-source takes auto, classic or philox, not \"" + *raw.randomSource + "\""};
}

std::uint32_t ReadSeed(const RawOptions& raw) {
  if (!raw.seed) return 0;
  std::uint32_t seed = 0;
  const char* end = raw.seed->data() + raw.seed->size();
  const auto [stop, error] = std::from_chars(raw.seed->data(), end, seed);
  // Parsing into an unsigned 32-bit value does the range check: 4294967296 sets `error`, and so
  // does "-1", because from_chars takes no minus sign for unsigned types.
  if (raw.seed->empty() || error != std::errc{} || stop != end) {
    throw UsageError{"--seed takes " + WholeNumberText(0, std::numeric_limits<std::uint32_t>::max()) + ", not \"" +
                     *raw.seed + "\""};
  }
  return seed;
}

// Without --seed the seed is 0, not a random one, so repeating a command starts from the same
// place.
void StartFresh(SimulationState& state, const RawOptions& raw, std::uint64_t point) {
  SeedRandomSources(state, ReadSeed(raw), point);
}

bool ForcedClassicSourceIsUnfaithful(const SimulationParameters& parameters, const ChargeReading& reading) {
  if (parameters.source != random::RandomSourceChoice::kClassic) return false;
  // A refused reading is left to the action that reports it; its charge is not used here.
  if (reading.refusal) return false;
  return !random::ClassicSourceIsFaithful(parameters.shape.molecules, parameters.shape.Sites(), reading.charge.reduced);
}

void WarnIfClassicSourceUnfaithful(const SimulationParameters& parameters, const ChargeReading& reading) {
  if (ForcedClassicSourceIsUnfaithful(parameters, reading)) WarnClassicSourceUnfaithful();
}

void WarnClassicSourceUnfaithful() { std::cerr << "mvsim-batch: warning: " << kClassicSourceWarning << '\n'; }

void AppendTable(std::string& out, const CellTable& table) {
  for (std::int32_t r = 0; r < table.RowCount(); ++r) {
    for (std::int32_t c = 0; c < table.ColCount(); ++c) {
      if (c > 0) out += '\t';
      // Cell takes the column first, then the row.
      out += table.Cell(c, r);
    }
    out += '\n';
  }
}

}  // namespace mvsim::cli
