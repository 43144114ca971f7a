// SPDX-License-Identifier: GPL-3.0-or-later
// MergeShards: read each shard line by line, its first line saying what it holds and every other
// line checked completely against it, check the shards against each other and against the whole
// sweep, then copy every point's lines in point order.
#include "files/SweepMerge.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <string_view>

#include "core/NumberText.h"
#include "core/Shape.h"
#include "core/SimulationState.h"
#include "core/sweep/SweepPoints.h"
#include "core/theory/Quantities.h"
#include "files/FileSystem.h"
#include "files/QuantityTable.h"
#include "files/SweepCsv.h"

namespace mvsim::files {
namespace {

// What a shard's first line says.
struct ShardLine {
  sweep::Shard shard;
  Shape shape;
  std::int32_t samples{0};
  // The random sources' seed and choice; shards of the default sweep leave them out.
  std::string seed{"0"};
  std::string source{"auto"};
  std::vector<std::string> points;
};

// One shard's file, checked: what it says and the lines of each of its points.
struct ReadShard {
  std::string name;
  ShardLine line;
  std::vector<std::size_t> points;  // the point numbers it holds, in order
  std::vector<std::string> blocks;  // the lines of each, LF included
};

// The lines of a shard as they are read, never more than one line and one read ahead in memory.
class LineReader {
 public:
  // Fills the buffer with up to `size` more bytes and returns how many; 0 at the end.
  using Source = std::function<std::size_t(char* buffer, std::size_t size)>;
  enum class Kind { kLine, kEnd, kUnended, kTooLong };
  struct Line {
    Kind kind;
    std::string_view text;  // without its LF; valid until the next call
  };

  explicit LineReader(Source source) : source_{std::move(source)} {}

  Line Next() {
    bytes_.erase(0, start_);
    start_ = 0;
    std::size_t searched = 0;
    for (;;) {
      const std::size_t end = bytes_.find('\n', searched);
      if (end != std::string::npos && end <= kLongestShardLine) {
        start_ = end + 1;
        return {Kind::kLine, std::string_view{bytes_}.substr(0, end)};
      }
      // Refused as soon as the line is known to be too long, whatever follows.
      if (bytes_.size() > kLongestShardLine) return {Kind::kTooLong, {}};
      searched = bytes_.size();
      constexpr std::size_t kChunk = 1 << 16;
      bytes_.resize(searched + kChunk);
      const std::size_t got = source_(bytes_.data() + searched, kChunk);
      bytes_.resize(searched + got);
      if (got == 0) {
        start_ = bytes_.size();
        return {bytes_.empty() ? Kind::kEnd : Kind::kUnended, bytes_};
      }
    }
  }

 private:
  Source source_;
  std::string bytes_;
  std::size_t start_{0};
};

// Bytes from memory, as a file would give them.
LineReader::Source FromMemory(std::string_view bytes) {
  return [bytes](char* buffer, std::size_t size) mutable {
    const std::size_t taken = std::min(size, bytes.size());
    std::copy_n(bytes.data(), taken, buffer);
    bytes.remove_prefix(taken);
    return taken;
  };
}

// The bytes of an open file. A signal while it waits ends the command (cli/Signals.h), so EINTR is
// only ever a signal that is ignored.
LineReader::Source FromFile(int fd, const std::string& name) {
  return [fd, name](char* buffer, std::size_t size) {
    for (;;) {
      const ssize_t got = ::read(fd, buffer, size);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) throw IoError("Cannot read file", name, errno);
    }
  };
}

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
  std::vector<std::string_view> parts = Split(line.substr(kShardLineStart.size()), "; ");
  // "seed S; random source X" stand before the points when they are not the defaults.
  std::string seed{"0"};
  std::string source{"auto"};
  if (parts.size() == 8) {
    constexpr std::string_view kSeed = "seed ";
    constexpr std::string_view kSource = "random source ";
    if (!parts[5].starts_with(kSeed) || !parts[6].starts_with(kSource)) return std::nullopt;
    seed = std::string{parts[5].substr(kSeed.size())};
    source = std::string{parts[6].substr(kSource.size())};
    parts.erase(parts.begin() + 5, parts.begin() + 7);
  }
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
  ShardLine shard{{*index, *count}, {*molecules, *branches, *units}, *samples, seed, source, {}};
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
    if (listed < points.size())
      text += " and " + FormatInteger(static_cast<std::int64_t>(points.size() - listed)) + " more";
    return text;
  };
  return std::string{points.size() == 1 ? "point " : "points "} +
         join([](std::size_t p) { return FormatInteger(static_cast<std::int64_t>(p)); }) + " (TN_Rad " +
         join([&](std::size_t p) { return texts[p]; }) + ")";
}

// A field's text for a message: at most 40 bytes, bytes outside printable ASCII as \xNN.
std::string Shown(std::string_view text) {
  constexpr std::size_t kShown = 40;
  std::string shown = "\"";
  for (const char c : text.substr(0, kShown)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 32 && byte < 127) {
      shown += c;
    } else {
      constexpr char kHex[] = "0123456789abcdef";
      shown += {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
    }
  }
  return shown + (text.size() > kShown ? "\"..." : "\"");
}

// The fields of one CSV line as RFC 4180 reads them; nothing when a quoted field is not closed or
// is followed by more than a comma.
std::optional<std::vector<std::string>> CsvFields(std::string_view line) {
  std::vector<std::string> fields(1);
  std::size_t at = 0;
  while (at < line.size()) {
    if (line[at] == '"' && fields.back().empty()) {
      for (++at;; ++at) {
        if (at >= line.size()) return std::nullopt;
        if (line[at] == '"' && (at + 1 >= line.size() || line[at + 1] != '"')) break;
        if (line[at] == '"') ++at;
        fields.back() += line[at];
      }
      ++at;
      if (at < line.size() && line[at] != ',') return std::nullopt;
      continue;
    }
    if (line[at] == ',') {
      fields.emplace_back();
    } else {
      fields.back() += line[at];
    }
    ++at;
  }
  return fields;
}

// The names of a sweep line's fields, in their order.
const std::vector<std::string_view>& Columns() {
  static const std::vector<std::string_view> kColumns = [] {
    std::vector<std::string_view> all(std::begin(kSweepPointColumns), std::end(kSweepPointColumns));
    all.insert(all.end(), std::begin(kQuantityColumns), std::end(kQuantityColumns));
    return all;
  }();
  return kColumns;
}

// Where each field stands in a line.
enum Column : std::size_t {
  kElectrons,
  kSpecies,
  kMean,
  kSigma,
  kExpected,
  kExpectedSigma,
  kZ,
  kSamples,
  kMolecules,
  kBranches,
  kUnits,
  kQuantity,
  kDenominator,
  kClass,
  kSem,
  kSeed,
  kRandomSource,
  kUnit,
  kFieldCount
};

// Whether `text` is a number as the sweep writes it: the shortest text of a finite double
// (FormatShortest), from `low` to `high`.
bool IsWrittenNumber(std::string_view text, double low, double high) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && error == std::errc{} && end == text.data() + text.size() && std::isfinite(value) &&
         value >= low && value <= high && FormatShortest(value) == text;
}

// The largest value of a row: 100 for a share in percent, the most a molecule can hold for a mean per
// molecule (one unpaired spin per branch, V div 2 pairs per branch). Its sigmas stay below it too.
double Largest(const theory::QuantityRow& row, const ShardLine& line) {
  switch (row.quantity) {
    case theory::Quantity::kUnpairedPerMolecule:
      return line.shape.branches;
    case theory::Quantity::kPairsPerMolecule:
      return line.shape.branches * (line.shape.units / 2);
    default:
      return 100;
  }
}

// What is wrong with one line of `point`, which must be `row` of the point; nothing when it is a line
// the sweep writes. Every field is checked: the point's text, what the row counts, each number finite
// and in its range, the shape of the sweep, and where its random numbers came from. A sweep of 0
// samples has no Monte Carlo fields at all.
std::optional<std::string> RowFault(std::string_view text, const std::string& point, const theory::QuantityRow& row,
                                    const ShardLine& line) {
  const std::optional<std::vector<std::string>> fields = CsvFields(text);
  if (!fields) return "its quotes do not close";
  if (fields->size() != kFieldCount) {
    return "it has " + FormatInteger(static_cast<std::int64_t>(fields->size())) + " fields, not " +
           FormatInteger(static_cast<std::int64_t>(kFieldCount));
  }
  const auto field = [&](std::size_t i, const std::string& why) {
    return "field " + FormatInteger(static_cast<std::int64_t>(i + 1)) + " (" + std::string{Columns()[i]} + ") is " +
           Shown((*fields)[i]) + ", " + why;
  };
  const bool drawn = line.samples > 0;
  std::vector<std::pair<std::size_t, std::string>> exact = {
      {kElectrons, point},
      {kSpecies, row.label},
      {kSamples, FormatInteger(line.samples)},
      {kMolecules, FormatInteger(line.shape.molecules)},
      {kBranches, FormatInteger(line.shape.branches)},
      {kUnits, FormatInteger(line.shape.units)},
      {kQuantity, std::string{theory::QuantityName(row.quantity)}},
      {kDenominator, std::string{theory::DenominatorName(row.quantity)}},
      {kClass, ClassText(row)},
      {kSeed, drawn ? line.seed : std::string{}},
      {kUnit, std::string{theory::UnitName(row.quantity)}}};
  if (!drawn) {
    for (const std::size_t i : {kMean, kSigma, kZ, kSem, kRandomSource}) exact.emplace_back(i, std::string{});
  }
  for (const auto& [i, expected] : exact) {
    if ((*fields)[i] != expected) return field(i, "not " + Shown(expected));
  }
  const double largest = Largest(row, line);
  const std::string range = "not a number from 0 to " + FormatShortest(largest);
  for (const std::size_t i : {kExpected, kExpectedSigma}) {
    if (!IsWrittenNumber((*fields)[i], 0, largest)) return field(i, range);
  }
  if (!drawn) return std::nullopt;
  for (const std::size_t i : {kMean, kSigma, kSem}) {
    if (!IsWrittenNumber((*fields)[i], 0, largest)) return field(i, range);
  }
  const std::string& z = (*fields)[kZ];
  if (!z.empty() && !IsWrittenNumber(z, -HUGE_VAL, HUGE_VAL)) return field(kZ, "neither empty nor a finite number");
  // The source the sweep forced, or either where it let the rule choose.
  const std::string& source = (*fields)[kRandomSource];
  const bool chosen = line.source == "auto"
                          ? source == random::RandomSourceKeyword(random::RandomSourceKind::kClassic) ||
                                source == random::RandomSourceKeyword(random::RandomSourceKind::kPhilox)
                          : source == line.source;
  if (!chosen) {
    return field(kRandomSource, line.source == "auto" ? "neither classic nor philox" : "not \"" + line.source + "\"");
  }
  return std::nullopt;
}

ReadShard CheckShard(const std::string& name, LineReader& lines) {
  const auto notAShard = [&](const std::string& why) {
    return MergeRefused(Quoted(name) + " is not a whole shard file of mvsim-batch sweep: " + why);
  };
  const auto number = [](std::size_t n) { return FormatInteger(static_cast<std::int64_t>(n)); };
  std::size_t lineNumber = 1;
  const auto next = [&] {
    const LineReader::Line line = lines.Next();
    if (line.kind == LineReader::Kind::kTooLong) {
      throw notAShard("line " + number(lineNumber) + " is longer than " + number(kLongestShardLine) + " bytes");
    }
    return line;
  };
  LineReader::Line first = next();
  if (first.kind != LineReader::Kind::kLine) throw notAShard("it has no shard line");
  const std::optional<ShardLine> line = ParseShardLine(first.text);
  if (!line) throw notAShard("its first line does not say which shard of which sweep it holds");
  ++lineNumber;
  const LineReader::Line header = next();
  const std::string headerLine = header.kind == LineReader::Kind::kLine ? std::string{header.text} + '\n' : "";
  if (headerLine == FirstLayoutSweepHeader()) {
    throw MergeRefused(Quoted(name) +
                       " was written by an older mvsim in the old layout of the sweep's CSV (one line "
                       "per point and species, without the columns quantity, denominator, class, sem, seed, "
                       "random_source and unit), which this mvsim does not merge; run shard " +
                       ShardName(line->shard) + " again with this mvsim");
  }
  if (headerLine != SweepHeader()) throw notAShard("its second line is not the sweep's header");

  ReadShard shard{name, *line, sweep::ShardPoints(line->points.size(), line->shard), {}};
  const std::vector<theory::QuantityRow> rows = theory::QuantityRowsOf(line->shape.branches, line->shape.units);
  for (const std::size_t point : shard.points) {
    std::string& block = shard.blocks.emplace_back();
    for (const theory::QuantityRow& row : rows) {
      ++lineNumber;
      const LineReader::Line text = next();
      if (text.kind != LineReader::Kind::kLine) {
        throw notAShard("it ends before line " + number(lineNumber) + ", the lines of " +
                        DescribePoints({point}, line->points) + " are missing or cut");
      }
      if (const auto fault = RowFault(text.text, line->points[point], row, *line)) {
        throw notAShard("line " + number(lineNumber) + " is not a line of " + DescribePoints({point}, line->points) +
                        " of this sweep: " + *fault);
      }
      block.append(text.text);
      block += '\n';
    }
  }
  ++lineNumber;
  if (next().kind != LineReader::Kind::kEnd) {
    throw notAShard("it goes on after the last point of shard " + ShardName(line->shard) + ", at line " +
                    number(lineNumber));
  }
  return shard;
}

// The first difference between two shards' sweeps, or nothing when they are shards of one sweep.
std::optional<std::string> SweepDifference(const ShardLine& a, const ShardLine& b) {
  const auto differ = [](const char* what, std::int32_t x, std::int32_t y) -> std::optional<std::string> {
    if (x == y) return std::nullopt;
    return std::string{what} + " " + FormatInteger(x) + " and " + FormatInteger(y);
  };
  if (auto d = differ("molecules", a.shape.molecules, b.shape.molecules)) return d;
  if (auto d = differ("branches", a.shape.branches, b.shape.branches)) return d;
  if (auto d = differ("units", a.shape.units, b.shape.units)) return d;
  if (auto d = differ("samples", a.samples, b.samples)) return d;
  if (a.seed != b.seed) return "seed " + a.seed + " and " + b.seed;
  if (a.source != b.source) return "random source " + a.source + " and " + b.source;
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

std::string Merge(const std::vector<ReadShard>& shards) {
  if (shards.empty()) throw MergeRefused("There are no shard files to merge");

  const ShardLine& sweep = shards.front().line;
  for (const ReadShard& shard : shards) {
    if (const auto difference = SweepDifference(sweep, shard.line)) {
      throw MergeRefused(Quoted(shards.front().name) + " and " + Quoted(shard.name) +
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
      std::set_intersection(first.points.begin(), first.points.end(), shards[s].points.begin(), shards[s].points.end(),
                            std::back_inserter(both));
      throw MergeRefused("The shards overlap: " + DescribePoints(both, sweep.points) +
                         (both.size() == 1 ? " is" : " are") + " in both " + Quoted(first.name) + " (shard " +
                         ShardName(first.line.shard) + ") and " + Quoted(shards[s].name) + " (shard " +
                         ShardName(shards[s].line.shard) + ")");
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
    if (std::all_of(shards.begin(), shards.end(),
                    [count](const ReadShard& s) { return s.line.shard.count == count; })) {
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

  std::string merged = SweepHeader();
  for (const std::optional<Holder>& holder : holders) merged += shards[holder->shard].blocks[holder->block];
  return merged;
}

}  // namespace

std::string MergeShards(const std::vector<ShardFile>& files) {
  std::vector<ReadShard> shards;
  shards.reserve(files.size());
  for (const ShardFile& file : files) {
    LineReader lines{FromMemory(file.content)};
    shards.push_back(CheckShard(file.name, lines));
  }
  return Merge(shards);
}

std::string MergeShardFiles(const std::vector<std::string>& names) {
  std::vector<ReadShard> shards;
  shards.reserve(names.size());
  for (const std::string& name : names) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) throw IoError("Cannot read file", name, errno);
    try {
      LineReader lines{FromFile(fd, name)};
      shards.push_back(CheckShard(name, lines));
    } catch (...) {
      ::close(fd);
      throw;
    }
    ::close(fd);
  }
  return Merge(shards);
}

}  // namespace mvsim::files
