// SPDX-License-Identifier: GPL-3.0-or-later
// The points of a titration and their theory.
#include "core/sweep/Titration.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "core/Charge.h"
#include "core/RunningAction.h"
#include "core/ThreadBudget.h"
#include "core/sweep/SweepPoints.h"
#include "core/theory/Quantities.h"

namespace mvsim::sweep {

namespace {

// Runs compute(i) for i = 0 .. count - 1 shared out over the calling thread and the helpers the
// process's thread budget lets start beside it (ThreadBudget.h): i always goes to worker i mod n, so
// each writes only its own points, and what a point gets does not depend on n. The first failure is
// thrown once all have ended.
template <typename Compute>
void ForEachPoint(std::size_t count, const Compute& compute) {
  ThreadBudget& budget = ThreadBudget::Process();
  const std::size_t wanted = std::min(count, static_cast<std::size_t>(budget.Cores()));
  std::vector<BudgetPlace> places;
  while (places.size() + 1 < wanted) {
    BudgetPlace place{budget};
    if (!place) break;
    places.push_back(std::move(place));
  }
  const std::size_t workers = places.size() + 1;
  std::vector<std::exception_ptr> failures(workers);
  auto computeShare = [&](std::size_t first) {
    try {
      for (std::size_t i = first; i < count; i += workers) compute(i);
    } catch (...) {
      failures[first] = std::current_exception();
    }
  };
  {
    std::vector<std::jthread> helpers;
    for (std::size_t w = 1; w < workers; ++w) helpers.emplace_back(computeShare, w);
    computeShare(0);
  }
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

}  // namespace

TitrationOrRefusal TheoryOfTitration(const TitrationSettings& settings) {
  Titration titration;
  titration.settings = settings;
  std::vector<std::string> texts = sweep::PointsBetween(settings.from, settings.to, settings.steps);
  titration.points.resize(texts.size());
  // A table of 121 species takes a few milliseconds a point; the branches, spins and pairs take far
  // longer and wait until they are asked for (CompleteQuantities).
  const std::int32_t sitesPerMolecule = settings.shape.Sites();
  ForEachPoint(texts.size(), [&](std::size_t i) {
    TitrationPoint& point = titration.points[i];
    // Each point's TN_Rad is read once, here.
    const ChargeReading reading = Charge::Read(texts[i], settings.shape);
    point.theory = theory::ExpectedAbundances(settings.shape, reading);
    point.electronsValue = static_cast<double>(reading.charge.value);
    for (std::size_t r = 0; r < point.theory.rows.size(); ++r) {
      const theory::ExpectedSpecies& row = point.theory.rows[r];
      const auto k = static_cast<std::int32_t>(r);
      const bool molecules = k <= sitesPerMolecule;
      point.quantities.push_back(
          {theory::QuantityRow{molecules ? theory::Quantity::kMoleculesByRadicals : theory::Quantity::kSitesByKind,
                               molecules ? k : k - sitesPerMolecule - 1, row.label, row.expectedPercent,
                               row.sigmaPercent},
           std::nullopt, std::nullopt});
    }
  });
  for (std::size_t i = 0; i < texts.size(); ++i) {
    TitrationPoint& point = titration.points[i];
    if (point.theory.refusal) return {std::nullopt, "TN_Rad " + texts[i] + ": " + *point.theory.refusal};
    point.electrons = std::move(texts[i]);
  }
  return {std::move(titration), {}};
}

bool IsRunTableQuantity(theory::Quantity quantity) {
  return quantity == theory::Quantity::kMoleculesByRadicals || quantity == theory::Quantity::kSitesByKind;
}

void CompleteQuantities(Titration& titration, ActionMonitor& monitor) {
  const TitrationSettings& settings = titration.settings;
  const std::size_t count = titration.points.size();
  // Computed apart and added only once every point has ended, so that a stop leaves the titration as it was.
  std::vector<std::vector<theory::QuantityRow>> added(count);
  // The monitor is told by one thread at a time.
  std::mutex monitorLock;
  RunningAction running{monitor};
  int done = 0;
  const auto stopRequested = [&] {
    std::lock_guard lock{monitorLock};
    return running.Poll();
  };
  ForEachPoint(count, [&](std::size_t i) {
    if (stopRequested()) throw ActionCancelled();
    const TitrationPoint& point = titration.points[i];
    if (point.quantities.size() <= point.theory.rows.size()) {
      theory::QuantityExpectation expected = theory::ExpectedQuantities(settings.shape, point.electrons);
      if (expected.rows.size() > point.quantities.size()) {
        added[i].assign(expected.rows.begin() + static_cast<std::ptrdiff_t>(point.quantities.size()),
                        expected.rows.end());
      }
    }
    std::lock_guard lock{monitorLock};
    running.StartRun(++done, static_cast<int>(count));
  });
  for (std::size_t i = 0; i < count; ++i) {
    for (theory::QuantityRow& row : added[i]) {
      titration.points[i].quantities.push_back({std::move(row), std::nullopt, std::nullopt});
    }
  }
}

bool HasEveryQuantity(const Titration& titration) {
  return std::all_of(titration.points.begin(), titration.points.end(),
                     [](const TitrationPoint& point) { return point.quantities.size() > point.theory.rows.size(); });
}

}  // namespace mvsim::sweep
