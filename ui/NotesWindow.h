// SPDX-License-Identifier: GPL-3.0-or-later
// NotesWindow: the notes window, a fixed text that explains the model to the user.
#pragma once

#include <QStringList>
#include <QWidget>

class QPlainTextEdit;

namespace mvsim::ui {

class NotesWindow : public QWidget {
  Q_OBJECT

 public:
  explicit NotesWindow(QWidget* parent = nullptr);

  // The notes, line by line, as the window opens with them.
  static QStringList NoteLines();

  QPlainTextEdit* notesText{nullptr};

 protected:
  void resizeEvent(QResizeEvent* event) override;
};

}  // namespace mvsim::ui
