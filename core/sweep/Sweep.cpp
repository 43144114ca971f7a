// SPDX-License-Identifier: GPL-3.0-or-later
// RunSweep: a pool of threads that take the shard's points one after another, each point a series
// from its own fresh state, and one shared record of how far they have come.
#include "core/sweep/Sweep.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "core/Charge.h"
#include "core/MonteCarlo.h"
#include "core/NumberText.h"
#include "core/Reduction.h"
#include "core/ResourceError.h"
#include "core/SimulationState.h"
#include "core/ThreadBudget.h"

namespace mvsim::sweep {
namespace {

// The progress of all running points, updated from their threads under one lock; every update is
// passed on to the monitor while the lock is held, so the monitor sees one call at a time.
class SharedProgress {
 public:
  SharedProgress(ActionMonitor& monitor, std::size_t points) : monitor_{monitor} { progress_.parts = points; }

  void Start(std::size_t point) {
    std::lock_guard lock{mutex_};
    progress_.running.push_back({point, 0, 0, 0.0});
    monitor_.Report(progress_);
  }
  // What the point's series has told of its run and placement.
  void Update(std::size_t point, const ActionProgress::Part& told) {
    std::lock_guard lock{mutex_};
    ActionProgress::Part& running = Find(point);
    running.run = told.run;
    running.runs = told.runs;
    running.placed = std::max(told.placed, 0.0);
    monitor_.Report(progress_);
  }
  void End(std::size_t point, bool done) {
    std::lock_guard lock{mutex_};
    std::erase_if(progress_.running, [point](const auto& running) { return running.point == point; });
    if (done) ++progress_.partsDone;
    monitor_.Report(progress_);
  }

 private:
  ActionProgress::Part& Find(std::size_t point) {
    return *std::find_if(progress_.running.begin(), progress_.running.end(),
                         [point](const auto& running) { return running.point == point; });
  }

  ActionMonitor& monitor_;
  std::mutex mutex_;
  ActionProgress progress_;
};

// The monitor of one point's series: passes its runs and placement on to the shared progress, and
// the sweep's stop request to the series.
class PointMonitor : public ActionMonitor {
 public:
  PointMonitor(SharedProgress& progress, ActionMonitor& sweep, std::size_t point)
      : progress_{progress}, sweep_{sweep}, point_{point} {}

  void Report(const ActionProgress& progress) override { progress_.Update(point_, progress.running.front()); }
  bool StopRequested() override { return sweep_.StopRequested(); }

 private:
  SharedProgress& progress_;
  ActionMonitor& sweep_;
  std::size_t point_;
};

PointRefused Refused(const SweepRequest& request, std::size_t point, const std::string& reason) {
  return PointRefused({point, request.points.size(), request.points[point], reason});
}

SimulationParameters PointParameters(const SweepRequest& request, std::size_t point) {
  SimulationParameters parameters = ParametersFor(request.shape, request.points[point], request.samples);
  parameters.source = request.source;
  return parameters;
}

PointResult RunPoint(const SweepRequest& request, std::size_t point, SharedProgress& progress, ActionMonitor& monitor) {
  const std::string& electrons = request.points[point];
  const SimulationParameters parameters = PointParameters(request, point);
  std::vector<placement::SiteCounts> counts;
  std::optional<random::RandomSourceKind> source;
  if (request.samples > 0) {
    // The fresh start, and the only large thing a point holds: freed before the next point starts.
    SimulationState state;
    SeedRandomSources(state, request.seed, request.streamOffset + point);
    PointMonitor pointMonitor{progress, monitor, point};
    const ActionResult series = ApplyMonteCarlo(state, parameters, pointMonitor);
    if (series.refusal) throw Refused(request, point, *series.refusal);
    counts = std::move(state.seriesCounts);
    source = state.seriesSource;
  }
  const theory::QuantityExpectation expectation = theory::ExpectedQuantities(request.shape, electrons);
  if (expectation.refusal) throw Refused(request, point, *expectation.refusal);
  PointResult result{point, electrons, {}, theory::CompareQuantities(expectation, counts, request.shape), source};
  // The run table's rows as the windows take them, with the exact statistics of the counts.
  for (const theory::ComparedQuantity& row : result.quantities) {
    if (!row.measured) break;
    if (row.expected.quantity != theory::Quantity::kMoleculesByRadicals &&
        row.expected.quantity != theory::Quantity::kSitesByKind) {
      break;
    }
    result.rows.push_back({row.expected.label, row.measured->mean, row.measured->sigma, row.expected.expected,
                           row.expected.expectedSigma, row.z});
  }
  return result;
}

// How much work a point is, only to choose the order the points start in: a random placement draws
// about S ln((S + 1/2) / (S - t + 1/2)) cells a molecule to reduce t of its S sites, so a point
// costs more the nearer it comes to a full table, while one with nothing to place, or every site to
// reduce, costs only its analysis.
double PointWorkEstimate(const SweepRequest& request, std::size_t point) {
  const double sites = static_cast<double>(request.shape.branches) * request.shape.units;
  const double reduced = static_cast<double>(Charge::Read(request.points[point], request.shape).charge.reduced) /
                         std::max(request.shape.molecules, 1);
  if (reduced <= 0 || reduced >= sites) return 0;
  return std::log((sites + 0.5) / (sites - reduced + 0.5));
}

// The order the shard's points start in. With more series than jobs the costliest start first, so
// that the sweep does not end with one long point running while the other cores have nothing left
// to take; what every point computes, and where its result goes, stays the same.
std::vector<std::size_t> StartOrder(const SweepRequest& request, const std::vector<std::size_t>& mine,
                                    std::size_t jobs) {
  std::vector<std::size_t> order(mine.size());
  for (std::size_t slot = 0; slot < order.size(); ++slot) order[slot] = slot;
  if (mine.size() <= jobs || request.samples == 0) return order;
  std::vector<double> work(mine.size());
  for (std::size_t slot = 0; slot < mine.size(); ++slot) work[slot] = PointWorkEstimate(request, mine[slot]);
  std::stable_sort(order.begin(), order.end(), [&work](std::size_t a, std::size_t b) { return work[a] > work[b]; });
  return order;
}

}  // namespace

std::string PointRefusal::Text() const {
  return "TN_Rad " + electrons + " (point " + FormatInteger(static_cast<std::int64_t>(point)) + " of the points 0 .. " +
         FormatInteger(static_cast<std::int64_t>(points) - 1) + "): " + reason;
}

PointRefused::PointRefused(PointRefusal refusal) : std::runtime_error(refusal.Text()), refusal_{std::move(refusal)} {}

std::vector<PointResult> RunSweep(const SweepRequest& request, ActionMonitor& monitor) {
  const std::vector<std::size_t> mine = ShardPoints(request.points.size(), request.shard);

  // Everything the reduction refuses from a fresh start is known before any series runs.
  {
    SimulationState fresh;
    for (const std::size_t point : mine) {
      SeedRandomSources(fresh, request.seed, request.streamOffset + point);
      const SimulationParameters parameters = PointParameters(request, point);
      // Whether a random source reaches the target matters only to a sweep that draws.
      const auto refusal = request.samples > 0 ? ReductionRefusal(fresh, parameters) : ParameterRefusal(parameters);
      if (refusal) throw Refused(request, point, *refusal);
    }
  }

  SharedProgress progress{monitor, mine.size()};
  std::vector<std::optional<PointResult>> results(mine.size());
  const std::size_t wanted =
      std::min<std::size_t>(static_cast<std::size_t>(std::max(request.jobs, 1)), std::max<std::size_t>(mine.size(), 1));
  const std::vector<std::size_t> order = StartOrder(request, mine, wanted);
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex errorMutex;
  std::exception_ptr error;
  const auto work = [&] {
    for (;;) {
      if (failed.load() || monitor.StopRequested()) return;
      const std::size_t taken = next.fetch_add(1);
      if (taken >= order.size()) return;
      const std::size_t slot = order[taken];
      progress.Start(mine[slot]);
      try {
        results[slot] = RunPoint(request, mine[slot], progress, monitor);
        progress.End(mine[slot], true);
      } catch (...) {
        progress.End(mine[slot], false);
        std::lock_guard lock{errorMutex};
        if (!error) error = std::current_exception();
        failed.store(true);
        return;
      }
    }
  };

  // Every point runs on a thread that holds a core of the process's thread budget, the calling
  // thread's own among them: never more points at once than cores. A place is given back as soon as
  // its thread finds no point left, so the last points' placements can take the freed cores.
  ThreadBudget& budget = ThreadBudget::Process();
  const int places = budget.Take(static_cast<int>(wanted) - 1);
  std::vector<std::thread> helpers;
  helpers.reserve(static_cast<std::size_t>(places));
  try {
    while (helpers.size() < static_cast<std::size_t>(places)) {
      helpers.emplace_back([&] {
        work();
        budget.Give(1);
      });
    }
  } catch (const std::system_error&) {
    budget.Give(places - static_cast<int>(helpers.size()));
    failed.store(true);
    for (std::thread& helper : helpers) helper.join();
    throw ResourceError("Cannot start " + FormatInteger(static_cast<std::int64_t>(wanted)) +
                        " threads for the sweep; lower the number of jobs");
  }
  work();
  for (std::thread& helper : helpers) helper.join();

  if (error) std::rethrow_exception(error);
  std::vector<PointResult> done;
  done.reserve(results.size());
  for (std::optional<PointResult>& result : results) {
    if (!result) throw ActionCancelled{};
    done.push_back(std::move(*result));
  }
  return done;
}

}  // namespace mvsim::sweep
