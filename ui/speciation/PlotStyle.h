// SPDX-License-Identifier: GPL-3.0-or-later
// What the speciation window's plots share: tick labels with the program's decimal separator, axis
// titles, species colours, the colour gradient of the abundance map, and the mouse interactions.
#pragma once

#include <QColor>
#include <QString>

#include <qcustomplot.h>

namespace mvsim::ui::speciation {

// Tick labels of a number axis written with the decimal separator the program uses for every real
// number (the user's locale in the windows), whatever locale Qt itself was started with:
//   0.5 -> "0,5" when the separator is ','.
class SeparatorTicker : public QCPAxisTicker {
 protected:
  QString getTickLabel(double tick, const QLocale& locale, QChar formatChar, int precision) override;
};

// Ticks of an axis of whole numbers (k, reduced units per molecule): a label for every number while
// at most kMostLabels of them are in view, else a step of 2, 5, 10, 20, 50, ... that keeps them
// at most kMostLabels.
class CountTicker : public QCPAxisTicker {
 public:
  static constexpr int kMostLabels = 20;

 protected:
  double getTickStep(const QCPRange& range) override;
  int getSubTickCount(double tickStep) override;
};

// Gives the axis its title, the separator ticker and its number format. Every setting an axis of
// whole numbers changes is set again, so that an axis switched back and forth reads the same.
void SetUpNumberAxis(QCPAxis* axis, const QString& title);
// An axis of whole numbers (k, reduced units per molecule), with CountTicker.
void SetUpCountAxis(QCPAxis* axis, const QString& title);

// A number under the mouse pointer, in 4 significant digits with the program's decimal separator.
QString ReadoutNumber(double value);

// Drag to pan and wheel to zoom, in every axis rect of the plot.
void AllowZoomAndPan(QCustomPlot* plot);

// The colour of curve `index` of `count`: thirteen distinct colours for up to thirteen curves, evenly
// spaced hues beyond (used only for curves the user picks out of a colour map).
QColor CurveColour(int index, int count);

// The pen of branch species `index` (0 non-reduced, 1 monoradical, 2 diradical): black, told apart
// by its dashes, so that no colour of the species chart above means anything else below.
QPen BranchPen(int index);
// The mark of branch species `index`'s Monte Carlo points.
QCPScatterStyle::ScatterShape BranchShape(int index);

// A perceptually uniform gradient from dark blue to yellow, readable in grey and by most colour-blind
// readers; low abundances dark.
QCPColorGradient AbundanceGradient();

// The axis titles of the window, with their units; a share names what it is a share of.
inline const QString kElectronsTitle = QStringLiteral("TN_Rad (electrons per molecule)");
inline const QString kPotentialTitle = QStringLiteral("Electrode potential E (V)");
inline const QString kAbundanceTitle = QStringLiteral("Abundance (% of molecules)");
inline const QString kReducedUnitsTitle = QStringLiteral("k (reduced units per molecule)");
inline const QString kBranchShareTitle = QStringLiteral("Branch species (% of sites)");

}  // namespace mvsim::ui::speciation
