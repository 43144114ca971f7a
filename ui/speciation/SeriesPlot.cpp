// SPDX-License-Identifier: GPL-3.0-or-later
// Bars, error bars and theory markers of the last series.
#include "ui/speciation/SeriesPlot.h"

#include <algorithm>
#include <cmath>

#include "ui/speciation/PlotStyle.h"

namespace mvsim::ui::speciation {
namespace {

// Grey bars and black marks: the colours of the titration's curves stand for k, and mean nothing else.
const QColor kBarColour{0xbd, 0xbd, 0xbd};
const QColor kTheoryColour{Qt::black};

}  // namespace

SeriesPlot::Chart MakeBarChart(QCustomPlot* plot, QCPAxisRect* axes) {
  SeriesPlot::Chart chart;
  chart.axes = axes;
  QCPAxis* keys = axes->axis(QCPAxis::atBottom);
  QCPAxis* values = axes->axis(QCPAxis::atLeft);
  chart.means = new QCPBars(keys, values);
  chart.means->setName(QStringLiteral("Bars with error bars: Monte Carlo mean ± sigma of the runs"));
  chart.means->setWidth(0.7);
  chart.means->setPen(QPen(kBarColour.darker(150)));
  chart.means->setBrush(kBarColour);
  // The theory's marks are open and drawn before the error bars, so that a bar's sigma always shows
  // through the mark beside its mean.
  chart.expected = plot->addGraph(keys, values);
  chart.expected->setName(QStringLiteral("Open diamonds: exact theory"));
  chart.expected->setLineStyle(QCPGraph::lsNone);
  chart.expected->setScatterStyle(
      QCPScatterStyle(QCPScatterStyle::ssDiamond, QPen(kTheoryColour, 1.4), QBrush(Qt::NoBrush), 9));
  chart.sigmas = new QCPErrorBars(keys, values);
  chart.sigmas->setDataPlottable(chart.means);
  chart.sigmas->setErrorType(QCPErrorBars::etValueError);
  chart.sigmas->setPen(QPen(Qt::black, 1.2));
  chart.sigmas->removeFromLegend();
  return chart;
}

void FitBarChart(const SeriesPlot::Chart& chart, int keyCount) {
  chart.axes->axis(QCPAxis::atBottom)->setRange(-0.6, keyCount - 1 + 0.6);
  double top = 0;
  bool found = false;
  const QCPRange means = chart.means->getValueRange(found, QCP::sdBoth);
  if (found) top = std::max(top, means.upper);
  // Error bars hide their range behind the plottable interface.
  const QCPRange errors = static_cast<const QCPAbstractPlottable*>(chart.sigmas)->getValueRange(found, QCP::sdBoth);
  if (found) top = std::max(top, errors.upper);
  const QCPRange expected = chart.expected->getValueRange(found, QCP::sdBoth);
  if (found) top = std::max(top, expected.upper);
  chart.axes->axis(QCPAxis::atLeft)->setRange(0, top > 0 ? top * 1.08 : 1);
}

SeriesPlot::SeriesPlot(QWidget* parent) : QCustomPlot(parent) {
  setObjectName(QStringLiteral("seriesPlot"));
  // The caption over the whole width, the key of the marks, the two charts side by side below them.
  QCPAxisRect* speciesAxes = axisRect();
  plotLayout()->take(speciesAxes);
  caption = new QCPTextElement(this, QString(), font());
  caption->setObjectName(QStringLiteral("seriesPlotCaption"));
  plotLayout()->addElement(0, 0, caption);
  auto* charts = new QCPLayoutGrid;
  plotLayout()->addElement(1, 0, charts);
  plotLayout()->setRowStretchFactor(0, 0.001);
  plotLayout()->setRowStretchFactor(1, 1);
  charts->addElement(0, 0, speciesAxes);
  auto* branchAxes = new QCPAxisRect(this);
  charts->addElement(0, 1, branchAxes);
  charts->setColumnStretchFactor(0, 3);
  charts->setColumnStretchFactor(1, 1);

  SetUpCountAxis(speciesAxes->axis(QCPAxis::atBottom), kReducedUnitsTitle);
  SetUpNumberAxis(speciesAxes->axis(QCPAxis::atLeft), kAbundanceTitle);
  QSharedPointer<QCPAxisTickerText> branchTicks(new QCPAxisTickerText);
  // The chemical forms, short enough for the small chart: non-reduced, monoradical, diradical.
  branchTicks->addTick(0, QStringLiteral("MV2+"));
  branchTicks->addTick(1, QStringLiteral("MV+d"));
  branchTicks->addTick(2, QStringLiteral("(MV+d)2"));
  branchAxes->axis(QCPAxis::atBottom)->setTicker(branchTicks);
  branchAxes->axis(QCPAxis::atBottom)->setLabel(QStringLiteral("Branch species"));
  SetUpNumberAxis(branchAxes->axis(QCPAxis::atLeft), kBranchShareTitle);

  species = MakeBarChart(this, speciesAxes);
  branches = MakeBarChart(this, branchAxes);
  branches.means->removeFromLegend();
  branches.expected->removeFromLegend();
  // The key of the marks in one row under the caption, where it hides no bar.
  legend->setVisible(true);
  speciesAxes->insetLayout()->take(legend);
  plotLayout()->insertRow(1);
  plotLayout()->addElement(1, 0, legend);
  plotLayout()->setRowStretchFactor(1, 0.001);
  legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
  legend->setBorderPen(Qt::NoPen);
  legend->setFont(font());
  AllowZoomAndPan(this);
  setMouseTracking(true);
  connect(this, &QCustomPlot::mouseMove, this,
          [this](QMouseEvent* event) { emit ReadoutChanged(ReadoutAt(event->position())); });
}

void SeriesPlot::SetCaption(const QString& text) {
  caption->setText(text);
  replot(QCustomPlot::rpQueuedReplot);
}

QString SeriesPlot::ReadoutAt(const QPointF& position) const {
  for (const Chart* chart : {&species, &branches}) {
    if (!chart->axes->rect().contains(position.toPoint())) continue;
    const double x = chart->axes->axis(QCPAxis::atBottom)->pixelToCoord(position.x());
    const double y = chart->axes->axis(QCPAxis::atLeft)->pixelToCoord(position.y());
    QString text = QStringLiteral("value %1 %").arg(ReadoutNumber(y));
    // The bar under the pointer: the species at the nearest key.
    const int key = static_cast<int>(std::lround(x));
    if (key < 0 || key >= chart->means->dataCount() || rows_.empty()) return text;
    const std::size_t row = static_cast<std::size_t>(key) + (chart == &branches ? rows_.size() - 3 : 0);
    if (row >= rows_.size()) return text;
    const theory::ComparedQuantity& shown = rows_[row];
    const theory::MeasuredRow measured = shown.measured.value_or(theory::MeasuredRow{});
    return text + QStringLiteral("; %1: Monte Carlo mean %2 % (SEM %3 %), exact theory %4 %")
                      .arg(QString::fromStdString(shown.expected.label), ReadoutNumber(measured.mean),
                           ReadoutNumber(measured.sem), ReadoutNumber(shown.expected.expected));
  }
  return {};
}

void SeriesPlot::ShowSeries(const std::vector<theory::ComparedQuantity>& rows) {
  const std::size_t speciesCount = rows.size() >= 3 ? rows.size() - 3 : 0;
  rows_ = rows;
  QVector<double> keys, means, sigmas, expected;
  QVector<double> branchKeys, branchMeans, branchSigmas, branchExpected;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const bool molecular = i < speciesCount;
    const double key = static_cast<double>(molecular ? i : i - speciesCount);
    const theory::MeasuredRow measured = rows[i].measured.value_or(theory::MeasuredRow{});
    (molecular ? keys : branchKeys).append(key);
    (molecular ? means : branchMeans).append(measured.mean);
    (molecular ? sigmas : branchSigmas).append(measured.sigma);
    (molecular ? expected : branchExpected).append(rows[i].expected.expected);
  }
  species.means->setData(keys, means, true);
  species.sigmas->setData(sigmas);
  species.expected->setData(keys, expected, true);
  branches.means->setData(branchKeys, branchMeans, true);
  branches.sigmas->setData(branchSigmas);
  branches.expected->setData(branchKeys, branchExpected, true);
  // Narrow bars need no outline of their own.
  species.means->setPen(speciesCount > 40 ? Qt::NoPen : QPen(kBarColour.darker(130)));
  ResetView();
}

void SeriesPlot::ResetView() {
  FitBarChart(species, species.means->data()->size());
  FitBarChart(branches, 3);
  replot();
}

}  // namespace mvsim::ui::speciation
