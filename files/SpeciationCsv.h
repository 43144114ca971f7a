// The tables of the speciation window as CSV (RFC 4180, LF line ends), numbers in the shortest text
// that reads back to the same double: the last series beside the theory, and a titration in the
// columns of `mvsim-batch sweep`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/theory/Theory.h"

namespace mvsim {

// species,mean_percent,sigma_percent,expected_percent,expected_sigma_percent,z; z empty when absent.
std::string SeriesCsv(const std::vector<theory::ComparedSpecies>& rows);

// One point of a titration: its TN_Rad text (written with "."), the theory, and the series beside it
// when one has been computed (samples runs).
struct TitrationCsvPoint {
  std::string electrons;
  const theory::Expectation* theory{nullptr};
  const std::vector<theory::ComparedSpecies>* measured{nullptr};
  std::int32_t samples{0};
};

// electrons,species,mean_percent,sigma_percent,expected_percent,expected_sigma_percent,z,samples,
// molecules,branches,units: one line per point and species row, in point order then row order. A
// point without a series leaves mean, sigma and z empty and says 0 samples.
std::string TitrationCsv(std::int32_t molecules, std::int32_t branches, std::int32_t units,
                         const std::vector<TitrationCsvPoint>& points);

// A field as RFC 4180 writes it: quoted when it holds a comma, a quote or a line end.
std::string CsvField(const std::string& text);

}  // namespace mvsim
