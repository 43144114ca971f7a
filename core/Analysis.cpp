// SPDX-License-Identifier: GPL-3.0-or-later
// AnalyzeResults: the species table and the branch species table of the current site table.
#include "core/Analysis.h"

#include "core/NumberText.h"
#include "core/StateBackup.h"
#include "core/placement/SiteCounts.h"

namespace mvsim {
namespace {

constexpr const char* kCountHeading = "counts (#)";
constexpr const char* kShareHeading = "abndnc (%)";
void ClearColumns(CellTable& table, std::int32_t firstRow, std::int32_t lastRow) {
  for (std::int32_t r = firstRow; r <= lastRow; ++r) {
    for (std::int32_t c = 0; c <= 2; ++c) table.SetCell(c, r, "");
  }
}

// Steps 1 .. 4 of the species part: headings, cleared cells, species names, histogram reset.
void PrepareSpeciesTable(SimulationState& state, std::int32_t sitesPerMolecule) {
  CellTable& species = state.SpeciesTable;
  species.SetRowCount(sitesPerMolecule + 4);
  species.SetCell(0, 0, "chemical species");
  species.SetCell(1, 0, kCountHeading);
  species.SetCell(2, 0, kShareHeading);
  ClearColumns(species, 1, species.RowCount() - 1);
  for (std::int32_t k = 0; k <= sitesPerMolecule; ++k) species.SetCell(0, k + 1, SpeciesName(sitesPerMolecule, k));
  if (state.SiteCountHistogram.size() < static_cast<std::size_t>(sitesPerMolecule) + 2u) {
    state.SiteCountHistogram.resize(static_cast<std::size_t>(sitesPerMolecule) + 2u, 0);
  }
  std::fill_n(state.SiteCountHistogram.begin(), sitesPerMolecule + 1, 0);
}

void WriteSpeciesShares(SimulationState& state, std::int32_t sitesPerMolecule) {
  CellTable& species = state.SpeciesTable;
  std::int64_t total = 0;
  for (std::int32_t k = 0; k <= sitesPerMolecule; ++k) total += state.SiteCountHistogram[static_cast<std::size_t>(k)];
  for (std::int32_t k = 0; k <= sitesPerMolecule; ++k) {
    const std::int32_t molecules = state.SiteCountHistogram[static_cast<std::size_t>(k)];
    species.SetCell(1, k + 1, FormatInteger(molecules));
    species.SetCell(2, k + 1, FormatReal(static_cast<long double>(molecules) * 100 / static_cast<long double>(total)));
  }
  // The sum adds the shares as they were written, 15 significant digits each.
  double sum = 0;
  for (std::int32_t k = 0; k <= sitesPerMolecule; ++k) sum = AddToRunningSum(sum, ParseReal(species.Cell(2, k + 1)));
  species.SetCell(0, sitesPerMolecule + 3, "sum");
  species.SetCell(1, sitesPerMolecule + 3, FormatInteger(total));
  species.SetCell(2, sitesPerMolecule + 3, FormatReal(sum));
}

void WriteBranchSpecies(SimulationState& state) {
  CellTable& branch = state.BranchSpeciesTable;
  branch.SetCell(0, 0, "species");
  branch.SetCell(1, 0, kCountHeading);
  branch.SetCell(2, 0, kShareHeading);
  ClearColumns(branch, 1, 5);
  for (std::int32_t i = 0; i < 3; ++i) branch.SetCell(0, i + 1, kBranchSpeciesLabels[i]);
  double all = 0;
  for (const std::int32_t count : state.BranchSpeciesCounts) all = AddToRunningSum(all, count);
  for (std::int32_t i = 0; i < 3; ++i) {
    const std::int32_t count = state.BranchSpeciesCounts[static_cast<std::size_t>(i)];
    branch.SetCell(1, i + 1, FormatInteger(count));
    branch.SetCell(2, i + 1, CutToEight(FormatReal(static_cast<long double>(count) * 100 / all)));
  }
  // Both sums read back the texts just written: the percentage sum adds the cut texts.
  std::int64_t countSum = 0;
  double shareSum = 0;
  for (std::int32_t i = 1; i <= 3; ++i) {
    countSum += ParseInteger(branch.Cell(1, i));
    shareSum = AddToRunningSum(shareSum, ParseReal(branch.Cell(2, i)));
  }
  branch.SetCell(0, 5, "sum");
  branch.SetCell(1, 5, FormatInteger(countSum));
  branch.SetCell(2, 5, FormatReal(shareSum));
}

}  // namespace

namespace {

bool MadeWithTheseNumbers(const SimulationState& state, const SimulationParameters& parameters) {
  return state.reducedShape && *state.reducedShape == parameters.shape;
}

}  // namespace

ActionResult AnalyzeResults(SimulationState& state, const SimulationParameters& parameters, ActionMonitor& monitor) {
  if (!MadeWithTheseNumbers(state, parameters)) return ActionResult::Refused(kRefusalNoMatchingReduction);
  RunningAction running{monitor};
  return RunRestoringOnFailure(state, StateBackup::Scope::kAnalysis, running,
                               [&] { return AnalyzeResultsWith(state, parameters, running); });
}

ActionResult AnalyzeResultsWith(SimulationState& state, const SimulationParameters& parameters,
                                RunningAction& running) {
  if (!MadeWithTheseNumbers(state, parameters)) return ActionResult::Refused(kRefusalNoMatchingReduction);
  const std::int32_t sitesPerMolecule = parameters.shape.Sites();
  running.ThrowIfRequested();
  PrepareSpeciesTable(state, sitesPerMolecule);

  // One pass over the site table gives both the molecule histogram and the branch counts. The
  // table was made with the current N, so its rows are exactly the molecules 1 .. N. The pass
  // takes about a tenth of a second for the largest table; the stop is asked for after it.
  placement::SiteCounts counts = placement::CountSites(state.SiteTable, state.SiteTable.RowCount() - 1,
                                                       parameters.shape.units, parameters.shape.branches);
  running.ThrowIfRequested();
  for (std::int32_t k = 0; k <= sitesPerMolecule; ++k) {
    state.SiteCountHistogram[static_cast<std::size_t>(k)] =
        static_cast<std::int32_t>(counts.moleculesBySites[static_cast<std::size_t>(k)]);
  }
  WriteSpeciesShares(state, sitesPerMolecule);

  state.BranchSpeciesCounts = {static_cast<std::int32_t>(counts.nonReduced),
                               static_cast<std::int32_t>(counts.monoradical),
                               static_cast<std::int32_t>(counts.diradical)};
  WriteBranchSpecies(state);
  state.analysisCounts = std::move(counts);
  return {};
}

}  // namespace mvsim
