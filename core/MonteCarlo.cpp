// SPDX-License-Identifier: GPL-3.0-or-later
// ApplyMonteCarlo and CalculateMeansAndSigmas: M runs side by side, then mean and sigma per row.
#include "core/MonteCarlo.h"

#include <cmath>
#include <utility>
#include <vector>

#include "core/Analysis.h"
#include "core/NumberText.h"
#include "core/Reduction.h"
#include "core/RunningAction.h"
#include "core/StateBackup.h"

namespace mvsim {

ActionResult ApplyMonteCarlo(SimulationState& state, const SimulationParameters& parameters, ActionMonitor& monitor) {
  RunningAction running{monitor};
  // Every run would be refused for the same reason: say so once and keep the last series intact.
  if (auto refusal = ReductionRefusal(state, parameters, &running)) return ActionResult::Refused(std::move(*refusal));
  // The series writes every table in place, run after run, over a copy of the state taken first:
  // a cancelled series puts the copy back, the random state with it, so it leaves no trace.
  return RunRestoringOnFailure(state, StateBackup::Scope::kSeries, running, [&] {
    ActionResult series;
    const std::int32_t sitesPerMolecule = parameters.shape.Sites();
    const std::int32_t runs = parameters.SamplingPoints;
    CellTable& runTable = state.RunTable;
    runTable.SetRowCount(sitesPerMolecule + 5);
    state.StatisticsTable.SetRowCount(sitesPerMolecule + 5);
    runTable.SetColCount(runs + 1);
    state.seriesParameters = parameters;
    state.seriesSource = ReductionSource(parameters);
    state.seriesCounts.clear();
    state.seriesCounts.reserve(static_cast<std::size_t>(runs));

    const CellTable& species = state.SpeciesTable;
    const CellTable& branch = state.BranchSpeciesTable;
    for (std::int32_t run = 1; run <= runs; ++run) {
      running.ThrowIfRequested();
      running.StartRun(run, runs);
      ActionResult reduction = ReduceVacantSitesWith(state, parameters, running, ReductionOptions{});
      ActionResult analysis = AnalyzeResultsWith(state, parameters, running);
      // A refused run leaves the tables of the run before it, and the series goes on.
      if (!series.refusal) series.refusal = reduction.refusal ? reduction.refusal : analysis.refusal;
      series.reduction.Update(reduction.reduction);
      state.seriesCounts.push_back(state.analysisCounts);
      const std::int32_t firstBranchRow = species.RowCount() - 2;
      if (run == 1) {
        for (std::int32_t r = 1; r <= species.RowCount() - 3; ++r) runTable.SetCell(0, r, species.Cell(0, r));
        for (std::int32_t i = 0; i < 3; ++i) runTable.SetCell(0, firstBranchRow + i, branch.Cell(0, i + 1));
      }
      for (std::int32_t r = 1; r <= species.RowCount() - 3; ++r) runTable.SetCell(run, r, species.Cell(2, r));
      for (std::int32_t i = 0; i < 3; ++i) runTable.SetCell(run, firstBranchRow + i, branch.Cell(2, i + 1));
      runTable.SetCell(run, 0, "Run #" + FormatInteger(run));
    }
    CalculateMeansAndSigmas(state);
    series.seriesDone = true;
    return series;
  });
}

void CalculateMeansAndSigmas(SimulationState& state) {
  const CellTable& runTable = state.RunTable;
  CellTable& statistics = state.StatisticsTable;
  const std::int32_t runs = runTable.ColCount() - 1;
  for (std::int32_t r = 1; r <= runTable.RowCount() - 1; ++r) statistics.SetCell(0, r, runTable.Cell(0, r));
  statistics.SetCell(1, 0, "Mean");
  statistics.SetCell(2, 0, "Sigma");
  std::vector<RowStatistics> numbers;
  numbers.reserve(static_cast<std::size_t>(runTable.RowCount() - 1));
  for (std::int32_t r = 1; r <= runTable.RowCount() - 1; ++r) {
    double sum = 0;
    for (std::int32_t c = 1; c <= runs; ++c) sum = AddToRunningSum(sum, ParseReal(runTable.Cell(c, r)));
    const auto mean = static_cast<double>(static_cast<long double>(sum) / runs);
    double squares = 0;
    for (std::int32_t c = 1; c <= runs; ++c) {
      const long double deviation = static_cast<long double>(mean) - ParseReal(runTable.Cell(c, r));
      squares = AddToRunningSum(squares, deviation * deviation);
    }
    const auto sigma = static_cast<double>(std::sqrt(static_cast<long double>(squares) / (runs - 1)));
    statistics.SetCell(1, r, CutToEight(FormatReal(mean)));
    statistics.SetCell(2, r, CutToEight(FormatReal(sigma)));
    numbers.push_back({runTable.Cell(0, r), mean, sigma});
  }
  state.seriesStatistics = std::move(numbers);
}

}  // namespace mvsim
