// SPDX-License-Identifier: GPL-3.0-or-later
// What the window tests share: the application object the program uses, a fresh program in a
// scratch working folder, and a stand-in user who answers message boxes.
#pragma once

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

#include "core/LongAction.h"
#include "core/NumberText.h"
#include "core/SimulationState.h"
#include "files/Report.h"
#include "ui/ProgramWindows.h"
#include "ui/app/Application.h"
#include "ui/app/ErrorReporting.h"
#include "ui/widgets/Fonts.h"
#include "ui/widgets/StringGrid.h"

namespace mvsim::ui::testing {

// A message box as the user saw it.
struct SeenBox {
  QString title;
  QString text;
  QMessageBox::Icon icon{QMessageBox::NoIcon};
  int buttonCount{0};
};

// Answers every modal message box with its first button, and remembers what each one said.
class BoxAnswerer : public QObject {
 public:
  BoxAnswerer() {
    connect(&timer_, &QTimer::timeout, this, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible()) return;
      seen.append({box->windowTitle(), box->text(), box->icon(), static_cast<int>(box->buttons().size())});
      box->buttons().constFirst()->click();
    });
    timer_.start(10);
  }
  QList<SeenBox> seen;

 private:
  QTimer timer_;
};

// The program as main() starts it — state, remembered folder, the three windows — with a fresh
// state and a scratch working folder, so that "dirinfo" never lands in the source tree.
class Program {
 public:
  Program() : previousFolder_(QDir::currentPath()) {
    QDir::setCurrent(startFolder.path());
    files::LoadSavedDirectory(state);
    windows_ = std::make_unique<ProgramWindows>(state);
    mainWindow = &windows_->mainWindow;
    notesWindow = &windows_->notesWindow;
    monteCarloWindow = &windows_->monteCarloWindow;
    speciationWindow = &windows_->speciationWindow;
  }
  ~Program() {
    windows_.reset();
    QDir::setCurrent(previousFolder_);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Shows the main window and makes it the active one, as after start-up.
  bool ShowMainWindow() {
    mainWindow->show();
    mainWindow->activateWindow();
    return QTest::qWaitForWindowActive(mainWindow);
  }

  QTemporaryDir startFolder;
  SimulationState state;
  MainWindow* mainWindow{nullptr};
  NotesWindow* notesWindow{nullptr};
  MonteCarloWindow* monteCarloWindow{nullptr};
  SpeciationWindow* speciationWindow{nullptr};

 private:
  QString previousFolder_;
  std::unique_ptr<ProgramWindows> windows_;
};

// The control of `window` with this object name; ends the test program when there is none, since
// every later step would only fail on a null pointer.
template <typename Widget>
Widget* Control(QWidget& window, const QString& objectName) {
  auto* control = window.findChild<Widget*>(objectName);
  if (control == nullptr) qFatal("no control named %s", qPrintable(objectName));
  return control;
}

// Clicks a button as the user does and, when it started an action of the main window, waits until
// the action (on its worker thread) has ended and its boxes are answered.
inline void ClickAndWait(QAbstractButton* button) {
  QTest::mouseClick(button, Qt::LeftButton);
  auto* window = qobject_cast<MainWindow*>(button->window());
  if (window != nullptr && !QTest::qWaitFor([window] { return !window->ActionRunning(); }, 600000)) {
    qFatal("the action started by %s did not end", qPrintable(button->objectName()));
  }
}

// A monitor that shows nothing and never stops, for running the core directly beside the windows.
using NullView = ActionMonitor;

// A grid cell's text as a screen reader reads it.
inline QString GridText(StringGrid* grid, int row, int col) {
  QAccessibleTableInterface* table = QAccessible::queryAccessibleInterface(grid)->tableInterface();
  QAccessibleInterface* cell = table->cellAt(row, col);
  return cell != nullptr ? cell->text(QAccessible::Name) : QStringLiteral("<no cell>");
}

// Replaces a field's text by typing, as the user would.
inline void TypeInto(QLineEdit* field, const QString& text) {
  field->setFocus(Qt::MouseFocusReason);
  field->selectAll();
  QTest::keyClick(field, Qt::Key_Backspace);
  QTest::keyClicks(field, text);
}

}  // namespace mvsim::ui::testing

// main() of a window test: the program's own application object (so that errors reach the error
// box as in the program), its font stand-ins, and the full stop as decimal separator.
#define MVSIM_UI_TEST_MAIN(TestClass)               \
  int main(int argc, char** argv) {                 \
    mvsim::ui::Application application(argc, argv); \
    mvsim::ui::InstallFontSubstitutions();          \
    mvsim::SetDecimalSeparator('.');                \
    TestClass test;                                 \
    QTEST_SET_MAIN_SOURCE_PATH                      \
    return QTest::qExec(&test, argc, argv);         \
  }
