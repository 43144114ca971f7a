// SPDX-License-Identifier: GPL-3.0-or-later
// The process's budget of busy threads: places are counted, helper threads start only into a free
// one, and a sweep with more jobs than cores never holds more threads than cores.
#include "core/ThreadBudget.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "core/WorkThreads.h"
#include "core/sweep/Sweep.h"

namespace mvsim {
namespace {

TEST(ThreadBudget, GrantsOnlyTheFreePlacesBesideTheCallingThread) {
  struct Case {
    int cores;
    int wanted;
    int granted;
  };
  for (const Case& c : {Case{1, 1, 0}, Case{2, 1, 1}, Case{2, 5, 1}, Case{4, 3, 3}, Case{4, 9, 3}, Case{0, 1, 0}}) {
    SCOPED_TRACE(std::to_string(c.cores) + " cores, " + std::to_string(c.wanted) + " wanted");
    ThreadBudget budget{c.cores};
    EXPECT_EQ(budget.Take(c.wanted), c.granted);
    EXPECT_EQ(budget.Take(1), 0) << "all free places were taken";
    EXPECT_EQ(budget.Peak(), 1 + c.granted);
    budget.Give(c.granted);
    EXPECT_EQ(budget.Take(c.wanted), c.granted) << "given back, they can be taken again";
  }
}

TEST(ThreadBudget, WithoutAFreeCoreTheCallingThreadDoesAllTheWork) {
  ThreadBudget& budget = ThreadBudget::Process();
  const int held = budget.Take(budget.Cores());
  std::thread::id ran[2];
  EXPECT_FALSE(TryStartThread([] {}).has_value());
  RunParts(2, [&](int part) { ran[part] = std::this_thread::get_id(); });
  EXPECT_EQ(ran[0], std::this_thread::get_id());
  EXPECT_EQ(ran[1], std::this_thread::get_id());
  budget.Give(held);

  if (budget.Cores() >= 2) {
    // The place of a finished helper is free again once it is joined.
    for (int i = 0; i < 3; ++i) {
      std::optional<std::thread> helper = TryStartThread([] {});
      ASSERT_TRUE(helper.has_value());
      helper->join();
    }
  }
}

TEST(ThreadBudget, ASweepWithMoreJobsThanCoresNeverRunsMoreThreadsThanCores) {
  sweep::SweepRequest request;
  // Large enough that every placement and count asks for a second thread.
  request.shape.molecules = 300000;
  request.shape.branches = 2;
  request.shape.units = 2;
  request.samples = 3;
  request.points = {"0.5", "1", "2", "3", "3.5"};
  request.jobs = 64;
  ActionMonitor observer;
  ThreadBudget& budget = ThreadBudget::Process();
  budget.ResetPeak();
  const auto results = sweep::RunSweep(request, observer);
  EXPECT_EQ(results.size(), request.points.size());
  EXPECT_LE(budget.Peak(), budget.Cores());
  EXPECT_GE(budget.Peak(), std::min(budget.Cores(), 2)) << "the cores were used";
  EXPECT_EQ(budget.Take(budget.Cores()), budget.Cores() - 1) << "every place was given back";
  budget.Give(budget.Cores() - 1);
}

}  // namespace
}  // namespace mvsim
