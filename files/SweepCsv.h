// SPDX-License-Identifier: GPL-3.0-or-later
// The CSV of a titration sweep (RFC 4180 fields, LF line ends): one header line, then one line per
// point and species row, in point order, then in the order of the run table. Numbers are the
// shortest texts that read back to the same double; an empty z means the expected sigma is 0.
//
//   electrons,species,mean_percent,sigma_percent,expected_percent,expected_sigma_percent,z,samples,molecules,branches,units
//   2.2,PtCl2bpy-(MV2+)4(MV+d)0,4.06,0.02645751311064587,4.099873217...,0.17635...,-0.39...,3,10000,2,2
//   2.2,Non-reduced MV2+,45,0,45,0,,3,10000,2,2
//
// A shard's file is the same CSV with one line before it that says which shard of which sweep it
// holds, so that `mvsim-batch merge` can check the shards against each other:
//   # mvsim-batch sweep shard 1/4; molecules 10000; branches 2; units 2; samples 3; electrons 0,0.5,1,1.5,2
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/sweep/Sweep.h"

namespace mvsim {

inline constexpr std::string_view kSweepHeader =
    "electrons,species,mean_percent,sigma_percent,expected_percent,expected_sigma_percent,z,samples,molecules,"
    "branches,units\n";

// The start of the first line of a shard's file.
inline constexpr std::string_view kShardLineStart = "# mvsim-batch sweep shard ";

// One field as RFC 4180 writes it: as it is, or in double quotes (inner quotes doubled) when it holds
// a comma, a double quote, CR or LF:  2.2 -> 2.2    a,b -> "a,b"    say "hi" -> "say ""hi"""
std::string CsvField(std::string_view text);

// The lines of one point, each ended by LF.
std::string FormatSweepPoint(const sweep::PointResult& point, const sweep::SweepRequest& request);

// The whole file of an unsharded sweep: the header, then every point.
std::string FormatSweep(const std::vector<sweep::PointResult>& points, const sweep::SweepRequest& request);

// The file of one shard: its shard line, the header, then the points of the shard.
std::string FormatSweepShard(const std::vector<sweep::PointResult>& points, const sweep::SweepRequest& request);

}  // namespace mvsim
