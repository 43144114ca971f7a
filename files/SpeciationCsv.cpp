// SPDX-License-Identifier: GPL-3.0-or-later
// CSV texts of the speciation window's exports.
#include "files/SpeciationCsv.h"

#include <stdexcept>

#include "core/NumberText.h"
#include "core/theory/Quantities.h"
#include "files/QuantityTable.h"
#include "files/SweepCsv.h"

namespace mvsim::files {
namespace {

// The rows of one point's theory; std::invalid_argument when it refuses the parameters.
theory::QuantityExpectation ExpectationOf(const Shape& shape, const std::string& electrons) {
  theory::QuantityExpectation expectation = theory::ExpectedQuantities(shape, electrons);
  if (expectation.refusal) throw std::invalid_argument("TN_Rad " + electrons + ": " + *expectation.refusal);
  return expectation;
}

}  // namespace

std::string SeriesCsv(const std::vector<placement::SiteCounts>& runs, const SeriesCsvParameters& parameters) {
  std::string csv{
      "species,mean_percent,sigma_percent,expected_percent,expected_sigma_percent,z,"
      "electrons,samples,molecules,branches,units,random_source"};
  // The columns of `compare` after z, but for the random source, which the series names above.
  std::vector<bool> kept;
  for (const std::string_view column : kQuantityColumns) {
    kept.push_back(column != "random_source");
    if (kept.back()) csv += ',' + std::string{column};
  }
  csv += '\n';
  const std::string parametersFields = CsvField(parameters.electrons) + ',' + FormatInteger(parameters.samples) + ',' +
                                       FormatInteger(parameters.shape.molecules) + ',' +
                                       FormatInteger(parameters.shape.branches) + ',' +
                                       FormatInteger(parameters.shape.units) + ',' + CsvField(parameters.randomSource);
  const Shape& shape = parameters.shape;
  const theory::QuantityExpectation expectation = ExpectationOf(shape, parameters.electrons);
  // Its random source is named among the parameters; only the seed is taken from here.
  const SeriesOrigin origin{parameters.seed};
  for (const theory::ComparedQuantity& row : theory::CompareQuantities(expectation, runs, shape)) {
    std::string line;
    for (const std::string& field : ComparedFields(row)) line += CsvField(field) + ',';
    line += parametersFields;
    const std::vector<std::string> described = QuantityFields(row, origin);
    for (std::size_t i = 0; i < described.size(); ++i) {
      if (kept[i]) line += ',' + CsvField(described[i]);
    }
    csv += line + '\n';
  }
  return csv;
}

std::string TitrationCsv(const sweep::SweepRequest& request, const std::vector<TitrationCsvPoint>& points) {
  std::string csv = SweepHeader();
  for (std::size_t p = 0; p < points.size(); ++p) {
    const TitrationCsvPoint& point = points[p];
    if (point.series != nullptr) {
      // The TN_Rad as the command line writes it, whatever the separator the window ran it with.
      sweep::PointResult series = *point.series;
      series.electrons = point.electrons;
      csv += FormatSweepPoint(series, request);
      continue;
    }
    const theory::QuantityExpectation expectation = ExpectationOf(request.shape, point.electrons);
    const sweep::PointResult theoryOnly{
        p, point.electrons, {}, theory::CompareQuantities(expectation, {}, request.shape), {}};
    csv += FormatSweepPoint(theoryOnly, request);
  }
  return csv;
}

}  // namespace mvsim::files
