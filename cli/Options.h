// SPDX-License-Identifier: GPL-3.0-or-later
// What every command of mvsim-batch shares: its exit statuses, the raw option texts, their range
// checks and the plain table printer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/CellTable.h"
#include "core/Charge.h"
#include "core/SimulationState.h"

namespace CLI {
class App;
}

namespace mvsim::cli {

inline constexpr int kExitUsage = 2;
inline constexpr int kExitRefused = 3;
inline constexpr int kExitWriteFailed = 4;
inline constexpr int kExitNoResource = 5;

// A missing option or one outside its range; the message names the option and its range.
struct UsageError {
  std::string message;
};

// The option texts as typed; each command checks the ones it needs.
struct RawOptions {
  std::optional<std::string> molecules, branches, units, electrons, samples;
  std::optional<std::string> seed, randomSource;  // commands that draw
  std::optional<std::string> format;              // theory and compare: tsv or csv
  // The energy model (cli/ModelOptions.h): the regime, P and J in kJ/mol, T in K, E0 and E in volts.
  std::optional<std::string> equilibrium, pairingEnergy, interactionEnergy, temperature, formalPotential, potential;
  bool potentials{false};  // theory: the successive formal potentials instead of the species
  std::string output{"-"};
  bool quiet{false};
};

// The option texts of `sweep` and `merge` as typed.
struct SweepOptions {
  RawOptions parameters;  // --electrons holds the comma-separated list of points
  std::optional<std::string> electronsFrom, electronsTo, steps, jobs, shard;
  std::optional<std::string> potentialFrom, potentialTo;  // a sweep over the electrode's potential
  std::vector<std::string> files;                         // merge: the shard files, in any order
};

// A whole-number option within its range, or a UsageError naming the option and the range.
std::int32_t ReadCount(const std::optional<std::string>& text, const char* name, std::int32_t low, std::int32_t high);

// N, B and V; UsageError for a missing or bad one.
Shape ReadShape(const RawOptions& raw);

// N, B, V and TN_Rad, and M when the command runs a series; UsageError for a missing or bad one.
SimulationParameters ReadParameters(const RawOptions& raw, bool series);

// --seed and --random-source, for a command that draws.
void AddRandomOptions(CLI::App& command, RawOptions& raw);

// --equilibrium, --pairing-energy, --interaction-energy, --temperature, --formal-potential and --potential.
void AddModelOptions(CLI::App& command, RawOptions& raw);

// --random-source into the parameters (auto when absent), or a UsageError naming its values.
random::RandomSourceChoice ReadRandomSourceChoice(const RawOptions& raw);

// --seed, 0 .. 4294967295, 0 when absent.
std::uint32_t ReadSeed(const RawOptions& raw);

// A fresh start of the program's state from the seed of --seed; a sweep point gives its number.
void StartFresh(SimulationState& state, const RawOptions& raw, std::uint64_t point = 0);

// One line on standard error when --random-source classic asks for the classic source where it
// spreads the species too narrowly; the run goes on. `reading` is the parameters' TN_Rad as the
// command read it (Charge::Read).
void WarnIfClassicSourceUnfaithful(const SimulationParameters& parameters, const ChargeReading& reading);
// Whether the parameters force the classic source where it is not faithful, and the warning's line.
bool ForcedClassicSourceIsUnfaithful(const SimulationParameters& parameters, const ChargeReading& reading);
void WarnClassicSourceUnfaithful();
inline constexpr const char* kClassicSourceWarning =
    "at this size the classic random source spreads the species too narrowly; its runs differ from the exact law "
    "(--random-source auto picks the Philox source here)";

// Every row of a table, its columns joined by one TAB, each row ended by LF, added to `out`.
void AppendTable(std::string& out, const CellTable& table);

}  // namespace mvsim::cli
