// SPDX-License-Identifier: GPL-3.0-or-later
// The random reduction of vacant sites: round(TN_Rad x N) reduced sites placed one by one, uniformly
// among the vacant sites of all molecules, giving the site table of "1" and "0" cells.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/Charge.h"
#include "core/LongAction.h"
#include "core/ReductionRules.h"
#include "core/RunningAction.h"
#include "core/SimulationState.h"
#include "core/placement/Placement.h"

namespace mvsim {

inline constexpr const char* kRefusalUnreachable =
    "The random source cannot place that many reduced sites in a table of this size; "
    "lower TN_Rad or the number of molecules";

// Checks TN_Rad against TN_MV, sizes and clears the site table, places the reduced sites and
// returns the expected count, the recount and the reduced sites per molecule, each also reported to
// the monitor as soon as it is known. A refusal is returned with nothing else changed (the expected
// count may have been found first); a TN_Rad that is not a number throws ConversionError
// before anything changes; when the memory for the site table cannot be had it throws ResourceError,
// also before anything changes. When the monitor asks to stop, it throws ActionCancelled with the
// program's state as it was (see StateBackup.h for how, and for the case where memory allows no
// copy of the site table).
ActionResult ReduceVacantSites(SimulationState& state, const SimulationParameters& parameters, ActionMonitor& monitor);

// What tests may change about a reduction; the defaults are the program's.
struct ReductionOptions {
  // Pairs a placement may draw before the target counts as out of reach. Below a whole cycle it is
  // only sound for a reduction into an empty site table, whose placement is kept only on success.
  std::uint64_t pairLimit{placement::kPairsPerCycle};
  // Whether the new table is built aside and replaces the old one only once complete (room for
  // two tables while it runs), rather than written over the old one. Only exact when the old table
  // has no cell outside the new one's rows 1 .. N and columns 0 .. V x B.
  bool buildAside{false};
};
// The reduction itself, without the copy of the state that ReduceVacantSites keeps: stopped
// part-way, it throws ActionCancelled and leaves the site table half written. A series, which
// keeps a copy of the whole state, runs this.
ActionResult ReduceVacantSitesWith(SimulationState& state, const SimulationParameters& parameters,
                                   RunningAction& running, const ReductionOptions& options);

// Why a reduction with these parameters would be refused, or nothing when it can go ahead. Parses
// TN_Rad, throwing ConversionError for a text that is not a number.
// Polls `running`, if given, while it counts, throwing ActionCancelled once it says stop.
std::optional<std::string> ReductionRefusal(const SimulationState& state, const SimulationParameters& parameters,
                                            RunningAction* running = nullptr);

// The random source a reduction with these parameters uses (core/random/SourceRule.h). Parses TN_Rad,
// throwing ConversionError for a text that is not a number.
random::RandomSourceKind ReductionSource(const SimulationParameters& parameters);
// The same for the charge already read from the parameters' TN_Rad.
random::RandomSourceKind ReductionSource(const SimulationParameters& parameters, const Charge& charge);

}  // namespace mvsim
