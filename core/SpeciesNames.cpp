// SPDX-License-Identifier: GPL-3.0-or-later
// SpeciesName.
#include "core/SpeciesNames.h"

#include "core/NumberText.h"

namespace mvsim {

// Subtracts to get the sites left non-reduced, so 6 sites with 2 reduced read
// "PtCl2bpy-(MV2+)4(MV+d)2".
std::string SpeciesName(std::int32_t sitesPerMolecule, std::int32_t reduced) {
  return "PtCl2bpy-(MV2+)" + FormatInteger(sitesPerMolecule - reduced) + "(MV+d)" + FormatInteger(reduced);
}

}  // namespace mvsim
