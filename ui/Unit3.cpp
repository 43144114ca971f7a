// The Monte Carlo window.
#include "ui/Unit3.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenuBar>
#include <QSettings>
#include <QTemporaryDir>

#include "files/Report.h"
#include "ui/ErrorReporting.h"
#include "ui/Fonts.h"
#include "ui/Placement.h"
#include "ui/StringGrid.h"
#include "ui/Unit1.h"

namespace mvsim::ui {

QString ShowSaveDialog(QWidget* parent, const QString& offeredName) {
  // Qt's file dialog keeps its own view settings in a settings file; the program keeps nothing but
  // "dirinfo", so the dialog's settings go to a folder that is removed when the program ends.
  static QTemporaryDir throwawaySettings;
  if (throwawaySettings.isValid()) {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, throwawaySettings.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, throwawaySettings.path());
  }
  // Before the first confirmed choice the dialog opens in the current directory, which start-up
  // made the remembered save folder.
  const QString start = offeredName.isEmpty() ? QDir::currentPath() : offeredName;
  return QFileDialog::getSaveFileName(parent, QString(), start, QString(), nullptr,
                                      QFileDialog::DontConfirmOverwrite);
}

TForm3::TForm3(SimulationState& state, const TForm1& mainWindow, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::WindowStaysOnTopHint),
      SaveDialog1(&ShowSaveDialog),
      state_(state),
      mainWindow_(mainWindow) {
  SetUpForm(this, QStringLiteral("Monte Carlo Method"), QRect(95, 140, 1048, 767), WindowRole::Secondary);

  auto* client = new QWidget(this);
  setCentralWidget(client);
  StringGrid1 = new StringGrid(state_.RunTable,
                               {.fixedRows = 1, .fixedColumns = 0, .defaultColumnWidth = 100, .rowHeight = 14,
                                .columnWidths = {179}},
                               client);
  StringGrid1->setAccessibleName(QStringLiteral("Run table"));
  Place(StringGrid1, 0, 0, 1031, 425);
  StringGrid2 = new StringGrid(state_.StatisticsTable,
                               {.fixedRows = 1, .fixedColumns = 0, .defaultColumnWidth = 100, .rowHeight = 14,
                                .columnWidths = {177, 100, 100}},
                               client);
  StringGrid2->setAccessibleName(QStringLiteral("Statistics table"));
  Place(StringGrid2, 0, 432, 497, 273);

  // One command, straight on the menu bar.
  MainMenu1 = menuBar();
  Save1 = MainMenu1->addAction(QStringLiteral("Save"));
  // No wait cursor here: most of the command is the dialog, and writing the report is quick.
  connect(Save1, &QAction::triggered, this, [this] { RunHandler([this] { Save1Click(); }); });
}

void TForm3::RefreshGrids() {
  StringGrid1->Refresh();
  StringGrid2->Refresh();
}

void TForm3::Save1Click() {
  const QString fileName = SaveDialog1(this, lastFileName_);
  if (fileName.isEmpty()) return;
  lastFileName_ = QFileInfo(fileName).absoluteFilePath();
  SaveResults(state_, QFile::encodeName(fileName).toStdString(), mainWindow_.ReadParameters());
}

}  // namespace mvsim::ui
