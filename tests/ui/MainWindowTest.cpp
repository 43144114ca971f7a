// SPDX-License-Identifier: GPL-3.0-or-later
// The main window driven as a user drives it: fields, the three buttons, refusals and errors.
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>

#include "UiTestSupport.h"
#include "core/Analysis.h"
#include "core/Reduction.h"
#include "ui/widgets/SpinEdit.h"
#include "ui/widgets/StringGrid.h"
#include "ui/widgets/WidgetGeometry.h"

using mvsim::ui::MainWindow;
using mvsim::ui::ProgramName;
using mvsim::ui::SpinEdit;
using mvsim::ui::StringGrid;
using mvsim::ui::testing::BoxAnswerer;
using mvsim::ui::testing::ClickAndWait;
using mvsim::ui::testing::Control;
using mvsim::ui::testing::GridText;
using mvsim::ui::testing::Program;
using mvsim::ui::testing::TypeInto;

// Drives the main window with simulated keys and clicks under Qt Test, then reads back field
// texts, grid cells, message boxes and the program's state tables. Slots ending in _data supply
// the rows for the slot of the same name, which runs once per row and fetches its columns by name.
// Tests of the window build a fresh Program, so no counts, tables or random draws carry over
// between them. Where a message box is expected, a BoxAnswerer is created before the action and
// records what appeared in its seen list. The last two error tests need no window: they throw
// straight into the handler or the application.
class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void onAScreenThatHoldsItTheWindowIsAsItWas() {
    // The tests' screen is 1920 x 1200: the window keeps its size and the controls their places on
    // it, with nothing that scrolls.
    Program program;
    QVERIFY(program.ShowMainWindow());
    MainWindow& window = *program.mainWindow;
    QCOMPARE(window.frameGeometry(), mvsim::ui::ScaledRect(QRect(32, 24, 1082, 915)));
    // The scroll area is looked up by its object name, so a null result means that none was made.
    // The button's parent being the window itself shows the same from the other side: no container
    // was slipped in between.
    QVERIFY(window.findChild<QScrollArea*>(QStringLiteral("mainWindowScroller")) == nullptr);
    QCOMPARE(window.monteCarloButton->parentWidget(), &window);
    QCOMPARE(window.monteCarloButton->geometry(), mvsim::ui::ScaledRect(QRect(507, 850, 206, 20)));
  }

  void opensWithTheSiteGridFocusedAndTabsInOrder() {
    Program program;
    QVERIFY(program.ShowMainWindow());
    MainWindow& window = *program.mainWindow;
    QCOMPARE(QApplication::focusWidget(), window.siteGrid);
    // The order starts after the site grid, which has the focus at opening, and ends on it again,
    // so the 17 presses also prove that the tab chain closes into a ring. A control added to the
    // window needs its place in this list.
    const QList<QWidget*> expected = {
        window.reduceButton,   window.moleculesField,   window.analyzeButton,           window.speciesGrid,
        window.electronsField, window.unitsField,       window.totalUnitsField,         window.branchesField,
        window.expectedField,  window.reducedField,     window.reducedPerMoleculeField, window.branchSpeciesGrid,
        window.notesButton,    window.monteCarloButton, window.samplingPointsField,     window.speciationButton,
        window.siteGrid};
    for (QWidget* next : expected) {
      // The key goes to whichever widget has the focus now, so every press builds on the one
      // before and the comparison fails at the first stop out of order.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget(), next);
    }
    // Before the first reduction the site grid shows the initial table: 10001 rows, 5 columns.
    QCOMPARE(window.siteGrid->RowCount(), 10001);
    QCOMPARE(window.siteGrid->ColCount(), 5);
    QCOMPARE(window.totalUnitsField->text(), QStringLiteral("4"));
    // Read-only does not mean skipped: the field is still a tab stop in the list above. Its 4 is
    // the default 2 branches times 2 units.
    QVERIFY(window.totalUnitsField->isReadOnly());
  }

  // The rows hold the texts a fresh program starts with, so a changed default or label has to be
  // changed here too. The total of 4 follows from the rows for branches and units, 2 x 2.
  void screenReadersNameEachFieldByItsLabelAndReadItsText_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::newRow("molecules") << "moleculesField"
                               << "no. of molecules used in simulation ="
                               << "10000";
    QTest::newRow("branches") << "branchesField"
                              << "no. of branches at the molecule ="
                              << "2";
    QTest::newRow("units") << "unitsField"
                           << "no. of viologen units per each branch ="
                           << "2";
    QTest::newRow("total") << "totalUnitsField"
                           << "the total number of viologens per molecule ="
                           << "4";
    QTest::newRow("reduced") << "electronsField"
                             << "the net number of reduced site per molecule ="
                             << "2.2";
    QTest::newRow("sampling points") << "samplingPointsField"
                                     << "# of Sampling Points"
                                     << "3";
  }
  void screenReadersNameEachFieldByItsLabelAndReadItsText() {
    QFETCH(QString, field);
    QFETCH(QString, name);
    QFETCH(QString, value);
    Program program;
    MainWindow& window = *program.mainWindow;
    auto* widget = Control<QWidget>(window, field);
    // The accessible interface is asked directly from the widget, without showing the window, so
    // the name and value must be in place as soon as the window is built.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    QCOMPARE(accessible->text(QAccessible::Name), name);
    QCOMPARE(accessible->text(QAccessible::Value), value);
  }

  void reducingWithTheDefaultsShowsTheCountsAndFillsTheSiteGrid() {
    Program program;
    QVERIFY(program.ShowMainWindow());
    MainWindow& window = *program.mainWindow;
    ClickAndWait(window.reduceButton);
    // 10000 molecules at 2.2 reduced sites each make 22000, and 22000 / 10000 gives back the 2.2
    // shown per molecule.
    QCOMPARE(window.expectedField->text(), QStringLiteral("22000"));
    QCOMPARE(window.reducedField->text(), QStringLiteral("22000"));
    QCOMPARE(window.reducedPerMoleculeField->text(), QStringLiteral("2.2"));
    // One heading row plus 10000 molecules, and one column for the molecule's number plus 2 x 2
    // sites. This is the size of the initial table as well, so the cell checks below are what show
    // that the grid was filled.
    QCOMPARE(window.siteGrid->RowCount(), 10001);
    QCOMPARE(window.siteGrid->ColCount(), 5);
    QCOMPARE(GridText(window.siteGrid, 1, 0), QStringLiteral("1"));
    QCOMPARE(GridText(window.siteGrid, 10000, 0), QStringLiteral("10000"));
    // The first site placed after a fresh start is column 4 of molecule 2026.
    QCOMPARE(GridText(window.siteGrid, 2026, 4), QStringLiteral("1"));
    // Only the first, a middle and the last molecule are sampled. Column 0 is left out because it
    // holds the molecule's number rather than a site.
    for (int row : {1, 5000, 10000})
      for (int col = 1; col <= 4; ++col) {
        const QString site = GridText(window.siteGrid, row, col);
        QVERIFY2(site == "0" || site == "1", qPrintable(site));
      }
    // An override cursor left on the application's stack would stay on screen after the action has
    // ended.
    QVERIFY(QApplication::overrideCursor() == nullptr);

    // The analysis of that table, in the species grids.
    ClickAndWait(window.analyzeButton);
    QCOMPARE(window.speciesGrid->RowCount(), 8);
    QCOMPARE(GridText(window.speciesGrid, 1, 0), QStringLiteral("PtCl2bpy-(MV2+)4(MV+d)0"));
    // An exact count out of a random placement: it holds only while a fresh program draws the same
    // random sequence in the same order. A change to the drawing or to its starting point shifts
    // this number and the percentages with it.
    QCOMPARE(GridText(window.speciesGrid, 1, 1), QStringLiteral("403"));
    QCOMPARE(GridText(window.speciesGrid, 7, 2), QStringLiteral("100"));
    QCOMPARE(GridText(window.branchSpeciesGrid, 2, 2), QStringLiteral("24.775"));
    QCOMPARE(GridText(window.branchSpeciesGrid, 5, 1), QStringLiteral("40000"));
  }

  // The rows cross the limits from both sides: 0 molecules become 100 and 20000000 become
  // 10000000. The product follows the corrected value, not the typed one: 11 units become 10, so 2
  // x 10 = 20, and 0 branches become 1, so 1 x 2 = 2. An empty sampling field is not corrected,
  // and neither molecules nor sampling points touch the product of 4.
  void leavingASpinFieldForAButtonCorrectsItFirst_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("product");
    QTest::newRow("molecules below range") << "moleculesField"
                                           << "0"
                                           << "100"
                                           << "4";
    QTest::newRow("molecules above range") << "moleculesField"
                                           << "20000000"
                                           << "10000000"
                                           << "4";
    QTest::newRow("units above range") << "unitsField"
                                       << "11"
                                       << "10"
                                       << "20";
    QTest::newRow("branches below range") << "branchesField"
                                          << "0"
                                          << "1"
                                          << "2";
    QTest::newRow("sampling points empty stays empty") << "samplingPointsField"
                                                       << ""
                                                       << ""
                                                       << "4";
    QTest::newRow("sampling points above range") << "samplingPointsField"
                                                 << "5000"
                                                 << "1000"
                                                 << "4";
  }
  void leavingASpinFieldForAButtonCorrectsItFirst() {
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, product);
    Program program;
    QVERIFY(program.ShowMainWindow());
    MainWindow& window = *program.mainWindow;
    auto* spin = Control<SpinEdit>(window, field);
    TypeInto(spin, typed);
    // Pressing the button takes the focus out of the spin field, and that is what corrects it. As
    // the action reads no field, the corrected text cannot come from the action itself.
    QTest::mouseClick(window.notesButton, Qt::LeftButton);  // the notes: an action that reads nothing
    QCOMPARE(spin->text(), shown);
    QCOMPARE(window.totalUnitsField->text(), product);
  }

  void zeroMoleculesTypedRunsTheReductionWithOneHundred() {
    Program program;
    QVERIFY(program.ShowMainWindow());
    MainWindow& window = *program.mainWindow;
    TypeInto(window.moleculesField, "0");
    // Typing alone corrects nothing: the value stays 0 until the click moves the focus away. The
    // reduction must therefore run after the correction, giving 100 x 2.2 = 220 expected and 100 +
    // 1 rows.
    QCOMPARE(window.moleculesField->Value(), 0);
    ClickAndWait(window.reduceButton);
    QCOMPARE(window.moleculesField->text(), QStringLiteral("100"));
    QCOMPARE(window.expectedField->text(), QStringLiteral("220"));
    // The state's table and the grid are checked separately, since the grid could keep its old
    // size while the table behind it changes.
    QCOMPARE(program.state.SiteTable.RowCount(), 101);
    QCOMPARE(window.siteGrid->RowCount(), 101);
    QCOMPARE(GridText(window.siteGrid, 100, 0), QStringLiteral("100"));
  }

  void anEmptySamplingFieldRunsThreeRuns() {
    Program program;
    QVERIFY(program.ShowMainWindow());
    MainWindow& window = *program.mainWindow;
    TypeInto(window.samplingPointsField, "");
    ClickAndWait(window.monteCarloButton);
    // The three runs are a fallback for the calculation only; the field is not filled in with a 3.
    QCOMPARE(window.samplingPointsField->text(), QString());
    // One leading column plus three runs, which puts the third run in column 3, as its heading
    // confirms.
    QCOMPARE(program.state.RunTable.ColCount(), 4);
    QCOMPARE(program.monteCarloWindow->runGrid->ColCount(), 4);
    QCOMPARE(GridText(program.monteCarloWindow->runGrid, 0, 3), QStringLiteral("Run #3"));
    QVERIFY(program.monteCarloWindow->isVisible());
  }

  // The product uses the values as they stand before any correction, so 20 x 30 shows 600 although
  // both are past their limits. In the last row each factor fits a signed 32-bit integer but the
  // product, 4 x 10^18, needs 64 bits, where the limit is about 9.2 x 10^18.
  void changingBranchesOrUnitsShowsTheProductAtOnce_data() {
    QTest::addColumn<QString>("branches");
    QTest::addColumn<QString>("units");
    QTest::addColumn<QString>("product");
    QTest::newRow("units set to 5") << "2"
                                    << "5"
                                    << "10";
    QTest::newRow("largest molecule") << "12"
                                      << "10"
                                      << "120";
    QTest::newRow("empty units read as 2") << "3"
                                           << ""
                                           << "6";
    QTest::newRow("typed past the range") << "20"
                                          << "30"
                                          << "600";
    QTest::newRow("product past 32 bits") << "2000000000"
                                          << "2000000000"
                                          << "4000000000000000000";
  }
  void changingBranchesOrUnitsShowsTheProductAtOnce() {
    QFETCH(QString, branches);
    QFETCH(QString, units);
    QFETCH(QString, product);
    Program program;
    QVERIFY(program.ShowMainWindow());
    MainWindow& window = *program.mainWindow;
    // Branches as if pasted without leaving the units field: typing there would correct it.
    window.branchesField->setText(branches);
    TypeInto(window.unitsField, units);
    // The focus is still in the units field here, so the product must have been updated by the
    // typing itself.
    QCOMPARE(window.totalUnitsField->text(), product);
  }

  // With the default 2 x 2 = 4 sites per molecule, 4.1 is just over the total and both the
  // reduction and the series refuse it. The analysis row keeps the default 2.2, so its refusal
  // comes only from there being no reduction to match.
  void aRefusalIsShownOnceAndChangesNothing_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("tnRad");
    QTest::addColumn<QString>("message");
    QTest::newRow("reduce above TN_MV") << "reduceButton"
                                        << "4.1" << QString::fromUtf8(mvsim::kRefusalAboveTotal);
    QTest::newRow("series above TN_MV") << "monteCarloButton"
                                        << "4.1" << QString::fromUtf8(mvsim::kRefusalAboveTotal);
    QTest::newRow("analysis before any reduction") << "analyzeButton"
                                                   << "2.2" << QString::fromUtf8(mvsim::kRefusalNoMatchingReduction);
  }
  void aRefusalIsShownOnceAndChangesNothing() {
    QFETCH(QString, button);
    QFETCH(QString, tnRad);
    QFETCH(QString, message);
    Program program;
    QVERIFY(program.ShowMainWindow());
    MainWindow& window = *program.mainWindow;
    TypeInto(window.electronsField, tnRad);
    // Created before the click, so that it is already there to answer the box when the action
    // opens it.
    BoxAnswerer user;
    ClickAndWait(Control<QPushButton>(window, button));
    QCOMPARE(user.seen.size(), 1);
    QCOMPARE(user.seen[0].title, ProgramName());
    QCOMPARE(user.seen[0].text, message);
    // A refusal carries no icon, which sets it apart from an error, shown with the critical one.
    QCOMPARE(user.seen[0].icon, QMessageBox::NoIcon);
    QCOMPARE(user.seen[0].buttonCount, 1);
    for (QLineEdit* result : {window.expectedField, window.reducedField, window.reducedPerMoleculeField}) {
      QCOMPARE(result->text(), QString());
    }
    QCOMPARE(program.state.SiteTable.Cell(1, 1), std::string());
    QCOMPARE(program.state.SpeciesTable.Cell(0, 0), std::string());
    // Five columns is the untouched table: a series with the default three sampling points would
    // have left four. In the same way the species grid keeps its 6 rows, where an analysis with
    // the defaults makes 8.
    QCOMPARE(program.state.RunTable.ColCount(), 5);
    QCOMPARE(window.siteGrid->RowCount(), 10001);
    QCOMPARE(window.speciesGrid->RowCount(), 6);
    QVERIFY(!program.monteCarloWindow->isVisible());
  }

  void anErrorInAnActionReachesTheErrorBoxAndTheProgramCarriesOn() {
    Program program;
    QVERIFY(program.ShowMainWindow());
    MainWindow& window = *program.mainWindow;
    TypeInto(window.electronsField, "abc");
    BoxAnswerer user;
    ClickAndWait(window.reduceButton);
    QCOMPARE(user.seen.size(), 1);
    QCOMPARE(user.seen[0].title, ProgramName());
    QCOMPARE(user.seen[0].text, QStringLiteral("'abc' is not a valid floating-point number."));
    QCOMPARE(user.seen[0].icon, QMessageBox::Critical);
    QCOMPARE(user.seen[0].buttonCount, 1);
    // The exception leaves the action early, so the cursor has to be restored on that path too,
    // not just after a normal end.
    QVERIFY(QApplication::overrideCursor() == nullptr);
    QCOMPARE(window.expectedField->text(), QString());

    TypeInto(window.electronsField, "2.2");
    ClickAndWait(window.reduceButton);
    // The same answerer watches both clicks, so a count still at 1 means that the second reduction
    // raised no box.
    QCOMPARE(user.seen.size(), 1);
    QCOMPARE(window.reducedField->text(), QStringLiteral("22000"));
  }

  void anErrorPartWayLeavesWhatTheActionHadWrittenInTheGrids() {
    // A site table whose cells no longer read as integers: the analysis stops at the first one,
    // after the species table has been resized and headed.
    Program program;
    QVERIFY(program.ShowMainWindow());
    MainWindow& window = *program.mainWindow;
    ClickAndWait(window.reduceButton);
    // The cell is changed in the state directly, behind the window's back, since the reduction
    // itself writes only 0 or 1 into the sites.
    program.state.SiteTable.SetCell(1, 1, "x");
    BoxAnswerer user;
    ClickAndWait(window.analyzeButton);
    QCOMPARE(user.seen.size(), 1);
    QCOMPARE(user.seen[0].text, QStringLiteral("'x' is not a valid integer."));
    // The grid is compared with the state's table as the failed analysis left it, not with fixed
    // numbers: the display has to be refreshed even when the action throws.
    QCOMPARE(window.speciesGrid->RowCount(), program.state.SpeciesTable.RowCount());
    QCOMPARE(GridText(window.speciesGrid, 0, 0), QString::fromStdString(program.state.SpeciesTable.Cell(0, 0)));
  }

  // The rule the rows pin down is wider than letters and digits: a stop is added when the last
  // character's code is above that of the full stop, U+002E. The slash, U+002F, and U+00FC are
  // above it and get one; the closing parenthesis, U+0029, and the exclamation mark, U+0021, are
  // below it and do not. An empty message has no last character and stays empty.
  void errorMessagesGetAFullStopAfterALetterOrDigit_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "Disk full"
                            << "Disk full.";
    QTest::newRow("digit") << "Error 5"
                           << "Error 5.";
    QTest::newRow("quote") << "'x' is not a valid integer"
                           << "'x' is not a valid integer.";
    QTest::newRow("full stop already") << "Access denied."
                                       << "Access denied.";
    QTest::newRow("closing parenthesis") << "Cannot save (disk full)"
                                         << "Cannot save (disk full)";
    QTest::newRow("exclamation mark") << "Stop!"
                                      << "Stop!";
    QTest::newRow("slash is above the full stop") << "/tmp/"
                                                  << "/tmp/.";
    QTest::newRow("non-ASCII letter") << "Fehler: Datei \u00fc"
                                      << "Fehler: Datei \u00fc.";
    QTest::newRow("empty") << ""
                           << "";
  }
  void errorMessagesGetAFullStopAfterALetterOrDigit() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    BoxAnswerer user;
    // The message travels through the exception as UTF-8 bytes, so the non-ASCII row also checks
    // that the box decodes them as UTF-8.
    mvsim::ui::RunHandler([&] { throw std::runtime_error(message.toStdString()); });
    QCOMPARE(user.seen.size(), 1);
    QCOMPARE(user.seen[0].text, shown);
  }

  void anErrorOutsideAnyHandlerIsCaughtByTheApplication() {
    // Throws only for the User event; other events go on to QObject, so the object otherwise
    // behaves normally.
    struct Thrower : QObject {
      bool event(QEvent* event) override {
        if (event->type() == QEvent::User) throw std::runtime_error("Too many open files");
        return QObject::event(event);
      }
    } thrower;
    BoxAnswerer user;
    QEvent event(QEvent::User);
    // sendEvent delivers at once, through the application's notify, so the exception passes there
    // before it could reach this function. The checks below are reached only if it was caught on
    // the way.
    QApplication::sendEvent(&thrower, &event);
    QCOMPARE(user.seen.size(), 1);
    QCOMPARE(user.seen[0].text, QStringLiteral("Too many open files."));
    QCOMPARE(user.seen[0].icon, QMessageBox::Critical);
  }

  void analysingTwiceRewritesTheSameTexts() {
    Program program;
    QVERIFY(program.ShowMainWindow());
    MainWindow& window = *program.mainWindow;
    ClickAndWait(window.reduceButton);
    ClickAndWait(window.analyzeButton);
    QStringList first;
    // All 24 texts of the 8 x 3 grid are kept, headings included. Counts added on top of the first
    // analysis instead of starting again from zero would show up as a difference.
    for (int row = 0; row < 8; ++row)
      for (int col = 0; col < 3; ++col) first << GridText(window.speciesGrid, row, col);
    ClickAndWait(window.analyzeButton);
    QStringList second;
    for (int row = 0; row < 8; ++row)
      for (int col = 0; col < 3; ++col) second << GridText(window.speciesGrid, row, col);
    QCOMPARE(second, first);
  }

  void theNotesButtonShowsTheNotesAndClosingTheMainWindowEndsTheProgram() {
    Program program;
    QVERIFY(program.ShowMainWindow());
    QTest::mouseClick(program.mainWindow->notesButton, Qt::LeftButton);
    QVERIFY(program.notesWindow->isVisible());
    // Opened directly, since the window is wanted here without running a series.
    program.mainWindow->ShowMonteCarloWindow();
    QVERIFY(program.monteCarloWindow->isVisible());
    QVERIFY(program.notesWindow->close());
    QVERIFY(program.monteCarloWindow->close());
    QVERIFY(!program.notesWindow->isVisible());
    QVERIFY(!program.monteCarloWindow->isVisible());

    // With the notes open, closing the main window still ends the event loop.
    QTest::mouseClick(program.mainWindow->notesButton, Qt::LeftButton);
    // The close is queued so that it happens once exec is running; a quit requested before the
    // loop starts would be lost and exec would not return for it.
    QTimer::singleShot(0, program.mainWindow, [&] { program.mainWindow->close(); });
    // A fallback: if closing does not end the loop, this ends it after five seconds with code 1,
    // and the comparison with 0 fails instead of the test hanging.
    QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(1); });
    QCOMPARE(QCoreApplication::exec(), 0);
  }
};

// The class with Q_OBJECT is defined in a .cpp, so its moc code is included after it, where the
// full definition is visible.
MVSIM_UI_TEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
