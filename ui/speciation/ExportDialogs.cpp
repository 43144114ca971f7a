// SPDX-License-Identifier: GPL-3.0-or-later
// The file dialogs of the speciation window's exports.
#include "ui/speciation/ExportDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QSettings>
#include <QTemporaryDir>

namespace mvsim::ui::speciation {
namespace {

// Qt's file dialog keeps its own view settings in a settings file; the program keeps nothing but
// "dirinfo", so the dialog's settings go to a folder that is removed when the program ends.
void KeepDialogSettingsAside() {
  static QTemporaryDir throwawaySettings;
  if (throwawaySettings.isValid()) {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, throwawaySettings.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, throwawaySettings.path());
  }
}

}  // namespace

std::optional<PictureChoice> AskForPicture(QWidget* parent) {
  KeepDialogSettingsAside();
  const QString png = QStringLiteral("PNG picture (*.png)");
  const QString pdf = QStringLiteral("PDF document (*.pdf)");
  QString filter = png;
  QString fileName = QFileDialog::getSaveFileName(parent, QStringLiteral("Export picture"), QDir::currentPath(),
                                                  png + QStringLiteral(";;") + pdf, &filter);
  if (fileName.isEmpty()) return std::nullopt;
  PictureChoice choice;
  choice.pdf = fileName.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive) ||
               (filter == pdf && !fileName.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive));
  if (QFileInfo(fileName).suffix().isEmpty()) fileName += choice.pdf ? QStringLiteral(".pdf") : QStringLiteral(".png");
  choice.fileName = fileName;
  if (!choice.pdf) {
    bool confirmed = false;
    choice.dotsPerInch =
        QInputDialog::getInt(parent, QStringLiteral("Export picture"), QStringLiteral("Resolution (dots per inch):"),
                             300, 72, 1200, 25, &confirmed);
    if (!confirmed) return std::nullopt;
  }
  return choice;
}

QString AskForDataFile(QWidget* parent) {
  KeepDialogSettingsAside();
  QString fileName = QFileDialog::getSaveFileName(parent, QStringLiteral("Export data"), QDir::currentPath(),
                                                  QStringLiteral("CSV table (*.csv)"));
  if (!fileName.isEmpty() && QFileInfo(fileName).suffix().isEmpty()) fileName += QStringLiteral(".csv");
  return fileName;
}

QString AskForMeasuredDataFile(QWidget* parent) {
  KeepDialogSettingsAside();
  return QFileDialog::getOpenFileName(parent, QStringLiteral("Import measured data"), QDir::currentPath(),
                                      QStringLiteral("CSV table (*.csv);;Any file (*)"));
}

QString AskForProjectToSave(QWidget* parent) {
  KeepDialogSettingsAside();
  QString fileName = QFileDialog::getSaveFileName(parent, QStringLiteral("Save project"), QDir::currentPath(),
                                                  QStringLiteral("mvsim project (*.json)"));
  if (!fileName.isEmpty() && QFileInfo(fileName).suffix().isEmpty()) fileName += QStringLiteral(".json");
  return fileName;
}

QString AskForProjectToOpen(QWidget* parent) {
  KeepDialogSettingsAside();
  return QFileDialog::getOpenFileName(parent, QStringLiteral("Open project"), QDir::currentPath(),
                                      QStringLiteral("mvsim project (*.json);;Any file (*)"));
}

}  // namespace mvsim::ui::speciation
