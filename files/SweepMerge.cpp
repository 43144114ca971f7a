// MergeShards: read each shard's first line, check its lines against it, check the shards against
// each other and against the whole sweep, then copy every point's lines in point order.
#include "files/SweepMerge.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/NumberText.h"
#include "core/SimulationState.h"
#include "core/sweep/SweepPoints.h"
#include "files/SweepCsv.h"

namespace mvsim {
namespace {

// What a shard's first line says.
struct ShardLine {
  sweep::Shard shard;
  std::int32_t molecules{0};
  std::int32_t branches{0};
  std::int32_t units{0};
  std::int32_t samples{0};
  std::vector<std::string> points;
};

// One shard's file, checked: what it says and the lines of each of its points.
struct ReadShard {
  const ShardFile* file{nullptr};
  ShardLine line;
  std::vector<std::size_t> points;        // the point numbers it holds, in order
  std::vector<std::string_view> blocks;  // the lines of each, LF included
};

std::optional<std::int32_t> WholeNumber(std::string_view text) {
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "key value" -> value when the text starts with "key ".
std::optional<std::int32_t> Field(std::string_view text, std::string_view key) {
  if (text.substr(0, key.size()) != key || text.size() <= key.size() || text[key.size()] != ' ') return std::nullopt;
  return WholeNumber(text.substr(key.size() + 1));
}

std::vector<std::string_view> Split(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + separator.size());
  }
}

std::optional<ShardLine> ParseShardLine(std::string_view line) {
  if (line.substr(0, kShardLineStart.size()) != kShardLineStart) return std::nullopt;
  const std::vector<std::string_view> parts = Split(line.substr(kShardLineStart.size()), "; ");
  if (parts.size() != 6) return std::nullopt;
  const std::size_t slash = parts[0].find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const auto index = WholeNumber(parts[0].substr(0, slash));
  const auto count = WholeNumber(parts[0].substr(slash + 1));
  const auto molecules = Field(parts[1], "molecules");
  const auto branches = Field(parts[2], "branches");
  const auto units = Field(parts[3], "units");
  const auto samples = Field(parts[4], "samples");
  constexpr std::string_view kElectrons = "electrons ";
  if (!index || !count || !molecules || !branches || !units || !samples ||
      parts[5].substr(0, kElectrons.size()) != kElectrons) {
    return std::nullopt;
  }
  // Within the ranges the sweep takes, so that the number of lines per point cannot overflow.
  if (*count < 1 || *index < 0 || *index >= *count || *branches < kMinBranches || *branches > kMaxBranches ||
      *units < kMinUnits || *units > kMaxUnits) {
    return std::nullopt;
  }
  ShardLine shard{{*index, *count}, *molecules, *branches, *units, *samples, {}};
  for (const std::string_view point : Split(parts[5].substr(kElectrons.size()), ",")) shard.points.emplace_back(point);
  return shard;
}

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

std::string ShardName(sweep::Shard shard) { return FormatInteger(shard.index) + "/" + FormatInteger(shard.count); }

// "point 2 (TN_Rad 6)", "points 2, 6 and 10 (TN_Rad 6, 18 and 30)"; long lists end in "and N more".
std::string DescribePoints(const std::vector<std::size_t>& points, const std::vector<std::string>& texts) {
  constexpr std::size_t kListed = 8;
  const std::size_t listed = std::min(points.size(), kListed);
  const auto join = [&](auto item) {
    std::string text;
    for (std::size_t i = 0; i < listed; ++i) {
      if (i > 0) text += i + 1 == listed && listed == points.size() ? " and " : ", ";
      text += item(points[i]);
    }
    if (listed < points.size()) text += " and " + FormatInteger(static_cast<std::int64_t>(points.size() - listed)) + " more";
    return text;
  };
  return std::string{points.size() == 1 ? "point " : "points "} +
         join([](std::size_t p) { return FormatInteger(static_cast<std::int64_t>(p)); }) + " (TN_Rad " +
         join([&](std::size_t p) { return texts[p]; }) + ")";
}

ReadShard CheckShard(const ShardFile& file) {
  const std::string_view content = file.content;
  const auto notAShard = [&](const std::string& why) {
    return MergeRefused(Quoted(file.name) + " is not a whole shard file of mvsim-batch sweep: " + why);
  };
  const std::size_t firstEnd = content.find('\n');
  if (firstEnd == std::string_view::npos) throw notAShard("it has no shard line");
  const std::optional<ShardLine> line = ParseShardLine(content.substr(0, firstEnd));
  if (!line) throw notAShard("its first line does not say which shard of which sweep it holds");
  std::string_view rest = content.substr(firstEnd + 1);
  if (rest.substr(0, kSweepHeader.size()) != kSweepHeader) throw notAShard("its second line is not the sweep's header");
  rest.remove_prefix(kSweepHeader.size());

  ReadShard shard{&file, *line, sweep::ShardPoints(line->points.size(), line->shard), {}};
  const auto rowsPerPoint = static_cast<std::size_t>(line->branches * line->units + 4);
  const std::string ending = "," + FormatInteger(line->samples) + "," + FormatInteger(line->molecules) + "," +
                             FormatInteger(line->branches) + "," + FormatInteger(line->units) + "\n";
  std::size_t lineNumber = 3;
  for (const std::size_t point : shard.points) {
    const std::string start = CsvField(line->points[point]) + ",";
    const std::size_t blockStart = content.size() - rest.size();
    for (std::size_t row = 0; row < rowsPerPoint; ++row, ++lineNumber) {
      const std::size_t end = rest.find('\n');
      if (end == std::string_view::npos) {
        throw notAShard("it ends before line " + FormatInteger(static_cast<std::int64_t>(lineNumber)) +
                        ", the lines of " + DescribePoints({point}, line->points) + " are missing or cut");
      }
      const std::string_view text = rest.substr(0, end + 1);
      if (text.substr(0, start.size()) != start || text.size() < start.size() + ending.size() ||
          text.substr(text.size() - ending.size()) != ending) {
        throw notAShard("line " + FormatInteger(static_cast<std::int64_t>(lineNumber)) + " is not a line of " +
                        DescribePoints({point}, line->points) + " of this sweep");
      }
      rest.remove_prefix(end + 1);
    }
    shard.blocks.push_back(content.substr(blockStart, content.size() - rest.size() - blockStart));
  }
  if (!rest.empty()) {
    throw notAShard("it goes on after the last point of shard " + ShardName(line->shard) + ", at line " +
                    FormatInteger(static_cast<std::int64_t>(lineNumber)));
  }
  return shard;
}

// The first difference between two shards' sweeps, or nothing when they are shards of one sweep.
std::optional<std::string> SweepDifference(const ShardLine& a, const ShardLine& b) {
  const auto differ = [](const char* what, std::int32_t x, std::int32_t y) -> std::optional<std::string> {
    if (x == y) return std::nullopt;
    return std::string{what} + " " + FormatInteger(x) + " and " + FormatInteger(y);
  };
  if (auto d = differ("molecules", a.molecules, b.molecules)) return d;
  if (auto d = differ("branches", a.branches, b.branches)) return d;
  if (auto d = differ("units", a.units, b.units)) return d;
  if (auto d = differ("samples", a.samples, b.samples)) return d;
  if (a.points.size() != b.points.size()) {
    return FormatInteger(static_cast<std::int64_t>(a.points.size())) + " and " +
           FormatInteger(static_cast<std::int64_t>(b.points.size())) + " TN_Rad points";
  }
  for (std::size_t p = 0; p < a.points.size(); ++p) {
    if (a.points[p] != b.points[p]) {
      return "point " + FormatInteger(static_cast<std::int64_t>(p)) + " is TN_Rad " + a.points[p] + " and " +
             b.points[p];
    }
  }
  return std::nullopt;
}

}  // namespace

std::string MergeShards(const std::vector<ShardFile>& files) {
  if (files.empty()) throw MergeRefused("There are no shard files to merge");
  std::vector<ReadShard> shards;
  shards.reserve(files.size());
  for (const ShardFile& file : files) shards.push_back(CheckShard(file));

  const ShardLine& sweep = shards.front().line;
  for (const ReadShard& shard : shards) {
    if (const auto difference = SweepDifference(sweep, shard.line)) {
      throw MergeRefused(Quoted(shards.front().file->name) + " and " + Quoted(shard.file->name) +
                         " are shards of different sweeps: " + *difference);
    }
  }

  // Which shard holds each point, and where in it.
  struct Holder {
    std::size_t shard;
    std::size_t block;
  };
  std::vector<std::optional<Holder>> holders(sweep.points.size());
  for (std::size_t s = 0; s < shards.size(); ++s) {
    for (std::size_t b = 0; b < shards[s].points.size(); ++b) {
      std::optional<Holder>& holder = holders[shards[s].points[b]];
      if (!holder) {
        holder = Holder{s, b};
        continue;
      }
      // Every point both files hold, for the message.
      const ReadShard& first = shards[holder->shard];
      std::vector<std::size_t> both;
      std::set_intersection(first.points.begin(), first.points.end(), shards[s].points.begin(),
                            shards[s].points.end(), std::back_inserter(both));
      throw MergeRefused("The shards overlap: " + DescribePoints(both, sweep.points) +
                         (both.size() == 1 ? " is" : " are") + " in both " +
                         Quoted(first.file->name) + " (shard " + ShardName(first.line.shard) + ") and " +
                         Quoted(shards[s].file->name) + " (shard " + ShardName(shards[s].line.shard) + ")");
    }
  }

  std::vector<std::size_t> missing;
  for (std::size_t p = 0; p < holders.size(); ++p) {
    if (!holders[p]) missing.push_back(p);
  }
  if (!missing.empty()) {
    std::string message = "The shards leave out " + DescribePoints(missing, sweep.points);
    // When every file comes from the same split, say which shards to run again.
    const std::int32_t count = sweep.shard.count;
    if (std::all_of(shards.begin(), shards.end(), [count](const ReadShard& s) { return s.line.shard.count == count; })) {
      std::vector<std::int32_t> rerun;
      for (const std::size_t p : missing) {
        const auto index = static_cast<std::int32_t>(p % static_cast<std::size_t>(count));
        if (std::find(rerun.begin(), rerun.end(), index) == rerun.end()) rerun.push_back(index);
      }
      std::sort(rerun.begin(), rerun.end());
      message += rerun.size() == 1 ? "; shard " : "; shards ";
      for (std::size_t i = 0; i < rerun.size(); ++i) {
        if (i > 0) message += i + 1 == rerun.size() ? " and " : ", ";
        message += ShardName({rerun[i], count});
      }
      message += std::string{rerun.size() == 1 ? " computes " : " compute "} + (missing.size() == 1 ? "it" : "them");
    }
    throw MergeRefused(message);
  }

  std::string merged{kSweepHeader};
  for (const std::optional<Holder>& holder : holders) merged += shards[holder->shard].blocks[holder->block];
  return merged;
}

}  // namespace mvsim
