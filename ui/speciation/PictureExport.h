// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures of a plot as file contents: PNG at a chosen resolution, PDF as vectors. Made in memory so
// that the file is written in one go, the way every file of the program is replaced. Each says what
// it shows: the plot's caption is in the picture, and in the file's own title.
#pragma once

#include <QByteArray>
#include <QPicture>
#include <QSize>
#include <QString>

#include "core/LongAction.h"

class QCustomPlot;

namespace mvsim::ui::speciation {

// A plot's drawing, recorded on the user-interface thread as drawing commands, so that another
// thread can draw it at any resolution while the plot itself goes on changing.
struct PlotDrawing {
  QPicture picture;
  QSize size;  // the plot's size on screen, at 96 dots per inch
  QString caption;
};
PlotDrawing RecordDrawing(QCustomPlot& plot, const QString& caption);

// The number of parts a PNG is drawn in; progress counts them, and one more for the PNG encoding.
inline constexpr int kPngParts = 16;

// The drawing scaled from 96 dots per inch to `dotsPerInch`, as PNG bytes with the caption as its
// title. Drawn in kPngParts bands: before each, and before the encoding, `monitor` is told run `part`
// of kPngParts + 1 and asked StopRequested(); a stop throws ActionCancelled.
QByteArray PngPicture(const PlotDrawing& drawing, int dotsPerInch, ActionMonitor& monitor);
// The plot as one PDF page of its size on screen at 96 dots per inch, drawn as vectors; the caption is
// the document's title, the program its creator.
QByteArray PdfPicture(QCustomPlot& plot, const QString& caption);

// What the program writes as a picture's creator: "mvsim" and its version when it has one.
QString PictureCreator();

}  // namespace mvsim::ui::speciation
