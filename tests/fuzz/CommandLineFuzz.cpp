// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: reading mvsim-batch's command line. The bytes, split at NUL, are the arguments after
// the program's name; reading them and checking the parameters they give must end in a command or
// in a message with exit status 2, never anything else.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/CommandLine.h"
#include "core/NumberText.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

using mvsim::fuzz::Check;

std::vector<std::string> Arguments(std::string_view bytes) {
  std::vector<std::string> arguments{"mvsim-batch"};
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\0');
    arguments.emplace_back(bytes.substr(0, end));
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
  }
  return arguments;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> arguments = Arguments({reinterpret_cast<const char*>(data), size});
  std::vector<const char*> argv;
  for (const auto& argument : arguments) argv.push_back(argument.c_str());
  argv.push_back(nullptr);
  const mvsim::cli::CommandLine line = mvsim::cli::ReadCommandLine(static_cast<int>(arguments.size()), argv.data());
  if (!line.command) {
    const bool printsText = line.status == 0 && !line.out.empty() && line.error.empty();
    const bool refuses = line.status == mvsim::cli::kExitUsage && line.out.empty() && !line.error.empty();
    Check(printsText || refuses, "no command means a text to print or a message with status 2", line.error);
    return 0;
  }
  Check(line.error.empty() && line.out.empty() && line.status == 0, "a command comes alone");
  try {
    const mvsim::SimulationParameters parameters =
        mvsim::cli::ReadParameters(line.raw, *line.command == mvsim::cli::Command::kSeries);
    Check(parameters.shape.molecules >= mvsim::kMinMolecules && parameters.shape.molecules <= mvsim::kMaxMolecules,
          "the molecules are within their range");
    Check(parameters.SamplingPoints >= mvsim::kMinSamplingPoints &&
              parameters.SamplingPoints <= mvsim::kMaxSamplingPoints,
          "the samples are within their range");
    mvsim::ParseReal(parameters.TN_Rad);
  } catch (const mvsim::cli::UsageError& error) {
    Check(error.message.starts_with("--"), "a usage message names the option", error.message);
  } catch (const mvsim::ConversionError&) {
  }
  return 0;
}
