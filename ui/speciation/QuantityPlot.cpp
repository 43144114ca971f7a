// SPDX-License-Identifier: GPL-3.0-or-later
// Bars, error bars and theory markers of one distribution of the last series.
#include "ui/speciation/QuantityPlot.h"

#include <cmath>

#include "ui/speciation/PlotStyle.h"
#include "ui/speciation/QuantityTitles.h"

namespace mvsim::ui::speciation {

QuantityPlot::QuantityPlot(QWidget* parent) : QCustomPlot(parent) {
  setObjectName(QStringLiteral("quantityPlot"));
  // The caption over the whole width, the key of the marks below it, the chart at the bottom.
  QCPAxisRect* axes = axisRect();
  // The layout starts with the axis rect alone in row 0. Inserting row 0 for the caption moves it
  // to row 1, and inserting row 1 for the legend moves it to row 2, which the stretch factors
  // below count on.
  caption = new QCPTextElement(this, QString(), font());
  caption->setObjectName(QStringLiteral("quantityPlotCaption"));
  plotLayout()->insertRow(0);
  plotLayout()->addElement(0, 0, caption);
  chart = MakeBarChart(this, axes);
  legend->setVisible(true);
  // QCustomPlot puts its legend inside the axis rect; taking it out frees it for a row of its own,
  // where it cannot cover bars.
  axes->insetLayout()->take(legend);
  plotLayout()->insertRow(1);
  plotLayout()->addElement(1, 0, legend);
  // Stretch factors must be positive, so a tiny one stands in for zero: caption and legend keep to
  // the height they need and the chart gets the rest.
  plotLayout()->setRowStretchFactor(0, 0.001);
  plotLayout()->setRowStretchFactor(1, 0.001);
  plotLayout()->setRowStretchFactor(2, 1);
  legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
  legend->setBorderPen(Qt::NoPen);
  legend->setFont(font());
  // With no rows yet, this still gives the axes their titles and tickers.
  ShowQuantity(quantity_, {});
  AllowZoomAndPan(this);
  // Without tracking, Qt reports mouse moves only while a button is held, and the readout would
  // not follow a hovering pointer.
  setMouseTracking(true);
  connect(this, &QCustomPlot::mouseMove, this,
          [this](QMouseEvent* event) { emit ReadoutChanged(ReadoutAt(event->position())); });
}

void QuantityPlot::ShowQuantity(theory::Quantity quantity, const std::vector<theory::ComparedQuantity>& rows) {
  quantity_ = quantity;
  rows_ = rows;
  SetUpCountAxis(chart.axes->axis(QCPAxis::atBottom), ClassAxisTitle(quantity));
  SetUpNumberAxis(chart.axes->axis(QCPAxis::atLeft), ValueAxisTitle(quantity));
  QVector<double> keys, means, sigmas, expected;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // A row without runs gets a default entry, so the vectors stay equally long and index i means
    // the same row in each.
    const theory::MeasuredRow measured = rows[i].measured.value_or(theory::MeasuredRow{});
    keys.append(static_cast<double>(i));
    means.append(measured.mean);
    sigmas.append(measured.sigma);
    expected.append(rows[i].expected.expected);
  }
  // The keys rise with i, so true tells QCustomPlot that they are already sorted.
  chart.means->setData(keys, means, true);
  chart.sigmas->setData(sigmas);
  chart.expected->setData(keys, expected, true);
  ResetView();
}

void QuantityPlot::ResetView() {
  FitBarChart(chart, static_cast<int>(rows_.size()));
  replot();
}

// The queued replot merges several requests into one drawing, and the zoom is left as it is.
void QuantityPlot::SetCaption(const QString& text) {
  caption->setText(text);
  replot(QCustomPlot::rpQueuedReplot);
}

QString QuantityPlot::ReadoutAt(const QPointF& position) const {
  if (!chart.axes->rect().contains(position.toPoint())) return {};
  const double x = chart.axes->axis(QCPAxis::atBottom)->pixelToCoord(position.x());
  const double y = chart.axes->axis(QCPAxis::atLeft)->pixelToCoord(position.y());
  QString text = QStringLiteral("value ") + ValueWithUnit(y, quantity_);
  // The nearest bar is read: x = 2.4 gives row 2, x = 2.6 row 3. Beside the bars only the value is
  // returned.
  const long key = std::lround(x);
  if (key < 0 || key >= static_cast<long>(rows_.size())) return text;
  const theory::ComparedQuantity& row = rows_[static_cast<std::size_t>(key)];
  text += QStringLiteral("; ") + ShortLabel(row.expected) + QStringLiteral(": ");
  if (row.measured) {
    text += QStringLiteral("Monte Carlo mean %1 (SEM %2), ")
                .arg(ValueWithUnit(row.measured->mean, quantity_), ValueWithUnit(row.measured->sem, quantity_));
  }
  return text + QStringLiteral("exact theory ") + ValueWithUnit(row.expected.expected, quantity_);
}

}  // namespace mvsim::ui::speciation
