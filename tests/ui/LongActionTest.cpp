// SPDX-License-Identifier: GPL-3.0-or-later
// Long actions on the worker thread: the same bytes as without it, the progress dialog of a long
// action (and none for a short one), Cancel and Escape, closing the main window mid-action (also by
// the window manager), and message boxes that open during an action and are left open for a while.
// A stopped action leaves the state, the fields and the Monte Carlo window as they were.
#include <qpa/qwindowsysteminterface.h>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>

#include <stdexcept>

#include "UiTestSupport.h"
#include "core/Analysis.h"
#include "core/MonteCarlo.h"
#include "core/Reduction.h"
#include "files/Report.h"
#include "tests/core/StateFingerprint.h"
#include "ui/actions/ProgressDialog.h"
#include "ui/widgets/SpinEdit.h"

using mvsim::testing::Fingerprint;
using mvsim::testing::RecordingView;
using mvsim::ui::ActionRunner;
using mvsim::ui::MainWindow;
using mvsim::ui::ProgressDialog;
using mvsim::ui::RunHandler;
using mvsim::ui::SpeciationWindow;
using mvsim::ui::StringGrid;
using mvsim::ui::testing::BoxAnswerer;
using mvsim::ui::testing::ClickAndWait;
using mvsim::ui::testing::GridText;
using mvsim::ui::testing::Program;
using mvsim::ui::testing::TypeInto;

namespace {

// When a progress dialog was first shown, in milliseconds after `clock` started; -1 for never.
class DialogWatch : public QObject {
 public:
  explicit DialogWatch(const QElapsedTimer& clock) : clock_(clock) { qApp->installEventFilter(this); }
  ~DialogWatch() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && shownAtMs < 0 && qobject_cast<ProgressDialog*>(watched) != nullptr) {
      shownAtMs = clock_.elapsed();
    }
    return false;
  }
  qint64 shownAtMs{-1};

 private:
  const QElapsedTimer& clock_;
};

// The fields as the user sees them, and both grids of the Monte Carlo window.
QStringList WhatTheUserSees(Program& program) {
  MainWindow& window = *program.mainWindow;
  QStringList seen;
  for (QLineEdit* field : window.findChildren<QLineEdit*>()) seen << field->objectName() + "=" + field->text();
  for (StringGrid* grid : {program.monteCarloWindow->runGrid, program.monteCarloWindow->statisticsGrid}) {
    for (int row = 0; row < grid->RowCount(); ++row) {
      for (int col = 0; col < grid->ColCount(); ++col) seen << GridText(grid, row, col);
    }
  }
  return seen;
}

// Values for a series of many minutes: 1000 runs over ten million molecules.
void SetUpALongSeries(MainWindow& window) {
  TypeInto(window.moleculesField, "10000000");
  TypeInto(window.samplingPointsField, "1000");
}

void SetUpTheDefaults(MainWindow& window) {
  TypeInto(window.moleculesField, "10000");
  TypeInto(window.samplingPointsField, "3");
}

// Waits until the dialog shows the series' first run.
ProgressDialog* WaitForTheDialog(MainWindow& window) {
  if (!QTest::qWaitFor(
          [&] {
            ProgressDialog* dialog = window.Runner().Dialog();
            return dialog != nullptr && dialog->isVisible() && dialog->whatLabel->text().startsWith("Run ");
          },
          60000)) {
    return nullptr;
  }
  return window.Runner().Dialog();
}

// A user who leaves every message box open past the moment an action's progress dialog appears, and
// only then answers it with a click on its first button. For each box it notes whether the box could
// still be answered: it was the window taking input, and no progress dialog stood over it.
class PatientUser : public QObject {
 public:
  struct Answer {
    QString text;
    bool answerable{false};
  };

  PatientUser() {
    connect(&timer_, &QTimer::timeout, this, &PatientUser::LookForABox);
    timer_.start(10);
  }
  QList<Answer> answers;

 private:
  void LookForABox() {
    QMessageBox* box = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (auto* candidate = qobject_cast<QMessageBox*>(window); candidate != nullptr && candidate->isVisible()) {
        box = candidate;
      }
    }
    if (box == nullptr || box == answering_) return;
    answering_ = box;
    // The moment the progress dialog's delay runs out, and what that moment's events bring.
    ActionRunner::LetDialogDelaysElapse();
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    bool dialogOverTheBox = false;
    for (QWidget* window : QApplication::topLevelWidgets()) {
      dialogOverTheBox = dialogOverTheBox || (qobject_cast<ProgressDialog*>(window) != nullptr && window->isVisible());
    }
    answers.append({box->text(), QApplication::activeModalWidget() == box && !dialogOverTheBox});
    QPointer<QMessageBox> clicked = box;
    QTest::mouseClick(box->buttons().constFirst(), Qt::LeftButton);
    // A box the click could not reach is closed all the same, so that a failing test ends.
    if (clicked && clicked->isVisible()) clicked->done(QMessageBox::Ok);
  }

  QTimer timer_;
  QPointer<QMessageBox> answering_;
};

// What the user does to meet a box during an action.
enum class BoxDuring {
  kRefusedReduction,  // TN_Rad above TN_MV: the worker waits for the box
  kRefusedSeries,
  kRefusedAnalysis,    // B changed after the reduction
  kErrorBeforeDialog,  // a handler's error box in the first moment of a long series
  kErrorUnderDialog,   // the same once the progress dialog shows
  kErrorInTitration,   // the same during the speciation window's titration
};

// Settings of a titration of many minutes.
void SetUpALongTitration(SpeciationWindow& window) {
  window.moleculesField->setValue(1000000);
  window.branchesField->setValue(2);
  window.unitsField->setValue(2);
  window.fromField->setText(QStringLiteral("0"));
  window.toField->setText(QStringLiteral("3"));
  window.stepsField->setValue(30);
  window.samplesField->setValue(1000);
}

// An event handler that fails as a full disk would, in the middle of whatever runs.
void FailAHandler() {
  QTimer::singleShot(0, [] { RunHandler([] { throw std::runtime_error("Disk full"); }); });
}

}  // namespace

Q_DECLARE_METATYPE(BoxDuring)

class LongActionTest : public QObject {
  Q_OBJECT

 private slots:
  void theWorkerGivesTheSameBytesAsTheCoreAlone() {
    // The default series and its report.
    Program program;
    QVERIFY(program.ShowMainWindow());
    ClickAndWait(program.mainWindow->monteCarloButton);
    mvsim::SimulationState alone;
    RecordingView view;
    const mvsim::SimulationParameters defaults;
    mvsim::ApplyMonteCarlo(alone, defaults, view);
    QCOMPARE(mvsim::files::FormatReport(program.state, defaults), mvsim::files::FormatReport(alone, defaults));
    QCOMPARE(Fingerprint(program.state), Fingerprint(alone));

    // One reduction of ten million molecules with 120 sites each, site by site.
    Program large;
    QVERIFY(large.ShowMainWindow());
    MainWindow& window = *large.mainWindow;
    TypeInto(window.moleculesField, "10000000");
    TypeInto(window.branchesField, "12");
    TypeInto(window.unitsField, "10");
    ClickAndWait(window.reduceButton);
    QCOMPARE(window.reducedField->text(), QStringLiteral("22000000"));
    mvsim::SimulationState largeAlone;
    mvsim::ReduceVacantSites(largeAlone, mvsim::ParametersFor(10000000, 12, 10, "2.2"), view);
    QCOMPARE(Fingerprint(large.state), Fingerprint(largeAlone));
  }

  void aShortActionShowsNoDialogAndALongOneShowsItsProgress() {
    Program program;
    QVERIFY(program.ShowMainWindow());
    MainWindow& window = *program.mainWindow;
    QElapsedTimer clock;
    {
      DialogWatch watch(clock);
      clock.start();
      ClickAndWait(window.reduceButton);
      QCOMPARE(watch.shownAtMs, qint64{-1});
    }

    SetUpALongSeries(window);
    DialogWatch watch(clock);
    clock.start();
    QTest::mouseClick(window.monteCarloButton, Qt::LeftButton);
    QVERIFY(window.ActionRunning());
    // While it runs, nothing the action reads can change.
    for (QWidget* control :
         std::initializer_list<QWidget*>{window.moleculesField, window.electronsField, window.samplingPointsField,
                                         window.reduceButton, window.analyzeButton, window.monteCarloButton}) {
      QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
    }
    QVERIFY(!program.monteCarloWindow->saveAction->isEnabled());
    ProgressDialog* dialog = WaitForTheDialog(window);
    QVERIFY(dialog != nullptr);
    QVERIFY2(watch.shownAtMs >= ActionRunner::kDialogDelayMs, qPrintable(QString::number(watch.shownAtMs)));
    // The other windows take no input while the dialog shows: the speciation window's Draw does
    // nothing.
    program.speciationWindow->Open();
    QTest::mouseClick(program.speciationWindow->drawButton, Qt::LeftButton);
    QVERIFY(!program.speciationWindow->TitrationRunning());
    // Which run it shows depends on how fast the machine is: a run of this size takes a few
    // tenths of a second, about the dialog's delay.
    QVERIFY2(QRegularExpression("^Run [1-9][0-9]* of 1000$").match(dialog->whatLabel->text()).hasMatch(),
             qPrintable(dialog->whatLabel->text()));
    QVERIFY(dialog->cancelButton->isEnabled());

    // Escape cancels, as the Cancel button does.
    QTest::keyClick(dialog, Qt::Key_Escape);
    QVERIFY(QTest::qWaitFor([&] { return !window.ActionRunning(); }, 60000));
    QVERIFY(window.Runner().Dialog() == nullptr);
    QVERIFY(window.monteCarloButton->isEnabled());
    QVERIFY(program.monteCarloWindow->saveAction->isEnabled());
    QVERIFY(!program.monteCarloWindow->isVisible());
  }

  void aCancelledSeriesLeavesNoTraceAndTheNextGivesTheUninterruptedNumbers() {
    // The reference: two default series in a row.
    Program reference;
    QVERIFY(reference.ShowMainWindow());
    ClickAndWait(reference.mainWindow->monteCarloButton);
    ClickAndWait(reference.mainWindow->monteCarloButton);

    Program program;
    QVERIFY(program.ShowMainWindow());
    MainWindow& window = *program.mainWindow;
    ClickAndWait(window.monteCarloButton);
    const std::string stateBefore = Fingerprint(program.state);
    const QStringList seenBefore = WhatTheUserSees(program);

    SetUpALongSeries(window);
    const QStringList fieldsOfTheLongSeries = WhatTheUserSees(program);
    QTest::mouseClick(window.monteCarloButton, Qt::LeftButton);
    ProgressDialog* dialog = WaitForTheDialog(window);
    QVERIFY(dialog != nullptr);
    QElapsedTimer stopping;
    stopping.start();
    QTest::mouseClick(dialog->cancelButton, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return !window.ActionRunning(); }, 60000));
    qInfo("the series stopped %lld ms after Cancel (on a busy machine this includes waiting for a core)",
          stopping.elapsed());
    QCOMPARE(Fingerprint(program.state), stateBefore);
    QCOMPARE(WhatTheUserSees(program), fieldsOfTheLongSeries);
    SetUpTheDefaults(window);
    QCOMPARE(WhatTheUserSees(program), seenBefore);

    ClickAndWait(window.monteCarloButton);
    QCOMPARE(Fingerprint(program.state), Fingerprint(reference.state));
    QCOMPARE(WhatTheUserSees(program), WhatTheUserSees(reference));
  }

  void closingTheMainWindowDuringAnActionStopsItFirst() {
    Program program;
    QVERIFY(program.ShowMainWindow());
    MainWindow& window = *program.mainWindow;
    const std::string stateBefore = Fingerprint(program.state);
    SetUpALongSeries(window);
    QTest::mouseClick(window.monteCarloButton, Qt::LeftButton);
    QVERIFY(window.ActionRunning());
    QVERIFY(!window.close());
    QVERIFY(window.isVisible());
    QVERIFY(QTest::qWaitFor([&] { return !window.isVisible(); }, 60000));
    QVERIFY(!window.ActionRunning());
    QCOMPARE(Fingerprint(program.state), stateBefore);
  }

  void theWindowManagersCloseDuringAnActionStopsItAndCloses() {
    Program program;
    QVERIFY(program.ShowMainWindow());
    MainWindow& window = *program.mainWindow;
    const std::string stateBefore = Fingerprint(program.state);
    SetUpALongSeries(window);
    QTest::mouseClick(window.monteCarloButton, Qt::LeftButton);
    QVERIFY(WaitForTheDialog(window) != nullptr);
    // What the window manager's close button sends.
    QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(window.windowHandle());
    QVERIFY(QTest::qWaitFor([&] { return !window.isVisible(); }, 60000));
    QVERIFY(!window.ActionRunning());
    QCOMPARE(Fingerprint(program.state), stateBefore);
  }

  void aBoxLeftOpenDuringAnActionCanStillBeAnswered_data() {
    QTest::addColumn<BoxDuring>("during");
    QTest::addColumn<QString>("message");
    QTest::newRow("refused reduction") << BoxDuring::kRefusedReduction << QString::fromUtf8(mvsim::kRefusalAboveTotal);
    QTest::newRow("refused series") << BoxDuring::kRefusedSeries << QString::fromUtf8(mvsim::kRefusalAboveTotal);
    QTest::newRow("refused analysis after B changed")
        << BoxDuring::kRefusedAnalysis << QString::fromUtf8(mvsim::kRefusalNoMatchingReduction);
    QTest::newRow("error before the dialog") << BoxDuring::kErrorBeforeDialog << QStringLiteral("Disk full.");
    QTest::newRow("error under the dialog") << BoxDuring::kErrorUnderDialog << QStringLiteral("Disk full.");
    QTest::newRow("error in a titration") << BoxDuring::kErrorInTitration << QStringLiteral("Disk full.");
  }

  void aBoxLeftOpenDuringAnActionCanStillBeAnswered() {
    QFETCH(BoxDuring, during);
    QFETCH(QString, message);
    Program program;
    QVERIFY(program.ShowMainWindow());
    MainWindow& window = *program.mainWindow;
    SpeciationWindow& speciation = *program.speciationWindow;
    if (during == BoxDuring::kRefusedAnalysis) ClickAndWait(window.reduceButton);
    const std::string stateBefore = Fingerprint(program.state);
    PatientUser user;
    switch (during) {
      case BoxDuring::kRefusedReduction:
      case BoxDuring::kRefusedSeries:
        TypeInto(window.electronsField, "5");
        QTest::mouseClick(during == BoxDuring::kRefusedReduction ? window.reduceButton : window.monteCarloButton,
                          Qt::LeftButton);
        break;
      case BoxDuring::kRefusedAnalysis:
        TypeInto(window.branchesField, "3");
        QTest::mouseClick(window.analyzeButton, Qt::LeftButton);
        break;
      case BoxDuring::kErrorBeforeDialog:
      case BoxDuring::kErrorUnderDialog:
        SetUpALongSeries(window);
        QTest::mouseClick(window.monteCarloButton, Qt::LeftButton);
        if (during == BoxDuring::kErrorUnderDialog) QVERIFY(WaitForTheDialog(window) != nullptr);
        FailAHandler();
        break;
      case BoxDuring::kErrorInTitration:
        speciation.Open();
        SetUpALongTitration(speciation);
        QTest::mouseClick(speciation.drawButton, Qt::LeftButton);
        QVERIFY(speciation.TitrationRunning());
        FailAHandler();
        break;
    }
    QVERIFY(QTest::qWaitFor([&] { return !user.answers.isEmpty(); }, 60000));
    QCOMPARE(user.answers[0].text, message);
    QVERIFY(user.answers[0].answerable);

    // The action goes on as if the box had been answered at once: a refused one has ended, a long
    // one still runs and stops at Cancel with everything put back.
    if (during == BoxDuring::kErrorBeforeDialog || during == BoxDuring::kErrorUnderDialog) {
      ProgressDialog* dialog = WaitForTheDialog(window);
      QVERIFY(dialog != nullptr);
      QTest::mouseClick(dialog->cancelButton, Qt::LeftButton);
    }
    if (during == BoxDuring::kErrorInTitration) {
      QVERIFY(QTest::qWaitFor([&] { return speciation.TitrationProgress() != nullptr; }, 60000));
      QTest::mouseClick(speciation.TitrationProgress()->cancelButton, Qt::LeftButton);
    }
    QVERIFY(QTest::qWaitFor([&] { return !window.ActionRunning() && !speciation.TitrationRunning(); }, 60000));
    QCOMPARE(user.answers.size(), 1);
    QCOMPARE(Fingerprint(program.state), stateBefore);
    QVERIFY(window.Runner().Dialog() == nullptr);
    QVERIFY(speciation.TitrationProgress() == nullptr);

    // And the program goes on: the next action runs.
    SetUpTheDefaults(window);
    TypeInto(window.branchesField, "2");
    TypeInto(window.electronsField, "2.2");
    ClickAndWait(window.reduceButton);
    QCOMPARE(window.reducedField->text(), QStringLiteral("22000"));
    QCOMPARE(user.answers.size(), 1);
  }

  void aRefusalDuringAnActionIsShownOnceAndTheActionEnds() {
    Program program;
    QVERIFY(program.ShowMainWindow());
    MainWindow& window = *program.mainWindow;
    TypeInto(window.electronsField, "5");
    BoxAnswerer user;
    ClickAndWait(window.reduceButton);
    QCOMPARE(user.seen.size(), 1);
    QCOMPARE(user.seen[0].text, QString::fromUtf8(mvsim::kRefusalAboveTotal));
    QVERIFY(window.reduceButton->isEnabled());
  }
};

MVSIM_UI_TEST_MAIN(LongActionTest)
#include "LongActionTest.moc"
