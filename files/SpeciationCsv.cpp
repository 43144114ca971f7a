// CSV texts of the speciation window's exports.
#include "files/SpeciationCsv.h"

#include "core/NumberText.h"

namespace mvsim {
namespace {

std::string Optional(const std::optional<double>& value) { return value ? FormatShortest(*value) : std::string(); }

}  // namespace

std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

std::string SeriesCsv(const std::vector<theory::ComparedSpecies>& rows) {
  std::string csv = "species,mean_percent,sigma_percent,expected_percent,expected_sigma_percent,z\n";
  for (const theory::ComparedSpecies& row : rows) {
    csv += CsvField(row.Label) + ',' + FormatShortest(row.MeanPercent) + ',' + FormatShortest(row.SigmaPercent) + ',' +
           FormatShortest(row.ExpectedPercent) + ',' + FormatShortest(row.ExpectedSigmaPercent) + ',' +
           Optional(row.Z) + '\n';
  }
  return csv;
}

std::string TitrationCsv(std::int32_t molecules, std::int32_t branches, std::int32_t units,
                         const std::vector<TitrationCsvPoint>& points) {
  std::string csv =
      "electrons,species,mean_percent,sigma_percent,expected_percent,expected_sigma_percent,z,samples,molecules,"
      "branches,units\n";
  const std::string shape =
      ',' + FormatInteger(molecules) + ',' + FormatInteger(branches) + ',' + FormatInteger(units) + '\n';
  for (const TitrationCsvPoint& point : points) {
    const std::vector<theory::ExpectedSpecies>& expected = point.theory->Rows;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      std::string measured = ",,";
      std::string z;
      if (point.measured != nullptr) {
        const theory::ComparedSpecies& row = (*point.measured)[i];
        measured = FormatShortest(row.MeanPercent) + ',' + FormatShortest(row.SigmaPercent) + ',';
        z = Optional(row.Z);
      }
      csv += CsvField(point.electrons) + ',' + CsvField(expected[i].Label) + ',' + measured +
             FormatShortest(expected[i].ExpectedPercent) + ',' + FormatShortest(expected[i].SigmaPercent) + ',' + z +
             ',' + FormatInteger(point.measured != nullptr ? point.samples : 0) + shape;
    }
  }
  return csv;
}

}  // namespace mvsim
