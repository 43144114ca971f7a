// The speciation window: the series chart and its table, the titration curves and colour map, the
// Monte Carlo points on the worker thread, cancelling them, and the exports.
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>

#include <qcustomplot.h>

#include "UiTestSupport.h"
#include "core/MonteCarlo.h"
#include "core/theory/Quantities.h"
#include "core/theory/Theory.h"
#include "files/SpeciationCsv.h"
#include "ui/MainWindow.h"
#include "ui/MonteCarloWindow.h"
#include "ui/SpeciationWindow.h"
#include "ui/widgets/ProgressDialog.h"
#include "ui/widgets/SpinEdit.h"
#include "ui/speciation/SeriesPlot.h"
#include "ui/speciation/SeriesTableModel.h"
#include "ui/speciation/TitrationPlot.h"

using mvsim::ui::SpeciationWindow;
using mvsim::ui::speciation::SeriesTableModel;
using mvsim::ui::speciation::TitrationPlot;
using mvsim::ui::testing::BoxAnswerer;

namespace {

// The statistics of a series run right after start-up: what `mvsim-batch compare` runs.
// The run table's rows of a fresh-start series, their statistics from the exact counts of every run.
std::vector<mvsim::RowStatistics> FreshSeries(const mvsim::SimulationParameters& parameters) {
  mvsim::SimulationState state;
  mvsim::ui::testing::NullView view;
  mvsim::ApplyMonteCarlo(state, parameters, view);
  const auto measured = mvsim::theory::MeasuredQuantities(state.SeriesCounts, parameters.MoleculeCount,
                                                          parameters.BranchCount, parameters.UnitsPerBranch);
  std::vector<mvsim::RowStatistics> rows = state.SeriesStatistics;
  for (std::size_t r = 0; r < rows.size(); ++r) rows[r] = {rows[r].Label, measured[r].mean, measured[r].sigma};
  return rows;
}

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<cannot read>");
}

// The keys and values a graph or a bar chart holds, in its order.
template <typename Plottable>
QVector<QPointF> Points(const Plottable* plottable) {
  QVector<QPointF> points;
  for (auto it = plottable->data()->constBegin(); it != plottable->data()->constEnd(); ++it) {
    points.append(QPointF(it->mainKey(), it->mainValue()));
  }
  return points;
}

QVector<double> Errors(const QCPErrorBars* errors) {
  QVector<double> values;
  for (const QCPErrorBarsData& bar : *errors->data()) values.append(bar.errorPlus);
  return values;
}

// The window over a state and a main window that holds these parameters.
struct Fixture {
  explicit Fixture(mvsim::SimulationParameters main = mvsim::ParametersFor(10000, 2, 2, "2.2", 3))
      : mainParameters(std::move(main)), window(state, [this] { return mainParameters; }) {}
  mvsim::SimulationParameters mainParameters;
  mvsim::SimulationState state;
  SpeciationWindow window;
};

void SetTitration(SpeciationWindow& window, int molecules, int branches, int units, const QString& from,
                  const QString& to, int steps, int samples) {
  window.moleculesField->setValue(molecules);
  window.branchesField->setValue(branches);
  window.unitsField->setValue(units);
  window.fromField->setText(from);
  window.toField->setText(to);
  window.stepsField->setValue(steps);
  window.samplesField->setValue(samples);
}

}  // namespace

class SpeciationWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void opensOnTheTitrationTabWithTheMainWindowsValuesWhenThereIsNoSeries() {
    Fixture fixture(mvsim::ParametersFor(5000, 3, 4, "2.2", 7));
    SpeciationWindow& window = fixture.window;
    window.Open();
    QVERIFY(!window.tabs->isTabVisible(window.tabs->indexOf(window.seriesTab)));
    QCOMPARE(window.tabs->currentWidget(), window.titrationTab);
    QCOMPARE(window.moleculesField->value(), 5000);
    QCOMPARE(window.branchesField->value(), 3);
    QCOMPARE(window.unitsField->value(), 4);
    QCOMPARE(window.samplesField->value(), 7);
    QCOMPARE(window.fromField->text(), QStringLiteral("0"));
    QCOMPARE(window.toField->text(), QStringLiteral("12"));
    QCOMPARE(window.stepsField->value(), 41);
    // The theory is drawn at once: 13 species as curves with a legend, no Monte Carlo point.
    TitrationPlot* plot = window.titrationPlot;
    QVERIFY(!plot->ShowsColourMap());
    QCOMPARE(plot->speciesCurves.size(), std::size_t{13});
    QCOMPARE(plot->branchCurves.size(), std::size_t{3});
    QCOMPARE(plot->legend->itemCount(), 13);
    QVERIFY(!window.TitrationRunning());
    QCOMPARE(window.titrationPlot->speciesCurves[0].points->dataCount(), 0);
    window.close();
  }

  void drawsTheTheoryOfEveryPointExactly() {
    Fixture fixture;
    SpeciationWindow& window = fixture.window;
    window.Open();
    SetTitration(window, 1000, 2, 3, "0.5", "5.5", 11, 0);
    window.DrawTitration();
    const auto& titration = window.ShownTitration();
    QCOMPARE(titration.Points.size(), std::size_t{11});
    TitrationPlot* plot = window.titrationPlot;
    QCOMPARE(plot->speciesCurves.size(), std::size_t{7});
    for (std::size_t p = 0; p < titration.Points.size(); ++p) {
      const std::string text = mvsim::FormatReal(0.5L + static_cast<long double>(p) * 5.0L / 10.0L);
      QCOMPARE(titration.Points[p].Electrons, text);
      const mvsim::theory::Expectation expected = mvsim::theory::ExpectedAbundances(1000, 2, 3, text);
      for (const auto* curves : {&plot->speciesCurves, &plot->branchCurves}) {
        for (const TitrationPlot::Curve& curve : *curves) {
          const QPointF drawn = Points(curve.theory).at(static_cast<int>(p));
          QCOMPARE(drawn.x(), static_cast<double>(mvsim::ParseReal(text)));
          QCOMPARE(drawn.y(), expected.Rows[static_cast<std::size_t>(curve.row)].ExpectedPercent);
        }
      }
    }
    // A descending range draws the same curves from the other end.
    window.fromField->setText(QStringLiteral("5.5"));
    window.toField->setText(QStringLiteral("0.5"));
    window.DrawTitration();
    const QVector<QPointF> descending = Points(plot->speciesCurves[2].theory);
    QCOMPARE(descending.front().x(), 0.5);
    QCOMPARE(descending.back().x(), 5.5);
    window.close();
  }

  void refusesWhatTheSimulationRefuses() {
    BoxAnswerer answerer;
    Fixture fixture;
    SpeciationWindow& window = fixture.window;
    window.Open();
    const std::size_t shownPoints = window.ShownTitration().Points.size();
    SetTitration(window, 1000, 2, 2, "0", "4.5", 5, 0);
    window.drawButton->click();
    SetTitration(window, 1000, 2, 2, "0", "4", 5, 2);
    window.drawButton->click();
    SetTitration(window, 1000, 2, 2, "0", "x", 5, 0);
    window.drawButton->click();
    QTRY_COMPARE(answerer.seen.size(), 3);
    QVERIFY(answerer.seen[0].text.startsWith(QStringLiteral("TN_Rad 4.5: ")));
    QCOMPARE(answerer.seen[0].icon, QMessageBox::NoIcon);
    QVERIFY(answerer.seen[1].text.contains(QStringLiteral("0 to draw the theory only")));
    QCOMPARE(answerer.seen[2].text, QStringLiteral("'x' is not a valid floating-point number."));
    QCOMPARE(answerer.seen[2].icon, QMessageBox::Critical);
    // Nothing of a refused titration is drawn.
    QCOMPARE(window.ShownTitration().Points.size(), shownPoints);
    window.close();
  }

  void writesItsOwnNumbersWithTheUsersDecimalSeparator() {
    mvsim::SetDecimalSeparator(',');
    struct Restore {
      ~Restore() { mvsim::SetDecimalSeparator('.'); }
    } restore;
    Fixture fixture(mvsim::ParametersFor(10000, 1, 5, "2,2", 3));
    SpeciationWindow& window = fixture.window;
    window.show();
    window.Open();
    QCOMPARE(window.toField->text(), QStringLiteral("5"));
    SetTitration(window, 1000, 1, 5, "0,5", "2", 4, 0);
    window.DrawTitration();
    QCOMPARE(window.ShownTitration().Points[1].Electrons, std::string("1"));
    QCOMPARE(window.ShownTitration().Points[2].Electrons, std::string("1,5"));
    window.titrationPlot->replot();
    const QVector<QString> labels = window.titrationPlot->speciesAxes->axis(QCPAxis::atBottom)->tickVectorLabels();
    QVERIFY(!labels.isEmpty());
    QVERIFY(std::any_of(labels.begin(), labels.end(), [](const QString& label) { return label.contains(','); }));
    QVERIFY(std::none_of(labels.begin(), labels.end(), [](const QString& label) { return label.contains('.'); }));
    window.close();
  }

  void showsTheLastSeriesBesideTheTheory() {
    Fixture fixture;
    SpeciationWindow& window = fixture.window;
    mvsim::ui::testing::NullView view;
    mvsim::ApplyMonteCarlo(fixture.state, mvsim::ParametersFor(10000, 2, 2, "2.2", 3), view);
    window.Open();
    QVERIFY(window.tabs->isTabVisible(window.tabs->indexOf(window.seriesTab)));
    QCOMPARE(window.tabs->currentWidget(), window.seriesTab);
    const auto& series = fixture.state.SeriesStatistics;
    const auto expected = mvsim::theory::ExpectedAbundances(10000, 2, 2, "2.2");
    const auto& plot = *window.seriesPlot;
    const QVector<QPointF> means = Points(plot.species.means);
    const QVector<double> sigmas = Errors(plot.species.sigmas);
    const QVector<QPointF> markers = Points(plot.species.expected);
    QCOMPARE(means.size(), 5);
    for (int k = 0; k < 5; ++k) {
      QCOMPARE(means[k], QPointF(k, series[static_cast<std::size_t>(k)].Mean));
      QCOMPARE(sigmas[k], series[static_cast<std::size_t>(k)].Sigma);
      QCOMPARE(markers[k].y(), expected.Rows[static_cast<std::size_t>(k)].ExpectedPercent);
    }
    const QVector<QPointF> branchMeans = Points(plot.branches.means);
    QCOMPARE(branchMeans.size(), 3);
    for (int i = 0; i < 3; ++i) {
      QCOMPARE(branchMeans[i].y(), series[static_cast<std::size_t>(5 + i)].Mean);
      QCOMPARE(Errors(plot.branches.sigmas)[i], series[static_cast<std::size_t>(5 + i)].Sigma);
      QCOMPARE(Points(plot.branches.expected)[i].y(), expected.Rows[static_cast<std::size_t>(5 + i)].ExpectedPercent);
    }
    // The table holds the numbers themselves (never the eight-character cuts) and shows them in full.
    const SeriesTableModel& model = *window.seriesModel;
    const auto compared = mvsim::theory::Compare(series, expected, 3);
    QCOMPARE(model.rowCount(), 8);
    for (int r = 0; r < 8; ++r) {
      const auto& row = compared[static_cast<std::size_t>(r)];
      QCOMPARE(model.index(r, SeriesTableModel::Species).data().toString(), QString::fromStdString(row.Label));
      QCOMPARE(model.index(r, SeriesTableModel::Mean).data(SeriesTableModel::ValueRole).toDouble(), row.MeanPercent);
      QCOMPARE(model.index(r, SeriesTableModel::Sigma).data(SeriesTableModel::ValueRole).toDouble(), row.SigmaPercent);
      QCOMPARE(model.index(r, SeriesTableModel::Expected).data(SeriesTableModel::ValueRole).toDouble(),
               row.ExpectedPercent);
      QCOMPARE(model.index(r, SeriesTableModel::ExpectedSigma).data(SeriesTableModel::ValueRole).toDouble(),
               row.ExpectedSigmaPercent);
      QCOMPARE(model.index(r, SeriesTableModel::Z).data(SeriesTableModel::ValueRole).isValid(), row.Z.has_value());
      QCOMPARE(model.index(r, SeriesTableModel::Mean).data().toString(),
               QString::fromStdString(mvsim::FormatReal(row.MeanPercent)));
    }
    // "Non-reduced MV2+" is exact: no spread, so no z.
    QCOMPARE(model.index(5, SeriesTableModel::Z).data().toString(), QString());
    QCOMPARE(model.index(1, SeriesTableModel::Mean).data().toString(), QStringLiteral("19.9133333333333"));

    // A new series with other parameters replaces the picture and the table.
    mvsim::ApplyMonteCarlo(fixture.state, mvsim::ParametersFor(2000, 1, 3, "1.5", 4), view);
    window.ShowLastSeries();
    QCOMPARE(plot.species.means->dataCount(), 4);
    QCOMPARE(model.rowCount(), 7);
    QCOMPARE(Points(plot.species.means)[2].y(), fixture.state.SeriesStatistics[2].Mean);
    QVERIFY(window.seriesCaption->text().contains(QStringLiteral("M = 4")));
    window.close();
  }

  void drawsAColourMapAboveThirteenSpeciesAndCurvesForChosenK() {
    BoxAnswerer answerer;
    Fixture fixture(mvsim::ParametersFor(10000, 12, 10, "2.2", 3));
    SpeciationWindow& window = fixture.window;
    window.Open();
    TitrationPlot* plot = window.titrationPlot;
    QVERIFY(plot->ShowsColourMap());
    QVERIFY(window.chosenSpeciesRow->isVisibleTo(&window));
    QCOMPARE(window.toField->text(), QStringLiteral("120"));
    QCPColorMapData* cells = plot->colourMap->data();
    QCOMPARE(cells->keySize(), 41);
    QCOMPARE(cells->valueSize(), 121);
    const auto& points = window.ShownTitration().Points;
    for (int column : {0, 7, 40}) {
      for (int k : {0, 1, 33, 120}) {
        QCOMPARE(cells->cell(column, k),
                 points[static_cast<std::size_t>(column)].Theory.Rows[static_cast<std::size_t>(k)].ExpectedPercent);
      }
    }
    QVERIFY(plot->speciesCurves.empty());
    QCOMPARE(plot->branchCurves.size(), std::size_t{3});

    window.chosenSpeciesField->setText(QStringLiteral("0, 60 120"));
    window.ShowCurvesForChosenSpecies();
    QVERIFY(!plot->ShowsColourMap());
    QCOMPARE(plot->speciesCurves.size(), std::size_t{3});
    QCOMPARE(plot->speciesCurves[1].row, 60);
    QCOMPARE(Points(plot->speciesCurves[1].theory).at(20).y(), points[20].Theory.Rows[60].ExpectedPercent);

    window.chosenSpeciesField->setText(QStringLiteral("5, 121"));
    window.ShowCurvesForChosenSpecies();
    QTRY_COMPARE(answerer.seen.size(), 1);
    QVERIFY(answerer.seen[0].text.contains(QStringLiteral("'121'")));
    QCOMPARE(plot->speciesCurves.size(), std::size_t{3});

    window.chosenSpeciesField->clear();
    window.ShowCurvesForChosenSpecies();
    QVERIFY(plot->ShowsColourMap());
    window.close();
  }

  void aClickOnALegendEntryHidesAndShowsItsCurve() {
    Fixture fixture;
    SpeciationWindow& window = fixture.window;
    window.show();
    window.Open();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    TitrationPlot* plot = window.titrationPlot;
    plot->replot();
    const TitrationPlot::Curve curve = plot->speciesCurves[2];
    QCPPlottableLegendItem* entry = plot->legend->itemWithPlottable(curve.theory);
    QVERIFY(entry != nullptr);
    QTest::mouseClick(plot, Qt::LeftButton, {}, entry->rect().center());
    QVERIFY(!curve.theory->visible());
    QVERIFY(!curve.points->visible());
    QVERIFY(!curve.sigmas->visible());
    QVERIFY(plot->speciesCurves[1].theory->visible());
    QTest::mouseClick(plot, Qt::LeftButton, {}, entry->rect().center());
    QVERIFY(curve.theory->visible());
    QVERIFY(curve.sigmas->visible());
    // A branch species has its own legend.
    const TitrationPlot::Curve branch = plot->branchCurves[1];
    QCPPlottableLegendItem* branchEntry = plot->branchLegend->itemWithPlottable(branch.theory);
    QVERIFY(branchEntry != nullptr);
    QTest::mouseClick(plot, Qt::LeftButton, {}, branchEntry->rect().center());
    QVERIFY(!branch.theory->visible());
    window.close();
  }

  void zoomAndPanWithTheMouseAndResetTheView() {
    Fixture fixture;
    SpeciationWindow& window = fixture.window;
    window.show();
    window.Open();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    TitrationPlot* plot = window.titrationPlot;
    QCPAxis* x = plot->speciesAxes->axis(QCPAxis::atBottom);
    const QCPRange whole = x->range();
    const QPoint centre = plot->speciesAxes->rect().center();
    QWheelEvent wheel(centre, plot->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(plot, &wheel);
    QVERIFY(x->range().size() < whole.size());
    QTest::mousePress(plot, Qt::LeftButton, {}, centre);
    QTest::mouseMove(plot, centre + QPoint(60, 0));
    QTest::mouseRelease(plot, Qt::LeftButton, {}, centre + QPoint(60, 0));
    window.resetViewButton->click();
    QCOMPARE(x->range(), whole);
    window.close();
  }

  void computesMonteCarloPointsAsTheSweepCommandDoes_data() {
    QTest::addColumn<char>("separator");
    QTest::newRow("full stop") << '.';
    QTest::newRow("comma") << ',';
  }
  void computesMonteCarloPointsAsTheSweepCommandDoes() {
    QFETCH(char, separator);
    mvsim::SetDecimalSeparator(separator);
    struct Restore {
      ~Restore() { mvsim::SetDecimalSeparator('.'); }
    } restore;
    Fixture fixture;
    SpeciationWindow& window = fixture.window;
    window.Open();
    SetTitration(window, 500, 2, 2, QStringLiteral("0") + QLatin1Char(separator) + QStringLiteral("5"),
                 QStringLiteral("3") + QLatin1Char(separator) + QStringLiteral("5"), 5, 3);
    window.drawButton->click();
    QVERIFY(window.TitrationRunning());
    QVERIFY(!window.drawButton->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!window.TitrationRunning(), 60000);
    QVERIFY(window.drawButton->isEnabled());
    const auto& titration = window.ShownTitration();
    TitrationPlot* plot = window.titrationPlot;
    for (std::size_t p = 0; p < 5; ++p) {
      const auto& point = titration.Points[p];
      QVERIFY(point.MonteCarlo.has_value());
      // Each point is the series `mvsim-batch compare` runs: a fresh start with that TN_Rad.
      const auto series = FreshSeries(mvsim::ParametersFor(500, 2, 2, point.Electrons, 3));
      const auto compared = mvsim::theory::Compare(series, point.Theory, 3);
      for (std::size_t r = 0; r < compared.size(); ++r) {
        QCOMPARE((*point.MonteCarlo)[r].MeanPercent, compared[r].MeanPercent);
        QCOMPARE((*point.MonteCarlo)[r].SigmaPercent, compared[r].SigmaPercent);
        QCOMPARE((*point.MonteCarlo)[r].Z, compared[r].Z);
      }
      // What is drawn is exactly those numbers.
      for (const auto* curves : {&plot->speciesCurves, &plot->branchCurves}) {
        for (const TitrationPlot::Curve& curve : *curves) {
          const auto& row = compared[static_cast<std::size_t>(curve.row)];
          QCOMPARE(Points(curve.points).at(static_cast<int>(p)), QPointF(point.ElectronsValue, row.MeanPercent));
          QCOMPARE(Errors(curve.sigmas).at(static_cast<int>(p)), row.SigmaPercent);
        }
      }
    }
    // The exported data are the command's bytes for the same parameters.
    QTemporaryDir folder;
    const QString exported = folder.filePath(QStringLiteral("titration.csv"));
    window.dataDialog = [&exported](QWidget*) { return exported; };
    window.exportDataAction->trigger();
    QProcess command;
    command.start(QStringLiteral(MVSIM_BATCH),
                  {"sweep", "--molecules", "500", "--branches", "2", "--units", "2", "--samples", "3",
                   "--electrons-from", "0.5", "--electrons-to", "3.5", "--steps", "5", "--quiet"});
    QVERIFY(command.waitForFinished(60000));
    QCOMPARE(command.exitCode(), 0);
    const QByteArray expected = command.readAllStandardOutput();
    QVERIFY(expected.startsWith("electrons,species,"));
    QCOMPARE(ReadAll(exported), expected);
    window.close();
  }

  void cancelKeepsTheShownPointsAndDrawsNothingHalf() {
    Fixture fixture;
    SpeciationWindow& window = fixture.window;
    window.Open();
    SetTitration(window, 200000, 2, 2, "0", "4", 41, 3);
    window.drawButton->click();
    QTRY_VERIFY_WITH_TIMEOUT(window.ShownTitration().Points[0].MonteCarlo.has_value(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(window.TitrationProgress() != nullptr && window.TitrationProgress()->isVisible(), 5000);
    QTest::keyClick(window.TitrationProgress(), Qt::Key_Escape);
    // The points running when Cancel came stop within their run.
    QTRY_VERIFY_WITH_TIMEOUT(!window.TitrationRunning(), 5000);
    QVERIFY(window.TitrationProgress() == nullptr);
    QVERIFY(window.drawButton->isEnabled());
    auto computed = [&window] {
      const auto& points = window.ShownTitration().Points;
      return static_cast<int>(std::count_if(points.begin(), points.end(), [](const auto& p) { return p.MonteCarlo.has_value(); }));
    };
    const int shown = computed();
    QVERIFY(shown >= 1 && shown < 41);
    QTest::qWait(1500);
    QCOMPARE(computed(), shown);
    // Every curve holds exactly the computed points, each with its error bar.
    for (const TitrationPlot::Curve& curve : window.titrationPlot->speciesCurves) {
      QCOMPARE(curve.points->dataCount(), shown);
      QCOMPARE(curve.sigmas->dataCount(), shown);
      QCOMPARE(curve.theory->dataCount(), 41);
    }
    // The points computed so far are the first ones, as an uninterrupted titration has them.
    for (int p = 0; p < shown; ++p) QVERIFY(window.ShownTitration().Points[static_cast<std::size_t>(p)].MonteCarlo);
    window.close();
  }

  void exportsPicturesAndData() {
    BoxAnswerer answerer;
    Fixture fixture;
    SpeciationWindow& window = fixture.window;
    mvsim::ui::testing::NullView view;
    mvsim::ApplyMonteCarlo(fixture.state, mvsim::ParametersFor(10000, 2, 2, "2.2", 3), view);
    window.show();
    window.Open();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTemporaryDir folder;
    const QString png = folder.filePath(QStringLiteral("series.png"));
    const QString pdf = folder.filePath(QStringLiteral("titration.pdf"));
    window.pictureDialog = [&png](QWidget*) { return SpeciationWindow::PictureChoice{png, false, 192}; };
    window.exportPictureAction->trigger();
    QImage image;
    QVERIFY(image.loadFromData(ReadAll(png), "PNG"));
    QVERIFY(ReadAll(png).startsWith("\x89PNG\r\n\x1a\n"));
    QCOMPARE(image.width(), window.seriesPlot->width() * 2);
    int differing = 0;
    for (int y = 0; y < image.height(); y += 7) {
      for (int x = 0; x < image.width(); x += 7) differing += image.pixel(x, y) != image.pixel(0, 0) ? 1 : 0;
    }
    QVERIFY(differing > 100);

    window.tabs->setCurrentWidget(window.titrationTab);
    window.pictureDialog = [&pdf](QWidget*) { return SpeciationWindow::PictureChoice{pdf, true, 300}; };
    window.exportPictureAction->trigger();
    const QByteArray pdfBytes = ReadAll(pdf);
    QVERIFY(pdfBytes.startsWith("%PDF-"));
    QVERIFY(pdfBytes.trimmed().endsWith("%%EOF"));
    QVERIFY(pdfBytes.size() > 5000);

    // Data: the series table, then the titration in the sweep's columns.
    const QString seriesCsv = folder.filePath(QStringLiteral("series.csv"));
    window.tabs->setCurrentWidget(window.seriesTab);
    window.dataDialog = [&seriesCsv](QWidget*) { return seriesCsv; };
    window.exportDataAction->trigger();
    QCOMPARE(ReadAll(seriesCsv), QByteArray::fromStdString(mvsim::SeriesCsv(window.seriesModel->Rows())));
    QVERIFY(ReadAll(seriesCsv).startsWith("species,mean_percent,sigma_percent,expected_percent,"));

    // A folder that does not exist: the error box, and nothing else changes.
    window.dataDialog = [&folder](QWidget*) { return folder.filePath(QStringLiteral("missing/x.csv")); };
    window.exportDataAction->trigger();
    QTRY_COMPARE(answerer.seen.size(), 1);
    QCOMPARE(answerer.seen[0].icon, QMessageBox::Critical);
    // A cancelled dialog writes nothing.
    window.dataDialog = [](QWidget*) { return QString(); };
    window.exportDataAction->trigger();
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files).size(), 3);
    window.close();
  }

  void theMainWindowAndTheMonteCarloWindowOpenItAndASeriesUpdatesIt() {
    mvsim::ui::testing::Program program;
    QVERIFY(program.ShowMainWindow());
    mvsim::ui::MainWindow& main = *program.mainWindow;
    SpeciationWindow& window = *program.speciationWindow;
    // The button sits in free room: it covers no other control of the main window.
    QCOMPARE(main.speciationButton->text(), QStringLiteral("Speciation curves..."));
    for (QWidget* control : main.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
      if (control == main.speciationButton) continue;
      QVERIFY2(!control->geometry().intersects(main.speciationButton->geometry()), qPrintable(control->objectName()));
    }
    QVERIFY(main.rect().contains(main.speciationButton->geometry()));

    mvsim::ui::testing::TypeInto(main.moleculesField, QStringLiteral("2000"));
    mvsim::ui::testing::TypeInto(main.branchesField, QStringLiteral("3"));
    mvsim::ui::testing::TypeInto(main.unitsField, QStringLiteral("4"));
    QTest::mouseClick(main.speciationButton, Qt::LeftButton);
    QVERIFY(window.isVisible());
    QCOMPARE(window.moleculesField->value(), 2000);
    QCOMPARE(window.branchesField->value(), 3);
    QCOMPARE(window.unitsField->value(), 4);
    QVERIFY(!window.tabs->isTabVisible(window.tabs->indexOf(window.seriesTab)));

    // A series from the main window reaches the open speciation window.
    QTest::mouseClick(main.monteCarloButton, Qt::LeftButton);
    // While the series writes its tables, nothing opens a view of them.
    QVERIFY(!main.speciationButton->isEnabled());
    QVERIFY(!program.monteCarloWindow->plotAction->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(program.monteCarloWindow->isVisible(), 60000);
    QVERIFY(main.speciationButton->isEnabled());
    QVERIFY(program.monteCarloWindow->plotAction->isEnabled());
    QVERIFY(window.tabs->isTabVisible(window.tabs->indexOf(window.seriesTab)));
    QCOMPARE(window.seriesModel->rowCount(), 16);
    QCOMPARE(window.seriesModel->Rows()[3].MeanPercent, program.state.SeriesStatistics[3].Mean);

    window.tabs->setCurrentWidget(window.titrationTab);
    program.monteCarloWindow->plotAction->trigger();
    QCOMPARE(window.tabs->currentWidget(), window.seriesTab);
    window.close();
  }

  // The goals are 300 ms to open and 100 ms to redraw a 41-point, 121-species titration; the bounds
  // here are generous because the machines that run the tests are shared. The figures are printed.
  void opensAndRedrawsQuickly() {
    mvsim::SimulationState state;
    QElapsedTimer clock;
    clock.start();
    SpeciationWindow window(state, [] { return mvsim::ParametersFor(10000, 12, 10, "2.2", 3); });
    window.Open();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const qint64 openMs = clock.elapsed();
    clock.restart();
    window.DrawTitration();
    const qint64 theoryAndRedrawMs = clock.elapsed();
    clock.restart();
    window.titrationPlot->ShowTitration(window.ShownTitration());
    window.titrationPlot->replot(QCustomPlot::rpImmediateRefresh);
    const qint64 redrawMs = clock.elapsed();
    qInfo("open: %lld ms; 41 points x 121 species: theory and redraw %lld ms, redraw %lld ms", openMs,
          theoryAndRedrawMs, redrawMs);
    QVERIFY(openMs < 3000);
    QVERIFY(redrawMs < 1000);
    window.close();
  }
};

MVSIM_UI_TEST_MAIN(SpeciationWindowTest)
#include "SpeciationWindowTest.moc"
