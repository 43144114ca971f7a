// SPDX-License-Identifier: GPL-3.0-or-later
// The labels of the species rows, shared by the analysis that writes them into the tables and the
// theory that puts its expected values beside them.
#pragma once

#include <cstdint>
#include <string>

namespace mvsim {

// The species with `reduced` of its V x B sites reduced: "PtCl2bpy-(MV2+)" V x B - k "(MV+d)" k.
std::string SpeciesName(std::int32_t sitesPerMolecule, std::int32_t reduced);

// The three rows of the branch species table, in their order.
inline constexpr const char* kBranchSpeciesLabels[3] = {"Non-reduced MV2+", "Monoradical MV+d",
                                                        "Diradical (MV+d)2 / 2"};

}  // namespace mvsim
