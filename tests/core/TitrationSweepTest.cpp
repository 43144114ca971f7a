// SPDX-License-Identifier: GPL-3.0-or-later
// The speciation window's Monte Carlo points, run a group at a time through the sweep: every point is
// the series the whole sweep gives it, whatever the number of points run at once, and the points are
// told in order; a refusal names the point's TN_Rad, and a stop ends the work.
#include "core/sweep/TitrationSweep.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "core/LongAction.h"
#include "core/sweep/Sweep.h"

namespace mvsim::sweep {
namespace {

// The Philox source on a small shape: each point draws from a stream of its own, numbered by its
// place in the whole titration.
SweepRequest PhiloxTitration() {
  SweepRequest request;
  request.shape = {2000, 2, 2};
  request.samples = 3;
  request.points = {"0.5", "1", "1.5", "2", "2.5", "3", "3.5"};
  request.source = random::RandomSourceChoice::kPhilox;
  return request;
}

TEST(TitrationSweep, EveryPointIsTheWholeSweepsWhateverThePointsRunAtOnce) {
  const SweepRequest request = PhiloxTitration();
  ActionMonitor quiet;
  const std::vector<PointResult> whole = RunSweep(request, quiet);
  ASSERT_EQ(whole.size(), request.points.size());
  for (const std::int32_t jobs : {1, 2, 3, 7}) {
    SCOPED_TRACE(jobs);
    SweepRequest grouped = request;
    grouped.jobs = jobs;
    std::vector<std::size_t> told;
    std::vector<PointResult> results;
    const auto refusal = RunTitrationSweep(grouped, quiet, [&](std::size_t point, PointResult result) {
      told.push_back(point);
      results.push_back(std::move(result));
    });
    EXPECT_FALSE(refusal.has_value());
    ASSERT_EQ(results.size(), whole.size());
    for (std::size_t p = 0; p < whole.size(); ++p) {
      SCOPED_TRACE(p);
      EXPECT_EQ(told[p], p);
      EXPECT_EQ(results[p].electrons, whole[p].electrons);
      EXPECT_EQ(results[p].source, whole[p].source);
      ASSERT_EQ(results[p].rows.size(), whole[p].rows.size());
      for (std::size_t r = 0; r < whole[p].rows.size(); ++r) {
        EXPECT_EQ(results[p].rows[r].meanPercent, whole[p].rows[r].meanPercent) << whole[p].rows[r].label;
        EXPECT_EQ(results[p].rows[r].sigmaPercent, whole[p].rows[r].sigmaPercent) << whole[p].rows[r].label;
      }
    }
  }
}

TEST(TitrationSweep, ARefusedPointNamesItsTNRadAndStopsTheWork) {
  SweepRequest request = PhiloxTitration();
  request.points = {"1", "5", "2"};  // 5 is above the 4 sites of a molecule
  request.jobs = 1;
  ActionMonitor quiet;
  std::vector<std::size_t> told;
  const auto refusal =
      RunTitrationSweep(request, quiet, [&](std::size_t point, PointResult) { told.push_back(point); });
  ASSERT_TRUE(refusal.has_value());
  EXPECT_EQ(refusal->rfind("TN_Rad 5: ", 0), 0u) << *refusal;
  EXPECT_EQ(told, std::vector<std::size_t>{0});
}

TEST(TitrationSweep, AStopEndsTheWorkBeforeTheNextGroup) {
  struct StopAfterFirstGroup : ActionMonitor {
    bool StopRequested() override { return stop; }
    bool stop{false};
  } monitor;
  SweepRequest request = PhiloxTitration();
  request.jobs = 2;
  std::vector<std::size_t> told;
  EXPECT_THROW(RunTitrationSweep(request, monitor,
                                 [&](std::size_t point, PointResult) {
                                   told.push_back(point);
                                   monitor.stop = true;
                                 }),
               ActionCancelled);
  EXPECT_EQ(told, (std::vector<std::size_t>{0, 1}));
}

}  // namespace
}  // namespace mvsim::sweep
