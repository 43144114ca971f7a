// SPDX-License-Identifier: GPL-3.0-or-later
// Measured data in the speciation window: "Import measured data..." draws the points with their error
// bars over the titration or, for a file with a fault, shows the reader's own message and loads
// nothing; "Fit..." runs the core's fit on the worker thread and shows its numbers, the fitted curve
// and the residuals, and "Cancel" stops it; "Invert..." gives the core's roots, and says when a value
// cannot be reached. A project saved with data and a fit opens into another window as the same
// picture, and a project that is refused changes nothing.
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <qcustomplot.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "UiTestSupport.h"
#include "core/fit/Fit.h"
#include "core/fit/Inversion.h"
#include "files/FileSystem.h"
#include "files/MeasuredDataFile.h"
#include "files/ProjectFile.h"
#include "ui/SpeciationWindow.h"
#include "ui/speciation/FitPanel.h"
#include "ui/speciation/InvertPanel.h"
#include "ui/speciation/MeasuredOverlay.h"
#include "ui/speciation/ModelPanel.h"
#include "ui/speciation/ResidualPlot.h"
#include "ui/speciation/TitrationPlot.h"

using mvsim::models::Regime;
using mvsim::theory::Quantity;
using mvsim::ui::SpeciationWindow;
using mvsim::ui::testing::BoxAnswerer;
namespace fit = mvsim::fit;
namespace speciation = mvsim::ui::speciation;

namespace {

constexpr int kMolecules = 1000;
constexpr double kTruePairing = 5;  // kJ/mol
// The monoradical sites, % of sites: they rise and fall again over the titration.
const fit::RowChoice kMonoradicals{Quantity::kSitesByKind, 1};

fit::CurveSetting Setting(Regime regime) {
  fit::CurveSetting setting;
  setting.shape = {kMolecules, 2, 2};
  setting.regime = regime;
  return setting;
}

// 19 points of the monoradical sites under pairing within the molecules with P = 5 kJ/mol, moved by
// +-0.3 in turn, each with u = 0.5.
QByteArray SyntheticData() {
  fit::ExpectedCurve curve{Setting(Regime::kMolecule)};
  QByteArray csv = "x,y,u\n";
  for (int i = 1; i <= 19; ++i) {
    const double x = 0.2 * i;
    const double y = curve.At(kMonoradicals, {kTruePairing, 0, 1, 0}, x) + (i % 2 == 0 ? 0.3 : -0.3);
    char line[96];
    std::snprintf(line, sizeof line, "%.17g,%.17g,0.5\n", x, y);
    csv += line;
  }
  return csv;
}

// The window with a titration of N 1000, B 2, V 2 drawn, theory only, under `regime` with P = J = 0,
// the monoradical sites in the chart; file dialogs that name the files of `folder`.
struct Fixture {
  explicit Fixture(Regime regime) : window(state, [] { return mvsim::ParametersFor(kMolecules, 2, 2, "2", 3); }) {
    window.Open();
    window.samplesField->setValue(0);
    window.modelPanel->ChooseRegime(regime);
    window.modelPanel->pairingField->setText(QStringLiteral("0"));
    window.modelPanel->interactionField->setText(QStringLiteral("0"));
    window.DrawTitration();
    QTRY_VERIFY_WITH_TIMEOUT(!window.TitrationRunning(), 120000);
    window.ShowTitrationQuantity(Quantity::kSitesByKind, 1);
    window.measuredDataDialog = [this](QWidget*) { return chosenFile; };
  }
  QString Write(const QString& name, const QByteArray& content) {
    const QString path = folder.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
      qFatal("cannot write %s", qPrintable(path));
    return path;
  }
  void Import(const QString& path) {
    chosenFile = path;
    window.importMeasuredAction->trigger();
  }

  mvsim::SimulationState state;
  SpeciationWindow window;
  QTemporaryDir folder;
  QString chosenFile;
};

QVector<double> Values(const QCPGraph* graph) {
  QVector<double> values;
  for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it) values.append(it->value);
  return values;
}

QString Cell(const QTableWidget* table, int row, int column) {
  const QTableWidgetItem* item = table->item(row, column);
  return item != nullptr ? item->text() : QString();
}

QString Text(double value) { return QString::fromStdString(speciation::ResultText(value)); }

// Imports the synthetic data and fits P with the panel, to the end.
void ImportAndFit(Fixture& fixture) {
  fixture.Import(fixture.Write(QStringLiteral("epr.csv"), SyntheticData()));
  fixture.window.fitAction->trigger();
  QTest::mouseClick(fixture.window.fitPanel->fitButton, Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(!fixture.window.fitPanel->Running(), 120000);
  QVERIFY(fixture.window.fitPanel->LastOutcome().has_value());
}

// What a window shows of its titration, data and fit, number for number.
struct Picture {
  mvsim::sweep::TitrationSettings settings;
  std::vector<QVector<double>> curves;
  QVector<double> points;
  int uncertainties{0};
  QVector<double> fittedCurve;
  bool residualsShown{false};
  QVector<double> residuals;
  std::vector<double> fitValues;  // each free parameter's value and standard error, chi-square, reduced
  QString verdict;

  explicit Picture(const SpeciationWindow& window) : settings(window.ShownTitration().settings) {
    for (const auto& curve : window.titrationPlot->speciesCurves) curves.push_back(Values(curve.theory));
    points = Values(window.measuredOverlay->points);
    uncertainties = window.measuredOverlay->uncertainties->dataCount();
    fittedCurve = Values(window.measuredOverlay->fittedCurve);
    residualsShown = window.residualPlot->isVisible();
    residuals = Values(window.residualPlot->residualPoints);
    if (window.fitPanel != nullptr && window.fitPanel->LastOutcome()) {
      const fit::FitResult& result = window.fitPanel->LastOutcome()->result;
      for (const fit::FittedParameter& parameter : result.best.parameters) {
        fitValues.push_back(parameter.value);
        fitValues.push_back(parameter.standardError);
      }
      fitValues.push_back(result.best.chiSquare);
      fitValues.push_back(result.best.reducedChiSquare);
      if (result.pairingTest) verdict = QString::fromStdString(result.pairingTest->verdict);
    }
  }
  bool operator==(const Picture&) const = default;
};

}  // namespace

class FitWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void importDrawsThePointsWithTheirErrorBars() {
    Fixture fixture(Regime::kMolecule);
    BoxAnswerer answerer;
    const QString path = fixture.Write(QStringLiteral("epr.csv"), SyntheticData());
    fixture.Import(path);
    QVERIFY(answerer.seen.isEmpty());
    const fit::MeasuredData expected = mvsim::files::ReadMeasuredDataFile(QFile::encodeName(path).toStdString());
    QVERIFY(fixture.window.MeasuredDataShown().has_value());
    QCOMPARE(fixture.window.MeasuredDataShown()->y, expected.y);
    const speciation::MeasuredOverlay& overlay = *fixture.window.measuredOverlay;
    QCOMPARE(Values(overlay.points), QVector<double>(expected.y.begin(), expected.y.end()));
    QCOMPARE(overlay.uncertainties->dataCount(), 19);
    QVERIFY(overlay.uncertainties->visible());
    QCOMPARE(overlay.fittedCurve->dataCount(), 0);
    // The points lie within the chart's view.
    const QCPRange shown = fixture.window.titrationPlot->speciesAxes->axis(QCPAxis::atLeft)->range();
    for (double y : expected.y) QVERIFY(shown.contains(y));
  }

  // Each file with a fault: the reader's own message in the refusal box, and the data shown before stay.
  void aFileWithAFaultLoadsNothing_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("decimal comma") << QByteArray("x,y\n1,5,2\n2,3\n");
    QTest::newRow("text in a number") << QByteArray("x,y\n1,2\nabc,3\n");
    QTest::newRow("NaN") << QByteArray("x,y\n1,nan\n2,3\n");
    QTest::newRow("x twice") << QByteArray("x,y,u\n1,2,0.1\n1,3,0.1\n");
    QTest::newRow("one point") << QByteArray("x,y\n1,2\n");
    QTest::newRow("missing column") << QByteArray("x\n1\n2\n");
  }
  void aFileWithAFaultLoadsNothing() {
    QFETCH(QByteArray, content);
    Fixture fixture(Regime::kMolecule);
    BoxAnswerer answerer;
    fixture.Import(fixture.Write(QStringLiteral("good.csv"), SyntheticData()));
    const std::vector<double> before = fixture.window.MeasuredDataShown()->y;
    const QString bad = fixture.Write(QStringLiteral("bad.csv"), content);
    QString expected;
    try {
      mvsim::files::ReadMeasuredData(content.toStdString(), QFile::encodeName(bad).toStdString());
      QFAIL("the reader takes the file");
    } catch (const mvsim::files::MeasuredDataError& e) {
      expected = QString::fromStdString(e.what());
    }
    fixture.Import(bad);
    QTRY_COMPARE(answerer.seen.size(), 1);
    QCOMPARE(answerer.seen.front().text, expected);
    QVERIFY(expected.contains(QStringLiteral("line")));
    QCOMPARE(fixture.window.MeasuredDataShown()->y, before);
    QCOMPARE(Values(fixture.window.measuredOverlay->points), QVector<double>(before.begin(), before.end()));
  }

  void aFileThatCannotBeReadLoadsNothing() {
    Fixture fixture(Regime::kMolecule);
    BoxAnswerer answerer;
    fixture.Import(fixture.folder.filePath(QStringLiteral("absent.csv")));
    QTRY_COMPARE(answerer.seen.size(), 1);
    QVERIFY2(answerer.seen.front().text.startsWith(QStringLiteral("Cannot read")),
             qPrintable(answerer.seen.front().text));
    QVERIFY(!fixture.window.MeasuredDataShown().has_value());
    QCOMPARE(fixture.window.measuredOverlay->points->dataCount(), 0);
  }

  // The panel's fit is the core's fit of the same problem, number for number; the table shows those
  // numbers, the residual plot the core's residuals, and P comes back near its true value.
  void aFitThroughThePanelGivesTheCoresNumbers() {
    Fixture fixture(Regime::kMolecule);
    BoxAnswerer answerer;
    const QString path = fixture.Write(QStringLiteral("epr.csv"), SyntheticData());
    fixture.Import(path);
    fixture.window.fitAction->trigger();
    speciation::FitPanel* panel = fixture.window.fitPanel;
    QVERIFY(panel != nullptr && panel->isVisible());
    QVERIFY(panel->FreeBox(fit::Parameter::kPairingEnergy)->isChecked());
    QTest::mouseClick(panel->fitButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!panel->Running(), 120000);
    QVERIFY(answerer.seen.isEmpty());
    QVERIFY(panel->LastOutcome().has_value());

    fit::FitProblem problem;
    problem.setting = Setting(Regime::kMolecule);
    problem.datasets.push_back({mvsim::files::ReadMeasuredDataFile(QFile::encodeName(path).toStdString()),
                                fit::Signal{kMonoradicals, std::nullopt, 1, 0, 0}});
    problem.free = {fit::Parameter::kPairingEnergy};
    const fit::FitResult core = fit::FitData(problem);
    const fit::FitResult& shown = panel->LastOutcome()->result;
    QCOMPARE(shown.best.parameters.size(), std::size_t{1});
    QVERIFY(shown.best.parameters[0].value == core.best.parameters[0].value);
    QVERIFY(shown.best.parameters[0].standardError == core.best.parameters[0].standardError);
    QVERIFY(shown.best.chiSquare == core.best.chiSquare);
    QCOMPARE(shown.best.degreesOfFreedom, std::size_t{18});
    QVERIFY(shown.pairingTest.has_value() && core.pairingTest.has_value());
    const fit::FittedParameter& pairing = core.best.parameters[0];
    QVERIFY2(std::abs(pairing.value - kTruePairing) < 3 * pairing.standardError,
             qPrintable(QStringLiteral("P = %1 +- %2").arg(pairing.value).arg(pairing.standardError)));

    const QTableWidget* table = panel->resultsTable;
    QCOMPARE(table->rowCount(), 5);
    QCOMPARE(Cell(table, 0, 0), QStringLiteral("pairing_energy"));
    QCOMPARE(Cell(table, 0, 1), Text(pairing.value));
    QCOMPARE(Cell(table, 0, 2), Text(pairing.standardError));
    QCOMPARE(Cell(table, 1, 1), Text(core.best.chiSquare));
    QCOMPARE(Cell(table, 2, 1), Text(core.best.reducedChiSquare));
    QCOMPARE(Cell(table, 3, 1), QStringLiteral("18"));
    QCOMPARE(Cell(table, 4, 1), QString::fromStdString(core.pairingTest->verdict));

    const speciation::ResidualPlot* residuals = fixture.window.residualPlot;
    QVERIFY(residuals->isVisible());
    QCOMPARE(Values(residuals->residualPoints),
             QVector<double>(core.best.residuals[0].begin(), core.best.residuals[0].end()));
    QCOMPARE(residuals->uncertainties->dataCount(), 19);
    QCOMPARE(fixture.window.measuredOverlay->fittedCurve->dataCount(), speciation::FitPanel::kCurvePoints);
  }

  // New data make the fit of the old data meaningless: its results, curve and residuals go.
  void importAfterAFitClearsTheFit() {
    Fixture fixture(Regime::kMolecule);
    BoxAnswerer answerer;
    ImportAndFit(fixture);
    QVERIFY(fixture.window.residualPlot->isVisible());
    QByteArray other = "x,y\n0.5,10\n1,20\n1.5,25\n";
    fixture.Import(fixture.Write(QStringLiteral("other.csv"), other));
    QVERIFY(answerer.seen.isEmpty());
    const speciation::FitPanel* panel = fixture.window.fitPanel;
    QVERIFY(!panel->LastOutcome().has_value());
    QCOMPARE(panel->resultsTable->rowCount(), 0);
    QVERIFY(panel->noteLabel->text().isEmpty());
    QCOMPARE(fixture.window.measuredOverlay->fittedCurve->dataCount(), 0);
    QVERIFY(!fixture.window.residualPlot->isVisible());
    QCOMPARE(Values(fixture.window.measuredOverlay->points), (QVector<double>{10, 20, 25}));
  }

  // "Cancel" reaches the core's fit, which stops at its next evaluation; the results of the fit
  // before stay as they were. The fit is held at its first evaluation until the stop is asked for, so
  // that it cannot end first however fast the machine is.
  void cancelStopsAFitAndKeepsThePreviousResults() {
    Fixture fixture(Regime::kMolecule);
    BoxAnswerer answerer;
    ImportAndFit(fixture);
    const Picture before(fixture.window);
    const QString firstCell = Cell(fixture.window.fitPanel->resultsTable, 0, 1);
    speciation::FitPanel* panel = fixture.window.fitPanel;
    std::atomic<bool> held{false};
    std::atomic<bool> stopSeen{false};
    // Passes the progress on; holds the first stop request until the panel's monitor says yes.
    struct Holding : mvsim::ActionMonitor {
      Holding(mvsim::ActionMonitor& inner, std::atomic<bool>& heldFlag, std::atomic<bool>& seenFlag)
          : panel{inner}, held{heldFlag}, stopSeen{seenFlag} {}
      void Report(const mvsim::ActionProgress& progress) override { panel.Report(progress); }
      bool StopRequested() override {
        held = true;
        while (!panel.StopRequested()) std::this_thread::yield();
        stopSeen = true;
        return true;
      }
      mvsim::ActionMonitor& panel;
      std::atomic<bool>& held;
      std::atomic<bool>& stopSeen;
    };
    panel->fitData = [&held, &stopSeen](const fit::FitProblem& problem, mvsim::ActionMonitor& monitor) {
      Holding holding{monitor, held, stopSeen};
      return fit::FitData(problem, holding);
    };
    panel->StartField(fit::Parameter::kPairingEnergy)->setText(QStringLiteral("12"));
    QTest::mouseClick(panel->fitButton, Qt::LeftButton);
    QVERIFY(panel->Running());
    QTRY_VERIFY_WITH_TIMEOUT(held, 60000);
    panel->Cancel();
    QTRY_VERIFY_WITH_TIMEOUT(!panel->Running(), 60000);
    QVERIFY(stopSeen);
    QVERIFY(answerer.seen.isEmpty());
    QVERIFY(panel->fitButton->isEnabled());
    QVERIFY(Picture(fixture.window) == before);
    QCOMPARE(Cell(panel->resultsTable, 0, 1), firstCell);
  }

  // The legend explains the Monte Carlo points only when the titration has some: not for the theory
  // alone (no runs per point).
  void theLegendNamesMonteCarloOnlyWithPoints() {
    Fixture fixture(Regime::kNone);
    const mvsim::ui::speciation::TitrationPlot& plot = *fixture.window.titrationPlot;
    QVERIFY(!plot.ShowsMonteCarloKey());
    fixture.window.samplesField->setValue(3);
    fixture.window.stepsField->setValue(3);
    fixture.window.DrawTitration();
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.window.TitrationRunning(), 120000);
    QVERIFY(plot.ShowsMonteCarloKey());
    // Its key sits under the theory's, above the curves.
    const QCPLegend* legend = plot.legend;
    auto* second = qobject_cast<QCPPlottableLegendItem*>(legend->item(1));
    QVERIFY(second != nullptr);
    QVERIFY(second->plottable()->name().startsWith(QStringLiteral("Points with bars")));
    fixture.window.samplesField->setValue(0);
    fixture.window.DrawTitration();
    QVERIFY(!plot.ShowsMonteCarloKey());
  }

  // Saved with data and a fit, the project opens into a window that showed something else as the
  // very same picture: the titration, the data, the fitted curve, the residuals and the fit's numbers,
  // shown at once without fitting again.
  void aSavedProjectOpensAsTheSamePicture() {
    Fixture fixture(Regime::kMolecule);
    BoxAnswerer answerer;
    ImportAndFit(fixture);
    const QString file = fixture.folder.filePath(QStringLiteral("epr-project.json"));
    fixture.window.projectSaveDialog = [&file](QWidget*) { return file; };
    fixture.window.saveProjectAction->trigger();
    QVERIFY(answerer.seen.isEmpty());
    QVERIFY(QFile::exists(file));

    mvsim::SimulationState otherState;
    SpeciationWindow other(otherState, [] { return mvsim::ParametersFor(500, 1, 3, "1", 3); });
    other.Open();
    other.samplesField->setValue(0);
    other.DrawTitration();
    QTRY_VERIFY_WITH_TIMEOUT(!other.TitrationRunning(), 120000);
    other.projectOpenDialog = [&file](QWidget*) { return file; };
    other.openProjectAction->trigger();
    // At once: the fit's results come from the file, not from another fit.
    QVERIFY(other.fitPanel != nullptr && !other.fitPanel->Running());
    QVERIFY(answerer.seen.isEmpty());
    QVERIFY(other.ShownTitration().settings == fixture.window.ShownTitration().settings);
    QVERIFY(!other.TitrationIsStale());
    QCOMPARE(other.titrationPlot->ShownQuantity(), Quantity::kSitesByKind);
    QCOMPARE(other.classChooser->currentIndex(), 2);
    const Picture shown(other);
    const Picture saved(fixture.window);
    QCOMPARE(shown.curves.size(), std::size_t{1});
    QCOMPARE(shown.curves, saved.curves);
    QCOMPARE(shown.points, saved.points);
    QCOMPARE(shown.uncertainties, 19);
    QCOMPARE(shown.fittedCurve, saved.fittedCurve);
    QVERIFY(shown.residualsShown);
    QCOMPARE(shown.residuals, saved.residuals);
    QCOMPARE(shown.fitValues, saved.fitValues);
    QCOMPARE(shown.verdict, saved.verdict);
    QVERIFY(shown == saved);
    QCOMPARE(other.MeasuredDataShown()->y, fixture.window.MeasuredDataShown()->y);
    QCOMPARE(Cell(other.fitPanel->resultsTable, 0, 1), Cell(fixture.window.fitPanel->resultsTable, 0, 1));
    QVERIFY(other.fitPanel->FreeBox(fit::Parameter::kPairingEnergy)->isChecked());
    // Saved again, the same bytes.
    const QString again = fixture.folder.filePath(QStringLiteral("again.json"));
    other.projectSaveDialog = [&again](QWidget*) { return again; };
    other.saveProjectAction->trigger();
    QFile first(file), second(again);
    QVERIFY(first.open(QIODevice::ReadOnly) && second.open(QIODevice::ReadOnly));
    QCOMPARE(second.readAll(), first.readAll());
  }

  // The start values of a fit stay what the user typed, or what a project brought, when the panel is
  // opened again under the same model; only a model drawn since gives its values as the starts.
  void theFitsStartsOutliveOpeningThePanelAgain() {
    Fixture fixture(Regime::kMolecule);
    BoxAnswerer answerer;
    fixture.Import(fixture.Write(QStringLiteral("epr.csv"), SyntheticData()));
    fixture.window.fitAction->trigger();
    QLineEdit* start = fixture.window.fitPanel->StartField(fit::Parameter::kPairingEnergy);
    const QString modelStart = start->text();
    const QString typed = QStringLiteral("9");
    QVERIFY(typed != modelStart);
    start->setText(typed);
    QTest::mouseClick(fixture.window.fitPanel->fitButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.window.fitPanel->Running(), 120000);
    QVERIFY(fixture.window.fitPanel->LastOutcome().has_value());
    fixture.window.fitPanel->close();
    fixture.window.fitAction->trigger();
    QCOMPARE(start->text(), typed);

    const QString file = fixture.folder.filePath(QStringLiteral("starts.json"));
    fixture.window.projectSaveDialog = [&file](QWidget*) { return file; };
    fixture.window.saveProjectAction->trigger();
    mvsim::SimulationState otherState;
    SpeciationWindow other(otherState, [] { return mvsim::ParametersFor(500, 1, 3, "1", 3); });
    other.Open();
    other.projectOpenDialog = [&file](QWidget*) { return file; };
    other.openProjectAction->trigger();
    other.fitAction->trigger();
    QCOMPARE(other.fitPanel->StartField(fit::Parameter::kPairingEnergy)->text(), typed);
    QVERIFY(answerer.seen.isEmpty());
  }

  // Before any titration is drawn there is no picture to keep: the save is refused and writes nothing.
  void savingBeforeAnyTitrationIsRefused() {
    mvsim::SimulationState state;
    SpeciationWindow window(state, [] { return mvsim::ParametersFor(kMolecules, 2, 2, "2", 3); });
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("p.json"));
    window.projectSaveDialog = [&file](QWidget*) { return file; };
    BoxAnswerer answerer;
    window.saveProjectAction->trigger();
    QTRY_COMPARE(answerer.seen.size(), 1);
    QVERIFY(answerer.seen.front().text.startsWith(QStringLiteral("Draw a titration first")));
    QVERIFY(!QFile::exists(file));
  }

  // A project that cannot be read, or that the window cannot show, is refused with its file and its
  // reason, and the window keeps what it showed.
  void aRefusedProjectChangesNothing_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("reason");
    QTest::newRow("not JSON") << QStringLiteral("text") << QStringLiteral("it is not JSON");
    QTest::newRow("newer version") << QStringLiteral("version") << QStringLiteral("a newer mvsim wrote it");
    QTest::newRow("N out of range") << QStringLiteral("molecules")
                                    << QStringLiteral("\"titration.molecules\" is 5; it must be from 100");
    QTest::newRow("two datasets") << QStringLiteral("datasets") << QStringLiteral("the window shows one");
    QTest::newRow("no such file") << QStringLiteral("absent") << QStringLiteral("Cannot read");
  }
  void aRefusedProjectChangesNothing() {
    QFETCH(QString, change);
    QFETCH(QString, reason);
    Fixture fixture(Regime::kMolecule);
    BoxAnswerer answerer;
    ImportAndFit(fixture);
    const QString saved = fixture.folder.filePath(QStringLiteral("good.json"));
    fixture.window.projectSaveDialog = [&saved](QWidget*) { return saved; };
    fixture.window.saveProjectAction->trigger();
    mvsim::files::Project project = mvsim::files::ReadProjectFile(QFile::encodeName(saved).toStdString());
    QString bad = fixture.folder.filePath(QStringLiteral("bad.json"));
    QFile good(saved);
    QVERIFY(good.open(QIODevice::ReadOnly));
    QByteArray text = good.readAll();
    if (change == QStringLiteral("text")) {
      fixture.Write(QStringLiteral("bad.json"), "x,y\n1,2\n");
    } else if (change == QStringLiteral("version")) {
      fixture.Write(QStringLiteral("bad.json"), text.replace("\"version\": 1", "\"version\": 2"));
    } else if (change == QStringLiteral("molecules")) {
      fixture.Write(QStringLiteral("bad.json"), text.replace("\"molecules\": 1000", "\"molecules\": 5"));
    } else if (change == QStringLiteral("datasets")) {
      project.datasets.push_back(project.datasets.front());
      project.fit.reset();
      mvsim::files::WriteProjectFile(project, QFile::encodeName(bad).toStdString());
    } else {
      bad = fixture.folder.filePath(QStringLiteral("absent.json"));
    }
    // The window shows something else than the project, so that any change would be seen.
    fixture.window.moleculesField->setValue(2000);
    fixture.window.DrawTitration();
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.window.TitrationRunning(), 120000);
    const Picture before(fixture.window);
    fixture.window.projectOpenDialog = [&bad](QWidget*) { return bad; };
    fixture.window.openProjectAction->trigger();
    QTRY_COMPARE(answerer.seen.size(), 1);
    QVERIFY2(answerer.seen.front().text.contains(reason), qPrintable(answerer.seen.front().text));
    QVERIFY2(answerer.seen.front().text.contains(bad), qPrintable(answerer.seen.front().text));
    QVERIFY(Picture(fixture.window) == before);
    QCOMPARE(fixture.window.moleculesField->value(), 2000);
    QVERIFY(!fixture.window.TitrationIsStale());
  }

  // What the fit cannot work on is refused in words, and nothing runs.
  void aFitWithoutDataOrRowIsRefused() {
    Fixture fixture(Regime::kMolecule);
    BoxAnswerer answerer;
    fixture.window.fitAction->trigger();
    QTest::mouseClick(fixture.window.fitPanel->fitButton, Qt::LeftButton);
    QTRY_COMPARE(answerer.seen.size(), 1);
    QVERIFY(answerer.seen.back().text.startsWith(QStringLiteral("Import measured data first")));
    fixture.Import(fixture.Write(QStringLiteral("epr.csv"), SyntheticData()));
    fixture.window.ShowTitrationQuantity(Quantity::kSitesByKind);  // every class
    QTest::mouseClick(fixture.window.fitPanel->fitButton, Qt::LeftButton);
    QTRY_COMPARE(answerer.seen.size(), 2);
    QVERIFY(answerer.seen.back().text.startsWith(QStringLiteral("Choose one class")));
    // As placed, the pairing energy has no role: the core's refusal.
    fixture.window.ShowTitrationQuantity(Quantity::kSitesByKind, 1);
    fixture.window.modelPanel->ChooseRegime(Regime::kNone);
    fixture.window.DrawTitration();
    QTRY_VERIFY(!fixture.window.TitrationRunning());
    QTest::mouseClick(fixture.window.fitPanel->fitButton, Qt::LeftButton);
    QTRY_COMPARE(answerer.seen.size(), 3);
    QTRY_VERIFY(!fixture.window.fitPanel->Running());
    QVERIFY(!fixture.window.fitPanel->LastOutcome().has_value());
    QVERIFY(!fixture.window.residualPlot->isVisible());
  }

  // Both roots of a value of the monoradical sites, on either side of their maximum, with their
  // intervals; a value above the maximum is said to be out of reach, with the largest value.
  void invertGivesTheCoresRoots() {
    Fixture fixture(Regime::kNone);
    BoxAnswerer answerer;
    fixture.window.invertAction->trigger();
    speciation::InvertPanel* panel = fixture.window.invertPanel;
    QVERIFY(panel != nullptr && panel->isVisible());
    panel->valueField->setText(QStringLiteral("20"));
    panel->uncertaintyField->setText(QStringLiteral("1"));
    QTest::mouseClick(panel->invertButton, Qt::LeftButton);
    QVERIFY(answerer.seen.isEmpty());
    fit::ExpectedCurve curve{Setting(Regime::kNone)};
    const fit::Inversion core = fit::InvertValue(curve, kMonoradicals, {}, 20, 1);
    QVERIFY(panel->LastInversion().has_value());
    const fit::Inversion& shown = *panel->LastInversion();
    QCOMPARE(shown.roots.size(), std::size_t{2});
    QCOMPARE(core.roots.size(), std::size_t{2});
    for (std::size_t i = 0; i < 2; ++i) {
      QVERIFY(shown.roots[i].electrons == core.roots[i].electrons);
      QVERIFY(shown.roots[i].low == core.roots[i].low && shown.roots[i].high == core.roots[i].high);
    }
    QVERIFY(core.roots[0].electrons < 2 && core.roots[1].electrons > 2);
    QCOMPARE(panel->answerLabel->text(), speciation::InversionAnswer(core, 20, 1));
    QVERIFY(panel->answerLabel->text().contains(QStringLiteral("at 2 values of TN_Rad")));

    panel->valueField->setText(QStringLiteral("99"));
    QTest::mouseClick(panel->invertButton, Qt::LeftButton);
    QVERIFY(panel->LastInversion()->roots.empty());
    QVERIFY2(panel->answerLabel->text().startsWith(
                 QStringLiteral("The value 99 cannot be reached: the largest reachable value is %1")
                     .arg(Text(core.largest))),
             qPrintable(panel->answerLabel->text()));

    panel->valueField->setText(QStringLiteral("twenty"));
    QTest::mouseClick(panel->invertButton, Qt::LeftButton);
    QTRY_COMPARE(answerer.seen.size(), 1);
    QVERIFY(answerer.seen.front().text.contains(QStringLiteral("not a number")));
  }
};

MVSIM_UI_TEST_MAIN(FitWindowTest)
#include "FitWindowTest.moc"
