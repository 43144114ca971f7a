// SPDX-License-Identifier: GPL-3.0-or-later
// The input guard of the progress dialogs.
#include "ui/widgets/ActionInputGuard.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include "ui/widgets/ProgressDialog.h"

namespace mvsim::ui {
namespace {

// What a user does to a window with mouse, keyboard, pen, touch or drag. A close request, a repaint
// or a change of size is not input and passes.
bool IsInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::NativeGesture:
      return true;
    default:
      return false;
  }
}

}  // namespace

ActionInputGuard& ActionInputGuard::Instance() {
  static ActionInputGuard guard;
  return guard;
}

void ActionInputGuard::DialogShown() {
  ActionInputGuard& guard = Instance();
  if (guard.shownDialogs_++ == 0) qApp->installEventFilter(&guard);
}

void ActionInputGuard::DialogHidden() {
  ActionInputGuard& guard = Instance();
  if (guard.shownDialogs_ == 0) return;
  if (--guard.shownDialogs_ == 0) qApp->removeEventFilter(&guard);
}

bool ActionInputGuard::eventFilter(QObject* watched, QEvent* event) {
  if (!IsInput(event->type())) return false;
  // A box or file dialog is open: Qt lets only it take input.
  if (QApplication::activeModalWidget() != nullptr) return false;
  // Shortcuts go to actions and shortcut objects, not to the window they belong to: none belongs
  // to a progress dialog.
  auto* widget = qobject_cast<QWidget*>(watched);
  if (widget == nullptr) return event->type() == QEvent::Shortcut;
  return qobject_cast<ProgressDialog*>(widget->window()) == nullptr;
}

}  // namespace mvsim::ui
