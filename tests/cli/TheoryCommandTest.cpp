// SPDX-License-Identifier: GPL-3.0-or-later
// `mvsim-batch theory` and `compare` as a user runs them: the tables, their number texts and the
// exit statuses.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/BatchSupport.h"

namespace {

using mvsim::testing::ExpectFailures;
using mvsim::testing::FailureCase;
using mvsim::testing::Outcome;
using mvsim::testing::RunBatch;

constexpr const char* kDefaults = "--molecules 10000 --branches 2 --units 2 --electrons 2.2";

// The lines of a text that ends with LF, each split at TAB.
std::vector<std::vector<std::string>> Fields(const std::string& text) {
  std::vector<std::vector<std::string>> lines;
  std::istringstream in{text};
  for (std::string line; std::getline(in, line);) lines.push_back(mvsim::testing::SplitFields(line, '\t'));
  return lines;
}

// The double of a number text, which must be the shortest text that reads back to it.
double Number(const std::string& text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  EXPECT_TRUE(error == std::errc{} && end == text.data() + text.size()) << text;
  char shortest[32];
  const auto written = std::to_chars(shortest, shortest + sizeof shortest, value);
  EXPECT_EQ(std::string(shortest, written.ptr), text);
  return value;
}

struct TheoryRow {
  const char* label;
  double expected;
  double sigma;
};

// The default table to ten digits.
constexpr TheoryRow kDefaultTheory[] = {
    {"PtCl2bpy-(MV2+)4(MV+d)0", 4.099873217, 0.1763537240}, {"PtCl2bpy-(MV2+)3(MV+d)1", 20.04716581, 0.3190956753},
    {"PtCl2bpy-(MV2+)2(MV+d)2", 36.75555067, 0.4764515350}, {"PtCl2bpy-(MV2+)1(MV+d)3", 29.94790835, 0.3896246978},
    {"PtCl2bpy-(MV2+)0(MV+d)4", 9.149501945, 0.2360657539}, {"Non-reduced MV2+", 45, 0},
    {"Monoradical MV+d", 24.75061877, 0.1750110277},        {"Diradical (MV+d)2 / 2", 30.24938123, 0.1750110277},
};

TEST(TheoryCommand, PrintsTheExpectedTableWithShortestNumbers) {
  const Outcome outcome = RunBatch(std::string{"theory "} + kDefaults);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.out.find('\r'), std::string::npos);
  // Today's columns first, then what each row counts; today's rows first, then branches (j = 0 .. 2),
  // spins (s = 0 .. 2 and the mean) and pairs (r = 0 .. 2 and the mean).
  EXPECT_EQ(outcome.out.substr(0, 87),
            "species\texpected_percent\tsigma_percent\tquantity\tdenominator\tclass\tunit\nPtCl2bpy-(MV2+)4");
  EXPECT_NE(outcome.out.find("\nNon-reduced MV2+\t45\t0\tsites_by_kind\tsites\t0\tpercent\n"), std::string::npos);
  const auto lines = Fields(outcome.out);
  ASSERT_EQ(lines.size(), std::size(kDefaultTheory) + 1 + 11);
  for (std::size_t i = 0; i < std::size(kDefaultTheory); ++i) {
    const TheoryRow& row = kDefaultTheory[i];
    SCOPED_TRACE(row.label);
    ASSERT_EQ(lines[i + 1].size(), 7u);
    EXPECT_EQ(lines[i + 1][0], row.label);
    EXPECT_NEAR(Number(lines[i + 1][1]), row.expected, 0.6e-9 * row.expected);
    EXPECT_NEAR(Number(lines[i + 1][2]), row.sigma, 0.6e-9 * row.sigma);
  }
}

// The default series of three runs: its means and sigmas before the cut, beside the theory.
TEST(CompareCommand, PutsTheFreshStartSeriesBesideTheTheory) {
  const Outcome outcome = RunBatch(std::string{"compare "} + kDefaults + " --samples 3");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.out.find('\r'), std::string::npos);
  const auto lines = Fields(outcome.out);
  ASSERT_EQ(lines.size(), std::size(kDefaultTheory) + 1 + 11);
  EXPECT_EQ(lines[0], (std::vector<std::string>{"species", "mean_percent", "sigma_percent", "expected_percent",
                                                "expected_sigma_percent", "z", "quantity", "denominator", "class",
                                                "sem", "seed", "random_source", "unit"}));
  // The series of the saved report (means "4.06", "37.07666", ..., sigmas "0.026457", ...), uncut: the
  // nearest doubles to the exact ratios of the runs' integer counts.
  const char* kSeries[][3] = {
      {"PtCl2bpy-(MV2+)4(MV+d)0", "4.06", "0.026457513110645908"},
      {"PtCl2bpy-(MV2+)3(MV+d)1", "19.913333333333334", "0.48397658345557726"},
      {"PtCl2bpy-(MV2+)2(MV+d)2", "37.07666666666667", "0.6469415223444337"},
      {"PtCl2bpy-(MV2+)1(MV+d)3", "29.866666666666667", "0.3707200201409864"},
      {"PtCl2bpy-(MV2+)0(MV+d)4", "9.083333333333334", "0.37634204300520735"},
      {"Non-reduced MV2+", "45", "0"},
      {"Monoradical MV+d", "24.783333333333335", "0.07285830998131465"},
      {"Diradical (MV+d)2 / 2", "30.216666666666665", "0.07285830998131465"},
  };
  for (std::size_t i = 0; i < std::size(kSeries); ++i) {
    const auto& fields = lines[i + 1];
    SCOPED_TRACE(kSeries[i][0]);
    ASSERT_EQ(fields.size(), 13u);
    EXPECT_EQ(fields[0], kSeries[i][0]);
    EXPECT_EQ(fields[1], kSeries[i][1]);
    EXPECT_EQ(fields[2], kSeries[i][2]);
    const double expected = Number(fields[3]);
    const double expectedSigma = Number(fields[4]);
    EXPECT_NEAR(expected, kDefaultTheory[i].expected, 0.6e-9 * kDefaultTheory[i].expected);
    EXPECT_NEAR(expectedSigma, kDefaultTheory[i].sigma, 0.6e-9 * kDefaultTheory[i].sigma);
    if (expectedSigma == 0) {
      EXPECT_EQ(fields[5], "");  // nothing varies: no z
    } else {
      const double z = (Number(fields[1]) - expected) / (expectedSigma / std::sqrt(3.0));
      EXPECT_NEAR(Number(fields[5]), z, 1e-12 * std::fabs(z));
    }
  }
}

// The shape: CSV holds the same fields as TSV, --output writes the same bytes to a file, and
// the rows answer "what share of branches holds two or more radicals" and "how many unpaired spins".
TEST(TheoryCommand, WritesCsvAndFilesWithTheNewRows) {
  const std::string shape = "theory --molecules 10000 --branches 4 --units 3 --electrons 5";
  const Outcome tsv = RunBatch(shape);
  const Outcome csv = RunBatch(shape + " --format csv");
  ASSERT_EQ(tsv.status, 0);
  ASSERT_EQ(csv.status, 0);
  std::string commas = tsv.out;
  std::replace(commas.begin(), commas.end(), '\t', ',');
  EXPECT_EQ(csv.out, commas);
  char folder[] = "/tmp/mvsim-theory-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string file = std::string{folder} + "/theory.tsv";
  EXPECT_EQ(RunBatch(shape + " --output " + file).status, 0);
  std::ifstream in{file, std::ios::binary};
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>{in}, {}), tsv.out);
  std::filesystem::remove_all(folder);

  double twoOrMore = 0, spinShares = 0, spinMean = -1;
  for (const auto& fields : Fields(tsv.out)) {
    if (fields[3] == "branches_by_radicals" && Number(fields[5]) >= 2) twoOrMore += Number(fields[1]);
    if (fields[3] == "molecules_by_unpaired") spinShares += Number(fields[1]);
    if (fields[3] == "unpaired_per_molecule") spinMean = Number(fields[1]);
  }
  EXPECT_GT(twoOrMore, 0);
  EXPECT_NEAR(spinShares, 100, 1e-10);
  EXPECT_GT(spinMean, 0);
  EXPECT_EQ(RunBatch(shape + " --format xml").status, 2);
}

TEST(TheoryCommands, BadInputEndsWithAMessageAndAStatus) {
  const FailureCase kCases[] = {
      {"theory: missing option", "theory --molecules 10000 --branches 2 --electrons 2.2", 2, "--units is missing"},
      {"theory: molecules below range", "theory --molecules 99 --branches 2 --units 2 --electrons 2.2", 2,
       "--molecules takes a whole number from 100 to 10000000"},
      {"theory: no samples to take", "theory --molecules 100 --branches 2 --units 2 --electrons 2.2 --samples 3", 2,
       "--samples"},
      {"theory: electrons not a number", "theory --molecules 100 --branches 2 --units 2 --electrons 2,2", 2,
       "'2,2' is not a valid floating-point number"},
      {"theory: more electrons than sites", "theory --molecules 100 --branches 2 --units 2 --electrons 4.1", 3,
       "TN_Rad must be less than TN_MV"},
      {"theory: negative electrons", "theory --molecules 100 --branches 2 --units 2 --electrons -1", 3, "negative"},
      {"compare: samples missing", "compare --molecules 100 --branches 2 --units 2 --electrons 2.2", 2,
       "--samples is missing"},
      {"compare: samples out of range", "compare --molecules 100 --branches 2 --units 2 --electrons 2.2 --samples 2", 2,
       "--samples takes a whole number from 3 to 1000"},
      {"compare: electrons not a number", "compare --molecules 100 --branches 2 --units 2 --electrons x --samples 3", 2,
       "'x' is not a valid floating-point number"},
      {"compare: more electrons than sites",
       "compare --molecules 100 --branches 2 --units 2 --electrons 4.1 --samples 3", 3,
       "TN_Rad must be less than TN_MV"},
  };
  ExpectFailures(kCases);
}

}  // namespace
