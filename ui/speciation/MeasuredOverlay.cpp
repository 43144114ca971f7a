// SPDX-License-Identifier: GPL-3.0-or-later
// The measured points and the fitted curve over the titration chart.
#include "ui/speciation/MeasuredOverlay.h"

#include <algorithm>

namespace mvsim::ui::speciation {

// Adds three plottables to the chart's bottom and left axes: the points, error bars bound to them,
// and a dashed line for the fit. They are made once and then only refilled or emptied, each legend
// entry coming and going with its data. Showing data or a fit may widen the axes, while clearing
// leaves them alone. Replots are queued, so several calls in a row are drawn once.
MeasuredOverlay::MeasuredOverlay(TitrationPlot& plot) : plot_(plot) {
  QCPAxis* keys = plot.speciesAxes->axis(QCPAxis::atBottom);
  QCPAxis* values = plot.speciesAxes->axis(QCPAxis::atLeft);
  points = plot.addGraph(keys, values);
  points->setName(QStringLiteral("Measured"));
  points->setLineStyle(QCPGraph::lsNone);
  points->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDiamond, Qt::black, QColor(255, 140, 0), 8));
  uncertainties = new QCPErrorBars(keys, values);
  // The bars have no positions of their own: bar i is drawn at point i of this graph.
  uncertainties->setDataPlottable(points);
  uncertainties->setPen(QPen(Qt::black));
  uncertainties->removeFromLegend();
  fittedCurve = plot.addGraph(keys, values);
  fittedCurve->setName(QStringLiteral("Fitted"));
  fittedCurve->setPen(QPen(QColor(200, 0, 0), 2.5, Qt::DashLine));
  // Empty until there are data and a fit.
  points->removeFromLegend();
  fittedCurve->removeFromLegend();
}

void MeasuredOverlay::ShowData(const fit::MeasuredData& data) {
  // The graph keeps its points in the order of x, and the error bars go by that order.
  std::vector<std::size_t> order(data.Size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Sorts indices rather than values: x of 3, 1, 2 gives the order 1, 2, 0. Points of equal x may
  // land either way round, but x, y and u are all read through `order`, so each bar stays with its
  // point.
  std::sort(order.begin(), order.end(), [&data](std::size_t a, std::size_t b) { return data.x[a] < data.x[b]; });
  QVector<double> x, y, u;
  for (const std::size_t i : order) {
    x.append(data.x[i]);
    y.append(data.y[i]);
    if (data.Weighted()) u.append(data.uncertainty[i]);
  }
  // `true` says that x is already sorted, so the graph does not rearrange the points.
  points->setData(x, y, true);
  // Empty for data without uncertainty, which also removes the bars of the data before.
  uncertainties->setData(u);
  uncertainties->setVisible(data.Weighted());
  points->addToLegend();
  ClearFittedCurve();
  FitInView();
}

void MeasuredOverlay::ShowFittedCurve(const QVector<double>& x, const QVector<double>& y) {
  fittedCurve->setData(x, y);
  fittedCurve->addToLegend();
  FitInView();
}

void MeasuredOverlay::ClearFittedCurve() {
  fittedCurve->data()->clear();
  fittedCurve->removeFromLegend();
  plot_.replot(QCustomPlot::rpQueuedReplot);
}

void MeasuredOverlay::Clear() {
  points->data()->clear();
  uncertainties->setData(QVector<double>{});
  points->removeFromLegend();
  ClearFittedCurve();
}

// Only ever widens the ranges, and only for the measured points and their bars; the fitted curve
// is not looked at. Without points both ranges stay.
void MeasuredOverlay::FitInView() {
  QCPAxis* keys = plot_.speciesAxes->axis(QCPAxis::atBottom);
  QCPAxis* values = plot_.speciesAxes->axis(QCPAxis::atLeft);
  bool found = false;
  QCPRange xs = points->getKeyRange(found);
  if (found) keys->setRange(QCPRange(std::min(keys->range().lower, xs.lower), std::max(keys->range().upper, xs.upper)));
  // The error bars' reach too.
  for (auto point = points->data()->constBegin(); point != points->data()->constEnd(); ++point) {
    const int i = static_cast<int>(point - points->data()->constBegin());
    // Each bar was set from one u for both directions, so errorPlus serves below the point as
    // well.
    const double bar = i < uncertainties->dataCount() ? uncertainties->data()->at(i).errorPlus : 0;
    const QCPRange shown = values->range();
    // The range is read again for each point, so the widening adds up. With 0 .. 10 shown, a point
    // at 12 with a bar of 1 gives 0 .. 13.65: 13 and 5 % of room above it.
    values->setRange(
        QCPRange(std::min(shown.lower, point->value - bar), std::max(shown.upper, (point->value + bar) * 1.05)));
  }
  plot_.replot(QCustomPlot::rpQueuedReplot);
}

}  // namespace mvsim::ui::speciation
