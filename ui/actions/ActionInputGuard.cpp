// SPDX-License-Identifier: GPL-3.0-or-later
// The input guard of the progress dialogs.
#include "ui/actions/ActionInputGuard.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <algorithm>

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

void ActionInputGuard::DialogShown(const QWidget* dialog) {
  ActionInputGuard& guard = Instance();
  if (std::find(guard.shownDialogs_.begin(), guard.shownDialogs_.end(), dialog) != guard.shownDialogs_.end()) return;
  guard.shownDialogs_.push_back(dialog);
  if (guard.shownDialogs_.size() == 1) qApp->installEventFilter(&guard);
}

void ActionInputGuard::DialogHidden(const QWidget* dialog) {
  ActionInputGuard& guard = Instance();
  const auto shown = std::find(guard.shownDialogs_.begin(), guard.shownDialogs_.end(), dialog);
  if (shown == guard.shownDialogs_.end()) return;
  guard.shownDialogs_.erase(shown);
  if (guard.shownDialogs_.empty()) qApp->removeEventFilter(&guard);
}

bool ActionInputGuard::eventFilter(QObject* watched, QEvent* event) {
  if (!IsInput(event->type())) return false;
  // A box or file dialog is open: Qt lets only it take input.
  if (QApplication::activeModalWidget() != nullptr) return false;
  // Shortcuts go to actions and shortcut objects, not to the window they belong to: none belongs
  // to a progress dialog.
  auto* widget = qobject_cast<QWidget*>(watched);
  if (widget == nullptr) return event->type() == QEvent::Shortcut;
  return std::find(shownDialogs_.begin(), shownDialogs_.end(), widget->window()) == shownDialogs_.end();
}

}  // namespace mvsim::ui
