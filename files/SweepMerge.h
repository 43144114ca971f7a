// SPDX-License-Identifier: GPL-3.0-or-later
// Joining the files of a sharded sweep into the one file the unsharded sweep writes.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace mvsim::files {

// One shard's file as read: its name (for messages) and its bytes.
struct ShardFile {
  std::string name;
  std::string content;
};

// Why the shards cannot be merged; what() names the files and the points concerned.
class MergeRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The longest line a shard file may have, LF not counted; a longer one is refused as soon as it is
// seen, so that a damaged file (or /dev/zero) never fills the memory. The longest line a sweep
// writes, its shard line, stays far below it: the TN_Rad list of one argument is at most 128 KiB.
inline constexpr std::size_t kLongestShardLine = std::size_t{1} << 20;

// The unsharded sweep's file, byte for byte: the header, then every point's lines in point order,
// taken from whichever file holds the point. Refuses (MergeRefused) a file that is not a whole shard
// file of mvsim-batch sweep, shards of different sweeps (N, B, V, M or the TN_Rad points differ), a
// point held by two files, and points that no file holds (the message says which shard computes them).
// Every line is checked completely, and a damaged one refused with its file, line and field: the
// point's TN_Rad, the rows (label, quantity, denominator, class, unit) in the order the sweep's B and
// V give, every number finite, in its range and written as the sweep writes it, the sweep's M, N, B
// and V, its seed and random source, eighteen fields; a sweep of 0 samples has its Monte Carlo
// fields empty. A file in the layout of older versions (eleven fields) is refused as such.
std::string MergeShards(const std::vector<ShardFile>& files);

// The same, reading the named files line by line as it goes. Throws IoError ("Cannot read file")
// for a file that cannot be read.
std::string MergeShardFiles(const std::vector<std::string>& names);

}  // namespace mvsim::files
