// SPDX-License-Identifier: GPL-3.0-or-later
// ProgressDialog: what a long action is doing, in the program's words ("Run 137 of 1000", "Placing
// reduced sites: 45%"), the time left once it can be told, and Cancel. Escape and the dialog's
// close button cancel too. The dialog stays up, saying it is stopping, until the action has ended.
// While it shows, the program's other windows take no input (ActionInputGuard.h), yet the main
// window still hears the window manager's close.
#pragma once

#include <QDialog>
#include <QString>

class QCloseEvent;
class QHideEvent;
class QLabel;
class QShowEvent;
class QProgressBar;
class QPushButton;

namespace mvsim::ui {

class ProgressDialog : public QDialog {
  Q_OBJECT

 public:
  explicit ProgressDialog(QWidget* parent = nullptr);
  ~ProgressDialog() override;

  // Polishes and lays out the hidden dialog, so that its first show only draws it.
  void PrepareToShow();
  // `share` of the whole action done, 0 .. 1, or below 0 while it cannot be told.
  void Show(const QString& what, const QString& detail, double share, const QString& timeLeft);
  // After Cancel: the action finishes its current step and puts everything back.
  void ShowStopping();

  QLabel* whatLabel{nullptr};
  QLabel* detailLabel{nullptr};
  QProgressBar* progressBar{nullptr};
  QLabel* timeLeftLabel{nullptr};
  QPushButton* cancelButton{nullptr};

 signals:
  void CancelRequested();

 public slots:
  // Escape and the close button come here: they cancel rather than hide the dialog.
  void reject() override;

 protected:
  // The user's close (the window manager's close button) cancels and keeps the dialog up. A close
  // that comes from the program closing all its windows (SIGINT, SIGTERM) also asks the action to
  // stop, then lets the dialog go, so that the windows behind it get their close: the main window
  // waits for the action's end and closes then.
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void StopGuarding();

  bool guarding_{false};
};

}  // namespace mvsim::ui
