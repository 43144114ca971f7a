// SPDX-License-Identifier: GPL-3.0-or-later
// CSV texts of the speciation window's exports.
#include "files/SpeciationCsv.h"

#include "core/NumberText.h"
#include "files/SweepCsv.h"

namespace mvsim {
namespace {

std::string Optional(const std::optional<double>& value) { return value ? FormatShortest(*value) : std::string(); }

}  // namespace

std::string SeriesCsv(const std::vector<theory::ComparedSpecies>& rows, const SeriesCsvParameters& parameters) {
  std::string csv =
      "species,mean_percent,sigma_percent,expected_percent,expected_sigma_percent,z,"
      "electrons,samples,molecules,branches,units,random_source\n";
  const std::string shape = CsvField(parameters.electrons) + ',' + FormatInteger(parameters.samples) + ',' +
                            FormatInteger(parameters.molecules) + ',' + FormatInteger(parameters.branches) + ',' +
                            FormatInteger(parameters.units) + ',' + CsvField(parameters.randomSource) + '\n';
  for (const theory::ComparedSpecies& row : rows) {
    csv += CsvField(row.Label) + ',' + FormatShortest(row.MeanPercent) + ',' + FormatShortest(row.SigmaPercent) + ',' +
           FormatShortest(row.ExpectedPercent) + ',' + FormatShortest(row.ExpectedSigmaPercent) + ',' +
           Optional(row.Z) + ',' + shape;
  }
  return csv;
}

std::string TitrationCsv(const sweep::SweepRequest& request, const std::vector<TitrationCsvPoint>& points) {
  std::string csv{kSweepHeader};
  const std::string shape = ",0," + FormatInteger(request.molecules) + ',' + FormatInteger(request.branches) + ',' +
                            FormatInteger(request.units) + '\n';
  for (std::size_t p = 0; p < points.size(); ++p) {
    const TitrationCsvPoint& point = points[p];
    if (point.measured != nullptr) {
      csv += FormatSweepPoint(sweep::PointResult{p, point.electrons, *point.measured, {}}, request);
      continue;
    }
    const std::string electrons = CsvField(point.electrons);
    for (const theory::ExpectedSpecies& row : point.theory->Rows) {
      csv += electrons + ',' + CsvField(row.Label) + ",,," + FormatShortest(row.ExpectedPercent) + ',' +
             FormatShortest(row.SigmaPercent) + ',' + shape;
    }
  }
  return csv;
}

}  // namespace mvsim
