// SPDX-License-Identifier: GPL-3.0-or-later
// The size of one reduction as the theory's laws take it.
#pragma once

#include <cstdint>

namespace mvsim::theory {

// N molecules of B branches of V sites; K of the N x B x V sites are reduced.
struct ReductionSize {
  std::int64_t molecules{0};  // N, at least 1
  std::int32_t branches{0};   // B, at least 1
  std::int32_t units{0};      // V, at least 1
  std::int64_t reduced{0};    // K, 0 .. N x B x V
};

}  // namespace mvsim::theory
