// SPDX-License-Identifier: GPL-3.0-or-later
// A measured dataset as the fit and the windows use it: points (x, y), each with its standard
// uncertainty u or none at all. What x is (electrons per molecule, equivalents or a potential) and
// which quantity y follows is the fit's choice, not the data's.
#pragma once

#include <cstddef>
#include <vector>

namespace mvsim::fit {

struct MeasuredData {
  std::vector<double> x;
  std::vector<double> y;
  std::vector<double> uncertainty;  // empty, or one u > 0 per point
  std::size_t Size() const { return x.size(); }
  bool Weighted() const { return !uncertainty.empty(); }
};

}  // namespace mvsim::fit
