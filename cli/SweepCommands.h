// SPDX-License-Identifier: GPL-3.0-or-later
// `sweep` and `merge`: a titration sweep as CSV, on every core or in shards, and the join of shards.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/Options.h"
#include "core/sweep/Sweep.h"

namespace mvsim::cli {

struct SweepCommands {
  CLI::App* sweep;
  CLI::App* merge;
};

// Adds both commands and their options to the command line.
SweepCommands AddSweepCommands(CLI::App& app, SweepOptions& options);

// The request of a sweep without an energy model, from its options; UsageError for a bad one,
// ConversionError for a point that is not a number.
sweep::SweepRequest ReadSweepRequest(const SweepOptions& options);
// Whether --random-source classic forces the classic source on a point where it is not faithful.
// Points that are not numbers are left to the sweep, which names them.
bool ForcesUnfaithfulSource(const sweep::SweepRequest& request);
// The most points --jobs runs at the same time.
inline constexpr std::int32_t kMaxJobs = 1024;
// What a sweep that ran out of memory or threads adds to its message.
inline constexpr const char* kFewerJobs = ", or run fewer points at the same time with a lower --jobs";

// One fresh-start series per TN_Rad point, beside the theory, as CSV; with --shard only every K-th
// point, as a shard file for `merge`.
int RunSweep(const SweepOptions& options);
// The shard files joined into the unsharded sweep's file; status 2 when they do not make one sweep.
int RunMerge(const SweepOptions& options);

}  // namespace mvsim::cli
