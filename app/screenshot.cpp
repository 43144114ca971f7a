// SPDX-License-Identifier: GPL-3.0-or-later
// mvsim_screenshot: starts the windows as mvsim does, runs the three stages with the default values
// — reduce, analyse, Monte Carlo — and writes pictures of the windows as PNG files into the folder
// named on its command line, then pictures of the speciation window; then starts a long series and
// pictures its progress dialog over the main window before cancelling it. The speciation window's
// fit is shown on measured data made from the theory with a known pairing energy. scripts/screenshot runs it
// under a virtual X display.
#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>

#include <cmath>
#include <cstdio>

#include "core/SimulationState.h"
#include "core/fit/ExpectedCurve.h"
#include "files/Report.h"
#include "ui/ProgramWindows.h"
#include "ui/actions/ProgressDialog.h"
#include "ui/app/Application.h"
#include "ui/app/ErrorReporting.h"
#include "ui/speciation/FitPanel.h"
#include "ui/speciation/ModelPanel.h"
#include "ui/speciation/TitrationPlot.h"
#include "ui/widgets/Fonts.h"
#include "ui/widgets/SpinEdit.h"

namespace {

void Settle() {
  for (int i = 0; i < 20; ++i) {
    QCoreApplication::processEvents();
    QThread::msleep(10);
  }
}

// Clicks a button of the main window and lets the action it starts run to its end.
void ClickAndSettle(mvsim::ui::MainWindow& window, QPushButton* button) {
  button->click();
  while (window.ActionRunning()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QThread::msleep(10);
  }
  Settle();
}

// An EPR titration of the monoradical sites of 1000 molecules of B 2, V 2 under pairing within each
// molecule with P = 5 kJ/mol: 19 points, each moved by up to 0.4 % of sites, with u = 0.5.
QByteArray MeasuredMonoradicals() {
  mvsim::fit::CurveSetting setting;
  setting.shape = {1000, 2, 2};
  setting.regime = mvsim::models::Regime::kMolecule;
  mvsim::fit::ExpectedCurve curve{setting};
  QByteArray csv = "x,y,u\n";
  for (int i = 1; i <= 19; ++i) {
    const double x = 0.2 * i;
    const double y = curve.At({mvsim::theory::Quantity::kSitesByKind, 1}, {5, 0, 1, 0}, x) + 0.4 * std::sin(7.0 * i);
    csv += QByteArray::number(x, 'g', 17) + ',' + QByteArray::number(y, 'g', 17) + ",0.5\n";
  }
  return csv;
}

bool Save(const QPixmap& picture, const QDir& folder, const QString& name) {
  const QString path = folder.filePath(name);
  if (!picture.save(path, "PNG")) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
  }
  std::printf("%s\n", qPrintable(path));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  mvsim::SimulationState state;
  mvsim::ui::Application application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: mvsim_screenshot OUTPUT-FOLDER\n");
    return 2;
  }
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  mvsim::ui::InstallFontSubstitutions();
  mvsim::files::LoadSavedDirectory(state);

  mvsim::ui::ProgramWindows windows(state);
  mvsim::ui::MainWindow& mainWindow = windows.mainWindow;
  mvsim::ui::NotesWindow& notesWindow = windows.notesWindow;
  mvsim::ui::MonteCarloWindow& monteCarloWindow = windows.monteCarloWindow;
  mainWindow.show();
  Settle();

  ClickAndSettle(mainWindow, mainWindow.reduceButton);
  ClickAndSettle(mainWindow, mainWindow.analyzeButton);
  ClickAndSettle(mainWindow, mainWindow.monteCarloButton);
  mainWindow.notesButton->click();
  Settle();

  bool written = Save(mainWindow.grab(), folder, QStringLiteral("main-window.png"));
  written = Save(monteCarloWindow.grab(), folder, QStringLiteral("monte-carlo-window.png")) && written;
  written = Save(notesWindow.grab(), folder, QStringLiteral("notes-window.png")) && written;

  // The speciation window: the series above through "Plot", the titration of the defaults with its
  // Monte Carlo points, and the colour map of B 12, V 10 as the main window's button opens it.
  mvsim::ui::SpeciationWindow& speciationWindow = windows.speciationWindow;
  monteCarloWindow.plotAction->trigger();
  Settle();
  written = Save(speciationWindow.grab(), folder, QStringLiteral("speciation-series.png")) && written;
  // The same series by the unpaired spins per molecule, with their mean in the caption.
  speciationWindow.ShowSeriesView(mvsim::ui::SpeciationWindow::SeriesView::kSpins);
  Settle();
  written = Save(speciationWindow.grab(), folder, QStringLiteral("speciation-spins.png")) && written;
  speciationWindow.ShowSeriesView(mvsim::ui::SpeciationWindow::SeriesView::kSpecies);
  // The titration of B 3, V 4: thirteen species in the legend, the caption over the charts, and
  // the readout of the pointer resting on the curve of k = 4 at TN_Rad 4.
  speciationWindow.tabs->setCurrentWidget(speciationWindow.titrationTab);
  speciationWindow.branchesField->setValue(3);
  speciationWindow.unitsField->setValue(4);
  speciationWindow.DrawTitration();
  while (speciationWindow.TitrationRunning()) Settle();
  Settle();
  {
    mvsim::ui::speciation::TitrationPlot* plot = speciationWindow.titrationPlot;
    const auto& point = speciationWindow.ShownTitration()
                            .points[static_cast<std::size_t>(speciationWindow.ShownTitration().points.size() / 3)];
    const QPointF at(plot->speciesAxes->axis(QCPAxis::atBottom)->coordToPixel(point.electronsValue),
                     plot->speciesAxes->axis(QCPAxis::atLeft)->coordToPixel(point.theory.rows[4].expectedPercent));
    QMouseEvent hover(QEvent::MouseMove, at, plot->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(plot, &hover);
  }
  Settle();
  written = Save(speciationWindow.grab(), folder, QStringLiteral("speciation-titration.png")) && written;
  // The same titration by the branches' radicals j, as % of branches.
  speciationWindow.ShowTitrationQuantity(mvsim::theory::Quantity::kBranchesByRadicals);
  Settle();
  written = Save(speciationWindow.grab(), folder, QStringLiteral("speciation-branches.png")) && written;
  speciationWindow.ShowTitrationQuantity(mvsim::theory::Quantity::kMoleculesByRadicals);
  mainWindow.branchesField->setText(QStringLiteral("12"));
  mainWindow.unitsField->setText(QStringLiteral("10"));
  mainWindow.speciationButton->click();
  speciationWindow.tabs->setCurrentWidget(speciationWindow.titrationTab);
  Settle();
  written = Save(speciationWindow.grab(), folder, QStringLiteral("speciation-colour-map.png")) && written;
  // B 2, V 2 at an electrode from -0.65 to -0.25 V, E0 = -0.45 V, with three runs per point: without
  // pairing, then with P = 10 kJ/mol, which moves the second potential of each branch past the first.
  speciationWindow.branchesField->setValue(2);
  speciationWindow.unitsField->setValue(2);
  speciationWindow.modelPanel->ChooseRegime(mvsim::models::Regime::kElectrode);
  speciationWindow.modelPanel->formalPotentialField->setText(QStringLiteral("-0.45"));
  speciationWindow.modelPanel->potentialFromField->setText(QStringLiteral("-0.65"));
  speciationWindow.modelPanel->potentialToField->setText(QStringLiteral("-0.25"));
  for (const QString& pairing : {QStringLiteral("0"), QStringLiteral("10")}) {
    speciationWindow.modelPanel->pairingField->setText(pairing);
    speciationWindow.DrawTitration();
    while (speciationWindow.TitrationRunning()) Settle();
    Settle();
    written =
        Save(speciationWindow.grab(), folder, QStringLiteral("speciation-electrode-p%1.png").arg(pairing)) && written;
  }
  // The same molecules with pairing in each molecule, P = 0 to start: the monoradical sites measured,
  // fitted with P free, with the fitted curve, the residuals and the fit panel's results.
  speciationWindow.modelPanel->ChooseRegime(mvsim::models::Regime::kMolecule);
  speciationWindow.modelPanel->pairingField->setText(QStringLiteral("0"));
  speciationWindow.moleculesField->setValue(1000);
  speciationWindow.samplesField->setValue(0);
  speciationWindow.DrawTitration();
  while (speciationWindow.TitrationRunning()) Settle();
  speciationWindow.ShowTitrationQuantity(mvsim::theory::Quantity::kSitesByKind, 1);
  QTemporaryDir scratch;
  const QString measured = scratch.filePath(QStringLiteral("epr.csv"));
  {
    QFile file(measured);
    written = file.open(QIODevice::WriteOnly) && file.write(MeasuredMonoradicals()) > 0 && written;
  }
  speciationWindow.measuredDataDialog = [measured](QWidget*) { return measured; };
  speciationWindow.importMeasuredAction->trigger();
  speciationWindow.fitAction->trigger();
  speciationWindow.fitPanel->fitButton->click();
  while (speciationWindow.fitPanel->Running()) Settle();
  Settle();
  written = Save(speciationWindow.grab(), folder, QStringLiteral("speciation-fit.png")) && written;
  written = Save(speciationWindow.fitPanel->grab(), folder, QStringLiteral("fit-panel.png")) && written;
  speciationWindow.fitPanel->hide();
  speciationWindow.modelPanel->ChooseRegime(mvsim::models::Regime::kNone);
  speciationWindow.hide();
  mainWindow.branchesField->setText(QStringLiteral("2"));
  mainWindow.unitsField->setText(QStringLiteral("2"));

  // A long series: 1000 runs over ten million molecules, with its progress dialog over the main
  // window once the time left can be told; then Cancel.
  notesWindow.hide();
  monteCarloWindow.hide();
  mainWindow.moleculesField->setText(QStringLiteral("10000000"));
  mainWindow.samplingPointsField->setText(QStringLiteral("1000"));
  mainWindow.monteCarloButton->click();
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 60000) {
    const mvsim::ui::ProgressDialog* dialog = mainWindow.Runner().Dialog();
    if (dialog != nullptr && !dialog->timeLeftLabel->text().isEmpty() && clock.elapsed() > 2500) break;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QThread::msleep(10);
  }
  Settle();
  const QRect frame = mainWindow.frameGeometry();
  const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
  written = Save(screen.copy(frame), folder, QStringLiteral("progress-dialog.png")) && written;
  mainWindow.Runner().RequestStop();
  while (mainWindow.ActionRunning()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QThread::msleep(10);
  }
  return written ? 0 : 1;
}
