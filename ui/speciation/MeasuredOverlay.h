// SPDX-License-Identifier: GPL-3.0-or-later
// The measured data over the titration chart: the points with their uncertainty as error bars, in
// the chart's quantity and on its x axis, and the curve of the last fit through them. They stay over
// every titration drawn until other data are imported; they have their own legend entries.
#pragma once

#include <QVector>

#include "core/fit/MeasuredData.h"
#include "ui/speciation/TitrationPlot.h"

namespace mvsim::ui::speciation {

class MeasuredOverlay {
 public:
  explicit MeasuredOverlay(TitrationPlot& plot);

  // Draws these points (error bars where they have u) and removes the fitted curve; the chart's
  // value axis grows to hold them.
  void ShowData(const fit::MeasuredData& data);
  // The fitted signal at x, drawn as a line.
  void ShowFittedCurve(const QVector<double>& x, const QVector<double>& y);
  void ClearFittedCurve();
  // No data and no fitted curve, as before the first import.
  void Clear();

  QCPGraph* points{nullptr};
  QCPErrorBars* uncertainties{nullptr};
  QCPGraph* fittedCurve{nullptr};

 private:
  void FitInView();

  TitrationPlot& plot_;
};

}  // namespace mvsim::ui::speciation
