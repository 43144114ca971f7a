// SPDX-License-Identifier: GPL-3.0-or-later
// How strongly the successive values of a Markov chain's series remember each other: the integrated
// autocorrelation time, from which the population's chain takes its burn-in, the sweeps between the
// runs of a series and the effective number of independent runs.
#pragma once

#include <cstdint>
#include <span>

namespace mvsim::models {

// tau = 1 + 2 sum_{t >= 1} rho(t), rho the autocorrelation of the series at lag t: n values of the
// series weigh as much as n / tau independent ones (tau = 1 for an independent series, (1 + phi) /
// (1 - phi) for the AR(1) series x_t = phi x_(t-1) + noise).
struct AutocorrelationTime {
  double time{1};           // tau, in steps of the series
  std::int64_t window{0};   // the last lag summed
  bool windowFound{false};  // whether the series was long enough for the window below
};

// Sokal's automatic window: rho is estimated from the series itself (its mean taken out, each lag
// over n), and summed up to the first lag W with W >= windowFactor x tau(W), which leaves out the
// noise of the far lags while keeping all but about exp(-windowFactor / 2) of an exponential tail.
// Where no such W lies below half the series' length, tau is the sum up to that half and
// windowFound is false: the series is too short to measure tau. A constant series has tau = 1.
AutocorrelationTime IntegratedAutocorrelationTime(std::span<const double> series, double windowFactor = 5);

}  // namespace mvsim::models
