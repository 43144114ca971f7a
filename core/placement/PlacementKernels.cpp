// SPDX-License-Identifier: GPL-3.0-or-later
// KernelsFor and PackedRowCounterFor: the run-time choice between the versions of the placement's
// inner loops and of the site count's, one file per instruction set (Kernels*.cpp). Only this file
// names them all, and it asks the processor before it hands out a vector version.
#include "core/placement/PlacementKernels.h"

namespace mvsim::placement {

KernelSet KernelsFor(VectorPath path) {
  if (!VectorPathSupported(path)) path = VectorPath::kPlain;
  switch (path) {
    case VectorPath::kAvx512:
      return {__builtin_cpu_supports("avx512vpopcntdq") ? CountBitsAvx512 : CountBitsPopcnt,
              CountRowsAvx512,
              FindHitsAvx512,
              StepsFromAvx512,
              SweepRegionAvx512,
              1.0,
              1.0};
    case VectorPath::kAvx2:
      return {CountBitsPopcnt, CountRowsAvx2, FindHitsAvx2, StepsFromAvx2, SweepRegionAvx2, 2.0, 2.0};
    case VectorPath::kPlain:
      break;
  }
  return {nullptr, CountRowsScalar, FindHitsScalar, StepsFromScalar, SweepRegionScalar, 5.0, 16.0};
}

CountPackedRowsFn PackedRowCounterFor(ParityPath path) {
  const bool popcnt = __builtin_cpu_supports("popcnt");
  const bool carryless = popcnt && __builtin_cpu_supports("pclmul");
  switch (path) {
    case ParityPath::kBest:
    case ParityPath::kCarryless:
      if (carryless) return CountPackedRowsPclmul;
      [[fallthrough]];
    case ParityPath::kShifts:
      if (popcnt) return CountPackedRowsPopcnt;
      break;
    case ParityPath::kPlain:
      break;
  }
  return CountPackedRowsScalar;
}

}  // namespace mvsim::placement
