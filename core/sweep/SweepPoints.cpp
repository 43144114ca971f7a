// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/sweep/SweepPoints.h"

#include <stdexcept>

#include "core/NumberText.h"

namespace mvsim::sweep {

std::vector<std::string> PointsBetween(const std::string& from, const std::string& to, std::int32_t steps) {
  const long double first = ParseReal(from);
  const long double last = ParseReal(to);
  // Both texts are parsed before this check, so a bad number is reported ahead of a bad count. The
  // lower limit also keeps the divisor steps - 1 from being zero.
  if (steps < kMinSteps || steps > kMaxSteps) {
    throw std::invalid_argument("A sweep takes from " + FormatInteger(kMinSteps) + " to " + FormatInteger(kMaxSteps) +
                                " points, not " + FormatInteger(steps));
  }
  std::vector<std::string> points;
  points.reserve(static_cast<std::size_t>(steps));
  const long double span = last - first;
  for (std::int32_t i = 0; i < steps; ++i) {
    // Multiplying before dividing avoids rounding a fraction first: from 0 to 120 in 41 steps,
    // point 3 is 3 * 120 / 40 = 9.
    points.push_back(FormatReal(first + static_cast<long double>(i) * span / static_cast<long double>(steps - 1)));
  }
  return points;
}

std::vector<std::string> PointsFromList(std::string_view list) {
  std::vector<std::string> points;
  for (;;) {
    const std::size_t comma = list.find(',');
    // Without a comma left, the npos length takes the whole rest. After a trailing comma one more,
    // empty text is still parsed.
    const std::string_view text = list.substr(0, comma);
    ParseReal(text);
    points.emplace_back(text);
    if (comma == std::string_view::npos) return points;
    list.remove_prefix(comma + 1);
  }
}

std::vector<std::size_t> ShardPoints(std::size_t pointCount, Shard shard) {
  if (shard.count < 1 || shard.index < 0 || shard.index >= shard.count) {
    throw std::invalid_argument("There is no shard " + FormatInteger(shard.index) + "/" + FormatInteger(shard.count));
  }
  std::vector<std::size_t> points;
  // The check above makes the cast to unsigned safe from negative values. Shard 1 of 3 over 8
  // points gives 1, 4, 7; an index at or past pointCount gives an empty list.
  for (auto point = static_cast<std::size_t>(shard.index); point < pointCount;
       point += static_cast<std::size_t>(shard.count)) {
    points.push_back(point);
  }
  return points;
}

std::vector<double> PotentialsBetween(double from, double to, std::int32_t steps) {
  std::vector<double> points;
  for (std::int32_t i = 0; i < steps; ++i) {
    // Needs steps of at least 2, since a single step would divide 0 by 0; zero or fewer skip the
    // loop.
    const long double share = static_cast<long double>(i) / (steps - 1);
    points.push_back(static_cast<double>(from + share * (static_cast<long double>(to) - from)));
  }
  return points;
}

}  // namespace mvsim::sweep
