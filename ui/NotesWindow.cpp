// SPDX-License-Identifier: GPL-3.0-or-later
// The notes window.
#include "ui/NotesWindow.h"

#include <QPlainTextEdit>

#include "ui/Contact.h"
#include "ui/widgets/Fonts.h"
#include "ui/widgets/WidgetGeometry.h"

namespace mvsim::ui {

// Builds the notes with one list entry per line, an empty entry being a blank line, and puts the
// contact lines in afterwards.
QStringList NotesWindow::NoteLines() {
  const QString rule(55, u'=');
  QStringList lines{
      QStringLiteral("<<Release notes>>"),
      QString(),
      QStringLiteral("This has been developed to simulate the product distribution over a single supramolecular "
                     "system which possesses one"),
      QStringLiteral("or more than one branches tethered to multiple electron acceptor sites (e.g., viologen units)."),
      QString(),
      QStringLiteral("The program supposes that two radicals within a single branch preferentially form diradical "
                     "as a much stabler form."),
      QString(),
      QStringLiteral("For example, if three electrons are charged into a single branch having 5 acceptor sites, "
                     "the product is supposed to involve a "),
      QStringLiteral("diradical and a monoradical."),
      QString(),
      QString(),
      QString(),
      rule,
      rule,
      QString(),
      QString(),
      QStringLiteral("January 28, 2010"),
      QString(),
      QStringLiteral("bug fixed on September 26, 2012"),
  };
  // Who to write to, between the two rules: as the build was told, never an invented address.
  constexpr int kContactStart = 13;
  const QStringList contact = ContactBlock(BuiltContact());
  // The first rule has index 12 and the second 13, so inserting at 13 lands between them. Adding i
  // keeps the order: three contact lines take 13 to 15 and the second rule moves to 16. Lines
  // added or removed above the rules require a new start index.
  for (int i = 0; i < contact.size(); ++i) lines.insert(kContactStart + i, contact[i]);
  return lines;
}

NotesWindow::NotesWindow(QWidget* parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("notesWindow"));
  SetUpWindow(this, QStringLiteral("Notes for Users"), QRect(201, 148, 952, 656), WindowRole::kSecondary);

  // There is no layout; the constructor and resizeEvent both fit the text to the window by hand.
  notesText = new QPlainTextEdit(this);
  notesText->setObjectName(QStringLiteral("notesText"));
  notesText->setFont(WindowFont(15));
  QPalette memoColours = notesText->palette();
  memoColours.setColor(QPalette::Base, QColor(0, 255, 255));
  notesText->setPalette(memoColours);
  // Long lines wrap at the window's edge, so none runs out of sight sideways while the horizontal
  // bar is off.
  notesText->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  notesText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  notesText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Set as plain text, so the angle brackets in the heading appear as written.
  notesText->setPlainText(NoteLines().join(u'\n'));
  notesText->setGeometry(rect());
}

// Keeps the text filling the whole window at its new size.
void NotesWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  notesText->setGeometry(rect());
}

}  // namespace mvsim::ui
