// SPDX-License-Identifier: GPL-3.0-or-later
// The CSV of a titration sweep (RFC 4180 fields, LF line ends), one tidy table: one header line, then
// one line per (point, quantity, class), in point order, each point's rows in the order of
// theory::ExpectedQuantities: the run table's rows first, then branches by radicals, molecules by
// unpaired spins, spins per molecule, molecules by radical pairs, pairs per molecule. Numbers are
// the shortest texts that read back to the same double; an empty z means the expected sigma is 0.
//
//   electrons,species,mean_percent,sigma_percent,expected_percent,expected_sigma_percent,z,samples,molecules,branches,units,quantity,denominator,class,sem,seed,random_source,unit
//   2.2,PtCl2bpy-(MV2+)4(MV+d)0,4.06,0.0264...,4.0998...,0.1763...,-0.39...,3,10000,2,2,molecules_by_radicals,molecules,0,0.0152...,0,classic,percent
//   2.2,Non-reduced MV2+,45,0,45,0,,3,10000,2,2,sites_by_kind,sites,0,0,0,classic,percent
//   2.2,Branches with 1 radical (% of branches),...,branches_by_radicals,branches,1,...,0,classic,percent
//
// The first eleven columns are those of the sweep's first layout, in its order; the columns after
// them, and what they hold, are those of `mvsim-batch compare` (files/QuantityTable.h). The two
// per-molecule means hold values per molecule in the percent columns, as their unit says. A point
// without a series (a theory-only sweep, or a titration point not computed) leaves mean, sigma, z,
// sem, seed and random_source empty and says 0 samples.
//
// A shard's file is the same CSV with one line before it that says which shard of which sweep it
// holds, so that `mvsim-batch merge` can check the shards against each other:
//   # mvsim-batch sweep shard 1/4; molecules 10000; branches 2; units 2; samples 3; electrons 0,0.5,1,1.5,2
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/sweep/Sweep.h"
#include "files/CsvField.h"

namespace mvsim::files {

// The columns of the sweep's first layout, which every line still starts with.
inline constexpr std::string_view kSweepPointColumns[] = {
    "electrons", "species",   "mean_percent", "sigma_percent", "expected_percent", "expected_sigma_percent", "z",
    "samples",   "molecules", "branches",     "units"};

// The header line of the first layout, which files of older versions have, and of this one; each
// ends with LF.
std::string FirstLayoutSweepHeader();
std::string SweepHeader();

// The start of the first line of a shard's file.
inline constexpr std::string_view kShardLineStart = "# mvsim-batch sweep shard ";

// The lines of one point, each ended by LF: every row of point.quantities.
std::string FormatSweepPoint(const sweep::PointResult& point, const sweep::SweepRequest& request);

// The whole file of an unsharded sweep: the header, then every point.
std::string FormatSweep(const std::vector<sweep::PointResult>& points, const sweep::SweepRequest& request);

// The file of one shard: its shard line, the header, then the points of the shard.
std::string FormatSweepShard(const std::vector<sweep::PointResult>& points, const sweep::SweepRequest& request);

}  // namespace mvsim::files
