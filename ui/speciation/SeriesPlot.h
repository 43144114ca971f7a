// SPDX-License-Identifier: GPL-3.0-or-later
// The picture of the "Series" tab: a caption saying what it shows, a bar per molecular species (the
// Monte Carlo mean, with the runs' sigma as an error bar and the theory's expected value as an open
// mark), and beside it a small chart of the three branch species drawn the same way.
#pragma once

#include <qcustomplot.h>

#include <vector>

#include "core/theory/Theory.h"

namespace mvsim::ui::speciation {

class SeriesPlot : public QCustomPlot {
  Q_OBJECT

 public:
  explicit SeriesPlot(QWidget* parent = nullptr);

  // Draws a series: `rows` in run-table order (the V x B + 1 species, then the three branch species).
  void ShowSeries(const std::vector<theory::ComparedSpecies>& rows);
  // Both charts back to the whole of their data.
  void ResetView();
  // The caption over both charts: what they show. Goes into every exported picture.
  void SetCaption(const QString& text);
  // What lies under the mouse pointer at `position` (in the plot's pixels): the value there and the
  // species of the bar, with its mean and theory; empty outside the charts.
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
  // The species names of the rows shown, in run-table order.
  std::vector<QString> names_;
};

}  // namespace mvsim::ui::speciation
