// The sweep of a titration's points on a worker thread.
#include "ui/speciation/TitrationRunner.h"

#include <QMetaObject>

#include <algorithm>
#include <exception>

#include "core/SimulationView.h"

namespace mvsim::ui::speciation {
namespace {

// Passes the sweep's progress on, and its stop request in.
class Observer : public sweep::SweepObserver {
 public:
  Observer(const std::atomic<bool>& stop, std::function<void(const sweep::SweepProgress&)> show)
      : stop_(stop), show_(std::move(show)) {}
  void ShowProgress(const sweep::SweepProgress& progress) override { show_(progress); }
  bool StopRequested() override { return stop_.load(std::memory_order_relaxed); }

 private:
  const std::atomic<bool>& stop_;
  std::function<void(const sweep::SweepProgress&)> show_;
};

}  // namespace

TitrationRunner::TitrationRunner(QObject* parent) : QObject(parent) {}

TitrationRunner::~TitrationRunner() {
  RequestStop();
  Join();
}

bool TitrationRunner::Start(sweep::SweepRequest request, Callbacks callbacks) {
  if (running_) return false;
  Join();
  callbacks_ = std::move(callbacks);
  stop_ = false;
  running_ = true;
  const unsigned generation = ++generation_;
  worker_ = std::thread([this, request = std::move(request), generation] { Work(request, generation); });
  return true;
}

void TitrationRunner::RequestStop() {
  if (!running_) return;
  stop_ = true;
  // What the worker posts from now on is dropped: the points shown are those shown at this moment.
  ++generation_;
  running_ = false;
  if (callbacks_.finished) callbacks_.finished(true, QString(), QString());
}

void TitrationRunner::Join() {
  if (worker_.joinable()) worker_.join();
}

void TitrationRunner::Post(unsigned generation, std::function<void()> call) {
  QMetaObject::invokeMethod(
      this,
      [this, generation, call = std::move(call)] {
        if (generation == generation_.load()) call();
      },
      Qt::QueuedConnection);
}

void TitrationRunner::Work(const sweep::SweepRequest& request, unsigned generation) {
  const std::size_t points = request.points.size();
  // The sweep hands its results back when all its points are done, so it is given as many points at a
  // time as it runs at once: the points then appear as they finish, and every core stays busy.
  const auto group = static_cast<std::size_t>(std::max(request.jobs, 1));
  QString refusal;
  QString error;
  for (std::size_t first = 0; first < points && !stop_; first += group) {
    sweep::SweepRequest part = request;
    part.shard = sweep::Shard{};
    const std::size_t count = std::min(group, points - first);
    part.points.assign(request.points.begin() + static_cast<std::ptrdiff_t>(first),
                       request.points.begin() + static_cast<std::ptrdiff_t>(first + count));
    Observer observer(stop_, [this, generation, first, count, points](const sweep::SweepProgress& progress) {
      QString doing = QStringLiteral("Point %1 of %2").arg(first + progress.pointsDone + 1).arg(points);
      if (!progress.running.empty() && progress.running.front().run > 0) {
        const sweep::SweepProgress::RunningPoint& running = progress.running.front();
        doing = QStringLiteral("Point %1 of %2: run %3 of %4")
                    .arg(first + running.point + 1)
                    .arg(points)
                    .arg(running.run)
                    .arg(running.runs);
      }
      const double share = (static_cast<double>(first) + progress.Share() * static_cast<double>(count)) /
                           static_cast<double>(points);
      Post(generation, [this, doing, share] {
        if (callbacks_.progress) callbacks_.progress(doing, share);
      });
    });
    try {
      for (sweep::PointResult& result : sweep::RunSweep(part, observer)) {
        Post(generation, [this, point = first + result.point, rows = std::move(result.rows)]() mutable {
          if (callbacks_.pointFinished) callbacks_.pointFinished(point, std::move(rows));
        });
      }
    } catch (const ActionCancelled&) {
      break;
    } catch (const sweep::PointRefused& refused) {
      refusal = QString::fromUtf8(refused.what());
      break;
    } catch (const std::exception& failure) {
      error = QString::fromUtf8(failure.what());
      break;
    }
  }
  Post(generation, [this, refusal, error] {
    running_ = false;
    Join();
    if (callbacks_.finished) callbacks_.finished(false, refusal, error);
  });
}

}  // namespace mvsim::ui::speciation
