// SPDX-License-Identifier: GPL-3.0-or-later
// Which vector paths this processor runs, asked of the processor itself.
#include "core/placement/VectorPath.h"

namespace mvsim::placement {

// There is no default case, so kPlain, or a value outside the enum, leaves the switch and reads
// "plain". The views point at string literals and stay valid.
std::string_view VectorPathName(VectorPath path) {
  switch (path) {
    case VectorPath::kAvx512:
      return "avx512";
    case VectorPath::kAvx2:
      return "avx2";
    case VectorPath::kPlain:
      break;
  }
  return "plain";
}

// The AVX-512 case also asks for all that the AVX2 case asks for, so a processor that passes it
// passes both.
bool VectorPathSupported(VectorPath path) {
  switch (path) {
    case VectorPath::kAvx512:
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
             __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl") &&
             __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
    case VectorPath::kAvx2:
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
    case VectorPath::kPlain:
      break;
  }
  return true;
}

std::vector<VectorPath> SupportedVectorPaths() {
  std::vector<VectorPath> paths;
  // Listed from narrow to wide, because BestVectorPath takes the last entry.
  for (VectorPath path : {VectorPath::kPlain, VectorPath::kAvx2, VectorPath::kAvx512}) {
    if (VectorPathSupported(path)) paths.push_back(path);
  }
  return paths;
}

// The processor is asked once, on the first call. kPlain always passes, so back() has an element.
VectorPath BestVectorPath() {
  static const VectorPath kBest = SupportedVectorPaths().back();
  return kBest;
}

}  // namespace mvsim::placement
