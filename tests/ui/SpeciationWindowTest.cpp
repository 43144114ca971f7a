// SPDX-License-Identifier: GPL-3.0-or-later
// The speciation window: the series chart and its table, the titration curves and colour map, the
// Monte Carlo points on the worker thread, cancelling them, and the exports.
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <latch>
#include <optional>
#include <string>
#include <thread>

#include <qcustomplot.h>

#include "UiTestSupport.h"
#include "core/MonteCarlo.h"
#include "core/Reduction.h"
#include "core/random/SourceRule.h"
#include "core/sweep/Titration.h"
#include "core/sweep/TitrationSweep.h"
#include "core/theory/Quantities.h"
#include "core/theory/Theory.h"
#include "files/QuantityTable.h"
#include "files/SpeciationCsv.h"
#include "ui/MainWindow.h"
#include "ui/MonteCarloWindow.h"
#include "ui/SpeciationWindow.h"
#include "ui/actions/ActionRunner.h"
#include "ui/actions/ProgressDialog.h"
#include "ui/speciation/Captions.h"
#include "ui/speciation/PictureExport.h"
#include "ui/speciation/PlotStyle.h"
#include "ui/speciation/QuantityPlot.h"
#include "ui/speciation/QuantityTitles.h"
#include "ui/speciation/SeriesPlot.h"
#include "ui/speciation/SeriesTableModel.h"
#include "ui/speciation/TitrationPlot.h"
#include "ui/widgets/SpinEdit.h"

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
  const auto measured = mvsim::theory::MeasuredQuantities(state.seriesCounts, parameters.shape);
  std::vector<mvsim::RowStatistics> rows = state.seriesStatistics;
  for (std::size_t r = 0; r < rows.size(); ++r) rows[r] = {rows[r].label, measured[r].mean, measured[r].sigma};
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

// The Monte Carlo points of a titration, held once the first point has been told until the user
// cancels: however fast the machine, the titration is still running when the test looks at its
// progress dialog and presses Cancel.
struct HeldAfterFirstPoint : mvsim::ActionMonitor {
  explicit HeldAfterFirstPoint(mvsim::ActionMonitor& inner) : monitor(inner) {}
  void Report(const mvsim::ActionProgress& progress) override { monitor.Report(progress); }
  bool StopRequested() override {
    if (!pointTold.load()) return monitor.StopRequested();
    // Waits for the Cancel, the event the test causes, not for a time; the pause only leaves the
    // processor to the window's thread meanwhile.
    while (!monitor.StopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
  }
  mvsim::ActionMonitor& monitor;
  std::atomic<bool> pointTold{false};
};

std::optional<std::string> SweepHeldAfterFirstPoint(const mvsim::sweep::SweepRequest& request,
                                                    mvsim::ActionMonitor& monitor,
                                                    const mvsim::sweep::PointFinished& pointFinished) {
  HeldAfterFirstPoint held(monitor);
  return mvsim::sweep::RunTitrationSweep(request, held,
                                         [&held, &pointFinished](std::size_t point, mvsim::sweep::PointResult result) {
                                           pointFinished(point, std::move(result));
                                           held.pointTold = true;
                                         });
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

// The window shown on screen at its default size, its plots laid out.
bool ShowAndLayOut(SpeciationWindow& window) {
  window.show();
  window.Open();
  if (!QTest::qWaitForWindowExposed(&window)) return false;
  window.titrationPlot->replot();
  window.seriesPlot->replot();
  return true;
}

// Whether every line of a caption fits the width of its place over the charts.
bool CaptionFits(QCPTextElement* caption) {
  const QRect text = QFontMetrics(caption->font()).boundingRect(QRect(), Qt::AlignCenter, caption->text());
  return caption->rect().width() >= text.width();
}

// Moves the mouse pointer, no button held, over `plot` at `position`.
void Hover(QWidget* plot, QPointF position) {
  QMouseEvent move(QEvent::MouseMove, position, plot->mapToGlobal(position), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(plot, &move);
}

// The random source the windows name for a reduction of `electrons` per molecule, as the rule says.
QString RuleSource(int molecules, int sitesPerMolecule, const std::string& electrons) {
  const auto kind =
      mvsim::random::ChooseRandomSource(mvsim::random::RandomSourceChoice::kAuto, molecules, sitesPerMolecule,
                                        mvsim::ReductionTarget(mvsim::ParseReal(electrons), molecules));
  return QString::fromStdString(mvsim::random::RandomSourceCaption(kind, 0));
}

// A PDF's document information entry `key` ("Title", "Creator"), as Qt writes it: a literal string,
// in UTF-16 with a byte order mark when it is not plain ASCII.
QString PdfInfo(const QByteArray& pdf, const QByteArray& key) {
  const qsizetype at = pdf.indexOf("/" + key + " (");
  if (at < 0) return QStringLiteral("<no %1>").arg(QString::fromLatin1(key));
  QByteArray raw;
  for (qsizetype i = at + key.size() + 3; i < pdf.size() && pdf[i] != ')'; ++i) {
    if (pdf[i] == '\\' && i + 1 < pdf.size()) ++i;
    raw.append(pdf[i]);
  }
  if (raw.startsWith("\xfe\xff")) {
    QString text;
    for (qsizetype i = 2; i + 1 < raw.size(); i += 2) {
      text.append(QChar(
          static_cast<char16_t>((static_cast<unsigned char>(raw[i]) << 8) | static_cast<unsigned char>(raw[i + 1]))));
    }
    return text;
  }
  return QString::fromLatin1(raw);
}

// A monitor that tells how far a picture has come and asks it to stop once it has drawn `stopAfter` parts.
class PictureProgress : public mvsim::ActionMonitor {
 public:
  explicit PictureProgress(int stopAfter) : stopAfter_(stopAfter) {}
  void Report(const mvsim::ActionProgress& progress) override {
    told.append({progress.running.front().run, progress.running.front().runs});
  }
  bool StopRequested() override { return told.size() > stopAfter_; }
  QList<QPair<int, int>> told;

 private:
  int stopAfter_;
};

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
    // A legend entry per species, after the two that say what a line and a point are.
    QCOMPARE(plot->legend->itemCount(), 2 + 13);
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
    QCOMPARE(titration.points.size(), std::size_t{11});
    TitrationPlot* plot = window.titrationPlot;
    QCOMPARE(plot->speciesCurves.size(), std::size_t{7});
    for (std::size_t p = 0; p < titration.points.size(); ++p) {
      const std::string text = mvsim::FormatReal(0.5L + static_cast<long double>(p) * 5.0L / 10.0L);
      QCOMPARE(titration.points[p].electrons, text);
      const mvsim::theory::Expectation expected = mvsim::theory::ExpectedAbundances({1000, 2, 3}, text);
      for (const auto* curves : {&plot->speciesCurves, &plot->branchCurves}) {
        for (const TitrationPlot::Curve& curve : *curves) {
          const QPointF drawn = Points(curve.theory).at(static_cast<int>(p));
          QCOMPARE(drawn.x(), static_cast<double>(mvsim::ParseReal(text)));
          QCOMPARE(drawn.y(), expected.rows[static_cast<std::size_t>(curve.row)].expectedPercent);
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
    const std::size_t shownPoints = window.ShownTitration().points.size();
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
    QCOMPARE(window.ShownTitration().points.size(), shownPoints);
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
    QCOMPARE(window.ShownTitration().points[1].electrons, std::string("1"));
    QCOMPARE(window.ShownTitration().points[2].electrons, std::string("1,5"));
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
    const auto& series = fixture.state.seriesStatistics;
    const auto expected = mvsim::theory::ExpectedAbundances({10000, 2, 2}, "2.2");
    const auto& plot = *window.seriesPlot;
    const QVector<QPointF> means = Points(plot.species.means);
    const QVector<double> sigmas = Errors(plot.species.sigmas);
    const QVector<QPointF> markers = Points(plot.species.expected);
    QCOMPARE(means.size(), 5);
    for (int k = 0; k < 5; ++k) {
      QCOMPARE(means[k], QPointF(k, series[static_cast<std::size_t>(k)].mean));
      QCOMPARE(sigmas[k], series[static_cast<std::size_t>(k)].sigma);
      QCOMPARE(markers[k].y(), expected.rows[static_cast<std::size_t>(k)].expectedPercent);
    }
    const QVector<QPointF> branchMeans = Points(plot.branches.means);
    QCOMPARE(branchMeans.size(), 3);
    for (int i = 0; i < 3; ++i) {
      QCOMPARE(branchMeans[i].y(), series[static_cast<std::size_t>(5 + i)].mean);
      QCOMPARE(Errors(plot.branches.sigmas)[i], series[static_cast<std::size_t>(5 + i)].sigma);
      QCOMPARE(Points(plot.branches.expected)[i].y(), expected.rows[static_cast<std::size_t>(5 + i)].expectedPercent);
    }
    // The table holds the numbers themselves (never the eight-character cuts) and shows them in full.
    const SeriesTableModel& model = *window.seriesModel;
    const auto compared = mvsim::theory::Compare(series, expected, 3);
    QCOMPARE(model.rowCount(), 8);
    for (int r = 0; r < 8; ++r) {
      const auto& row = compared[static_cast<std::size_t>(r)];
      QCOMPARE(model.index(r, SeriesTableModel::kSpecies).data().toString(), QString::fromStdString(row.label));
      QCOMPARE(model.index(r, SeriesTableModel::kMean).data(SeriesTableModel::kValueRole).toDouble(), row.meanPercent);
      QCOMPARE(model.index(r, SeriesTableModel::kSigma).data(SeriesTableModel::kValueRole).toDouble(),
               row.sigmaPercent);
      QCOMPARE(model.index(r, SeriesTableModel::kExpected).data(SeriesTableModel::kValueRole).toDouble(),
               row.expectedPercent);
      QCOMPARE(model.index(r, SeriesTableModel::kExpectedSigma).data(SeriesTableModel::kValueRole).toDouble(),
               row.expectedSigmaPercent);
      QCOMPARE(model.index(r, SeriesTableModel::kZ).data(SeriesTableModel::kValueRole).isValid(), row.z.has_value());
      QCOMPARE(model.index(r, SeriesTableModel::kMean).data().toString(),
               QString::fromStdString(mvsim::FormatReal(row.meanPercent)));
    }
    // "Non-reduced MV2+" is exact: no spread, so no z.
    QCOMPARE(model.index(5, SeriesTableModel::kZ).data().toString(), QString());
    QCOMPARE(model.index(1, SeriesTableModel::kMean).data().toString(), QStringLiteral("19.9133333333333"));

    // A new series with other parameters replaces the picture and the table.
    mvsim::ApplyMonteCarlo(fixture.state, mvsim::ParametersFor(2000, 1, 3, "1.5", 4), view);
    window.ShowLastSeries();
    QCOMPARE(plot.species.means->dataCount(), 4);
    QCOMPARE(model.rowCount(), 7);
    QCOMPARE(Points(plot.species.means)[2].y(), fixture.state.seriesStatistics[2].mean);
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
    const auto& points = window.ShownTitration().points;
    for (int column : {0, 7, 40}) {
      for (int k : {0, 1, 33, 120}) {
        QCOMPARE(cells->cell(column, k),
                 points[static_cast<std::size_t>(column)].theory.rows[static_cast<std::size_t>(k)].expectedPercent);
      }
    }
    QVERIFY(plot->speciesCurves.empty());
    QCOMPARE(plot->branchCurves.size(), std::size_t{3});

    window.chosenSpeciesField->setText(QStringLiteral("0, 60 120"));
    window.ShowCurvesForChosenSpecies();
    QVERIFY(!plot->ShowsColourMap());
    QCOMPARE(plot->speciesCurves.size(), std::size_t{3});
    QCOMPARE(plot->speciesCurves[1].row, 60);
    QCOMPARE(Points(plot->speciesCurves[1].theory).at(20).y(), points[20].theory.rows[60].expectedPercent);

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
      const auto& point = titration.points[p];
      QVERIFY(point.monteCarlo.has_value());
      // Each point is the series `mvsim-batch compare` runs: a fresh start with that TN_Rad.
      const auto series = FreshSeries(mvsim::ParametersFor(500, 2, 2, point.electrons, 3));
      const auto compared = mvsim::theory::Compare(series, point.theory, 3);
      for (std::size_t r = 0; r < compared.size(); ++r) {
        QCOMPARE((*point.monteCarlo)[r].meanPercent, compared[r].meanPercent);
        QCOMPARE((*point.monteCarlo)[r].sigmaPercent, compared[r].sigmaPercent);
        QCOMPARE((*point.monteCarlo)[r].z, compared[r].z);
      }
      // What is drawn is exactly those numbers.
      for (const auto* curves : {&plot->speciesCurves, &plot->branchCurves}) {
        for (const TitrationPlot::Curve& curve : *curves) {
          const auto& row = compared[static_cast<std::size_t>(curve.row)];
          QCOMPARE(Points(curve.points).at(static_cast<int>(p)), QPointF(point.electronsValue, row.meanPercent));
          QCOMPARE(Errors(curve.sigmas).at(static_cast<int>(p)), row.sigmaPercent);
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
    window.sweepPoints = SweepHeldAfterFirstPoint;
    window.drawButton->click();
    QTRY_VERIFY_WITH_TIMEOUT(window.ShownTitration().points[0].monteCarlo.has_value(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(window.TitrationProgress() != nullptr && window.TitrationProgress()->isVisible(), 5000);
    QTest::keyClick(window.TitrationProgress(), Qt::Key_Escape);
    // The points running when Cancel came stop within their run.
    QTRY_VERIFY_WITH_TIMEOUT(!window.TitrationRunning(), 5000);
    QVERIFY(window.TitrationProgress() == nullptr);
    QVERIFY(window.drawButton->isEnabled());
    auto computed = [&window] {
      const auto& points = window.ShownTitration().points;
      return static_cast<int>(
          std::count_if(points.begin(), points.end(), [](const auto& p) { return p.monteCarlo.has_value(); }));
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
    for (int p = 0; p < shown; ++p) QVERIFY(window.ShownTitration().points[static_cast<std::size_t>(p)].monteCarlo);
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
    QTRY_VERIFY_WITH_TIMEOUT(!window.PictureExportRunning(), 60000);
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
    const mvsim::files::SeriesCsvParameters named{
        "2.2",
        3,
        {10000, 2, 2},
        std::string(mvsim::random::RandomSourceKeyword(
            mvsim::random::ChooseRandomSource(mvsim::random::RandomSourceChoice::kAuto, 10000, 4, 22000)))};
    QCOMPARE(ReadAll(seriesCsv), QByteArray::fromStdString(mvsim::files::SeriesCsv(fixture.state.seriesCounts, named)));
    QVERIFY(ReadAll(seriesCsv).startsWith("species,mean_percent,sigma_percent,expected_percent,"));
    // Every row holds the numbers `mvsim-batch compare` prints for the same fresh-start series.
    QProcess compare;
    compare.start(QStringLiteral(MVSIM_BATCH), {"compare", "--molecules", "10000", "--branches", "2", "--units", "2",
                                                "--electrons", "2.2", "--samples", "3", "--format", "csv"});
    QVERIFY(compare.waitForFinished(60000));
    QCOMPARE(compare.exitCode(), 0);
    const QList<QByteArray> compared = compare.readAllStandardOutput().trimmed().split('\n');
    const QList<QByteArray> exported = ReadAll(seriesCsv).trimmed().split('\n');
    QCOMPARE(exported.size(), compared.size());
    for (qsizetype i = 1; i < exported.size(); ++i) {
      // species .. z, the parameters and random_source, then quantity .. seed and unit.
      const QList<QByteArray> f = exported[i].split(',');
      QCOMPARE(f.size(), 18);
      const QByteArray asCompared =
          QList<QByteArray>{f[0], f[1], f[2], f[3], f[4], f[5], f[12], f[13], f[14], f[15], f[16], f[11], f[17]}.join(
              ',');
      QCOMPARE(asCompared, compared[i]);
    }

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
    QCOMPARE(window.seriesModel->Rows()[3].meanPercent, program.state.seriesStatistics[3].mean);

    window.tabs->setCurrentWidget(window.titrationTab);
    program.monteCarloWindow->plotAction->trigger();
    QCOMPARE(window.tabs->currentWidget(), window.seriesTab);
    window.close();
  }

  // A chart never shows other parameters than its fields without saying so: any field changed
  // after a titration was drawn marks the chart until Draw, and the caption keeps naming what is
  // drawn.
  void aChangedFieldMarksTheChartUntilDraw_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("drawn");
    QTest::newRow("N") << "moleculesField"
                       << "2000"
                       << "N = 2000,";
    QTest::newRow("B") << "branchesField"
                       << "4"
                       << "B = 4,";
    QTest::newRow("V") << "unitsField"
                       << "3"
                       << "V = 3,";
    QTest::newRow("from") << "fromField"
                          << "1"
                          << "TN_Rad 1 .. 12";
    QTest::newRow("to") << "toField"
                        << "6"
                        << "TN_Rad 0 .. 6";
    QTest::newRow("points") << "stepsField"
                            << "11"
                            << "in 11 points";
    QTest::newRow("M") << "samplesField"
                       << "0"
                       << "M = 0";
  }
  void aChangedFieldMarksTheChartUntilDraw() {
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, drawn);
    Fixture fixture(mvsim::ParametersFor(1000, 3, 4, "2.2", 3));
    SpeciationWindow& window = fixture.window;
    window.show();
    window.Open();
    window.samplesField->setValue(3);
    QVERIFY(!window.staleNotice->isVisible());
    const QString before = window.titrationPlot->caption->text();
    QVERIFY2(before.startsWith(QStringLiteral("N = 1000, B = 3, V = 4, TN_Rad 0 .. 12 in 41 points")),
             qPrintable(before));
    if (auto* spin = window.findChild<QSpinBox*>(field)) spin->setValue(value.toInt());
    if (auto* text = window.findChild<QLineEdit*>(field)) mvsim::ui::testing::TypeInto(text, value);
    QVERIFY(window.TitrationIsStale());
    QVERIFY(window.staleNotice->isVisible());
    QCOMPARE(window.titrationPlot->caption->text(), before);
    // Draw shows the fields; a series of M = 0 is the theory alone, so nothing runs for long.
    window.samplesField->setValue(0);
    window.drawButton->click();
    QTRY_VERIFY_WITH_TIMEOUT(!window.TitrationRunning(), 60000);
    QVERIFY(!window.staleNotice->isVisible());
    QVERIFY2(window.titrationPlot->caption->text().contains(drawn), qPrintable(window.titrationPlot->caption->text()));
    window.close();
  }

  // The caption of every chart names N, B, V, M, TN_Rad or its range and the random source, as the
  // rule chooses it; exported pictures carry it in the picture and as their title.
  void everyChartAndPictureSaysWhatItShows() {
    Fixture fixture;
    SpeciationWindow& window = fixture.window;
    mvsim::ui::testing::NullView view;
    mvsim::ApplyMonteCarlo(fixture.state, mvsim::ParametersFor(10000, 2, 2, "2.2", 3), view);
    QVERIFY(ShowAndLayOut(window));
    const QString seriesCaption = window.seriesPlot->caption->text();
    QCOMPARE(seriesCaption,
             QStringLiteral("Last series: N = 10000, B = 2, V = 2, TN_Rad = 2.2, M = 3 runs, random source: ") +
                 RuleSource(10000, 4, "2.2"));
    // The caption is part of the picture: it has its place in the plot's layout, above the charts.
    QVERIFY(window.seriesPlot->caption->outerRect().height() > 0);
    QVERIFY(window.seriesPlot->caption->outerRect().bottom() <= window.seriesPlot->species.axes->outerRect().top());

    SetTitration(window, 500, 2, 2, "0.5", "3.5", 5, 3);
    window.drawButton->click();
    QTRY_VERIFY_WITH_TIMEOUT(!window.TitrationRunning(), 60000);
    const QString caption = window.titrationPlot->caption->text();
    QVERIFY2(caption.startsWith(QStringLiteral("N = 500, B = 2, V = 2, TN_Rad 0.5 .. 3.5 in 5 points\n")),
             qPrintable(caption));
    QVERIFY2(caption.contains(QStringLiteral("M = 3 runs per point")), qPrintable(caption));
    QVERIFY2(!caption.contains(QStringLiteral("computed")), qPrintable(caption));
    QSet<QString> sources;
    for (const auto& point : window.ShownTitration().points) sources.insert(RuleSource(500, 4, point.electrons));
    for (const QString& source : sources) QVERIFY2(caption.contains(source), qPrintable(caption));
    QVERIFY(window.titrationPlot->caption->outerRect().bottom() <=
            window.titrationPlot->speciesAxes->outerRect().top());
    // Every line of it fits over the chart at the window's default width.
    QVERIFY(CaptionFits(window.titrationPlot->caption));

    QTemporaryDir folder;
    const QString png = folder.filePath(QStringLiteral("titration.png"));
    const QString pdf = folder.filePath(QStringLiteral("titration.pdf"));
    window.tabs->setCurrentWidget(window.titrationTab);
    window.pictureDialog = [&png](QWidget*) { return SpeciationWindow::PictureChoice{png, false, 96}; };
    window.exportPictureAction->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!window.PictureExportRunning(), 60000);
    QImage image;
    QVERIFY(image.loadFromData(ReadAll(png), "PNG"));
    QString oneLine = caption;
    oneLine.replace(QLatin1Char('\n'), QStringLiteral("; "));
    QCOMPARE(image.text(QStringLiteral("Title")), oneLine);
    QVERIFY(image.text(QStringLiteral("Software")).startsWith(QStringLiteral("mvsim")));
    window.pictureDialog = [&pdf](QWidget*) { return SpeciationWindow::PictureChoice{pdf, true, 300}; };
    window.exportPictureAction->trigger();
    const QByteArray pdfBytes = ReadAll(pdf);
    QCOMPARE(PdfInfo(pdfBytes, "Title"), oneLine);
    QVERIFY(PdfInfo(pdfBytes, "Creator").startsWith(QStringLiteral("mvsim")));

    // The series data name the same parameters on every row.
    const QString csv = folder.filePath(QStringLiteral("series.csv"));
    window.tabs->setCurrentWidget(window.seriesTab);
    window.dataDialog = [&csv](QWidget*) { return csv; };
    window.exportDataAction->trigger();
    const QList<QByteArray> lines = ReadAll(csv).trimmed().split('\n');
    // The 8 rows of the run table, then branches by 0 .. 2 radicals, molecules by 0 .. 2 unpaired spins
    // and their mean, by 0 .. 2 radical pairs and their mean.
    QCOMPARE(lines.size(), 1 + 8 + 11);
    QCOMPARE(lines[0], QByteArray("species,mean_percent,sigma_percent,expected_percent,expected_sigma_percent,z,"
                                  "electrons,samples,molecules,branches,units,random_source,"
                                  "quantity,denominator,class,sem,seed,unit"));
    const QByteArray keyword =
        QByteArray::fromStdString(std::string(mvsim::random::RandomSourceKeyword(mvsim::random::ChooseRandomSource(
            mvsim::random::RandomSourceChoice::kAuto, 10000, 4, mvsim::ReductionTarget(2.2L, 10000)))));
    for (qsizetype i = 1; i < lines.size(); ++i) {
      QVERIFY2(lines[i].contains(",2.2,3,10000,2,2," + keyword + ','), lines[i].constData());
      QVERIFY2(lines[i].endsWith(",0,percent") || lines[i].endsWith(",0,per_molecule"), lines[i].constData());
    }
    window.close();
  }

  // Where the points of a titration use different random sources, the caption names each with the
  // TN_Rad it covers; wherever the rule puts its boundary, the caption follows it.
  void aTitrationNamesEverySourceItsPointsUse() {
    mvsim::sweep::TitrationSettings settings;
    settings.shape.molecules = 100000;
    settings.shape.branches = 12;
    settings.shape.units = 10;
    settings.from = "0";
    settings.to = "120";
    settings.steps = 41;
    settings.samples = 3;
    const auto theory = mvsim::sweep::TheoryOfTitration(settings);
    QVERIFY(theory.result.has_value());
    const QString caption = mvsim::ui::speciation::TitrationCaption(*theory.result);
    QStringList expected;
    QString previous;
    QString first;
    QString last;
    auto close = [&] {
      if (previous.isEmpty()) return;
      expected.append(previous + QStringLiteral(" for TN_Rad ") +
                      (first == last ? first : first + QStringLiteral(" .. ") + last));
    };
    for (const auto& point : theory.result->points) {
      const QString source = RuleSource(100000, 120, point.electrons);
      const QString electrons = QString::fromStdString(point.electrons);
      if (source != previous) {
        close();
        previous = source;
        first = electrons;
      }
      last = electrons;
    }
    close();
    const QString named = expected.size() == 1
                              ? QStringLiteral("Random source: ") + previous
                              : QStringLiteral("Random sources: ") + expected.join(QStringLiteral("; "));
    QVERIFY2(caption.endsWith(QStringLiteral(" (0 of 41 points computed)\n") + named), qPrintable(caption));
  }

  // After the colour map, curves for chosen k read their abundances in plain numbers again, and
  // back.
  void axisNumbersStayRightAfterEverySwitchOfView() {
    Fixture fixture(mvsim::ParametersFor(10000, 12, 10, "2.2", 3));
    SpeciationWindow& window = fixture.window;
    QVERIFY(ShowAndLayOut(window));
    TitrationPlot* plot = window.titrationPlot;
    QCPAxis* left = plot->speciesAxes->axis(QCPAxis::atLeft);
    auto labels = [&] {
      plot->replot();
      return left->tickVectorLabels();
    };
    auto plainNumbers = [](const QVector<QString>& texts, bool whole) {
      if (texts.size() < 3) return false;
      for (const QString& text : texts) {
        bool isNumber = false;
        text.toDouble(&isNumber);
        if (!isNumber || text.contains(QLatin1Char('e')) || (whole && text.contains(QLatin1Char('.')))) return false;
      }
      return true;
    };
    QVERIFY(plot->ShowsColourMap());
    QVERIFY2(plainNumbers(labels(), true), qPrintable(QStringList(labels().toList()).join(' ')));
    window.chosenSpeciesField->setText(QStringLiteral("0, 10, 60"));
    window.ShowCurvesForChosenSpecies();
    QVERIFY(!plot->ShowsColourMap());
    QVERIFY2(plainNumbers(labels(), false), qPrintable(QStringList(labels().toList()).join(' ')));
    QVERIFY(labels().contains(QStringLiteral("100")) || labels().contains(QStringLiteral("80")) ||
            labels().contains(QStringLiteral("20")));
    window.chosenSpeciesField->clear();
    window.ShowCurvesForChosenSpecies();
    QVERIFY2(plainNumbers(labels(), true), qPrintable(QStringList(labels().toList()).join(' ')));
    window.close();
  }

  // At the default width, with 13 species, both legends lie whole inside the plot, every entry in
  // full, and the first entries say what a line and a point with bars are.
  void theLegendIsWholeAndExplainsTheMarks() {
    Fixture fixture(mvsim::ParametersFor(10000, 3, 4, "2.2", 3));
    SpeciationWindow& window = fixture.window;
    QVERIFY(ShowAndLayOut(window));
    TitrationPlot* plot = window.titrationPlot;
    QCOMPARE(plot->speciesCurves.size(), std::size_t{13});
    QVERIFY(CaptionFits(plot->caption));
    const QImage picture = plot->toPixmap().toImage();
    for (QCPLegend* legend : {plot->legend, plot->branchLegend}) {
      // The border's right line lies one pixel beyond the rectangle; it must be inside the plot, and
      // drawn.
      const QRect frame = legend->outerRect();
      const int borderX = frame.x() + frame.width();
      QVERIFY2(borderX < plot->width(),
               qPrintable(QStringLiteral("border at %1 of %2").arg(borderX).arg(plot->width())));
      QVERIFY(qGray(picture.pixel(borderX, frame.center().y())) < 128 ||
              qGray(picture.pixel(borderX - 1, frame.center().y())) < 128);
      for (int i = 0; i < legend->itemCount(); ++i) {
        QCPAbstractLegendItem* item = legend->item(i);
        QVERIFY(legend->rect().contains(item->outerRect()));
        QVERIFY(item->outerRect().width() >= item->minimumOuterSizeHint().width());
        // One line each: QCustomPlot gives an entry the height of one line, whatever its text.
        auto* entry = qobject_cast<QCPPlottableLegendItem*>(item);
        QVERIFY(entry != nullptr && !entry->plottable()->name().contains(QLatin1Char('\n')));
      }
    }
    auto entry = [](QCPLegend* legend, int i) {
      auto* item = qobject_cast<QCPPlottableLegendItem*>(legend->item(i));
      return item != nullptr ? item->plottable()->name() : QString();
    };
    QCOMPARE(entry(plot->legend, 0), QStringLiteral("Line: exact theory"));
    QCOMPARE(entry(plot->legend, 1), QStringLiteral("Points with bars: Monte Carlo mean ± sigma of the runs"));
    QCOMPARE(plot->legend->itemCount(), 15);
    // The colour map has no legend of its own; the key goes with the branch chart's.
    window.branchesField->setValue(12);
    window.unitsField->setValue(10);
    window.drawButton->click();
    QVERIFY(plot->ShowsColourMap());
    QCOMPARE(entry(plot->branchLegend, 0), QStringLiteral("Line: exact theory"));
    window.close();
  }

  // A colour means one thing in the window: k in the species chart; the branch species are black,
  // told apart by their dashes, and the series chart uses neither.
  void noColourMeansTwoThings() {
    Fixture fixture(mvsim::ParametersFor(10000, 3, 4, "2.2", 3));
    SpeciationWindow& window = fixture.window;
    mvsim::ui::testing::NullView view;
    mvsim::ApplyMonteCarlo(fixture.state, mvsim::ParametersFor(1000, 3, 4, "2.2", 3), view);
    window.Open();
    TitrationPlot* plot = window.titrationPlot;
    QSet<QRgb> speciesColours;
    for (const TitrationPlot::Curve& curve : plot->speciesCurves)
      speciesColours.insert(curve.theory->pen().color().rgb());
    QCOMPARE(speciesColours.size(), 13);
    QSet<Qt::PenStyle> dashes;
    for (const TitrationPlot::Curve& curve : plot->branchCurves) {
      QVERIFY(!speciesColours.contains(curve.theory->pen().color().rgb()));
      QVERIFY(!speciesColours.contains(curve.points->scatterStyle().pen().color().rgb()));
      dashes.insert(curve.theory->pen().style());
    }
    QCOMPARE(dashes.size(), 3);
    const auto& series = window.seriesPlot->species;
    QVERIFY(!speciesColours.contains(series.means->brush().color().rgb()));
    QVERIFY(!speciesColours.contains(series.expected->scatterStyle().pen().color().rgb()));
    window.close();
  }

  // Hovering over a chart tells the TN_Rad and the value under the pointer and names the nearest
  // curve; over the series chart, the species of the bar.
  void hoveringShowsTheReadout() {
    Fixture fixture;
    SpeciationWindow& window = fixture.window;
    mvsim::ui::testing::NullView view;
    mvsim::ApplyMonteCarlo(fixture.state, mvsim::ParametersFor(10000, 2, 2, "2.2", 3), view);
    QVERIFY(ShowAndLayOut(window));
    window.tabs->setCurrentWidget(window.titrationTab);
    TitrationPlot* plot = window.titrationPlot;
    plot->replot();
    // On the theory curve of k = 2 at TN_Rad 2 (the point of the 41 at 2 exactly).
    const TitrationPlot::Curve& curve = plot->speciesCurves[2];
    const auto& point = window.ShownTitration().points[20];
    QCOMPARE(point.electrons, std::string("2"));
    const double value = point.theory.rows[2].expectedPercent;
    const QPointF at(plot->speciesAxes->axis(QCPAxis::atBottom)->coordToPixel(2.0),
                     plot->speciesAxes->axis(QCPAxis::atLeft)->coordToPixel(value));
    Hover(plot, at);
    const QString readout = window.titrationReadout->text();
    QVERIFY2(readout.startsWith(QStringLiteral("TN_Rad 2")), qPrintable(readout));
    QVERIFY2(readout.contains(
                 QStringLiteral("abundance ") +
                 mvsim::ui::speciation::ReadoutNumber(plot->speciesAxes->axis(QCPAxis::atLeft)->pixelToCoord(at.y()))),
             qPrintable(readout));
    QVERIFY2(readout.endsWith(QStringLiteral("nearest curve: ") + curve.theory->name()), qPrintable(readout));
    // The branch chart names its own curves.
    const TitrationPlot::Curve& branch = plot->branchCurves[1];
    const QPointF below(plot->branchAxes->axis(QCPAxis::atBottom)->coordToPixel(2.0),
                        plot->branchAxes->axis(QCPAxis::atLeft)->coordToPixel(point.theory.rows[6].expectedPercent));
    Hover(plot, below);
    QVERIFY2(window.titrationReadout->text().endsWith(QStringLiteral("nearest curve: ") + branch.theory->name()),
             qPrintable(window.titrationReadout->text()));

    window.tabs->setCurrentWidget(window.seriesTab);
    auto* series = window.seriesPlot;
    series->replot();
    const QPointF bar(series->species.axes->axis(QCPAxis::atBottom)->coordToPixel(1.0),
                      series->species.axes->axis(QCPAxis::atLeft)->coordToPixel(5.0));
    Hover(series, bar);
    const QString seriesReadout = window.seriesReadout->text();
    QVERIFY2(seriesReadout.contains(QString::fromStdString(window.seriesModel->Rows()[1].label)),
             qPrintable(seriesReadout));
    QVERIFY2(seriesReadout.startsWith(QStringLiteral("value 5 %")), qPrintable(seriesReadout));
    window.close();
  }

  // Zooming or panning either titration chart moves the other's TN_Rad axis with it.
  void theTitrationChartsShareTheirTNRadRange() {
    Fixture fixture;
    SpeciationWindow& window = fixture.window;
    QVERIFY(ShowAndLayOut(window));
    TitrationPlot* plot = window.titrationPlot;
    QCPAxis* top = plot->speciesAxes->axis(QCPAxis::atBottom);
    QCPAxis* bottom = plot->branchAxes->axis(QCPAxis::atBottom);
    const QCPRange whole = top->range();
    const QPoint centre = plot->speciesAxes->rect().center();
    QWheelEvent wheel(centre, plot->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(plot, &wheel);
    QVERIFY(top->range().size() < whole.size());
    QCOMPARE(bottom->range(), top->range());
    const QPoint lower = plot->branchAxes->rect().center();
    const QCPRange beforeDrag = bottom->range();
    QTest::mousePress(plot, Qt::LeftButton, {}, lower);
    const QPointF to = lower + QPoint(80, 0);
    QMouseEvent drag(QEvent::MouseMove, to, plot->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(plot, &drag);
    QTest::mouseRelease(plot, Qt::LeftButton, {}, to.toPoint());
    QVERIFY(bottom->range().lower < beforeDrag.lower);
    QCOMPARE(top->range(), bottom->range());
    window.close();
  }

  // During a titration the progress dialog tells the point and the run within it.
  void titrationProgressNamesThePointAndTheRun() {
    Fixture fixture;
    SpeciationWindow& window = fixture.window;
    window.Open();
    SetTitration(window, 200000, 2, 2, "0", "4", 41, 3);
    window.sweepPoints = SweepHeldAfterFirstPoint;
    window.drawButton->click();
    QTRY_VERIFY_WITH_TIMEOUT(window.TitrationProgress() != nullptr && window.TitrationProgress()->isVisible(), 60000);
    const QRegularExpression wording(QStringLiteral("^Point ([1-9][0-9]?) of 41, run ([1-3]) of 3$"));
    QTRY_VERIFY_WITH_TIMEOUT(window.TitrationProgress() != nullptr &&
                                 wording.match(window.TitrationProgress()->whatLabel->text()).hasMatch(),
                             60000);
    window.CancelTitration();
    QTRY_VERIFY_WITH_TIMEOUT(!window.TitrationRunning(), 60000);
    window.close();
  }

  // The series chart labels every k up to 20 species, a readable step beyond; its theory marks are
  // open and lie under the error bars.
  void theSeriesChartLabelsItsSpeciesAndShowsEveryErrorBar_data() {
    QTest::addColumn<int>("branches");
    QTest::addColumn<int>("units");
    QTest::newRow("5 species") << 2 << 2;
    QTest::newRow("19 species") << 2 << 9;
    QTest::newRow("21 species") << 2 << 10;
    QTest::newRow("121 species") << 12 << 10;
  }
  void theSeriesChartLabelsItsSpeciesAndShowsEveryErrorBar() {
    QFETCH(int, branches);
    QFETCH(int, units);
    Fixture fixture(mvsim::ParametersFor(1000, branches, units, "1.5", 3));
    SpeciationWindow& window = fixture.window;
    mvsim::ui::testing::NullView view;
    mvsim::ApplyMonteCarlo(fixture.state, mvsim::ParametersFor(1000, branches, units, "1.5", 3), view);
    QVERIFY(ShowAndLayOut(window));
    QCOMPARE(window.tabs->currentWidget(), window.seriesTab);
    window.seriesPlot->replot();
    const int species = branches * units + 1;
    const QVector<double> ticks = window.seriesPlot->species.axes->axis(QCPAxis::atBottom)->tickVector();
    QVector<double> expected;
    if (species <= 20) {
      for (int k = 0; k < species; ++k) expected.append(k);
      QCOMPARE(ticks, expected);
    } else {
      QVERIFY(ticks.size() >= 5 && ticks.size() <= 20);
      const double step = ticks[1] - ticks[0];
      QVERIFY(step == 2 || step == 5 || step == 10 || step == 20);
      QCOMPARE(ticks.front(), 0.0);
      for (int i = 1; i < ticks.size(); ++i) QCOMPARE(ticks[i] - ticks[i - 1], step);
    }
    const auto& chart = window.seriesPlot->species;
    // The key lies outside the chart, over no bar.
    QVERIFY(window.seriesPlot->legend->outerRect().bottom() < chart.axes->outerRect().top());
    QCOMPARE(chart.expected->scatterStyle().brush().style(), Qt::NoBrush);
    QCOMPARE(chart.sigmas->layer(), chart.expected->layer());
    QVERIFY(chart.sigmas->layer()->children().indexOf(chart.sigmas) >
            chart.sigmas->layer()->children().indexOf(chart.expected));
    window.close();
  }

  // A PNG is drawn on a worker thread (at 1200 dots per inch that takes seconds): the window goes on at once, with the
  // progress dialog's wording once it shows, and the file appears when the drawing is done.
  void aPngIsDrawnOnTheWorker() {
    Fixture fixture;
    SpeciationWindow& window = fixture.window;
    QVERIFY(ShowAndLayOut(window));
    QTemporaryDir folder;
    const QString png = folder.filePath(QStringLiteral("titration.png"));
    window.pictureDialog = [&png](QWidget*) { return SpeciationWindow::PictureChoice{png, false, 300}; };
    QElapsedTimer clock;
    clock.start();
    window.exportPictureAction->trigger();
    const qint64 heldMs = clock.elapsed();
    // The drawing is handed to the worker; the event loop, not the export, ends it.
    QVERIFY(window.PictureExportRunning());
    QVERIFY(!QFile::exists(png));
    // A second export while one runs does nothing.
    window.exportPictureAction->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!window.PictureExportRunning(), 120000);
    qInfo("PNG at 300 dots per inch: the windows held %lld ms, the file written after %lld ms", heldMs,
          clock.elapsed());
    QImage image;
    QVERIFY(image.loadFromData(ReadAll(png), "PNG"));
    QCOMPARE(image.width(), static_cast<int>(window.titrationPlot->width() * 3.125 + 0.5));
    QCOMPARE(image.dotsPerMeterX(), 11811);
    window.close();
  }

  // The drawing tells its parts as it goes and stops at the first check after a stop request,
  // writing nothing.
  void aPngStopsWhenAskedAndTellsItsParts() {
    Fixture fixture;
    SpeciationWindow& window = fixture.window;
    QVERIFY(ShowAndLayOut(window));
    const auto drawing = mvsim::ui::speciation::RecordDrawing(*window.titrationPlot, window.TitrationCaption());
    PictureProgress stopping(3);
    QVERIFY_THROWS_EXCEPTION(mvsim::ActionCancelled, mvsim::ui::speciation::PngPicture(drawing, 300, stopping));
    QCOMPARE(stopping.told.size(), 4);
    for (int i = 0; i < stopping.told.size(); ++i) {
      QCOMPARE(stopping.told[i], qMakePair(i + 1, mvsim::ui::speciation::kPngParts + 1));
    }
    PictureProgress whole(1000);
    QImage image;
    QVERIFY(image.loadFromData(mvsim::ui::speciation::PngPicture(drawing, 96, whole), "PNG"));
    QCOMPARE(whole.told.size(), mvsim::ui::speciation::kPngParts + 1);
    // Drawn from the recording, the picture is the plot as the screen shows it.
    const QImage screen =
        window.titrationPlot->toPixmap(window.titrationPlot->width(), window.titrationPlot->height()).toImage();
    QCOMPARE(image.size(), screen.size());
    window.close();
  }

  // Each view of the series draws the core's numbers of its quantity, from the exact counts of every
  // run, with an axis that names the denominator, a table with the standard error of the mean, and a
  // caption that keeps N, B, V, M, TN_Rad and the source (and states the mean of the spins or pairs).
  void eachSeriesViewShowsTheCoresNumbers_data() {
    QTest::addColumn<int>("view");
    QTest::addColumn<int>("branches");
    QTest::addColumn<int>("units");
    QTest::addColumn<QString>("valueTitle");
    QTest::addColumn<QString>("classTitle");
    QTest::addColumn<QList<int>>("tableQuantities");
    using Q = mvsim::theory::Quantity;
    QTest::newRow("species") << 0 << 2 << 3 << "Abundance (% of molecules)"
                             << "k (reduced units per molecule)"
                             << QList<int>{int(Q::kMoleculesByRadicals), int(Q::kSitesByKind)};
    QTest::newRow("branches") << 1 << 2 << 3 << "Branches (% of branches)"
                              << "j (radicals per branch)" << QList<int>{int(Q::kBranchesByRadicals)};
    QTest::newRow("spins") << 2 << 3 << 2 << "Molecules by spins (% of molecules)"
                           << "s (unpaired spins per molecule)"
                           << QList<int>{int(Q::kMoleculesByUnpaired), int(Q::kUnpairedPerMolecule)};
    QTest::newRow("pairs") << 3 << 2 << 5 << "Molecules by pairs (% of molecules)"
                           << "r (radical pairs per molecule)"
                           << QList<int>{int(Q::kMoleculesByPairs), int(Q::kPairsPerMolecule)};
  }
  void eachSeriesViewShowsTheCoresNumbers() {
    QFETCH(int, view);
    QFETCH(int, branches);
    QFETCH(int, units);
    QFETCH(QString, valueTitle);
    QFETCH(QString, classTitle);
    QFETCH(QList<int>, tableQuantities);
    using mvsim::theory::Quantity;
    const auto parameters = mvsim::ParametersFor(2000, branches, units, "2.5", 4);
    Fixture fixture(parameters);
    SpeciationWindow& window = fixture.window;
    mvsim::ui::testing::NullView nullView;
    mvsim::ApplyMonteCarlo(fixture.state, parameters, nullView);
    QVERIFY(ShowAndLayOut(window));
    window.ShowSeriesView(static_cast<SpeciationWindow::SeriesView>(view));
    QCOMPARE(static_cast<int>(window.ShownSeriesView()), view);
    const auto rows =
        mvsim::theory::CompareQuantities(mvsim::theory::ExpectedQuantities({2000, branches, units}, "2.5"),
                                         fixture.state.seriesCounts, {2000, branches, units});
    std::vector<mvsim::theory::ComparedQuantity> shown;
    for (const auto& row : rows) {
      if (tableQuantities.contains(static_cast<int>(row.expected.quantity))) shown.push_back(row);
    }
    // The chart: a bar per class, its sigma, the theory's mark.
    const bool species = view == 0;
    const mvsim::ui::speciation::SeriesPlot::Chart& chart =
        species ? window.seriesPlot->species : window.quantityPlot->chart;
    QCOMPARE(window.seriesCharts->currentWidget(),
             species ? static_cast<QWidget*>(window.seriesPlot) : static_cast<QWidget*>(window.quantityPlot));
    const auto classes = mvsim::ui::speciation::RowsOf(rows, static_cast<Quantity>(tableQuantities.front()));
    QCOMPARE(chart.means->dataCount(), static_cast<int>(classes.size()));
    for (std::size_t c = 0; c < classes.size(); ++c) {
      const auto& row = rows[static_cast<std::size_t>(classes[c])];
      QCOMPARE(row.expected.classNumber, std::optional<std::int32_t>(static_cast<std::int32_t>(c)));
      QCOMPARE(Points(chart.means).at(static_cast<int>(c)), QPointF(static_cast<double>(c), row.measured->mean));
      QCOMPARE(Errors(chart.sigmas).at(static_cast<int>(c)), row.measured->sigma);
      QCOMPARE(Points(chart.expected).at(static_cast<int>(c)).y(), row.expected.expected);
    }
    QCOMPARE(chart.axes->axis(QCPAxis::atLeft)->label(), valueTitle);
    QCOMPARE(chart.axes->axis(QCPAxis::atBottom)->label(), classTitle);
    // The table: the rows of the view in the core's order, every number as the core gives it, and
    // the standard error of the mean beside the sigma.
    const SeriesTableModel& model = *window.seriesModel;
    QCOMPARE(model.rowCount(), static_cast<int>(shown.size()));
    auto cell = [&model](int r, int column) { return model.index(r, column).data(SeriesTableModel::kValueRole); };
    for (int r = 0; r < model.rowCount(); ++r) {
      const auto& row = shown[static_cast<std::size_t>(r)];
      QCOMPARE(model.index(r, SeriesTableModel::kSpecies).data().toString(),
               QString::fromStdString(row.expected.label));
      QCOMPARE(cell(r, SeriesTableModel::kMean).toDouble(), row.measured->mean);
      QCOMPARE(cell(r, SeriesTableModel::kSigma).toDouble(), row.measured->sigma);
      QCOMPARE(cell(r, SeriesTableModel::kSem).toDouble(), row.measured->sem);
      QCOMPARE(row.measured->sem, row.measured->sigma / 2.0);  // M = 4 runs
      QCOMPARE(cell(r, SeriesTableModel::kExpected).toDouble(), row.expected.expected);
      QCOMPARE(cell(r, SeriesTableModel::kExpectedSigma).toDouble(), row.expected.expectedSigma);
      QCOMPARE(cell(r, SeriesTableModel::kZ).isValid(), row.z.has_value());
      if (row.z) QCOMPARE(cell(r, SeriesTableModel::kZ).toDouble(), *row.z);
    }
    QVERIFY(model.headerData(SeriesTableModel::kSem, Qt::Horizontal).toString().startsWith(QStringLiteral("SEM")));
    // The run table's rows of the species CSV stay those of the series, whatever the view.
    QCOMPARE(model.Rows().size(), std::size_t(branches * units + 4));
    // The caption: what the series was, and the mean per molecule of the spins or the pairs.
    const QString caption = window.seriesCaption->text();
    QVERIFY2(caption.startsWith(mvsim::ui::speciation::SeriesCaption(parameters)), qPrintable(caption));
    if (tableQuantities.size() == 2 && !species) {
      const auto& mean = shown.back();
      QVERIFY(!mean.expected.classNumber.has_value());
      QVERIFY2(caption.endsWith(mvsim::ui::speciation::MeanStatement(mean)), qPrintable(caption));
      QVERIFY2(caption.contains(mvsim::ui::speciation::ReadoutNumber(mean.measured->mean) + QStringLiteral(" ± ") +
                                mvsim::ui::speciation::ReadoutNumber(mean.measured->sem) + QStringLiteral(" (SEM)")),
               qPrintable(caption));
      QCOMPARE(window.quantityPlot->caption->text(), caption);
    }
    // Hovering over the bar of class 1 reads its mean with the standard error of the mean.
    QCustomPlot* plot = static_cast<QCustomPlot*>(window.seriesCharts->currentWidget());
    plot->replot();
    const auto& one = rows[static_cast<std::size_t>(classes[1])];
    Hover(plot, QPointF(chart.axes->axis(QCPAxis::atBottom)->coordToPixel(1.0),
                        chart.axes->axis(QCPAxis::atLeft)->coordToPixel(one.measured->mean / 2)));
    const QString readout = window.seriesReadout->text();
    QVERIFY2(readout.contains(QStringLiteral("SEM ") + mvsim::ui::speciation::ReadoutNumber(one.measured->sem)),
             qPrintable(readout));
    window.close();
  }

  // Another view of the series starts afresh: its chart in full view, its rows in the table, the
  // readout empty; its data export holds its rows with their denominators and standard errors.
  void switchingTheSeriesViewResetsWhatItShows() {
    const auto parameters = mvsim::ParametersFor(2000, 3, 4, "4.5", 3);
    Fixture fixture(parameters);
    SpeciationWindow& window = fixture.window;
    mvsim::ui::testing::NullView nullView;
    mvsim::ApplyMonteCarlo(fixture.state, parameters, nullView);
    QVERIFY(ShowAndLayOut(window));
    QCOMPARE(window.seriesViewChooser->count(), 4);
    QCOMPARE(window.seriesViewChooser->itemText(1), QStringLiteral("Branches"));
    window.ShowSeriesView(SpeciationWindow::SeriesView::kPairs);
    QCPAxis* x = window.quantityPlot->chart.axes->axis(QCPAxis::atBottom);
    const QCPRange whole = x->range();
    QCOMPARE(whole, QCPRange(-0.6, 6 + 0.6));  // r = 0 .. B x (V div 2)
    x->setRange(2, 3);
    window.seriesReadout->setText(QStringLiteral("r = 2"));
    window.ShowSeriesView(SpeciationWindow::SeriesView::kSpins);
    QCOMPARE(window.seriesReadout->text(), QString());
    QCOMPARE(x->range(), QCPRange(-0.6, 3 + 0.6));  // s = 0 .. B
    QCOMPARE(window.seriesModel->rowCount(), 4 + 1);
    QCOMPARE(window.seriesModel->headerData(SeriesTableModel::kMean, Qt::Horizontal).toString(),
             QStringLiteral("Mean"));
    window.ShowSeriesView(SpeciationWindow::SeriesView::kBranches);
    QCOMPARE(window.seriesModel->rowCount(), 5);
    QCOMPARE(window.seriesModel->headerData(SeriesTableModel::kMean, Qt::Horizontal).toString(),
             QStringLiteral("Mean (%)"));

    // The export of a view: its rows in the compare command's tidy columns.
    QTemporaryDir folder;
    const QString csv = folder.filePath(QStringLiteral("branches.csv"));
    window.dataDialog = [&csv](QWidget*) { return csv; };
    window.exportDataAction->trigger();
    const auto source = mvsim::random::ChooseRandomSource(mvsim::random::RandomSourceChoice::kAuto, 2000, 12,
                                                          mvsim::ReductionTarget(4.5L, 2000));
    QCOMPARE(ReadAll(csv),
             QByteArray::fromStdString(mvsim::files::CompareTable(
                 window.seriesModel->Shown(), mvsim::files::SeriesOrigin{0, source}, mvsim::files::TableFormat::kCsv)));
    const QList<QByteArray> lines = ReadAll(csv).trimmed().split('\n');
    QCOMPARE(lines.size(), 1 + 5);
    QVERIFY2(lines[0].contains(",sem,"), lines[0].constData());
    QVERIFY2(lines[2].contains(",branches_by_radicals,branches,1,"), lines[2].constData());

    // The species view comes back as it was, and a new series keeps the view chosen.
    window.seriesViewChooser->setCurrentIndex(0);
    emit window.seriesViewChooser->activated(0);
    QCOMPARE(window.seriesCharts->currentWidget(), static_cast<QWidget*>(window.seriesPlot));
    QCOMPARE(window.seriesModel->rowCount(), 13 + 3);
    window.ShowSeriesView(SpeciationWindow::SeriesView::kBranches);
    mvsim::ApplyMonteCarlo(fixture.state, mvsim::ParametersFor(1000, 2, 2, "1", 3), nullView);
    window.ShowLastSeries();
    QCOMPARE(window.ShownSeriesView(), SpeciationWindow::SeriesView::kBranches);
    QCOMPARE(window.quantityPlot->chart.means->dataCount(), 3);
    window.close();
  }

  // The titration draws any quantity, every class of it or one, with the theory of every point and
  // the denominator in its axis title.
  void theTitrationDrawsAnyQuantity_data() {
    QTest::addColumn<int>("quantity");
    QTest::addColumn<int>("classNumber");
    QTest::addColumn<int>("branches");
    QTest::addColumn<int>("units");
    QTest::addColumn<int>("curves");
    QTest::addColumn<QString>("valueTitle");
    using Q = mvsim::theory::Quantity;
    QTest::newRow("species") << int(Q::kMoleculesByRadicals) << -1 << 2 << 3 << 7 << "Abundance (% of molecules)";
    QTest::newRow("species k = 4") << int(Q::kMoleculesByRadicals) << 4 << 2 << 3 << 1 << "Abundance (% of molecules)";
    QTest::newRow("branches") << int(Q::kBranchesByRadicals) << -1 << 2 << 3 << 4 << "Branches (% of branches)";
    QTest::newRow("branches with 1 radical")
        << int(Q::kBranchesByRadicals) << 1 << 2 << 3 << 1 << "Branches (% of branches)";
    QTest::newRow("spins") << int(Q::kMoleculesByUnpaired) << -1 << 3 << 2 << 4
                           << "Molecules by spins (% of molecules)";
    QTest::newRow("mean spins") << int(Q::kUnpairedPerMolecule) << -1 << 3 << 2 << 1
                                << "Unpaired spins (spins per molecule)";
    QTest::newRow("pairs") << int(Q::kMoleculesByPairs) << -1 << 2 << 4 << 5 << "Molecules by pairs (% of molecules)";
    QTest::newRow("mean pairs") << int(Q::kPairsPerMolecule) << -1 << 2 << 4 << 1
                                << "Radical pairs (pairs per molecule)";
    QTest::newRow("sites") << int(Q::kSitesByKind) << 2 << 2 << 2 << 1 << "Branch species (% of sites)";
    // 15 classes of pairs: the colour map, unless one is chosen.
    QTest::newRow("pairs as a map") << int(Q::kMoleculesByPairs) << -1 << 7 << 4 << 0
                                    << "r (radical pairs per molecule)";
    QTest::newRow("pairs r = 9") << int(Q::kMoleculesByPairs) << 9 << 7 << 4 << 1
                                 << "Molecules by pairs (% of molecules)";
  }
  void theTitrationDrawsAnyQuantity() {
    QFETCH(int, quantity);
    QFETCH(int, classNumber);
    QFETCH(int, branches);
    QFETCH(int, units);
    QFETCH(int, curves);
    QFETCH(QString, valueTitle);
    using mvsim::theory::Quantity;
    Fixture fixture;
    SpeciationWindow& window = fixture.window;
    window.Open();
    SetTitration(window, 1000, branches, units, "0.5", QString::number(branches * units - 0.5), 5, 0);
    window.DrawTitration();
    window.ShowTitrationQuantity(static_cast<Quantity>(quantity), classNumber);
    TitrationPlot* plot = window.titrationPlot;
    QCOMPARE(plot->ShownQuantity(), static_cast<Quantity>(quantity));
    QCOMPARE(window.classChooser->currentIndex(), classNumber + 1);
    QCOMPARE(plot->speciesCurves.size(), static_cast<std::size_t>(curves));
    QCOMPARE(plot->ShowsColourMap(), curves == 0);
    QCOMPARE(plot->speciesAxes->axis(QCPAxis::atLeft)->label(), valueTitle);
    QCOMPARE(plot->branchAxes->axis(QCPAxis::atLeft)->label(), QStringLiteral("Branch species (% of sites)"));
    const auto& titration = window.ShownTitration();
    for (std::size_t p = 0; p < titration.points.size(); ++p) {
      const auto expected = mvsim::theory::ExpectedQuantities({1000, branches, units}, titration.points[p].electrons);
      const auto classes =
          mvsim::ui::speciation::RowsOf(titration.points[p].quantities, static_cast<Quantity>(quantity));
      for (std::size_t c = 0; c < classes.size(); ++c) {
        const auto& row = expected.rows[static_cast<std::size_t>(classes[c])];
        QCOMPARE(static_cast<int>(row.quantity), quantity);
        if (plot->ShowsColourMap()) {
          QCOMPARE(plot->colourMap->data()->cell(static_cast<int>(p), static_cast<int>(c)), row.expected);
        }
      }
      for (const TitrationPlot::Curve& curve : plot->speciesCurves) {
        const auto& row = expected.rows[static_cast<std::size_t>(curve.row)];
        QCOMPARE(static_cast<int>(row.quantity), quantity);
        if (classNumber >= 0) QCOMPARE(row.classNumber, std::optional<std::int32_t>(classNumber));
        QCOMPARE(Points(curve.theory).at(static_cast<int>(p)).y(), row.expected);
        QCOMPARE(curve.theory->name(), mvsim::ui::speciation::ShortLabel(row));
      }
    }
    if (plot->ShowsColourMap()) {
      QCOMPARE(plot->colourMap->data()->valueSize(), 15);
      QCOMPARE(plot->colourScale->axis()->label(), QStringLiteral("Molecules by pairs (% of molecules)"));
    }
    window.close();
  }

  // The Monte Carlo points of any quantity are the sweep's statistics of the exact counts of every run,
  // with their sigma as error bars and their standard error of the mean in the readout.
  void theTitrationsMonteCarloPointsOfEveryQuantityAreExact() {
    Fixture fixture;
    SpeciationWindow& window = fixture.window;
    window.Open();
    SetTitration(window, 300, 3, 2, "1", "5", 3, 3);
    window.drawButton->click();
    QTRY_VERIFY_WITH_TIMEOUT(!window.TitrationRunning(), 60000);
    TitrationPlot* plot = window.titrationPlot;
    using mvsim::theory::Quantity;
    for (Quantity quantity :
         {Quantity::kBranchesByRadicals, Quantity::kUnpairedPerMolecule, Quantity::kMoleculesByPairs}) {
      window.ShowTitrationQuantity(quantity);
      QVERIFY(!plot->speciesCurves.empty());
      for (std::size_t p = 0; p < 3; ++p) {
        const auto& point = window.ShownTitration().points[p];
        mvsim::SimulationState state;
        mvsim::ui::testing::NullView nullView;
        mvsim::ApplyMonteCarlo(state, mvsim::ParametersFor(300, 3, 2, point.electrons, 3), nullView);
        const auto rows = mvsim::theory::CompareQuantities(
            mvsim::theory::ExpectedQuantities({300, 3, 2}, point.electrons), state.seriesCounts, {300, 3, 2});
        for (const TitrationPlot::Curve& curve : plot->speciesCurves) {
          const auto& row = rows[static_cast<std::size_t>(curve.row)];
          QCOMPARE(row.expected.quantity, quantity);
          QCOMPARE(Points(curve.points).at(static_cast<int>(p)), QPointF(point.electronsValue, row.measured->mean));
          QCOMPARE(Errors(curve.sigmas).at(static_cast<int>(p)), row.measured->sigma);
          QCOMPARE(curve.sems.at(static_cast<int>(p)), row.measured->sem);
        }
      }
    }
    // Over a Monte Carlo point of the mean spins, the readout gives its mean and standard error.
    window.ShowTitrationQuantity(Quantity::kUnpairedPerMolecule);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    plot->replot();
    const TitrationPlot::Curve& curve = plot->speciesCurves.front();
    const QPointF second = Points(curve.points).at(1);
    Hover(plot, QPointF(plot->speciesAxes->axis(QCPAxis::atBottom)->coordToPixel(second.x()),
                        plot->speciesAxes->axis(QCPAxis::atLeft)->coordToPixel(second.y())));
    const QString readout = window.titrationReadout->text();
    QVERIFY2(readout.contains(
                 QStringLiteral("Monte Carlo at TN_Rad 3: mean ") + mvsim::ui::speciation::ReadoutNumber(second.y()) +
                 QStringLiteral(" spins per molecule (SEM ") + mvsim::ui::speciation::ReadoutNumber(curve.sems.at(1)) +
                 QStringLiteral(" spins per molecule)")),
             qPrintable(readout));
    window.close();
  }

  // Choosing another quantity starts afresh: every class, every curve shown, the whole range in view,
  // the readout empty; the field of chosen k belongs to the species alone.
  void switchingTheTitrationsQuantityResetsWhatItShows() {
    Fixture fixture(mvsim::ParametersFor(1000, 7, 2, "2.2", 3));
    SpeciationWindow& window = fixture.window;
    QVERIFY(ShowAndLayOut(window));
    TitrationPlot* plot = window.titrationPlot;
    QVERIFY(window.chosenSpeciesRow->isVisibleTo(&window));
    QCOMPARE(window.quantityChooser->count(), 7);
    window.ShowTitrationQuantity(mvsim::theory::Quantity::kBranchesByRadicals, 2);
    QVERIFY(!window.chosenSpeciesRow->isVisibleTo(&window));
    window.ShowTitrationQuantity(mvsim::theory::Quantity::kBranchesByRadicals);
    QCOMPARE(plot->speciesCurves.size(), std::size_t{3});
    plot->ToggleCurve(plot->speciesCurves[1].theory);
    QCPAxis* x = plot->speciesAxes->axis(QCPAxis::atBottom);
    const QCPRange whole = x->range();
    x->setRange(3, 4);
    window.titrationReadout->setText(QStringLiteral("TN_Rad 3"));
    window.quantityChooser->setCurrentIndex(2);
    emit window.quantityChooser->activated(2);
    QCOMPARE(plot->ShownQuantity(), mvsim::theory::Quantity::kMoleculesByUnpaired);
    QCOMPARE(window.classChooser->currentIndex(), 0);
    QCOMPARE(window.classChooser->count(), 1 + 8);
    QCOMPARE(window.classChooser->itemText(2), QStringLiteral("Molecules with 1 unpaired spin"));
    QCOMPARE(plot->speciesCurves.size(), std::size_t{8});
    for (const TitrationPlot::Curve& curve : plot->speciesCurves) QVERIFY(curve.theory->visible());
    QCOMPARE(x->range(), whole);
    QCOMPARE(window.titrationReadout->text(), QStringLiteral(" "));
    // A class chosen from the chooser; a mean has none to choose.
    window.classChooser->setCurrentIndex(3);
    emit window.classChooser->activated(3);
    QCOMPARE(plot->speciesCurves.size(), std::size_t{1});
    QCOMPARE(plot->speciesCurves[0].theory->name(), QStringLiteral("Molecules with 2 unpaired spins"));
    window.ShowTitrationQuantity(mvsim::theory::Quantity::kPairsPerMolecule);
    QVERIFY(!window.classChooser->isEnabled());
    // A new Draw keeps the quantity; the species come back with their field of chosen k.
    window.samplesField->setValue(0);
    window.drawButton->click();
    QCOMPARE(plot->ShownQuantity(), mvsim::theory::Quantity::kPairsPerMolecule);
    QCOMPARE(plot->speciesCurves.size(), std::size_t{1});
    window.ShowTitrationQuantity(mvsim::theory::Quantity::kMoleculesByRadicals);
    QVERIFY(window.chosenSpeciesRow->isVisibleTo(&window));
    QVERIFY(plot->ShowsColourMap());
    window.close();
  }

  // The theory of the branches, spins and pairs is computed on the worker thread, when a quantity is
  // chosen or a Draw needs it: while the test holds it, the window's event loop runs, the progress
  // dialog shows and the titration's fields wait. Cancel leaves the chart on the species, a chosen
  // quantity's titration as it was, and a Draw without its Monte Carlo points.
  void theTitrationsLawsAreComputedWhileTheWindowRuns_data() {
    QTest::addColumn<bool>("byDraw");
    QTest::addColumn<bool>("cancel");
    QTest::newRow("chosen, completed") << false << false;
    QTest::newRow("chosen, cancelled") << false << true;
    QTest::newRow("drawn, completed") << true << false;
    QTest::newRow("drawn, cancelled") << true << true;
  }
  void theTitrationsLawsAreComputedWhileTheWindowRuns() {
    QFETCH(bool, byDraw);
    QFETCH(bool, cancel);
    using mvsim::theory::Quantity;
    Fixture fixture;
    SpeciationWindow& window = fixture.window;
    window.Open();
    SetTitration(window, 1000, 3, 2, "0.5", "5.5", 5, 0);
    window.DrawTitration();
    const std::size_t runTableRows = window.ShownTitration().points.front().quantities.size();
    if (byDraw) {
      // The spins shown; the next Draw, of another titration, needs their theory anew.
      window.ShowTitrationQuantity(Quantity::kMoleculesByUnpaired);
      SetTitration(window, 2000, 3, 2, "0.5", "5.5", 5, 3);
    }

    std::latch entered{1}, released{1};
    bool onWorker = false;
    window.completeQuantities = [&](mvsim::sweep::Titration& titration, mvsim::ActionMonitor& view) {
      onWorker = QThread::currentThread() != window.thread();
      if (!onWorker) return;  // held on the window's own thread, nothing could release it
      entered.count_down();
      released.wait();
      mvsim::sweep::CompleteQuantities(titration, view);
    };
    bool loopRanWhileHeld = false, fieldsWaited = false, dialogShown = false;
    QTimer::singleShot(0, &window, [&] {
      if (!window.TitrationRunning()) return;
      entered.wait();
      loopRanWhileHeld = true;
      fieldsWaited = !window.drawButton->isEnabled() && !window.quantityChooser->isEnabled();
      mvsim::ui::ActionRunner::LetDialogDelaysElapse();
      dialogShown = window.TitrationProgress() != nullptr && window.TitrationProgress()->isVisible();
      if (cancel && dialogShown) QTest::keyClick(window.TitrationProgress(), Qt::Key_Escape);
      released.count_down();
    });
    if (byDraw) {
      window.drawButton->click();
    } else {
      window.ShowTitrationQuantity(Quantity::kMoleculesByUnpaired);
    }

    QVERIFY(onWorker);
    QVERIFY(loopRanWhileHeld);
    QVERIFY(fieldsWaited);
    QVERIFY(dialogShown);
    const auto& titration = window.ShownTitration();
    if (cancel) {
      // Neither the theory nor, after a Draw, the Monte Carlo points.
      QVERIFY(!window.TitrationRunning());
      QVERIFY(window.drawButton->isEnabled());
      QCOMPARE(window.titrationPlot->ShownQuantity(), Quantity::kMoleculesByRadicals);
      QCOMPARE(window.quantityChooser->currentIndex(), 0);
      for (const auto& point : titration.points) {
        QCOMPARE(point.quantities.size(), runTableRows);
        QVERIFY(!point.monteCarlo);
      }
    } else {
      QTRY_VERIFY_WITH_TIMEOUT(!window.TitrationRunning(), 60000);
      QVERIFY(window.drawButton->isEnabled());
      QCOMPARE(window.titrationPlot->ShownQuantity(), Quantity::kMoleculesByUnpaired);
      QCOMPARE(window.titrationPlot->speciesCurves.size(), std::size_t{4});
      const int molecules = byDraw ? 2000 : 1000;
      for (const auto& point : titration.points) {
        const auto expected = mvsim::theory::ExpectedQuantities({molecules, 3, 2}, point.electrons);
        QCOMPARE(point.quantities.size(), expected.rows.size());
        QCOMPARE(point.quantities.back().expected.expected, expected.rows.back().expected);
      }
    }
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
