// SPDX-License-Identifier: GPL-3.0-or-later
// Internal to the vector kernels: the walk over the row boundaries that the 256-bit and the 512-bit
// reach counts share. In an anonymous namespace on purpose: each kernel file is compiled with its
// own instruction set, and gets a copy of its own, never one the linker could pick from another.
#pragma once

#include <cstdint>

namespace mvsim::placement {
namespace {

// Walks the row boundaries RowStart(r), RowStart(r + 1), ... without a division per row:
// RowStart(r) = r x q + ceil(r x m / n) where 2^32 = q x n + m.
class RowStarts {
 public:
  RowStarts(std::uint64_t row, std::uint64_t rowDivisor)
      : n_{rowDivisor}, q_{(std::uint64_t{1} << 32) / rowDivisor}, m_{(std::uint64_t{1} << 32) % rowDivisor} {
    const std::uint64_t rm = row * m_;  // row < 2^24, m < 2^24
    base_ = row * q_ + rm / n_;
    remainder_ = rm % n_;
  }
  std::uint64_t Current() const { return base_ + (remainder_ != 0 ? 1u : 0u); }
  void Advance() {
    base_ += q_;
    remainder_ += m_;
    if (remainder_ >= n_) {
      remainder_ -= n_;
      ++base_;
    }
  }

 private:
  std::uint64_t n_, q_, m_;
  std::uint64_t base_{0}, remainder_{0};
};

}  // namespace
}  // namespace mvsim::placement
