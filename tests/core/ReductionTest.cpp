// SPDX-License-Identifier: GPL-3.0-or-later
// The reduction of vacant sites: the refusal rules, the target, the placement and the shown texts.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "core/NumberText.h"
#include "core/Reduction.h"
#include "core/ResourceError.h"
#include "core/placement/PlainPlacement.h"
#include "tests/core/TestSupport.h"

namespace mvsim {
namespace {

using testing::AddressSpaceInUse;
using testing::RecordingView;
using testing::WithAddressSpace;

// Every (column, row) of a site table's molecule rows that reads "1", in row order.
std::vector<std::pair<int, int>> ReducedCells(const CellTable& table, int molecules, int sites) {
  std::vector<std::pair<int, int>> cells;
  // Both loops start at 1 because row 0 and column 0 hold labels, not sites. Starting at column 0
  // would count the label "1" of molecule 1 as a reduced site.
  for (int r = 1; r <= molecules; ++r) {
    for (int c = 1; c <= sites; ++c) {
      if (table.Cell(c, r) == "1") cells.emplace_back(c, r);
    }
  }
  return cells;
}

TEST(ReduceVacantSites, DefaultsFromAFreshStartShowTheKnownTexts) {
  SimulationState state;
  RecordingView view;
  view.Note(ReduceVacantSites(state, SimulationParameters{}, view));
  EXPECT_EQ(view.expected, std::vector<std::string>{"22000"});
  EXPECT_EQ(view.after, std::vector<std::string>{"22000"});
  EXPECT_EQ(view.perMolecule, std::vector<std::string>{"2.2"});
  EXPECT_TRUE(view.refusals.empty());
  // The table is one row and one column larger than the sites: 10000 molecules plus row 0, and 4
  // sites plus the label column 0.
  EXPECT_EQ(state.SiteTable.RowCount(), 10001);
  EXPECT_EQ(state.SiteTable.ColCount(), 5);
  EXPECT_EQ(state.SiteCountHistogram.size(), 6u);
  EXPECT_EQ(state.SiteTable.Cell(0, 0), "");
  EXPECT_EQ(state.SiteTable.Cell(0, 1), "1");
  EXPECT_EQ(state.SiteTable.Cell(0, 10000), "10000");
  for (const auto& [c, r] : ReducedCells(state.SiteTable, 10000, 4)) ASSERT_EQ(state.SiteTable.Cell(c, r), "1");
  // Counts the cells themselves, so the shown total of 22000 (2.2 x 10000) is checked against what
  // was really placed.
  EXPECT_EQ(ReducedCells(state.SiteTable, 10000, 4).size(), 22000u);
}

TEST(ReduceVacantSites, DefaultPlacementDrawsTheKnownPairs) {
  // The first pair (0, 313) is discarded; then (4, 2026), (1, 6717), (1, 1618), (1, 4257), three
  // pairs with column 0, and (4, 3679). The whole placement takes 40027 pairs.
  RandomSource random;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
  for (int i = 0; i < 9; ++i) {
    // The column is drawn in a statement of its own, before the row. With both draws as arguments
    // of one call, C++ would leave their order open and the known pairs could come out swapped.
    // The ranges 5 and 10001 take in column 0 and row 0, which hold no site, so some pairs place
    // nothing.
    const std::uint32_t c = random.Draw(5);
    pairs.emplace_back(c, random.Draw(10001));
  }
  EXPECT_EQ(pairs[0], std::make_pair(0u, 313u));
  EXPECT_EQ(pairs[1], std::make_pair(4u, 2026u));
  EXPECT_EQ(pairs[2], std::make_pair(1u, 6717u));
  EXPECT_EQ(pairs[3], std::make_pair(1u, 1618u));
  EXPECT_EQ(pairs[4], std::make_pair(1u, 4257u));
  // The column is enough here: a pair in column 0 is discarded whatever its row.
  for (int i = 5; i < 8; ++i) EXPECT_EQ(pairs[static_cast<std::size_t>(i)].first, 0u);
  EXPECT_EQ(pairs[8], std::make_pair(4u, 3679u));

  CellTable table{10001, 5};
  table.ReservePackedRows(10000);
  RandomSource fresh;
  // Calls the placement directly on a bare table with the default extent and target, so the count
  // of pairs can be read from the result.
  const placement::PlacementResult result = placement::PlaceOneByOne(table, {10000, 4}, 22000, fresh);
  EXPECT_TRUE(result.reached);
  // 22000 of these pairs place a site; the other 18027 place nothing.
  EXPECT_EQ(result.pairs, 40027u);
  RandomSource again;
  // Each pair costs two draws, so 80054 draws must lead to the same state. Drawing with range 1 is
  // enough because the state moves on by one step a draw, whatever the range.
  for (int i = 0; i < 2 * 40027; ++i) again.Draw(1);
  EXPECT_EQ(fresh.state, again.state);
}

struct TargetCase {
  const char* name;
  // Held in extended precision like the argument of ReductionTarget, so that the product is not
  // rounded to double before the rounding under test.
  long double tnRad;
  std::int32_t molecules;
  std::int64_t target;
};

TEST(ReductionTarget, RoundsTheExtendedProductToNearestEven) {
  // The two halves work together: rounding halves up would turn 252.5 into 253, and cutting off
  // the fraction would turn 353.5 into 353. For the small case, 0.004 x 100 = 0.4 rounds to 0.
  constexpr TargetCase kCases[] = {
      {"2.5 x 101 = 252.5 rounds down to even", 2.5L, 101, 252},
      {"3.5 x 101 = 353.5 rounds up to even", 3.5L, 101, 354},
      {"2.2 x 10000", 2.2L, 10000, 22000},
      {"zero", 0.0L, 10000, 0},
      {"too small to place one site", 0.004L, 100, 0},
      {"largest table, full", 120.0L, 10000000, 1200000000},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ReductionTarget(row.tnRad, row.molecules), row.target);
  }
  // The same half, now starting from text as a user's entry does: parsing must give exactly 2.5
  // for the product to be 252.5.
  EXPECT_EQ(ReductionTarget(ParseReal("2.5"), 101), 252);
}

struct RefusalCase {
  const char* name;
  SimulationParameters parameters;
  const char* message;
};

// The parameters with the classic source forced, whatever the size.
SimulationParameters ClassicSource(SimulationParameters parameters) {
  // Under the automatic choice, ten million molecules of 120 sites filled up get the Philox
  // source, and the refusal for the classic source's cycle would not be reached.
  parameters.source = random::RandomSourceChoice::kClassic;
  return parameters;
}

TEST(ReduceVacantSites, RefusalsChangeNothing) {
  // The first case lies just above the 2 x 2 = 4 sites of a molecule. The last asks for 120 = 12 x
  // 10, which equals the total and so passes that rule, leaving the source's reach as the reason
  // to refuse.
  const RefusalCase kCases[] = {
      {"above TN_MV", ParametersFor(10000, 2, 2, "4.1"), kRefusalAboveTotal},
      {"negative", ParametersFor(10000, 2, 2, "-0.5"), kRefusalNegative},
      {"unreachable in one cycle of the classic source", ClassicSource(ParametersFor(10000000, 12, 10, "120")),
       kRefusalUnreachable},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    SimulationState state;
    RecordingView first;
    // A successful reduction comes first, so that there is a filled table and an advanced random
    // state for a refusal to damage.
    first.Note(ReduceVacantSites(state, SimulationParameters{}, first));
    const std::uint32_t randomBefore = state.random.state;
    const auto cellsBefore = ReducedCells(state.SiteTable, 10000, 4);

    // A second view keeps the texts of the first reduction out of the checks. Its empty expected
    // list shows that these refusals come before the target is shown.
    RecordingView view;
    view.Note(ReduceVacantSites(state, row.parameters, view));
    EXPECT_EQ(view.refusals, std::vector<std::string>{row.message});
    EXPECT_TRUE(view.expected.empty());
    EXPECT_TRUE(view.after.empty());
    EXPECT_EQ(state.random.state, randomBefore);
    EXPECT_EQ(state.SiteTable.RowCount(), 10001);
    EXPECT_EQ(state.SiteTable.ColCount(), 5);
    EXPECT_EQ(state.SiteCountHistogram.size(), 6u);
    EXPECT_EQ(ReducedCells(state.SiteTable, 10000, 4), cellsBefore);
  }
}

TEST(ReduceVacantSites, TablesBuiltIntoTheSpareAreThoseBuiltIntoFreshMemory) {
  // Shapes one after the other: the same shape three times (the third built into the first's
  // memory), a stray text in the table that becomes the spare, more sites, fewer molecules (written
  // over in place), and the largest again (built into a spare with cells to clear).
  struct Step {
    SimulationParameters parameters;
    bool strayText;
  };
  const Step steps[] = {{ParametersFor(40000, 2, 3, "2.5"), false}, {ParametersFor(40000, 2, 3, "4"), false},
                        {ParametersFor(40000, 2, 3, "1"), true},    {ParametersFor(40000, 3, 3, "6"), false},
                        {ParametersFor(30000, 3, 3, "0.5"), false}, {ParametersFor(40000, 3, 3, "7"), false},
                        {ParametersFor(40000, 3, 3, "2"), false}};
  SimulationState reused;
  SimulationState fresh;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.parameters.shape.molecules);
    if (step.strayText) {
      reused.SiteTable.SetCell(2, 7, "stray");
      fresh.SiteTable.SetCell(2, 7, "stray");
    }
    // Dropping the spare forces this state to build each table in new memory, while the other
    // state keeps its spare from step to step. All else is equal, so any difference comes from the
    // reuse.
    fresh.spareSiteTable = CellTable{0, 0};
    RecordingView reusedView;
    RecordingView freshView;
    reusedView.Note(ReduceVacantSites(reused, step.parameters, reusedView));
    freshView.Note(ReduceVacantSites(fresh, step.parameters, freshView));
    ASSERT_EQ(reusedView.after, freshView.after);
    // Equal states mean that both placements used up the same stretch of the random sequence,
    // which the next step then continues.
    ASSERT_EQ(reused.random.state, fresh.random.state);
    ASSERT_EQ(reused.SiteTable.RowCount(), fresh.SiteTable.RowCount());
    ASSERT_EQ(reused.SiteTable.ColCount(), fresh.SiteTable.ColCount());
    // The bounds reach past the largest table, whose last row is 40000 and last column 9. This
    // also compares the cells left outside the extent after the step with 30000 molecules.
    for (std::int32_t row = 0; row <= 40001; ++row) {
      for (std::int32_t col = 0; col <= 11; ++col) {
        ASSERT_EQ(reused.SiteTable.Cell(col, row), fresh.SiteTable.Cell(col, row)) << col << ", " << row;
      }
    }
  }
}

TEST(ReduceVacantSites, FirstPlacementThatComesShortKeepsTheEmptyTableAndRefuses) {
  // A first reduction goes ahead without counting what the source reaches; a placement that
  // still comes short (here: a pair limit far below the 40027 pairs it needs) keeps nothing.
  SimulationState state;
  RecordingView view;
  RunningAction running{view};
  view.Note(ReduceVacantSitesWith(state, SimulationParameters{}, running, ReductionOptions{.pairLimit = 1000}));
  // The target is already shown when the placement comes short, unlike in the refusals decided
  // beforehand, where this list stays empty.
  EXPECT_EQ(view.expected, std::vector<std::string>{"22000"});
  EXPECT_EQ(view.refusals, std::vector<std::string>{kRefusalUnreachable});
  EXPECT_TRUE(view.after.empty());
  EXPECT_TRUE(state.SiteTable.IsEmpty());
  // The table has its new extent even though it counts as empty: the size is set, but no cell has
  // a text.
  EXPECT_EQ(state.SiteTable.RowCount(), 10001);
  EXPECT_EQ(state.SiteTable.ColCount(), 5);
  EXPECT_EQ(state.SiteTable.Cell(1, 1), "");
  EXPECT_TRUE(state.SiteCountHistogram.empty());
  // The state reads as in an untouched one, so the pairs drawn before the limit leave no trace.
  // The repeat below depends on this to place the same sites.
  EXPECT_EQ(state.random.state, 0u);
  EXPECT_FALSE(state.reducedShape.has_value());

  // The same state then reduces as a fresh one does.
  SimulationState fresh;
  RecordingView freshView;
  freshView.Note(ReduceVacantSites(fresh, SimulationParameters{}, freshView));
  RecordingView again;
  again.Note(ReduceVacantSites(state, SimulationParameters{}, again));
  EXPECT_EQ(again.after, freshView.after);
  EXPECT_EQ(state.random.state, fresh.random.state);
  EXPECT_EQ(ReducedCells(state.SiteTable, 10000, 4), ReducedCells(fresh.SiteTable, 10000, 4));
  EXPECT_EQ(state.SiteCountHistogram.size(), 6u);
}

TEST(ReduceVacantSites, TextsThatAreNotNumbersThrowBeforeAnyChange) {
  // An empty text, letters, a decimal comma and an exponent without digits must each fail as a
  // whole; "2,2" must not be read as 2.
  for (const char* tnRad : {"", "abc", "2,2", "E5"}) {
    SCOPED_TRACE(tnRad);
    SimulationState state;
    RecordingView view;
    EXPECT_THROW(ReduceVacantSites(state, ParametersFor(10000, 2, 2, tnRad), view), ConversionError);
    EXPECT_TRUE(view.expected.empty());
    EXPECT_EQ(state.random.state, 0u);
    // A completed reduction writes "1" here, so an empty cell shows that not even the labels were
    // begun.
    EXPECT_EQ(state.SiteTable.Cell(0, 1), "");
  }
}

TEST(ReduceVacantSites, WithoutMemoryForTheTableEndsWithAnErrorAndKeepsTheTables) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limit this test sets";
#else
  SimulationState state;
  RecordingView view;
  view.Note(ReduceVacantSites(state, SimulationParameters{}, view));
  const auto before = ReducedCells(state.SiteTable, 10000, 4);
  const std::uint32_t random = state.random.state;

  // Room for far less than the 160 MB of value bits of ten million molecules.
  bool failed = false;
  WithAddressSpace(rlim_t{64} << 20, [&] {
    // The error is caught inside the limited call, and the flag carries the outcome out, so that
    // the checks run after it.
    try {
      view.Note(ReduceVacantSites(state, ParametersFor(10000000, 2, 2, "0.5"), view));
    } catch (const ResourceError& error) {
      failed = std::string{error.what()}.find("not enough memory") != std::string::npos;
    }
  });
  EXPECT_TRUE(failed);
  // The one entry belongs to the first reduction: the failed one ends before it shows a target.
  EXPECT_EQ(view.expected.size(), 1u);
  EXPECT_EQ(state.SiteTable.RowCount(), 10001);
  EXPECT_EQ(state.random.state, random);
  EXPECT_EQ(ReducedCells(state.SiteTable, 10000, 4), before);
#endif
}

TEST(ReduceVacantSites, WithRoomForTheTableAndLittleMorePlacesTheSameSites) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limit this test sets";
#else
  const auto parameters = ParametersFor(10000000, 2, 2, "0.5");
  const std::int32_t rows[] = {1, 2, 4999999, 10000000};
  RecordingView roomyView;
  std::uint32_t roomyRandom = 0;
  std::vector<std::string> roomyCells;
  {
    // The inner block destroys this state and its large table before the limited run measures the
    // address space in use.
    SimulationState roomy;
    roomyView.Note(ReduceVacantSites(roomy, parameters, roomyView));
    roomyRandom = roomy.random.state;
    for (const std::int32_t row : rows) {
      for (std::int32_t col = 0; col <= 4; ++col) roomyCells.push_back(roomy.SiteTable.Cell(col, row));
    }
  }

  SimulationState tight;
  RecordingView tightView;
  // The table's value bits fit, and two megabytes more: enough for the fast placement's cursors,
  // about half a megabyte a thread.
  tight.SiteTable.ReservePackedRows(parameters.shape.molecules);
  // The limit is worked out before the call, after the rows were reserved, so the reserved memory
  // counts as in use and the 2 MB come on top of it.
  WithAddressSpace(AddressSpaceInUse() + (rlim_t{2} << 20), [&] { ReduceVacantSites(tight, parameters, tightView); });
  EXPECT_EQ(tightView.after, roomyView.after);
  EXPECT_EQ(tight.random.state, roomyRandom);
  std::vector<std::string> tightCells;
  for (const std::int32_t row : rows) {
    for (std::int32_t col = 0; col <= 4; ++col) tightCells.push_back(tight.SiteTable.Cell(col, row));
  }
  EXPECT_EQ(tightCells, roomyCells);
#endif
}

TEST(ReduceVacantSites, ValuesOutsideTheWindowsRangesAreAFaultOfTheCaller) {
  // Each entry breaks one limit by one step and keeps the other two numbers inside theirs. Such
  // values throw instead of being refused with a text.
  for (const auto& parameters :
       {ParametersFor(99, 2, 2, "1"), ParametersFor(10000001, 2, 2, "1"), ParametersFor(100, 0, 2, "1"),
        ParametersFor(100, 13, 10, "1"), ParametersFor(100, 2, 1, "1"), ParametersFor(100, 12, 11, "1")}) {
    SimulationState state;
    RecordingView view;
    EXPECT_THROW(ReduceVacantSites(state, parameters, view), std::invalid_argument);
    EXPECT_TRUE(view.expected.empty());
    EXPECT_EQ(state.random.state, 0u);
  }
}

TEST(ReduceVacantSites, EqualToTotalFillsEverySite) {
  SimulationState state;
  RecordingView view;
  // The target equals the 2 x 2 sites of a molecule, the largest value accepted; 4.1 is refused.
  view.Note(ReduceVacantSites(state, ParametersFor(100, 2, 2, "4"), view));
  EXPECT_EQ(view.expected.at(0), "400");
  EXPECT_EQ(view.after.at(0), "400");
  EXPECT_EQ(view.perMolecule.at(0), "4");
  EXPECT_EQ(ReducedCells(state.SiteTable, 100, 4).size(), 400u);
}

TEST(ReduceVacantSites, ZeroTargetPlacesNothingAndDrawsNothing) {
  // 0.004 x 100 = 0.4 rounds to no sites at all. "-0" does not count as negative, and its texts
  // show a plain 0.
  for (const char* tnRad : {"0", "0.004", "-0"}) {
    SCOPED_TRACE(tnRad);
    SimulationState state;
    RecordingView view;
    view.Note(ReduceVacantSites(state, ParametersFor(100, 2, 2, tnRad), view));
    EXPECT_EQ(view.expected.at(0), "0");
    EXPECT_EQ(view.after.at(0), "0");
    EXPECT_EQ(view.perMolecule.at(0), "0");
    EXPECT_EQ(state.random.state, 0u);
    for (int r = 1; r <= 100; ++r) {
      // The sites read "0" and not an empty text: the table is built even when there is nothing to
      // place.
      for (int c = 1; c <= 4; ++c) ASSERT_EQ(state.SiteTable.Cell(c, r), "0");
    }
  }
}

TEST(ReduceVacantSites, TwiceInARowGivesOtherSitesButTheSameCounts) {
  SimulationState state;
  RecordingView view;
  view.Note(ReduceVacantSites(state, SimulationParameters{}, view));
  const auto first = ReducedCells(state.SiteTable, 10000, 4);
  // Continues from the random state the first run left behind, which is why the sites differ while
  // the target stays 22000.
  view.Note(ReduceVacantSites(state, SimulationParameters{}, view));
  EXPECT_NE(ReducedCells(state.SiteTable, 10000, 4), first);
  EXPECT_EQ(view.after, (std::vector<std::string>{"22000", "22000"}));
}

TEST(ReduceVacantSites, SmallerTableKeepsCellsOutsideItsExtent) {
  SimulationState state;
  RecordingView view;
  view.Note(ReduceVacantSites(state, ParametersFor(200, 3, 4, "6"), view));
  // The last cell of the first table, whose 3 x 4 sites fill columns 1 to 12. It must be read
  // before the smaller reduction runs.
  const std::string farCell = state.SiteTable.Cell(12, 200);
  view.Note(ReduceVacantSites(state, ParametersFor(100, 2, 2, "2"), view));
  EXPECT_EQ(state.SiteTable.RowCount(), 101);
  EXPECT_EQ(state.SiteTable.ColCount(), 5);
  // Cells of the larger, earlier table keep their texts outside the new extent.
  EXPECT_EQ(state.SiteTable.Cell(12, 200), farCell);
  EXPECT_EQ(state.SiteTable.Cell(0, 200), "200");
  // Row 50 lies inside the new extent but column 7 does not, so the value is left from the first
  // table. Which of the two it is depends on the draws.
  EXPECT_TRUE(state.SiteTable.Cell(7, 50) == "0" || state.SiteTable.Cell(7, 50) == "1");
  EXPECT_EQ(ReducedCells(state.SiteTable, 100, 4).size(), 200u);
}

TEST(ReduceVacantSites, EveryMoleculeRowAndNoOtherIsLabelledWithItsNumber) {
  // A fresh table, then one written before; rows around words of 64 rows and pages of 32768.
  SimulationState state;
  // The larger count comes first, so that the second table leaves rows 65538 to 70000 outside its
  // extent for the checks after the loop.
  for (const std::int32_t molecules : {70000, 65537}) {
    SCOPED_TRACE(molecules);
    RecordingView view;
    view.Note(ReduceVacantSites(state, ParametersFor(molecules, 2, 2, "1"), view));
    EXPECT_EQ(state.SiteTable.Cell(0, 0), "");
    // Rows on both sides of the 64-row and 32768-row borders, where an error by one would show.
    // 65537 is the last row of the second table, one past two full pages.
    for (const std::int32_t row : {1, 63, 64, 65, 32767, 32768, 32769, 65535, 65536, 65537}) {
      EXPECT_EQ(state.SiteTable.Cell(0, row), FormatInteger(row));
    }
    EXPECT_EQ(ReducedCells(state.SiteTable, molecules, 4).size(), static_cast<std::size_t>(molecules));
  }
  EXPECT_EQ(state.SiteTable.Cell(0, 70000), "70000");  // outside the second extent, kept
  EXPECT_EQ(state.SiteTable.Cell(0, 70001), "");
}

TEST(ReduceVacantSites, OverwritesOtherTextsInsideTheNewExtentOnly) {
  SimulationState state;
  // The new extent will be columns 0 to 4 and rows 0 to 100. The first two texts lie inside it,
  // one on a site and one on a label; the third, in column 6, lies outside.
  state.SiteTable.SetCell(2, 5, "junk");
  state.SiteTable.SetCell(0, 7, "label");
  state.SiteTable.SetCell(6, 5, "kept");
  RecordingView view;
  view.Note(ReduceVacantSites(state, ParametersFor(100, 2, 2, "1"), view));
  EXPECT_TRUE(state.SiteTable.Cell(2, 5) == "0" || state.SiteTable.Cell(2, 5) == "1");
  EXPECT_EQ(state.SiteTable.Cell(0, 7), "7");
  EXPECT_EQ(state.SiteTable.Cell(6, 5), "kept");
}

}  // namespace
}  // namespace mvsim
