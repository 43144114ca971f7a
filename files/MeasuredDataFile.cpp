// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/MeasuredDataFile.h"

#include <charconv>
#include <cmath>
#include <map>
#include <vector>

#include "core/NumberText.h"
#include "files/FileSystem.h"

namespace mvsim::files {
namespace {

// Turns CSV text into parallel vectors of x, y and, with a three-column header, u.
// ReadMeasuredData walks the text line by line, cuts each data line with Fields and converts the
// pieces through Reader, which puts the dataset's name and the line number into its messages. The
// first line that is neither blank nor a comment must be the header, and its width binds every
// point after it. The first fault throws, so a half-filled dataset never reaches the caller.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// Empty fields are kept, so the count is always one more than the commas: "1,,2" gives three
// fields and "1,2," gives three, the last one empty. The views point into the caller's text and
// are valid only as long as it is.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    const std::size_t comma = line.find(',');
    fields.push_back(Trimmed(line.substr(0, comma)));
    if (comma == std::string_view::npos) return fields;
    line.remove_prefix(comma + 1);
  }
}

std::string Count(std::size_t count) { return std::to_string(count) + (count == 1 ? " field" : " fields"); }

class Reader {
 public:
  explicit Reader(const std::string& name) : name_{name} {}

  [[noreturn]] void Fail(std::size_t line, const std::string& what) const {
    throw MeasuredDataError{name_ + ", line " + std::to_string(line) + ": " + what};
  }

  // One field as a finite number written with ".".
  double Number(std::string_view field, const char* column, std::size_t line) const {
    double value = 0;
    const char* end = field.data() + field.size();
    // from_chars ignores the locale, so "." is the decimal point everywhere. It takes no leading
    // "+", so "+1" is refused as not a number.
    const auto [stop, error] = std::from_chars(field.data(), end, value);
    if (field.empty()) Fail(line, std::string{"column "} + column + " is empty");
    if (error == std::errc::result_out_of_range) {
      Fail(line, "\"" + std::string{field} + "\" in column " + column + " is out of the range of numbers");
    }
    // from_chars stops at the first character it cannot use, so "1.5abc" yields 1.5 without an
    // error; only `stop` shows the rest.
    if (error != std::errc{} || stop != end) {
      Fail(line, "\"" + std::string{field} + "\" in column " + column + " is not a number");
    }
    // from_chars accepts "inf" and "nan" as numbers, so they get this far.
    if (!std::isfinite(value)) {
      Fail(line, std::string{"column "} + column + " holds \"" + std::string{field} + "\"; every value must be finite");
    }
    return value;
  }

 private:
  std::string name_;
};

}  // namespace

fit::MeasuredData ReadMeasuredData(std::string_view content, const std::string& name) {
  const Reader reader{name};
  fit::MeasuredData data;
  std::size_t columns = 0;
  std::size_t lineNumber = 0;
  std::size_t firstPointLine = 0;
  std::map<double, std::size_t> seen;  // x -> its line
  while (!content.empty()) {
    const std::size_t end = content.find('\n');
    const std::string_view line = Trimmed(content.substr(0, end));
    content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
    // Counted before blank lines and comments are skipped, so messages give the line number an
    // editor shows.
    ++lineNumber;
    if (line.empty() || line.front() == '#') continue;
    const std::vector<std::string_view> fields = Fields(line);
    // Zero columns means that the header has not been read yet.
    if (columns == 0) {
      const bool plain = fields.size() == 2 && fields[0] == "x" && fields[1] == "y";
      const bool withUncertainty = fields.size() == 3 && fields[0] == "x" && fields[1] == "y" && fields[2] == "u";
      if (!plain && !withUncertainty) {
        reader.Fail(lineNumber, "the header is \"" + std::string{line} + "\"; it must be x,y or x,y,u");
      }
      columns = fields.size();
      continue;
    }
    if (fields.size() != columns) {
      std::string what = "\"" + std::string{line} + "\" has " + Count(fields.size()) + " where the header has " +
                         std::to_string(columns);
      if (fields.size() > columns) what += "; write decimals with \".\" (1.5), not \",\"";
      reader.Fail(lineNumber, what);
    }
    const double x = reader.Number(fields[0], "x", lineNumber);
    const double y = reader.Number(fields[1], "y", lineNumber);
    // x is finite here, which the map needs, as a NaN has no place in its order. Keys compare as
    // numbers, so "0.5" and "5e-1" are the same x, and so are 0 and -0.
    if (const auto [place, added] = seen.emplace(x, lineNumber); !added) {
      reader.Fail(lineNumber, "x = " + FormatShortest(x) + " again (first on line " + std::to_string(place->second) +
                                  "); every x once");
    }
    if (columns == 3) {
      const double u = reader.Number(fields[2], "u", lineNumber);
      if (!(u > 0)) reader.Fail(lineNumber, "the uncertainty u is " + FormatShortest(u) + "; it must be above 0");
      data.uncertainty.push_back(u);
    }
    if (firstPointLine == 0) firstPointLine = lineNumber;
    data.x.push_back(x);
    data.y.push_back(y);
  }
  // Also reached when the file holds nothing but blank lines and comments.
  if (columns == 0) throw MeasuredDataError{name + ": the file is empty; it needs the header x,y or x,y,u and points"};
  if (data.Size() < 2) {
    throw MeasuredDataError{name + ": " +
                            (data.Size() == 0 ? std::string{"no points after the header"}
                                              : "only one point (line " + std::to_string(firstPointLine) + ")") +
                            "; a curve needs at least two"};
  }
  return data;
}

fit::MeasuredData ReadMeasuredDataFile(const std::string& path) { return ReadMeasuredData(ReadWholeFile(path), path); }

}  // namespace mvsim::files
