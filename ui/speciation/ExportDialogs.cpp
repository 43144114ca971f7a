// SPDX-License-Identifier: GPL-3.0-or-later
// The file dialogs of the speciation window's exports.
#include "ui/speciation/ExportDialogs.h"

#include <QFileInfo>
#include <QInputDialog>

#include "ui/widgets/FileDialogs.h"

namespace mvsim::ui::speciation {
namespace {

// A name the user gave without a suffix gets the one of the file's kind; a cancel stays empty.
QString WithSuffix(QString fileName, const QString& suffix) {
  // Only a name with no suffix at all is changed: "run" becomes "run.csv", while "run.txt" stays
  // as it is. Without the check for an empty name a cancel would come back as ".csv" and look like
  // a choice.
  if (!fileName.isEmpty() && QFileInfo(fileName).suffix().isEmpty()) fileName += suffix;
  return fileName;
}

}  // namespace

std::optional<PictureChoice> AskForPicture(QWidget* parent) {
  const QString png = QStringLiteral("PNG picture (*.png)");
  const QString pdf = QStringLiteral("PDF document (*.pdf)");
  // The filter is compared with the PDF text after the dialog, so both texts must be the very ones
  // that make up the filters of the question.
  QString filter = png;
  const FileQuestion question{.title = QStringLiteral("Export picture"),
                              .filters = png + QStringLiteral(";;") + pdf,
                              .offeredName = QString(),
                              .confirmOverwrite = true};
  QString fileName = AskForFileToSave(parent, question, &filter);
  if (fileName.isEmpty()) return std::nullopt;
  PictureChoice choice;
  // A suffix the user typed outranks the filter. "plot.pdf" under the PNG filter is a PDF and
  // "plot.png" under the PDF filter is a PNG; "plot" follows the filter and gets its suffix below.
  choice.pdf = fileName.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive) ||
               (filter == pdf && !fileName.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive));
  choice.fileName = WithSuffix(fileName, choice.pdf ? QStringLiteral(".pdf") : QStringLiteral(".png"));
  if (!choice.pdf) {
    // The flag is what tells a cancel, since getInt returns a number either way. Cancelling here
    // gives up the whole export, although a file name was already chosen. A PDF skips the question
    // and keeps the default of PictureChoice.
    bool confirmed = false;
    choice.dotsPerInch =
        QInputDialog::getInt(parent, QStringLiteral("Export picture"), QStringLiteral("Resolution (dots per inch):"),
                             300, 72, 1200, 25, &confirmed);
    if (!confirmed) return std::nullopt;
  }
  return choice;
}

QString AskForDataFile(QWidget* parent) {
  const FileQuestion question{.title = QStringLiteral("Export data"),
                              .filters = QStringLiteral("CSV table (*.csv)"),
                              .offeredName = QString(),
                              .confirmOverwrite = true};
  return WithSuffix(AskForFileToSave(parent, question), QStringLiteral(".csv"));
}

// The name goes back unchanged, as the file to read already exists and an added suffix would name
// another one.
QString AskForMeasuredDataFile(QWidget* parent) {
  const FileQuestion question{.title = QStringLiteral("Import measured data"),
                              .filters = QStringLiteral("CSV table (*.csv);;Any file (*)"),
                              .offeredName = QString(),
                              .confirmOverwrite = true};
  return AskForFileToOpen(parent, question);
}

QString AskForProjectToSave(QWidget* parent) {
  const FileQuestion question{.title = QStringLiteral("Save project"),
                              .filters = QStringLiteral("mvsim project (*.json)"),
                              .offeredName = QString(),
                              .confirmOverwrite = true};
  return WithSuffix(AskForFileToSave(parent, question), QStringLiteral(".json"));
}

// As with the measured data, no suffix is added to the name of a file that is to be opened.
QString AskForProjectToOpen(QWidget* parent) {
  const FileQuestion question{.title = QStringLiteral("Open project"),
                              .filters = QStringLiteral("mvsim project (*.json);;Any file (*)"),
                              .offeredName = QString(),
                              .confirmOverwrite = true};
  return AskForFileToOpen(parent, question);
}

}  // namespace mvsim::ui::speciation
