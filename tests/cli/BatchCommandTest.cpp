// SPDX-License-Identifier: GPL-3.0-or-later
// mvsim-batch as a user runs it: its output bytes, its exit codes and what it leaves on disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/BatchSupport.h"

// Runs the command-line program as a child process and checks its standard output, standard error,
// exit status and the files it leaves behind. Most tests pass one argument string to RunBatch,
// which goes through a shell, so redirections and further commands can follow the arguments. The
// signal and terminal tests start the child themselves, because they must act while it is still
// running. The statuses keep one meaning throughout: 2 for a bad command line, 3 for input the
// simulation refuses, 4 for output that cannot be written, 5 for missing memory. Tests that write
// files use names with the process id and remove them at the end. The environment declared here is
// handed on unchanged to posix_spawn.
extern "C" char** environ;

namespace {

using mvsim::testing::ExpectFailures;
using mvsim::testing::FailureCase;
using mvsim::testing::Outcome;
using mvsim::testing::RunBatch;

// These values give 10000 x 2 x 2 = 40000 sites, 4 per molecule, and 10000 x 2.2 = 22000
// electrons. The exact numbers expected in several tests rest on them, so changing one value means
// working out those texts anew.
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
  // The two tables describe the same 22000 electrons. In the first, 1978 x 1 + 3747 x 2 + 2960 x 3
  // + 912 x 4 = 22000; in the second, 9910 + 12090 = 22000, and the 18000 non-reduced sites fill
  // up the 40000. The first table's percentages refer to the molecules, the second's to the sites:
  // 9910 / 40000 is 24.775 %.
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
  // The search resumes two characters on, past the pair just found, so that each line end counts
  // once.
  for (std::size_t at = printed.out.find("\r\n"); at != std::string::npos; at = printed.out.find("\r\n", at + 2)) {
    ++lines;
  }
  // The lines are 5 of parameters, 3 empty, 1 of run headings, 8 of species, 3 empty, 1 of
  // statistics headings, 8 of species and 3 empty, which makes 32.
  EXPECT_EQ(lines, 32u);
  // The first line has 43 characters, and the 44th is the carriage return. Including it shows that
  // nothing follows the number 10000.
  EXPECT_EQ(printed.out.substr(0, 44), "No. of molecules used in simulation = 10000\r");
  EXPECT_NE(printed.out.find("\tMean\tSigma\r\nPtCl2bpy-(MV2+)4(MV+d)0\t4.06\t0.026457\r\n"), std::string::npos);

  const auto file = std::filesystem::temp_directory_path() / ("mvsim-series-" + std::to_string(::getpid()));
  const Outcome written = RunBatch(std::string{"series "} + kDefaults + " --samples 3 --output " + file.string());
  EXPECT_EQ(written.status, 0);
  // With --output the report goes to the file alone, and standard output must stay empty.
  EXPECT_EQ(written.out, "");
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  EXPECT_EQ(bytes.str(), printed.out);
  std::filesystem::remove(file);
  // The command must also leave no file of this name in the working directory.
  EXPECT_FALSE(std::filesystem::exists("dirinfo"));
}

// Shares that only an exponent can show: the eight-character texts keep their power of ten, in the
// branch table and its "sum" row, in the run columns and in the statistics of the report.
TEST(BatchCommand, ExponentTextsKeepTheirExponentWhenCutToEight) {
  // The target is 10000 x 0.0001 = 1 electron on 10000 x 12 x 10 = 1200000 sites. Its share is
  // 0.00008333... %, small enough to need an exponent.
  const Outcome analyzed = RunBatch("analyze --molecules 10000 --branches 12 --units 10 --electrons 0.0001");
  EXPECT_EQ(analyzed.status, 0);
  // The texts are cut, not rounded: 99.9999166... becomes 99.99991. The sum row adds the cut
  // shares, 99.99991 + 0.00008333 = 99.99999333, which is why it does not read 100.
  const std::string branchTable =
      "species\tcounts (#)\tabndnc (%)\n"
      "Non-reduced MV2+\t1199999\t99.99991\n"
      "Monoradical MV+d\t1\t8.333E-5\n"
      "Diradical (MV+d)2 / 2\t0\t0\n"
      "\t\t\n"
      "sum\t1200000\t99.99999333\n";
  // This must hold before the next line, where a shorter output would make the subtraction wrap
  // around and substr throw.
  ASSERT_GE(analyzed.out.size(), branchTable.size());
  EXPECT_EQ(analyzed.out.substr(analyzed.out.size() - branchTable.size()), branchTable);

  // The non-reduced share of 2.2001 is the same in every run but not exact in binary: its sigma is a
  // rounding remnant of 2.8E-15, never 2.78 percentage points.
  const Outcome series = RunBatch("series --molecules 10000 --branches 2 --units 2 --electrons 2.2001 --samples 3");
  EXPECT_EQ(series.status, 0);
  // The whole report is compared, so any change of layout, rounding or random sequence shows here.
  // For the first species the runs 4.03, 4.08 and 4.07 have the mean 4.06. Their squared
  // deviations add up to 0.0014; divided by 3 - 1 and rooted this gives 0.0264575, cut to
  // 0.026457. The mean 19.91666 of the second species is cut likewise, where rounding would give
  // 19.91667. The non-reduced share is (40000 - 22001) / 40000 = 44.9975 % in each run.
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

TEST(BatchCommand, BadInputEndsWithAMessageAndAStatus) {
  // Each row holds a name, the arguments, the expected status and a part of the message. Many
  // values lie just outside their range, such as 99 molecules where 100 is the least, or the seed
  // 4294967296, which is 2 to the power of 32. Status 3 marks values that are well formed but
  // impossible together: 4.1 electrons do not fit on the 2 x 2 = 4 sites of a molecule.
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
      {"unknown option", "reduce --molecules 100 --branches 2 --units 2 --electrons 2.2 --colour red", 2, "--colour"},
      {"electrons not a number", "reduce --molecules 100 --branches 2 --units 2 --electrons 2,2", 2,
       "'2,2' is not a valid floating-point number"},
      {"more electrons than sites", "analyze --molecules 100 --branches 2 --units 2 --electrons 4.1", 3,
       "TN_Rad must be less than TN_MV"},
      {"negative electrons", "reduce --molecules 100 --branches 2 --units 2 --electrons -1", 3, "negative"},
      {"unknown command", "frobnicate --molecules 100", 2,
       "unknown command 'frobnicate'; the commands are reduce, analyze, series, theory, compare, sweep, merge, fit and "
       "invert"},
      {"option without its value", "reduce --branches 2 --units 2 --electrons 2.2 --molecules", 2,
       "--molecules is missing its value; it takes a whole number from 100 to 10000000"},
      {"output without its value", "series --molecules 100 --branches 2 --units 2 --electrons 2.2 --samples 3 --output",
       2, "--output is missing its value"},
      {"seed not a number", "reduce --molecules 100 --branches 2 --units 2 --electrons 2.2 --seed x1", 2,
       "--seed takes a whole number from 0 to 4294967295, not \"x1\""},
      {"seed beyond 32 bits", "reduce --molecules 100 --branches 2 --units 2 --electrons 2.2 --seed 4294967296", 2,
       "--seed takes a whole number from 0 to 4294967295"},
      {"unknown random source", "analyze --molecules 100 --branches 2 --units 2 --electrons 2.2 --random-source lcg", 2,
       "--random-source takes auto, classic or philox, not \"lcg\""},
      {"random source on theory", "theory --molecules 100 --branches 2 --units 2 --electrons 2.2 --seed 1", 2,
       "--seed"},
      {"folder as output", "series --molecules 100 --branches 2 --units 2 --electrons 2.2 --samples 3 --output /tmp", 4,
       "Cannot create file \"/tmp\". It is a folder, not a file"},
  };
  ExpectFailures(kCases);
}

// The classic source is the default wherever it is faithful, and seed 0 is the program's own start:
// the bytes of today's commands stay. A seed starts either source elsewhere; the Philox source names
// itself in the report; forcing the classic source where it is not faithful warns and still runs.
TEST(BatchCommand, RandomSourcesAndSeeds) {
  const std::string analyze = std::string{"analyze "} + kDefaults;
  // This output, made without any random option, is the reference for the comparisons that follow.
  const std::string classic = RunBatch(analyze).out;
  EXPECT_EQ(RunBatch(analyze + " --random-source classic").out, classic);
  EXPECT_EQ(RunBatch(analyze + " --random-source auto --seed 0").out, classic);
  // Another seed must change the output; otherwise the equalities above would also hold for a
  // program that ignores the option.
  EXPECT_NE(RunBatch(analyze + " --seed 5").out, classic);

  const Outcome philox = RunBatch(analyze + " --random-source philox --seed 5");
  EXPECT_EQ(philox.status, 0);
  EXPECT_EQ(philox.err, "");
  EXPECT_NE(philox.out, classic);
  // The same source and seed must repeat the output byte for byte, while the next seed must not.
  EXPECT_EQ(RunBatch(analyze + " --random-source philox --seed 5").out, philox.out);
  EXPECT_NE(RunBatch(analyze + " --random-source philox --seed 6").out, philox.out);
  // The counts that depend on the target alone are the same whatever the source.
  EXPECT_EQ(philox.out.substr(0, philox.out.find("\n\n")), classic.substr(0, classic.find("\n\n")));

  const std::string series = std::string{"series "} + kDefaults + " --samples 3";
  const std::string classicReport = RunBatch(series).out;
  // The default report does not mention its random source, so its bytes stay the same as without
  // these options.
  EXPECT_EQ(classicReport.find("random source"), std::string::npos);
  const std::string philoxReport = RunBatch(series + " --random-source philox --seed 5").out;
  // The extra line stands directly after the sampling number and before the three empty lines, so
  // the rest of the layout only moves down by one line.
  const std::string header =
      "The sampling number of Monte Carlo Simulation = 3\r\n"
      "The random source of Monte Carlo Simulation = Philox4x64-10, seed 5\r\n\r\n\r\n\r\n";
  EXPECT_NE(philoxReport.find(header), std::string::npos) << philoxReport.substr(0, 400);

  // The size is 2000000 x 12 x 10 = 240 million sites, where the classic source must be forced.
  // The three results depend on the target alone and stay right, so the status is 0 and the
  // warning goes to standard error only.
  const Outcome narrow = RunBatch(
      "reduce --molecules 2000000 --branches 12 --units 10 --electrons 1 "
      "--random-source classic");
  EXPECT_EQ(narrow.status, 0);
  EXPECT_EQ(narrow.out, "2000000\n2000000\n1\n");
  EXPECT_NE(narrow.err.find("warning: at this size the classic random source spreads the species too narrowly"),
            std::string::npos)
      << narrow.err;
  // Without the forced source the same size must run silently, which shows that the automatic
  // choice avoids the classic source here.
  EXPECT_EQ(RunBatch("reduce --molecules 2000000 --branches 12 --units 10 --electrons 1").err, "");
  // The sweep covers two electron targets, yet its standard error must equal that of the single
  // reduction. The warning thus comes once for the sweep, not once per target.
  const Outcome sweep = RunBatch(
      "sweep --molecules 2000000 --branches 12 --units 10 --samples 3 --electrons 0,1 "
      "--random-source classic --jobs 1 --quiet");
  EXPECT_EQ(sweep.status, 0);
  EXPECT_EQ(sweep.err, narrow.err);
}

TEST(BatchCommand, FailedSeriesLeavesTheOutputFileAlone) {
  const auto folder = std::filesystem::temp_directory_path() / ("mvsim-batch-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const auto report = folder / "report.txt";
  {
    // The enclosing block closes the stream, so the old bytes are on disk before the first command
    // starts.
    std::ofstream old(report, std::ios::binary);
    old << "old report";
  }
  const std::string base = std::string{"series "} + kDefaults + " --output " + report.string();
  // The sample count is below the least value of 3, so the command line itself is refused.
  EXPECT_EQ(RunBatch(base + " --samples 1").status, 2);
  // Here the command line is well formed, but 9 electrons do not fit on 4 sites, so the simulation
  // refuses. Both kinds of failure must leave the old report as it was.
  EXPECT_EQ(RunBatch(std::string{"series --molecules 100 --branches 2 --units 2 --electrons 9 --samples 3 --output "} +
                     report.string())
                .status,
            3);
  std::ifstream in(report, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  EXPECT_EQ(bytes.str(), "old report");

  // The parameters are good this time. The failure comes from the folder "missing", which the
  // program must not create but report.
  const Outcome unwritable = RunBatch(std::string{"series "} + kDefaults + " --samples 3 --output " +
                                      (folder / "missing" / "report.txt").string());
  EXPECT_EQ(unwritable.status, 4);
  EXPECT_NE(unwritable.err.find("missing/report.txt"), std::string::npos) << unwritable.err;
  EXPECT_NE(unwritable.err.find("File not found"), std::string::npos) << unwritable.err;
  std::filesystem::remove_all(folder);
}

// A private folder for one test, removed with everything in it.
class ScratchFolder {
 public:
  // Must be called while a test runs, because the name comes from the current test. Two objects in
  // one test get the same path, and the second would empty the first one's folder; a loop
  // therefore creates one per pass and lets it go before the next.
  ScratchFolder() {
    path_ = std::filesystem::temp_directory_path() / ("mvsim-batch-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that broke off may have left a folder of this name, and its files would spoil the
    // checks on the folder's entries.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() { std::filesystem::remove_all(path_); }
  // A copy would share the path, and the first destructor would remove the folder under the other
  // object.
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Returns the bytes unchanged. A file that cannot be opened gives an empty string, so a comparison
// with an expected report then fails instead of throwing.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Replaces what the file held. The stream closes on return, so a command started afterwards sees
// all the bytes.
void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// The names in a folder, sorted.
std::vector<std::string> Entries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  // Hidden names are included, so a temporary file left behind is noticed too.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  // The directory gives its names in no fixed order. Expected lists must therefore be written in
  // sorted order as well.
  std::sort(names.begin(), names.end());
  return names;
}

// Keeps the shell from splitting or expanding a path. The path must not hold a single quote
// itself.
std::string Quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

struct OutputCase {
  const char* name;
  // Makes what stands at the name in `folder` and returns the name to give --output.
  std::function<std::filesystem::path(const std::filesystem::path& folder)> make;
  // The pointer is borrowed, so the text behind it must live as long as the case table.
  const char* report;                // the file where the report must be found, relative to the folder
  std::vector<std::string> entries;  // everything the folder holds afterwards
};

TEST(BatchCommand, ReportGoesWhereTheOutputNamePoints) {
  const std::string series = std::string{"series "} + kDefaults + " --samples 3";
  const std::string expected = RunBatch(series).out;
  // 255 bytes is the longest file name common Linux file systems allow. A temporary name made by
  // lengthening this one would no longer fit. The string is declared before the table because a
  // row keeps a pointer into it.
  const std::string longName(255, 'r');
  const OutputCase kCases[] = {
      {"symbolic link: the file it points to, the link stays",
       [](const std::filesystem::path& folder) {
         WriteFile(folder / "target.txt", "old report");
         // The relative target is resolved from the link's own folder. The entries expected
         // afterwards contain both names, and the report is read from the target.
         std::filesystem::create_symlink("target.txt", folder / "link.txt");
         return folder / "link.txt";
       },
       "target.txt",
       {"link.txt", "target.txt"}},
      {"hard links: both names get the report",
       [](const std::filesystem::path& folder) {
         WriteFile(folder / "a.txt", "old report");
         // The report is written through a.txt but read through b.txt. If a new file were renamed
         // over a.txt, b.txt would still hold the old text and the check would fail.
         std::filesystem::create_hard_link(folder / "a.txt", folder / "b.txt");
         return folder / "a.txt";
       },
       "b.txt",
       {"a.txt", "b.txt"}},
      {"255-byte name",
       [&](const std::filesystem::path& folder) { return folder / longName; },
       longName.c_str(),
       {longName}},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    ScratchFolder folder;
    const auto output = row.make(folder.Path());
    const Outcome outcome = RunBatch(series + " --output " + Quoted(output));
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(ReadFile(folder.Path() / row.report), expected);
    EXPECT_EQ(Entries(folder.Path()), row.entries);
  }

  // A FIFO gets the report straight through, and no file appears beside it.
  ScratchFolder folder;
  const auto fifo = folder.Path() / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The copy lies outside the scratch folder, so that the pipe must be the folder's only entry.
  const auto copy = std::filesystem::temp_directory_path() / ("mvsim-fifo-copy-" + std::to_string(::getpid()));
  // The leading --version finishes the command RunBatch begins, and the rest is free shell text.
  // The reader runs in the background because opening a pipe for writing blocks until someone
  // reads. The status is saved before "wait", which would overwrite it, and "wait" lets the reader
  // finish before the copy is compared.
  const Outcome outcome =
      RunBatch("--version >/dev/null; cat " + Quoted(fifo) + " > " + Quoted(copy) + " & " + MVSIM_BATCH + " " + series +
               " --output " + Quoted(fifo) + "; status=$?; wait; exit $status");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(ReadFile(copy), expected);
  EXPECT_EQ(Entries(folder.Path()), std::vector<std::string>{"pipe"});
  std::filesystem::remove(copy);
}

struct RefusedOutputCase {
  const char* name;
  std::function<std::filesystem::path(const std::filesystem::path& folder)> make;
  // The text that must follow directly after the quoted path and its full stop in the message.
  const char* reason;
};

TEST(BatchCommand, OutputThatCannotBeWrittenIsRefusedBeforeTheSeries) {
  // TN_Rad 9 would be refused by the simulation (status 3): status 4 shows that the output was
  // checked first.
  const std::string refusedSeries = "series --molecules 100 --branches 2 --units 2 --electrons 9 --samples 3";
  const RefusedOutputCase kCases[] = {
      {"read-only file, also for root",
       [](const std::filesystem::path& folder) {
         // The permission bits alone do not stop root from opening the file for writing, so the
         // refusal expected for root as well has to come from looking at the mode.
         WriteFile(folder / "kept.txt", "old report");
         ::chmod((folder / "kept.txt").c_str(), 0444);
         return folder / "kept.txt";
       },
       "The file is read-only"},
      {"folder", [](const std::filesystem::path& folder) { return folder; }, "It is a folder, not a file"},
      {"missing folder", [](const std::filesystem::path& folder) { return folder / "missing" / "r.txt"; },
       "File not found"},
      {"name of 256 bytes", [](const std::filesystem::path& folder) { return folder / std::string(256, 'r'); },
       "Invalid file name"},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    ScratchFolder folder;
    const auto output = row.make(folder.Path());
    const Outcome outcome = RunBatch(refusedSeries + " --output " + Quoted(output));
    EXPECT_EQ(outcome.status, 4);
    EXPECT_NE(outcome.err.find("\"" + output.string() + "\". " + row.reason), std::string::npos) << outcome.err;
    // Only the read-only row creates this file; the other rows have no old content to compare.
    if (std::filesystem::exists(folder.Path() / "kept.txt")) {
      EXPECT_EQ(ReadFile(folder.Path() / "kept.txt"), "old report");
    }
  }
}

// On Linux every write to /dev/full fails with "no space left". Buffered output may meet that
// error only when it is flushed, so a correct status requires the program to check the end of its
// output too.
TEST(BatchCommand, StandardOutputThatCannotBeWrittenEndsWithStatus4) {
  const std::string parameters = std::string{kDefaults} + " --samples 3";
  // Help and version are included because their texts go to standard output as well and must not
  // report success when they are lost.
  const std::string kCommands[] = {std::string{"reduce "} + kDefaults, std::string{"analyze "} + kDefaults,
                                   "series " + parameters, "--help", "--version"};
  for (const auto& command : kCommands) {
    SCOPED_TRACE(command);
    const Outcome outcome = RunBatch(command + " > /dev/full");
    EXPECT_EQ(outcome.status, 4);
    EXPECT_EQ(outcome.err, "mvsim-batch: Cannot write to standard output. Disk full\n");
  }
  // Opening the device succeeds and only the writing fails. The message must then name the file,
  // not standard output.
  const Outcome device = RunBatch("series " + parameters + " --output /dev/full");
  EXPECT_EQ(device.status, 4);
  EXPECT_EQ(device.err, "mvsim-batch: Cannot write file \"/dev/full\". Disk full\n");
}

struct MemoryCase {
  const char* name;
  const char* arguments;
  // The shell's "ulimit -v" counts in KiB, so the value is multiplied by 1024: 150 becomes 153600.
  // The limits are tuned to the size of the tables, and a change in the program's memory use may
  // call for new ones.
  int addressSpaceMiB;
  const char* message;
};

TEST(BatchCommand, WithoutMemoryTheRunEndsWithStatus5AndWritesNothing) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limits this test sets";
#else
  const MemoryCase kCases[] = {
      {"site table of the largest reduction", "reduce --molecules 10000000 --branches 12 --units 10 --electrons 60",
       150, "not enough memory for a site table of 10000000 molecules"},
      {"site table of the largest analysis", "analyze --molecules 10000000 --branches 12 --units 10 --electrons 60",
       150, "not enough memory for a site table of 10000000 molecules"},
      // The Philox source's series at this size leaves room for its table at 30 MiB and runs out in the
      // analysis; at 20 MiB the table itself does not fit.
      {"site table of a series written to a file",
       "series --molecules 1000000 --branches 12 --units 10 --electrons 60 --samples 3", 20,
       "not enough memory for a site table of 1000000 molecules"},
      {"series with hardly any memory",
       "series --molecules 1000000 --branches 12 --units 10 --electrons 60 --samples 3", 12, ""},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    ScratchFolder folder;
    const auto report = folder.Path() / "report.txt";
    // Only the series rows get an output file. For them the empty folder checked below proves that
    // neither a report nor a temporary file remains.
    const std::string arguments =
        std::string{row.arguments} +
        (std::string_view{row.arguments}.starts_with("series") ? " --output " + Quoted(report) : std::string{});
    // The limit is set by the shell for mvsim-batch alone.
    const Outcome outcome = RunBatch("--version >/dev/null; ulimit -v " + std::to_string(row.addressSpaceMiB * 1024) +
                                     "; " + MVSIM_BATCH + " " + arguments);
    EXPECT_EQ(outcome.status, 5) << outcome.err;
    EXPECT_EQ(outcome.out, "");
    EXPECT_TRUE(outcome.err.starts_with("mvsim-batch: ")) << outcome.err;
    EXPECT_NE(outcome.err.find(row.message), std::string::npos) << outcome.err;
    // The first line break must be the last character, so the message is exactly one line.
    EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << "one line: " << outcome.err;
    EXPECT_TRUE(Entries(folder.Path()).empty());
  }
#endif
}

// Starts mvsim-batch with the given arguments and every write to a regular file slowed down;
// standard output and standard error go to /dev/null.
pid_t StartWithSlowWrites(const std::vector<std::string>& arguments) {
  // The callback changes the environment and the standard streams of the process it runs in. It
  // therefore has to run in the child before the program is loaded; the preloaded library takes
  // effect only at that loading.
  return mvsim::testing::StartBatch(arguments, [] {
    ::setenv("LD_PRELOAD", MVSIM_SLOW_WRITES, 1);
    ::setenv("MVSIM_SLOW_WRITE_BYTES", "64", 1);
    ::setenv("MVSIM_SLOW_WRITE_MS", "40", 1);
    // The sanitizers' runtime wants to be loaded first; the preloaded library comes before it.
    ::setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
  });
}

// Waits up to ten seconds for `ready`, checking every 5 ms.
bool WaitFor(const std::function<bool()>& ready) {
  for (int i = 0; i < 2000; ++i) {
    // The condition is tested before the first pause, so one that already holds costs no time.
    // After the last attempt the result is false, and the caller has to check it.
    if (ready()) return true;
    ::usleep(5000);
  }
  return false;
}

struct SignalCase {
  const char* name;
  int signalNumber;
  bool hardLinked;  // the report is written in place, not through a temporary file
};

TEST(BatchCommand, SignalWhileTheReportIsWrittenLeavesNoTemporaryFile) {
  // An undisturbed run gives the bytes that the report written in place must have in full.
  const std::string expected = RunBatch(std::string{"series "} + kDefaults + " --samples 3").out;
  const SignalCase kCases[] = {
      {"SIGTERM, replacing the report", SIGTERM, false},
      {"SIGINT, replacing the report", SIGINT, false},
      {"SIGTERM, writing a hard-linked report in place", SIGTERM, true},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    ScratchFolder folder;
    const auto report = folder.Path() / "report.txt";
    WriteFile(report, "old report");
    // The second name makes replacement by renaming unsuitable, as it would part the two names.
    // This is what leads the program to write in place.
    if (row.hardLinked) std::filesystem::create_hard_link(report, folder.Path() / "other-name.txt");
    // The slowed writes stretch the short writing phase, so that the signal sent below arrives in
    // the middle of it.
    const pid_t child = StartWithSlowWrites({"series", "--molecules", "10000", "--branches", "2", "--units", "2",
                                             "--electrons", "2.2", "--samples", "3", "--output", report.string()});
    // Under way: the first new bytes in the report written in place, or a temporary file beside it.
    const bool writing = WaitFor([&] {
      // The old text begins with "old", so these letters appear only once the new report has begun
      // to overwrite it.
      if (row.hardLinked) return ReadFile(report).starts_with("No.");
      const auto names = Entries(folder.Path());
      // The temporary file is recognised by its leading dot, which the report's own name does not
      // have.
      return std::any_of(names.begin(), names.end(), [](const std::string& name) { return name.front() == '.'; });
    });
    // A failed expectation does not leave the test, so the child is still signalled and waited
    // for.
    EXPECT_TRUE(writing);
    ::kill(child, row.signalNumber);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The child must die from the signal itself, so that its parent sees the true cause. This
    // differs from a signal during the simulation, where the program exits with a status of its
    // own.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == row.signalNumber) << "status " << status;
    std::vector<std::string> names{"report.txt"};
    // Inserted at the front because Entries returns sorted names and "other-name.txt" comes before
    // "report.txt".
    if (row.hardLinked) names.insert(names.begin(), "other-name.txt");
    EXPECT_EQ(Entries(folder.Path()), names);
    // Replaced: the old report stays. In place: the write is finished before the signal ends it.
    EXPECT_EQ(ReadFile(report), row.hardLinked ? expected : "old report");
  }
}

TEST(BatchCommand, ProgressOnATerminalIsErasedBeforeTheResults) {
  // A pseudo-terminal makes the child see a real terminal on its output. O_NOCTTY keeps it from
  // becoming the controlling terminal of the test itself.
  const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  // Access must be granted and the lock released before the child can open the other side.
  ASSERT_EQ(::grantpt(terminal), 0);
  ASSERT_EQ(::unlockpt(terminal), 0);
  // ptsname returns a buffer that a later call may overwrite, so the name is copied before the
  // fork.
  const std::string side = ::ptsname(terminal);
  const pid_t child = ::fork();
  if (child == 0) {
    ::setsid();
    // Both output streams go to the same terminal, so the text read back shows the order of
    // progress and results as a user would see it.
    const int fd = ::open(side.c_str(), O_RDWR);
    ::dup2(fd, STDOUT_FILENO);
    ::dup2(fd, STDERR_FILENO);
    // Progress starts after a second of running; with the clock leaping a second at every reading,
    // the first run is already past it, however fast the series is.
    ::setenv("LD_PRELOAD", MVSIM_CLOCK_LEAPS, 1);
    ::setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
    ::execl(MVSIM_BATCH, MVSIM_BATCH, "series", "--molecules", "10000", "--branches", "2", "--units", "2",
            "--electrons", "2.2", "--samples", "5", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::string screen;
  std::array<char, 4096> buffer{};
  // Reading goes on until the child has closed its side; on Linux the read then fails, which ends
  // the loop as an end of file would. It comes before waitpid because a child with a full terminal
  // buffer would block and never end.
  ssize_t got = 0;
  while ((got = ::read(terminal, buffer.data(), buffer.size())) > 0) screen.append(buffer.data(), got);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(terminal);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The last progress text is the one that matters, since nothing may remain of it when the
  // results begin.
  const std::size_t lastProgress = screen.rfind("\rrun ");
  ASSERT_NE(lastProgress, std::string::npos) << "no progress shown";
  // Erasing means returning to the line start, writing 40 spaces over the text and returning
  // again. The search starts at the last progress text, so an earlier erasure does not count.
  const std::size_t erased = screen.find("\r" + std::string(40, ' ') + "\r", lastProgress);
  const std::size_t results = screen.find("No. of molecules");
  EXPECT_NE(erased, std::string::npos);
  EXPECT_LT(erased, results);
  EXPECT_GT(results, lastProgress);
}

TEST(BatchCommand, ASignalStopsTheSeriesAtItsNextCheckAndWritesNothing) {
  const auto folder = std::filesystem::temp_directory_path() / ("mvsim-batch-stop-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string report = (folder / "report.txt").string();
  const std::string out = (folder / "out.txt").string();
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    // A thousand runs over ten million molecules: many minutes, unless stopped.
    std::vector<std::string> words = {MVSIM_BATCH, "series",  "--molecules", "10000000",    "--branches",
                                      "2",         "--units", "2",           "--electrons", "2.2",
                                      "--samples", "1000",    "--output",    report};
    // The spawn call wants pointers to changeable characters. They point into the strings of
    // "words", which must not be changed or moved until the child has started.
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    // The argument list has to end with a null pointer.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // The file is truncated in each pass, so its size of 0 at the end speaks for the current
    // signal alone.
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t child = 0;
    // posix_spawn returns an error number instead of setting errno; 0 means that the child was
    // started.
    ASSERT_EQ(posix_spawn(&child, MVSIM_BATCH, &files, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&files);
    // Gives the child time to get past its start-up and into the simulation, so that the signal
    // meets a running series.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // Taken before the signal is sent, so the measured time covers the whole reaction up to the
    // child's end.
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(child, signal), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const auto stopMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent).count();
    ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal itself, not at a check";
    // The shell's convention for an end by signal: 130 for SIGINT, which is 2, and 143 for
    // SIGTERM, which is 15.
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
    // Well within one run, even on a busy machine.
    EXPECT_LT(stopMs, 3000);
    // The signal comes before any report is complete, so neither the output file nor standard
    // output may have received anything.
    EXPECT_FALSE(std::filesystem::exists(report));
    EXPECT_EQ(std::filesystem::file_size(out), 0u);
  }
  std::filesystem::remove_all(folder);
}

TEST(BatchCommand, VersionAndHelp) {
  const Outcome version = RunBatch("--version");
  EXPECT_EQ(version.status, 0);
  // The version is a string literal defined by the build and joined to its neighbours. The line
  // break after it makes sure that nothing follows the number.
  EXPECT_TRUE(version.out.starts_with("mvsim-batch " MVSIM_VERSION "\n")) << version.out;
  EXPECT_NE(version.out.find("\nLicense GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"),
            std::string::npos)
      << version.out;
  const Outcome help = RunBatch("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("series"), std::string::npos);
  // The help must explain status 5, which the test with little memory expects from the program.
  EXPECT_NE(help.out.find("5 not enough memory or another resource"), std::string::npos);
}

}  // namespace
