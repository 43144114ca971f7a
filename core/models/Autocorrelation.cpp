// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/models/Autocorrelation.h"

#include <vector>

namespace mvsim::models {

AutocorrelationTime IntegratedAutocorrelationTime(std::span<const double> series, double windowFactor) {
  const std::size_t n = series.size();
  AutocorrelationTime result;
  // No lag can be summed here, so the defaults stand: tau = 1 with no window found.
  if (n < 2) return result;
  long double sum = 0;
  for (const double x : series) sum += x;
  const long double mean = sum / static_cast<long double>(n);
  std::vector<long double> centred(n);
  for (std::size_t s = 0; s < n; ++s) centred[s] = series[s] - mean;
  // Each lag costs a pass over the series, so it is computed on demand and the lags beyond the
  // window cost nothing.
  const auto covariance = [&](std::size_t lag) {
    long double c = 0;
    for (std::size_t s = 0; s + lag < n; ++s) c += centred[s] * centred[s + lag];
    return c / static_cast<long double>(n);
  };
  const long double variance = covariance(0);
  // A constant series would divide 0 by 0 below.
  if (!(variance > 0)) {
    result.windowFound = true;
    return result;
  }
  long double tau = 1;
  for (std::size_t lag = 1; lag <= n / 2; ++lag) {
    tau += 2 * covariance(lag) / variance;
    result.window = static_cast<std::int64_t>(lag);
    // With a factor of 5, a tau near 1 ends the sum at about lag 5, a tau near 3 at about lag 15.
    if (static_cast<long double>(lag) >= windowFactor * tau) {
      result.windowFound = true;
      break;
    }
  }
  result.time = static_cast<double>(tau);
  return result;
}

}  // namespace mvsim::models
