// SPDX-License-Identifier: GPL-3.0-or-later
// The Monte Carlo window with its "Save" command, and the notes window.
#include <QAccessible>
#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

#include "UiTestSupport.h"
#include "core/Analysis.h"
#include "core/MonteCarlo.h"
#include "core/Reduction.h"
#include "core/random/SourceRule.h"
#include "ui/widgets/SpinEdit.h"
#include "ui/widgets/StringGrid.h"

using mvsim::ui::MainWindow;
using mvsim::ui::NotesWindow;
using mvsim::ui::StringGrid;
using mvsim::ui::testing::BoxAnswerer;
using mvsim::ui::testing::ClickAndWait;
using mvsim::ui::testing::GridText;
using mvsim::ui::testing::Program;
using mvsim::ui::testing::TypeInto;

namespace {

// The placeholder for an unreadable file keeps a missing report from passing as an empty one, and
// it shows up in the failure text of the comparison.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<cannot read>");
}

// The run table and statistics table after a fresh start and one series with the defaults
// (N = 10000, B = 2, V = 2, TN_Rad "2.2", M = 3).
const QStringList kDefaultRunTable = {
    "\tRun #1\tRun #2\tRun #3",
    "PtCl2bpy-(MV2+)4(MV+d)0\t4.03\t4.08\t4.07",
    "PtCl2bpy-(MV2+)3(MV+d)1\t19.78\t19.51\t20.45",
    "PtCl2bpy-(MV2+)2(MV+d)2\t37.47\t37.43\t36.33",
    "PtCl2bpy-(MV2+)1(MV+d)3\t29.6\t30.29\t29.71",
    "PtCl2bpy-(MV2+)0(MV+d)4\t9.12\t8.69\t9.44",
    "Non-reduced MV2+\t45\t45\t45",
    "Monoradical MV+d\t24.775\t24.86\t24.715",
    "Diradical (MV+d)2 / 2\t30.225\t30.14\t30.285",
};
// Sigma divides by M - 1. For the first species the runs 4.03, 4.08, 4.07 have mean 12.18 / 3 =
// 4.06 and squared deviations 0.0009 + 0.0004 + 0.0001 = 0.0014, so sigma is the root of 0.0014 /
// 2, 0.026457. Long values are cut to eight characters, not rounded: 111.23 / 3 reads 37.07666.
// Non-reduced has no spread because each run reduces the same 55 % of the sites; the mono- and
// diradical shares add up to those 55, which gives them the same sigma.
const QStringList kDefaultStatistics = {
    "\tMean\tSigma",
    "PtCl2bpy-(MV2+)4(MV+d)0\t4.06\t0.026457",
    "PtCl2bpy-(MV2+)3(MV+d)1\t19.91333\t0.483976",
    "PtCl2bpy-(MV2+)2(MV+d)2\t37.07666\t0.646941",
    "PtCl2bpy-(MV2+)1(MV+d)3\t29.86666\t0.370720",
    "PtCl2bpy-(MV2+)0(MV+d)4\t9.083333\t0.376342",
    "Non-reduced MV2+\t45\t0",
    "Monoradical MV+d\t24.78333\t0.072858",
    "Diradical (MV+d)2 / 2\t30.21666\t0.072858",
};

// Each row of a grid, its cells joined by TAB, as the screen reader reads them.
QStringList GridRows(StringGrid* grid) {
  QStringList rows;
  for (int row = 0; row < grid->RowCount(); ++row) {
    QStringList cells;
    // The corner cell is empty, so the header row begins with a TAB, as it does in the expected
    // tables.
    for (int col = 0; col < grid->ColCount(); ++col) cells << GridText(grid, row, col);
    rows << cells.join('\t');
  }
  return rows;
}

// The run and statistics lines of the report after "(1)", "(2)" and "(3)" with the defaults from a
// fresh start, under the full stop; the series follows one reduction, so these are not the
// fresh-start series' runs.
QStringList FullStopTablesOfTheThreeStages() {
  mvsim::SimulationState state;
  mvsim::ui::testing::NullView view;
  const mvsim::SimulationParameters defaults;
  // The three calls share one state and keep the order of the buttons; another order or a fresh
  // state between them would give other runs than the window's.
  mvsim::ReduceVacantSites(state, defaults, view);
  mvsim::AnalyzeResults(state, defaults, view);
  mvsim::ApplyMonteCarlo(state, defaults, view);
  QStringList lines = QString::fromStdString(mvsim::files::FormatReport(state, defaults)).split("\r\n");
  // The report ends with a line end, so the split leaves an empty string behind the last line.
  lines.removeLast();  // after the last line end
  // Skips the five parameter lines and the three blank ones after them; the caller spells those
  // out itself.
  return lines.mid(8);
}

}  // namespace

// Each test of the Monte Carlo window builds its own Program, because the expected numbers hold
// only for a random sequence that starts afresh. A slot ending in _data supplies the rows for the
// slot of the same name without it.
class MonteCarloWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void aDefaultSeriesShowsItsTablesAndSavesTheExactReport() {
    Program program;
    QVERIFY(program.ShowMainWindow());
    QTemporaryDir saveFolder;
    const QString reportPath = QDir(saveFolder.path()).filePath("series.txt");
    QStringList offered;
    // Stands in for the file dialog: it records the name the window offers and answers with the
    // chosen path, so no real dialog waits for a user.
    program.monteCarloWindow->saveDialog = [&](QWidget*, const QString& offeredName) {
      offered << offeredName;
      return reportPath;
    };

    QVERIFY(!program.monteCarloWindow->isVisible());
    ClickAndWait(program.mainWindow->monteCarloButton);
    QVERIFY(program.monteCarloWindow->isVisible());
    QVERIFY(QTest::qWaitForWindowActive(program.monteCarloWindow));
    QCOMPARE(GridRows(program.monteCarloWindow->runGrid), kDefaultRunTable);
    QCOMPARE(GridRows(program.monteCarloWindow->statisticsGrid), kDefaultStatistics);
    // The label belongs to the numbers above: another random source would give other runs.
    QCOMPARE(program.monteCarloWindow->sourceLabel->text(), QStringLiteral("Random source: classic 32-bit LCG"));
    // The main window shows the last run.
    QCOMPARE(program.mainWindow->reducedField->text(), QStringLiteral("22000"));

    program.monteCarloWindow->saveAction->trigger();
    // Parameters 5 lines, blanks 3, run table 9, blanks 3, statistics 9, blanks 3: 32 in all. The
    // tables in the file are the same TAB-joined rows as in the grids.
    QStringList expected = {"No. of molecules used in simulation = 10000",
                            "No. of branches at the molecule =  2",
                            "No. of viologen units per each branch = 2",
                            "The net number of reduced site per molecule = 2.2",
                            "The sampling number of Monte Carlo Simulation = 3",
                            "",
                            "",
                            ""};
    expected << kDefaultRunTable << ""
             << ""
             << "" << kDefaultStatistics << ""
             << ""
             << "";
    // Checks the expectation itself, so that a row lost from the constants is not mistaken for a
    // wrong report.
    QCOMPARE(expected.size(), 32);
    QCOMPARE(QString::fromUtf8(ReadAll(reportPath)), expected.join("\r\n") + "\r\n");
    // A successful save also leaves the folder of the report, not its full path, in "dirinfo" in
    // the start folder.
    QCOMPARE(ReadAll(QDir(program.startFolder.path()).filePath("dirinfo")),
             QFile::encodeName(saveFolder.path()) + "\r\n");
    QCOMPARE(offered, QStringList{QString()});

    // The next dialog offers the full name chosen in this one.
    program.monteCarloWindow->saveAction->trigger();
    // The inner parentheses are needed: the preprocessor would otherwise take the comma between
    // the braces as one between macro arguments.
    QCOMPARE(offered, (QStringList{QString(), reportPath}));
  }

  // Under a comma locale the program's own default TN_Rad is written with a comma, so the three
  // stages run on it untouched, and the report differs from the full-stop one only in the separator
  // of its real numbers.
  void aCommaLocaleRunsTheDefaultsAndSavesTheSameReportWithCommas() {
    // Must come before the separator is switched, since these lines stand for the full-stop
    // report.
    const QStringList fullStopTables = FullStopTablesOfTheThreeStages();
    mvsim::SetDecimalSeparator(',');
    struct Restore {
      // The separator outlives this test, so a destructor puts it back; a failing QCOMPARE returns
      // early and would skip a plain call at the end. Declared before the program, it also runs
      // after the windows are gone.
      ~Restore() { mvsim::SetDecimalSeparator('.'); }
    } restore;
    BoxAnswerer answerer;
    Program program;
    QVERIFY(program.ShowMainWindow());
    QCOMPARE(program.mainWindow->electronsField->text(), QStringLiteral("2,2"));

    ClickAndWait(program.mainWindow->reduceButton);
    // 10000 molecules x 2.2 = 22000 electrons; divided by the molecules again they give the "2,2"
    // per molecule below.
    QCOMPARE(program.mainWindow->expectedField->text(), QStringLiteral("22000"));
    QCOMPARE(program.mainWindow->reducedField->text(), QStringLiteral("22000"));
    QCOMPARE(program.mainWindow->reducedPerMoleculeField->text(), QStringLiteral("2,2"));
    ClickAndWait(program.mainWindow->analyzeButton);
    // The counts add up to the 10000 molecules, and a share is count / 10000 in percent: 403 gives
    // 4,03 and 2960 gives 29,6, without a trailing zero. They equal "Run #1" of the fresh-start
    // series, because a single reduction from a fresh start draws the same random numbers.
    const QStringList counts = {"403", "1978", "3747", "2960", "912"};
    const QStringList shares = {"4,03", "19,78", "37,47", "29,6", "9,12"};
    for (int k = 0; k < 5; ++k) {
      QCOMPARE(GridText(program.mainWindow->speciesGrid, k + 1, 1), counts[k]);
      QCOMPARE(GridText(program.mainWindow->speciesGrid, k + 1, 2), shares[k]);
    }
    QCOMPARE(GridText(program.mainWindow->branchSpeciesGrid, 2, 2), QStringLiteral("24,775"));

    QTemporaryDir saveFolder;
    const QString reportPath = QDir(saveFolder.path()).filePath("series.txt");
    program.monteCarloWindow->saveDialog = [&](QWidget*, const QString&) { return reportPath; };
    ClickAndWait(program.mainWindow->monteCarloButton);
    QVERIFY(program.monteCarloWindow->isVisible());
    program.monteCarloWindow->saveAction->trigger();
    // No message box appeared in any of the stages or while saving, so "2,2" was accepted as a
    // number throughout.
    QVERIFY(answerer.seen.isEmpty());

    QStringList tables = fullStopTables;
    // Replacing each full stop is right only for the table rows, whose labels contain none. In the
    // parameter lines it would also turn "No." into "No,", so those are written out below.
    for (QString& row : tables) row.replace('.', ',');
    QStringList expected = {"No. of molecules used in simulation = 10000",
                            "No. of branches at the molecule =  2",
                            "No. of viologen units per each branch = 2",
                            "The net number of reduced site per molecule = 2,2",
                            "The sampling number of Monte Carlo Simulation = 3",
                            "",
                            "",
                            ""};
    expected << tables;
    QCOMPARE(QString::fromUtf8(ReadAll(reportPath)), expected.join("\r\n") + "\r\n");
  }

  // An empty answer from the dialog means that the user cancelled. The lambda holds the answer by
  // reference, so assigning to it decides what the next dialog returns.
  void aCancelledDialogChangesNothing() {
    Program program;
    QVERIFY(program.ShowMainWindow());
    QTemporaryDir saveFolder;
    const QString reportPath = QDir(saveFolder.path()).filePath("kept.txt");
    QString answer;
    QStringList offered;
    program.monteCarloWindow->saveDialog = [&](QWidget*, const QString& offeredName) {
      offered << offeredName;
      return answer;
    };
    ClickAndWait(program.mainWindow->monteCarloButton);
    program.monteCarloWindow->saveAction->trigger();
    // Cancelling must not record a folder either, not just write no report.
    QVERIFY(!QFile::exists(QDir(program.startFolder.path()).filePath("dirinfo")));
    QCOMPARE(QDir(saveFolder.path()).entryList(QDir::Files), QStringList());

    answer = reportPath;
    program.monteCarloWindow->saveAction->trigger();
    QVERIFY(QFile::exists(reportPath));
    answer.clear();
    program.monteCarloWindow->saveAction->trigger();
    program.monteCarloWindow->saveAction->trigger();
    // One entry per dialog: nothing to offer at first, still nothing after a cancel, then the
    // saved path, which the later cancel does not clear.
    QCOMPARE(offered, (QStringList{QString(), QString(), reportPath, reportPath}));
  }

  void aReportThatCannotBeWrittenReachesTheErrorBox() {
    Program program;
    QVERIFY(program.ShowMainWindow());
    QTemporaryDir saveFolder;
    // The parent folder does not exist, so the file cannot be created, whatever rights the test
    // runs with.
    QString answer = QDir(saveFolder.path()).filePath("no such folder/report.txt");
    program.monteCarloWindow->saveDialog = [&](QWidget*, const QString&) { return answer; };
    ClickAndWait(program.mainWindow->monteCarloButton);
    // Set up before the command is triggered, so that it is there to answer the box the failed
    // save brings up.
    BoxAnswerer user;
    program.monteCarloWindow->saveAction->trigger();
    QCOMPARE(user.seen.size(), 1);
    QCOMPARE(user.seen[0].icon, QMessageBox::Critical);
    QCOMPARE(user.seen[0].title, mvsim::ui::ProgramName());
    // Only the file name is required in the message; the rest of its wording is left open.
    QVERIFY2(user.seen[0].text.contains("report.txt"), qPrintable(user.seen[0].text));

    answer = QDir(saveFolder.path()).filePath("report.txt");
    program.monteCarloWindow->saveAction->trigger();
    // Still the one box from before: the second save succeeded without a message, and the failure
    // did not block the command.
    QCOMPARE(user.seen.size(), 1);
    QVERIFY(QFile::exists(answer));
  }

  void aSecondSeriesReplacesBothGridsContentsAndExtents() {
    Program program;
    QVERIFY(program.ShowMainWindow());
    MainWindow& window = *program.mainWindow;
    ClickAndWait(window.monteCarloButton);
    QVERIFY(QTest::qWaitForWindowActive(program.monteCarloWindow));
    // Header, five species (0 to 4 of the 2 x 2 sites reduced) and three rows for the units: 9.
    QCOMPARE(program.monteCarloWindow->runGrid->RowCount(), 9);

    // The series has brought its own window to the front; the main window must be active again
    // before it is typed into.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    TypeInto(window.branchesField, "1");
    TypeInto(window.unitsField, "3");
    TypeInto(window.electronsField, "1.5");
    TypeInto(window.samplingPointsField, "4");
    ClickAndWait(window.monteCarloButton);

    StringGrid* runs = program.monteCarloWindow->runGrid;
    StringGrid* statistics = program.monteCarloWindow->statisticsGrid;
    // With 1 x 3 sites there are four species, so 1 + 4 + 3 = 8 rows; the columns are the labels
    // and four runs. The statistics keep their three columns whatever the number of runs.
    QCOMPARE(runs->RowCount(), 8);
    QCOMPARE(runs->ColCount(), 5);
    QCOMPARE(statistics->RowCount(), 8);
    QCOMPARE(statistics->ColCount(), 3);
    QCOMPARE(GridText(runs, 0, 4), QStringLiteral("Run #4"));
    QCOMPARE(GridText(runs, 1, 0), QStringLiteral("PtCl2bpy-(MV2+)3(MV+d)0"));
    QCOMPARE(GridText(runs, 4, 0), QStringLiteral("PtCl2bpy-(MV2+)0(MV+d)3"));
    QCOMPARE(GridText(runs, 7, 0), QStringLiteral("Diradical (MV+d)2 / 2"));
    QCOMPARE(GridText(statistics, 5, 0), QStringLiteral("Non-reduced MV2+"));
    QCOMPARE(GridText(statistics, 5, 1), QStringLiteral("50"));  // 1.5 of 3 sites reduced
    // The first series' last row is still in the table but no longer in sight.
    QCOMPARE(program.state.RunTable.Cell(0, 8), std::string("Diradical (MV+d)2 / 2"));
    // Row 8 was the last of the first series; a grid that kept its old extent would still show it.
    QCOMPARE(GridText(runs, 8, 0), QStringLiteral("<no cell>"));
    QCOMPARE(GridText(statistics, 8, 0), QStringLiteral("<no cell>"));
    for (int row = 1; row < 8; ++row)
      for (int col = 1; col <= 4; ++col) QVERIFY(!GridText(runs, row, col).isEmpty());
  }

  void aSeriesBeyondTheClassicSourceNamesThePhiloxSource() {
    Program program;
    QVERIFY(program.ShowMainWindow());
    MainWindow& window = *program.mainWindow;
    TypeInto(window.moleculesField, "2000000");
    TypeInto(window.branchesField, "12");
    TypeInto(window.unitsField, "10");
    TypeInto(window.electronsField, "60");
    // Confirms the premise of the test: 12 x 10 = 120 sites per molecule and 2000000 x 60 =
    // 120000000 electrons make the automatic choice leave the classic source.
    QCOMPARE(mvsim::random::ChooseRandomSource(mvsim::random::RandomSourceChoice::kAuto, 2000000, 120, 120000000),
             mvsim::random::RandomSourceKind::kPhilox);
    ClickAndWait(window.monteCarloButton);
    QVERIFY(QTest::qWaitForWindowActive(program.monteCarloWindow));
    QCOMPARE(program.monteCarloWindow->sourceLabel->text(), QStringLiteral("Random source: Philox4x64-10, seed 0"));
    // Row 0 is the header and rows 1 to 121 are the species with 0 to 120 reduced sites, so row
    // 122 is the non-reduced share: 60 of 120 sites, 50 %.
    QCOMPARE(GridText(program.monteCarloWindow->statisticsGrid, 122, 1), QStringLiteral("50"));
  }

  void closingHidesTheWindowAndTheNextSeriesBringsItBackWhereItWas() {
    Program program;
    QVERIFY(program.ShowMainWindow());
    ClickAndWait(program.mainWindow->monteCarloButton);
    QVERIFY(QTest::qWaitForWindowActive(program.monteCarloWindow));
    QVERIFY(program.monteCarloWindow->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    program.monteCarloWindow->move(300, 200);
    // Read back after the move instead of assuming 300, 200, so the later comparison is with the
    // place the window really reported.
    const QPoint place = program.monteCarloWindow->pos();
    QVERIFY(program.monteCarloWindow->close());
    QVERIFY(!program.monteCarloWindow->isVisible());

    // Closing leaves the program running; the main window is activated explicitly so that the
    // click reaches it.
    program.mainWindow->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(program.mainWindow));
    ClickAndWait(program.mainWindow->monteCarloButton);
    QVERIFY(program.monteCarloWindow->isVisible());
    QVERIFY(QTest::qWaitForWindowActive(program.monteCarloWindow));
    QCOMPARE(program.monteCarloWindow->pos(), place);
    QCOMPARE(GridText(program.monteCarloWindow->runGrid, 0, 1), QStringLiteral("Run #1"));
  }

  // Both entries sit directly in the menu bar and act at once, hence the checks that neither opens
  // a submenu.
  void theMenuBarCarriesSaveAndThenPlot() {
    Program program;
    const QList<QAction*> commands = program.monteCarloWindow->menu->actions();
    QCOMPARE(commands.size(), 2);
    QCOMPARE(commands[0], program.monteCarloWindow->saveAction);
    QCOMPARE(commands[0]->text(), QStringLiteral("Save"));
    QVERIFY(commands[0]->menu() == nullptr);
    QCOMPARE(commands[1], program.monteCarloWindow->plotAction);
    QCOMPARE(commands[1]->text(), QStringLiteral("Plot"));
    QVERIFY(commands[1]->menu() == nullptr);
  }

  // Line numbers count from 1, as a reader of the notes would; the test subtracts 1 for the list
  // index.
  void theNotesShowTheirLinesInOrder_data() {
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("text");
    QTest::newRow("title") << 1 << "<<Release notes>>";
    QTest::newRow("empty after title") << 2 << "";
    // The blank at the end of this text is part of the expectation, because the sentence runs on
    // in the next line.
    QTest::newRow("example ends with a blank")
        << 8
        << "For example, if three electrons are charged into a single branch having 5 acceptor sites, the "
           "product is supposed to involve a ";
    QTest::newRow("example continues") << 9 << "diradical and a monoradical.";
    QTest::newRow("rule above contact") << 13 << QString(55, '=');
    QTest::newRow("rule below contact") << 21 << QString(55, '=');
    QTest::newRow("first release") << 24 << "January 28, 2010";
    QTest::newRow("bug fix") << 26 << "bug fixed on September 26, 2012";
  }
  void theNotesShowTheirLinesInOrder() {
    QFETCH(int, line);
    QFETCH(QString, text);
    NotesWindow notes;
    const QStringList lines = notes.notesText->toPlainText().split('\n');
    QCOMPARE(lines.size(), 26);
    QCOMPARE(lines[line - 1], text);
  }

  void theNotesFillTheWindowAndWrapAtItsEdge() {
    NotesWindow notes;
    notes.show();
    QVERIFY(QTest::qWaitForWindowExposed(&notes));
    notes.resize(400, 300);
    // The text's geometry is relative to the window, so equality with the window's rect means that
    // it fills it with no margin, also after the resize.
    QCOMPARE(notes.notesText->geometry(), notes.rect());
    QCOMPARE(notes.notesText->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QVERIFY(!notes.notesText->verticalScrollBar()->isVisible());
    QVERIFY(!notes.notesText->horizontalScrollBar()->isVisible());
    QVERIFY(notes.close());
    QVERIFY(!notes.isVisible());
  }
};

MVSIM_UI_TEST_MAIN(MonteCarloWindowTest)
#include "MonteCarloWindowTest.moc"
