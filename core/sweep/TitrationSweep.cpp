// SPDX-License-Identifier: GPL-3.0-or-later
// A titration's points through the sweep, a group of points at a time.
#include "core/sweep/TitrationSweep.h"

#include <algorithm>

namespace mvsim::sweep {
namespace {

// The sweep's progress as runs of the whole titration, and the titration's stop request.
class GroupMonitor : public ActionMonitor {
 public:
  GroupMonitor(ActionMonitor& titration, std::size_t firstPoint, std::size_t points, int runsPerPoint)
      : titration_(titration), firstPoint_(firstPoint), points_(points), runsPerPoint_(runsPerPoint) {}

  void Report(const ActionProgress& progress) override {
    // The first point still running, and its run; the group's next point before any has started.
    std::size_t point = firstPoint_ + progress.partsDone;
    int run = 0;
    double placed = -1;
    if (!progress.running.empty()) {
      point = firstPoint_ + progress.running.front().point;
      if (progress.running.front().run > 0) {
        run = progress.running.front().run;
        placed = progress.running.front().placed;
      }
    }
    ActionProgress titration;
    titration.running.push_back({0, static_cast<int>(std::min(point, points_ - 1)) * runsPerPoint_ + std::max(run, 1),
                                 static_cast<int>(points_) * runsPerPoint_, placed});
    titration_.Report(titration);
  }
  bool StopRequested() override { return titration_.StopRequested(); }

 private:
  ActionMonitor& titration_;
  std::size_t firstPoint_;
  std::size_t points_;
  int runsPerPoint_;
};

}  // namespace

SweepRequest SweepRequestOf(const Titration& titration) {
  SweepRequest request;
  request.shape = titration.settings.shape;
  request.samples = titration.settings.samples;
  for (const TitrationPoint& point : titration.points) request.points.push_back(point.electrons);
  return request;
}

std::optional<std::string> RunTitrationSweep(const SweepRequest& request, ActionMonitor& monitor,
                                             const PointFinished& pointFinished) {
  const std::size_t points = request.points.size();
  const auto group = static_cast<std::size_t>(std::max(request.jobs, 1));
  for (std::size_t first = 0; first < points; first += group) {
    if (monitor.StopRequested()) throw ActionCancelled();
    SweepRequest part = request;
    part.shard = Shard{};
    // The group's points draw the streams of their places in the whole titration.
    part.streamOffset = request.streamOffset + first;
    const std::size_t count = std::min(group, points - first);
    part.points.assign(request.points.begin() + static_cast<std::ptrdiff_t>(first),
                       request.points.begin() + static_cast<std::ptrdiff_t>(first + count));
    GroupMonitor groupMonitor(monitor, first, points, request.samples);
    std::vector<PointResult> results;
    try {
      results = RunSweep(part, groupMonitor);
    } catch (const PointRefused& refused) {
      // The user is told the point's TN_Rad, as for a refusal the theory finds, with the reason.
      return "TN_Rad " + refused.Refusal().electrons + ": " + refused.Refusal().reason;
    }
    for (PointResult& result : results) {
      // Read before the result is moved: arguments are initialized in no fixed order.
      const std::size_t point = first + result.point;
      pointFinished(point, std::move(result));
    }
  }
  return std::nullopt;
}

}  // namespace mvsim::sweep
