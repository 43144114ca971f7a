// SPDX-License-Identifier: GPL-3.0-or-later
// The picture of one distribution of the last series in the "Series" tab: branches by their radicals
// j, molecules by their unpaired spins s or by their radical pairs r. A bar per class (the Monte Carlo
// mean, with the runs' sigma as an error bar and the theory's expected value as an open mark), drawn as
// the species are, under a caption that says what the chart shows and, for the spins and the pairs,
// their mean per molecule.
#pragma once

#include <qcustomplot.h>

#include <vector>

#include "core/theory/Quantities.h"
#include "ui/speciation/SeriesPlot.h"

namespace mvsim::ui::speciation {

class QuantityPlot : public QCustomPlot {
  Q_OBJECT

 public:
  explicit QuantityPlot(QWidget* parent = nullptr);

  // Draws the rows of one distribution, classes 0, 1, ... in order; the axes name the quantity and
  // its denominator.
  void ShowQuantity(theory::Quantity quantity, const std::vector<theory::ComparedQuantity>& rows);
  theory::Quantity ShownQuantity() const { return quantity_; }
  void ResetView();
  // The caption over the chart; goes into every exported picture.
  void SetCaption(const QString& text);
  // What lies under the mouse pointer at `position`: the value there and the class of the bar, with
  // its Monte Carlo mean, the standard error of the mean and the theory; empty outside the chart.
  QString ReadoutAt(const QPointF& position) const;

  SeriesPlot::Chart chart;
  QCPTextElement* caption{nullptr};

 signals:
  void ReadoutChanged(const QString& readout);

 private:
  theory::Quantity quantity_{theory::Quantity::kBranchesByRadicals};
  std::vector<theory::ComparedQuantity> rows_;
};

}  // namespace mvsim::ui::speciation
