// SPDX-License-Identifier: GPL-3.0-or-later
// A titration's points through the sweep, a group of points at a time.
#include "ui/speciation/TitrationSweep.h"

#include <algorithm>
#include <string>

namespace mvsim::ui::speciation {
namespace {

// The sweep's progress as runs of the whole titration, and the view's stop request.
class Observer : public sweep::SweepObserver {
 public:
  Observer(SimulationView& view, std::size_t firstPoint, std::size_t points, int runsPerPoint)
      : view_(view), firstPoint_(firstPoint), points_(points), runsPerPoint_(runsPerPoint) {}

  void ShowProgress(const sweep::SweepProgress& progress) override {
    // The first point still running, and its run; the group's next point before any has started.
    std::size_t point = firstPoint_ + progress.pointsDone;
    int run = 0;
    double placed = -1;
    if (!progress.running.empty()) {
      point = firstPoint_ + progress.running.front().point;
      if (progress.running.front().run > 0) {
        run = progress.running.front().run;
        placed = progress.running.front().placed;
      }
    }
    view_.ShowRunProgress(static_cast<int>(std::min(point, points_ - 1)) * runsPerPoint_ + std::max(run, 1),
                          static_cast<int>(points_) * runsPerPoint_);
    if (placed >= 0) view_.ShowPlacementProgress(placed);
  }
  bool StopRequested() override { return view_.StopRequested(); }

 private:
  SimulationView& view_;
  std::size_t firstPoint_;
  std::size_t points_;
  int runsPerPoint_;
};

}  // namespace

void RunTitrationSweep(const sweep::SweepRequest& request, SimulationView& view, const PointFinished& pointFinished) {
  const std::size_t points = request.points.size();
  const auto group = static_cast<std::size_t>(std::max(request.jobs, 1));
  for (std::size_t first = 0; first < points; first += group) {
    if (view.StopRequested()) throw ActionCancelled();
    sweep::SweepRequest part = request;
    part.shard = sweep::Shard{};
    const std::size_t count = std::min(group, points - first);
    part.points.assign(request.points.begin() + static_cast<std::ptrdiff_t>(first),
                       request.points.begin() + static_cast<std::ptrdiff_t>(first + count));
    Observer observer(view, first, points, request.samples);
    std::vector<sweep::PointResult> results;
    try {
      results = sweep::RunSweep(part, observer);
    } catch (const sweep::PointRefused& refused) {
      // The sweep numbers the point within its group; the user is told its TN_Rad, as for a refusal
      // the theory finds, with the reduction's own reason.
      const std::string message = refused.what();
      const std::size_t reason = message.find("): ");
      view.ShowRefusal("TN_Rad " + part.points[refused.point()] + ": " +
                       (reason == std::string::npos ? message : message.substr(reason + 3)));
      return;
    }
    for (sweep::PointResult& result : results) pointFinished(first + result.point, std::move(result));
  }
}

}  // namespace mvsim::ui::speciation
