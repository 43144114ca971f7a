// ProgressDialog: what a long action is doing, in the program's words ("Run 137 of 1000", "Placing
// reduced sites: 45%"), the time left once it can be told, and Cancel. Escape and the dialog's
// close button cancel too. The dialog stays up, saying it is stopping, until the action has ended.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QProgressBar;
class QPushButton;

namespace mvsim::ui {

class ProgressDialog : public QDialog {
  Q_OBJECT

 public:
  explicit ProgressDialog(QWidget* parent = nullptr);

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
};

}  // namespace mvsim::ui
