// Joining the files of a sharded sweep into the one file the unsharded sweep writes.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace mvsim {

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

// The unsharded sweep's file, byte for byte: the header, then every point's lines in point order,
// taken from whichever file holds the point. Refuses (MergeRefused) a file that is not a whole shard
// file of mvsim-batch sweep, shards of different sweeps (N, B, V, M or the TN_Rad points differ), a
// point held by two files, and points that no file holds (the message says which shard computes them).
std::string MergeShards(const std::vector<ShardFile>& files);

}  // namespace mvsim
