// SPDX-License-Identifier: GPL-3.0-or-later
// Where each progression's cursor starts (see ProgressionSweep.h); the walk itself is a kernel
// (SweepRegionScalar, SweepRegionAvx512 in PlacementKernels.cpp).
#include "core/placement/ProgressionSweep.h"

#include <algorithm>

#include "core/placement/StateJump.h"

namespace mvsim::placement {
namespace {

// The progression's jump: 2^14 pairs, 2^15 draws. That it adds the same amount to every state it
// meets (m x + c applied twice adds what it adds once) needs (m - 1)^2 and (m - 1) c to vanish
// modulo 2^32.
constexpr Jump kProgressionJump = Jump::Steps(kDrawsPerPair * kProgressions);
static_assert((kProgressionJump.multiplier - 1u) * (kProgressionJump.multiplier - 1u) == 0u);
static_assert((kProgressionJump.multiplier - 1u) * kProgressionJump.increment == 0u);
// The growth, (m - 1) s + c, is then c plus a multiple of 2^17, and c an odd multiple of 2^15: the
// growth over 2^15 is odd, so that it has an inverse modulo 2^17.
static_assert((kProgressionJump.multiplier - 1u) % (1u << 17) == 0u);
static_assert(kProgressionJump.increment % (1u << 15) == 0u && (kProgressionJump.increment >> 15) % 2u == 1u);

// A progression's points are its pairs' second states, all with the low 15 bits of its first:
// s = low + 2^15 x, x in 0 .. 2^17 - 1. Its pair t has x = x0 + t x step modulo 2^17, step odd.
constexpr int kLowBits = 15;
constexpr std::uint32_t kLowMask = (std::uint32_t{1} << kLowBits) - 1u;
constexpr std::uint64_t kPlaces = std::uint64_t{1} << (32 - kLowBits);
// A cursor's first pair is looked for among all pairs of a progression of at most this many, and
// else among this many places one by one before it is searched for.
constexpr std::uint32_t kPairsLookedAt = 64;
constexpr std::uint64_t kPlacesLookedAt = 64;

// The three-gap steps of the points t x step modulo kPlaces, t = 0 .. count - 1 (count >= 2): the
// t whose point is the least above 0 (up) and the greatest (down, the least below kPlaces). Found
// as Euclid's algorithm finds the best approximations of step / kPlaces, stopping where the next
// would need an index from count on. Every number here is below 2^17.
void ThreeGapSteps(std::uint32_t step, std::uint32_t count, std::uint32_t& up, std::uint32_t& down) {
  std::uint32_t upIndex = 1, above = step;
  std::uint32_t downIndex = 1, below = static_cast<std::uint32_t>(kPlaces) - step;
  // k steps of the other side at once, as many as the gap allows and the count holds.
  auto most = [count](std::uint32_t gap, std::uint32_t other, std::uint32_t index, std::uint32_t otherIndex) {
    std::uint32_t k = (gap - 1) / other;
    if (index + std::uint64_t{k} * otherIndex >= count) k = (count - 1 - index) / otherIndex;
    return k;
  };
  for (;;) {
    if (above > below) {
      const std::uint32_t k = most(above, below, upIndex, downIndex);
      if (k == 0) break;
      upIndex += k * downIndex;
      above -= k * below;
    } else {
      const std::uint32_t k = most(below, above, downIndex, upIndex);
      if (k == 0) break;
      downIndex += k * upIndex;
      below -= k * above;
    }
  }
  up = upIndex;
  down = downIndex;
}

constexpr std::uint64_t kNone = std::uint64_t{1} << 40;

// The least k >= 0 with from <= (a x k) mod m <= to, given 0 <= from <= to < m and a odd, m a power
// of two (so that there is one); kNone where there is none. If no multiple of a lies in from .. to,
// some k has a x k = m x y + r with r in range, and the least y answers the same question for
// (-m) mod a modulo a; k follows from y. Like Euclid's algorithm, a few dozen levels deep at most.
std::uint64_t FirstMultipleIn(std::uint32_t a, std::uint32_t m, std::uint32_t from, std::uint32_t to) {
  struct Level {
    std::uint32_t a, m, from;
  };
  constexpr int kMostLevels = 64;
  Level levels[kMostLevels];
  int depth = 0;
  std::uint64_t k = 0;
  for (;;) {
    if (from == 0) break;
    a %= m;
    if (a == 0 || depth == kMostLevels) return kNone;
    if (a > m / 2) {
      // The same k puts (m - a) x k in m - to .. m - from; with a multiplier below m / 2, the
      // next level's modulus is at most half this one's.
      a = m - a;
      const std::uint32_t flipped = m - to;
      to = m - from;
      from = flipped;
    }
    const std::uint32_t least = (from + a - 1) / a;
    if (std::uint64_t{a} * least <= to) {
      k = least;
      break;
    }
    levels[depth++] = Level{a, m, from};
    const std::uint32_t next = (a - m % a) % a;
    m = a;
    from %= a;
    to %= a;
    a = next;
  }
  while (depth > 0) {
    const Level& level = levels[--depth];
    k = (level.from + std::uint64_t{level.m} * k + level.a - 1) / level.a;
  }
  return k;
}

struct Cursor {
  bool live;
  std::uint32_t index;
  std::uint32_t state;
};

// The first pair, in order of second states, of a progression of `count` pairs whose first has the
// second state `second` and which grows by `growth` a pair, among those whose second state is at
// least `lowest`; not live if there is none. `inverse` is the inverse of the growth / 2^15 modulo
// 2^17.
Cursor FirstPairFrom(std::uint32_t second, std::uint32_t growth, std::uint64_t inverse, std::uint32_t count,
                     std::uint32_t lowest) {
  Cursor first{false, 0, 0};
  if (count <= kPairsLookedAt) {
    // The least distance from `lowest` up, with its index in the low bits: a state below `lowest`
    // is 2^32 - lowest or more above it, modulo 2^32, and tells that there is none.
    std::uint64_t least = ~std::uint64_t{0};
    for (std::uint32_t t = 0; t < count; ++t) {
      const std::uint64_t above = static_cast<std::uint32_t>(second + t * growth - lowest);
      least = std::min(least, above << 32 | t);
    }
    const auto above = static_cast<std::uint32_t>(least >> 32);
    if (above <= ~lowest) first = Cursor{true, static_cast<std::uint32_t>(least), lowest + above};
    return first;
  }
  // The first place from `lowest` on, then the first of the batch's pairs from that place on: the
  // pair index of place x is (x - x0) / step modulo 2^17. A batch of many pairs holds a good share
  // of the places near any given one, so a few are looked at one by one before the search.
  const std::uint32_t low = second & kLowMask;
  const std::uint64_t x0 = second >> kLowBits;
  const std::uint64_t firstPlace = lowest <= low ? 0 : (std::uint64_t{lowest} - low + kLowMask) >> kLowBits;
  if (firstPlace >= kPlaces) return first;
  const std::uint64_t t0 = ((firstPlace - x0) * inverse) & (kPlaces - 1);
  std::uint64_t k = 0;
  std::uint64_t t = t0;
  while (t >= count && k < kPlacesLookedAt) {
    t = (t + inverse) & (kPlaces - 1);
    ++k;
  }
  if (t >= count) {
    k = FirstMultipleIn(static_cast<std::uint32_t>(inverse), static_cast<std::uint32_t>(kPlaces),
                        static_cast<std::uint32_t>(kPlaces - t0), static_cast<std::uint32_t>(kPlaces - t0 + count - 1));
    t = (t0 + k * inverse) & (kPlaces - 1);
  }
  const std::uint64_t place = firstPlace + k;
  if (place >= kPlaces) return first;
  return Cursor{true, static_cast<std::uint32_t>(t), low | static_cast<std::uint32_t>(place << kLowBits)};
}

}  // namespace

void StartCursors(ProgressionCursors& cursors, std::uint32_t state, std::uint64_t pairs, std::uint32_t lowest) {
  constexpr Jump nextPair = Jump::Steps(kDrawsPerPair);
  std::uint32_t second = nextPair.From(state);
  for (std::uint32_t i = 0; i < kProgressions; ++i, second = nextPair.From(second)) {
    const auto count = static_cast<std::uint32_t>((pairs - i + kProgressions - 1) / kProgressions);
    const std::uint32_t growth = kProgressionJump.From(second) - second;
    const std::uint32_t step = growth >> kLowBits;
    const std::uint64_t inverse = OddInverse(step) & (kPlaces - 1);
    std::uint32_t up = 0;
    std::uint32_t down = 0;
    ThreeGapSteps(step & static_cast<std::uint32_t>(kPlaces - 1), count, up, down);
    cursors.count[i] = count;
    cursors.up[i] = up;
    cursors.down[i] = down;
    cursors.upGap[i] = up * growth;
    cursors.downGap[i] = 0u - down * growth;

    const Cursor first = FirstPairFrom(second, growth, inverse, count, lowest);
    cursors.index[i] = first.index;
    cursors.state[i] = first.state;
    if (i % 16 == 0) cursors.live[i / 16] = 0;
    if (first.live) cursors.live[i / 16] = static_cast<std::uint16_t>(cursors.live[i / 16] | 1u << (i % 16));
  }
}

}  // namespace mvsim::placement
