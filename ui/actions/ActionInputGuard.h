// SPDX-License-Identifier: GPL-3.0-or-later
// ActionInputGuard: while a progress dialog shows, the program's other windows take no input.
//
// The progress dialog is not a modal window of Qt's: a window Qt blocks under a modal dialog also
// loses the window manager's close, and the main window's close must reach it during an action (it
// stops the action, puts the state back and closes). Qt's modality is left to the message boxes and
// file dialogs, which the user answers first: while one of them is open, Qt blocks everything else,
// the progress dialogs too, and the guard lets events pass.
#pragma once

#include <QObject>
#include <vector>

class QWidget;

namespace mvsim::ui {

class ActionInputGuard : public QObject {
 public:
  // A progress dialog has been shown or hidden; the guard holds while one or more are shown, and
  // lets input reach them.
  static void DialogShown(const QWidget* dialog);
  static void DialogHidden(const QWidget* dialog);

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  ActionInputGuard() = default;
  static ActionInputGuard& Instance();

  std::vector<const QWidget*> shownDialogs_;
};

}  // namespace mvsim::ui
