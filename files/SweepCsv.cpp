// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/SweepCsv.h"

#include "core/NumberText.h"
#include "files/QuantityTable.h"

namespace mvsim::files {
namespace {

// A template because the two column arrays differ in length, 11 and 7, and so in type.
template <typename Columns>
std::string Joined(const Columns& columns) {
  std::string line;
  for (const std::string_view column : columns) {
    // An empty line marks the first column, which works because neither list starts with an empty
    // name.
    if (!line.empty()) line += ',';
    line += column;
  }
  return line;
}

}  // namespace

std::string FirstLayoutSweepHeader() { return Joined(kSweepPointColumns) + '\n'; }

std::string SweepHeader() { return Joined(kSweepPointColumns) + ',' + Joined(kQuantityColumns) + '\n'; }

// Each row comes to 18 fields in the order of SweepHeader: electrons, 6 compared fields, samples,
// 3 for the shape and 7 describing fields. A point without quantities gives an empty text.
std::string FormatSweepPoint(const sweep::PointResult& point, const sweep::SweepRequest& request) {
  // The shape every line of this sweep names after its samples.
  const std::string shape = "," + FormatInteger(request.shape.molecules) + "," + FormatInteger(request.shape.branches) +
                            "," + FormatInteger(request.shape.units);
  const std::string electrons = CsvField(point.electrons);
  // A point without a source falls back to classic here, but QuantityFields writes seed and source
  // for measured rows only, so a theory row shows neither.
  const SeriesOrigin origin{request.seed, point.source.value_or(random::RandomSourceKind::kClassic)};
  std::string lines;
  for (const theory::ComparedQuantity& row : point.quantities) {
    lines += electrons;
    for (const std::string& field : ComparedFields(row)) lines += ',' + CsvField(field);
    // A row without a series counts no runs.
    lines += ',' + FormatInteger(row.measured ? request.samples : 0) + shape;
    for (const std::string& field : QuantityFields(row, origin)) lines += ',' + CsvField(field);
    lines += '\n';
  }
  return lines;
}

std::string FormatSweep(const std::vector<sweep::PointResult>& points, const sweep::SweepRequest& request) {
  std::string file = SweepHeader();
  for (const sweep::PointResult& point : points) file += FormatSweepPoint(point, request);
  return file;
}

std::string FormatSweepShard(const std::vector<sweep::PointResult>& points, const sweep::SweepRequest& request) {
  std::string file{kShardLineStart};
  file += FormatInteger(request.shard.index) + "/" + FormatInteger(request.shard.count);
  file += "; molecules " + FormatInteger(request.shape.molecules);
  file += "; branches " + FormatInteger(request.shape.branches);
  file += "; units " + FormatInteger(request.shape.units);
  file += "; samples " + FormatInteger(request.samples);
  // Shards of other seeds or sources must not be merged with these; the default sweep's shard line
  // says nothing of them.
  if (request.seed != 0 || request.source != random::RandomSourceChoice::kAuto) {
    // Seed and source are written together even when only one differs from the default: seed 5
    // with the automatic source names both.
    file += "; seed " + FormatInteger(std::int64_t{request.seed});
    file += "; random source " + std::string{random::RandomSourceKeyword(request.source)};
  }
  file += "; electrons ";
  // Lists the points of the request, not the ones passed in points, so the line can name points
  // whose rows this file does not hold.
  for (std::size_t i = 0; i < request.points.size(); ++i) {
    if (i > 0) file += ',';
    file += request.points[i];
  }
  file += '\n';
  return file + FormatSweep(points, request);
}

}  // namespace mvsim::files
