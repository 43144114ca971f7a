// SPDX-License-Identifier: GPL-3.0-or-later
// Places and sizes of windows and controls, given in pixels at 96 dpi and scaled with the screen.
#pragma once

#include <QRect>

class QString;
class QWidget;

namespace mvsim::ui {

// A length in pixels at 96 dpi, scaled to the primary screen's logical resolution.
int Scaled(int pixelsAt96Dpi);

// Puts a control at left, top with width x height, all in pixels at 96 dpi.
void Place(QWidget* control, int left, int top, int width, int height);

// A rectangle in pixels at 96 dpi, scaled as Scaled scales a length.
QRect ScaledRect(const QRect& pixelsAt96Dpi);

// Puts a window's outer frame (caption and borders included) at `frame`, in screen pixels. The
// frame's thickness is only known once the window manager has framed the window, so the client
// area is sized again the first time the window is shown.
void PlaceWindowFrame(QWidget* window, const QRect& frame);

// Where a window asking for the outer frame `frame` goes on a screen whose free area (without
// panels and docks) is `available`, all in screen pixels. A frame the free area holds stays as it
// is. A larger one is kept to the free area, moved into it as far as needed, and the window's
// content scrolls: the frame then keeps room for the scroll bar across a side that scrolls, as far
// as the free area allows. For example, a 1082 x 915 frame at (32, 24) on a 1366 x 768 screen with
// 17-pixel scroll bars becomes 1099 x 768 at (32, 0).
struct ScreenPlace {
  QRect frame;
  bool scrolls{false};
};
ScreenPlace PlaceOnScreen(const QRect& frame, const QRect& available, int scrollBarExtent);

// What every window of the program shares: its caption, the program's font, the button-face
// background and its outer frame at `frame`, in pixels at 96 dpi. A secondary window only hides when
// closed, so that the program ends with the main window alone. The main window is kept to its
// screen's free area (PlaceOnScreen): the result says whether its content must scroll.
enum class WindowRole { kMain, kSecondary };
bool SetUpWindow(QWidget* window, const QString& caption, const QRect& frame, WindowRole role);

}  // namespace mvsim::ui
