// SPDX-License-Identifier: GPL-3.0-or-later
// The program's sound random source: independent streams of 64-bit words from the counter-based
// Philox4x64-10 generator of Random123. A stream is named by (seed, point, run, block), so every run of
// a series, every point of a sweep and every block of a placement draws its own numbers, and the
// words a stream gives never depend on which thread asks for them or in which order.
#pragma once

#include <Random123/philox.h>

#include <cstdint>

namespace mvsim::random {

// Which stream: the user's seed, the sweep point (0 outside a sweep), the reduction since the fresh
// start (a series' run 1 is reduction 0), and the part of a reduction that draws (see the placement).
struct StreamId {
  std::uint64_t seed{0};
  std::uint64_t point{0};
  std::uint64_t run{0};
  std::uint64_t block{0};
};

class PhiloxStream {
 public:
  explicit PhiloxStream(const StreamId& id) {
    key_.v[0] = id.seed;
    key_.v[1] = id.point;
    counter_.v[0] = id.run;
    counter_.v[1] = id.block;
    counter_.v[2] = 0;
    counter_.v[3] = 0;
  }

  // The next 64 uniform bits.
  std::uint64_t NextWord() {
    if (used_ == kWordsPerCall) {
      buffer_ = r123::Philox4x64{}(counter_, key_);
      ++counter_.v[2];
      used_ = 0;
    }
    return buffer_.v[used_++];
  }

  // A uniform integer in 0 .. n-1 for n >= 1, exactly: Lemire's multiply-and-reject, which turns down
  // the few words that would make some results likelier than others.
  std::uint64_t Below(std::uint64_t n) {
    Wide product = static_cast<Wide>(NextWord()) * n;
    auto low = static_cast<std::uint64_t>(product);
    if (low < n) {
      const std::uint64_t threshold = (0 - n) % n;
      while (low < threshold) {
        product = static_cast<Wide>(NextWord()) * n;
        low = static_cast<std::uint64_t>(product);
      }
    }
    return static_cast<std::uint64_t>(product >> 64);
  }

  // A uniform double in [0, 1), a multiple of 2^-53.
  double NextDouble() { return static_cast<double>(NextWord() >> 11) * 0x1.0p-53; }

  // A uniform double in (0, 1), for logarithms.
  double NextOpenDouble() { return (static_cast<double>(NextWord() >> 11) + 0.5) * 0x1.0p-53; }

 private:
  __extension__ typedef unsigned __int128 Wide;
  static constexpr int kWordsPerCall = 4;
  r123::Philox4x64::key_type key_{};
  r123::Philox4x64::ctr_type counter_{};
  r123::Philox4x64::ctr_type buffer_{};
  int used_{kWordsPerCall};
};

}  // namespace mvsim::random
