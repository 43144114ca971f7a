// SPDX-License-Identifier: GPL-3.0-or-later
// The residuals of the last fit, y - fitted, under the titration chart: one point per measured point
// with its uncertainty as error bars, and the zero line. Residuals that scatter about zero within
// their bars say the model holds; a wave in them says it does not.
#pragma once

#include <qcustomplot.h>

#include <vector>

namespace mvsim::ui::speciation {

class ResidualPlot : public QCustomPlot {
  Q_OBJECT

 public:
  explicit ResidualPlot(QWidget* parent = nullptr);

  // `uncertainty` empty or one per point; `xTitle` names the titration's x axis.
  void ShowResiduals(const std::vector<double>& x, const std::vector<double>& residuals,
                     const std::vector<double>& uncertainty, const QString& xTitle);

  QCPGraph* residualPoints{nullptr};
  QCPErrorBars* uncertainties{nullptr};
  QCPGraph* zeroLine{nullptr};
};

}  // namespace mvsim::ui::speciation
