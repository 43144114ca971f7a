// Bars, error bars and theory markers of the last series.
#include "ui/speciation/SeriesPlot.h"

#include <algorithm>

#include "ui/speciation/PlotStyle.h"

namespace mvsim::ui::speciation {
namespace {

const QColor kBarColour{0x1f, 0x77, 0xb4};
const QColor kTheoryColour{0xd6, 0x27, 0x28};

SeriesPlot::Chart MakeChart(QCustomPlot* plot, QCPAxisRect* axes) {
  SeriesPlot::Chart chart;
  chart.axes = axes;
  QCPAxis* keys = axes->axis(QCPAxis::atBottom);
  QCPAxis* values = axes->axis(QCPAxis::atLeft);
  chart.means = new QCPBars(keys, values);
  chart.means->setName(QStringLiteral("Monte Carlo mean ± sigma"));
  chart.means->setWidth(0.7);
  chart.means->setPen(QPen(kBarColour.darker(130)));
  chart.means->setBrush(kBarColour.lighter(150));
  chart.sigmas = new QCPErrorBars(keys, values);
  chart.sigmas->setDataPlottable(chart.means);
  chart.sigmas->setErrorType(QCPErrorBars::etValueError);
  chart.sigmas->setPen(QPen(Qt::black));
  chart.sigmas->removeFromLegend();
  chart.expected = plot->addGraph(keys, values);
  chart.expected->setName(QStringLiteral("Theory (expected)"));
  chart.expected->setLineStyle(QCPGraph::lsNone);
  chart.expected->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDiamond, kTheoryColour, kTheoryColour, 9));
  return chart;
}

void FitView(const SeriesPlot::Chart& chart, int keyCount) {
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

}  // namespace

SeriesPlot::SeriesPlot(QWidget* parent) : QCustomPlot(parent) {
  setObjectName(QStringLiteral("seriesPlot"));
  QCPAxisRect* speciesAxes = axisRect();
  auto* branchAxes = new QCPAxisRect(this);
  plotLayout()->addElement(0, 1, branchAxes);
  plotLayout()->setColumnStretchFactor(0, 3);
  plotLayout()->setColumnStretchFactor(1, 1);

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

  species = MakeChart(this, speciesAxes);
  branches = MakeChart(this, branchAxes);
  branches.means->removeFromLegend();
  branches.expected->removeFromLegend();
  legend->setVisible(true);
  speciesAxes->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignRight);
  AllowZoomAndPan(this);
}

void SeriesPlot::ShowSeries(const std::vector<theory::ComparedSpecies>& rows) {
  const std::size_t speciesCount = rows.size() >= 3 ? rows.size() - 3 : 0;
  QVector<double> keys, means, sigmas, expected;
  QVector<double> branchKeys, branchMeans, branchSigmas, branchExpected;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const bool molecular = i < speciesCount;
    const double key = static_cast<double>(molecular ? i : i - speciesCount);
    (molecular ? keys : branchKeys).append(key);
    (molecular ? means : branchMeans).append(rows[i].MeanPercent);
    (molecular ? sigmas : branchSigmas).append(rows[i].SigmaPercent);
    (molecular ? expected : branchExpected).append(rows[i].ExpectedPercent);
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
  FitView(species, species.means->data()->size());
  FitView(branches, 3);
  replot();
}

}  // namespace mvsim::ui::speciation
