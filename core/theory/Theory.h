// SPDX-License-Identifier: GPL-3.0-or-later
// The exact theory of one reduction: the expected abundance of every species row of the run table
// and the standard deviation of one run's abundance, from the hypergeometric law of a uniform
// K-subset of the N x V x B sites (K = the reduction's own target).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Charge.h"
#include "core/SimulationState.h"

namespace mvsim::theory {

// One species row: the same label as the run table, values in percent.
struct ExpectedSpecies {
  std::string label;
  double expectedPercent{0};
  double sigmaPercent{0};
};

struct Expectation {
  // The reduction's own refusal for these parameters, when it would refuse; then rows is empty.
  // Only the refusals that follow from the parameters (ParameterRefusal): whether the random source
  // reaches the target depends on its state, and the theory is that of the uniform choice all the same.
  std::optional<std::string> refusal;
  // In run-table order: the V x B + 1 molecular species (k = 0 .. V x B), then the three branch
  // species ("Non-reduced MV2+", "Monoradical MV+d", "Diradical (MV+d)2 / 2").
  std::vector<ExpectedSpecies> rows;
};

// Pure: no random draws, no tables. N, B and V within the windows' ranges (std::invalid_argument
// otherwise); a TN_Rad text that is not a number throws ConversionError, as the reduction does.
Expectation ExpectedAbundances(const Shape& shape, const std::string& tnRad);
// The same for a charge already read for this shape.
Expectation ExpectedAbundances(const Shape& shape, const ChargeReading& reading);

// One species row of a series beside the theory: the series' numeric mean and sigma (before any cut),
// the expected value and the expected sigma of one run, and z = (mean - expected) / (expected sigma /
// sqrt(M)), absent when the expected sigma is 0.
struct ComparedSpecies {
  std::string label;
  double meanPercent{0};
  double sigmaPercent{0};
  double expectedPercent{0};
  double expectedSigmaPercent{0};
  std::optional<double> z;
};

// The rows of a series (SimulationState::seriesStatistics, in run-table order) beside the theory of
// the same parameters; samples is M.
std::vector<ComparedSpecies> Compare(const std::vector<RowStatistics>& series, const Expectation& theory,
                                     std::int32_t samples);

}  // namespace mvsim::theory
