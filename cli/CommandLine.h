// What every command of mvsim-batch shares: its exit statuses, the raw option texts, their range
// checks and the plain table printer.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "core/CellTable.h"
#include "core/SimulationState.h"

namespace mvsim::cli {

inline constexpr int kExitUsage = 2;
inline constexpr int kExitRefused = 3;
inline constexpr int kExitWriteFailed = 4;

// A missing option or one outside its range; the message names the option and its range.
struct UsageError {
  std::string message;
};

// The option texts as typed; each command checks the ones it needs.
struct RawOptions {
  std::optional<std::string> molecules, branches, units, electrons, samples;
  std::string output{"-"};
  bool quiet{false};
};

// A whole-number option within its range, or a UsageError naming the option and the range.
std::int32_t ReadCount(const std::optional<std::string>& text, const char* name, std::int32_t low,
                       std::int32_t high);

// N, B, V and TN_Rad, and M when the command runs a series; UsageError for a missing or bad one.
SimulationParameters ReadParameters(const RawOptions& raw, bool series);

// --molecules, --branches, --units, --electrons and --quiet on a command.
void AddParameterOptions(CLI::App& command, RawOptions& raw);

// Every row of a table, its columns joined by one TAB, each row ended by LF.
void PrintTable(std::ostream& out, const CellTable& table);

}  // namespace mvsim::cli
