// SPDX-License-Identifier: GPL-3.0-or-later
// The speciation window's titration under an energy model: the "Model" panel's values reach the
// model's theory and runs, its refusals are the command line's, the x axis becomes the electrode's
// potential in the electrode regime, and the caption and the data name the model. "none" (as placed)
// leaves the statistical titration as it was.
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include <qcustomplot.h>

#include "UiTestSupport.h"
#include "core/NumberText.h"
#include "core/Reduction.h"
#include "core/models/Electrode.h"
#include "core/models/ModelLaws.h"
#include "core/sweep/SweepPoints.h"
#include "core/theory/Quantities.h"
#include "core/theory/Theory.h"
#include "ui/SpeciationWindow.h"
#include "ui/speciation/Captions.h"
#include "ui/speciation/ModelPanel.h"
#include "ui/speciation/PlotStyle.h"
#include "ui/speciation/TitrationPlot.h"

using mvsim::models::Regime;
using mvsim::ui::SpeciationWindow;
using mvsim::ui::speciation::TitrationPlot;
using mvsim::ui::testing::BoxAnswerer;

namespace {

struct Fixture {
  Fixture() : window(state, [] { return mvsim::ParametersFor(1000, 2, 2, "2", 3); }) { window.Open(); }
  mvsim::SimulationState state;
  SpeciationWindow window;
};

// The titration's N, B, V, points and runs, then the model panel's regime and texts.
struct ModelCase {
  const char* name;
  int molecules, branches, units;
  const char* from;  // TN_Rad, or at the electrode E, volts
  const char* to;
  int steps, samples;
  Regime regime;
  const char *pairing, *interaction, *temperature, *formalPotential;
};

void SetUp(SpeciationWindow& window, const ModelCase& c) {
  window.moleculesField->setValue(c.molecules);
  window.branchesField->setValue(c.branches);
  window.unitsField->setValue(c.units);
  window.stepsField->setValue(c.steps);
  window.samplesField->setValue(c.samples);
  mvsim::ui::speciation::ModelPanel& panel = *window.modelPanel;
  panel.ChooseRegime(c.regime);
  panel.pairingField->setText(QString::fromUtf8(c.pairing));
  panel.interactionField->setText(QString::fromUtf8(c.interaction));
  panel.temperatureField->setText(QString::fromUtf8(c.temperature));
  panel.formalPotentialField->setText(QString::fromUtf8(c.formalPotential));
  QLineEdit* from = c.regime == Regime::kElectrode ? panel.potentialFromField : window.fromField;
  QLineEdit* to = c.regime == Regime::kElectrode ? panel.potentialToField : window.toField;
  from->setText(QString::fromUtf8(c.from));
  to->setText(QString::fromUtf8(c.to));
}

// Every point has its runs, and z of every row with one is within 4; false (with a warning naming the
// row) otherwise, and when no row has a z.
bool RunsAgreeWithTheTheory(const SpeciationWindow& window) {
  int zs = 0;
  for (const auto& point : window.ShownTitration().points) {
    if (!point.monteCarlo) {
      qWarning("a point without its runs");
      return false;
    }
    for (const mvsim::theory::ComparedQuantity& row : point.quantities) {
      if (!row.z) continue;
      ++zs;
      if (std::abs(*row.z) >= 4) {
        qWarning("z of %s is %g", row.expected.label.c_str(), *row.z);
        return false;
      }
    }
  }
  return zs > 0;
}

void DrawAndWait(SpeciationWindow& window) {
  window.DrawTitration();
  QTRY_VERIFY_WITH_TIMEOUT(!window.TitrationRunning(), 120000);
}

// The case's options of `mvsim-batch sweep`.
QStringList SweepOptions(const ModelCase& c) {
  QStringList options{"sweep",
                      "--molecules",
                      QString::number(c.molecules),
                      "--branches",
                      QString::number(c.branches),
                      "--units",
                      QString::number(c.units),
                      "--steps",
                      QString::number(c.steps),
                      "--samples",
                      QString::number(c.samples),
                      "--equilibrium",
                      QString::fromUtf8(std::string(mvsim::models::RegimeKeyword(c.regime)).c_str()),
                      "--pairing-energy",
                      c.pairing,
                      "--interaction-energy",
                      c.interaction,
                      "--temperature",
                      c.temperature};
  if (c.regime == Regime::kElectrode) {
    options << "--formal-potential" << c.formalPotential << "--potential-from" << c.from << "--potential-to" << c.to;
  } else {
    options << "--electrons-from" << c.from << "--electrons-to" << c.to;
  }
  return options;
}

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<cannot read>");
}

// The y values of a graph in the order of its keys.
QVector<double> Values(const QCPGraph* graph) {
  QVector<double> values;
  for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it) values.append(it->value);
  return values;
}

QVector<double> Keys(const QCPGraph* graph) {
  QVector<double> keys;
  for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it) keys.append(it->key);
  return keys;
}

const ModelCase kCases[] = {
    {"pairing within each molecule", 1000, 2, 3, "0", "6", 7, 0, Regime::kMolecule, "10", "0", "298.15", "0"},
    {"pairing and repulsion, population", 500, 3, 2, "0.5", "5.5", 6, 0, Regime::kPopulation, "10", "3", "310", "0"},
    {"pairing at an electrode", 2000, 2, 2, "-0.6", "-0.3", 7, 0, Regime::kElectrode, "10", "0", "298.15", "-0.45"},
};

}  // namespace

class ModelTitrationTest : public QObject {
  Q_OBJECT

 private slots:
  // Every curve of the species and of the branch species is the core's law at every point, for the
  // values typed into the panel; at the electrode the x axis is the potential.
  void thePanelsModelIsTheCoresLaw_data() {
    QTest::addColumn<int>("index");
    for (int i = 0; i < static_cast<int>(std::size(kCases)); ++i) QTest::newRow(kCases[i].name) << i;
  }
  void thePanelsModelIsTheCoresLaw() {
    QFETCH(int, index);
    const ModelCase& c = kCases[index];
    Fixture fixture;
    SpeciationWindow& window = fixture.window;
    SetUp(window, c);
    DrawAndWait(window);
    const mvsim::sweep::Titration& titration = window.ShownTitration();
    QCOMPARE(titration.settings.model.regime, c.regime);
    QCOMPARE(titration.points.size(), static_cast<std::size_t>(c.steps));

    const mvsim::models::MoleculeShape shape{c.branches, c.units};
    const mvsim::models::PairingModel energies{std::stod(c.pairing), std::stod(c.interaction)};
    const double temperature = std::stod(c.temperature);
    const mvsim::models::ModelTheory theory{shape, energies, temperature};
    const bool electrode = c.regime == Regime::kElectrode;
    const std::vector<double> potentials = mvsim::sweep::PotentialsBetween(std::stod(c.from), std::stod(c.to), c.steps);
    const std::vector<std::string> electrons =
        electrode ? std::vector<std::string>{} : mvsim::sweep::PointsBetween(c.from, c.to, c.steps);
    TitrationPlot* plot = window.titrationPlot;
    QCOMPARE(plot->speciesAxes->axis(QCPAxis::atBottom)->label(),
             electrode ? mvsim::ui::speciation::kPotentialTitle : mvsim::ui::speciation::kElectronsTitle);
    QCOMPARE(plot->speciesCurves.size(), static_cast<std::size_t>(shape.Sites() + 1));
    for (int p = 0; p < c.steps; ++p) {
      mvsim::models::RunConditions run{c.molecules, 0, 0, 0};
      double x = 0;
      if (electrode) {
        run.potential = x = potentials[static_cast<std::size_t>(p)];
        run.formalPotential = std::stod(c.formalPotential);
      } else {
        run.reduced = mvsim::ReductionTarget(mvsim::ParseReal(electrons[static_cast<std::size_t>(p)]), c.molecules);
        x = static_cast<double>(mvsim::ParseReal(electrons[static_cast<std::size_t>(p)]));
      }
      const mvsim::models::ModelLaws laws = theory.Laws(c.regime, run);
      const std::vector<mvsim::theory::QuantityRow> rows =
          mvsim::theory::QuantityRows(laws.counts, laws.observables, shape.branches, shape.units);
      for (const auto* curves : {&plot->speciesCurves, &plot->branchCurves}) {
        for (const TitrationPlot::Curve& curve : *curves) {
          QCOMPARE(Keys(curve.theory).at(p), x);
          QCOMPARE(Values(curve.theory).at(p), rows[static_cast<std::size_t>(curve.row)].expected);
        }
      }
      // Every quantity is there at once, the branches, spins and pairs too.
      QCOMPARE(titration.points[static_cast<std::size_t>(p)].quantities.size(), rows.size());
      if (electrode) {
        const mvsim::models::ElectrodePoint at =
            mvsim::models::ElectrodeAt(theory.MoleculeWeights(), run.potential, run.formalPotential, temperature);
        QCOMPARE(titration.points[static_cast<std::size_t>(p)].model->electronsPerMolecule, at.electrons);
      }
    }
    // At the electrode its potential sets the charge: the TN_Rad range is not asked for.
    QCOMPARE(window.fromField->isEnabled(), !electrode);
    QCOMPARE(window.modelPanel->potentialFromField->isEnabled(), electrode);
    QVERIFY(window.modelPanel->pairingField->isEnabled());
    window.close();
  }

  // Out of range, the panel's fields are refused in the command line's words for its options, and
  // nothing is drawn.
  void refusesWhatTheCommandLineRefuses_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("name");
    QTest::newRow("P") << "pairingField"
                       << "1000.5"
                       << "--pairing-energy"
                       << "Pairing energy P";
    QTest::newRow("J") << "interactionField"
                       << "-2000"
                       << "--interaction-energy"
                       << "Interaction energy J";
    QTest::newRow("T at 0 K") << "temperatureField"
                              << "0"
                              << "--temperature"
                              << "Temperature T";
    QTest::newRow("T not a number") << "temperatureField"
                                    << "warm"
                                    << "--temperature"
                                    << "Temperature T";
    QTest::newRow("E0") << "formalPotentialField"
                        << "101"
                        << "--formal-potential"
                        << "Formal potential E0";
    QTest::newRow("E") << "potentialToField"
                       << "1e400"
                       << "--potential-to"
                       << "Potential E to";
  }
  void refusesWhatTheCommandLineRefuses() {
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, option);
    QFETCH(QString, name);
    BoxAnswerer answerer;
    Fixture fixture;
    SpeciationWindow& window = fixture.window;
    const std::size_t shownPoints = window.ShownTitration().points.size();
    window.modelPanel->ChooseRegime(Regime::kElectrode);
    window.modelPanel->findChild<QLineEdit*>(field)->setText(text);
    window.drawButton->click();
    QTRY_COMPARE(answerer.seen.size(), 1);
    QCOMPARE(answerer.seen[0].icon, QMessageBox::NoIcon);
    // The command line's own refusal of the same text, with the field's name for the option's.
    QStringList arguments{"sweep", "--equilibrium", "electrode", "--potential-from", "0",    "--potential-to",
                          "0",     "--steps",       "2",         "--molecules",      "1000", "--branches",
                          "2",     "--units",       "2",         "--samples",        "0"};
    const int at = static_cast<int>(arguments.indexOf(option));
    if (at >= 0) {
      arguments[at + 1] = text;
    } else {
      arguments << option << text;
    }
    QProcess batch;
    batch.start(QStringLiteral(MVSIM_BATCH), arguments);
    QVERIFY(batch.waitForFinished(60000));
    QVERIFY(batch.exitCode() != 0);
    const QString refusal = QString::fromUtf8(batch.readAllStandardError()).trimmed();
    const QString words = refusal.mid(refusal.indexOf(QStringLiteral(" takes ")));
    QVERIFY2(refusal.contains(QStringLiteral(" takes ")), qPrintable(refusal));
    QCOMPARE(answerer.seen[0].text.left(name.size() + words.size()), name + words);
    QCOMPARE(window.ShownTitration().points.size(), shownPoints);
    window.close();
  }

  // The runs of a population too large for the exact table are drawn by its chain, with no message,
  // and agree with the theory.
  void aPopulationBeyondTheTableIsDrawnByItsChain() {
    BoxAnswerer answerer;
    Fixture fixture;
    SpeciationWindow& window = fixture.window;
    SetUp(window, {"", 100000, 2, 2, "2", "3", 2, 3, Regime::kPopulation, "10", "0", "298.15", "0"});
    DrawAndWait(window);
    QVERIFY(answerer.seen.isEmpty());
    QCOMPARE(window.ShownTitration().points.size(), std::size_t{2});
    QVERIFY(RunsAgreeWithTheTheory(window));
    window.close();
  }

  // The caption names the model and its parameters, the exported picture carries it, and the data are
  // those of `mvsim-batch sweep` under the same model with the same seed, runs included; the runs
  // agree with the theory.
  void theCaptionAndTheDataCarryTheModel_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("modelLine");
    QTest::newRow("molecule") << 0
                              << "Model: molecule (equilibrium within each molecule), P = 10 kJ/mol, J = 0 kJ/mol, "
                                 "T = 298.15 K";
    QTest::newRow("electrode") << 2
                               << "Model: electrode (equilibrium with an electrode), P = 10 kJ/mol, J = 0 kJ/mol, "
                                  "T = 298.15 K, E0 = -0.45 V";
  }
  void theCaptionAndTheDataCarryTheModel() {
    QFETCH(int, index);
    QFETCH(QString, modelLine);
    ModelCase c = kCases[index];
    c.samples = 20;
    Fixture fixture;
    SpeciationWindow& window = fixture.window;
    SetUp(window, c);
    DrawAndWait(window);
    const QStringList lines = window.TitrationCaption().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 4);
    const QString range = c.regime == Regime::kElectrode ? QStringLiteral("E %1 .. %2 V").arg(c.from, c.to)
                                                         : QStringLiteral("TN_Rad %1 .. %2").arg(c.from, c.to);
    QCOMPARE(lines[0], QStringLiteral("N = %1, B = %2, V = %3, %4 in %5 points")
                           .arg(c.molecules)
                           .arg(c.branches)
                           .arg(c.units)
                           .arg(range)
                           .arg(c.steps));
    QCOMPARE(lines[1], modelLine);
    QCOMPARE(lines[3], QStringLiteral("Random source: Philox4x64-10, seed 0"));
    QCOMPARE(window.titrationPlot->caption->text(), window.TitrationCaption());

    QTemporaryDir folder;
    const QString png = folder.filePath(QStringLiteral("titration.png"));
    window.pictureDialog = [&png](QWidget*) { return SpeciationWindow::PictureChoice{png, false, 72}; };
    window.exportPictureAction->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!window.PictureExportRunning(), 60000);
    QImage image;
    QVERIFY(image.loadFromData(ReadAll(png), "PNG"));
    QCOMPARE(image.text(QStringLiteral("Title")), lines.join(QStringLiteral("; ")));

    const QString csv = folder.filePath(QStringLiteral("titration.csv"));
    window.dataDialog = [&csv](QWidget*) { return csv; };
    window.exportDataAction->trigger();
    QProcess sweep;
    sweep.start(QStringLiteral(MVSIM_BATCH), SweepOptions(c));
    QVERIFY(sweep.waitForFinished(60000));
    QCOMPARE(sweep.exitCode(), 0);
    const QByteArray exported = ReadAll(csv);
    QCOMPARE(exported, sweep.readAllStandardOutput());
    // The runs beside the theory: z of every row within 4.
    QVERIFY(RunsAgreeWithTheTheory(window));
    window.close();
  }

  // With the user's decimal separator the panel writes and reads its numbers in it, blanks around
  // them aside; the caption shows them as typed and the data are written with ".".
  void readsTheUsersDecimalSeparator() {
    mvsim::SetDecimalSeparator(',');
    struct Restore {
      ~Restore() { mvsim::SetDecimalSeparator('.'); }
    } restore;
    Fixture fixture;
    SpeciationWindow& window = fixture.window;
    QCOMPARE(window.modelPanel->temperatureField->text(), QStringLiteral("298,15"));
    const ModelCase typed{"", 1000, 2, 2, "-0,6", "-0,3", 3, 0, Regime::kElectrode, "7,5", "0", " 310,5 ", "-0,45"};
    SetUp(window, typed);
    DrawAndWait(window);
    const auto& points = window.ShownTitration().points;
    QCOMPARE(points.size(), std::size_t{3});
    QCOMPARE(points[1].electrons, std::string("-0,45"));
    QCOMPARE(points[1].electronsValue, mvsim::sweep::PotentialsBetween(-0.6, -0.3, 3)[1]);
    QVERIFY2(
        window.TitrationCaption().contains(QStringLiteral("P = 7,5 kJ/mol, J = 0 kJ/mol, T = 310,5 K, E0 = -0,45 V")),
        qPrintable(window.TitrationCaption()));
    QTemporaryDir folder;
    const QString csv = folder.filePath(QStringLiteral("titration.csv"));
    window.dataDialog = [&csv](QWidget*) { return csv; };
    window.exportDataAction->trigger();
    QProcess sweep;
    sweep.start(QStringLiteral(MVSIM_BATCH),
                SweepOptions({"", 1000, 2, 2, "-0.6", "-0.3", 3, 0, Regime::kElectrode, "7.5", "0", "310.5", "-0.45"}));
    QVERIFY(sweep.waitForFinished(60000));
    QCOMPARE(ReadAll(csv), sweep.readAllStandardOutput());
    window.close();
  }

  // With "none" the titration is the statistical one, whatever the panel held for another regime:
  // the same theory, caption and settings as a window whose panel was never touched.
  void noneLeavesTheStatisticalTitration() {
    Fixture touched;
    Fixture untouched;
    for (SpeciationWindow* window : {&touched.window, &untouched.window}) {
      window->fromField->setText(QStringLiteral("0.5"));
      window->toField->setText(QStringLiteral("3.5"));
      window->stepsField->setValue(5);
      window->samplesField->setValue(0);
    }
    touched.window.modelPanel->ChooseRegime(Regime::kPopulation);
    touched.window.modelPanel->pairingField->setText(QStringLiteral("25"));
    DrawAndWait(touched.window);
    touched.window.modelPanel->ChooseRegime(Regime::kNone);
    QVERIFY(touched.window.TitrationIsStale());
    QVERIFY(!touched.window.modelPanel->pairingField->isEnabled());
    DrawAndWait(touched.window);
    DrawAndWait(untouched.window);
    QVERIFY(touched.window.ShownTitration().settings == untouched.window.ShownTitration().settings);
    QCOMPARE(touched.window.TitrationCaption(), untouched.window.TitrationCaption());
    QVERIFY(!touched.window.TitrationCaption().contains(QStringLiteral("Model")));
    for (const auto& point : touched.window.ShownTitration().points) {
      QVERIFY(!point.model);
      const mvsim::theory::Expectation expected = mvsim::theory::ExpectedAbundances({1000, 2, 2}, point.electrons);
      for (std::size_t r = 0; r < expected.rows.size(); ++r) {
        QCOMPARE(point.theory.rows[r].expectedPercent, expected.rows[r].expectedPercent);
      }
    }
    QCOMPARE(touched.window.titrationPlot->speciesAxes->axis(QCPAxis::atBottom)->label(),
             mvsim::ui::speciation::kElectronsTitle);
  }
};

MVSIM_UI_TEST_MAIN(ModelTitrationTest)
#include "ModelTitrationTest.moc"
