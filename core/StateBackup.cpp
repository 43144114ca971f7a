// SPDX-License-Identifier: GPL-3.0-or-later
// Copies of the state an action writes, and putting them back.
#include "core/StateBackup.h"

#include <utility>

namespace mvsim {

// Copies the members of the state that the scope covers, then moves the same members back on
// Restore. Both functions branch on the same conditions, so a member added to one belongs in the
// other too. Series passes them all, since Holds answers true for it whatever part is asked. The
// histogram stands outside the conditions because it is kept for every scope.
StateBackup::StateBackup(const SimulationState& state, Scope scope) : scope_{scope} {
  if (Holds(Scope::Reduction)) {
    siteTable_ = state.SiteTable.Copy();
    random_ = state.Random;
    philox_ = state.Philox;
    reducedShape_ = state.ReducedShape;
  }
  if (Holds(Scope::Analysis)) {
    species_ = state.SpeciesTable.Copy();
    branchSpecies_ = state.BranchSpeciesTable.Copy();
    branchCounts_ = state.BranchSpeciesCounts;
    analysisCounts_ = state.AnalysisCounts;
  }
  if (scope == Scope::Series) {
    runTable_ = state.RunTable.Copy();
    statisticsTable_ = state.StatisticsTable.Copy();
    seriesParameters_ = state.SeriesParameters;
    seriesStatistics_ = state.SeriesStatistics;
    seriesSource_ = state.SeriesSource;
    seriesCounts_ = state.SeriesCounts;
  }
  histogram_ = state.SiteCountHistogram;
}

void StateBackup::Restore(SimulationState& state) noexcept {
  if (Holds(Scope::Reduction)) {
    // Dereferenced without a check: the constructor filled it under this same condition. The move
    // empties the backup, so it serves for one Restore.
    state.SiteTable = std::move(*siteTable_);
    state.Random = random_;
    state.Philox = philox_;
    state.ReducedShape = reducedShape_;
  }
  if (Holds(Scope::Analysis)) {
    state.SpeciesTable = std::move(*species_);
    state.BranchSpeciesTable = std::move(*branchSpecies_);
    state.BranchSpeciesCounts = branchCounts_;
    state.AnalysisCounts = std::move(analysisCounts_);
  }
  if (scope_ == Scope::Series) {
    state.RunTable = std::move(*runTable_);
    state.StatisticsTable = std::move(*statisticsTable_);
    state.SeriesParameters = std::move(seriesParameters_);
    state.SeriesStatistics = std::move(seriesStatistics_);
    state.SeriesSource = seriesSource_;
    state.SeriesCounts = std::move(seriesCounts_);
  }
  state.SiteCountHistogram = std::move(histogram_);
}

}  // namespace mvsim
