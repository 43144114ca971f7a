// The main window driven as a user drives it: fields, the three buttons, refusals and errors.
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "UiTestSupport.h"
#include "core/Analysis.h"
#include "core/Reduction.h"
#include "ui/SpinEdit.h"
#include "ui/StringGrid.h"

using mvsim::ui::ProgramName;
using mvsim::ui::SpinEdit;
using mvsim::ui::StringGrid;
using mvsim::ui::TForm1;
using mvsim::ui::testing::BoxAnswerer;
using mvsim::ui::testing::GridText;
using mvsim::ui::testing::TypeInto;
using mvsim::ui::testing::Program;

namespace {

SpinEdit* SpinField(TForm1& form, const QString& name) {
  if (name == "SpinEdit1") return form.SpinEdit1;
  if (name == "SpinEdit2") return form.SpinEdit2;
  if (name == "SpinEdit3") return form.SpinEdit3;
  return form.SpinEdit4;
}

QPushButton* Button(TForm1& form, int number) {
  switch (number) {
    case 1: return form.Button1;
    case 2: return form.Button2;
    case 3: return form.Button3;
    default: return form.Button4;
  }
}

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void opensWithTheSiteGridFocusedAndTabsInOrder() {
    Program program;
    QVERIFY(program.ShowMainWindow());
    TForm1& form = *program.form1;
    QCOMPARE(QApplication::focusWidget(), form.StringGrid1);
    const QList<QWidget*> expected = {form.Button1,   form.SpinEdit1, form.Button2, form.StringGrid2,
                                      form.Edit3,     form.SpinEdit2, form.Edit4,   form.SpinEdit3,
                                      form.Edit5,     form.Edit6,     form.Edit7,   form.StringGrid3,
                                      form.Button3,   form.Button4,   form.SpinEdit4, form.StringGrid1};
    for (QWidget* next : expected) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget(), next);
    }
    // Before the first reduction the site grid shows the initial table: 10001 rows, 5 columns.
    QCOMPARE(form.StringGrid1->RowCount(), 10001);
    QCOMPARE(form.StringGrid1->ColCount(), 5);
    QCOMPARE(form.Edit4->text(), QStringLiteral("4"));
    QVERIFY(form.Edit4->isReadOnly());
  }

  void screenReadersNameEachFieldByItsLabelAndReadItsText_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::newRow("molecules") << "SpinEdit1" << "no. of molecules used in simulation =" << "10000";
    QTest::newRow("branches") << "SpinEdit3" << "no. of branches at the molecule =" << "2";
    QTest::newRow("units") << "SpinEdit2" << "no. of viologen units per each branch =" << "2";
    QTest::newRow("total") << "Edit4" << "the total number of viologens per molecule =" << "4";
    QTest::newRow("reduced") << "Edit3" << "the net number of reduced site per molecule =" << "2.2";
    QTest::newRow("sampling points") << "SpinEdit4" << "# of Sampling Points" << "3";
  }
  void screenReadersNameEachFieldByItsLabelAndReadItsText() {
    QFETCH(QString, field);
    QFETCH(QString, name);
    QFETCH(QString, value);
    Program program;
    TForm1& form = *program.form1;
    QWidget* widget = field == "Edit4" ? static_cast<QWidget*>(form.Edit4)
                      : field == "Edit3" ? static_cast<QWidget*>(form.Edit3)
                                         : SpinField(form, field);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    QCOMPARE(accessible->text(QAccessible::Name), name);
    QCOMPARE(accessible->text(QAccessible::Value), value);
  }

  void reducingWithTheDefaultsShowsTheCountsAndFillsTheSiteGrid() {
    Program program;
    QVERIFY(program.ShowMainWindow());
    TForm1& form = *program.form1;
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(form.Edit5->text(), QStringLiteral("22000"));
    QCOMPARE(form.Edit6->text(), QStringLiteral("22000"));
    QCOMPARE(form.Edit7->text(), QStringLiteral("2.2"));
    QCOMPARE(form.StringGrid1->RowCount(), 10001);
    QCOMPARE(form.StringGrid1->ColCount(), 5);
    QCOMPARE(GridText(form.StringGrid1, 1, 0), QStringLiteral("1"));
    QCOMPARE(GridText(form.StringGrid1, 10000, 0), QStringLiteral("10000"));
    // The first site placed after a fresh start is column 4 of molecule 2026.
    QCOMPARE(GridText(form.StringGrid1, 2026, 4), QStringLiteral("1"));
    for (int row : {1, 5000, 10000})
      for (int col = 1; col <= 4; ++col) {
        const QString site = GridText(form.StringGrid1, row, col);
        QVERIFY2(site == "0" || site == "1", qPrintable(site));
      }
    QVERIFY(QApplication::overrideCursor() == nullptr);

    // The analysis of that table, in the species grids.
    QTest::mouseClick(form.Button2, Qt::LeftButton);
    QCOMPARE(form.StringGrid2->RowCount(), 8);
    QCOMPARE(GridText(form.StringGrid2, 1, 0), QStringLiteral("PtCl2bpy-(MV2+)4(MV+d)0"));
    QCOMPARE(GridText(form.StringGrid2, 1, 1), QStringLiteral("403"));
    QCOMPARE(GridText(form.StringGrid2, 7, 2), QStringLiteral("100"));
    QCOMPARE(GridText(form.StringGrid3, 2, 2), QStringLiteral("24.775"));
    QCOMPARE(GridText(form.StringGrid3, 5, 1), QStringLiteral("40000"));
  }

  void leavingASpinFieldForAButtonCorrectsItFirst_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("product");
    QTest::newRow("molecules below range") << "SpinEdit1" << "0" << "100" << "4";
    QTest::newRow("molecules above range") << "SpinEdit1" << "20000000" << "10000000" << "4";
    QTest::newRow("units above range") << "SpinEdit2" << "11" << "10" << "20";
    QTest::newRow("branches below range") << "SpinEdit3" << "0" << "1" << "2";
    QTest::newRow("sampling points empty stays empty") << "SpinEdit4" << "" << "" << "4";
    QTest::newRow("sampling points above range") << "SpinEdit4" << "5000" << "1000" << "4";
  }
  void leavingASpinFieldForAButtonCorrectsItFirst() {
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, product);
    Program program;
    QVERIFY(program.ShowMainWindow());
    TForm1& form = *program.form1;
    SpinEdit* spin = SpinField(form, field);
    TypeInto(spin, typed);
    QTest::mouseClick(form.Button3, Qt::LeftButton);  // the notes: an action that reads nothing
    QCOMPARE(spin->text(), shown);
    QCOMPARE(form.Edit4->text(), product);
  }

  void zeroMoleculesTypedRunsTheReductionWithOneHundred() {
    Program program;
    QVERIFY(program.ShowMainWindow());
    TForm1& form = *program.form1;
    TypeInto(form.SpinEdit1, "0");
    QCOMPARE(form.SpinEdit1->Value(), 0);
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(form.SpinEdit1->text(), QStringLiteral("100"));
    QCOMPARE(form.Edit5->text(), QStringLiteral("220"));
    QCOMPARE(program.state.SiteTable.RowCount(), 101);
    QCOMPARE(form.StringGrid1->RowCount(), 101);
    QCOMPARE(GridText(form.StringGrid1, 100, 0), QStringLiteral("100"));
  }

  void anEmptySamplingFieldRunsThreeRuns() {
    Program program;
    QVERIFY(program.ShowMainWindow());
    TForm1& form = *program.form1;
    TypeInto(form.SpinEdit4, "");
    QTest::mouseClick(form.Button4, Qt::LeftButton);
    QCOMPARE(form.SpinEdit4->text(), QString());
    QCOMPARE(program.state.RunTable.ColCount(), 4);
    QCOMPARE(program.form3->StringGrid1->ColCount(), 4);
    QCOMPARE(GridText(program.form3->StringGrid1, 0, 3), QStringLiteral("Run #3"));
    QVERIFY(program.form3->isVisible());
  }

  void changingBranchesOrUnitsShowsTheProductAtOnce_data() {
    QTest::addColumn<QString>("branches");
    QTest::addColumn<QString>("units");
    QTest::addColumn<QString>("product");
    QTest::newRow("units set to 5") << "2" << "5" << "10";
    QTest::newRow("largest molecule") << "12" << "10" << "120";
    QTest::newRow("empty units read as 2") << "3" << "" << "6";
    QTest::newRow("typed past the range") << "20" << "30" << "600";
    QTest::newRow("product past 32 bits") << "2000000000" << "2000000000" << "4000000000000000000";
  }
  void changingBranchesOrUnitsShowsTheProductAtOnce() {
    QFETCH(QString, branches);
    QFETCH(QString, units);
    QFETCH(QString, product);
    Program program;
    QVERIFY(program.ShowMainWindow());
    TForm1& form = *program.form1;
    // Branches as if pasted without leaving the units field: typing there would correct it.
    form.SpinEdit3->setText(branches);
    TypeInto(form.SpinEdit2, units);
    QCOMPARE(form.Edit4->text(), product);
  }

  void aRefusalIsShownOnceAndChangesNothing_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("tnRad");
    QTest::addColumn<QString>("message");
    QTest::newRow("reduce above TN_MV") << 1 << "4.1" << QString::fromUtf8(mvsim::kRefusalAboveTotal);
    QTest::newRow("series above TN_MV") << 4 << "4.1" << QString::fromUtf8(mvsim::kRefusalAboveTotal);
    QTest::newRow("analysis before any reduction")
        << 2 << "2.2" << QString::fromUtf8(mvsim::kRefusalNoMatchingReduction);
  }
  void aRefusalIsShownOnceAndChangesNothing() {
    QFETCH(int, button);
    QFETCH(QString, tnRad);
    QFETCH(QString, message);
    Program program;
    QVERIFY(program.ShowMainWindow());
    TForm1& form = *program.form1;
    TypeInto(form.Edit3, tnRad);
    BoxAnswerer user;
    QTest::mouseClick(Button(form, button), Qt::LeftButton);
    QCOMPARE(user.seen.size(), 1);
    QCOMPARE(user.seen[0].title, ProgramName());
    QCOMPARE(user.seen[0].text, message);
    QCOMPARE(user.seen[0].icon, QMessageBox::NoIcon);
    QCOMPARE(user.seen[0].buttonCount, 1);
    for (QLineEdit* result : {form.Edit5, form.Edit6, form.Edit7}) QCOMPARE(result->text(), QString());
    QCOMPARE(program.state.SiteTable.Cell(1, 1), std::string());
    QCOMPARE(program.state.SpeciesTable.Cell(0, 0), std::string());
    QCOMPARE(program.state.RunTable.ColCount(), 5);
    QCOMPARE(form.StringGrid1->RowCount(), 10001);
    QCOMPARE(form.StringGrid2->RowCount(), 6);
    QVERIFY(!program.form3->isVisible());
  }

  void anErrorInAnActionReachesTheErrorBoxAndTheProgramCarriesOn() {
    Program program;
    QVERIFY(program.ShowMainWindow());
    TForm1& form = *program.form1;
    TypeInto(form.Edit3, "abc");
    BoxAnswerer user;
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(user.seen.size(), 1);
    QCOMPARE(user.seen[0].title, ProgramName());
    QCOMPARE(user.seen[0].text, QStringLiteral("'abc' is not a valid floating-point number."));
    QCOMPARE(user.seen[0].icon, QMessageBox::Critical);
    QCOMPARE(user.seen[0].buttonCount, 1);
    QVERIFY(QApplication::overrideCursor() == nullptr);
    QCOMPARE(form.Edit5->text(), QString());

    TypeInto(form.Edit3, "2.2");
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(user.seen.size(), 1);
    QCOMPARE(form.Edit6->text(), QStringLiteral("22000"));
  }

  void anErrorPartWayLeavesWhatTheActionHadWrittenInTheGrids() {
    // A site table whose cells no longer read as integers: the analysis stops at the first one,
    // after the species table has been resized and headed.
    Program program;
    QVERIFY(program.ShowMainWindow());
    TForm1& form = *program.form1;
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    program.state.SiteTable.SetCell(1, 1, "x");
    BoxAnswerer user;
    QTest::mouseClick(form.Button2, Qt::LeftButton);
    QCOMPARE(user.seen.size(), 1);
    QCOMPARE(user.seen[0].text, QStringLiteral("'x' is not a valid integer."));
    QCOMPARE(form.StringGrid2->RowCount(), program.state.SpeciesTable.RowCount());
    QCOMPARE(GridText(form.StringGrid2, 0, 0), QString::fromStdString(program.state.SpeciesTable.Cell(0, 0)));
  }

  void errorMessagesGetAFullStopAfterALetterOrDigit_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "Disk full" << "Disk full.";
    QTest::newRow("digit") << "Error 5" << "Error 5.";
    QTest::newRow("quote") << "'x' is not a valid integer" << "'x' is not a valid integer.";
    QTest::newRow("full stop already") << "Access denied." << "Access denied.";
    QTest::newRow("closing parenthesis") << "Cannot save (disk full)" << "Cannot save (disk full)";
    QTest::newRow("exclamation mark") << "Stop!" << "Stop!";
    QTest::newRow("slash is above the full stop") << "/tmp/" << "/tmp/.";
    QTest::newRow("non-ASCII letter") << "Fehler: Datei \u00fc" << "Fehler: Datei \u00fc.";
    QTest::newRow("empty") << "" << "";
  }
  void errorMessagesGetAFullStopAfterALetterOrDigit() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    BoxAnswerer user;
    mvsim::ui::RunHandler([&] { throw std::runtime_error(message.toStdString()); });
    QCOMPARE(user.seen.size(), 1);
    QCOMPARE(user.seen[0].text, shown);
  }

  void anActionShowsTheWaitCursorAndRefreshesTheGridsEvenWhenItFails() {
    std::optional<Qt::CursorShape> during;
    bool refreshed = false;
    BoxAnswerer user;
    mvsim::ui::RunAction(
        [&] {
          during = QApplication::overrideCursor()->shape();
          throw std::runtime_error("Disk full");
        },
        [&] { refreshed = true; });
    QCOMPARE(during, std::optional<Qt::CursorShape>(Qt::WaitCursor));
    QVERIFY(refreshed);
    QCOMPARE(user.seen.size(), 1);
    QVERIFY(QApplication::overrideCursor() == nullptr);
  }

  void anErrorOutsideAnyHandlerIsCaughtByTheApplication() {
    struct Thrower : QObject {
      bool event(QEvent* event) override {
        if (event->type() == QEvent::User) throw std::runtime_error("Too many open files");
        return QObject::event(event);
      }
    } thrower;
    BoxAnswerer user;
    QEvent event(QEvent::User);
    QApplication::sendEvent(&thrower, &event);
    QCOMPARE(user.seen.size(), 1);
    QCOMPARE(user.seen[0].text, QStringLiteral("Too many open files."));
    QCOMPARE(user.seen[0].icon, QMessageBox::Critical);
  }

  void analysingTwiceRewritesTheSameTexts() {
    Program program;
    QVERIFY(program.ShowMainWindow());
    TForm1& form = *program.form1;
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QTest::mouseClick(form.Button2, Qt::LeftButton);
    QStringList first;
    for (int row = 0; row < 8; ++row)
      for (int col = 0; col < 3; ++col) first << GridText(form.StringGrid2, row, col);
    QTest::mouseClick(form.Button2, Qt::LeftButton);
    QStringList second;
    for (int row = 0; row < 8; ++row)
      for (int col = 0; col < 3; ++col) second << GridText(form.StringGrid2, row, col);
    QCOMPARE(second, first);
  }

  void theNotesButtonShowsTheNotesAndClosingTheMainWindowEndsTheProgram() {
    Program program;
    QVERIFY(program.ShowMainWindow());
    QTest::mouseClick(program.form1->Button3, Qt::LeftButton);
    QVERIFY(program.form2->isVisible());
    program.form1->ShowMonteCarloWindow();
    QVERIFY(program.form3->isVisible());
    QVERIFY(program.form2->close());
    QVERIFY(program.form3->close());
    QVERIFY(!program.form2->isVisible());
    QVERIFY(!program.form3->isVisible());

    // With the notes open, closing the main window still ends the event loop.
    QTest::mouseClick(program.form1->Button3, Qt::LeftButton);
    QTimer::singleShot(0, program.form1, [&] { program.form1->close(); });
    QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(1); });
    QCOMPARE(QCoreApplication::exec(), 0);
  }
};

MVSIM_UI_TEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
