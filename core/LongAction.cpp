// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/LongAction.h"

#include <algorithm>

namespace mvsim {

void ReductionTexts::Update(const ReductionTexts& told) {
  if (!told.expected.empty()) expected = told.expected;
  if (!told.reduced.empty()) reduced = told.reduced;
  if (!told.perMolecule.empty()) perMolecule = told.perMolecule;
}

double ActionProgress::Share() const {
  // No parts counts as finished, which also keeps the division below from dividing by zero.
  if (parts == 0) return 1.0;
  double done = static_cast<double>(partsDone);
  for (const Part& part : running) {
    // Run 3 of 4, half placed, adds (3 - 1 + 0.5) / 4 = 0.625; an untold placement, -1, counts as
    // 0.
    if (part.runs > 0) done += (part.run - 1 + std::max(part.placed, 0.0)) / part.runs;
  }
  return std::clamp(done / static_cast<double>(parts), 0.0, 1.0);
}

}  // namespace mvsim
