// SPDX-License-Identifier: GPL-3.0-or-later
// The Monte Carlo series and its statistics: the known default series, the statistics rules, and a
// refused series that leaves the last one intact.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/MonteCarlo.h"
#include "core/NumberText.h"
#include "core/Reduction.h"
#include "tests/core/TestSupport.h"

namespace mvsim {
namespace {

using testing::RecordingView;
using testing::Rows;

struct SeriesRow {
  const char* label;
  const char* runs[3];
  const char* mean;
  const char* sigma;
};

constexpr SeriesRow kDefaultSeries[] = {
    {"PtCl2bpy-(MV2+)4(MV+d)0", {"4.03", "4.08", "4.07"}, "4.06", "0.026457"},
    {"PtCl2bpy-(MV2+)3(MV+d)1", {"19.78", "19.51", "20.45"}, "19.91333", "0.483976"},
    {"PtCl2bpy-(MV2+)2(MV+d)2", {"37.47", "37.43", "36.33"}, "37.07666", "0.646941"},
    {"PtCl2bpy-(MV2+)1(MV+d)3", {"29.6", "30.29", "29.71"}, "29.86666", "0.370720"},
    {"PtCl2bpy-(MV2+)0(MV+d)4", {"9.12", "8.69", "9.44"}, "9.083333", "0.376342"},
    {"Non-reduced MV2+", {"45", "45", "45"}, "45", "0"},
    {"Monoradical MV+d", {"24.775", "24.86", "24.715"}, "24.78333", "0.072858"},
    {"Diradical (MV+d)2 / 2", {"30.225", "30.14", "30.285"}, "30.21666", "0.072858"},
};

TEST(ApplyMonteCarlo, DefaultSeriesFromAFreshStartGivesTheKnownTables) {
  SimulationState state;
  RecordingView view;
  view.Note(ApplyMonteCarlo(state, SimulationParameters{}, view));
  ASSERT_EQ(state.RunTable.RowCount(), 9);
  ASSERT_EQ(state.RunTable.ColCount(), 4);
  ASSERT_EQ(state.StatisticsTable.RowCount(), 9);
  ASSERT_EQ(state.StatisticsTable.ColCount(), 3);
  EXPECT_EQ(Rows(state.RunTable)[0], (std::vector<std::string>{"", "Run #1", "Run #2", "Run #3"}));
  EXPECT_EQ(Rows(state.StatisticsTable)[0], (std::vector<std::string>{"", "Mean", "Sigma"}));
  for (std::int32_t r = 1; r <= 8; ++r) {
    const SeriesRow& row = kDefaultSeries[r - 1];
    SCOPED_TRACE(row.label);
    EXPECT_EQ(state.RunTable.Cell(0, r), row.label);
    for (std::int32_t run = 1; run <= 3; ++run) EXPECT_EQ(state.RunTable.Cell(run, r), row.runs[run - 1]);
    EXPECT_EQ(state.StatisticsTable.Cell(0, r), row.label);
    EXPECT_EQ(state.StatisticsTable.Cell(1, r), row.mean);
    EXPECT_EQ(state.StatisticsTable.Cell(2, r), row.sigma);
  }
  // The main window is left showing the last run, and the window of the series is shown once.
  EXPECT_EQ(view.after, (std::vector<std::string>{"22000", "22000", "22000"}));
  EXPECT_EQ(state.SpeciesTable.Cell(2, 1), "4.07");
  EXPECT_EQ(state.BranchSpeciesTable.Cell(2, 2), "24.715");
  EXPECT_EQ(view.seriesDone, 1);
  EXPECT_TRUE(view.refusals.empty());
}

struct StatisticsCase {
  const char* name;
  std::vector<std::string> runs;
  const char* mean;
  const char* sigma;
};

TEST(CalculateMeansAndSigmas, MeanAndSampleDeviationOfTheTexts) {
  const StatisticsCase kCases[] = {
      {"whole numbers", {"20", "22", "24"}, "22", "2"},
      {"equal whole numbers", {"45", "45", "45"}, "45", "0"},
      // The mean is kept as a double while each value is parsed in extended precision: equal runs
      // that a double cannot hold leave a rounding remnant of about 1.4E-15 as their sigma. Its
      // eight-character text keeps the exponent; a plain cut of the first eight characters would
      // show it as "1.391608", a spread of 1.4 percentage points that does not exist.
      {"equal values a double cannot hold", {"24.72", "24.72", "24.72"}, "24.72", "1.39E-15"},
      // Cut exponent texts enter with their exponent, and so do their mean and sigma.
      {"cut exponent texts", {"8.333E-5", "8.333E-5", "8.333E-5"}, "8.333E-5", "4.23E-21"},
      {"four runs", {"1", "2", "3", "4"}, "2.5", "1.290994"},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    SimulationState state;
    const auto runs = static_cast<std::int32_t>(row.runs.size());
    state.RunTable.SetRowCount(2);
    state.RunTable.SetColCount(runs + 1);
    state.RunTable.SetCell(0, 1, "label");
    for (std::int32_t c = 1; c <= runs; ++c) state.RunTable.SetCell(c, 1, row.runs[static_cast<std::size_t>(c - 1)]);
    state.StatisticsTable.SetRowCount(2);
    CalculateMeansAndSigmas(state);
    EXPECT_EQ(state.StatisticsTable.Cell(0, 1), "label");
    EXPECT_EQ(state.StatisticsTable.Cell(1, 1), row.mean);
    EXPECT_EQ(state.StatisticsTable.Cell(2, 1), row.sigma);
    EXPECT_EQ(state.StatisticsTable.Cell(0, 0), "");
  }
}

TEST(ApplyMonteCarlo, ARefusedSeriesSaysSoOnceAndKeepsTheLastSeries) {
  SimulationState state;
  RecordingView first;
  first.Note(ApplyMonteCarlo(state, SimulationParameters{}, first));
  const auto runTable = Rows(state.RunTable);
  const auto statistics = Rows(state.StatisticsTable);
  const std::uint32_t random = state.random.state;

  SimulationParameters refused;
  refused.TN_Rad = "4.1";
  refused.SamplingPoints = 1000;
  RecordingView view;
  view.Note(ApplyMonteCarlo(state, refused, view));
  EXPECT_EQ(view.refusals, std::vector<std::string>{kRefusalAboveTotal});
  EXPECT_EQ(view.seriesDone, 0);
  EXPECT_TRUE(view.expected.empty());
  EXPECT_EQ(Rows(state.RunTable), runTable);
  EXPECT_EQ(Rows(state.StatisticsTable), statistics);
  EXPECT_EQ(state.seriesParameters->SamplingPoints, 3);
  EXPECT_EQ(state.random.state, random);

  SimulationParameters notANumber;
  notANumber.TN_Rad = "2.2x";
  EXPECT_THROW(ApplyMonteCarlo(state, notANumber, view), ConversionError);
  EXPECT_EQ(Rows(state.RunTable), runTable);
  EXPECT_EQ(Rows(state.StatisticsTable), statistics);
}

TEST(ApplyMonteCarlo, ASecondSeriesReplacesTheExtentsAndKeepsItsParameters) {
  SimulationState state;
  RecordingView view;
  view.Note(ApplyMonteCarlo(state, SimulationParameters{}, view));
  SimulationParameters other;
  other.shape.molecules = 500;
  other.shape.branches = 1;
  other.shape.units = 3;
  other.TN_Rad = "1.5";
  other.SamplingPoints = 4;
  view.Note(ApplyMonteCarlo(state, other, view));
  EXPECT_EQ(state.RunTable.RowCount(), 8);
  EXPECT_EQ(state.RunTable.ColCount(), 5);
  EXPECT_EQ(state.StatisticsTable.RowCount(), 8);
  EXPECT_EQ(state.RunTable.Cell(4, 0), "Run #4");
  EXPECT_EQ(state.RunTable.Cell(0, 1), "PtCl2bpy-(MV2+)3(MV+d)0");
  EXPECT_EQ(state.RunTable.Cell(0, 5), "Non-reduced MV2+");
  EXPECT_EQ(state.RunTable.Cell(0, 7), "Diradical (MV+d)2 / 2");
  EXPECT_EQ(state.seriesParameters->shape.molecules, 500);
  EXPECT_EQ(view.seriesDone, 2);
}

}  // namespace
}  // namespace mvsim
