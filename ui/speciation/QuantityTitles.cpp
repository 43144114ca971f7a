// SPDX-License-Identifier: GPL-3.0-or-later
// Names and axis titles of the quantities in the speciation window.
#include "ui/speciation/QuantityTitles.h"

#include "ui/speciation/PlotStyle.h"

namespace mvsim::ui::speciation {

using theory::Quantity;

// Maps each theory quantity to the texts shown for it and builds longer readouts from them.
// Nothing here holds state, so the functions can be called in any order. ValueWithUnit and
// MeanStatement take their digits from ReadoutNumber and their unit from ValueUnit, while RowsOf
// and ShortLabel lead from a quantity to its rows and their legend names. A new quantity needs a
// decision in each switch: two end in an empty text, the other three fall into a default.
QString QuantityTitle(Quantity quantity) {
  switch (quantity) {
    case Quantity::kMoleculesByRadicals:
      return QStringLiteral("Species: molecules by their reduced units k");
    case Quantity::kBranchesByRadicals:
      return QStringLiteral("Branches by their radicals j");
    case Quantity::kMoleculesByUnpaired:
      return QStringLiteral("Molecules by their unpaired spins s");
    case Quantity::kUnpairedPerMolecule:
      return QStringLiteral("Mean unpaired spins per molecule");
    case Quantity::kMoleculesByPairs:
      return QStringLiteral("Molecules by their radical pairs r");
    case Quantity::kPairsPerMolecule:
      return QStringLiteral("Mean radical pairs per molecule");
    case Quantity::kSitesByKind:
      return QStringLiteral("Branch species: sites by their form");
  }
  // Reached only by a value that no case names. With no default label, a compiler can warn here
  // when a new enumerator is left out.
  return {};
}

QString ValueAxisTitle(Quantity quantity) {
  switch (quantity) {
    case Quantity::kMoleculesByRadicals:
      return kAbundanceTitle;
    case Quantity::kBranchesByRadicals:
      return QStringLiteral("Branches (% of branches)");
    case Quantity::kMoleculesByUnpaired:
      return QStringLiteral("Molecules by spins (% of molecules)");
    case Quantity::kUnpairedPerMolecule:
      return QStringLiteral("Unpaired spins (spins per molecule)");
    case Quantity::kMoleculesByPairs:
      return QStringLiteral("Molecules by pairs (% of molecules)");
    case Quantity::kPairsPerMolecule:
      return QStringLiteral("Radical pairs (pairs per molecule)");
    case Quantity::kSitesByKind:
      return kBranchShareTitle;
  }
  return {};
}

QString ClassAxisTitle(Quantity quantity) {
  switch (quantity) {
    case Quantity::kMoleculesByRadicals:
      return kReducedUnitsTitle;
    case Quantity::kBranchesByRadicals:
      return QStringLiteral("j (radicals per branch)");
    case Quantity::kMoleculesByUnpaired:
      return QStringLiteral("s (unpaired spins per molecule)");
    case Quantity::kMoleculesByPairs:
      return QStringLiteral("r (radical pairs per molecule)");
    default:
      return {};
  }
}

QString ClassLetter(Quantity quantity) {
  switch (quantity) {
    case Quantity::kMoleculesByRadicals:
      return QStringLiteral("k");
    case Quantity::kBranchesByRadicals:
      return QStringLiteral("j");
    case Quantity::kMoleculesByUnpaired:
      return QStringLiteral("s");
    case Quantity::kMoleculesByPairs:
      return QStringLiteral("r");
    default:
      return {};
  }
}

QString ValueUnit(Quantity quantity) {
  switch (quantity) {
    case Quantity::kUnpairedPerMolecule:
      return QStringLiteral("spins per molecule");
    case Quantity::kPairsPerMolecule:
      return QStringLiteral("pairs per molecule");
    // The three distributions, the molecules by k and the site kinds land here as shares. A new
    // quantity that is not a percentage needs its own case, or its readouts will say "%".
    default:
      return QStringLiteral("%");
  }
}

bool IsMeanPerMolecule(Quantity quantity) {
  return quantity == Quantity::kUnpairedPerMolecule || quantity == Quantity::kPairsPerMolecule;
}

QString ShortLabel(const theory::QuantityRow& row) {
  QString label = QString::fromStdString(row.label);
  // These labels return before the cut below, so parentheses that belong to a species' name
  // survive.
  if (row.quantity == Quantity::kMoleculesByRadicals || row.quantity == Quantity::kSitesByKind) return label;
  // The core's labels of the other quantities end in their denominator: " (% of branches)".
  const qsizetype open = label.lastIndexOf(QStringLiteral(" ("));
  // The test open > 0 covers both no match (-1) and a label that would be cut to nothing (0). In
  // "Branches with 1 radical (% of branches)" the last " (" is at 23, so the first 23 characters
  // remain.
  return open > 0 && label.endsWith(QLatin1Char(')')) ? label.left(open) : label;
}

// Returns indices rather than copies, and an empty vector when the quantity is absent.
// TitrationPlot takes them from the first point and applies them to every point, so all points
// must hold their rows in the same order.
std::vector<int> RowsOf(const std::vector<theory::ComparedQuantity>& rows, Quantity quantity) {
  std::vector<int> found;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].expected.quantity == quantity) found.push_back(static_cast<int>(i));
  }
  return found;
}

QString ValueWithUnit(double value, Quantity quantity) {
  return ReadoutNumber(value) + QLatin1Char(' ') + ValueUnit(quantity);
}

QString MeanStatement(const theory::ComparedQuantity& row) {
  const Quantity quantity = row.expected.quantity;
  QString text = QuantityTitle(quantity) + QStringLiteral(": ");
  // Without a measurement the sentence goes straight from the title to the theory's value.
  if (row.measured) {
    text += QStringLiteral("Monte Carlo %1 ± %2 (SEM), sigma %3; ")
                .arg(ReadoutNumber(row.measured->mean), ReadoutNumber(row.measured->sem),
                     ReadoutNumber(row.measured->sigma));
  }
  // Both places are filled by one arg call, so a "%" coming from ValueUnit is not taken for a
  // place marker.
  return text + QStringLiteral("exact theory %1 %2").arg(ReadoutNumber(row.expected.expected), ValueUnit(quantity));
}

}  // namespace mvsim::ui::speciation
