// SPDX-License-Identifier: GPL-3.0-or-later
// The titration sweep: its points and shards, and that every point is exactly the fresh-start series
// of its TN_Rad beside the theory, whatever the number of jobs or the shard.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/MonteCarlo.h"
#include "core/NumberText.h"
#include "core/sweep/Sweep.h"
#include "core/sweep/SweepPoints.h"
#include "core/theory/Quantities.h"
#include "core/theory/Theory.h"
#include "tests/core/TestSupport.h"

namespace mvsim::sweep {
namespace {

using Texts = std::vector<std::string>;

TEST(SweepPoints, RangeIncludesBothEndsAndIsComputedInExtendedPrecision) {
  // steps is the number of points, both ends included, so the spacing is (to - from) / (steps -
  // 1).
  struct Case {
    const char* name;
    const char* from;
    const char* to;
    std::int32_t steps;
    Texts points;
  };
  const Case kCases[] = {
      {"whole steps", "0", "4", 5, {"0", "1", "2", "3", "4"}},
      {"thirds", "0", "1", 4, {"0", "0.333333333333333", "0.666666666666667", "1"}},
      {"tenths stay tenths", "0.1", "0.3", 3, {"0.1", "0.2", "0.3"}},
      {"falling", "2", "1", 3, {"2", "1.5", "1"}},
      {"two points", "2.2", "2.2", 2, {"2.2", "2.2"}},
      {"texts as numbers", "0.50", "1e0", 2, {"0.5", "1"}},
  };
  // The cases also fix the output form: at most 15 digits for the thirds, equal ends repeated
  // rather than merged, and typed numbers rewritten, so "0.50" comes back as "0.5".
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(PointsBetween(row.from, row.to, row.steps), row.points);
  }
  // 41 points leave 40 intervals, 120 / 40 = 3 each, so the second point is "3" and the last is
  // the upper end itself.
  const Texts sweep = PointsBetween("0", "120", 41);
  ASSERT_EQ(sweep.size(), 41u);
  EXPECT_EQ(sweep[1], "3");
  EXPECT_EQ(sweep[40], "120");
  // A count of points out of range is an invalid argument, while an end that isn't a number is a
  // ConversionError. The decimal comma in "1,5" counts as the latter.
  EXPECT_THROW(PointsBetween("0", "1", 1), std::invalid_argument);
  EXPECT_THROW(PointsBetween("0", "1", kMaxSteps + 1), std::invalid_argument);
  EXPECT_THROW(PointsBetween("zero", "1", 3), ConversionError);
  EXPECT_THROW(PointsBetween("0", "1,5", 3), ConversionError);
}

// Unlike a range, a list keeps each text unchanged: the blank before 3, the trailing zero of
// "2.20" and duplicates all survive.
TEST(SweepPoints, ListIsUsedAsTyped) {
  EXPECT_EQ(PointsFromList("0,1.5, 3"), (Texts{"0", "1.5", " 3"}));
  EXPECT_EQ(PointsFromList("2.20"), (Texts{"2.20"}));
  EXPECT_EQ(PointsFromList("1,1"), (Texts{"1", "1"}));
  // An empty item is refused wherever it stands: between two commas, after the last one, or as the
  // whole list.
  for (const char* bad : {"1,,2", "1,", "", "1;2", "two"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(PointsFromList(bad), ConversionError);
  }
}

TEST(SweepPoints, ShardsTakeEveryKthPointAndTogetherAllOnce) {
  EXPECT_EQ(ShardPoints(5, {0, 1}), (std::vector<std::size_t>{0, 1, 2, 3, 4}));
  // A shard is {index, count} and takes index, index + count and so on: 1, 5, 9 for shard 1 of 4
  // over ten points.
  EXPECT_EQ(ShardPoints(10, {1, 4}), (std::vector<std::size_t>{1, 5, 9}));
  // More shards than points is allowed; a shard whose index lies past the last point just gets
  // nothing.
  EXPECT_EQ(ShardPoints(3, {4, 5}), (std::vector<std::size_t>{}));
  for (std::int32_t count = 1; count <= 6; ++count) {
    // A multiset keeps duplicates, so a point handed to two shards would show up in both the size
    // and its count.
    std::multiset<std::size_t> all;
    for (std::int32_t index = 0; index < count; ++index) {
      for (const std::size_t point : ShardPoints(11, {index, count})) all.insert(point);
    }
    EXPECT_EQ(all.size(), 11u);
    for (std::size_t point = 0; point < 11; ++point) EXPECT_EQ(all.count(point), 1u);
  }
  // The index must lie in 0 .. count - 1, which also rules out a count of 0.
  EXPECT_THROW(ShardPoints(5, {1, 1}), std::invalid_argument);
  EXPECT_THROW(ShardPoints(5, {0, 0}), std::invalid_argument);
  EXPECT_THROW(ShardPoints(5, {-1, 2}), std::invalid_argument);
}

TEST(SweepProgress, ShareCountsDonePointsAndTheRunsOfRunningOnes) {
  ActionProgress progress;
  progress.parts = 4;
  progress.partsDone = 1;
  EXPECT_DOUBLE_EQ(progress.Share(), 0.25);
  // Point 2 has one run finished and half of the next, (1 + 0.5) / 4 = 0.375 of a point. With the
  // finished point that makes 1.375 / 4 = 0.34375. Point 3 has 0 runs and must add 0, not a
  // division by zero.
  progress.running = {{2, 2, 4, 0.5}, {3, 0, 0, 0.0}};  // point 2 in its second run of 4; point 3 not started
  EXPECT_DOUBLE_EQ(progress.Share(), (1 + 1.5 / 4) / 4);
  ActionProgress none;
  none.parts = 0;
  // With no parts at all the share is 1, as there is nothing left to do.
  EXPECT_DOUBLE_EQ(none.Share(), 1.0);
}

// Remembers what the sweep reported and can ask it to stop once some points are done.
class RecordingObserver : public ActionMonitor {
 public:
  void Report(const ActionProgress& progress) override {
    // Report and StopRequested take the same lock, so jobs may call them at the same time. The
    // tests read the fields without it, after RunSweep has returned or thrown.
    std::lock_guard lock{mutex};
    ++calls;
    for (const auto& running : progress.running) {
      // insert tells whether the point is new, so startOrder gets each point once, at the first
      // report that shows it running.
      if (started.insert(running.point).second) startOrder.push_back(running.point);
    }
    done = progress.partsDone;
    if (progress.running.size() > mostRunning) mostRunning = progress.running.size();
  }
  bool StopRequested() override {
    std::lock_guard lock{mutex};
    // A stopAfter of 0 means no stop is ever requested. Otherwise the answer depends on the last
    // reported count, so it turns true only after a Report.
    return stopAfter > 0 && done >= stopAfter;
  }

  std::mutex mutex;
  int calls{0};
  std::set<std::size_t> started;
  std::vector<std::size_t> startOrder;
  std::size_t done{0};
  std::size_t mostRunning{0};
  std::size_t stopAfter{0};
};

// Two branches of three units give six sites a molecule, so TN_Rad 6 fills the table and anything
// above is refused. The points are unsorted on purpose of the order checks, and jobs, shard and
// source keep their defaults.
SweepRequest SmallSweep() {
  SweepRequest request;
  request.shape.molecules = 500;
  request.shape.branches = 2;
  request.shape.units = 3;
  request.samples = 4;
  request.points = {"0", "0.75", "3", "1.5", "6", "2.2", "4.5"};
  return request;
}

TEST(RunSweep, EveryPointIsTheFreshStartSeriesOfItsTnRadBesideTheTheory) {
  const SweepRequest request = SmallSweep();
  RecordingObserver observer;
  const std::vector<PointResult> results = RunSweep(request, observer);
  ASSERT_EQ(results.size(), request.points.size());
  for (std::size_t p = 0; p < results.size(); ++p) {
    SCOPED_TRACE(request.points[p]);
    EXPECT_EQ(results[p].point, p);
    EXPECT_EQ(results[p].electrons, request.points[p]);
    // The state is built anew for each point, so no random state or table carries over from the
    // point before.
    SimulationState state;
    testing::RecordingView view;
    const SimulationParameters parameters = ParametersFor(request.shape, request.points[p], request.samples);
    ApplyMonteCarlo(state, parameters, view);
    const theory::Expectation expectation = theory::ExpectedAbundances(request.shape, request.points[p]);
    // The statistics of the exact counts of every run, as `compare` gives them.
    std::vector<RowStatistics> exact = state.seriesStatistics;
    const auto measured = theory::MeasuredQuantities(state.seriesCounts, request.shape);
    // Keeps the labels of the series statistics but replaces mean and sigma by those of the exact
    // counts, matched by row index.
    for (std::size_t r = 0; r < exact.size(); ++r) exact[r] = {exact[r].label, measured[r].mean, measured[r].sigma};
    const auto expected = theory::Compare(exact, expectation, request.samples);
    ASSERT_EQ(results[p].rows.size(), expected.size());
    // 2 x 3 + 4 = 10 rows: the V x B + 1 = 7 molecule shares and the three site shares.
    ASSERT_EQ(results[p].rows.size(), static_cast<std::size_t>(request.shape.branches * request.shape.units + 4));
    for (std::size_t r = 0; r < expected.size(); ++r) {
      EXPECT_EQ(results[p].rows[r].label, expected[r].label);
      // Doubles are compared for equality without a tolerance, so the sweep has to reach the same
      // values as the single series, not just close ones.
      EXPECT_EQ(results[p].rows[r].meanPercent, expected[r].meanPercent);
      EXPECT_EQ(results[p].rows[r].sigmaPercent, expected[r].sigmaPercent);
      EXPECT_EQ(results[p].rows[r].expectedPercent, expected[r].expectedPercent);
      EXPECT_EQ(results[p].rows[r].expectedSigmaPercent, expected[r].expectedSigmaPercent);
      EXPECT_EQ(results[p].rows[r].z, expected[r].z);
    }
  }
  EXPECT_EQ(observer.done, request.points.size());
  // The request leaves jobs at its default, which runs one point at a time.
  EXPECT_EQ(observer.mostRunning, 1u);
}

// Every number of every row, for comparing whole sweeps.
std::vector<std::vector<double>> Numbers(const std::vector<PointResult>& results) {
  std::vector<std::vector<double>> numbers;
  for (const PointResult& point : results) {
    for (const auto& row : point.rows) {
      // The point's index goes into each row, so results in another order compare unequal. An
      // empty z becomes -1.0 to keep the row plain doubles.
      numbers.push_back({static_cast<double>(point.point), row.meanPercent, row.sigmaPercent, row.expectedPercent,
                         row.expectedSigmaPercent, row.z.value_or(-1.0)});
    }
  }
  return numbers;
}

TEST(RunSweep, JobsAndShardsGiveTheSamePoints) {
  for (const random::RandomSourceChoice source :
       {random::RandomSourceChoice::kAuto, random::RandomSourceChoice::kPhilox}) {
    SCOPED_TRACE(std::string{random::RandomSourceKeyword(source)});
    SweepRequest request = SmallSweep();
    request.source = source;
    request.seed = 9;
    RecordingObserver one;
    // The sweep with the default jobs and shard is the reference for the runs below, with the same
    // source and seed.
    const auto alone = Numbers(RunSweep(request, one));

    request.jobs = 3;
    RecordingObserver three;
    EXPECT_EQ(Numbers(RunSweep(request, three)), alone);
    // At least two points must have been seen running together, or the comparison would say
    // nothing about parallel work; more than three would exceed the jobs.
    EXPECT_GE(three.mostRunning, 2u);
    EXPECT_LE(three.mostRunning, 3u);

    request.jobs = 2;
    for (std::int32_t count = 2; count <= 4; ++count) {
      // Results are put back by their index in the whole sweep, not in the shard. With 7 points
      // and 3 shards, shard 0 fills 0, 3, 6, shard 1 fills 1, 4 and shard 2 fills 2, 5.
      std::vector<PointResult> joined(request.points.size());
      for (std::int32_t index = 0; index < count; ++index) {
        request.shard = {index, count};
        RecordingObserver observer;
        for (PointResult& result : RunSweep(request, observer)) {
          EXPECT_EQ(result.point % static_cast<std::size_t>(count), static_cast<std::size_t>(index));
          joined[result.point] = std::move(result);
        }
      }
      EXPECT_EQ(Numbers(joined), alone) << count << " shards";
    }
  }
}

// With the Philox source every point draws from its own streams: the same TN_Rad at two points gives
// two different series, each the fresh-start series of the seed and its point. The classic source
// starts every point from the seed's state, so its points repeat.
TEST(RunSweep, PhiloxPointsDrawFromStreamsOfTheirOwn) {
  SweepRequest request = SmallSweep();
  request.points = {"2.2", "2.2"};
  request.seed = 4;
  for (const random::RandomSourceChoice source :
       {random::RandomSourceChoice::kClassic, random::RandomSourceChoice::kPhilox}) {
    SCOPED_TRACE(std::string{random::RandomSourceKeyword(source)});
    request.source = source;
    RecordingObserver observer;
    const std::vector<PointResult> results = RunSweep(request, observer);
    for (std::size_t p = 0; p < results.size(); ++p) {
      SimulationState state;
      // Seeding takes the point's index besides the seed and has to come before ApplyMonteCarlo,
      // which draws from the state.
      SeedRandomSources(state, request.seed, p);
      testing::RecordingView view;
      SimulationParameters parameters = ParametersFor(request.shape, request.points[p], request.samples);
      parameters.source = source;
      ApplyMonteCarlo(state, parameters, view);
      const auto measured = theory::MeasuredQuantities(state.seriesCounts, request.shape);
      EXPECT_EQ(results[p].rows.front().meanPercent, measured.front().mean) << "point " << p;
    }
    // The first row's mean stands for the whole series here. The seed is fixed, so whether the two
    // means agree doesn't vary from one test run to the next.
    const bool repeated = results[0].rows.front().meanPercent == results[1].rows.front().meanPercent;
    EXPECT_EQ(repeated, source == random::RandomSourceChoice::kClassic);
  }
}

// A sweep of the theory alone: every point's rows of ExpectedQuantities without a measurement, no
// random source and no run-table rows for the windows; a series of the same points names its source.
TEST(RunSweep, TheTheoryAloneMeasuresNothing) {
  SweepRequest request = SmallSweep();
  // Zero samples is what selects the theory alone; the rest of the request stays valid for a
  // measured sweep and is reused below.
  request.samples = 0;
  request.jobs = 2;
  RecordingObserver observer;
  const std::vector<PointResult> results = RunSweep(request, observer);
  ASSERT_EQ(results.size(), request.points.size());
  for (std::size_t p = 0; p < results.size(); ++p) {
    SCOPED_TRACE(request.points[p]);
    EXPECT_FALSE(results[p].source);
    // The comparison rows stay empty, and the expectations arrive in quantities, in the order of
    // ExpectedQuantities.
    EXPECT_TRUE(results[p].rows.empty());
    const theory::QuantityExpectation expectation = theory::ExpectedQuantities(request.shape, request.points[p]);
    ASSERT_EQ(results[p].quantities.size(), expectation.rows.size());
    for (std::size_t r = 0; r < expectation.rows.size(); ++r) {
      EXPECT_FALSE(results[p].quantities[r].measured);
      EXPECT_FALSE(results[p].quantities[r].z);
      EXPECT_EQ(results[p].quantities[r].expected.expected, expectation.rows[r].expected);
      EXPECT_EQ(results[p].quantities[r].expected.expectedSigma, expectation.rows[r].expectedSigma);
    }
  }
  // The request names a choice of source and the result the kind in use. An empty source would
  // compare unequal to kPhilox.
  request.samples = 3;
  request.source = random::RandomSourceChoice::kPhilox;
  for (const PointResult& point : RunSweep(request, observer))
    EXPECT_EQ(point.source, random::RandomSourceKind::kPhilox);
}

TEST(RunSweep, RefusalsAndBadTextsAreFoundBeforeAnyWork) {
  struct Case {
    const char* name;
    Texts points;
    const char* message;  // empty for a conversion error
  };
  // Each bad point comes after a good one, so a sweep that checked points only on reaching them
  // would already have reported work. Points are numbered from 0 in the message, and 7 is above
  // the 2 x 3 sites of a molecule.
  const Case kCases[] = {
      {"above V x B", {"1", "7", "2"}, "TN_Rad 7 (point 1 of the points 0 .. 2): The number of radical should be less"},
      {"negative", {"1", "2", "-0.5"}, "TN_Rad -0.5 (point 2 of the points 0 .. 2): The number of radical cannot be"},
      {"not a number", {"1", "x"}, ""},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    SweepRequest request = SmallSweep();
    request.points = row.points;
    request.jobs = 2;
    RecordingObserver observer;
    if (*row.message == '\0') {
      EXPECT_THROW(RunSweep(request, observer), ConversionError);
    } else {
      try {
        RunSweep(request, observer);
        ADD_FAILURE() << "no refusal";
      } catch (const PointRefused& refused) {
        // The expected texts are only beginnings of the message, so the match has to start at
        // position 0.
        EXPECT_EQ(std::string{refused.what()}.find(row.message), 0u) << refused.what();
        // The same refusal as data: the point, its text and the reason alone.
        const PointRefusal& refusal = refused.Refusal();
        EXPECT_EQ(refusal.Text(), refused.what());
        EXPECT_EQ(refusal.electrons, row.points[refusal.point]);
        EXPECT_EQ(refusal.points, row.points.size());
        // The reason is what follows the first "): ", whose three characters the + 3 skips.
        EXPECT_EQ(std::string{refused.what()}.substr(std::string{refused.what()}.find("): ") + 3), refusal.reason);
      }
    }
    // Not a single report may have been made, whichever way the request was refused.
    EXPECT_EQ(observer.calls, 0);
  }
  // A shard only checks its own points.
  SweepRequest request = SmallSweep();
  request.points = {"1", "7", "2"};
  // Shard 0 of 2 takes points 0 and 2 and passes over the 7 at point 1, so the sweep succeeds with
  // two results.
  request.shard = {0, 2};
  RecordingObserver observer;
  EXPECT_EQ(RunSweep(request, observer).size(), 2u);
}

TEST(RunSweep, TheCostliestPointsStartFirstAndTheResultsKeepTheSweepsOrder) {
  // Six sites a molecule: the nearer a point comes to a full table, the more cells its placement
  // draws; none to place (TN_Rad 0) and every site to reduce (6) cost the least, in sweep order.
  SweepRequest request = SmallSweep();  // TN_Rad 0, 0.75, 3, 1.5, 6, 2.2, 4.5
  // A single job makes the order of starts repeatable; several would start points side by side.
  request.jobs = 1;
  RecordingObserver observer;
  const std::vector<PointResult> results = RunSweep(request, observer);
  // As TN_Rad this reads 4.5, 3, 2.2, 1.5, 0.75, then the two cheapest, 0 and 6. The results are
  // still returned by point index.
  EXPECT_EQ(observer.startOrder, (std::vector<std::size_t>{6, 2, 5, 3, 1, 0, 4}));
  ASSERT_EQ(results.size(), request.points.size());
  for (std::size_t point = 0; point < results.size(); ++point) {
    EXPECT_EQ(results[point].point, point);
    EXPECT_EQ(results[point].electrons, request.points[point]);
  }
  // A shard orders its own points; a theory-only sweep keeps the sweep's order.
  request.shard = {1, 2};
  // Each sweep gets its own observer, because started and startOrder accumulate and a second sweep
  // would hide its repeated points.
  RecordingObserver shard;
  RunSweep(request, shard);
  EXPECT_EQ(shard.startOrder, (std::vector<std::size_t>{5, 3, 1}));
  // An empty shard value restores the whole sweep, which the expected seven starts below rely on.
  request.shard = {};
  request.samples = 0;
  RecordingObserver theory;
  RunSweep(request, theory);
  EXPECT_EQ(theory.startOrder, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6}));
}

TEST(RunSweep, AStopRequestEndsTheSweepBetweenPoints) {
  SweepRequest request = SmallSweep();
  request.jobs = 2;
  RecordingObserver observer;
  // Has to be set before the sweep begins; from the first finished point on, the observer asks for
  // a stop, and the sweep ends with an exception instead of partial results.
  observer.stopAfter = 1;
  EXPECT_THROW(RunSweep(request, observer), ActionCancelled);
  // Once a point was done no new one started; the other job may have been running one already.
  EXPECT_LE(observer.started.size(), 3u);
  // Fewer starts than the seven points shows that the stop left work undone.
  EXPECT_LT(observer.started.size(), request.points.size());
}

}  // namespace
}  // namespace mvsim::sweep
