// SPDX-License-Identifier: GPL-3.0-or-later
// mvsim-batch sweep and merge as a user runs them: the same bytes whatever the jobs and the shards,
// points that are exactly the series of their TN_Rad, and every way the two commands refuse.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/NumberText.h"
#include "tests/cli/BatchSupport.h"

namespace mvsim {
namespace {

using testing::Outcome;
using testing::RunBatch;

// Runs the mvsim-batch program through RunBatch or StartBatch and checks its exit status, its
// one-line messages and the exact bytes it prints or writes. One unsharded sweep serves as the
// reference, and runs with other job counts, output files and merged shards must reproduce it.
// Single points are checked against the series, compare and theory commands, so a row must not
// depend on the sweep around it. Refusals are table-driven, and each must leave the output path as
// it was. The fixture gives each test its own folder, and the later steps of a test reuse the
// files that earlier ones left there.
std::string ReadBytes(const std::filesystem::path& file) {
  // Binary mode keeps line ends as they are, which the byte comparisons rely on. A file that
  // cannot be opened reads as an empty string, so a missing output shows up as a mismatch with the
  // expected text.
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Seven steps from 0 to 6 include both ends, so the points are 0, 1, .. 6. The last equals 2 x 3,
// the sites of one molecule, and is still accepted.
constexpr const char* kSweep =
    "sweep --molecules 1000 --branches 2 --units 3 --samples 3 --electrons-from 0 --electrons-to 6 --steps 7";

// A folder of its own for one test, removed afterwards.
class SweepCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run at the same time apart, and the test name does
    // so for tests within one program.
    folder_ =
        std::filesystem::temp_directory_path() / ("mvsim-sweep-" + std::to_string(::getpid()) + "-" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
  }
  // GoogleTest also calls this after a failed ASSERT has left the test body early, so the folder
  // goes away either way.
  void TearDown() override { std::filesystem::remove_all(folder_); }
  // Callers paste the result into argument strings without quotes, so a name should hold no space.
  std::string File(const std::string& name) const { return (folder_ / name).string(); }

  std::filesystem::path folder_;
};

TEST_F(SweepCommand, JobsAndEveryShardCountGiveTheSameBytes) {
  // The reference for the whole test. ASSERT stops here on failure, since comparing the other runs
  // with a failed one would say nothing.
  const Outcome alone = RunBatch(std::string{kSweep} + " --jobs 1");
  ASSERT_EQ(alone.status, 0) << alone.err;
  EXPECT_EQ(alone.err, "");
  ASSERT_EQ(alone.out.substr(0, alone.out.find('\n')),
            "electrons,species,mean_percent,sigma_percent,expected_percent,expected_sigma_percent,z,samples,molecules,"
            "branches,units,quantity,denominator,class,sem,seed,random_source,unit");
  // Per point: the 7 + 3 rows of the run table, then branches by 0 .. 3 radicals, molecules by 0 .. 2
  // unpaired spins and their mean, by 0 .. 2 radical pairs and their mean.
  EXPECT_EQ(std::count(alone.out.begin(), alone.out.end(), '\n'), 1 + 7 * (7 + 3 + 4 + 3 + 1 + 3 + 1));

  EXPECT_EQ(RunBatch(std::string{kSweep} + " --jobs 2").out, alone.out);
  ASSERT_EQ(RunBatch(std::string{kSweep} + " --output " + File("sweep.csv")).status, 0);
  EXPECT_EQ(ReadBytes(File("sweep.csv")), alone.out);

  // Seven points do not divide evenly by 2, 3, 4 or 5, so these shards hold unequal numbers of
  // points. One shard covers the case where the merge has only a single file to pass through.
  for (int count = 1; count <= 5; ++count) {
    SCOPED_TRACE(std::to_string(count) + " shards");
    std::string files;
    // Counting down hands the files to merge in reverse order, so merge has to restore the order
    // of the points itself.
    for (int index = count - 1; index >= 0; --index) {
      const std::string shard = File("part-" + std::to_string(index) + "-of-" + std::to_string(count) + ".csv");
      // Even shards run with one job and odd ones with two, so a merged file mixes both.
      const Outcome part = RunBatch(std::string{kSweep} + " --jobs " + std::to_string(1 + index % 2) + " --shard " +
                                    std::to_string(index) + "/" + std::to_string(count) + " --output " + shard);
      ASSERT_EQ(part.status, 0) << part.err;
      files += " " + shard;
    }
    const Outcome merged = RunBatch("merge" + files);
    EXPECT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(merged.err, "");
    EXPECT_EQ(merged.out, alone.out);
    ASSERT_EQ(RunBatch("merge" + files + " --output " + File("merged.csv")).status, 0);
    EXPECT_EQ(ReadBytes(File("merged.csv")), alone.out);
  }
}

// The CSV fields of one line.
std::vector<std::string> Fields(const std::string& line) { return mvsim::testing::SplitFields(line, ','); }

TEST_F(SweepCommand, EveryPointIsTheSeriesAndTheComparisonOfItsTnRad) {
  // Point by point, wherever the point stands in the sweep: `compare` prints the same line but for the
  // sweep's TN_Rad and shape, and the series report shows the mean and sigma of the run table's rows
  // cut to eight characters.
  const Outcome swept = RunBatch("sweep --molecules 10000 --branches 2 --units 2 --samples 3 --electrons 3.5,2.2");
  ASSERT_EQ(swept.status, 0) << swept.err;
  for (const char* electrons : {"2.2", "3.5"}) {
    SCOPED_TRACE(electrons);
    const Outcome series = RunBatch(std::string{"series --molecules 10000 --branches 2 --units 2 --samples 3 "
                                                "--electrons "} +
                                    electrons);
    ASSERT_EQ(series.status, 0) << series.err;
    const Outcome compared = RunBatch(std::string{"compare --molecules 10000 --branches 2 --units 2 --samples 3 "
                                                  "--electrons "} +
                                      electrons);
    ASSERT_EQ(compared.status, 0) << compared.err;
    int rows = 0, runTableRows = 0;
    // The leading LF ties the match to the first column and the comma ends the number, so 2.2
    // cannot match inside a longer text such as 12.2 or 2.25.
    for (std::size_t at = swept.out.find(std::string{"\n"} + electrons + ","); at != std::string::npos;
         at = swept.out.find(std::string{"\n"} + electrons + ",", at + 1)) {
      // The match starts at the LF before the row, hence the + 1 at the start and the - 1 in the
      // length. The LF that ends this row is left for the next search, which needs it as its own
      // start.
      const std::vector<std::string> fields = Fields(swept.out.substr(at + 1, swept.out.find('\n', at + 1) - at - 1));
      ASSERT_EQ(fields.size(), 18u);
      EXPECT_EQ(fields[7] + "," + fields[8] + "," + fields[9] + "," + fields[10], "3,10000,2,2");
      std::string full;
      // Left out are field 0, the TN_Rad, and fields 7 to 10, samples and shape, which compare
      // does not print. The other 13 are joined with TABs and closed with LF, so that the search
      // below matches a whole line and not part of one.
      for (const std::size_t i : {1, 2, 3, 4, 5, 6, 11, 12, 13, 14, 15, 16, 17}) {
        full += fields[i] + (i < 17 ? "\t" : "\n");
      }
      EXPECT_NE(compared.out.find("\n" + full), std::string::npos) << full;
      ++rows;
      // Only these two quantities appear in the run table; the rows by branch, spin and pair have
      // no counterpart in the series report.
      if (fields[11] != "molecules_by_radicals" && fields[11] != "sites_by_kind") continue;
      // The report keeps the statistics of its eight-character texts; the sweep's come from the exact
      // counts, so they agree to the eight characters' precision rather than bit for bit.
      ++runTableRows;
      // The last match is wanted because the statistics close the report. The report ends its
      // lines with CRLF, unlike the sweep.
      const std::size_t reportRow = series.out.rfind("\r\n" + fields[1] + "\t");  // the statistics, last
      ASSERT_NE(reportRow, std::string::npos) << fields[1];
      const std::vector<std::string> reported = mvsim::testing::SplitFields(
          series.out.substr(reportRow + 2, series.out.find("\r\n", reportRow + 2) - reportRow - 2), '\t');
      ASSERT_EQ(reported.size(), 3u);
      // The report holds label, mean, sigma, while the sweep has TN_Rad in front, so report column
      // 1 pairs with field 2 and column 2 with field 3.
      for (int column : {1, 2}) {
        const double exact = std::strtod(fields[column + 1].c_str(), nullptr);
        // The tolerance is relative above 1 and absolute below it. A mean of 37.0766666 cut to
        // 37.07666 is off by about 7e-6, well inside the 7.4e-4 allowed there.
        EXPECT_NEAR(std::strtod(reported[column].c_str(), nullptr), exact, 2e-5 * std::max(1.0, exact)) << fields[1];
      }
    }
    // Five species with 0 .. 4 radicals plus three kinds of site. The count also guards against
    // the loop finding no row and so checking nothing.
    EXPECT_EQ(runTableRows, 8);
    // Branches by 0 .. 2 radicals, molecules by 0 .. 2 spins, by 0 .. 2 pairs, and the two means.
    EXPECT_EQ(rows, 8 + 3 + 3 + 1 + 3 + 1);
  }
  // The default point against the known series of three runs and the exact theory.
  EXPECT_NE(swept.out.find("\n2.2,PtCl2bpy-(MV2+)4(MV+d)0,4.06,0.026457513110645908,4.0998732170"), std::string::npos);
  // The share is (4 - 2.2) / 4 = 45 percent in each run, so both sigmas are 0 and the z field
  // between the two commas stays empty.
  EXPECT_NE(swept.out.find("\n2.2,Non-reduced MV2+,45,0,45,0,,3,10000,2,2,sites_by_kind,sites,0,0,0,classic,percent\n"),
            std::string::npos);
}

// The theory alone at the largest size: no draw, so no site table, and every row of `theory` for
// each point with the Monte Carlo columns empty; its shards merge into the whole.
TEST_F(SweepCommand, ATheoryOnlySweepDrawsNothingAtAnySize) {
  // The same arguments stand below as a list for StartBatch; change both together, or the merged
  // shards will no longer equal the file. Four steps from 0 to 120 give the points 0, 40, 80 and
  // 120, the last being all 12 x 10 sites.
  const std::string sweep =
      "sweep --molecules 10000000 --branches 12 --units 10 --samples 0 --electrons-from 0 --electrons-to 120 "
      "--steps 4";
  const std::string file = File("theory.csv");
  // Started directly and not through RunBatch, because the process id is needed to read the memory
  // use of this one child.
  const pid_t child = mvsim::testing::StartBatch({"sweep", "--molecules", "10000000", "--branches", "12", "--units",
                                                  "10", "--samples", "0", "--electrons-from", "0", "--electrons-to",
                                                  "120", "--steps", "4", "--output", file});
  int status = 0;
  rusage usage{};
  // wait4 both reaps the child and fills in its resource usage. Linux counts ru_maxrss in
  // kilobytes, so the limit below is 64 MB; AddressSanitizer adds memory of its own, so such
  // builds skip that check.
  ASSERT_EQ(::wait4(child, &status, 0, &usage), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
#if !defined(__SANITIZE_ADDRESS__)
  // A series of this size holds a site table of at least 150 MB; the theory a few megabytes.
  EXPECT_LT(usage.ru_maxrss, 64 * 1024) << "kilobytes at the peak";
#endif
  const std::string swept = ReadBytes(file);
  std::size_t lines = 0;
  std::istringstream rows{swept.substr(swept.find('\n') + 1)};
  std::string line;
  std::string point;
  Outcome theory;
  std::size_t theoryAt = 0;
  while (std::getline(rows, line)) {
    const std::vector<std::string> fields = Fields(line);
    ASSERT_EQ(fields.size(), 18u) << line;
    // Rows of one point stand together, so theory runs once per point, on its first row. The empty
    // start value makes the first row trigger a run too.
    if (fields[0] != point) {
      point = fields[0];
      theory = RunBatch("theory --molecules 10000000 --branches 12 --units 10 --format csv --electrons " + point);
      ASSERT_EQ(theory.status, 0) << theory.err;
      theoryAt = theory.out.find('\n') + 1;
    }
    // Both outputs are walked in step, one theory line per sweep row, so a difference in row order
    // fails as well as one in the values.
    const std::size_t end = theory.out.find('\n', theoryAt);
    const std::vector<std::string> expected = Fields(theory.out.substr(theoryAt, end - theoryAt));
    theoryAt = end + 1;
    ASSERT_EQ(expected.size(), 7u);
    // species, expected, sigma, quantity, denominator, class, unit as `theory` prints them.
    EXPECT_EQ(fields[1] + fields[4] + fields[5] + fields[11] + fields[12] + fields[13] + fields[17],
              expected[0] + expected[1] + expected[2] + expected[3] + expected[4] + expected[5] + expected[6]);
    // No mean, sigma, z, sem, seed or source: nothing was drawn.
    for (const std::size_t i : {2, 3, 6, 14, 15, 16}) EXPECT_EQ(fields[i], "") << line;
    EXPECT_EQ(fields[7] + "," + fields[8] + "," + fields[9] + "," + fields[10], "0,10000000,12,10");
    ++lines;
  }
  // 4 points of 121 + 3 + 11 + 13 + 1 + 61 + 1 rows.
  EXPECT_EQ(lines, 4u * 211);
  // The first character of the shard text names the file, giving part0 and part1.
  for (const char* shard : {"0/2", "1/2"}) {
    ASSERT_EQ(RunBatch(sweep + " --shard " + shard + " --output " + File(std::string{"part"} + shard[0])).status, 0);
  }
  const Outcome merged = RunBatch("merge " + File("part1") + " " + File("part0"));
  EXPECT_EQ(merged.status, 0) << merged.err;
  EXPECT_EQ(merged.out, swept);
  // The classic source forced where it cannot reach the target, and where it would spread the
  // species too narrowly: no draw, so neither a refusal nor a warning.
  const Outcome classic = RunBatch(
      "sweep --molecules 10000000 --branches 12 --units 10 --samples 0 --electrons 120 --random-source classic");
  EXPECT_EQ(classic.status, 0);
  EXPECT_EQ(classic.err, "");
  // At 120 electrons no site is left unreduced, so the expected share and its sigma are 0, while
  // the columns that need draws are empty and not 0.
  EXPECT_NE(classic.out.find("\n120,Non-reduced MV2+,,,0,0,,0,10000000,12,10,sites_by_kind,sites,0,,,,percent\n"),
            std::string::npos);
}

TEST_F(SweepCommand, BadOptionsAndRefusedPointsEndWithAStatusAndWriteNothing) {
  struct Case {
    const char* name;
    const char* arguments;
    // 2 is for arguments that are missing, unreadable or out of range, 3 for a point that reads
    // well but that the model refuses.
    int status;
    const char* message;
  };
  // Each message is a fragment that must appear in the error text. In the refused range, 0 .. 5 in
  // six steps makes point 5 equal to 5, above the 2 x 2 = 4 sites, so one bad point refuses the
  // whole sweep although the earlier ones are valid.
  const Case kCases[] = {
      {"no points", "sweep --molecules 1000 --branches 2 --units 2 --samples 3", 2, "the points are missing"},
      {"list and range", "sweep --molecules 1000 --branches 2 --units 2 --samples 3 --electrons 1 --steps 3", 2,
       "not both"},
      {"no last point", "sweep --molecules 1000 --branches 2 --units 2 --samples 3 --electrons-from 0 --steps 3", 2,
       "--electrons-to is missing"},
      {"one step",
       "sweep --molecules 1000 --branches 2 --units 2 --samples 3 --electrons-from 0 --electrons-to 1 "
       "--steps 1",
       2, "--steps takes a whole number from 2 to 10000"},
      {"no samples", "sweep --molecules 1000 --branches 2 --units 2 --electrons 1", 2,
       "--samples is missing; --samples takes 0 (the theory alone) or a whole number from 3 to 1000"},
      {"too few samples", "sweep --molecules 1000 --branches 2 --units 2 --samples 2 --electrons 1", 2,
       "--samples takes 0 (the theory alone) or a whole number from 3 to 1000, not \"2\""},
      {"negative samples", "sweep --molecules 1000 --branches 2 --units 2 --samples -1 --electrons 1", 2, "not \"-1\""},
      {"a point above V x B of the theory alone",
       "sweep --molecules 1000 --branches 2 --units 2 --samples 0 "
       "--electrons 0,4.5",
       3, "TN_Rad 4.5 (point 1 of the points 0 .. 1): The number of radical should be less than the total"},
      {"no jobs", "sweep --molecules 1000 --branches 2 --units 2 --samples 3 --electrons 1 --jobs 0", 2,
       "--jobs takes a whole number from 1 to 1024"},
      {"shard past the count", "sweep --molecules 1000 --branches 2 --units 2 --samples 3 --electrons 1 --shard 4/4", 2,
       "--shard takes I/K"},
      {"shard of no shards", "sweep --molecules 1000 --branches 2 --units 2 --samples 3 --electrons 1 --shard 0/0", 2,
       "not \"0/0\""},
      {"shard not a fraction", "sweep --molecules 1000 --branches 2 --units 2 --samples 3 --electrons 1 --shard 1", 2,
       "--shard takes I/K"},
      {"point not a number", "sweep --molecules 1000 --branches 2 --units 2 --samples 3 --electrons '1,2;3'", 2,
       "'2;3' is not a valid floating-point number"},
      {"empty point", "sweep --molecules 1000 --branches 2 --units 2 --samples 3 --electrons 1,,3", 2,
       "'' is not a valid floating-point number"},
      {"range end not a number",
       "sweep --molecules 1000 --branches 2 --units 2 --samples 3 --electrons-from 0 "
       "--electrons-to four --steps 3",
       2, "'four' is not a valid floating-point number"},
      {"point above V x B",
       "sweep --molecules 1000 --branches 2 --units 2 --samples 3 --electrons-from 0 "
       "--electrons-to 5 --steps 6",
       3, "mvsim-batch: TN_Rad 5 (point 5 of the points 0 .. 5): The number of radical should be less than the total"},
      {"negative point", "sweep --molecules 1000 --branches 2 --units 2 --samples 3 --electrons 1,-1", 3,
       "TN_Rad -1 (point 1 of the points 0 .. 1): The number of radical cannot be negative"},
  };
  const std::string file = File("sweep.csv");
  {
    // A file with known content stands at the output path, so the loop can tell an untouched file
    // from one that was emptied or replaced.
    std::ofstream old(file, std::ios::binary);
    old << "old sweep";
  }
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    const Outcome outcome = RunBatch(std::string{row.arguments} + " --output " + file);
    EXPECT_EQ(outcome.status, row.status);
    EXPECT_EQ(outcome.out, "");
    EXPECT_NE(outcome.err.find(row.message), std::string::npos) << outcome.err;
    // The first LF must be the last character, which means one line. An empty text would pass
    // here, as both sides then equal npos, but the message check above fails on it.
    EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << "one line: " << outcome.err;
    EXPECT_EQ(ReadBytes(file), "old sweep");
  }
  // Only the old sweep.csv may remain, so a refused run must also clear away whatever it wrote
  // beside the output.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator{folder_}, {}), 1) << "no temporary file is left";

  // The arguments are valid and only the folder is absent, so status 4 comes from writing the
  // output; the folder is not created on demand.
  const Outcome unwritable = RunBatch(
      "sweep --molecules 1000 --branches 2 --units 2 --samples 3 --electrons 1 --output " + File("missing/sweep.csv"));
  EXPECT_EQ(unwritable.status, 4);
  EXPECT_NE(unwritable.err.find("missing/sweep.csv"), std::string::npos) << unwritable.err;
}

TEST_F(SweepCommand, MergeRefusesShardsThatDoNotMakeOneSweep) {
  const std::string sweep = "sweep --molecules 1000 --branches 2 --units 2 --samples 3 --electrons 0,1,2,3,4";
  // The three thirds make a complete set, and 0/2 shares point 0 with 0/3, which the overlap case
  // needs.
  for (const char* shard : {"0/3", "1/3", "2/3", "0/2"}) {
    // Characters 0 and 2 of the text are the index and the count, so 1/3 becomes part-13.csv.
    const std::string name = File(std::string{"part-"} + shard[0] + shard[2] + ".csv");
    ASSERT_EQ(RunBatch(sweep + " --shard " + shard + " --output " + name).status, 0);
  }
  // Shard 2/3 again, but with 2000 molecules: its points would complete the set, so the differing
  // molecules are the only reason to refuse it.
  ASSERT_EQ(RunBatch("sweep --molecules 2000 --branches 2 --units 2 --samples 3 --electrons 0,1,2,3,4 --shard 2/3 "
                     "--output " +
                     File("other.csv"))
                .status,
            0);
  ASSERT_EQ(RunBatch(sweep + " --output " + File("whole.csv")).status, 0);
  struct Case {
    const char* name;
    std::vector<std::string> files;
    int status;
    const char* message;
  };
  // With five points in three shards, 1/3 holds points 1 and 4, and the message for the incomplete
  // set must name both the points and the shard to run.
  const Case kCases[] = {
      {"a point in two files",
       {"part-03.csv", "part-13.csv", "part-23.csv", "part-02.csv"},
       2,
       "The shards overlap: point 0 (TN_Rad 0) is in both"},
      {"points in no file",
       {"part-03.csv", "part-23.csv"},
       2,
       "The shards leave out points 1 and 4 (TN_Rad 1 and 4); shard 1/3 computes them"},
      {"different sweeps",
       {"part-03.csv", "part-13.csv", "other.csv"},
       2,
       "are shards of different sweeps: molecules 1000 and 2000"},
      {"the unsharded file", {"whole.csv"}, 2, "is not a whole shard file of mvsim-batch sweep"},
      {"a file that is not there", {"part-03.csv", "nothing.csv"}, 2, "nothing.csv\". File not found"},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    std::string arguments = "merge";
    for (const std::string& name : row.files) arguments += " " + File(name);
    const Outcome outcome = RunBatch(arguments + " --output " + File("merged.csv"));
    EXPECT_EQ(outcome.status, row.status);
    EXPECT_NE(outcome.err.find(row.message), std::string::npos) << outcome.err;
    // Checked after each case, so no refusal may leave even a partial file; a leftover would also
    // fail the cases after it.
    EXPECT_FALSE(std::filesystem::exists(File("merged.csv")));
  }
  // With no files named, merge ends with the status for bad arguments instead of an empty result.
  EXPECT_EQ(RunBatch("merge").status, 2);
  // The three shards form a whole sweep, so the merge itself succeeds and the status can only come
  // from the output path.
  const Outcome unwritable = RunBatch("merge " + File("part-03.csv") + " " + File("part-13.csv") + " " +
                                      File("part-23.csv") + " --output " + File("missing/merged.csv"));
  EXPECT_EQ(unwritable.status, 4);
  EXPECT_NE(unwritable.err.find("missing/merged.csv"), std::string::npos) << unwritable.err;
}

// A plain TEST without the fixture, since help writes no files and needs no folder.
TEST(SweepHelp, ShowsTheSweepAndTheMerge) {
  const Outcome help = RunBatch("--help");
  EXPECT_NE(help.out.find("sweep"), std::string::npos);
  EXPECT_NE(help.out.find("merge"), std::string::npos);
  const Outcome sweep = RunBatch("sweep --help");
  EXPECT_EQ(sweep.status, 0);
  for (const char* option : {"--electrons-from", "--electrons-to", "--steps", "--jobs", "--shard", "--output"}) {
    EXPECT_NE(sweep.out.find(option), std::string::npos) << option;
  }
}

}  // namespace
}  // namespace mvsim
