// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/speciation/ProjectFiles.h"

#include <QFile>

#include <string>

#include "files/FileSystem.h"
#include "ui/app/ErrorReporting.h"
#include "ui/speciation/ProjectState.h"

namespace mvsim::ui::speciation {

// Passes the chosen file name, in the encoding QFile uses for names, to the project writer or
// reader. The two directions report failure differently: a write error reaches the caller as an
// exception, while a failed read or a project the window cannot show ends in a refusal message and
// an empty optional.
void WriteChosenProject(const files::Project& project, const QString& fileName) {
  files::WriteProjectFile(project, QFile::encodeName(fileName).toStdString());
}

std::optional<files::Project> ReadChosenProject(const QString& fileName) {
  files::Project project;
  try {
    project = files::ReadProjectFile(QFile::encodeName(fileName).toStdString());
  } catch (const files::ProjectFileError& e) {
    ShowRefusalMessage(QString::fromStdString(e.what()));
    return std::nullopt;
  } catch (const files::IoError& e) {
    ShowRefusalMessage(QString::fromStdString(e.what()));
    return std::nullopt;
  }
  // The refusal names no file, so the file name is put before it.
  if (const std::optional<std::string> refusal = ProjectRefusal(project)) {
    ShowRefusalMessage(fileName + QStringLiteral(": ") + QString::fromStdString(*refusal));
    return std::nullopt;
  }
  return project;
}

}  // namespace mvsim::ui::speciation
