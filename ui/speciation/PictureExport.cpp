// PNG and PDF bytes of a plot.
#include "ui/speciation/PictureExport.h"

#include <QBuffer>
#include <QPageSize>
#include <QPdfWriter>
#include <QPixmap>

#include <qcustomplot.h>

namespace mvsim::ui::speciation {

QByteArray PngPicture(QCustomPlot& plot, int dotsPerInch) {
  const double scale = dotsPerInch / 96.0;
  QImage image = plot.toPixmap(plot.width(), plot.height(), scale).toImage();
  // The resolution is written into the file, so that a word processor places it at its real size.
  const int dotsPerMetre = static_cast<int>(dotsPerInch / 0.0254 + 0.5);
  image.setDotsPerMeterX(dotsPerMetre);
  image.setDotsPerMeterY(dotsPerMetre);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

QByteArray PdfPicture(QCustomPlot& plot) {
  const int width = plot.width();
  const int height = plot.height();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    writer.setCreator(QStringLiteral("mvsim"));
    writer.setTitle(plot.objectName());
    // At 96 dots per inch a pixel of the plot on screen is a dot of the page, and fonts given in
    // points keep their size beside the lines.
    writer.setResolution(96);
    writer.setPageSize(QPageSize(QSizeF(width * 72.0 / 96.0, height * 72.0 / 96.0), QPageSize::Point, QString(),
                                 QPageSize::ExactMatch));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QCPPainter painter(&writer);
    painter.setMode(QCPPainter::pmVectorized);
    painter.setMode(QCPPainter::pmNoCaching);
    painter.setWindow(0, 0, width, height);
    plot.toPainter(&painter, width, height);
    painter.end();
  }
  return bytes;
}

}  // namespace mvsim::ui::speciation
