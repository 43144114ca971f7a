// SPDX-License-Identifier: GPL-3.0-or-later
// The size of one reduction as the theory's laws take it.
#pragma once

#include <cstdint>

#include "core/Shape.h"

namespace mvsim::theory {

// N molecules of B branches of V sites; K of the N x B x V sites are reduced. The laws take any N, B
// and V of at least 1, not only those within the program's ranges.
struct ReductionSize {
  Shape shape;
  std::int64_t reduced{0};  // K, 0 .. N x B x V
};

}  // namespace mvsim::theory
