// SPDX-License-Identifier: GPL-3.0-or-later
// Which random source a reduction uses: the classic source wherever a series of up to 1,000 runs
// cannot tell its results from the exact law of a uniform choice of sites, the Philox source beyond.
// docs/random-sources.md gives the measurements the boundary rests on.
#pragma once

#include <cstdint>

#include "core/random/RandomSources.h"

namespace mvsim::random {

// Whether the classic source places `target` of the molecules x sitesPerMolecule sites faithfully:
// so that 1,000 runs of it agree with the exact law as well as 1,000 truly random runs would.
bool ClassicSourceIsFaithful(std::int32_t molecules, std::int32_t sitesPerMolecule, std::int64_t target);

// The source a reduction of `target` sites uses under `choice`: kAuto follows
// ClassicSourceIsFaithful, the others force their source.
RandomSourceKind ChooseRandomSource(RandomSourceChoice choice, std::int32_t molecules, std::int32_t sitesPerMolecule,
                                    std::int64_t target);

}  // namespace mvsim::random
