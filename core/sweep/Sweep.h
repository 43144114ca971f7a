// SPDX-License-Identifier: GPL-3.0-or-later
// A titration sweep: one Monte Carlo series per TN_Rad point, each from a fresh start of the program's
// state, beside the exact theory of that point, run on several threads at once.
//
// A point's numbers depend only on its own parameters, never on which thread ran it, what ran before
// it or which shard it belongs to: every point starts its own state with the random source at 0, so
// a point's series is exactly the one `mvsim-batch series` runs with that TN_Rad and seed, but for
// the Philox source, whose streams also carry the point's number: points never share random numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/LongAction.h"
#include "core/Shape.h"
#include "core/random/RandomSources.h"
#include "core/sweep/SweepPoints.h"
#include "core/theory/Quantities.h"
#include "core/theory/Theory.h"

namespace mvsim::sweep {

struct SweepRequest {
  Shape shape{10000, 2, 2};         // within the windows' ranges
  std::int32_t samples{3};          // M, runs of every point's series; 0 for the theory alone
  std::vector<std::string> points;  // the TN_Rad texts of the whole sweep, in sweep order
  Shard shard;                      // which of them this process computes
  std::int32_t jobs{1};             // points run at the same time, at least 1; at most the cores
  random::RandomSourceChoice source{random::RandomSourceChoice::kAuto};
  std::uint32_t seed{0};  // every point starts its random sources from it
  // The number in a longer sweep of points[0], when these points are a part of it: point i draws the
  // random streams of that sweep's point streamOffset + i, so the part gives every point what the
  // whole would.
  std::size_t streamOffset{0};
};

// One point's series beside the theory.
struct PointResult {
  std::size_t point{0};  // the point's number in the whole sweep, from 0
  std::string electrons;
  // One row per row of the run table, in its order, as the windows take them: the same numbers as the
  // first rows of `quantities`; empty for a theory-only sweep.
  std::vector<theory::ComparedSpecies> rows;
  // Every (quantity, class), the run table's rows first, from the exact counts of every run; without
  // measurements for a theory-only sweep.
  std::vector<theory::ComparedQuantity> quantities;
  // The random source of the point's series; absent for a theory-only sweep.
  std::optional<random::RandomSourceKind> source;
};

// A point that the simulation refuses, and why, in the words of the reduction or the theory.
struct PointRefusal {
  std::size_t point{0};   // the point's number in the whole sweep, from 0
  std::size_t points{0};  // the points of the whole sweep
  std::string electrons;  // its TN_Rad text
  std::string reason;

  // As the command line says it: "TN_Rad 5 (point 5 of the points 0 .. 5): The number of ...".
  std::string Text() const;
};

// Thrown for a refused point; what() is the refusal's Text().
class PointRefused : public std::runtime_error {
 public:
  explicit PointRefused(PointRefusal refusal);
  const PointRefusal& Refusal() const noexcept { return refusal_; }

 private:
  PointRefusal refusal_;
};

// Runs the points of the request's shard, `jobs` at a time but never more than the process's thread
// budget has cores (ThreadBudget.h), and returns their results in sweep order.
// Every point is first checked as the reduction checks it from a fresh start (a theory-only sweep,
// which draws nothing, only for what the parameters alone refuse); a refused one throws
// PointRefused before any series starts (a refusal only a placement can find throws it once the
// running points have ended). A TN_Rad text that is not a number throws ConversionError, also before
// any work. Memory stays bounded: a point's tables live only while it runs. The monitor is told the
// progress with one part per point of the shard (ActionProgress::Part::point is the point's number
// in the whole sweep; a running point's placed share is 0 until its placement tells more). When
// it asks to stop, no further point starts and ActionCancelled is thrown once the running ones have
// ended (or stopped). Any other failure of a point ends the sweep the same way and is rethrown; a
// thread that cannot be started throws ResourceError.
std::vector<PointResult> RunSweep(const SweepRequest& request, ActionMonitor& monitor);

}  // namespace mvsim::sweep
