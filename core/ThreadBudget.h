// SPDX-License-Identifier: GPL-3.0-or-later
// The busy threads of the whole process, counted against the cores it may run on.
//
// A sweep runs several points at once, and the placement inside a point splits its long loops in
// two; left to themselves they would run more threads than there are cores, each slowing the
// others. Every thread the core starts for work therefore takes a place from one budget first and
// gives it back when it ends. The thread that runs an action holds a place of its own without
// taking one, so a budget of C cores lets C - 1 threads start beside it; when none is left, the
// work that would have gone to another thread is done by the thread that asked, with the same
// result.
#pragma once

#include <atomic>

namespace mvsim {

class ThreadBudget {
 public:
  // A budget of `cores` busy threads (at least one), the calling thread among them.
  explicit ThreadBudget(int cores);
  ThreadBudget(const ThreadBudget&) = delete;
  ThreadBudget& operator=(const ThreadBudget&) = delete;

  // The process's budget: the cores it may run on (what a cluster's scheduler gave the task).
  static ThreadBudget& Process();

  int Cores() const { return cores_; }
  // Takes up to `wanted` places for threads beside the calling one; returns how many it took.
  int Take(int wanted);
  void Give(int places);
  // The most places held at once since the last ResetPeak(), the calling thread's counted:
  // what tests check against Cores().
  int Peak() const { return peak_.load(); }
  void ResetPeak() { peak_.store(1 + taken_.load()); }

 private:
  int cores_;
  std::atomic<int> taken_{0};
  std::atomic<int> peak_{1};
};

// One place taken from a budget, given back when it ends; empty when none was free.
class BudgetPlace {
 public:
  explicit BudgetPlace(ThreadBudget& budget) : budget_{budget.Take(1) == 1 ? &budget : nullptr} {}
  ~BudgetPlace() {
    if (budget_ != nullptr) budget_->Give(1);
  }
  BudgetPlace(BudgetPlace&& other) noexcept : budget_{other.budget_} { other.budget_ = nullptr; }
  BudgetPlace(const BudgetPlace&) = delete;
  BudgetPlace& operator=(const BudgetPlace&) = delete;
  BudgetPlace& operator=(BudgetPlace&&) = delete;

  explicit operator bool() const { return budget_ != nullptr; }

 private:
  ThreadBudget* budget_;
};

// The cores this process may run on: on a cluster node that is what the scheduler gave the task.
int AvailableCores();

}  // namespace mvsim
