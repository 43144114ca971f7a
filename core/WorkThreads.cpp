// SPDX-License-Identifier: GPL-3.0-or-later
// The machine's threads, asked once.
#include "core/WorkThreads.h"

namespace mvsim {

int MachineThreads() {
  static const int kThreads = std::thread::hardware_concurrency() >= 2 ? 2 : 1;
  return kThreads;
}

int WorkThreads(double oneThreadNs, int most) {
  if (most <= 0) most = MachineThreads();
  return most >= 2 && oneThreadNs >= kTwoThreadWorkNs ? 2 : 1;
}

}  // namespace mvsim
