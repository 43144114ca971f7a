// SPDX-License-Identifier: GPL-3.0-or-later
// Copies of the state an action writes, and putting them back.
#include "core/StateBackup.h"

#include <utility>

namespace mvsim {

// A series passes every Holds test, so its backup takes all three blocks, while the histogram is
// copied for each scope because each of them writes it. The state is only read here, so a copy
// that runs out of memory leaves nothing to undo.
StateBackup::StateBackup(const SimulationState& state, Scope scope) : scope_{scope} {
  if (Holds(Scope::kReduction)) {
    siteTable_ = state.SiteTable.Copy();
    random_ = state.random;
    philox_ = state.philox;
    reducedShape_ = state.reducedShape;
  }
  if (Holds(Scope::kAnalysis)) {
    species_ = state.SpeciesTable.Copy();
    branchSpecies_ = state.BranchSpeciesTable.Copy();
    branchCounts_ = state.BranchSpeciesCounts;
    analysisCounts_ = state.analysisCounts;
  }
  if (scope == Scope::kSeries) {
    runTable_ = state.RunTable.Copy();
    statisticsTable_ = state.StatisticsTable.Copy();
    seriesParameters_ = state.seriesParameters;
    seriesStatistics_ = state.seriesStatistics;
    seriesSource_ = state.seriesSource;
    seriesCounts_ = state.seriesCounts;
  }
  histogram_ = state.SiteCountHistogram;
}

// The tests repeat the constructor's, so each optional dereferenced here was filled there. The
// tables are moved out, so a backup can be restored only once.
void StateBackup::Restore(SimulationState& state) noexcept {
  if (Holds(Scope::kReduction)) {
    state.SiteTable = std::move(*siteTable_);
    // The random state goes back with the table, so repeating a cancelled reduction draws the same
    // numbers again.
    state.random = random_;
    state.philox = philox_;
    state.reducedShape = reducedShape_;
  }
  if (Holds(Scope::kAnalysis)) {
    state.SpeciesTable = std::move(*species_);
    state.BranchSpeciesTable = std::move(*branchSpecies_);
    state.BranchSpeciesCounts = branchCounts_;
    state.analysisCounts = std::move(analysisCounts_);
  }
  if (scope_ == Scope::kSeries) {
    state.RunTable = std::move(*runTable_);
    state.StatisticsTable = std::move(*statisticsTable_);
    state.seriesParameters = std::move(seriesParameters_);
    state.seriesStatistics = std::move(seriesStatistics_);
    state.seriesSource = seriesSource_;
    state.seriesCounts = std::move(seriesCounts_);
  }
  state.SiteCountHistogram = std::move(histogram_);
}

}  // namespace mvsim
