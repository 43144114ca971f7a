// Curves, colour map and Monte Carlo points of a titration.
#include "ui/speciation/TitrationPlot.h"

#include <algorithm>
#include <numeric>

#include "ui/speciation/PlotStyle.h"

namespace mvsim::ui::speciation {
namespace {

// A point's x, y and error, so that the three go into the plot in the order of x together: the
// error bars of QCustomPlot follow the order of the data they belong to.
struct PlotPoint {
  double key;
  double value;
  double error;
};

void SetCurveData(QCPGraph* graph, QCPErrorBars* errors, std::vector<PlotPoint> points) {
  std::stable_sort(points.begin(), points.end(), [](const PlotPoint& a, const PlotPoint& b) { return a.key < b.key; });
  QVector<double> keys, values, sigmas;
  keys.reserve(static_cast<int>(points.size()));
  values.reserve(static_cast<int>(points.size()));
  sigmas.reserve(static_cast<int>(points.size()));
  for (const PlotPoint& point : points) {
    keys.append(point.key);
    values.append(point.value);
    sigmas.append(point.error);
  }
  graph->setData(keys, values, true);
  if (errors != nullptr) errors->setData(sigmas);
}

// Cell (row, column) of `plot`'s layout: `element` at its top, as tall as it needs, with empty room
// below. The new grid joins the plot before it takes its elements, so that they belong to it.
QCPLayoutGrid* TopAligned(QCustomPlot* plot, int row, int col, QCPLayoutElement* element) {
  auto* column = new QCPLayoutGrid;
  plot->plotLayout()->addElement(row, col, column);
  column->addElement(0, 0, element);
  column->addElement(1, 0, new QCPLayoutElement(plot));
  column->setRowStretchFactor(0, 0.001);
  column->setRowStretchFactor(1, 1);
  column->setRowSpacing(0);
  return column;
}

QCPRange Padded(QCPRange range, double share) {
  if (range.size() <= 0) return QCPRange(range.lower - 0.5, range.upper + 0.5);
  const double pad = range.size() * share;
  return QCPRange(range.lower - pad, range.upper + pad);
}

// The range of what is visible of these curves' values, 0 included.
QCPRange ValueRange(const std::vector<TitrationPlot::Curve>& curves) {
  QCPRange range(0, 0);
  for (const TitrationPlot::Curve& curve : curves) {
    if (!curve.theory->visible()) continue;
    bool found = false;
    for (const QCPAbstractPlottable* plottable :
         {static_cast<const QCPAbstractPlottable*>(curve.theory), static_cast<const QCPAbstractPlottable*>(curve.sigmas)}) {
      const QCPRange part = plottable->getValueRange(found, QCP::sdBoth);
      if (found) range.expand(part);
    }
  }
  return range;
}

}  // namespace

TitrationPlot::TitrationPlot(QWidget* parent) : QCustomPlot(parent) {
  setObjectName(QStringLiteral("titrationPlot"));
  speciesAxes = axisRect();
  branchAxes = new QCPAxisRect(this);
  plotLayout()->addElement(1, 0, branchAxes);
  // The two charts keep their left edges in line, so that their TN_Rad axes match.
  auto* margins = new QCPMarginGroup(this);
  speciesAxes->setMarginGroup(QCP::msLeft | QCP::msRight, margins);
  branchAxes->setMarginGroup(QCP::msLeft | QCP::msRight, margins);

  SetUpNumberAxis(speciesAxes->axis(QCPAxis::atBottom), kElectronsTitle);
  SetUpNumberAxis(speciesAxes->axis(QCPAxis::atLeft), kAbundanceTitle);
  SetUpNumberAxis(branchAxes->axis(QCPAxis::atBottom), kElectronsTitle);
  SetUpNumberAxis(branchAxes->axis(QCPAxis::atLeft), kBranchShareTitle);

  // The legends sit beside their charts rather than over the curves, at the top of their column and
  // no taller than their entries.
  legend->setVisible(true);
  speciesAxes->insetLayout()->take(legend);
  branchLegend = new QCPLegend;
  legendColumn_ = TopAligned(this, 0, 1, legend);
  TopAligned(this, 1, 1, branchLegend);
  branchLegend->setLayer(QStringLiteral("legend"));
  plotLayout()->setRowStretchFactor(0, 2.5);
  plotLayout()->setRowStretchFactor(1, 1);
  plotLayout()->setColumnStretchFactor(0, 4);
  plotLayout()->setColumnStretchFactor(1, 1);
  for (QCPLegend* each : {legend, branchLegend}) {
    each->setMaximumSize(360, QWIDGETSIZE_MAX);
    each->setFont(font());
    each->setBrush(QBrush(QColor(255, 255, 255, 230)));
  }

  colourMap = new QCPColorMap(speciesAxes->axis(QCPAxis::atBottom), speciesAxes->axis(QCPAxis::atLeft));
  colourMap->setName(QStringLiteral("Expected abundance"));
  colourMap->removeFromLegend();
  colourMap->setInterpolate(false);
  colourScale = new QCPColorScale(this);
  colourScale->setType(QCPAxis::atRight);
  SetUpNumberAxis(colourScale->axis(), kAbundanceTitle);
  colourMap->setColorScale(colourScale);
  // After the map joins the scale: the map takes the scale's gradient.
  colourScale->setGradient(AbundanceGradient());
  scaleMargins_ = new QCPMarginGroup(this);
  UseColourMapLayout(false);

  AllowZoomAndPan(this);
  connect(this, &QCustomPlot::legendClick, this, [this](QCPLegend*, QCPAbstractLegendItem* item, QMouseEvent*) {
    if (auto* entry = qobject_cast<QCPPlottableLegendItem*>(item)) ToggleCurve(entry->plottable());
  });
}

void TitrationPlot::UseColourMapLayout(bool useColourMap) {
  showsColourMap_ = useColourMap;
  QCPLayoutElement* wanted = useColourMap ? static_cast<QCPLayoutElement*>(colourScale) : legendColumn_;
  if (plotLayout()->element(0, 1) != wanted) {
    if (QCPLayoutElement* current = plotLayout()->element(0, 1)) plotLayout()->take(current);
    plotLayout()->addElement(0, 1, wanted);
  }
  // The colour scale runs from the top to the bottom of the map.
  QCPMarginGroup* group = useColourMap ? scaleMargins_ : nullptr;
  colourScale->setMarginGroup(QCP::msTop | QCP::msBottom, group);
  speciesAxes->setMarginGroup(QCP::msTop | QCP::msBottom, group);
  colourMap->setVisible(useColourMap);
  colourScale->setVisible(useColourMap);
  legend->setVisible(!useColourMap);
  QCPAxis* left = speciesAxes->axis(QCPAxis::atLeft);
  if (useColourMap) {
    SetUpCountAxis(left, kReducedUnitsTitle);
  } else {
    SetUpNumberAxis(left, kAbundanceTitle);
  }
}

void TitrationPlot::RemoveCurves(std::vector<Curve>& curves) {
  for (const Curve& curve : curves) {
    // QCustomPlot only takes a removed plottable out of its own legend, not out of the branch legend.
    curve.theory->removeFromLegend(branchLegend);
    removePlottable(curve.sigmas);
    removePlottable(curve.points);
    removePlottable(curve.theory);
  }
  curves.clear();
}

TitrationPlot::Curve TitrationPlot::MakeCurve(QCPAxisRect* axes, QCPLegend* curveLegend, int row, const QString& name,
                                              QColor colour) {
  Curve curve;
  curve.row = row;
  QCPAxis* keys = axes->axis(QCPAxis::atBottom);
  QCPAxis* values = axes->axis(QCPAxis::atLeft);
  curve.theory = addGraph(keys, values);
  curve.theory->setName(name);
  curve.theory->setPen(QPen(colour, 1.6));
  curve.theory->removeFromLegend();
  curve.theory->addToLegend(curveLegend);
  curve.points = addGraph(keys, values);
  curve.points->setName(name + QStringLiteral(" (Monte Carlo)"));
  curve.points->setLineStyle(QCPGraph::lsNone);
  curve.points->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, colour, colour, 5));
  curve.points->removeFromLegend();
  curve.sigmas = new QCPErrorBars(keys, values);
  curve.sigmas->setDataPlottable(curve.points);
  curve.sigmas->setPen(QPen(colour));
  curve.sigmas->removeFromLegend();
  return curve;
}

void TitrationPlot::ShowTitration(const Titration& titration) {
  RemoveCurves(speciesCurves);
  RemoveCurves(branchCurves);
  const int speciesCount = titration.SpeciesCount();
  const int sitesPerMolecule = speciesCount - 1;
  std::vector<int> rows;
  if (speciesCount <= kMostCurves) {
    rows.resize(static_cast<std::size_t>(speciesCount));
    std::iota(rows.begin(), rows.end(), 0);
  } else {
    for (int k : chosen_) {
      if (k >= 0 && k <= sitesPerMolecule && std::find(rows.begin(), rows.end(), k) == rows.end()) rows.push_back(k);
    }
  }
  const bool useColourMap = speciesCount > kMostCurves && rows.empty();
  UseColourMapLayout(useColourMap);

  const TitrationPoint* first = titration.Points.empty() ? nullptr : &titration.Points.front();
  auto label = [first](int row) {
    return first != nullptr ? QString::fromStdString(first->Theory.Rows[static_cast<std::size_t>(row)].Label)
                            : QString();
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    speciesCurves.push_back(MakeCurve(speciesAxes, legend, rows[i], label(rows[i]),
                                      CurveColour(static_cast<int>(i), static_cast<int>(rows.size()))));
  }
  for (int i = 0; i < 3; ++i) {
    branchCurves.push_back(MakeCurve(branchAxes, branchLegend, speciesCount + i, label(speciesCount + i),
                                     CurveColour(i + 3, kMostCurves)));
  }
  DrawTheory(titration);
  ShowMonteCarloPoints(titration);
  ResetView();
}

void TitrationPlot::DrawTheory(const Titration& titration) {
  for (std::vector<Curve>* curves : {&speciesCurves, &branchCurves}) {
    for (const Curve& curve : *curves) {
      std::vector<PlotPoint> points;
      points.reserve(titration.Points.size());
      for (const TitrationPoint& point : titration.Points) {
        points.push_back({point.ElectronsValue, point.Theory.Rows[static_cast<std::size_t>(curve.row)].ExpectedPercent, 0});
      }
      SetCurveData(curve.theory, nullptr, std::move(points));
    }
  }
  QCPColorMapData* cells = colourMap->data();
  if (!showsColourMap_ || titration.Points.empty()) {
    cells->clear();
    return;
  }
  // The points of a titration are evenly spaced, so they are the columns of the map, in the order of x.
  const int columns = static_cast<int>(titration.Points.size());
  const int speciesCount = titration.SpeciesCount();
  const double firstX = titration.Points.front().ElectronsValue;
  const double lastX = titration.Points.back().ElectronsValue;
  const bool descending = lastX < firstX;
  cells->setSize(columns, speciesCount);
  QCPRange keys(std::min(firstX, lastX), std::max(firstX, lastX));
  if (keys.size() <= 0) keys = QCPRange(keys.lower - 0.05, keys.upper + 0.05);
  cells->setRange(keys, QCPRange(0, speciesCount - 1));
  for (int column = 0; column < columns; ++column) {
    const TitrationPoint& point = titration.Points[static_cast<std::size_t>(descending ? columns - 1 - column : column)];
    for (int k = 0; k < speciesCount; ++k) {
      cells->setCell(column, k, point.Theory.Rows[static_cast<std::size_t>(k)].ExpectedPercent);
    }
  }
  // A titration that starts at 0 or ends at V x B has one species at 100 % there; the colours are
  // spread over the abundances in between (larger ones take the top colour), so that the
  // distribution of every other point stays visible.
  double top = 0;
  for (int column = columns > 2 ? 1 : 0; column < (columns > 2 ? columns - 1 : columns); ++column) {
    for (int k = 0; k < speciesCount; ++k) top = std::max(top, cells->cell(column, k));
  }
  colourMap->setDataRange(QCPRange(0, top > 0 ? top : 100));
}

void TitrationPlot::ShowMonteCarloPoints(const Titration& titration) {
  for (std::vector<Curve>* curves : {&speciesCurves, &branchCurves}) {
    for (const Curve& curve : *curves) {
      std::vector<PlotPoint> points;
      for (const TitrationPoint& point : titration.Points) {
        if (!point.MonteCarlo) continue;
        const theory::ComparedSpecies& row = (*point.MonteCarlo)[static_cast<std::size_t>(curve.row)];
        points.push_back({point.ElectronsValue, row.MeanPercent, row.SigmaPercent});
      }
      SetCurveData(curve.points, curve.sigmas, std::move(points));
    }
  }
  replot(QCustomPlot::rpQueuedReplot);
}

void TitrationPlot::ShowCurvesFor(const std::vector<int>& chosen, const Titration& titration) {
  chosen_ = chosen;
  ShowTitration(titration);
}

void TitrationPlot::ResetView() {
  bool found = false;
  QCPRange keys = speciesCurves.empty() && branchCurves.empty()
                      ? QCPRange(0, 1)
                      : (branchCurves.empty() ? speciesCurves.front() : branchCurves.front()).theory->getKeyRange(found);
  if (!found) keys = QCPRange(0, 1);
  keys = Padded(keys, 0.02);
  speciesAxes->axis(QCPAxis::atBottom)->setRange(keys);
  branchAxes->axis(QCPAxis::atBottom)->setRange(keys);
  if (showsColourMap_) {
    speciesAxes->axis(QCPAxis::atLeft)->setRange(-0.5, colourMap->data()->valueSize() - 0.5);
    // Half a cell beyond the first and the last point, in both charts, so that their x axes match.
    keys = Padded(colourMap->data()->keyRange(), 0.5 / std::max(1, colourMap->data()->keySize() - 1));
    speciesAxes->axis(QCPAxis::atBottom)->setRange(keys);
    branchAxes->axis(QCPAxis::atBottom)->setRange(keys);
  } else {
    const QCPRange values = ValueRange(speciesCurves);
    speciesAxes->axis(QCPAxis::atLeft)->setRange(0, values.upper > 0 ? values.upper * 1.05 : 1);
  }
  const QCPRange branchValues = ValueRange(branchCurves);
  branchAxes->axis(QCPAxis::atLeft)->setRange(0, branchValues.upper > 0 ? branchValues.upper * 1.05 : 1);
  replot();
}

void TitrationPlot::ToggleCurve(QCPAbstractPlottable* theoryCurve) {
  for (std::vector<Curve>* curves : {&speciesCurves, &branchCurves}) {
    for (const Curve& curve : *curves) {
      if (curve.theory != theoryCurve) continue;
      const bool show = !curve.theory->visible();
      curve.theory->setVisible(show);
      curve.points->setVisible(show);
      curve.sigmas->setVisible(show);
      for (QCPLegend* each : {legend, branchLegend}) {
        if (QCPPlottableLegendItem* item = each->itemWithPlottable(curve.theory)) {
          item->setTextColor(show ? Qt::black : Qt::gray);
        }
      }
      replot();
      return;
    }
  }
}

}  // namespace mvsim::ui::speciation
