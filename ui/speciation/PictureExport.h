// Pictures of a plot as file contents: PNG at a chosen resolution, PDF as vectors. Made in memory so
// that the file is written in one go, the way every file of the program is replaced.
#pragma once

#include <QByteArray>

class QCustomPlot;

namespace mvsim::ui::speciation {

// The plot at its size on screen, scaled from 96 dots per inch to `dotsPerInch`, as PNG bytes.
QByteArray PngPicture(QCustomPlot& plot, int dotsPerInch);
// The plot as one PDF page of its size on screen at 96 dots per inch, drawn as vectors.
QByteArray PdfPicture(QCustomPlot& plot);

}  // namespace mvsim::ui::speciation
