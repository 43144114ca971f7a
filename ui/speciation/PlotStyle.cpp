// SPDX-License-Identifier: GPL-3.0-or-later
// Axes, colours and interactions of the speciation plots.
#include "ui/speciation/PlotStyle.h"

#include <array>
#include <cmath>
#include <memory>

#include "core/NumberText.h"

namespace mvsim::ui::speciation {

QString SeparatorTicker::getTickLabel(double tick, const QLocale& locale, QChar formatChar, int precision) {
  (void)locale;
  // The C locale writes no group separators and always "."; the program's separator replaces it.
  QString label = QLocale::c().toString(tick, formatChar.toLatin1(), precision);
  label.replace(QLatin1Char('.'), QLatin1Char(DecimalSeparator()));
  return label;
}

double CountTicker::getTickStep(const QCPRange& range) {
  const double whole = std::floor(range.upper) - std::ceil(range.lower) + 1;
  if (whole <= kMostLabels) return 1;
  for (double decade = 1;; decade *= 10) {
    for (double mantissa : {2.0, 5.0, 10.0}) {
      if (whole / (mantissa * decade) <= kMostLabels) return mantissa * decade;
    }
  }
}

int CountTicker::getSubTickCount(double tickStep) {
  // A minor tick on every whole number between two labels, when they are few enough to see.
  return tickStep > 1 && tickStep <= 5 ? static_cast<int>(tickStep) - 1 : 0;
}

void SetUpNumberAxis(QCPAxis* axis, const QString& title) {
  axis->setLabel(title);
  axis->setTicker(QSharedPointer<QCPAxisTicker>(new SeparatorTicker));
  // Plain "g" format: the power-of-ten layout of QCustomPlot's "gb" would draw its own exponent.
  axis->setNumberFormat(QStringLiteral("g"));
  // QCustomPlot's own precision; a count axis sets 0, which would write 100 as "1e+02".
  axis->setNumberPrecision(6);
}

void SetUpCountAxis(QCPAxis* axis, const QString& title) {
  axis->setLabel(title);
  axis->setTicker(QSharedPointer<QCPAxisTicker>(new CountTicker));
  axis->setNumberFormat(QStringLiteral("f"));
  axis->setNumberPrecision(0);
}

QString ReadoutNumber(double value) {
  QString text = QLocale::c().toString(value, 'g', 4);
  text.replace(QLatin1Char('.'), QLatin1Char(DecimalSeparator()));
  return text;
}

void AllowZoomAndPan(QCustomPlot* plot) {
  plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
  for (QCPAxisRect* rect : plot->axisRects()) {
    rect->setRangeDrag(Qt::Horizontal | Qt::Vertical);
    rect->setRangeZoom(Qt::Horizontal | Qt::Vertical);
  }
}

QColor CurveColour(int index, int count) {
  // Thirteen colours that stay apart on screen and on paper (the first ten are the usual
  // "category10" set).
  static constexpr std::array<QRgb, 13> kColours = {0x1f77b4, 0xff7f0e, 0x2ca02c, 0xd62728, 0x9467bd,
                                                    0x8c564b, 0xe377c2, 0x7f7f7f, 0xbcbd22, 0x17becf,
                                                    0x000080, 0x808000, 0x00a080};
  if (count <= static_cast<int>(kColours.size())) return QColor(kColours[static_cast<std::size_t>(index)]);
  return QColor::fromHsvF(static_cast<float>(index) / static_cast<float>(count) * 0.85f, 0.85f, 0.8f);
}

QPen BranchPen(int index) {
  static constexpr std::array<Qt::PenStyle, 3> kDashes = {Qt::SolidLine, Qt::DashLine, Qt::DotLine};
  QPen pen(Qt::black, 1.6);
  pen.setStyle(kDashes[static_cast<std::size_t>(index % 3)]);
  return pen;
}

QCPScatterStyle::ScatterShape BranchShape(int index) {
  static constexpr std::array<QCPScatterStyle::ScatterShape, 3> kShapes = {
      QCPScatterStyle::ssCircle, QCPScatterStyle::ssSquare, QCPScatterStyle::ssTriangle};
  return kShapes[static_cast<std::size_t>(index % 3)];
}

QCPColorGradient AbundanceGradient() {
  QCPColorGradient gradient;
  gradient.clearColorStops();
  gradient.setColorStopAt(0.0, QColor(0x44, 0x01, 0x54));
  gradient.setColorStopAt(0.25, QColor(0x3b, 0x52, 0x8b));
  gradient.setColorStopAt(0.5, QColor(0x21, 0x91, 0x8c));
  gradient.setColorStopAt(0.75, QColor(0x5e, 0xc9, 0x62));
  gradient.setColorStopAt(1.0, QColor(0xfd, 0xe7, 0x25));
  gradient.setColorInterpolation(QCPColorGradient::ciRGB);
  return gradient;
}

}  // namespace mvsim::ui::speciation
