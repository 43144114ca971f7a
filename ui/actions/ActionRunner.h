// SPDX-License-Identifier: GPL-3.0-or-later
// ActionRunner: runs one long action of the core (a reduction, an analysis, a series) on a worker
// thread, so that the windows keep repainting, and shows a ProgressDialog with Cancel once the
// action has taken longer than a moment.
//
// A window says what to run and what to do afterwards; the runner owns the thread, the dialog and
// the stop request, and is the action's ActionMonitor (core/LongAction.h). The result fields the
// core reports go to the window on the user-interface thread, the newest of each ten times a second
// and once the action has ended (a series of a thousand short runs would otherwise wake the
// user-interface thread and redraw the fields twice a run). What the action returns, a refusal or a
// finished series, the window shows once the action has ended.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "core/LongAction.h"

class QWidget;

namespace mvsim::ui {

class ProgressDialog;

// How an action ended.
enum class ActionOutcome {
  kCompleted,
  kCancelled,       // stopped at the user's request; the core put its state back
  kResourceFailed,  // memory or another resource ran out; the core put its state back
  kFailed,          // any other error; what the action wrote stays
};

class ActionRunner : public QObject {
  Q_OBJECT

 public:
  // What a short action never shows: the dialog appears only after this long.
  static constexpr int kDialogDelayMs = 300;

  // The dialog is centred on `dialogParent`.
  explicit ActionRunner(QWidget* dialogParent);
  // For a runner made before its window: the next dialog is centred on `dialogParent`.
  void SetDialogParent(QWidget* dialogParent) { dialogParent_ = dialogParent; }
  // Asks a running action to stop and waits for it.
  ~ActionRunner() override;

  // The action runs on the worker thread with the monitor it must pass to the core. `finished` runs
  // on the user-interface thread once it has ended, with the outcome and the error's message; only
  // after it does Busy() turn false. Does nothing while an action runs.
  using Work = std::function<void(ActionMonitor& monitor)>;
  using Finished = std::function<void(ActionOutcome outcome, const QString& message)>;
  void Start(Work work, Finished finished);

  // Told, on the user-interface thread, the result fields the running reduction has told since the
  // last call; the texts not told since are empty.
  using FieldsShown = std::function<void(const ReductionTexts& told)>;
  void SetFieldsShown(FieldsShown shown) { fieldsShown_ = std::move(shown); }

  // How the dialog names run `run` of `runs`, for actions whose runs are not plain runs of a series
  // (a titration's points, the bands of a picture); "Run 137 of 1000" unless told.
  using RunWording = std::function<QString(int run, int runs)>;
  void SetRunWording(RunWording wording) { runWording_ = std::move(wording); }

  bool Busy() const { return busy_; }
  // Asks the running action to stop at its next check.
  void RequestStop();
  // The dialog while it is shown, else null.
  ProgressDialog* Dialog() const;
  // What the dialog's delay does when it runs out, at once, for every running action: lets a test
  // reach that moment without waiting for the time to pass.
  static void LetDialogDelaysElapse();

  // The clock the time left is told by, in seconds; a steady clock unless a test sets its own.
  using Clock = std::function<double()>;
  void SetClock(Clock clock) { clock_ = std::move(clock); }

 protected:
  // Watches the boxes and file dialogs of the program opening and closing while an action runs.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class WorkerMonitor;

  // Builds the dialog, hidden, while the action's first moments run: when it is due, only showing it
  // is left to do.
  void PrepareDialog();
  void DialogDelayElapsed();
  // Shows, hides or holds back the dialog by whether a box or file dialog is open.
  void PlaceDialog();
  // Shows the newest result fields and the progress.
  void Tick();
  void UpdateDialog();
  void WorkerEnded();

  QWidget* dialogParent_;
  FieldsShown fieldsShown_;
  std::shared_ptr<WorkerMonitor> workerMonitor_;
  std::thread worker_;
  Finished finished_;
  RunWording runWording_;
  ActionOutcome outcome_{ActionOutcome::kCompleted};
  QString message_;
  bool busy_{false};
  QPointer<ProgressDialog> dialog_;
  bool dialogDue_{false};           // the delay has run out: the action has run long enough
  bool dialogHeldBack_{false};      // due while a box was open, never shown yet
  bool dialogSteppedAside_{false};  // hidden while a box is open, to come back after it
  // Built and never shown yet: the next dialog to show.
  QPointer<ProgressDialog> preparedDialog_;
  QTimer dialogDelay_;
  QTimer progressTimer_;
  Clock clock_;
  double startedAt_{0};
};

}  // namespace mvsim::ui
