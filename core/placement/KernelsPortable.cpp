// SPDX-License-Identifier: GPL-3.0-or-later
// The plain versions of the placement's inner loops, for any x86-64: the reference every vector
// version matches byte for byte.
#include "core/placement/PlacementKernels.h"

#include <bit>

#include "core/placement/PackedRowLoop.h"

namespace mvsim::placement {
namespace {

// The next point of a cursor's progression: whether it lies past 2^32 (the walk is through).
inline bool StepCursor(ProgressionCursors& c, std::uint32_t i) {
  const std::uint32_t t = c.index[i];
  const std::uint32_t s = c.state[i];
  std::uint32_t next;
  // The index stays below the count, and the order of the tests decides the step. With count 5, up
  // 3 and down 4, index 0 goes up to 3, then 3 + 3 - 4 = 2, then 1, then up to 4, then down to 0.
  if (t + c.up[i] < c.count[i]) {
    c.index[i] = t + c.up[i];
    next = s + c.upGap[i];
  } else if (t >= c.down[i]) {
    c.index[i] = t - c.down[i];
    next = s + c.downGap[i];
  } else {
    c.index[i] = t + c.up[i] - c.down[i];
    next = s + c.upGap[i] + c.downGap[i];
  }
  c.state[i] = next;
  // The sum wraps modulo 2^32, so a smaller value means the end was passed. The cursor already
  // holds the wrapped state, so the caller must retire it.
  return next < s;
}

}  // namespace

std::int64_t CountRowsScalar(const ReachableRows& rows, std::uint64_t rowBegin, std::uint64_t rowEnd) {
  const std::uint32_t step = 2u * InverseMultiplier();
  std::int64_t reachable = 0;
  for (std::uint64_t r = rowBegin; r < rowEnd; ++r) {
    const RowStates states =
        StatesOfRow(RowStart(r, rows.rowDivisor), RowStart(r + 1, rows.rowDivisor), rows.startParity);
    std::uint32_t s1 = states.firstState;
    std::uint64_t mask0 = 0;
    std::uint64_t mask1 = 0;
    for (std::uint64_t k = 0; k < states.count; ++k, s1 += step) {
      const std::uint32_t c = ScaleRandomState(s1, rows.columns);
      // Shifting a 64-bit word by 64 or more is undefined in C++, so column 64 becomes bit 0 of
      // the second word.
      if (c < 64) {
        mask0 |= std::uint64_t{1} << c;
      } else {
        mask1 |= std::uint64_t{1} << (c - 64);
      }
      if (rows.CoversRow(mask0, mask1)) break;
    }
    reachable += rows.SitesHit(mask0, mask1);
  }
  return reachable;
}

std::size_t FindHitsScalar(const VacantScan& scan, std::uint32_t firstState, std::uint32_t count, std::uint32_t* out) {
  const std::uint32_t step = 2u * InverseMultiplier();
  std::size_t hits = 0;
  std::uint32_t s1 = firstState;
  for (std::uint32_t k = 0; k < count; ++k, s1 += step) {
    const std::uint32_t c = ScaleRandomState(s1, scan.columns);
    // Written on a miss too, and then overwritten by the next k. As hits never exceeds k, `out`
    // needs room for `count` entries, not just for the hits.
    out[hits] = k;
    hits += (scan.vacant[c / 64] >> (c % 64)) & 1u;
  }
  return hits;
}

void StepsFromScalar(std::uint32_t from, const std::uint32_t* states, std::size_t count, std::uint32_t* steps) {
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t current = from;
    std::uint32_t n = 0;
    // Low bits first: a jump of 2^b steps flips bit b and leaves the bits below it alone, but may
    // change those above. Jumps taken at bits 0 and 2 give n = 5.
    for (int b = 0; b < 32; ++b) {
      const std::uint32_t differs = ((current ^ states[i]) >> b) & 1u;
      const std::uint32_t jumped = kPowerJumps.jump[b].From(current);
      current = differs != 0 ? jumped : current;
      n |= differs << b;
    }
    steps[i] = n;
  }
}

void SweepRegionScalar(ProgressionCursors& cursors, std::uint32_t last, const DrawRanges& ranges, const KeySink& sink) {
  constexpr std::uint32_t inverse = InverseMultiplier();
  std::size_t held = 0;
  for (std::uint32_t group = 0; group < kProgressions / 16; ++group) {
    std::uint32_t live = cursors.live[group];
    for (std::uint32_t lanes = live; lanes != 0; lanes &= lanes - 1) {
      const std::uint32_t i = group * 16 + static_cast<std::uint32_t>(__builtin_ctz(lanes));
      // A cursor past `last` keeps its state for the next call, so regions must be swept in rising
      // order.
      while (cursors.state[i] <= last) {
        const std::uint32_t second = cursors.state[i];
        const std::uint32_t column = ScaleRandomState((second - kRandomIncrement) * inverse, ranges.columns);
        sink.keys[held] = CellKey::Of(ScaleRandomState(second, ranges.rows), column);
        // A key with column 0 is not counted, so the next one overwrites it.
        held += column != 0 ? 1u : 0u;
        if (held >= sink.capacity) {
          sink.flush(sink.context, sink.keys, held);
          held = 0;
        }
        if (StepCursor(cursors, i)) {
          // Left live, the wrapped state would be swept again as a low one.
          live &= ~(1u << (i % 16));
          break;
        }
      }
    }
    cursors.live[group] = static_cast<std::uint16_t>(live);
  }
  sink.flush(sink.context, sink.keys, held);
}

std::int32_t CountPackedRowsScalar(const PackedRows& rows, RowTallies& tallies) {
  // Returns the first row not counted: one whose sites are not all written, or last + 1.
  return CountPackedRowsWith<ShiftParity>(rows, tallies);
}

}  // namespace mvsim::placement
