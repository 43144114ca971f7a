// SPDX-License-Identifier: GPL-3.0-or-later
// The titration's theory: its points, and the threads it computes them on, which come from the
// process's budget and never change a number.
#include "core/sweep/Titration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/NumberText.h"
#include "core/ThreadBudget.h"

namespace mvsim {
namespace {

sweep::TitrationSettings Settings() {
  sweep::TitrationSettings settings;
  settings.shape.molecules = 1000;
  settings.shape.branches = 3;
  settings.shape.units = 4;
  settings.from = FormatReal(0);
  settings.to = FormatReal(12);
  settings.steps = 25;
  return settings;
}

// Every number of every point, as text, to compare two titrations in one line.
std::vector<std::string> Numbers(const sweep::Titration& titration) {
  std::vector<std::string> numbers;
  for (const sweep::TitrationPoint& point : titration.points) {
    for (const theory::ComparedQuantity& row : point.quantities) {
      numbers.push_back(point.electrons + " " + row.expected.label + " " + std::to_string(row.expected.expected) + " " +
                        std::to_string(row.expected.expectedSigma));
    }
  }
  return numbers;
}

// The theory of every quantity of the titration, as the window completes it.
sweep::Titration EveryQuantity() {
  sweep::TitrationOrRefusal theory = sweep::TheoryOfTitration(Settings());
  EXPECT_TRUE(theory.result.has_value()) << theory.refusal;
  ActionMonitor monitor;
  sweep::CompleteQuantities(*theory.result, monitor);
  return std::move(*theory.result);
}

TEST(Titration, ItsTheoryNeverRunsMoreThreadsThanCoresAndGivesEveryPlaceBack) {
  ThreadBudget& budget = ThreadBudget::Process();
  budget.ResetPeak();
  const sweep::Titration titration = EveryQuantity();
  EXPECT_EQ(titration.points.size(), 25U);
  EXPECT_TRUE(sweep::HasEveryQuantity(titration));
  EXPECT_LE(budget.Peak(), budget.Cores());
  EXPECT_GE(budget.Peak(), std::min(budget.Cores(), 2)) << "the cores were used";
  EXPECT_EQ(budget.Take(budget.Cores()), budget.Cores() - 1) << "every place was given back";
  budget.Give(budget.Cores() - 1);
}

TEST(Titration, WithoutAFreeCoreTheCallingThreadComputesTheSameNumbers) {
  const std::vector<std::string> shared = Numbers(EveryQuantity());
  ThreadBudget& budget = ThreadBudget::Process();
  const int taken = budget.Take(budget.Cores());
  budget.ResetPeak();
  const std::vector<std::string> alone = Numbers(EveryQuantity());
  EXPECT_EQ(budget.Peak(), budget.Cores()) << "no helper was started beyond the places held";
  budget.Give(taken);
  EXPECT_EQ(alone, shared);
}

}  // namespace
}  // namespace mvsim
