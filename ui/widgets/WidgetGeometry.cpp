// SPDX-License-Identifier: GPL-3.0-or-later
// Scaling of the pixel places of the windows.
#include "ui/widgets/WidgetGeometry.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QObject>
#include <QPalette>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>

#include "ui/widgets/Fonts.h"

namespace mvsim::ui {
namespace {

// Shrinks the client area by the frame once the window manager has framed the window, so that the
// outer frame keeps the size the window asked for. Without a window manager there is no frame and
// the client area keeps the whole size. A window the user has resized in the meantime is left alone.
class FrameFitter : public QObject {
 public:
  FrameFitter(QWidget* window, QSize frameSize) : QObject(window), window_(window), frameSize_(frameSize) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (watched != window_ || (type != QEvent::Show && type != QEvent::Move && type != QEvent::Resize)) return false;
    QWindow* handle = window_->windowHandle();
    if (handle == nullptr || window_->size() != frameSize_) return false;
    const QMargins frame = handle->frameMargins();
    if (frame.isNull()) return false;
    window_->removeEventFilter(this);
    window_->resize(frameSize_.width() - frame.left() - frame.right(),
                    frameSize_.height() - frame.top() - frame.bottom());
    deleteLater();
    return false;
  }

 private:
  QWidget* window_;
  QSize frameSize_;
};

}  // namespace

int Scaled(int pixelsAt96Dpi) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double dpi = screen != nullptr ? screen->logicalDotsPerInchX() : 96.0;
  return static_cast<int>(std::lround(pixelsAt96Dpi * dpi / 96.0));
}

void Place(QWidget* control, int left, int top, int width, int height) {
  control->setGeometry(Scaled(left), Scaled(top), Scaled(width), Scaled(height));
}

QRect ScaledRect(const QRect& pixelsAt96Dpi) {
  return {Scaled(pixelsAt96Dpi.left()), Scaled(pixelsAt96Dpi.top()), Scaled(pixelsAt96Dpi.width()),
          Scaled(pixelsAt96Dpi.height())};
}

void PlaceWindowFrame(QWidget* window, const QRect& frame) {
  window->move(frame.topLeft());
  window->resize(frame.size());
  window->installEventFilter(new FrameFitter(window, frame.size()));
}

ScreenPlace PlaceOnScreen(const QRect& frame, const QRect& available, int scrollBarExtent) {
  const bool tooWide = frame.width() > available.width();
  const bool tooHigh = frame.height() > available.height();
  if (!tooWide && !tooHigh) return {frame, false};
  // A side that scrolls takes a scroll bar from the other one.
  const int width = std::min(frame.width() + (tooHigh ? scrollBarExtent : 0), available.width());
  const int height = std::min(frame.height() + (tooWide ? scrollBarExtent : 0), available.height());
  const int left = std::clamp(frame.left(), available.left(), available.left() + available.width() - width);
  const int top = std::clamp(frame.top(), available.top(), available.top() + available.height() - height);
  return {QRect(left, top, width, height), true};
}

bool SetUpWindow(QWidget* window, const QString& caption, const QRect& frame, WindowRole role) {
  window->setWindowTitle(caption);
  window->setFont(WindowFont());
  QPalette colours = window->palette();
  colours.setColor(QPalette::Window, colours.color(QPalette::Button));
  window->setPalette(colours);
  window->setAutoFillBackground(true);
  if (role == WindowRole::kSecondary) window->setAttribute(Qt::WA_QuitOnClose, false);
  ScreenPlace place{ScaledRect(frame), false};
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (role == WindowRole::kMain && screen != nullptr) {
    place = PlaceOnScreen(place.frame, screen->availableGeometry(),
                          QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent));
  }
  PlaceWindowFrame(window, place.frame);
  return place.scrolls;
}

}  // namespace mvsim::ui
