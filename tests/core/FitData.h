// SPDX-License-Identifier: GPL-3.0-or-later
// What the tests of the fit share: synthetic titrations drawn from the exact theory with Gaussian noise
// from seeded Philox streams, so that every dataset is the same on every machine.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "core/fit/ExpectedCurve.h"
#include "core/fit/MeasuredData.h"
#include "core/random/PhiloxStream.h"

namespace mvsim::testing {

// A standard normal number by Box and Muller.
inline double Normal(random::PhiloxStream& stream) {
  const double radius = std::sqrt(-2 * std::log(stream.NextOpenDouble()));
  return radius * std::cos(2 * std::numbers::pi * stream.NextDouble());
}

// `points` x from `from` to `to`, y the theory's curve of `row` plus noise of sigma u (u + relative
// times the value), u given in the data when `weighted`.
struct Synthetic {
  double from{0}, to{1};
  int points{41};
  double absolute{0};  // the noise's sigma: absolute + relative x |value|
  double relative{0};
  bool weighted{true};
};

inline fit::MeasuredData Titration(fit::ExpectedCurve& curve, const fit::RowChoice& row, const fit::ModelValues& truth,
                                   const Synthetic& plan, std::uint64_t seed, double scale = 1, double offset = 0) {
  random::PhiloxStream stream{{seed, 32, 0, 0}};
  fit::MeasuredData data;
  for (int i = 0; i < plan.points; ++i) {
    const double x = plan.from + (plan.to - plan.from) * i / (plan.points - 1);
    const double value = scale * curve.At(row, truth, x) + offset;
    const double sigma = plan.absolute + plan.relative * std::abs(value);
    data.x.push_back(x);
    data.y.push_back(value + sigma * Normal(stream));
    if (plan.weighted) data.uncertainty.push_back(sigma);
  }
  return data;
}

}  // namespace mvsim::testing
