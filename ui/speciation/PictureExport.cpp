// SPDX-License-Identifier: GPL-3.0-or-later
// PNG and PDF bytes of a plot.
#include "ui/speciation/PictureExport.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <qcustomplot.h>

#include <new>

#include "core/RunningAction.h"

namespace mvsim::ui::speciation {
namespace {

// The caption on one line, for a file's title.
QString OneLine(QString text) { return text.replace(QLatin1Char('\n'), QStringLiteral("; ")); }

// Draws the plot as vectors into `device`; a page takes the plot's size on screen as its window.
void DrawVectors(QCustomPlot& plot, QPaintDevice& device, bool page) {
  QCPPainter painter(&device);
  painter.setMode(QCPPainter::pmVectorized);
  painter.setMode(QCPPainter::pmNoCaching);
  if (page) painter.setWindow(0, 0, plot.width(), plot.height());
  plot.toPainter(&painter, plot.width(), plot.height());
  painter.end();
}

}  // namespace

QString PictureCreator() {
  const QString version = QCoreApplication::applicationVersion();
  return version.isEmpty() ? QStringLiteral("mvsim") : QStringLiteral("mvsim ") + version;
}

PlotDrawing RecordDrawing(QCustomPlot& plot, const QString& caption) {
  PlotDrawing drawing;
  drawing.size = plot.size();
  drawing.caption = caption;
  DrawVectors(plot, drawing.picture, false);
  return drawing;
}

QByteArray PngPicture(const PlotDrawing& drawing, int dotsPerInch, ActionMonitor& monitor) {
  RunningAction running{monitor};
  const double scale = dotsPerInch / 96.0;
  QImage image(QSize(static_cast<int>(drawing.size.width() * scale + 0.5),
                     static_cast<int>(drawing.size.height() * scale + 0.5)),
               QImage::Format_RGB32);
  if (image.isNull()) throw std::bad_alloc();
  const int bandHeight = (image.height() + kPngParts - 1) / kPngParts;
  for (int part = 0; part < kPngParts; ++part) {
    running.StartRun(part + 1, kPngParts + 1);
    running.ThrowIfRequested();
    const QRect band(0, part * bandHeight, image.width(), bandHeight);
    QPainter painter(&image);
    painter.setClipRect(band);
    painter.fillRect(band, Qt::white);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(scale, scale);
    painter.drawPicture(0, 0, drawing.picture);
  }
  running.StartRun(kPngParts + 1, kPngParts + 1);
  running.ThrowIfRequested();
  // The resolution is written into the file, so that a word processor places it at its real size.
  const int dotsPerMetre = static_cast<int>(dotsPerInch / 0.0254 + 0.5);
  image.setDotsPerMeterX(dotsPerMetre);
  image.setDotsPerMeterY(dotsPerMetre);
  image.setText(QStringLiteral("Title"), OneLine(drawing.caption));
  image.setText(QStringLiteral("Software"), PictureCreator());
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

QByteArray PdfPicture(QCustomPlot& plot, const QString& caption) {
  const int width = plot.width();
  const int height = plot.height();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    writer.setCreator(PictureCreator());
    writer.setTitle(OneLine(caption));
    // At 96 dots per inch a pixel of the plot on screen is a dot of the page, and fonts given in
    // points keep their size beside the lines.
    writer.setResolution(96);
    writer.setPageSize(QPageSize(QSizeF(width * 72.0 / 96.0, height * 72.0 / 96.0), QPageSize::Point, QString(),
                                 QPageSize::ExactMatch));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    DrawVectors(plot, writer, true);
  }
  return bytes;
}

}  // namespace mvsim::ui::speciation
