// SPDX-License-Identifier: GPL-3.0-or-later
// The worker thread of a long action, its progress dialog and its stop request.
#include "ui/widgets/ActionRunner.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMetaObject>
#include <QWidget>

#include <chrono>
#include <cmath>
#include <exception>
#include <future>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "core/ResourceError.h"
#include "core/StateBackup.h"
#include "ui/widgets/ProgressDialog.h"
#include "ui/widgets/TimeLeftEstimate.h"

namespace mvsim::ui {
namespace {

constexpr int kProgressUpdateMs = 100;
// The time left is told once this much of the action is done and it has run this long.
constexpr double kShareBeforeEstimate = 0.02;
constexpr double kSecondsBeforeEstimate = 1;

// Every runner of the program, for LetDialogDelaysElapse.
QList<ActionRunner*>& AllRunners() {
  static QList<ActionRunner*> runners;
  return runners;
}

QString TimeLeftText(double seconds) {
  if (seconds < 60) {
    return QStringLiteral("About %1 seconds left").arg(std::max(1, static_cast<int>(std::ceil(seconds))));
  }
  const int minutes = static_cast<int>(std::lround(seconds / 60));
  if (minutes == 1) return QStringLiteral("About 1 minute left");
  if (minutes < 120) return QStringLiteral("About %1 minutes left").arg(minutes);
  return QStringLiteral("About %1 hours left").arg(std::lround(seconds / 3600));
}

}  // namespace

// The view the core gets on the worker thread. Progress and the stop request are plain atomics the
// user-interface thread reads and writes; the result fields wait here, the newest of each, until the
// user-interface thread takes them; a refusal goes to the window's view at once.
class ActionRunner::WorkerView : public SimulationView {
 public:
  WorkerView(ActionRunner& runner, SimulationView& windowView, Clock clock)
      : runner_{runner}, windowView_{windowView}, clock_{std::move(clock)} {}

  void ShowExpected(const std::string& expected) override {
    const std::lock_guard lock{mutex_};
    expected_ = expected;
  }
  void ShowReductionResult(const std::string& after, const std::string& perMolecule) override {
    const std::lock_guard lock{mutex_};
    result_ = std::pair{after, perMolecule};
  }
  // On the user-interface thread: the fields the core asked for since the last call.
  void ShowWaitingFields() {
    std::optional<std::string> expected;
    std::optional<std::pair<std::string, std::string>> result;
    {
      const std::lock_guard lock{mutex_};
      expected.swap(expected_);
      result.swap(result_);
    }
    if (expected) windowView_.ShowExpected(*expected);
    if (result) windowView_.ShowReductionResult(result->first, result->second);
  }
  // The box is shown on the user-interface thread, after the fields asked for before it; the action
  // waits until the user has dismissed it. The runner keeps its dialog out of the box's way (see
  // PlaceDialog).
  void ShowRefusal(const std::string& message) override {
    auto answered = std::make_shared<std::promise<void>>();
    std::future<void> done = answered->get_future();
    SimulationView* view = &windowView_;
    QMetaObject::invokeMethod(
        &runner_,
        [this, view, message, answered] {
          ShowWaitingFields();
          view->ShowRefusal(message);
          answered->set_value();
        },
        Qt::QueuedConnection);
    while (done.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
      if (abandoned.load()) return;
    }
  }
  // Shown once the action has ended, when the grids show what it wrote.
  void ShowMonteCarloWindow() override { monteCarloWindow.store(true); }
  void ShowRunProgress(int run, int runs) override {
    const double now = clock_();
    placementShare.store(-1.0);
    const std::lock_guard lock{mutex_};
    // A titration tells its run again with every step of a placement: only a new run starts.
    if (run == runStarts_.run && runs == runStarts_.runs) return;
    if (run == 1) runStarts_.first = now;
    if (run == 2) runStarts_.second = now;
    runStarts_.current = now;
    runStarts_.run = run;
    runStarts_.runs = runs;
  }
  RunStarts Runs() const {
    const std::lock_guard lock{mutex_};
    return runStarts_;
  }
  void ShowPlacementProgress(double share) override { placementShare.store(share); }
  bool StopRequested() override { return stop.load(); }

  std::atomic<bool> stop{false};
  std::atomic<bool> abandoned{false};
  std::atomic<bool> monteCarloWindow{false};
  std::atomic<double> placementShare{-1.0};

 private:
  ActionRunner& runner_;
  SimulationView& windowView_;
  Clock clock_;
  mutable std::mutex mutex_;
  std::optional<std::string> expected_;
  std::optional<std::pair<std::string, std::string>> result_;
  RunStarts runStarts_;
};

ActionRunner::ActionRunner(SimulationView& windowView, QWidget* dialogParent)
    : windowView_{windowView}, dialogParent_{dialogParent} {
  dialogDelay_.setSingleShot(true);
  // A coarse timer may fire 5% early, and a short action should never flash the dialog.
  dialogDelay_.setTimerType(Qt::PreciseTimer);
  connect(&dialogDelay_, &QTimer::timeout, this, &ActionRunner::DialogDelayElapsed);
  connect(&progressTimer_, &QTimer::timeout, this, &ActionRunner::Tick);
  clock_ = [] { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); };
  AllRunners().append(this);
}

ActionRunner::~ActionRunner() {
  AllRunners().removeOne(this);
  if (qApp != nullptr) qApp->removeEventFilter(this);
  if (!worker_.joinable()) return;
  workerView_->stop.store(true);
  workerView_->abandoned.store(true);
  worker_.join();
}

void ActionRunner::Start(Work work, Finished finished) {
  if (busy_) return;
  busy_ = true;
  finished_ = std::move(finished);
  workerView_ = std::make_shared<WorkerView>(*this, windowView_, clock_);
  dialogDue_ = false;
  dialogHeldBack_ = false;
  dialogSteppedAside_ = false;
  qApp->installEventFilter(this);
  startedAt_ = clock_();
  dialogDelay_.start(kDialogDelayMs);
  progressTimer_.start(kProgressUpdateMs);
  worker_ = std::thread{[this, view = workerView_, work = std::move(work)] {
    ActionOutcome outcome = ActionOutcome::Completed;
    QString message;
    try {
      work(*view);
    } catch (const ActionCancelled&) {
      outcome = ActionOutcome::Cancelled;
    } catch (const ResourceError& error) {
      outcome = ActionOutcome::ResourceFailed;
      message = QString::fromUtf8(error.what());
    } catch (const std::bad_alloc&) {
      outcome = ActionOutcome::ResourceFailed;
      message = QString::fromUtf8(kNoMemoryForAction);
    } catch (const std::exception& error) {
      outcome = ActionOutcome::Failed;
      message = QString::fromUtf8(error.what());
    }
    QMetaObject::invokeMethod(
        this,
        [this, outcome, message] {
          outcome_ = outcome;
          message_ = message;
          WorkerEnded();
        },
        Qt::QueuedConnection);
  }};
}

void ActionRunner::RequestStop() {
  if (!busy_ || !workerView_) return;
  workerView_->stop.store(true);
  if (dialog_) dialog_->ShowStopping();
}

ProgressDialog* ActionRunner::Dialog() const { return dialog_.data(); }

void ActionRunner::LetDialogDelaysElapse() {
  for (ActionRunner* runner : AllRunners()) {
    if (!runner->dialogDelay_.isActive()) continue;
    runner->dialogDelay_.stop();
    runner->DialogDelayElapsed();
  }
}

void ActionRunner::DialogDelayElapsed() {
  dialogDue_ = true;
  PlaceDialog();
}

bool ActionRunner::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::Show && type != QEvent::Hide) return false;
  auto* window = qobject_cast<QWidget*>(watched);
  if (window == nullptr || !window->isWindow() || !window->isModal()) return false;
  // Queued: while the Hide event is delivered, Qt still counts the window as the modal one.
  QMetaObject::invokeMethod(this, &ActionRunner::PlaceDialog, Qt::QueuedConnection);
  return false;
}

void ActionRunner::PlaceDialog() {
  if (!worker_.joinable() || !dialogDue_) return;
  if (QApplication::activeModalWidget() != nullptr) {
    if (!dialog_) {
      dialogHeldBack_ = true;
    } else if (dialog_->isVisible()) {
      dialog_->hide();
      dialogSteppedAside_ = true;
    }
    return;
  }
  if (dialog_) {
    if (dialogSteppedAside_) dialog_->show();
    dialogSteppedAside_ = false;
    return;
  }
  if (dialogHeldBack_) {
    // The box was answered before the dialog was ever shown: the action gets its moment again, so
    // that one that ends right after the box does not flash the dialog.
    dialogHeldBack_ = false;
    dialogDue_ = false;
    dialogDelay_.start(kDialogDelayMs);
    return;
  }
  dialog_ = new ProgressDialog(dialogParent_);
  connect(dialog_, &ProgressDialog::CancelRequested, this, &ActionRunner::RequestStop);
  UpdateDialog();
  if (workerView_->stop.load()) dialog_->ShowStopping();
  dialog_->show();
}

void ActionRunner::Tick() {
  if (workerView_) workerView_->ShowWaitingFields();
  UpdateDialog();
}

void ActionRunner::UpdateDialog() {
  if (!dialog_ || !workerView_) return;
  const RunStarts starts = workerView_->Runs();
  const int runs = starts.runs;
  const int run = starts.run;
  const double placement = workerView_->placementShare.load();
  QString what;
  QString detail;
  double share = -1;
  const double now = clock_();
  std::optional<double> secondsLeft;
  if (runs > 0) {
    what = runWording_ ? runWording_(run, runs) : QStringLiteral("Run %1 of %2").arg(run).arg(runs);
    if (placement >= 0 && placement < 1) {
      detail = QStringLiteral("Placing reduced sites: %1%").arg(static_cast<int>(placement * 100));
    }
    share = (run - 1 + std::max(0.0, std::min(placement, 1.0))) / runs;
    secondsLeft = SeriesSecondsLeft(starts, now);
  } else if (placement >= 0) {
    what = QStringLiteral("Placing reduced sites: %1%").arg(static_cast<int>(placement * 100));
    share = placement;
    secondsLeft = ShareSecondsLeft(share, now - startedAt_);
  } else {
    what = QStringLiteral("Working on the tables");
  }
  QString timeLeft;
  if (secondsLeft && share >= kShareBeforeEstimate && share < 1 && now - startedAt_ >= kSecondsBeforeEstimate) {
    timeLeft = TimeLeftText(*secondsLeft);
  }
  if (workerView_->stop.load()) {
    dialog_->whatLabel->setText(what);
    return;
  }
  dialog_->Show(what, detail, share, timeLeft);
}

void ActionRunner::WorkerEnded() {
  worker_.join();
  workerView_->ShowWaitingFields();
  qApp->removeEventFilter(this);
  dialogDue_ = false;
  dialogHeldBack_ = false;
  dialogSteppedAside_ = false;
  dialogDelay_.stop();
  progressTimer_.stop();
  if (dialog_) {
    dialog_->hide();
    dialog_->deleteLater();
    dialog_ = nullptr;
  }
  const bool showMonteCarloWindow = workerView_->monteCarloWindow.load();
  workerView_.reset();
  Finished finished = std::move(finished_);
  finished_ = nullptr;
  if (finished) finished(outcome_, message_, showMonteCarloWindow);
  busy_ = false;
}

}  // namespace mvsim::ui
