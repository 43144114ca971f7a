// The picture of the "Series" tab: a bar per molecular species (the Monte Carlo mean, with the runs'
// sigma as an error bar and the theory's expected value as a marker), and beside it a small chart of
// the three branch species drawn the same way.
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

  // One chart: its axes, the bars, their error bars and the theory's markers. Key of a species: k.
  struct Chart {
    QCPAxisRect* axes{nullptr};
    QCPBars* means{nullptr};
    QCPErrorBars* sigmas{nullptr};
    QCPGraph* expected{nullptr};
  };
  Chart species;
  Chart branches;
};

}  // namespace mvsim::ui::speciation
