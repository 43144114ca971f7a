// SPDX-License-Identifier: GPL-3.0-or-later
// Curves, colour map and Monte Carlo points of a titration.
#include "ui/speciation/TitrationPlot.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "ui/speciation/PlotStyle.h"
#include "ui/speciation/QuantityTitles.h"

namespace mvsim::ui::speciation {
namespace {

// A point's x, y and error, so that the three go into the plot in the order of x together: the
// error bars of QCustomPlot follow the order of the data they belong to.
struct PlotPoint {
  double key;
  double value;
  double error;
  double sem{0};
};

// `sems`, when given, receives the points' standard errors of the mean in the order of the graph.
void SetCurveData(QCPGraph* graph, QCPErrorBars* errors, std::vector<PlotPoint> points,
                  QVector<double>* sems = nullptr) {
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
  if (sems != nullptr) {
    sems->clear();
    for (const PlotPoint& point : points) sems->append(point.sem);
  }
}

// The position of the data point of `graph` nearest to `position` on screen; -1 without data.
int NearestDataPoint(const QCPGraph* graph, const QPointF& position) {
  int nearest = -1;
  double nearestDistance = 0;
  int i = 0;
  for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it, ++i) {
    const QPointF at = graph->coordsToPixels(it->key, it->value);
    const double distance = QLineF(at, position).length();
    if (nearest < 0 || distance < nearestDistance) {
      nearest = i;
      nearestDistance = distance;
    }
  }
  return nearest;
}

// Cell (row, column) of `grid`: `element` at its top, as tall as it needs, with empty room below.
// The new grid joins the plot before it takes its elements, so that they belong to it.
QCPLayoutGrid* TopAligned(QCustomPlot* plot, QCPLayoutGrid* grid, int row, int col, QCPLayoutElement* element) {
  auto* column = new QCPLayoutGrid;
  grid->addElement(row, col, column);
  column->addElement(0, 0, element);
  column->addElement(1, 0, new QCPLayoutElement(plot));
  column->setRowStretchFactor(0, 0.001);
  column->setRowStretchFactor(1, 1);
  column->setRowSpacing(0);
  // QCustomPlot draws a legend's border one pixel beyond its rectangle: at the plot's right edge
  // that line would fall outside the picture.
  column->setMargins(QMargins(0, 0, 2, 0));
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
    for (const QCPAbstractPlottable* plottable : {static_cast<const QCPAbstractPlottable*>(curve.theory),
                                                  static_cast<const QCPAbstractPlottable*>(curve.sigmas)}) {
      const QCPRange part = plottable->getValueRange(found, QCP::sdBoth);
      if (found) range.expand(part);
    }
  }
  return range;
}

}  // namespace

TitrationPlot::TitrationPlot(QWidget* parent) : QCustomPlot(parent) {
  setObjectName(QStringLiteral("titrationPlot"));
  // The caption over the whole width, the charts and their legends below it.
  speciesAxes = axisRect();
  plotLayout()->take(speciesAxes);
  caption = new QCPTextElement(this, QString(), font());
  caption->setObjectName(QStringLiteral("titrationCaption"));
  plotLayout()->addElement(0, 0, caption);
  charts_ = new QCPLayoutGrid;
  plotLayout()->addElement(1, 0, charts_);
  plotLayout()->setRowStretchFactor(0, 0.001);
  plotLayout()->setRowStretchFactor(1, 1);
  charts_->addElement(0, 0, speciesAxes);
  branchAxes = new QCPAxisRect(this);
  charts_->addElement(1, 0, branchAxes);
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
  legendColumn_ = TopAligned(this, charts_, 0, 1, legend);
  TopAligned(this, charts_, 1, 1, branchLegend);
  branchLegend->setLayer(QStringLiteral("legend"));
  charts_->setRowStretchFactor(0, 2.5);
  charts_->setRowStretchFactor(1, 1);
  charts_->setColumnStretchFactor(0, 4);
  charts_->setColumnStretchFactor(1, 1);
  for (QCPLegend* each : {legend, branchLegend}) {
    each->setFont(font());
    each->setBrush(QBrush(QColor(255, 255, 255, 230)));
  }
  // What the marks mean, at the top of the legend beside the curves: graphs without data of their own.
  theoryKey_ = addGraph(speciesAxes->axis(QCPAxis::atBottom), speciesAxes->axis(QCPAxis::atLeft));
  theoryKey_->setName(QStringLiteral("Line: exact theory"));
  theoryKey_->setPen(QPen(Qt::black, 1.6));
  monteCarloKey_ = addGraph(speciesAxes->axis(QCPAxis::atBottom), speciesAxes->axis(QCPAxis::atLeft));
  monteCarloKey_->setName(QStringLiteral("Points with bars: Monte Carlo mean ± sigma of the runs"));
  monteCarloKey_->setLineStyle(QCPGraph::lsNone);
  monteCarloKey_->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, Qt::black, Qt::black, 5));
  for (QCPGraph* key : {theoryKey_, monteCarloKey_}) key->setSelectable(QCP::stNone);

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
  // The two charts show the same TN_Rad, however the user zooms or pans either of them.
  QCPAxis* speciesX = speciesAxes->axis(QCPAxis::atBottom);
  QCPAxis* branchX = branchAxes->axis(QCPAxis::atBottom);
  connect(speciesX, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), branchX,
          qOverload<const QCPRange&>(&QCPAxis::setRange));
  connect(branchX, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), speciesX,
          qOverload<const QCPRange&>(&QCPAxis::setRange));
  setMouseTracking(true);
  connect(this, &QCustomPlot::mouseMove, this,
          [this](QMouseEvent* event) { emit ReadoutChanged(ReadoutAt(event->position())); });
  connect(this, &QCustomPlot::legendClick, this, [this](QCPLegend*, QCPAbstractLegendItem* item, QMouseEvent*) {
    if (auto* entry = qobject_cast<QCPPlottableLegendItem*>(item)) ToggleCurve(entry->plottable());
  });
}

void TitrationPlot::UseColourMapLayout(bool useColourMap) {
  showsColourMap_ = useColourMap;
  QCPLayoutElement* wanted = useColourMap ? static_cast<QCPLayoutElement*>(colourScale) : legendColumn_;
  if (charts_->element(0, 1) != wanted) {
    if (QCPLayoutElement* current = charts_->element(0, 1)) charts_->take(current);
    charts_->addElement(0, 1, wanted);
  }
  // The key of the marks stays in the legend that is shown, above the curves' entries (the curves
  // are made again after this); the Monte Carlo points' key joins it when the titration has points
  // to explain (ShowMonteCarloKey).
  QCPLegend* keyLegend = useColourMap ? branchLegend : legend;
  for (QCPGraph* key : {theoryKey_, monteCarloKey_}) {
    key->removeFromLegend(legend);
    key->removeFromLegend(branchLegend);
  }
  theoryKey_->addToLegend(keyLegend);
  // The colour scale runs from the top to the bottom of the map.
  QCPMarginGroup* group = useColourMap ? scaleMargins_ : nullptr;
  colourScale->setMarginGroup(QCP::msTop | QCP::msBottom, group);
  speciesAxes->setMarginGroup(QCP::msTop | QCP::msBottom, group);
  colourMap->setVisible(useColourMap);
  colourScale->setVisible(useColourMap);
  legend->setVisible(!useColourMap);
  QCPAxis* left = speciesAxes->axis(QCPAxis::atLeft);
  if (useColourMap) {
    SetUpCountAxis(left, ClassAxisTitle(quantity_));
  } else {
    SetUpNumberAxis(left, ValueAxisTitle(quantity_));
  }
  colourScale->axis()->setLabel(ValueAxisTitle(quantity_));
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

void TitrationPlot::SetQuantity(theory::Quantity quantity, std::optional<int> classNumber) {
  quantity_ = quantity;
  chosenClass_ = classNumber;
}

void TitrationPlot::ShowTitration(const sweep::Titration& titration) {
  overPotential_ = titration.settings.model.OverPotential();
  for (QCPAxisRect* axes : {speciesAxes, branchAxes}) {
    axes->axis(QCPAxis::atBottom)->setLabel(overPotential_ ? kPotentialTitle : kElectronsTitle);
  }
  RemoveCurves(speciesCurves);
  RemoveCurves(branchCurves);
  const sweep::TitrationPoint* first = titration.points.empty() ? nullptr : &titration.points.front();
  quantityRows_ = first != nullptr ? RowsOf(first->quantities, quantity_) : std::vector<int>{};
  const int classCount = static_cast<int>(quantityRows_.size());
  std::vector<int> rows;
  if (chosenClass_) {
    if (*chosenClass_ >= 0 && *chosenClass_ < classCount)
      rows.push_back(quantityRows_[static_cast<std::size_t>(*chosenClass_)]);
  } else if (classCount <= kMostCurves) {
    rows = quantityRows_;
  } else if (quantity_ == theory::Quantity::kMoleculesByRadicals) {
    for (int k : chosen_) {
      if (k < 0 || k >= classCount) continue;
      const int row = quantityRows_[static_cast<std::size_t>(k)];
      if (std::find(rows.begin(), rows.end(), row) == rows.end()) rows.push_back(row);
    }
  }
  const bool useColourMap = !chosenClass_ && classCount > kMostCurves && rows.empty();
  UseColourMapLayout(useColourMap);

  auto label = [first](int row) {
    return first != nullptr ? ShortLabel(first->quantities[static_cast<std::size_t>(row)].expected) : QString();
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    speciesCurves.push_back(MakeCurve(speciesAxes, legend, rows[i], label(rows[i]),
                                      CurveColour(static_cast<int>(i), static_cast<int>(rows.size()))));
  }
  const std::vector<int> siteRows =
      first != nullptr ? RowsOf(first->quantities, theory::Quantity::kSitesByKind) : std::vector<int>{};
  for (std::size_t i = 0; i < siteRows.size(); ++i) {
    Curve curve = MakeCurve(branchAxes, branchLegend, siteRows[i], label(siteRows[i]), Qt::black);
    curve.theory->setPen(BranchPen(static_cast<int>(i)));
    curve.points->setScatterStyle(QCPScatterStyle(BranchShape(static_cast<int>(i)), Qt::black, Qt::black, 5));
    branchCurves.push_back(curve);
  }
  DrawTheory(titration);
  ShowMonteCarloPoints(titration);
  ResetView();
}

void TitrationPlot::DrawTheory(const sweep::Titration& titration) {
  for (std::vector<Curve>* curves : {&speciesCurves, &branchCurves}) {
    for (const Curve& curve : *curves) {
      std::vector<PlotPoint> points;
      points.reserve(titration.points.size());
      for (const sweep::TitrationPoint& point : titration.points) {
        points.push_back(
            {point.electronsValue, point.quantities[static_cast<std::size_t>(curve.row)].expected.expected, 0});
      }
      SetCurveData(curve.theory, nullptr, std::move(points));
    }
  }
  QCPColorMapData* cells = colourMap->data();
  if (!showsColourMap_ || titration.points.empty()) {
    cells->clear();
    return;
  }
  // The points of a titration are evenly spaced, so they are the columns of the map, in the order of x.
  const int columns = static_cast<int>(titration.points.size());
  const int classCount = static_cast<int>(quantityRows_.size());
  const double firstX = titration.points.front().electronsValue;
  const double lastX = titration.points.back().electronsValue;
  const bool descending = lastX < firstX;
  cells->setSize(columns, classCount);
  QCPRange keys(std::min(firstX, lastX), std::max(firstX, lastX));
  if (keys.size() <= 0) keys = QCPRange(keys.lower - 0.05, keys.upper + 0.05);
  cells->setRange(keys, QCPRange(0, classCount - 1));
  for (int column = 0; column < columns; ++column) {
    const sweep::TitrationPoint& point =
        titration.points[static_cast<std::size_t>(descending ? columns - 1 - column : column)];
    for (int c = 0; c < classCount; ++c) {
      cells->setCell(
          column, c,
          point.quantities[static_cast<std::size_t>(quantityRows_[static_cast<std::size_t>(c)])].expected.expected);
    }
  }
  // A titration that starts at 0 or ends at V x B has one class at 100 % there; the colours are
  // spread over the values in between (larger ones take the top colour), so that the
  // distribution of every other point stays visible.
  double top = 0;
  for (int column = columns > 2 ? 1 : 0; column < (columns > 2 ? columns - 1 : columns); ++column) {
    for (int c = 0; c < classCount; ++c) top = std::max(top, cells->cell(column, c));
  }
  colourMap->setDataRange(QCPRange(0, top > 0 ? top : 100));
}

void TitrationPlot::ShowMonteCarloPoints(const sweep::Titration& titration) {
  for (std::vector<Curve>* curves : {&speciesCurves, &branchCurves}) {
    for (Curve& curve : *curves) {
      std::vector<PlotPoint> points;
      for (const sweep::TitrationPoint& point : titration.points) {
        if (!point.monteCarlo) continue;
        const std::optional<theory::MeasuredRow>& measured =
            point.quantities[static_cast<std::size_t>(curve.row)].measured;
        if (!measured) continue;
        points.push_back({point.electronsValue, measured->mean, measured->sigma, measured->sem});
      }
      SetCurveData(curve.points, curve.sigmas, std::move(points), &curve.sems);
    }
  }
  // A titration of the theory alone (no runs per point) has no points to explain.
  ShowMonteCarloKey(titration.settings.samples > 0 ||
                    std::any_of(titration.points.begin(), titration.points.end(),
                                [](const sweep::TitrationPoint& point) { return point.monteCarlo.has_value(); }));
  replot(QCustomPlot::rpQueuedReplot);
}

void TitrationPlot::ShowMonteCarloKey(bool show) {
  QCPLegend* keyLegend = showsColourMap_ ? branchLegend : legend;
  if (show == keyLegend->hasItemWithPlottable(monteCarloKey_)) return;
  if (!show) {
    monteCarloKey_->removeFromLegend(keyLegend);
    return;
  }
  // Under the theory's key, above the curves' entries.
  keyLegend->insertRow(1);
  keyLegend->addElement(1, 0, new QCPPlottableLegendItem(keyLegend, monteCarloKey_));
}

bool TitrationPlot::ShowsMonteCarloKey() const {
  return legend->hasItemWithPlottable(monteCarloKey_) || branchLegend->hasItemWithPlottable(monteCarloKey_);
}

void TitrationPlot::ShowCurvesFor(const std::vector<int>& chosen, const sweep::Titration& titration) {
  chosen_ = chosen;
  ShowTitration(titration);
}

void TitrationPlot::ResetView() {
  bool found = false;
  QCPRange keys =
      speciesCurves.empty() && branchCurves.empty()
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

void TitrationPlot::SetCaption(const QString& text) {
  caption->setText(text);
  replot(QCustomPlot::rpQueuedReplot);
}

QString TitrationPlot::ReadoutAt(const QPointF& position) const {
  for (QCPAxisRect* axes : {speciesAxes, branchAxes}) {
    if (!axes->rect().contains(position.toPoint())) continue;
    const double x = axes->axis(QCPAxis::atBottom)->pixelToCoord(position.x());
    const double y = axes->axis(QCPAxis::atLeft)->pixelToCoord(position.y());
    const QString xName = overPotential_ ? QStringLiteral("E ") : QStringLiteral("TN_Rad ");
    const QString xUnit = overPotential_ ? QStringLiteral(" V") : QString();
    QString text = xName + ReadoutNumber(x) + xUnit;
    if (axes == speciesAxes && showsColourMap_) {
      const int c = static_cast<int>(std::lround(y));
      if (c < 0 || c >= colourMap->data()->valueSize()) return text;
      const QString expected = quantity_ == theory::Quantity::kMoleculesByRadicals
                                   ? QStringLiteral("expected abundance")
                                   : QStringLiteral("expected");
      return text + QStringLiteral(", %1 = %2: %3 %4")
                        .arg(ClassLetter(quantity_))
                        .arg(c)
                        .arg(expected, ValueWithUnit(colourMap->data()->data(x, c), quantity_));
    }
    if (axes == branchAxes) {
      text += QStringLiteral(", share %1 %").arg(ReadoutNumber(y));
    } else if (quantity_ == theory::Quantity::kMoleculesByRadicals) {
      text += QStringLiteral(", abundance %1 %").arg(ReadoutNumber(y));
    } else {
      text += QStringLiteral(", value ") + ValueWithUnit(y, quantity_);
    }
    // The nearest shown curve, by its distance on screen to the theory's line or the points.
    const std::vector<Curve>& curves = axes == speciesAxes ? speciesCurves : branchCurves;
    double nearestDistance = -1;
    const Curve* nearest = nullptr;
    bool nearestIsPoint = false;
    for (const Curve& curve : curves) {
      if (!curve.theory->visible()) continue;
      for (const QCPGraph* graph : {curve.theory, curve.points}) {
        const double distance = graph->selectTest(position, false);
        if (distance >= 0 && (nearestDistance < 0 || distance < nearestDistance)) {
          nearestDistance = distance;
          nearest = &curve;
          nearestIsPoint = graph == curve.points;
        }
      }
    }
    if (nearest == nullptr) return text;
    text += QStringLiteral("; nearest curve: ") + nearest->theory->name();
    const int at = nearestIsPoint ? NearestDataPoint(nearest->points, position) : -1;
    if (at >= 0 && at < nearest->sems.size()) {
      const QCPGraphData& point = *(nearest->points->data()->constBegin() + at);
      const theory::Quantity quantity = axes == branchAxes ? theory::Quantity::kSitesByKind : quantity_;
      text += QStringLiteral("; Monte Carlo at %1%2%3: mean %4 (SEM %5)")
                  .arg(xName, ReadoutNumber(point.key), xUnit, ValueWithUnit(point.value, quantity),
                       ValueWithUnit(nearest->sems[at], quantity));
    }
    return text;
  }
  return {};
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
