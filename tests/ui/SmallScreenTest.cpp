// SPDX-License-Identifier: GPL-3.0-or-later
// The main window on a screen smaller than itself (a laptop's 1366 x 768): the window keeps to the
// screen and every control can be scrolled to, reached by the keyboard and used. Where the window
// goes on screens of other sizes is checked on the placement alone.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include "UiTestSupport.h"
#include "ui/widgets/SpinEdit.h"
#include "ui/widgets/WidgetGeometry.h"

using mvsim::ui::MainWindow;
using mvsim::ui::PlaceOnScreen;
using mvsim::ui::ScreenPlace;
using mvsim::ui::testing::ClickAndWait;
using mvsim::ui::testing::Program;

namespace {

// Where `control` lies on the screen; of a control taller than the window's view (the site grid, a
// scrolling grid itself) its top part as high as the view.
QRect OnScreen(MainWindow& window, const QWidget* control) {
  auto* scroller = window.findChild<QScrollArea*>(QStringLiteral("mainWindowScroller"));
  const QSize view = scroller != nullptr ? scroller->viewport()->size() : window.size();
  return {control->mapToGlobal(QPoint(0, 0)), control->size().boundedTo(view)};
}

// Scrolls the main window, if it scrolls, until `control` is in view, or its top part as high as
// the view.
void BringIntoView(MainWindow& window, QWidget* control) {
  auto* scroller = window.findChild<QScrollArea*>(QStringLiteral("mainWindowScroller"));
  if (scroller == nullptr) return;
  const QSize shown = control->size().boundedTo(scroller->viewport()->size()) / 2;
  const QPoint place = control->mapTo(scroller->widget(), QPoint(0, 0));
  scroller->ensureVisible(place.x() + shown.width(), place.y() + shown.height(), shown.width(), shown.height());
}

}  // namespace

class SmallScreenTest : public QObject {
  Q_OBJECT

 private slots:
  void theWindowKeepsToTheScreenOnlyWhenItMust_data() {
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<bool>("scrolls");
    const QRect asked(32, 24, 1082, 915);
    QTest::newRow("1920 x 1080") << QRect(0, 0, 1920, 1080) << asked << false;
    QTest::newRow("1280 x 1024") << QRect(0, 0, 1280, 1024) << asked << false;
    QTest::newRow("exactly the frame") << QRect(32, 24, 1082, 915) << asked << false;
    QTest::newRow("1366 x 768") << QRect(0, 0, 1366, 768) << QRect(32, 0, 1099, 768) << true;
    QTest::newRow("1366 x 768 under a top panel") << QRect(0, 32, 1366, 736) << QRect(32, 32, 1099, 736) << true;
    QTest::newRow("1024 x 1200, too narrow") << QRect(0, 0, 1024, 1200) << QRect(0, 24, 1024, 932) << true;
    QTest::newRow("800 x 600") << QRect(0, 0, 800, 600) << QRect(0, 0, 800, 600) << true;
  }

  void theWindowKeepsToTheScreenOnlyWhenItMust() {
    QFETCH(QRect, available);
    QFETCH(QRect, frame);
    QFETCH(bool, scrolls);
    const ScreenPlace place = PlaceOnScreen(QRect(32, 24, 1082, 915), available, 17);
    QCOMPARE(place.frame, frame);
    QCOMPARE(place.scrolls, scrolls);
  }

  void everyControlCanBeReachedOnALaptopScreen() {
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(available.size(), QSize(1366, 768));
    Program program;
    QVERIFY(program.ShowMainWindow());
    MainWindow& window = *program.mainWindow;
    QVERIFY2(available.contains(window.frameGeometry()), "the window reaches beyond the screen");

    const QList<QWidget*> controls = {
        window.siteGrid,          window.reduceButton,        window.moleculesField,     window.analyzeButton,
        window.speciesGrid,       window.electronsField,      window.unitsField,         window.totalUnitsField,
        window.branchesField,     window.expectedField,       window.reducedField,       window.reducedPerMoleculeField,
        window.branchSpeciesGrid, window.notesButton,         window.monteCarloButton,   window.samplingPointsField,
        window.speciationButton,  window.monteCarloStepLabel, window.samplingPointsLabel};
    for (QWidget* control : controls) {
      BringIntoView(window, control);
      const QRect onScreen = OnScreen(window, control);
      QVERIFY2(available.contains(onScreen), qPrintable(control->objectName()));
      QVERIFY2(window.rect().contains(QRect(window.mapFromGlobal(onScreen.topLeft()), onScreen.size())),
               qPrintable(control->objectName()));
    }

    // Nothing needs a scroll bar across.
    if (auto* scroller = window.findChild<QScrollArea*>(QStringLiteral("mainWindowScroller")); scroller != nullptr) {
      QVERIFY(!scroller->horizontalScrollBar()->isVisible());
    }

    // The keyboard user tabbing to a control finds it in view.
    BringIntoView(window, window.siteGrid);
    window.samplingPointsField->setFocus(Qt::TabFocusReason);
    QVERIFY(available.contains(OnScreen(window, window.samplingPointsField)));

    // What was off the screen is used by a click.
    BringIntoView(window, window.monteCarloButton);
    ClickAndWait(window.monteCarloButton);
    QVERIFY(program.monteCarloWindow->isVisible());
    program.monteCarloWindow->hide();
    BringIntoView(window, window.speciationButton);
    QTest::mouseClick(window.speciationButton, Qt::LeftButton);
    QVERIFY(program.speciationWindow->isVisible());
  }
};

MVSIM_UI_TEST_MAIN(SmallScreenTest)
#include "SmallScreenTest.moc"
