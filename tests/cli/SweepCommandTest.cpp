// SPDX-License-Identifier: GPL-3.0-or-later
// mvsim-batch sweep and merge as a user runs them: the same bytes whatever the jobs and the shards,
// points that are exactly the series of their TN_Rad, and every way the two commands refuse.
#include <gtest/gtest.h>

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

std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

constexpr const char* kSweep =
    "sweep --molecules 1000 --branches 2 --units 3 --samples 3 --electrons-from 0 --electrons-to 6 --steps 7";

// A folder of its own for one test, removed afterwards.
class SweepCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("mvsim-sweep-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string File(const std::string& name) const { return (folder_ / name).string(); }

  std::filesystem::path folder_;
};

TEST_F(SweepCommand, JobsAndEveryShardCountGiveTheSameBytes) {
  const Outcome alone = RunBatch(std::string{kSweep} + " --jobs 1");
  ASSERT_EQ(alone.status, 0) << alone.err;
  EXPECT_EQ(alone.err, "");
  ASSERT_EQ(alone.out.substr(0, alone.out.find('\n')),
            "electrons,species,mean_percent,sigma_percent,expected_percent,expected_sigma_percent,z,samples,molecules,"
            "branches,units");
  EXPECT_EQ(std::count(alone.out.begin(), alone.out.end(), '\n'), 1 + 7 * (6 + 4));

  EXPECT_EQ(RunBatch(std::string{kSweep} + " --jobs 2").out, alone.out);
  ASSERT_EQ(RunBatch(std::string{kSweep} + " --output " + File("sweep.csv")).status, 0);
  EXPECT_EQ(ReadBytes(File("sweep.csv")), alone.out);

  for (int count = 1; count <= 5; ++count) {
    SCOPED_TRACE(std::to_string(count) + " shards");
    std::string files;
    for (int index = count - 1; index >= 0; --index) {
      const std::string shard = File("part-" + std::to_string(index) + "-of-" + std::to_string(count) + ".csv");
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
  // Point by point, wherever the point stands in the sweep: `compare` prints the same full numbers,
  // and the series report shows the mean and sigma cut to eight characters.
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
    int rows = 0;
    for (std::size_t at = swept.out.find(std::string{"\n"} + electrons + ","); at != std::string::npos;
         at = swept.out.find(std::string{"\n"} + electrons + ",", at + 1)) {
      const std::vector<std::string> fields = Fields(swept.out.substr(at + 1, swept.out.find('\n', at + 1) - at - 1));
      ASSERT_EQ(fields.size(), 11u);
      // The report keeps the statistics of its eight-character texts; the sweep's come from the exact
      // counts, so they agree to the eight characters' precision rather than bit for bit.
      const std::size_t reportRow = series.out.rfind("\r\n" + fields[1] + "\t");  // the statistics, last
      ASSERT_NE(reportRow, std::string::npos) << fields[1];
      const std::vector<std::string> reported = mvsim::testing::SplitFields(
          series.out.substr(reportRow + 2, series.out.find("\r\n", reportRow + 2) - reportRow - 2), '\t');
      ASSERT_EQ(reported.size(), 3u);
      for (int column : {1, 2}) {
        const double exact = std::strtod(fields[column + 1].c_str(), nullptr);
        EXPECT_NEAR(std::strtod(reported[column].c_str(), nullptr), exact, 2e-5 * std::max(1.0, exact)) << fields[1];
      }
      const std::string full = fields[1] + "\t" + fields[2] + "\t" + fields[3] + "\t" + fields[4] + "\t" + fields[5] +
                               "\t" + fields[6] + "\t";
      EXPECT_NE(compared.out.find("\n" + full), std::string::npos) << full;
      ++rows;
    }
    EXPECT_EQ(rows, 8);
  }
  // The default point against the known series of three runs and the exact theory.
  EXPECT_NE(swept.out.find("\n2.2,PtCl2bpy-(MV2+)4(MV+d)0,4.06,0.026457513110645908,4.0998732170"), std::string::npos);
  EXPECT_NE(swept.out.find("\n2.2,Non-reduced MV2+,45,0,45,0,,3,10000,2,2\n"), std::string::npos);
}

TEST_F(SweepCommand, BadOptionsAndRefusedPointsEndWithAStatusAndWriteNothing) {
  struct Case {
    const char* name;
    const char* arguments;
    int status;
    const char* message;
  };
  const Case kCases[] = {
      {"no points", "sweep --molecules 1000 --branches 2 --units 2 --samples 3", 2, "the points are missing"},
      {"list and range", "sweep --molecules 1000 --branches 2 --units 2 --samples 3 --electrons 1 --steps 3", 2,
       "not both"},
      {"no last point", "sweep --molecules 1000 --branches 2 --units 2 --samples 3 --electrons-from 0 --steps 3", 2,
       "--electrons-to is missing"},
      {"one step", "sweep --molecules 1000 --branches 2 --units 2 --samples 3 --electrons-from 0 --electrons-to 1 "
                   "--steps 1", 2, "--steps takes a whole number from 2 to 10000"},
      {"no samples", "sweep --molecules 1000 --branches 2 --units 2 --electrons 1", 2, "--samples is missing"},
      {"no jobs", "sweep --molecules 1000 --branches 2 --units 2 --samples 3 --electrons 1 --jobs 0", 2,
       "--jobs takes a whole number from 1 to 1024"},
      {"shard past the count", "sweep --molecules 1000 --branches 2 --units 2 --samples 3 --electrons 1 --shard 4/4",
       2, "--shard takes I/K"},
      {"shard of no shards", "sweep --molecules 1000 --branches 2 --units 2 --samples 3 --electrons 1 --shard 0/0", 2,
       "not \"0/0\""},
      {"shard not a fraction", "sweep --molecules 1000 --branches 2 --units 2 --samples 3 --electrons 1 --shard 1",
       2, "--shard takes I/K"},
      {"point not a number", "sweep --molecules 1000 --branches 2 --units 2 --samples 3 --electrons '1,2;3'", 2,
       "'2;3' is not a valid floating-point number"},
      {"empty point", "sweep --molecules 1000 --branches 2 --units 2 --samples 3 --electrons 1,,3", 2,
       "'' is not a valid floating-point number"},
      {"range end not a number", "sweep --molecules 1000 --branches 2 --units 2 --samples 3 --electrons-from 0 "
                                 "--electrons-to four --steps 3", 2, "'four' is not a valid floating-point number"},
      {"point above V x B", "sweep --molecules 1000 --branches 2 --units 2 --samples 3 --electrons-from 0 "
                            "--electrons-to 5 --steps 6", 3,
       "mvsim-batch: TN_Rad 5 (point 5 of the points 0 .. 5): The number of radical should be less than the total"},
      {"negative point", "sweep --molecules 1000 --branches 2 --units 2 --samples 3 --electrons 1,-1", 3,
       "TN_Rad -1 (point 1 of the points 0 .. 1): The number of radical cannot be negative"},
  };
  const std::string file = File("sweep.csv");
  {
    std::ofstream old(file, std::ios::binary);
    old << "old sweep";
  }
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    const Outcome outcome = RunBatch(std::string{row.arguments} + " --output " + file);
    EXPECT_EQ(outcome.status, row.status);
    EXPECT_EQ(outcome.out, "");
    EXPECT_NE(outcome.err.find(row.message), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << "one line: " << outcome.err;
    EXPECT_EQ(ReadBytes(file), "old sweep");
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator{folder_}, {}), 1) << "no temporary file is left";

  const Outcome unwritable =
      RunBatch("sweep --molecules 1000 --branches 2 --units 2 --samples 3 --electrons 1 --output " +
               File("missing/sweep.csv"));
  EXPECT_EQ(unwritable.status, 4);
  EXPECT_NE(unwritable.err.find("missing/sweep.csv"), std::string::npos) << unwritable.err;
}

TEST_F(SweepCommand, MergeRefusesShardsThatDoNotMakeOneSweep) {
  const std::string sweep = "sweep --molecules 1000 --branches 2 --units 2 --samples 3 --electrons 0,1,2,3,4";
  for (const char* shard : {"0/3", "1/3", "2/3", "0/2"}) {
    const std::string name = File(std::string{"part-"} + shard[0] + shard[2] + ".csv");
    ASSERT_EQ(RunBatch(sweep + " --shard " + shard + " --output " + name).status, 0);
  }
  ASSERT_EQ(RunBatch("sweep --molecules 2000 --branches 2 --units 2 --samples 3 --electrons 0,1,2,3,4 --shard 2/3 "
                     "--output " + File("other.csv")).status, 0);
  ASSERT_EQ(RunBatch(sweep + " --output " + File("whole.csv")).status, 0);
  struct Case {
    const char* name;
    std::vector<std::string> files;
    int status;
    const char* message;
  };
  const Case kCases[] = {
      {"a point in two files", {"part-03.csv", "part-13.csv", "part-23.csv", "part-02.csv"}, 2,
       "The shards overlap: point 0 (TN_Rad 0) is in both"},
      {"points in no file", {"part-03.csv", "part-23.csv"}, 2,
       "The shards leave out points 1 and 4 (TN_Rad 1 and 4); shard 1/3 computes them"},
      {"different sweeps", {"part-03.csv", "part-13.csv", "other.csv"}, 2,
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
    EXPECT_FALSE(std::filesystem::exists(File("merged.csv")));
  }
  EXPECT_EQ(RunBatch("merge").status, 2);
  const Outcome unwritable = RunBatch("merge " + File("part-03.csv") + " " + File("part-13.csv") + " " +
                                      File("part-23.csv") + " --output " + File("missing/merged.csv"));
  EXPECT_EQ(unwritable.status, 4);
  EXPECT_NE(unwritable.err.find("missing/merged.csv"), std::string::npos) << unwritable.err;
}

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
