// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/SweepCsv.h"

#include "core/NumberText.h"

namespace mvsim {

std::string CsvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string{text};
  std::string quoted{"\""};
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

std::string FormatSweepPoint(const sweep::PointResult& point, const sweep::SweepRequest& request) {
  // The columns every line of this sweep ends with.
  const std::string shape = "," + FormatInteger(request.samples) + "," + FormatInteger(request.molecules) + "," +
                            FormatInteger(request.branches) + "," + FormatInteger(request.units) + "\n";
  const std::string electrons = CsvField(point.electrons);
  std::string lines;
  // The run table's rows from the exact counts of every run, where the sweep measured them.
  if (!point.quantities.empty()) {
    for (const theory::ComparedQuantity& row : point.quantities) {
      const theory::Quantity quantity = row.expected.quantity;
      if (quantity != theory::Quantity::kMoleculesByRadicals && quantity != theory::Quantity::kSitesByKind) break;
      const theory::MeasuredRow measured = row.measured.value_or(theory::MeasuredRow{});
      lines += electrons;
      lines += ',' + CsvField(row.expected.label);
      lines += ',' + FormatShortest(measured.mean);
      lines += ',' + FormatShortest(measured.sigma);
      lines += ',' + FormatShortest(row.expected.expected);
      lines += ',' + FormatShortest(row.expected.expectedSigma);
      lines += ',';
      if (row.z) lines += FormatShortest(*row.z);
      lines += shape;
    }
    return lines;
  }
  for (const theory::ComparedSpecies& row : point.rows) {
    lines += electrons;
    lines += ',' + CsvField(row.Label);
    lines += ',' + FormatShortest(row.MeanPercent);
    lines += ',' + FormatShortest(row.SigmaPercent);
    lines += ',' + FormatShortest(row.ExpectedPercent);
    lines += ',' + FormatShortest(row.ExpectedSigmaPercent);
    lines += ',';
    if (row.Z) lines += FormatShortest(*row.Z);
    lines += shape;
  }
  return lines;
}

std::string FormatSweep(const std::vector<sweep::PointResult>& points, const sweep::SweepRequest& request) {
  std::string file{kSweepHeader};
  for (const sweep::PointResult& point : points) file += FormatSweepPoint(point, request);
  return file;
}

std::string FormatSweepShard(const std::vector<sweep::PointResult>& points, const sweep::SweepRequest& request) {
  std::string file{kShardLineStart};
  file += FormatInteger(request.shard.index) + "/" + FormatInteger(request.shard.count);
  file += "; molecules " + FormatInteger(request.molecules);
  file += "; branches " + FormatInteger(request.branches);
  file += "; units " + FormatInteger(request.units);
  file += "; samples " + FormatInteger(request.samples);
  // Shards of other seeds or sources must not be merged with these; the default sweep's shard line
  // says nothing of them.
  if (request.seed != 0 || request.source != RandomSourceChoice::kAuto) {
    file += "; seed " + FormatInteger(std::int64_t{request.seed});
    file += "; random source " + std::string{RandomSourceKeyword(request.source)};
  }
  file += "; electrons ";
  for (std::size_t i = 0; i < request.points.size(); ++i) {
    if (i > 0) file += ',';
    file += request.points[i];
  }
  file += '\n';
  return file + FormatSweep(points, request);
}

}  // namespace mvsim
