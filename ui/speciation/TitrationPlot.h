// SPDX-License-Identifier: GPL-3.0-or-later
// The picture of the "Titration" tab: one quantity against TN_Rad, by default the abundance of every
// species (molecules by k); the user may choose any other (branches by j, molecules by their unpaired
// spins or radical pairs, the means per molecule, the sites by kind) and one class of it. Up to 13
// classes each get a curve of the theory, the Monte Carlo points with their runs' sigma, and a legend
// entry that hides or shows them when clicked. More classes make a colour map (x TN_Rad, y the class,
// colour the expected value) unless the user picks some k of the species, or one class, to see as
// curves. The three branch species are drawn as curves in a second chart below.
#pragma once

#include <qcustomplot.h>

#include <vector>

#include <optional>

#include "core/sweep/Titration.h"

namespace mvsim::ui::speciation {

class TitrationPlot : public QCustomPlot {
  Q_OBJECT

 public:
  // The most species drawn as curves without being asked.
  static constexpr int kMostCurves = 13;

  explicit TitrationPlot(QWidget* parent = nullptr);

  // Draws a new titration: the theory at once, and whatever Monte Carlo points it already has. Curves
  // the user hid come back. The x axes show TN_Rad, or at the electrode its potential E.
  void ShowTitration(const sweep::Titration& titration);
  // The quantity of the upper chart, and the one class of it to draw (every class when absent); takes
  // effect at the next ShowTitration. The value axis names the quantity and its denominator.
  void SetQuantity(theory::Quantity quantity, std::optional<int> classNumber);
  theory::Quantity ShownQuantity() const { return quantity_; }
  // Draws the Monte Carlo points of the titration shown, after more of them have been computed.
  void ShowMonteCarloPoints(const sweep::Titration& titration);
  // Whether the legend explains the Monte Carlo points: when the titration has runs per point (its
  // points are drawn or on their way) or has points, not for the theory alone (M = 0).
  bool ShowsMonteCarloKey() const;
  // With more than 13 species: curves for these k (those beyond V x B are left out), or the colour
  // map again when none are given; only while the species are the quantity shown. Redraws the
  // titration shown.
  void ShowCurvesFor(const std::vector<int>& chosen, const sweep::Titration& titration);
  bool ShowsColourMap() const { return showsColourMap_; }
  // Both charts back to the whole of their data.
  void ResetView();
  // The caption over both charts: what they show. Goes into every exported picture.
  void SetCaption(const QString& text);
  // What lies under the mouse pointer at `position` (in the plot's pixels): the TN_Rad (or E), the value there
  // and the nearest shown curve, or in the colour map the class and its expected value; empty outside
  // the charts. Nearest to a Monte Carlo point, also that point's mean and standard error of the mean.
  QString ReadoutAt(const QPointF& position) const;
  // Hides a shown curve with its points, or shows a hidden one: what a click on its legend entry does.
  void ToggleCurve(QCPAbstractPlottable* theoryCurve);

  // One class drawn as a curve: its row in the point's quantities (for the run table's rows, the same
  // as in its rows), the theory, the points with their sigma, and the points' standard errors of the
  // mean in the order of their TN_Rad.
  struct Curve {
    int row{0};
    QCPGraph* theory{nullptr};
    QCPGraph* points{nullptr};
    QCPErrorBars* sigmas{nullptr};
    QVector<double> sems;
  };
  std::vector<Curve> speciesCurves;
  std::vector<Curve> branchCurves;
  QCPAxisRect* speciesAxes{nullptr};
  QCPAxisRect* branchAxes{nullptr};
  QCPColorMap* colourMap{nullptr};
  QCPColorScale* colourScale{nullptr};
  QCPLegend* branchLegend{nullptr};
  QCPTextElement* caption{nullptr};

 signals:
  // The readout of the point under the mouse pointer, as it moves over the plot.
  void ReadoutChanged(const QString& readout);

 private:
  void RemoveCurves(std::vector<Curve>& curves);
  Curve MakeCurve(QCPAxisRect* axes, QCPLegend* curveLegend, int row, const QString& name, QColor colour);
  void DrawTheory(const sweep::Titration& titration);
  void UseColourMapLayout(bool colourMap);
  void ShowMonteCarloKey(bool show);

  QCPMarginGroup* scaleMargins_{nullptr};
  QCPLayoutGrid* charts_{nullptr};
  QCPLayoutGrid* legendColumn_{nullptr};
  QCPGraph* theoryKey_{nullptr};
  QCPGraph* monteCarloKey_{nullptr};
  std::vector<int> chosen_;
  bool showsColourMap_{false};
  bool overPotential_{false};  // the x axes show the electrode's potential E rather than TN_Rad
  theory::Quantity quantity_{theory::Quantity::kMoleculesByRadicals};
  std::optional<int> chosenClass_;
  // The rows of the quantity shown in a point's quantities, class by class.
  std::vector<int> quantityRows_;
};

}  // namespace mvsim::ui::speciation
