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

namespace mvsim::ui {

class ActionInputGuard : public QObject {
 public:
  // A progress dialog has been shown or hidden; the guard holds while one or more are shown.
  static void DialogShown();
  static void DialogHidden();

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  ActionInputGuard() = default;
  static ActionInputGuard& Instance();

  int shownDialogs_{0};
};

}  // namespace mvsim::ui
