// SPDX-License-Identifier: GPL-3.0-or-later
// The progress dialog of a long action.
#include "ui/actions/ProgressDialog.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <cmath>

#include "ui/actions/ActionInputGuard.h"
#include "ui/app/ErrorReporting.h"
#include "ui/widgets/WidgetGeometry.h"

namespace mvsim::ui {

ProgressDialog::ProgressDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("progressDialog"));
  setWindowTitle(ProgramName());
  // Not modal to Qt: ActionInputGuard keeps input from the other windows while the dialog shows.
  setWindowModality(Qt::NonModal);
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  whatLabel = new QLabel(this);
  whatLabel->setObjectName(QStringLiteral("progressWhat"));
  detailLabel = new QLabel(this);
  detailLabel->setObjectName(QStringLiteral("progressDetail"));
  progressBar = new QProgressBar(this);
  progressBar->setObjectName(QStringLiteral("progressBar"));
  progressBar->setRange(0, 1000);
  progressBar->setTextVisible(false);
  timeLeftLabel = new QLabel(this);
  timeLeftLabel->setObjectName(QStringLiteral("progressTimeLeft"));
  cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
  cancelButton->setObjectName(QStringLiteral("progressCancel"));
  connect(cancelButton, &QPushButton::clicked, this, &ProgressDialog::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cancelButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(whatLabel);
  layout->addWidget(detailLabel);
  layout->addWidget(progressBar);
  layout->addWidget(timeLeftLabel);
  layout->addLayout(buttons);
  setMinimumWidth(Scaled(360));
}

ProgressDialog::~ProgressDialog() { StopGuarding(); }

void ProgressDialog::PrepareToShow() {
  ensurePolished();  // the dialog's children too
  layout()->activate();
}

void ProgressDialog::Show(const QString& what, const QString& detail, double share, const QString& timeLeft) {
  whatLabel->setText(what);
  detailLabel->setText(detail);
  detailLabel->setVisible(!detail.isEmpty());
  if (share < 0) {
    progressBar->setRange(0, 0);  // moving back and forth: busy, how far unknown
  } else {
    progressBar->setRange(0, 1000);
    const int value = static_cast<int>(std::lround(std::clamp(share, 0.0, 1.0) * 1000));
    if (value != progressBar->value()) {
      // A bar that has moved would draw itself at once, a whole drawing of the dialog apart from
      // that of the texts set here: held back, it is drawn with them.
      progressBar->setUpdatesEnabled(false);
      progressBar->setValue(value);
      progressBar->setUpdatesEnabled(true);
    }
  }
  timeLeftLabel->setText(timeLeft);
}

void ProgressDialog::ShowStopping() {
  detailLabel->setText(QStringLiteral("Stopping; everything is put back as it was before"));
  detailLabel->setVisible(true);
  timeLeftLabel->clear();
  cancelButton->setEnabled(false);
}

void ProgressDialog::reject() {
  if (!cancelButton->isEnabled()) return;
  ShowStopping();
  emit CancelRequested();
}

void ProgressDialog::closeEvent(QCloseEvent* event) {
  if (event->spontaneous()) {
    reject();
    event->ignore();
    return;
  }
  if (cancelButton->isEnabled()) reject();
  event->accept();
}

void ProgressDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (guarding_) return;
  guarding_ = true;
  ActionInputGuard::DialogShown(this);
}

void ProgressDialog::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  // A minimised dialog still stands for the running action.
  if (!event->spontaneous()) StopGuarding();
}

void ProgressDialog::StopGuarding() {
  if (!guarding_) return;
  guarding_ = false;
  ActionInputGuard::DialogHidden(this);
}

}  // namespace mvsim::ui
