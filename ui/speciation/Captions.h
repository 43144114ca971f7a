// SPDX-License-Identifier: GPL-3.0-or-later
// What the speciation window's charts say they show: N, B, V, TN_Rad or its range, M and the random
// source of the runs. The same text is drawn over the chart, and is the title of an exported picture.
#pragma once

#include <QString>

#include <string>

#include "core/Shape.h"
#include "core/SimulationState.h"
#include "core/random/RandomSources.h"
#include "core/sweep/Titration.h"

namespace mvsim::ui::speciation {

// The source a reduction of `electrons` (a TN_Rad text in the program's decimal separator) per
// molecule of `shape` uses in the windows: the rule's choice for the target of its charge.
random::RandomSourceKind WindowRandomSource(const Shape& shape, const std::string& electrons);

// "Last series: N = 10000, B = 2, V = 2, TN_Rad = 2.2, M = 3 runs, random source: classic 32-bit LCG".
QString SeriesCaption(const SimulationParameters& parameters);

// Three lines, so that they fit over the chart: the titration's N, B, V, range and points; what the
// marks are, with M; the random source of the points, e.g.
//   "N = 500, B = 2, V = 2, TN_Rad 0.5 .. 3.5 in 5 points
//    Lines: exact theory; points with bars: Monte Carlo mean ± sigma of M = 3 runs per point
//    Random source: classic 32-bit LCG"
// When the points use different sources, each is named with the TN_Rad it covers ("Random sources:
// classic 32-bit LCG for TN_Rad 0 .. 99; Philox4x64-10, seed 0 for TN_Rad 102 .. 120"). A titration
// of the theory only (M = 0) has two lines and names no source; one not computed to its end says
// how far it came. Empty for a titration without points. Under an energy model a line after the
// first names the model with the parameters it uses, the runs name the Philox source, and at the
// electrode the first line gives the range of E ("E -0.25 .. 0.25 V in 41 points"):
//   "Model: molecule (equilibrium within each molecule), P = 10 kJ/mol, J = 0 kJ/mol, T = 298.15 K"
// With "none" (as placed) the caption is the statistical titration's.
QString TitrationCaption(const sweep::Titration& titration);

}  // namespace mvsim::ui::speciation
