// SPDX-License-Identifier: GPL-3.0-or-later
// The ways the site count (SiteCounts.h) can take the branch parities of a row, for the kernels
// that implement them (PlacementKernels.h) and the tests that compare them.
#pragma once

namespace mvsim::placement {

// How the branch parities of a row are taken: with carry-less multiplication (PCLMULQDQ, only on
// processors that have it and POPCNT), with shifts, or the first where the processor has it; kPlain
// takes the shifts and counts bits with no instruction beyond x86-64's, as on a processor without
// POPCNT. All give the same counts.
enum class ParityPath { kBest, kCarryless, kShifts, kPlain };

}  // namespace mvsim::placement
