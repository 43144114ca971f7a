// SPDX-License-Identifier: GPL-3.0-or-later
// The points of a titration sweep: the TN_Rad texts of its series, in sweep order, and the share of
// them that one process of a sharded sweep computes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mvsim::sweep {

// The fewest and the most points a sweep from one TN_Rad to another may have.
inline constexpr std::int32_t kMinSteps = 2;
inline constexpr std::int32_t kMaxSteps = 10000;

// `steps` points from `from` to `to`, both ends included. Point i is FormatReal of
// A + i (Z - A) / (n - 1), computed in extended precision from the texts' extended values:
//   "0", "120", 41 -> "0", "3", "6", ..., "120"      "0", "1", 4 -> "0", "0.333333333333333", ...
//   "2", "1", 3 -> "2", "1.5", "1"  (a falling sweep is a sweep too)
// Throws ConversionError for a text that is not a number, std::invalid_argument for steps outside
// kMinSteps .. kMaxSteps.
std::vector<std::string> PointsBetween(const std::string& from, const std::string& to, std::int32_t steps);

// `steps` potentials in volts from `from` to `to`, both ends included: point i is
// from + i (to - from) / (n - 1), computed in extended precision and rounded to a double once. Steps
// are not checked here (the callers read them within kMinSteps .. kMaxSteps).
std::vector<double> PotentialsBetween(double from, double to, std::int32_t steps);

// The comma-separated texts of a list, each as typed (blanks kept): "0,1.5, 3" -> "0", "1.5", " 3".
// Each must read as a number: ConversionError names the first that does not (an empty one included).
std::vector<std::string> PointsFromList(std::string_view list);

// Shard `index` of `count` computes points index, index + count, index + 2 count, ... of the sweep,
// counting from 0. The shards 0/K .. K-1/K together compute every point exactly once.
struct Shard {
  std::int32_t index{0};
  std::int32_t count{1};
  friend bool operator==(const Shard&, const Shard&) = default;
};

// The numbers of the points this shard computes, in sweep order; std::invalid_argument unless
// 0 <= index < count.
std::vector<std::size_t> ShardPoints(std::size_t pointCount, Shard shard);

}  // namespace mvsim::sweep
