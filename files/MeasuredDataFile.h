// SPDX-License-Identifier: GPL-3.0-or-later
// The reader of a measured dataset: a CSV file with the header "x,y" or "x,y,u", then one point per
// line, numbers written with "." (2.5, -0.45, 1e-3). Blank lines and lines that start with "#" are
// skipped; CR LF line ends are read as LF; blanks around a field are allowed.
//
// A file with any fault loads nothing: the message names the line and what is wrong with it, e.g.
//   data.csv, line 4: "1,5" has 3 fields where the header has 2; write decimals with "." (1.5), not ","
//   data.csv, line 3: "abc" in column y is not a number
//   data.csv, line 6: x = 0.5 again (first on line 3); every x once
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "core/fit/MeasuredData.h"

namespace mvsim::files {

class MeasuredDataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// `name` only labels the messages. Throws MeasuredDataError for an empty file, a header other than
// "x,y" or "x,y,u", a line with too few or too many fields (a decimal comma among them), a field that
// is not a number, a NaN or an infinity, a u not above 0, an x given twice, or fewer than two points.
fit::MeasuredData ReadMeasuredData(std::string_view content, const std::string& name);

// The same from a file; IoError ("Cannot read file ...") when it cannot be read.
fit::MeasuredData ReadMeasuredDataFile(const std::string& path);

}  // namespace mvsim::files
