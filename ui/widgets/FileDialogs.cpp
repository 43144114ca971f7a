// SPDX-License-Identifier: GPL-3.0-or-later
// The program's file dialogs.
#include "ui/widgets/FileDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QSettings>
#include <QTemporaryDir>

namespace mvsim::ui {
namespace {

// Asks the user for file names through Qt's static dialog functions. Both questions first redirect
// the user scope of QSettings to one temporary folder, since the redirect only reaches settings
// objects created after it. It holds for the whole process and stays in force once the dialog has
// closed.
void KeepDialogSettingsAside() {
  static QTemporaryDir throwawaySettings;
  // If the temporary folder could not be created, the paths stay unchanged and the dialog still
  // opens.
  if (throwawaySettings.isValid()) {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, throwawaySettings.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, throwawaySettings.path());
  }
}

// Where the dialog opens.
QString StartOf(const FileQuestion& question) {
  return question.offeredName.isEmpty() ? QDir::currentPath() : question.offeredName;
}

}  // namespace

QString AskForFileToSave(QWidget* parent, const FileQuestion& question, QString* chosenFilter) {
  KeepDialogSettingsAside();
  const QFileDialog::Options options =
      question.confirmOverwrite ? QFileDialog::Options() : QFileDialog::Options(QFileDialog::DontConfirmOverwrite);
  return QFileDialog::getSaveFileName(parent, question.title, StartOf(question), question.filters, chosenFilter,
                                      options);
}

QString AskForFileToOpen(QWidget* parent, const FileQuestion& question) {
  KeepDialogSettingsAside();
  return QFileDialog::getOpenFileName(parent, question.title, StartOf(question), question.filters);
}

}  // namespace mvsim::ui
