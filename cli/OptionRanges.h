// SPDX-License-Identifier: GPL-3.0-or-later
// The words for the range of a whole-number option, made from the limits its check uses, so that the
// help and the messages always state the range the program keeps.
#pragma once

#include <cstdint>
#include <string>

namespace mvsim::cli {

// "100 .. 10000000", as the help shows a range.
inline std::string RangeText(std::int64_t low, std::int64_t high) {
  return std::to_string(low) + " .. " + std::to_string(high);
}

// "a whole number from 100 to 10000000", as the messages say what an option takes.
inline std::string WholeNumberText(std::int64_t low, std::int64_t high) {
  return "a whole number from " + std::to_string(low) + " to " + std::to_string(high);
}

}  // namespace mvsim::cli
