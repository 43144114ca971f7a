// SPDX-License-Identifier: GPL-3.0-or-later
// How long the population's chain runs before its first run is counted, and how many sweeps lie
// between two runs of a series, both from the integrated autocorrelation time the chain shows.
//
// The chain is watched through the numbers of molecules holding each k (the counts by k): every
// count of a run is, given them, drawn independently molecule by molecule, so they carry all the
// memory a run has of the runs before it. Their series, one value per sweep, is recorded from the
// start; tau is the largest integrated autocorrelation time (Autocorrelation.h) of any k's series
// over the second half of the record. The burn-in doubles, from kFirstBurnIn sweeps, until that
// half is at least kBurnInTimes x tau long: the first half, which holds the way from the even start
// to equilibrium, is then many times the chain's memory behind, and the second long enough for tau
// to be measured. Two runs lie kSpacingTimes x tau sweeps apart: for a memory that fades as
// exp(-sweeps / tau_e), tau = 1 + 2 sum rho is about 2 tau_e, so the runs' correlation is about
// exp(-2 kSpacingTimes) = 5e-5, and the runs of a series count as independent in the comparison with
// the theory.
#pragma once

#include <cstdint>

#include "core/RunningAction.h"
#include "core/models/PopulationChain.h"
#include "core/random/PhiloxStream.h"

namespace mvsim::models {

inline constexpr std::int64_t kFirstBurnIn = 32;      // sweeps
inline constexpr std::int64_t kLongestBurnIn = 8192;  // sweeps; the chain goes on from there anyway
inline constexpr double kBurnInTimes = 50;
inline constexpr double kSpacingTimes = 5;

struct ChainSchedule {
  double autocorrelationSweeps{1};  // tau, in sweeps
  std::int64_t burnInSweeps{0};
  std::int64_t spacingSweeps{1};
  // Whether the burn-in met its measure before kLongestBurnIn (else tau is what the longest burn-in
  // showed, and may be short of the chain's own).
  bool settled{true};

  // What M runs this far apart weigh as independent runs, for a memory that fades exponentially at
  // the measured tau: the series of runs has rho(1) = r^spacing, r = (tau - 1) / (tau + 1), and
  // M (1 - rho(1)) / (1 + rho(1)).
  double EffectiveSamples(std::int32_t runs) const;
};

// Runs `chain` from where it is through its burn-in, with the random words of `stream`; polls `stop`
// after every sweep (ActionCancelled).
ChainSchedule BurnIn(PopulationChain& chain, random::PhiloxStream& stream, RunningAction& stop);

}  // namespace mvsim::models
