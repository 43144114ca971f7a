// SPDX-License-Identifier: GPL-3.0-or-later
// The vector widths the placement's inner loops are built for; the processor's is picked at run
// time, and every path gives the same results.
#pragma once

#include <string_view>
#include <vector>

namespace mvsim::placement {

enum class VectorPath { kPlain, kAvx2, kAvx512 };

std::string_view VectorPathName(VectorPath path);
// Whether this processor runs the path.
bool VectorPathSupported(VectorPath path);
// Every path this processor runs, Plain first.
std::vector<VectorPath> SupportedVectorPaths();
// The widest path this processor runs.
VectorPath BestVectorPath();

}  // namespace mvsim::placement
