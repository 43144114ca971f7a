// mvsim-batch as a user runs it: its output bytes, its exit codes and what it leaves on disk.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/cli/BatchSupport.h"

namespace {

using mvsim::testing::Outcome;
using mvsim::testing::RunBatch;

constexpr const char* kDefaults = "--molecules 10000 --branches 2 --units 2 --electrons 2.2";

TEST(BatchCommand, ReducePrintsTheThreeTextsOfTheMainWindow) {
  const Outcome outcome = RunBatch(std::string{"reduce "} + kDefaults);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, "22000\n22000\n2.2\n");
  EXPECT_EQ(outcome.err, "");
}

TEST(BatchCommand, AnalyzePrintsBothSpeciesTables) {
  const Outcome outcome = RunBatch(std::string{"analyze "} + kDefaults);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out,
            "22000\n22000\n2.2\n"
            "\n"
            "chemical species\tcounts (#)\tabndnc (%)\n"
            "PtCl2bpy-(MV2+)4(MV+d)0\t403\t4.03\n"
            "PtCl2bpy-(MV2+)3(MV+d)1\t1978\t19.78\n"
            "PtCl2bpy-(MV2+)2(MV+d)2\t3747\t37.47\n"
            "PtCl2bpy-(MV2+)1(MV+d)3\t2960\t29.6\n"
            "PtCl2bpy-(MV2+)0(MV+d)4\t912\t9.12\n"
            "\t\t\n"
            "sum\t10000\t100\n"
            "\n"
            "species\tcounts (#)\tabndnc (%)\n"
            "Non-reduced MV2+\t18000\t45\n"
            "Monoradical MV+d\t9910\t24.775\n"
            "Diradical (MV+d)2 / 2\t12090\t30.225\n"
            "\t\t\n"
            "sum\t40000\t100\n");
}

TEST(BatchCommand, SeriesPrintsTheReportAndWritesTheSameBytesToAFile) {
  const Outcome printed = RunBatch(std::string{"series "} + kDefaults + " --samples 3");
  EXPECT_EQ(printed.status, 0);
  EXPECT_EQ(printed.err, "");
  std::size_t lines = 0;
  for (std::size_t at = printed.out.find("\r\n"); at != std::string::npos; at = printed.out.find("\r\n", at + 2)) {
    ++lines;
  }
  EXPECT_EQ(lines, 32u);
  EXPECT_EQ(printed.out.substr(0, 44), "No. of molecules used in simulation = 10000\r");
  EXPECT_NE(printed.out.find("\tMean\tSigma\r\nPtCl2bpy-(MV2+)4(MV+d)0\t4.06\t0.026457\r\n"), std::string::npos);

  const auto file = std::filesystem::temp_directory_path() / ("mvsim-series-" + std::to_string(::getpid()));
  const Outcome written = RunBatch(std::string{"series "} + kDefaults + " --samples 3 --output " + file.string());
  EXPECT_EQ(written.status, 0);
  EXPECT_EQ(written.out, "");
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  EXPECT_EQ(bytes.str(), printed.out);
  std::filesystem::remove(file);
  EXPECT_FALSE(std::filesystem::exists("dirinfo"));
}

// Shares that only an exponent can show: the eight-character texts keep their power of ten, in the
// branch table and its "sum" row, in the run columns and in the statistics of the report.
TEST(BatchCommand, ExponentTextsKeepTheirExponentWhenCutToEight) {
  const Outcome analyzed = RunBatch("analyze --molecules 10000 --branches 12 --units 10 --electrons 0.0001");
  EXPECT_EQ(analyzed.status, 0);
  const std::string branchTable =
      "species\tcounts (#)\tabndnc (%)\n"
      "Non-reduced MV2+\t1199999\t99.99991\n"
      "Monoradical MV+d\t1\t8.333E-5\n"
      "Diradical (MV+d)2 / 2\t0\t0\n"
      "\t\t\n"
      "sum\t1200000\t99.99999333\n";
  ASSERT_GE(analyzed.out.size(), branchTable.size());
  EXPECT_EQ(analyzed.out.substr(analyzed.out.size() - branchTable.size()), branchTable);

  // The non-reduced share of 2.2001 is the same in every run but not exact in binary: its sigma is a
  // rounding remnant of 2.8E-15, never 2.78 percentage points.
  const Outcome series = RunBatch("series --molecules 10000 --branches 2 --units 2 --electrons 2.2001 --samples 3");
  EXPECT_EQ(series.status, 0);
  EXPECT_EQ(series.out,
            "No. of molecules used in simulation = 10000\r\n"
            "No. of branches at the molecule =  2\r\n"
            "No. of viologen units per each branch = 2\r\n"
            "The net number of reduced site per molecule = 2.2001\r\n"
            "The sampling number of Monte Carlo Simulation = 3\r\n"
            "\r\n\r\n\r\n"
            "\tRun #1\tRun #2\tRun #3\r\n"
            "PtCl2bpy-(MV2+)4(MV+d)0\t4.03\t4.08\t4.07\r\n"
            "PtCl2bpy-(MV2+)3(MV+d)1\t19.78\t19.51\t20.46\r\n"
            "PtCl2bpy-(MV2+)2(MV+d)2\t37.46\t37.43\t36.31\r\n"
            "PtCl2bpy-(MV2+)1(MV+d)3\t29.61\t30.28\t29.71\r\n"
            "PtCl2bpy-(MV2+)0(MV+d)4\t9.12\t8.7\t9.45\r\n"
            "Non-reduced MV2+\t44.9975\t44.9975\t44.9975\r\n"
            "Monoradical MV+d\t24.7775\t24.8625\t24.7125\r\n"
            "Diradical (MV+d)2 / 2\t30.225\t30.14\t30.29\r\n"
            "\r\n\r\n\r\n"
            "\tMean\tSigma\r\n"
            "PtCl2bpy-(MV2+)4(MV+d)0\t4.06\t0.026457\r\n"
            "PtCl2bpy-(MV2+)3(MV+d)1\t19.91666\t0.489523\r\n"
            "PtCl2bpy-(MV2+)2(MV+d)2\t37.06666\t0.655464\r\n"
            "PtCl2bpy-(MV2+)1(MV+d)3\t29.86666\t0.361432\r\n"
            "PtCl2bpy-(MV2+)0(MV+d)4\t9.09\t0.375898\r\n"
            "Non-reduced MV2+\t44.9975\t2.78E-15\r\n"
            "Monoradical MV+d\t24.78416\t0.075221\r\n"
            "Diradical (MV+d)2 / 2\t30.21833\t0.075221\r\n"
            "\r\n\r\n\r\n");
}

struct FailureCase {
  const char* name;
  const char* arguments;
  int status;
  const char* message;  // a part of the one line on standard error
};

TEST(BatchCommand, BadInputEndsWithAMessageAndAStatus) {
  const FailureCase kCases[] = {
      {"no command", "", 2, "subcommand"},
      {"missing option", "reduce --molecules 10000 --branches 2 --electrons 2.2", 2,
       "--units is missing; --units takes a whole number from 2 to 10"},
      {"molecules below range", "reduce --molecules 99 --branches 2 --units 2 --electrons 2.2", 2,
       "--molecules takes a whole number from 100 to 10000000"},
      {"branches above range", "reduce --molecules 100 --branches 13 --units 2 --electrons 2.2", 2,
       "--branches takes a whole number from 1 to 12"},
      {"not an integer", "reduce --molecules 1e4 --branches 2 --units 2 --electrons 2.2", 2, "not \"1e4\""},
      {"samples out of range", "series --molecules 100 --branches 2 --units 2 --electrons 2.2 --samples 2", 2,
       "--samples takes a whole number from 3 to 1000"},
      {"unknown option", "reduce --molecules 100 --branches 2 --units 2 --electrons 2.2 --colour red", 2,
       "--colour"},
      {"electrons not a number", "reduce --molecules 100 --branches 2 --units 2 --electrons 2,2", 2,
       "'2,2' is not a valid floating-point number"},
      {"more electrons than sites", "analyze --molecules 100 --branches 2 --units 2 --electrons 4.1", 3,
       "TN_Rad must be less than TN_MV"},
      {"negative electrons", "reduce --molecules 100 --branches 2 --units 2 --electrons -1", 3, "negative"},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    const Outcome outcome = RunBatch(row.arguments);
    EXPECT_EQ(outcome.status, row.status);
    EXPECT_EQ(outcome.out, "");
    EXPECT_NE(outcome.err.find(row.message), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << "one line: " << outcome.err;
  }
}

TEST(BatchCommand, FailedSeriesLeavesTheOutputFileAlone) {
  const auto folder = std::filesystem::temp_directory_path() / ("mvsim-batch-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const auto report = folder / "report.txt";
  {
    std::ofstream old(report, std::ios::binary);
    old << "old report";
  }
  const std::string base = std::string{"series "} + kDefaults + " --output " + report.string();
  EXPECT_EQ(RunBatch(base + " --samples 1").status, 2);
  EXPECT_EQ(RunBatch(std::string{"series --molecules 100 --branches 2 --units 2 --electrons 9 --samples 3 --output "} +
                     report.string())
                .status,
            3);
  std::ifstream in(report, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  EXPECT_EQ(bytes.str(), "old report");

  const Outcome unwritable = RunBatch(std::string{"series "} + kDefaults + " --samples 3 --output " +
                                      (folder / "missing" / "report.txt").string());
  EXPECT_EQ(unwritable.status, 4);
  EXPECT_NE(unwritable.err.find("missing/report.txt"), std::string::npos) << unwritable.err;
  EXPECT_NE(unwritable.err.find("File not found"), std::string::npos) << unwritable.err;
  std::filesystem::remove_all(folder);
}

TEST(BatchCommand, VersionAndHelp) {
  const Outcome version = RunBatch("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_NE(version.out.find("mvsim-batch "), std::string::npos);
  const Outcome help = RunBatch("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("series"), std::string::npos);
}

}  // namespace
