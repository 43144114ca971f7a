// SPDX-License-Identifier: GPL-3.0-or-later
// The residual chart of a fit.
#include "ui/speciation/ResidualPlot.h"

#include <algorithm>
#include <cmath>

#include "ui/speciation/PlotStyle.h"

namespace mvsim::ui::speciation {

// Draws a fit's residuals as diamonds with error bars around a dashed zero line. The constructor
// creates the three plottables once, and the plot owns them; ShowResiduals refills them on each
// call, fits both axes and queues a redraw. The error bars have no x of their own and are matched
// to the points by index.
ResidualPlot::ResidualPlot(QWidget* parent) : QCustomPlot(parent) {
  setObjectName(QStringLiteral("residualPlot"));
  setMinimumHeight(140);
  SetUpNumberAxis(xAxis, kElectronsTitle);
  SetUpNumberAxis(yAxis, QStringLiteral("Residual (y - fitted)"));
  zeroLine = addGraph();
  zeroLine->setPen(QPen(Qt::gray, 1, Qt::DashLine));
  residualPoints = addGraph();
  residualPoints->setLineStyle(QCPGraph::lsNone);
  residualPoints->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDiamond, Qt::black, QColor(255, 140, 0), 7));
  uncertainties = new QCPErrorBars(xAxis, yAxis);
  uncertainties->setDataPlottable(residualPoints);
  uncertainties->setPen(QPen(Qt::black));
  AllowZoomAndPan(this);
}

// Nothing checks the lengths: residuals, and uncertainty unless empty, must be as long as x.
void ResidualPlot::ShowResiduals(const std::vector<double>& x, const std::vector<double>& residuals,
                                 const std::vector<double>& uncertainty, const QString& xTitle) {
  xAxis->setLabel(xTitle);
  // The graph keeps its points in the order of x, and the error bars go by that order.
  std::vector<std::size_t> order(x.size());
  // Sorting indices keeps the three arrays matched: x of 3, 1, 2 gives the order 1, 2, 0.
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&x](std::size_t a, std::size_t b) { return x[a] < x[b]; });
  QVector<double> keys, values, bars;
  for (const std::size_t i : order) {
    keys.append(x[i]);
    values.append(residuals[i]);
    if (!uncertainty.empty()) bars.append(uncertainty[i]);
  }
  // The true promises that the keys are already sorted, so QCustomPlot does not sort them again.
  residualPoints->setData(keys, values, true);
  uncertainties->setData(bars);
  uncertainties->setVisible(!uncertainty.empty());
  if (!x.empty()) {
    const auto [left, right] = std::minmax_element(x.begin(), x.end());
    zeroLine->setData(QVector<double>{*left, *right}, QVector<double>{0, 0});
    // The 1e-9 keeps the range from having zero width when all points share one x.
    const double margin = (*right - *left) * 0.03 + 1e-9;
    xAxis->setRange(*left - margin, *right + margin);
  }
  double reach = 0;
  for (std::size_t i = 0; i < residuals.size(); ++i) {
    // A residual of -0.2 with uncertainty 0.05 reaches 0.25, which gives an axis from -0.275 to
    // 0.275 with zero in the middle.
    reach = std::max(reach, std::abs(residuals[i]) + (uncertainty.empty() ? 0 : uncertainty[i]));
  }
  yAxis->setRange(-reach * 1.1 - 1e-12, reach * 1.1 + 1e-12);
  replot(QCustomPlot::rpQueuedReplot);
}

}  // namespace mvsim::ui::speciation
