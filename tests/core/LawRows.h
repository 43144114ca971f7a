// SPDX-License-Identifier: GPL-3.0-or-later
// Every row of a theory's laws in one order, for tests that compare two theories row by row.
#pragma once

#include <vector>

#include "core/theory/CountLaws.h"
#include "core/theory/ObservableLaws.h"

namespace mvsim::testing {

// Molecules by k, the three site kinds, branches by j, molecules by s, molecules by r, spins per
// molecule, pairs per molecule.
inline std::vector<theory::ShareLaw> LawRows(const theory::CountLaws& counts, const theory::ObservableLaws& o) {
  std::vector<theory::ShareLaw> rows = counts.molecules;
  rows.insert(rows.end(), counts.branchSites.begin(), counts.branchSites.end());
  rows.insert(rows.end(), o.branchesByRadicals.begin(), o.branchesByRadicals.end());
  rows.insert(rows.end(), o.moleculesByUnpaired.begin(), o.moleculesByUnpaired.end());
  rows.insert(rows.end(), o.moleculesByPairs.begin(), o.moleculesByPairs.end());
  rows.push_back(o.unpairedPerMolecule);
  rows.push_back(o.pairsPerMolecule);
  return rows;
}

}  // namespace mvsim::testing
