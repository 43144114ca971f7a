// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/speciation/ProjectFiles.h"

#include <QFile>

#include <string>

#include "files/FileSystem.h"
#include "ui/app/ErrorReporting.h"
#include "ui/speciation/ProjectState.h"

namespace mvsim::ui::speciation {

void WriteChosenProject(const Project& project, const QString& fileName) {
  WriteProjectFile(project, QFile::encodeName(fileName).toStdString());
}

std::optional<Project> ReadChosenProject(const QString& fileName) {
  Project project;
  try {
    project = ReadProjectFile(QFile::encodeName(fileName).toStdString());
  } catch (const ProjectFileError& e) {
    ShowRefusalMessage(QString::fromStdString(e.what()));
    return std::nullopt;
  } catch (const IoError& e) {
    ShowRefusalMessage(QString::fromStdString(e.what()));
    return std::nullopt;
  }
  if (const std::optional<std::string> refusal = ProjectRefusal(project)) {
    ShowRefusalMessage(fileName + QStringLiteral(": ") + QString::fromStdString(*refusal));
    return std::nullopt;
  }
  return project;
}

}  // namespace mvsim::ui::speciation
