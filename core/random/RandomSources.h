// SPDX-License-Identifier: GPL-3.0-or-later
// The program's two random sources, and the choice between them.
//
// The classic source is the original program's 32-bit linear congruential generator (RandomSource.h):
// the same actions after a fresh start give the original program's numbers, and stored reports stay
// comparable. Its cycle holds 2^31 draw pairs; a reduction that walks a large part of it meets states
// spread far more evenly than random ones, every molecule gets nearly the same number of attempts, and
// the spread of species comes out too narrow. Where that shows, the sound source (PhiloxStream.h)
// takes over.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mvsim::random {

enum class RandomSourceKind { kClassic, kPhilox };

// What the user asks for: the rule (kAuto), or one source whatever the size.
enum class RandomSourceChoice { kAuto, kClassic, kPhilox };

// How the source is named on the command line and in files: "classic", "philox", "auto".
std::string_view RandomSourceKeyword(RandomSourceChoice choice);
std::string_view RandomSourceKeyword(RandomSourceKind kind);

// How the windows and exported pictures name a source, e.g. "classic 32-bit LCG" or
// "Philox4x64-10, seed 7".
std::string RandomSourceCaption(RandomSourceKind kind, std::uint32_t seed);

}  // namespace mvsim::random
