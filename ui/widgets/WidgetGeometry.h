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

// Puts a window's outer frame (caption and borders included) at `frame`, in pixels at 96 dpi. The
// frame's thickness is only known once the window manager has framed the window, so the client
// area is sized again the first time the window is shown.
void PlaceWindowFrame(QWidget* window, const QRect& frame);

// What every window of the program shares: its caption, the program's font, the button-face
// background and its outer frame at `frame`. A secondary window only hides when closed, so that the
// program ends with the main window alone.
enum class WindowRole { Main, Secondary };
void SetUpWindow(QWidget* window, const QString& caption, const QRect& frame, WindowRole role);

}  // namespace mvsim::ui
