// SPDX-License-Identifier: GPL-3.0-or-later
// How the speciation window names the quantities of the theory (core/theory/Quantities.h): the
// chooser's entries, the axis titles with their denominators ("% of branches", "% of molecules",
// "% of sites", "spins per molecule"), the class axes, and the short labels of legends. Also which
// rows of a point's quantities belong to one quantity.
#pragma once

#include <QString>

#include <vector>

#include "core/theory/Quantities.h"

namespace mvsim::ui::speciation {

// Every quantity, in the order of the window's choosers: the run table's molecules by k first.
inline constexpr theory::Quantity kQuantities[] = {
    theory::Quantity::kMoleculesByRadicals, theory::Quantity::kBranchesByRadicals,
    theory::Quantity::kMoleculesByUnpaired, theory::Quantity::kUnpairedPerMolecule,
    theory::Quantity::kMoleculesByPairs,    theory::Quantity::kPairsPerMolecule,
    theory::Quantity::kSitesByKind,
};

// The chooser's entry: "Branches by their radicals j", "Mean unpaired spins per molecule", ...
QString QuantityTitle(theory::Quantity quantity);
// The value axis, with the denominator or the unit: "Abundance (% of molecules)", "Branches (% of
// branches)", "Branch species (% of sites)", "Unpaired spins (spins per molecule)", ...
QString ValueAxisTitle(theory::Quantity quantity);
// The axis of a distribution's classes: "k (reduced units per molecule)", "j (radicals per
// branch)", "s (unpaired spins per molecule)", "r (radical pairs per molecule)"; the site kinds
// have none (their axis names the three forms).
QString ClassAxisTitle(theory::Quantity quantity);
// The letter of the class ("k", "j", "s", "r"), empty for the site kinds and the means.
QString ClassLetter(theory::Quantity quantity);
// The unit a readout puts after a value: "%", "spins per molecule" or "pairs per molecule".
QString ValueUnit(theory::Quantity quantity);
// Whether the quantity is a mean per molecule (one row, no class).
bool IsMeanPerMolecule(theory::Quantity quantity);

// A row's label without the denominator its axis already states: "Branches with 1 radical (% of
// branches)" -> "Branches with 1 radical"; the run table's labels as they are.
QString ShortLabel(const theory::QuantityRow& row);

// The positions of `quantity`'s rows in `rows`, in their order (the classes ascending).
std::vector<int> RowsOf(const std::vector<theory::ComparedQuantity>& rows, theory::Quantity quantity);

// A number for the eye, in 4 significant digits with the program's decimal separator, followed by
// its unit: "12.35 %", "0.7123 spins per molecule".
QString ValueWithUnit(double value, theory::Quantity quantity);

// "Mean unpaired spins per molecule: Monte Carlo 0.7125 ± 0.0006 (SEM), sigma 0.001; exact theory
// 0.7123": what a chart of the spins or the pairs states of their mean.
QString MeanStatement(const theory::ComparedQuantity& row);

}  // namespace mvsim::ui::speciation
