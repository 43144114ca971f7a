// SPDX-License-Identifier: GPL-3.0-or-later
// The species analysis: the known default tables, the branch rule, shares and sums, and refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Analysis.h"
#include "core/NumberText.h"
#include "core/Reduction.h"
#include "core/placement/SiteCounts.h"
#include "tests/core/TestSupport.h"

namespace mvsim {
namespace {

using testing::RecordingView;
using testing::Rows;

// A table of zeros made by a real reduction, so that the analysis accepts it, then the given cells set.
SimulationState StateWithSites(const SimulationParameters& parameters,
                               const std::vector<std::pair<int, int>>& reducedCells) {
  SimulationState state;
  SimulationParameters none = parameters;
  // Reducing with zero electrons leaves a table of the wanted shape with no reduced site.
  // Everything but TN_Rad stays as given, so a later analysis with the same parameters matches
  // this reduction.
  none.TN_Rad = "0";
  RecordingView view;
  view.Note(ReduceVacantSites(state, none, view));
  // Columns are sites and rows are molecules, both from 1. Site u of branch b is column (b - 1) *
  // units + u, so with five units column 8 is the third site of branch 2.
  for (const auto& [c, r] : reducedCells) state.SiteTable.SetCell(c, r, "1");
  return state;
}

TEST(AnalyzeResults, DefaultsAfterAFreshStartGiveTheKnownTables) {
  SimulationState state;
  RecordingView view;
  view.Note(ReduceVacantSites(state, SimulationParameters{}, view));
  view.Note(AnalyzeResults(state, SimulationParameters{}, view));
  // The counts can be checked against the electrons: 1978 + 2 * 3747 + 3 * 2960 + 4 * 912 = 22000
  // reduced sites, which is 2.2 for each of 10000 molecules.
  const std::vector<std::vector<std::string>> species = {
      {"chemical species", "counts (#)", "abndnc (%)"},
      {"PtCl2bpy-(MV2+)4(MV+d)0", "403", "4.03"},
      {"PtCl2bpy-(MV2+)3(MV+d)1", "1978", "19.78"},
      {"PtCl2bpy-(MV2+)2(MV+d)2", "3747", "37.47"},
      {"PtCl2bpy-(MV2+)1(MV+d)3", "2960", "29.6"},
      {"PtCl2bpy-(MV2+)0(MV+d)4", "912", "9.12"},
      {"", "", ""},
      {"sum", "10000", "100"},
  };
  // This table counts sites, not molecules: 10000 molecules of 4 sites make 40000. The two radical
  // rows add up to the same 22000 reduced sites, and 9910 of 40000 is 24.775 %.
  const std::vector<std::vector<std::string>> branch = {
      {"species", "counts (#)", "abndnc (%)"},
      {"Non-reduced MV2+", "18000", "45"},
      {"Monoradical MV+d", "9910", "24.775"},
      {"Diradical (MV+d)2 / 2", "12090", "30.225"},
      {"", "", ""},
      {"sum", "40000", "100"},
  };
  EXPECT_EQ(Rows(state.SpeciesTable), species);
  EXPECT_EQ(Rows(state.BranchSpeciesTable), branch);
  // The index is the number of reduced sites in a molecule. Four sites use indexes 0 to 4, and the
  // vector ends with one more entry that stays 0.
  EXPECT_EQ(state.SiteCountHistogram, (std::vector<std::int32_t>{403, 1978, 3747, 2960, 912, 0}));
  EXPECT_EQ(state.BranchSpeciesCounts, (std::array<std::int32_t, 3>{18000, 9910, 12090}));

  // Pressed again, the analysis rewrites the same texts.
  view.Note(AnalyzeResults(state, SimulationParameters{}, view));
  EXPECT_EQ(Rows(state.SpeciesTable), species);
  EXPECT_EQ(Rows(state.BranchSpeciesTable), branch);
  EXPECT_TRUE(view.refusals.empty());
}

TEST(AnalyzeResults, BranchesPairTheirRadicalsIntoDiradicals) {
  // Molecule 1: three reduced sites in branch 1 (one monoradical, one diradical); molecule 2: four
  // in branch 2 (two diradicals); molecule 3: one site in each branch.
  const auto parameters = ParametersFor(100, 2, 5, "0");
  SimulationState state =
      StateWithSites(parameters, {{1, 1}, {3, 1}, {5, 1}, {6, 2}, {7, 2}, {9, 2}, {10, 2}, {2, 3}, {8, 3}});
  RecordingView view;
  view.Note(AnalyzeResults(state, parameters, view));
  // 100 molecules of 10 sites make 1000. Molecule 1 gives one monoradical site and two diradical
  // sites, molecule 2 four diradical sites, molecule 3 two monoradical sites: 3 and 6, leaving
  // 991. Pairing across branches would turn molecule 3 into a diradical.
  EXPECT_EQ(state.BranchSpeciesCounts, (std::array<std::int32_t, 3>{991, 3, 6}));
  EXPECT_EQ(state.SiteCountHistogram[0], 97);
  EXPECT_EQ(state.SiteCountHistogram[2], 1);
  EXPECT_EQ(state.SiteCountHistogram[3], 1);
  EXPECT_EQ(state.SiteCountHistogram[4], 1);
  // A header, eleven species for 0 to 10 reduced sites, an empty row and the sum. Cell takes the
  // column first, so row 11 is the fully reduced molecule and row 13 the sum.
  EXPECT_EQ(state.SpeciesTable.RowCount(), 14);
  EXPECT_EQ(state.SpeciesTable.Cell(0, 1), "PtCl2bpy-(MV2+)10(MV+d)0");
  EXPECT_EQ(state.SpeciesTable.Cell(0, 11), "PtCl2bpy-(MV2+)0(MV+d)10");
  EXPECT_EQ(state.SpeciesTable.Cell(0, 13), "sum");
  EXPECT_EQ(state.SpeciesTable.Cell(1, 13), "100");
}

TEST(AnalyzeResults, ThirdsAreCutInTheBranchTableOnly) {
  // 100 molecules with one reduced site and 50 with two, one branch of two units: molecules split
  // two thirds / one third, and the three branch species one third each.
  const auto parameters = ParametersFor(150, 1, 2, "0");
  std::vector<std::pair<int, int>> cells;
  for (int r = 1; r <= 100; ++r) cells.emplace_back(1, r);
  for (int r = 101; r <= 150; ++r) {
    cells.emplace_back(1, r);
    cells.emplace_back(2, r);
  }
  // Of 300 sites, 100 are alone in their branch and 50 molecules hold a pair, which counts as 100
  // sites; the other 100 are not reduced.
  SimulationState state = StateWithSites(parameters, cells);
  RecordingView view;
  view.Note(AnalyzeResults(state, parameters, view));
  // Row 1 is the molecule without reduced sites, so row 2 holds 100 of 150 and row 3 holds 50 of
  // 150. These shares keep 15 significant digits, against seven in the branch table.
  EXPECT_EQ(state.SpeciesTable.Cell(2, 2), "66.6666666666667");
  EXPECT_EQ(state.SpeciesTable.Cell(2, 3), "33.3333333333333");
  EXPECT_EQ(state.SpeciesTable.Cell(2, 5), "100");
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(state.BranchSpeciesTable.Cell(1, i), "100");
    EXPECT_EQ(state.BranchSpeciesTable.Cell(2, i), "33.33333");
  }
  // The sum adds the cut texts and falls short of 100.
  EXPECT_EQ(state.BranchSpeciesTable.Cell(1, 5), "300");
  // Three times 33.33333 is 99.99999. Summing the uncut shares would give 100 instead.
  EXPECT_EQ(state.BranchSpeciesTable.Cell(2, 5), "99.99999");
}

TEST(AnalyzeResults, RefusesWithoutASiteTableOfTheCurrentShape) {
  struct Case {
    const char* name;
    bool reduceFirst;
    SimulationParameters analysed;
  };
  // The table must fit exactly: one molecule more is refused, and so is a smaller number that the
  // table could cover. The last case has the same four columns as the default 2 x 2, so comparing
  // the number of sites would not be enough to catch it.
  const Case kCases[] = {
      {"no reduction since start-up", false, SimulationParameters{}},
      {"more molecules than reduced", true, ParametersFor(10001, 2, 2, "2.2")},
      {"fewer molecules than reduced", true, ParametersFor(5000, 2, 2, "2.2")},
      {"more branches", true, ParametersFor(10000, 3, 2, "2.2")},
      {"more units", true, ParametersFor(10000, 2, 3, "2.2")},
      {"same sites, other split", true, ParametersFor(10000, 1, 4, "2.2")},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    SimulationState state;
    RecordingView view;
    // With a reduction and a valid analysis first, the tables hold real results that a refused
    // call could damage. The first case skips this and starts from an untouched state.
    if (row.reduceFirst) {
      view.Note(ReduceVacantSites(state, SimulationParameters{}, view));
      view.Note(AnalyzeResults(state, SimulationParameters{}, view));
    }
    // Copies from before the refused call. A refusal must leave all three results as they were,
    // not cleared or half rewritten.
    const auto species = Rows(state.SpeciesTable);
    const auto branch = Rows(state.BranchSpeciesTable);
    const auto histogram = state.SiteCountHistogram;
    view.Note(AnalyzeResults(state, row.analysed, view));
    // Exactly one entry, so the matching reduction and analysis before it must not have been
    // refused either.
    EXPECT_EQ(view.refusals, std::vector<std::string>{kRefusalNoMatchingReduction});
    EXPECT_EQ(Rows(state.SpeciesTable), species);
    EXPECT_EQ(Rows(state.BranchSpeciesTable), branch);
    EXPECT_EQ(state.SiteCountHistogram, histogram);
  }
}

TEST(AnalyzeResults, ACellThatIsNotAnIntegerEndsTheAnalysis) {
  const auto parameters = ParametersFor(100, 2, 2, "0");
  SimulationState state = StateWithSites(parameters, {});
  // Two bad cells in different rows: row 40 comes before row 60, so the first run must report "x".
  // The empty text is reached once row 40 is repaired.
  state.SiteTable.SetCell(3, 40, "x");
  state.SiteTable.SetCell(1, 60, "");
  RecordingView view;
  try {
    view.Note(AnalyzeResults(state, parameters, view));
    // Reached when nothing is thrown. Without it the test would pass although the bad cell went
    // unnoticed.
    FAIL() << "no conversion error";
  } catch (const ConversionError& error) {
    EXPECT_EQ(error.Text(), "x");
  }
  // What was written before the failing row stays; the branch table was not reached.
  EXPECT_EQ(state.SpeciesTable.Cell(0, 0), "chemical species");
  EXPECT_EQ(state.SpeciesTable.Cell(0, 1), "PtCl2bpy-(MV2+)4(MV+d)0");
  EXPECT_EQ(state.BranchSpeciesTable.Cell(0, 0), "");

  // With row 40 readable, the analysis gets as far as row 60. An empty cell is an error there and
  // does not count as 0.
  state.SiteTable.SetCell(3, 40, "1");
  try {
    view.Note(AnalyzeResults(state, parameters, view));
    FAIL() << "no conversion error";
  } catch (const ConversionError& error) {
    EXPECT_EQ(error.Text(), "");
  }
}

TEST(AnalyzeResults, IntegerTextsOtherThanDigitsAreCountedByValue) {
  const auto parameters = ParametersFor(100, 1, 3, "0");
  SimulationState state = StateWithSites(parameters, {{1, 5}});
  // Row 5 now reads "1", " 1" and "+0". By value that is two reduced sites, one pair in the single
  // branch, so 2 diradical sites and 300 - 2 = 298 not reduced. Matching the text "1" alone would
  // find one site and a monoradical.
  state.SiteTable.SetCell(2, 5, " 1");
  state.SiteTable.SetCell(3, 5, "+0");
  RecordingView view;
  view.Note(AnalyzeResults(state, parameters, view));
  EXPECT_EQ(state.SiteCountHistogram[2], 1);
  EXPECT_EQ(state.BranchSpeciesCounts, (std::array<std::int32_t, 3>{298, 0, 2}));
}

TEST(AnalyzeResults, LargeTablesCountTheSameOnTwoThreads) {
  // Above the size where the count is split between two threads: compare with counting cell by cell.
  const auto parameters = ParametersFor(300000, 3, 4, "5.5");
  SimulationState state;
  RecordingView view;
  view.Note(ReduceVacantSites(state, parameters, view));
  // Twelve sites allow 0 to 12 reduced ones, hence 13 entries.
  std::vector<std::int32_t> histogram(13, 0);
  std::array<std::int64_t, 3> branch{0, 0, 0};
  for (int r = 1; r <= 300000; ++r) {
    int rowSites = 0;
    for (int j = 0; j < 3; ++j) {
      int s = 0;
      // Branch j covers columns 4j + 1 to 4j + 4. Comparing texts is enough here because the cells
      // come straight from the reduction.
      for (int c = j * 4 + 1; c <= j * 4 + 4; ++c) s += state.SiteTable.Cell(c, r) == "1" ? 1 : 0;
      rowSites += s;
      // With s = 3 these lines add 1, 1 and 2: one site not reduced, one unpaired radical and one
      // pair counted as two sites. The three always add up to the branch's four sites.
      branch[0] += 4 - s;
      branch[1] += s % 2;
      branch[2] += 2 * (s / 2);
    }
    ++histogram[static_cast<std::size_t>(rowSites)];
  }
  view.Note(AnalyzeResults(state, parameters, view));
  for (int k = 0; k <= 12; ++k)
    EXPECT_EQ(state.SiteCountHistogram[static_cast<std::size_t>(k)], histogram[static_cast<std::size_t>(k)]) << k;
  EXPECT_EQ(state.BranchSpeciesCounts[0], branch[0]);
  EXPECT_EQ(state.BranchSpeciesCounts[1], branch[1]);
  EXPECT_EQ(state.BranchSpeciesCounts[2], branch[2]);

  // The first bad cell in row order is reported, whichever thread meets it.
  state.SiteTable.SetCell(2, 280000, "late");
  // Written after the later row, so the order in which the cells were set cannot explain which one
  // is reported.
  state.SiteTable.SetCell(2, 200000, "early");
  EXPECT_THROW(
      {
        try {
          view.Note(AnalyzeResults(state, parameters, view));
        } catch (const ConversionError& error) {
          EXPECT_EQ(error.Text(), "early");
          // The handler is there to read the text; passing the exception on lets EXPECT_THROW see
          // it, so a run without an error fails.
          throw;
        }
      },
      ConversionError);
  // The other two bad cells stay in place, so the lowest of three rows, far from the others, has
  // to win.
  state.SiteTable.SetCell(2, 100, "first");
  try {
    view.Note(AnalyzeResults(state, parameters, view));
  } catch (const ConversionError& error) {
    EXPECT_EQ(error.Text(), "first");
  }
}

TEST(CountSites, EveryParityPathCountsLikeCellByCell) {
  // Branches that end on either side of the word boundary at bit 64 or straddle it, the smallest
  // and the largest molecule; empty, sparse, half and nearly full tables.
  struct Case {
    int units;
    int branches;
    const char* electrons;
  };
  // Units come first, then branches. 9 x 7 ends at column 63, just inside the first 64; in 10 x 7
  // the last branch covers columns 61 to 70 and in 6 x 11 columns 61 to 66, so both straddle the
  // boundary. 10 x 12 fills 120 columns and is run empty, half full and one electron per molecule
  // short of full.
  const Case cases[] = {{2, 1, "0.5"}, {9, 7, "31"},   {10, 7, "35"},   {6, 11, "1.5"},
                        {10, 12, "0"}, {10, 12, "60"}, {10, 12, "119"}, {3, 12, "35.9"}};
  std::vector<placement::ParityPath> paths{placement::ParityPath::kShifts, placement::ParityPath::kBest,
                                           placement::ParityPath::kPlain};
  // This path needs a processor with the carry-less multiply instruction, so it joins the list
  // just where the running machine reports it.
  if (__builtin_cpu_supports("pclmul")) paths.push_back(placement::ParityPath::kCarryless);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.units) + " x " + std::to_string(c.branches) + " at " + c.electrons);
    // ParametersFor takes branches before units, while CountSitesWith and CountSites take units
    // before branches. Swapped numbers would still compile.
    const auto parameters = ParametersFor(3000, c.branches, c.units, c.electrons);
    SimulationState state;
    RecordingView view;
    view.Note(ReduceVacantSites(state, parameters, view));
    // The reference is counted from the cell texts one at a time, without the packed counting
    // under test. Its vectors are indexed directly below, so they must already have the size for
    // this shape.
    placement::SiteCounts expected = placement::EmptySiteCounts(c.units, c.branches);
    for (int r = 1; r <= 3000; ++r) {
      int rowSites = 0, rowSpins = 0, rowPairs = 0;
      for (int j = 0; j < c.branches; ++j) {
        int s = 0;
        for (int u = 1; u <= c.units; ++u) s += state.SiteTable.Cell(j * c.units + u, r) == "1" ? 1 : 0;
        rowSites += s;
        // The next three totals count sites, while branchesByRadicals counts branches. For s = 5
        // of 9 units they add 4, 1 and 4, and the branch goes to index 5.
        expected.nonReduced += c.units - s;
        expected.monoradical += s % 2;
        expected.diradical += 2 * (s / 2);
        ++expected.branchesByRadicals[static_cast<std::size_t>(s)];
        // A branch has at most one unpaired radical, whatever its size, so a molecule's spins are
        // its odd branches. Pairs are taken branch by branch too: branches with 3 and 2 radicals
        // give 1 spin and 2 pairs.
        rowSpins += s % 2;
        rowPairs += s / 2;
      }
      ++expected.moleculesBySites[static_cast<std::size_t>(rowSites)];
      ++expected.moleculesByUnpaired[static_cast<std::size_t>(rowSpins)];
      ++expected.moleculesByPairs[static_cast<std::size_t>(rowPairs)];
    }
    for (const placement::ParityPath path : paths) {
      // Each path reads the same unchanged table, so a difference comes from the path, whose
      // number is printed with the failure.
      const placement::SiteCounts counts = placement::CountSitesWith(state.SiteTable, 3000, c.units, c.branches, path);
      EXPECT_EQ(counts.moleculesBySites, expected.moleculesBySites) << static_cast<int>(path);
      EXPECT_EQ(counts.nonReduced, expected.nonReduced) << static_cast<int>(path);
      EXPECT_EQ(counts.monoradical, expected.monoradical) << static_cast<int>(path);
      EXPECT_EQ(counts.diradical, expected.diradical) << static_cast<int>(path);
      EXPECT_EQ(counts.branchesByRadicals, expected.branchesByRadicals) << static_cast<int>(path);
      EXPECT_EQ(counts.moleculesByUnpaired, expected.moleculesByUnpaired) << static_cast<int>(path);
      EXPECT_EQ(counts.moleculesByPairs, expected.moleculesByPairs) << static_cast<int>(path);
    }
    // A row the packed path cannot read is counted cell by cell, the new counts with it.
    state.SiteTable.SetCell(1, 17, " " + state.SiteTable.Cell(1, 17));
    // CountSites is given no path, so this also covers its own choice, with one odd row among 2999
    // ordinary ones.
    const placement::SiteCounts mixed = placement::CountSites(state.SiteTable, 3000, c.units, c.branches);
    EXPECT_EQ(mixed.branchesByRadicals, expected.branchesByRadicals);
    EXPECT_EQ(mixed.moleculesByUnpaired, expected.moleculesByUnpaired);
    EXPECT_EQ(mixed.moleculesByPairs, expected.moleculesByPairs);
  }
}

}  // namespace
}  // namespace mvsim
