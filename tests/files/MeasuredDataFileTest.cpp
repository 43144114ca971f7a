// SPDX-License-Identifier: GPL-3.0-or-later
// The reader of measured data: good files in every form it accepts, and a table of bad files, each
// with its message, none of which loads anything.
#include "files/MeasuredDataFile.h"

#include <gtest/gtest.h>

#include <string>

namespace mvsim::files {
namespace {

// Passes file contents as strings to ReadMeasuredData, together with a file name that the expected
// messages begin with. The first test compares the parsed columns for a plain file and for one
// with uncertainties, which also has a comment, blank lines, CRLF line ends and spaces after
// commas. The second runs a table of faulty texts and compares each whole message, so a change of
// wording in the reader needs the same change here.
TEST(MeasuredDataTest, ReadsPointsWithAndWithoutUncertainties) {
  const fit::MeasuredData plain = ReadMeasuredData("x,y\n0,1.5\n0.25,2e-1\n", "a.csv");
  EXPECT_EQ(plain.x, (std::vector<double>{0, 0.25}));
  EXPECT_EQ(plain.y, (std::vector<double>{1.5, 0.2}));
  EXPECT_FALSE(plain.Weighted());
  const fit::MeasuredData weighted =
      ReadMeasuredData("# EPR, 2026-12-14\r\nx, y, u\r\n\r\n-0.5, 3, 0.1\r\n-0.4,4,0.2\r\n", "b.csv");
  EXPECT_EQ(weighted.x, (std::vector<double>{-0.5, -0.4}));
  EXPECT_EQ(weighted.uncertainty, (std::vector<double>{0.1, 0.2}));
}

TEST(MeasuredDataTest, RefusesEveryFaultWithItsLine) {
  // `message` is the complete text of the exception, file name included.
  struct Case {
    const char* name;
    const char* content;
    const char* message;
  };
  const Case cases[] = {
      {"empty file", "", "d.csv: the file is empty; it needs the header x,y or x,y,u and points"},
      {"blank lines only", "\n\n", "d.csv: the file is empty; it needs the header x,y or x,y,u and points"},
      {"missing column in the header", "x\n1\n2\n", "d.csv, line 1: the header is \"x\"; it must be x,y or x,y,u"},
      {"unknown header", "time,signal\n1,2\n", "d.csv, line 1: the header is \"time,signal\"; it must be x,y or x,y,u"},
      {"missing column in a line", "x,y\n1,2\n3\n", "d.csv, line 3: \"3\" has 1 field where the header has 2"},
      {"decimal comma", "x,y\n1,2\n1,5,2,5\n",
       "d.csv, line 3: \"1,5,2,5\" has 4 fields where the header has 2; write decimals with \".\" (1.5), not \",\""},
      {"text in a number", "x,y\n1,2\n2,abc\n", "d.csv, line 3: \"abc\" in column y is not a number"},
      {"number with a unit", "x,y\n1 V,2\n2,3\n", "d.csv, line 2: \"1 V\" in column x is not a number"},
      {"empty field", "x,y\n1,\n2,3\n", "d.csv, line 2: column y is empty"},
      {"NaN", "x,y\n1,2\n2,nan\n", "d.csv, line 3: column y holds \"nan\"; every value must be finite"},
      {"infinity", "x,y\ninf,2\n2,3\n", "d.csv, line 2: column x holds \"inf\"; every value must be finite"},
      {"out of range", "x,y\n1,1e999\n2,3\n", "d.csv, line 2: \"1e999\" in column y is out of the range of numbers"},
      {"duplicate x", "x,y\n0.5,2\n1,3\n0.50,4\n", "d.csv, line 4: x = 0.5 again (first on line 2); every x once"},
      {"zero u", "x,y,u\n1,2,0.1\n2,3,0\n", "d.csv, line 3: the uncertainty u is 0; it must be above 0"},
      {"negative u", "x,y,u\n1,2,-0.1\n2,3,1\n", "d.csv, line 2: the uncertainty u is -0.1; it must be above 0"},
      {"a single point", "x,y\n# one\n1,2\n", "d.csv: only one point (line 3); a curve needs at least two"},
      {"no point", "x,y,u\n", "d.csv: no points after the header; a curve needs at least two"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only MeasuredDataError is expected; an exception of another type would leave the loop and
    // fail the test before the remaining rows run.
    try {
      ReadMeasuredData(c.content, "d.csv");
      ADD_FAILURE() << "loaded";
    } catch (const MeasuredDataError& e) {
      EXPECT_EQ(std::string{e.what()}, c.message);
    }
  }
}

}  // namespace
}  // namespace mvsim::files
