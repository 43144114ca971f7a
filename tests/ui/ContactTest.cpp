// SPDX-License-Identifier: GPL-3.0-or-later
// Who the windows say users can write to: only what the build was given, in seven lines of notes,
// and "mvsim <version>" where no address was given.
#include <QPlainTextEdit>

#include "UiTestSupport.h"
#include "ui/Contact.h"
#include "ui/NotesWindow.h"

using mvsim::ui::CaptionContact;
using mvsim::ui::ContactBlock;
using mvsim::ui::ContactSettings;

// Two slots split the work: a table of made-up settings pins down CaptionContact and ContactBlock
// themselves, then the real windows are compared with what those same two functions give for the
// build's own settings.
class ContactTest : public QObject {
  Q_OBJECT

 private slots:
  void captionAndBlockFollowTheSettings_data() {
    QTest::addColumn<QString>("email");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("block");
    // All seven lines of the block are taken, so nothing is left to pad. The fifth already holds
    // the address.
    const QStringList sevenGiven{"Lab of Example", "Street 1", "City", "Tel. 1", "E-mail: a@b.c", "Web: w", "last"};
    // With neither address nor lines, name and version stand in for both: they are the caption and
    // the first line of the block, and six empty lines bring it to seven.
    QTest::newRow("nothing given") << QString() << QStringList() << "mvsim 9.8.7"
                                   << QStringList{"mvsim 9.8.7", "", "", "", "", "", ""};
    QTest::newRow("address only") << "lab@uni.example" << QStringList() << "lab@uni.example"
                                  << QStringList{"mvsim 9.8.7", "E-mail: lab@uni.example", "", "", "", "", ""};
    // Given lines replace the version line and its address line. The caption still falls back to
    // name and version, because it depends on the address alone.
    QTest::newRow("lines only") << QString() << QStringList{"Dr. A", "Web: https://lab"} << "mvsim 9.8.7"
                                << QStringList{"Dr. A", "Web: https://lab", "", "", "", "", ""};
    QTest::newRow("seven lines and an address") << "a@b.c" << sevenGiven << "a@b.c" << sevenGiven;
  }
  void captionAndBlockFollowTheSettings() {
    QFETCH(QString, email);
    QFETCH(QStringList, lines);
    QFETCH(QString, caption);
    QFETCH(QStringList, block);
    // A fixed version keeps the expected texts independent of the version being built.
    const ContactSettings contact{email, lines, QStringLiteral("9.8.7")};
    QCOMPARE(CaptionContact(contact), caption);
    QCOMPARE(ContactBlock(contact), block);
  }

  // The windows show what this build was given, and nothing of an invented address.
  void theWindowsShowTheBuiltContact() {
    const ContactSettings built = mvsim::ui::BuiltContact();
    QCOMPARE(built.version, QStringLiteral(MVSIM_VERSION));
    mvsim::ui::testing::Program program;
    const QString title = program.mainWindow->windowTitle();
    QVERIFY2(title.endsWith(" (" + CaptionContact(built) + ")"), qPrintable(title));
    mvsim::ui::NotesWindow notes;
    const QStringList lines = notes.notesText->toPlainText().split('\n');
    // The contact block starts at the fourteenth line of the notes (index 13). Adding or removing
    // a line above it in the notes means changing this number.
    QCOMPARE(lines.mid(13, mvsim::ui::kContactBlockLines), ContactBlock(built));
    for (const QString& text : {title, notes.notesText->toPlainText()}) {
      QVERIFY2(!text.contains(QStringLiteral("example.org")), qPrintable(text));
      QVERIFY2(!text.contains(QStringLiteral("placeholder")), qPrintable(text));
    }
  }
};

MVSIM_UI_TEST_MAIN(ContactTest)
#include "ContactTest.moc"
