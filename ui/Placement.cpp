// Scaling of the pixel places of the windows.
#include "ui/Placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QObject>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <cmath>

namespace mvsim::ui {
namespace {

// Shrinks the client area by the frame once the window has one, so that the outer frame keeps the
// size the window asked for.
class FrameFitter : public QObject {
 public:
  FrameFitter(QWidget* window, QSize frameSize) : QObject(window), window_(window), frameSize_(frameSize) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && event->type() == QEvent::Show && !fitted_) {
      fitted_ = true;
      if (QWindow* handle = window_->windowHandle()) {
        const QMargins frame = handle->frameMargins();
        if (!frame.isNull()) {
          window_->resize(frameSize_.width() - frame.left() - frame.right(),
                          frameSize_.height() - frame.top() - frame.bottom());
        }
      }
    }
    return false;
  }

 private:
  QWidget* window_;
  QSize frameSize_;
  bool fitted_{false};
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

}  // namespace mvsim::ui
