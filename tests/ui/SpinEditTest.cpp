// SPDX-License-Identifier: GPL-3.0-or-later
// The spin field: reading, stepping, typing, leaving the field, and its change signal.
#include <QLineEdit>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>

#include "UiTestSupport.h"
#include "ui/widgets/SpinEdit.h"

using mvsim::ui::SpinEdit;

namespace {

// A window with one spin field (range 100 .. 1000) and an ordinary field to move the focus to.
struct Host {
  // The window is shown and activated here because keyboard focus only takes effect in an active
  // window. Activation arrives asynchronously, so tests that ask who has the focus also wait with
  // qWaitForWindowActive.
  Host() {
    auto* layout = new QVBoxLayout(&window);
    spin = new SpinEdit(100, 1000, 500, &window);
    other = new QLineEdit(&window);
    layout->addWidget(spin);
    layout->addWidget(other);
    window.show();
    window.activateWindow();
  }
  // Parent of both controls below: its destructor deletes them, so the two raw pointers own
  // nothing.
  QWidget window;
  SpinEdit* spin;
  QLineEdit* other;
};

}  // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills the rows for the
// slot of the same name without the suffix, which then runs once per row with a fresh field.
class SpinEditTest : public QObject {
  Q_OBJECT

 private slots:
  void readsTextAsIntegerOrMinimumWithoutClamping_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::newRow("in range") << "500" << 500;
    // An integer outside 100 .. 1000 is reported as it stands. Only text that is no integer falls
    // back to the minimum.
    QTest::newRow("below range stays") << "5" << 5;
    QTest::newRow("above range stays") << "123456" << 123456;
    QTest::newRow("negative") << "-7" << -7;
    QTest::newRow("leading blanks and sign") << "  +42" << 42;
    QTest::newRow("empty reads as minimum") << "" << 100;
    QTest::newRow("lone sign reads as minimum") << "-" << 100;
    // Blanks are accepted before the number but not after it.
    QTest::newRow("trailing blank reads as minimum") << "5 " << 100;
    QTest::newRow("decimal text reads as minimum") << "2.5" << 100;
    // One more than the largest 32-bit int. It counts as unreadable and gives 100, whereas 123456
    // above, also out of range but representable, is kept.
    QTest::newRow("past 32 bits reads as minimum") << "2147483648" << 100;
  }
  void readsTextAsIntegerOrMinimumWithoutClamping() {
    QFETCH(QString, text);
    QFETCH(int, value);
    SpinEdit spin(100, 1000, 500);
    // setText does not pass through the key filter, so these rows can hold blanks that typing
    // would refuse.
    spin.setText(text);
    QCOMPARE(spin.Value(), value);
    QCOMPARE(spin.text(), text);
  }

  void stepsFromTheValueAsReadAndClamps_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("after");
    QTest::newRow("up") << "500" << int(Qt::Key_Up) << "501";
    QTest::newRow("down") << "500" << int(Qt::Key_Down) << "499";
    QTest::newRow("up at maximum") << "1000" << int(Qt::Key_Up) << "1000";
    QTest::newRow("down at minimum") << "100" << int(Qt::Key_Down) << "100";
    // The step comes first and the clamp second: 5 + 1 = 6, raised to 100. In the next row 5000 -
    // 1 = 4999, lowered to 1000.
    QTest::newRow("up from below range") << "5" << int(Qt::Key_Up) << "100";
    QTest::newRow("down from far above") << "5000" << int(Qt::Key_Down) << "1000";
    // Empty text reads as 100, so one step up gives 101, not 100.
    QTest::newRow("up from empty starts at minimum") << "" << int(Qt::Key_Up) << "101";
    // "abc" reads as 100; 100 - 1 = 99 is clamped back to 100, and the unreadable text is
    // replaced.
    QTest::newRow("down from text that is no integer") << "abc" << int(Qt::Key_Down) << "100";
    // Adding 1 to this value would overflow a 32-bit int, so the step has to reach the maximum
    // without wrapping to a negative number, which would clamp to 100.
    QTest::newRow("up from largest integer") << "2147483647" << int(Qt::Key_Up) << "1000";
  }
  void stepsFromTheValueAsReadAndClamps() {
    QFETCH(QString, text);
    QFETCH(int, key);
    QFETCH(QString, after);
    Host host;
    host.spin->setText(text);
    host.spin->setFocus();
    QTest::keyClick(host.spin, Qt::Key(key));
    QCOMPARE(host.spin->text(), after);
  }

  void arrowButtonsStepAndTakeTheFocus() {
    Host host;
    QVERIFY(QTest::qWaitForWindowActive(&host.window));
    // The focus starts elsewhere, so hasFocus below can only be true if the click on the arrow
    // moved it.
    host.other->setFocus();
    QTest::mouseClick(host.spin->UpButton(), Qt::LeftButton);
    QCOMPARE(host.spin->text(), QStringLiteral("501"));
    QVERIFY(host.spin->hasFocus());
    QTest::mouseClick(host.spin->DownButton(), Qt::LeftButton);
    QTest::mouseClick(host.spin->DownButton(), Qt::LeftButton);
    QCOMPARE(host.spin->text(), QStringLiteral("499"));
  }

  void holdingAnArrowRepeatsAfterADelay() {
    Host host;
    QVERIFY(QTest::qWaitForWindowActive(&host.window));
    // The spy is attached before the press so that it also counts the immediate first step.
    QSignalSpy changes(host.spin, &SpinEdit::Changed);
    QTest::mousePress(host.spin->UpButton(), Qt::LeftButton);
    QCOMPARE(host.spin->text(), QStringLiteral("501"));  // the first step comes at once
    QTest::qWait(1000);
    QTest::mouseRelease(host.spin->UpButton(), Qt::LeftButton);
    // 400 ms, then every 100 ms: at most 7 more steps in a second, and at least one on a busy machine.
    const int steps = host.spin->text().toInt() - 500;
    // The count includes the step made by the press: 1 + 1 = 2 at least, and 1 + 7 = 8 at most,
    // with repeats at 400, 500, ... 1000 ms.
    QVERIFY2(steps >= 2 && steps <= 8, qPrintable(QString::number(steps)));
    QCOMPARE(changes.count(), steps);
  }

  void typingAcceptsOnlyNumberKeys_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("digits") << "123"
                            << "123";
    // The filter judges single characters, not the whole text: "+-" can be typed although it is no
    // integer and reads as the minimum.
    QTest::newRow("signs") << "+-"
                           << "+-";
    QTest::newRow("decimal separator") << "1.5"
                                       << "1.5";
    QTest::newRow("letters refused") << "1a2b"
                                     << "12";
    QTest::newRow("blank refused") << "1 2"
                                   << "12";
    QTest::newRow("comma refused under a full stop") << "1,5"
                                                     << "15";
    // Both "$" and "F" are dropped and only the digit between them remains.
    QTest::newRow("hexadecimal prefix refused") << "$1F"
                                                << "1";
  }
  void typingAcceptsOnlyNumberKeys() {
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    Host host;
    // The field starts with "500"; without clearing, the typed keys would be added to it.
    host.spin->clear();
    host.spin->setFocus();
    QTest::keyClicks(host.spin, typed);
    QCOMPARE(host.spin->text(), shown);
  }

  void controlKeysWorkButEnterIsRefused() {
    Host host;
    host.spin->setFocus();
    // With everything selected, the first digit replaces "500" instead of extending it.
    host.spin->selectAll();
    QTest::keyClicks(host.spin, "123");
    QTest::keyClick(host.spin, Qt::Key_Backspace);
    QCOMPARE(host.spin->text(), QStringLiteral("12"));
    // Home puts the cursor before "12", so Delete removes the "1".
    QTest::keyClick(host.spin, Qt::Key_Home);
    QTest::keyClick(host.spin, Qt::Key_Delete);
    QCOMPARE(host.spin->text(), QStringLiteral("2"));
    // QLineEdit emits returnPressed for both Return and the keypad's Enter. A count of zero shows
    // that neither key reaches that handling.
    QSignalSpy returns(host.spin, &QLineEdit::returnPressed);
    QTest::keyClick(host.spin, Qt::Key_Return);
    QTest::keyClick(host.spin, Qt::Key_Enter);
    QCOMPARE(returns.count(), 0);
    QCOMPARE(host.spin->text(), QStringLiteral("2"));
  }

  void leavingForAnotherControlCorrectsAValueOutOfRange_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("after");
    QTest::newRow("below") << "0"
                           << "100";
    QTest::newRow("above") << "99999"
                           << "1000";
    // It reads as 500, which is in range, so the sign and the leading zero survive: leaving
    // corrects values, it does not tidy the text.
    QTest::newRow("in range kept as typed") << "+0500"
                                            << "+0500";
    // Unreadable text reads as the minimum but is not rewritten to "100" on leaving. Stepping, by
    // contrast, does replace it.
    QTest::newRow("empty kept") << ""
                                << "";
    QTest::newRow("no integer kept") << "-"
                                     << "-";
  }
  void leavingForAnotherControlCorrectsAValueOutOfRange() {
    QFETCH(QString, typed);
    QFETCH(QString, after);
    Host host;
    QVERIFY(QTest::qWaitForWindowActive(&host.window));
    host.spin->setFocus();
    host.spin->setText(typed);
    QTest::mouseClick(host.other, Qt::LeftButton);
    QVERIFY(host.other->hasFocus());
    QCOMPARE(host.spin->text(), after);
  }

  void switchingToAnotherWindowKeepsTheTypedValue() {
    Host host;
    host.spin->setText("5");
    // The focus event is built by hand because its reason is what decides here: this one says the
    // whole window lost activation, as when the user looks something up in another program.
    // sendEvent delivers it at once, so an event on the stack is enough.
    QFocusEvent leave(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(host.spin, &leave);
    QCOMPARE(host.spin->text(), QStringLiteral("5"));
    QCOMPARE(host.spin->Value(), 5);
    // Same event type, different reason: now the user has moved to another control, and 5 is
    // corrected to 100.
    QFocusEvent tabbedAway(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(host.spin, &tabbedAway);
    QCOMPARE(host.spin->text(), QStringLiteral("100"));
  }

  void changeSignalFollowsEveryChangeOfTheText() {
    Host host;
    QVERIFY(QTest::qWaitForWindowActive(&host.window));
    QSignalSpy changes(host.spin, &SpinEdit::Changed);
    host.spin->setFocus();
    host.spin->selectAll();
    // The first "9" replaces the selected "500", and that replacement must count as one change,
    // not as a deletion plus an insertion.
    QTest::keyClicks(host.spin, "99");  // two keystrokes
    QCOMPARE(changes.count(), 2);
    QTest::keyClick(host.spin, Qt::Key_Up);  // 100, the step clamped into the range
    QCOMPARE(host.spin->text(), QStringLiteral("100"));
    QCOMPARE(changes.count(), 3);
    QTest::keyClick(host.spin, Qt::Key_Down);  // stays 100: no change
    QCOMPARE(changes.count(), 3);
    host.spin->selectAll();
    QTest::keyClicks(host.spin, "5");
    QCOMPARE(changes.count(), 4);
    // The correction on leaving changes the text, so it signals too, making the fifth change.
    QTest::mouseClick(host.other, Qt::LeftButton);  // corrected to 100
    QCOMPARE(host.spin->text(), QStringLiteral("100"));
    QCOMPARE(changes.count(), 5);
    // Going back and leaving again with a valid 100 must stay silent; a signal here would report a
    // change that never happened.
    QTest::mouseClick(host.spin, Qt::LeftButton);
    QTest::mouseClick(host.other, Qt::LeftButton);  // nothing to correct
    QCOMPARE(changes.count(), 5);
  }

  void readsTheUsersDecimalSeparator() {
    // The separator is state shared by the whole process, not a property of one field.
    mvsim::SetDecimalSeparator(',');
    Host host;
    host.spin->clear();
    host.spin->setFocus();
    QTest::keyClicks(host.spin, "1,5.");
    // Put back before the comparison, because a failing QCOMPARE returns from the function at once
    // and would leave the comma set for later tests. The typed "1,5." lost its full stop, the
    // reverse of the row that refuses a comma.
    mvsim::SetDecimalSeparator('.');
    QCOMPARE(host.spin->text(), QStringLiteral("1,5"));
  }
};

MVSIM_UI_TEST_MAIN(SpinEditTest)
#include "SpinEditTest.moc"
