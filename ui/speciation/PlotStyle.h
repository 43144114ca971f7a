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

// Gives the axis its title and the separator ticker (integer axes keep their own ticker).
void SetUpNumberAxis(QCPAxis* axis, const QString& title);
// An axis of whole numbers (k, reduced units per molecule): a tick per step of 1 where there is
// room, fewer where there is not.
void SetUpCountAxis(QCPAxis* axis, const QString& title);

// Drag to pan and wheel to zoom, in every axis rect of the plot.
void AllowZoomAndPan(QCustomPlot* plot);

// The colour of curve `index` of `count`: thirteen distinct colours for up to thirteen curves, evenly
// spaced hues beyond (used only for curves the user picks out of a colour map).
QColor CurveColour(int index, int count);

// A perceptually uniform gradient from dark blue to yellow, readable in grey and by most colour-blind
// readers; low abundances dark.
QCPColorGradient AbundanceGradient();

// The axis titles of the window, with their units.
inline const QString kElectronsTitle = QStringLiteral("TN_Rad (electrons per molecule)");
inline const QString kAbundanceTitle = QStringLiteral("Abundance (%)");
inline const QString kReducedUnitsTitle = QStringLiteral("k (reduced units per molecule)");
inline const QString kBranchShareTitle = QStringLiteral("Branch species (%)");

}  // namespace mvsim::ui::speciation
