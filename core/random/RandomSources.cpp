// SPDX-License-Identifier: GPL-3.0-or-later
// Names of the two random sources.
#include "core/random/RandomSources.h"

#include "core/NumberText.h"

namespace mvsim::random {

// kAuto and any value outside the enum leave the switch and read "auto".
std::string_view RandomSourceKeyword(RandomSourceChoice choice) {
  switch (choice) {
    case RandomSourceChoice::kClassic:
      return "classic";
    case RandomSourceChoice::kPhilox:
      return "philox";
    case RandomSourceChoice::kAuto:
      break;
  }
  return "auto";
}

std::string_view RandomSourceKeyword(RandomSourceKind kind) {
  return kind == RandomSourceKind::kClassic ? "classic" : "philox";
}

// The classic caption drops a seed of 0, while the Philox caption always shows its seed: 0 gives
// "classic 32-bit LCG" but "Philox4x64-10, seed 0". The seed is widened to 64 bits before it is
// formatted.
std::string RandomSourceCaption(RandomSourceKind kind, std::uint32_t seed) {
  if (kind == RandomSourceKind::kClassic) {
    return seed == 0 ? "classic 32-bit LCG" : "classic 32-bit LCG, seed " + FormatInteger(std::int64_t{seed});
  }
  return "Philox4x64-10, seed " + FormatInteger(std::int64_t{seed});
}

}  // namespace mvsim::random
