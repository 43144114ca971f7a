// TForm2: the notes window, a fixed text that explains the model to the user.
#pragma once

#include <QStringList>
#include <QWidget>

class QPlainTextEdit;

namespace mvsim::ui {

class TForm2 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm2(QWidget* parent = nullptr);

  // The notes, line by line, as the window opens with them.
  static QStringList NoteLines();

  QPlainTextEdit* Memo1{nullptr};

 protected:
  void resizeEvent(QResizeEvent* event) override;
};

}  // namespace mvsim::ui
