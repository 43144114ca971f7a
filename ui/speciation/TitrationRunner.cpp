// One fresh-start series per titration point on a worker thread.
#include "ui/speciation/TitrationRunner.h"

#include <QMetaObject>

#include <exception>

#include "core/MonteCarlo.h"

namespace mvsim::ui::speciation {
namespace {

// The series' view: nothing to show in the windows, progress passed on, and the stop request.
class WorkerView : public SimulationView {
 public:
  WorkerView(const std::atomic<bool>& stop, std::function<void(int, int)> runProgress)
      : stop_(stop), runProgress_(std::move(runProgress)) {}
  void ShowExpected(const std::string&) override {}
  void ShowReductionResult(const std::string&, const std::string&) override {}
  void ShowRefusal(const std::string& message) override { refusal = message; }
  void ShowMonteCarloWindow() override {}
  void ShowRunProgress(int run, int runs) override { runProgress_(run, runs); }
  bool StopRequested() override { return stop_.load(std::memory_order_relaxed); }

  std::string refusal;

 private:
  const std::atomic<bool>& stop_;
  std::function<void(int, int)> runProgress_;
};

}  // namespace

TitrationRunner::TitrationRunner(QObject* parent) : QObject(parent) {}

TitrationRunner::~TitrationRunner() {
  RequestStop();
  Join();
}

bool TitrationRunner::Start(Job job, Callbacks callbacks) {
  if (running_) return false;
  Join();
  callbacks_ = std::move(callbacks);
  stop_ = false;
  running_ = true;
  const unsigned generation = ++generation_;
  worker_ = std::thread([this, job = std::move(job), generation] { Work(job, generation); });
  return true;
}

void TitrationRunner::RequestStop() {
  if (!running_) return;
  stop_ = true;
  // What the worker posts from now on is dropped; the end is told at once.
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

void TitrationRunner::Work(const Job& job, unsigned generation) {
  const int points = static_cast<int>(job.Electrons.size());
  QString refusal;
  QString error;
  for (int i = 0; i < points && !stop_; ++i) {
    WorkerView view(stop_, [this, generation, i, points](int run, int runs) {
      Post(generation, [this, i, points, run, runs] {
        if (callbacks_.progress) callbacks_.progress(i, points, run, runs);
      });
    });
    SimulationState state;
    try {
      ApplyMonteCarlo(state,
                      ParametersFor(job.MoleculeCount, job.BranchCount, job.UnitsPerBranch,
                                    job.Electrons[static_cast<std::size_t>(i)], job.Samples),
                      view);
    } catch (const ActionCancelled&) {
      break;
    } catch (const std::exception& failure) {
      error = QString::fromUtf8(failure.what());
      break;
    }
    if (!view.refusal.empty()) {
      refusal = QString::fromStdString(view.refusal);
      break;
    }
    Post(generation, [this, i, rows = std::move(state.SeriesStatistics)]() mutable {
      if (callbacks_.pointFinished) callbacks_.pointFinished(i, std::move(rows));
    });
  }
  Post(generation, [this, refusal, error] {
    running_ = false;
    Join();
    if (callbacks_.finished) callbacks_.finished(false, refusal, error);
  });
}

}  // namespace mvsim::ui::speciation
