// SPDX-License-Identifier: GPL-3.0-or-later
// ProgramDocument: the simulation the windows show, and the one action of the core that may run on it.
//
// The document owns the state (the site table, the species tables, the last series) and the worker
// thread of the reduction, the analysis and the series. The windows never push state into each
// other: each one observes the document's signals, in the order it emits them when an action ends,
// and asks the document to run an action. A grid that shows one of the document's tables follows it
// through KeepCurrent.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

#include "core/LongAction.h"
#include "core/SimulationState.h"
#include "ui/actions/ActionRunner.h"

class QWidget;

namespace mvsim::ui {

class StringGrid;

class ProgramDocument : public QObject {
  Q_OBJECT

 public:
  explicit ProgramDocument(SimulationState& state);

  SimulationState& State() { return state_; }
  const SimulationState& State() const { return state_; }

  // The progress dialog of a long action is centred on this window (the main window).
  void SetProgressParent(QWidget* window) { runner_.SetDialogParent(window); }

  // Starts one action of the core on the worker thread, unless one runs already (then returns
  // false). When it ends the document emits, in this order: ActionRefused when the core refused,
  // BusyChanged(false), StatePutBack when the core put the state back, TablesChanged, SeriesFinished
  // for a series that ran to its end, ActionFailed for an error, and last ActionEnded.
  using CoreAction = std::function<ActionResult(ActionMonitor& monitor)>;
  bool Run(CoreAction action);

  // Whether an action runs; true until every signal of its end has been emitted.
  bool Busy() const { return runner_.Busy(); }
  // Asks the running action to stop at its next check.
  void RequestStop() { runner_.RequestStop(); }
  ActionRunner& Runner() { return runner_; }

  // Refreshes `grid` after every action and holds it while one runs: the grid shows one of the
  // state's tables, which the worker thread writes.
  void KeepCurrent(StringGrid* grid);

 signals:
  // An action started (true) or ended (false). Emitted before the worker thread starts.
  void BusyChanged(bool busy);
  // The result fields the running reduction has told since the last time, on the user-interface
  // thread; the texts not told are empty.
  void ResultFieldsTold(const ReductionTexts& told);
  // The core refused the action, with its reason as the user reads it.
  void ActionRefused(const QString& refusal);
  // The action was cancelled, or ran out of memory, and the core put the state back as it was.
  void StatePutBack();
  // The tables may have changed: also after an action that stopped part-way.
  void TablesChanged();
  // A series ran to its end: the run table, the statistics and the last series are new.
  void SeriesFinished();
  // The action ended in an error, with its message.
  void ActionFailed(const QString& message);
  // Every signal of the action's end has been emitted; Busy() turns false right after.
  void ActionEnded();

 private:
  SimulationState& state_;
  ActionRunner runner_{nullptr};
};

}  // namespace mvsim::ui
