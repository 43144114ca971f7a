// SPDX-License-Identifier: GPL-3.0-or-later
// The worker thread of a long action, its progress dialog and its stop request.
#include "ui/actions/ActionRunner.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMetaObject>
#include <QWidget>

#include <chrono>
#include <cmath>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "core/ResourceError.h"
#include "core/StateBackup.h"
#include "ui/actions/ProgressDialog.h"
#include "ui/actions/TimeLeftEstimate.h"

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

// The monitor the core gets on the worker thread. Progress and the stop request are plain atomics
// the user-interface thread reads and writes; the result fields wait here, the newest of each, until
// the user-interface thread takes them.
class ActionRunner::WorkerMonitor : public ActionMonitor {
 public:
  explicit WorkerMonitor(Clock clock) : clock_{std::move(clock)} {}

  void Report(const ActionProgress& progress) override {
    const double now = clock_();
    const ActionProgress::Part part = progress.running.empty() ? ActionProgress::Part{} : progress.running.front();
    placementShare.store(part.placed);
    const std::lock_guard lock{mutex_};
    waiting_.Update(progress.told);
    // A titration tells its run again with every step of a placement: only a new run starts.
    if (part.runs == 0 || (part.run == runStarts_.run && part.runs == runStarts_.runs)) return;
    if (part.run == 1) runStarts_.first = now;
    if (part.run == 2) runStarts_.second = now;
    runStarts_.current = now;
    runStarts_.run = part.run;
    runStarts_.runs = part.runs;
  }
  bool StopRequested() override { return stop.load(); }

  // On the user-interface thread: the fields told since the last call.
  void ShowWaitingFields(const FieldsShown& shown) {
    ReductionTexts waiting;
    {
      const std::lock_guard lock{mutex_};
      std::swap(waiting, waiting_);
    }
    if (shown && (!waiting.expected.empty() || !waiting.reduced.empty() || !waiting.perMolecule.empty())) {
      shown(waiting);
    }
  }
  RunStarts Runs() const {
    const std::lock_guard lock{mutex_};
    return runStarts_;
  }

  std::atomic<bool> stop{false};
  std::atomic<double> placementShare{-1.0};

 private:
  Clock clock_;
  mutable std::mutex mutex_;
  ReductionTexts waiting_;
  RunStarts runStarts_;
};

ActionRunner::ActionRunner(QWidget* dialogParent) : dialogParent_{dialogParent} {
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
  // A dialog without a parent window would outlive the runner.
  delete preparedDialog_;
  if (!worker_.joinable()) return;
  workerMonitor_->stop.store(true);
  worker_.join();
}

void ActionRunner::Start(Work work, Finished finished) {
  if (busy_) return;
  busy_ = true;
  finished_ = std::move(finished);
  workerMonitor_ = std::make_shared<WorkerMonitor>(clock_);
  dialogDue_ = false;
  dialogHeldBack_ = false;
  dialogSteppedAside_ = false;
  qApp->installEventFilter(this);
  startedAt_ = clock_();
  dialogDelay_.start(kDialogDelayMs);
  progressTimer_.start(kProgressUpdateMs);
  worker_ = std::thread{[this, monitor = workerMonitor_, work = std::move(work)] {
    ActionOutcome outcome = ActionOutcome::kCompleted;
    QString message;
    try {
      work(*monitor);
    } catch (const ActionCancelled&) {
      outcome = ActionOutcome::kCancelled;
    } catch (const ResourceError& error) {
      outcome = ActionOutcome::kResourceFailed;
      message = QString::fromUtf8(error.what());
    } catch (const std::bad_alloc&) {
      outcome = ActionOutcome::kResourceFailed;
      message = QString::fromUtf8(kNoMemoryForAction);
    } catch (const std::exception& error) {
      outcome = ActionOutcome::kFailed;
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
  // After the worker has started, so that the action does not wait for the dialog.
  if (!preparedDialog_) PrepareDialog();
}

void ActionRunner::RequestStop() {
  if (!busy_ || !workerMonitor_) return;
  workerMonitor_->stop.store(true);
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

void ActionRunner::PrepareDialog() {
  preparedDialog_ = new ProgressDialog(dialogParent_);
  connect(preparedDialog_, &ProgressDialog::CancelRequested, this, &ActionRunner::RequestStop);
  preparedDialog_->PrepareToShow();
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
  if (!preparedDialog_) PrepareDialog();
  dialog_ = preparedDialog_;
  preparedDialog_ = nullptr;
  UpdateDialog();
  if (workerMonitor_->stop.load()) dialog_->ShowStopping();
  dialog_->show();
}

void ActionRunner::Tick() {
  if (workerMonitor_) workerMonitor_->ShowWaitingFields(fieldsShown_);
  UpdateDialog();
}

void ActionRunner::UpdateDialog() {
  if (!dialog_ || !workerMonitor_) return;
  const RunStarts starts = workerMonitor_->Runs();
  const int runs = starts.runs;
  const int run = starts.run;
  const double placement = workerMonitor_->placementShare.load();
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
  if (workerMonitor_->stop.load()) {
    dialog_->whatLabel->setText(what);
    return;
  }
  dialog_->Show(what, detail, share, timeLeft);
}

void ActionRunner::WorkerEnded() {
  worker_.join();
  workerMonitor_->ShowWaitingFields(fieldsShown_);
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
  workerMonitor_.reset();
  Finished finished = std::move(finished_);
  finished_ = nullptr;
  if (finished) finished(outcome_, message_);
  busy_ = false;
}

}  // namespace mvsim::ui
