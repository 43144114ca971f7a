// SPDX-License-Identifier: GPL-3.0-or-later
// The message boxes of the program and the catching of errors that end an action.
#include "ui/app/ErrorReporting.h"

#include <QCoreApplication>
#include <QCursor>
#include <QFileInfo>
#include <QMessageBox>

#include <exception>
#include <new>

#include "core/ResourceError.h"

namespace mvsim::ui {
namespace {

// A message box needs the ordinary arrow even while an action shows the wait cursor.
class ArrowCursorWhileShown {
 public:
  ArrowCursorWhileShown() { QApplication::setOverrideCursor(Qt::ArrowCursor); }
  ~ArrowCursorWhileShown() { QApplication::restoreOverrideCursor(); }
  ArrowCursorWhileShown(const ArrowCursorWhileShown&) = delete;
  ArrowCursorWhileShown& operator=(const ArrowCursorWhileShown&) = delete;
};

void ShowBox(QMessageBox::Icon icon, const QString& message) {
  ArrowCursorWhileShown arrow;
  // No parent: the box is centred on the screen. It stays on top so that the Monte Carlo window and
  // the notes window, which are kept above all others, never hide it.
  QMessageBox box(icon, ProgramName(), message, QMessageBox::Ok);
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

QString MessageOf(const std::exception& error) {
  // std::bad_alloc says only "std::bad_alloc"; the user is told what it means and what to lower.
  if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) return QString::fromUtf8(kNotEnoughMemory);
  return QString::fromUtf8(error.what());
}

}  // namespace

QString ProgramName() { return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName(); }

QString WithFullStop(const QString& message) {
  if (!message.isEmpty() && message.back().unicode() > u'.') return message + u'.';
  return message;
}

void ShowErrorMessage(const QString& message) { ShowBox(QMessageBox::Critical, WithFullStop(message)); }

void ShowRefusalMessage(const QString& message) { ShowBox(QMessageBox::NoIcon, message); }

void RunHandler(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    ShowErrorMessage(MessageOf(error));
  }
}

}  // namespace mvsim::ui
