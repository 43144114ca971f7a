// SPDX-License-Identifier: GPL-3.0-or-later
// The tables of the speciation window as CSV (RFC 4180, LF line ends), numbers in the shortest text
// that reads back to the same double: the last series beside the theory, and a titration in the
// columns and bytes of `mvsim-batch sweep`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/sweep/Sweep.h"
#include "core/theory/Theory.h"

namespace mvsim {

// What a series was run with, as its CSV names it on every row.
struct SeriesCsvParameters {
  std::string electrons;     // TN_Rad, written with "."
  std::int32_t samples{0};   // M
  std::int32_t molecules{0};  // N
  std::int32_t branches{0};   // B
  std::int32_t units{0};      // V
  std::string randomSource;   // the source's keyword: "classic" or "philox"
};

// species,mean_percent,sigma_percent,expected_percent,expected_sigma_percent,z, then the parameters
// electrons,samples,molecules,branches,units,random_source (the sweep's names); z empty when absent.
std::string SeriesCsv(const std::vector<theory::ComparedSpecies>& rows, const SeriesCsvParameters& parameters);

// One point of a titration: its TN_Rad text (written with "."), the theory, and the series beside it
// when one has been computed.
struct TitrationCsvPoint {
  std::string electrons;
  const theory::Expectation* theory{nullptr};
  const std::vector<theory::ComparedSpecies>* measured{nullptr};
};

// The sweep's file for these points (molecules, branches, units and samples from the request): a
// point with its series is written exactly as `mvsim-batch sweep` writes it; a point without one (the
// theory only, or a titration stopped before it) leaves mean, sigma and z empty and says 0 samples.
std::string TitrationCsv(const sweep::SweepRequest& request, const std::vector<TitrationCsvPoint>& points);

}  // namespace mvsim
