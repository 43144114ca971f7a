// SPDX-License-Identifier: GPL-3.0-or-later
// mvsim-batch: the program's computations from the command line, with the same core and the same
// texts as the windows, always from a fresh start. Each command is one function (cli/Commands.h);
// this file only reads the command line, dispatches and turns errors into exit statuses.
#include <iostream>
#include <new>
#include <system_error>

#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/FitCommands.h"
#include "cli/Signals.h"
#include "cli/SweepCommands.h"
#include "core/LongAction.h"
#include "core/NumberText.h"
#include "core/ResourceError.h"
#include "files/FileSystem.h"
#include "files/StandardOutput.h"

namespace mvsim::cli {
namespace {

int Run(const CommandLine& line) {
  if (!line.command) {
    if (!line.error.empty()) {
      std::cerr << "mvsim-batch: " << line.error << '\n';
      return line.status;
    }
    files::WriteStandardOutput(line.out);
    files::CloseStandardOutput();
    return line.status;
  }
  int status = 0;
  switch (*line.command) {
    case Command::kReduce:
      status = RunReduce(line.raw);
      break;
    case Command::kAnalyze:
      status = RunAnalyze(line.raw);
      break;
    case Command::kSeries:
      status = RunSeries(line.raw);
      break;
    case Command::kTheory:
      status = RunTheory(line.raw);
      break;
    case Command::kCompare:
      status = RunCompare(line.raw);
      break;
    case Command::kSweep:
      status = RunSweep(line.sweep);
      break;
    case Command::kMerge:
      status = RunMerge(line.sweep);
      break;
    case Command::kFit:
      status = RunFit(line.fit);
      break;
    case Command::kInvert:
      status = RunInvert(line.fit);
      break;
  }
  if (status == 0) files::CloseStandardOutput();
  return status;
}

// A thread the system would not start, or memory it would not give.
bool IsResourceFailure(const std::system_error& error) {
  return error.code() == std::errc::resource_unavailable_try_again || error.code() == std::errc::not_enough_memory;
}

// Runs the command line and turns errors into exit statuses.
int Main(int argc, char** argv) {
  HandleSignals();
  try {
    const int status = Run(ReadCommandLine(argc, argv));
    EndByLateSignal();
    return status;
  } catch (const UsageError& e) {
    std::cerr << "mvsim-batch: " << e.message << '\n';
    return kExitUsage;
  } catch (const ConversionError& e) {
    std::cerr << "mvsim-batch: " << e.what() << '\n';
    return kExitUsage;
  } catch (const ActionCancelled&) {
    // Nothing was written: every command prints or saves only once its action is complete.
    std::cerr << "mvsim-batch: stopped\n";
    return StoppedExitStatus(StopSignal());
  } catch (const files::IoError& e) {
    std::cerr << "mvsim-batch: " << e.what() << '\n';
    return kExitWriteFailed;
  } catch (const ResourceError& e) {
    std::cerr << "mvsim-batch: " << e.what() << '\n';
    return kExitNoResource;
  } catch (const std::bad_alloc&) {
    std::cerr << "mvsim-batch: " << kNotEnoughMemory << '\n';
    return kExitNoResource;
  } catch (const std::system_error& e) {
    if (!IsResourceFailure(e)) throw;
    std::cerr << "mvsim-batch: " << kNoThread << " (" << e.what() << ")\n";
    return kExitNoResource;
  }
}

}  // namespace
}  // namespace mvsim::cli

int main(int argc, char** argv) { return mvsim::cli::Main(argc, argv); }
