// Scaling of the pixel places of the windows.
#include "ui/widgets/WidgetGeometry.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QObject>
#include <QPalette>
#include <QScreen>
#include <QWidget>
#include <QWindow>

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
    if (watched != window_ || (type != QEvent::Show && type != QEvent::Move && type != QEvent::Resize))
      return false;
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

void PlaceWindowFrame(QWidget* window, const QRect& frame) {
  const QSize frameSize(Scaled(frame.width()), Scaled(frame.height()));
  window->move(Scaled(frame.left()), Scaled(frame.top()));
  window->resize(frameSize);
  window->installEventFilter(new FrameFitter(window, frameSize));
}

void SetUpWindow(QWidget* window, const QString& caption, const QRect& frame, WindowRole role) {
  window->setWindowTitle(caption);
  window->setFont(WindowFont());
  QPalette colours = window->palette();
  colours.setColor(QPalette::Window, colours.color(QPalette::Button));
  window->setPalette(colours);
  window->setAutoFillBackground(true);
  if (role == WindowRole::Secondary) window->setAttribute(Qt::WA_QuitOnClose, false);
  PlaceWindowFrame(window, frame);
}

}  // namespace mvsim::ui
