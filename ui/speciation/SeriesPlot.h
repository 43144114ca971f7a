// SPDX-License-Identifier: GPL-3.0-or-later
// The picture of the "Series" tab: a caption saying what it shows, a bar per molecular species (the
// Monte Carlo mean, with the runs' sigma as an error bar and the theory's expected value as an open
// mark), and beside it a small chart of the three branch species drawn the same way.
#pragma once

#include <qcustomplot.h>

#include <vector>

#include "core/theory/Quantities.h"

namespace mvsim::ui::speciation {

class SeriesPlot : public QCustomPlot {
  Q_OBJECT

 public:
  explicit SeriesPlot(QWidget* parent = nullptr);

  // Draws a series: `rows` in run-table order (the V x B + 1 species, then the three branch species),
  // from the exact counts of its runs.
  void ShowSeries(const std::vector<theory::ComparedQuantity>& rows);
  // Both charts back to the whole of their data.
  void ResetView();
  // The caption over both charts: what they show. Goes into every exported picture.
  void SetCaption(const QString& text);
  // What lies under the mouse pointer at `position` (in the plot's pixels): the value there and the
  // species of the bar, with its mean, the standard error of the mean and the theory; empty outside
  // the charts.
  QString ReadoutAt(const QPointF& position) const;

  // One chart: its axes, the bars, their error bars and the theory's markers. Key of a species: k.
  struct Chart {
    QCPAxisRect* axes{nullptr};
    QCPBars* means{nullptr};
    QCPErrorBars* sigmas{nullptr};
    QCPGraph* expected{nullptr};
  };
  Chart species;
  Chart branches;
  QCPTextElement* caption{nullptr};

 signals:
  // The readout of the point under the mouse pointer, as it moves over the plot.
  void ReadoutChanged(const QString& readout);

 private:
  // The rows shown, in run-table order.
  std::vector<theory::ComparedQuantity> rows_;
};

// A chart of bars (the Monte Carlo means, grey), their sigma and the theory's open diamonds in `axes`,
// keyed by class; shared by the series' charts.
SeriesPlot::Chart MakeBarChart(QCustomPlot* plot, QCPAxisRect* axes);
// The chart's whole data in view: keys 0 .. keyCount - 1, values from 0 to above every bar and mark.
void FitBarChart(const SeriesPlot::Chart& chart, int keyCount);

}  // namespace mvsim::ui::speciation
