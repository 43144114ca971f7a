// SPDX-License-Identifier: GPL-3.0-or-later
// The tables of the speciation window as CSV (RFC 4180, LF line ends), numbers in the shortest text
// that reads back to the same double, one line per (quantity, class) as the sweep writes them: the
// last series beside the theory, and a titration in the columns and bytes of `mvsim-batch sweep`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/Shape.h"
#include "core/placement/SiteCounts.h"
#include "core/sweep/Sweep.h"

namespace mvsim::files {

// What a series was run with, as its CSV names it on every row.
struct SeriesCsvParameters {
  std::string electrons;     // TN_Rad, written with "."
  std::int32_t samples{0};   // M
  Shape shape;               // N, B and V
  std::string randomSource;  // the source's keyword: "classic" or "philox"
  std::uint32_t seed{0};     // where the random sources started; 0 is the program's own start
};

// species,mean_percent,sigma_percent,expected_percent,expected_sigma_percent,z, then the parameters
// electrons,samples,molecules,branches,units,random_source (the sweep's names), then what each row
// counts and over what, as `compare` and the sweep name it: quantity,denominator,class,sem,seed,unit.
// One line per row of theory::ExpectedQuantities, the run table's rows first, each measured on the
// exact counts of the series' runs; z empty when absent. Throws std::invalid_argument for parameters
// the theory refuses or counts of another shape, which no series has.
std::string SeriesCsv(const std::vector<placement::SiteCounts>& runs, const SeriesCsvParameters& parameters);

// One point of a titration: its TN_Rad text (written with "."), and its series beside the theory
// when one has been computed.
struct TitrationCsvPoint {
  std::string electrons;
  const sweep::PointResult* series{nullptr};
};

// The sweep's file for these points (molecules, branches, units, samples and seed from the request):
// a point with its series is written exactly as `mvsim-batch sweep` writes it; a point without one
// (the theory only, or a titration stopped before it) is written as a sweep of 0 samples writes it,
// with the Monte Carlo columns empty. Throws ConversionError for a TN_Rad that is not a number and
// std::invalid_argument for one the theory refuses.
std::string TitrationCsv(const sweep::SweepRequest& request, const std::vector<TitrationCsvPoint>& points);

}  // namespace mvsim::files
