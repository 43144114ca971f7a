// SPDX-License-Identifier: GPL-3.0-or-later
// What an action may change in the program's state, copied before it starts, so that an action that
// is cancelled or cannot have its memory leaves the state exactly as it found it.
//
// The copy of the site table takes as much memory as the table (about 16 bytes a molecule). Where
// that memory cannot be had, the action still runs, as it did before actions could be stopped, but
// to its end: its monitor is not asked whether to stop.
#pragma once

#include <array>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "core/CellTable.h"
#include "core/ResourceError.h"
#include "core/RunningAction.h"
#include "core/SimulationState.h"

namespace mvsim {

inline constexpr const char* kNoMemoryForAction =
    "There is not enough memory for this action; the tables are left as they were. Lower the number of "
    "molecules, sites or sampling points";

class StateBackup {
 public:
  // What each action writes: a reduction the site table, the histogram, the random state and the
  // shape of the last reduction; an analysis the species tables, the histogram and the branch
  // counts; a series all of these, the run and statistics tables and the series' values.
  enum class Scope { kReduction, kAnalysis, kSeries };

  // Throws std::bad_alloc, with the state untouched, when the memory for the copies cannot be had.
  StateBackup(const SimulationState& state, Scope scope);

  // Puts the copies back. Moves only, so it cannot fail.
  void Restore(SimulationState& state) noexcept;

 private:
  bool Holds(Scope part) const { return scope_ == part || scope_ == Scope::kSeries; }

  Scope scope_;
  std::optional<CellTable> siteTable_;
  std::optional<CellTable> species_;
  std::optional<CellTable> branchSpecies_;
  std::optional<CellTable> runTable_;
  std::optional<CellTable> statisticsTable_;
  std::vector<std::int32_t> histogram_;
  std::array<std::int32_t, 3> branchCounts_{};
  placement::SiteCounts analysisCounts_;
  std::vector<placement::SiteCounts> seriesCounts_;
  RandomSource random_;
  PhiloxCursor philox_;
  std::optional<random::RandomSourceKind> seriesSource_;
  std::optional<Shape> reducedShape_;
  std::optional<SimulationParameters> seriesParameters_;
  std::vector<RowStatistics> seriesStatistics_;
};

// Runs `action()` over `state`. When it ends with ActionCancelled, ResourceError or
// std::bad_alloc, the state is put back as it was and the error goes on (std::bad_alloc as a
// ResourceError). Any other error, such as a text that is not a number, leaves what the action
// wrote, as it always has. Without memory for the copy, `running` stops asking its monitor whether
// to stop, and the action runs to its end.
template <typename Action>
auto RunRestoringOnFailure(SimulationState& state, StateBackup::Scope scope, RunningAction& running, Action&& action)
    -> decltype(action()) {
  std::optional<StateBackup> backup;
  try {
    backup.emplace(state, scope);
  } catch (const std::bad_alloc&) {
    running.IgnoreStopRequests();
    return action();
  }
  try {
    return action();
  } catch (const ActionCancelled&) {
    backup->Restore(state);
    throw;
  } catch (const ResourceError&) {
    backup->Restore(state);
    throw;
  } catch (const std::bad_alloc&) {
    backup->Restore(state);
    throw ResourceError(kNoMemoryForAction);
  }
}

}  // namespace mvsim
