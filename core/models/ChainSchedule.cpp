// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/models/ChainSchedule.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/models/Autocorrelation.h"

namespace mvsim::models {
namespace {

// The largest tau of the counts by k over sweeps first .. end of the record (entry sweep (S + 1) + k),
// and whether every series was long enough to measure it.
AutocorrelationTime SlowestCount(const std::vector<double>& record, std::size_t width, std::size_t first,
                                 std::size_t end) {
  AutocorrelationTime slowest;
  // Starts true because the loop can only clear it: one k whose series is too short to measure
  // makes the whole result unmeasured.
  slowest.windowFound = true;
  std::vector<double> series(end - first);
  for (std::size_t k = 0; k < width; ++k) {
    for (std::size_t s = first; s < end; ++s) series[s - first] = record[s * width + k];
    const AutocorrelationTime time = IntegratedAutocorrelationTime(series);
    slowest.time = std::max(slowest.time, time.time);
    slowest.window = std::max(slowest.window, time.window);
    slowest.windowFound = slowest.windowFound && time.windowFound;
  }
  return slowest;
}

}  // namespace

double ChainSchedule::EffectiveSamples(std::int32_t runs) const {
  // Below 1, tau would make the base of the power negative.
  const double tau = std::max(1.0, autocorrelationSweeps);
  // With tau = 3 the base is 0.5: a spacing of 1 gives M / 3 effective runs, a spacing of 15
  // nearly M.
  const double next = std::pow((tau - 1) / (tau + 1), static_cast<double>(spacingSweeps));
  return runs * (1 - next) / (1 + next);
}

ChainSchedule BurnIn(PopulationChain& chain, random::PhiloxStream& stream, RunningAction& stop) {
  const auto width = static_cast<std::size_t>(chain.Sites()) + 1;
  std::vector<double> record;
  ChainSchedule schedule;
  for (std::int64_t length = kFirstBurnIn;; length *= 2) {
    // Each doubling adds only the missing sweeps; the chain and the record carry on from the
    // previous length.
    while (schedule.burnInSweeps < length) {
      chain.Sweep(stream);
      stop.ThrowIfRequested();
      ++schedule.burnInSweeps;
      for (const std::int64_t count : chain.MoleculesByRadicals()) record.push_back(static_cast<double>(count));
    }
    const auto end = static_cast<std::size_t>(length);
    const AutocorrelationTime tau = SlowestCount(record, width, end / 2, end);
    schedule.autocorrelationSweeps = tau.time;
    // SlowestCount gives at least tau = 1, so lengths 32 and 64 (halves 16 and 32) cannot pass and
    // 128 is the earliest; tau = 3 needs a half of 150, hence 512 sweeps.
    const bool measured = tau.windowFound && static_cast<double>(end / 2) >= kBurnInTimes * tau.time;
    if (measured || length >= kLongestBurnIn) {
      schedule.settled = measured;
      break;
    }
  }
  // Rounded up to whole sweeps, so tau = 1.3 gives 6.5 and then 7.
  schedule.spacingSweeps =
      std::max<std::int64_t>(1, std::llround(std::ceil(kSpacingTimes * schedule.autocorrelationSweeps)));
  return schedule;
}

}  // namespace mvsim::models
