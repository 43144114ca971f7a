// SPDX-License-Identifier: GPL-3.0-or-later
// The report and the "dirinfo" folder memory, on real files in temporary folders.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "core/MonteCarlo.h"
#include "files/FileSystem.h"
#include "files/Report.h"
#include "tests/core/TestSupport.h"
#include "tests/files/FileTestSupport.h"

namespace mvsim::files {
namespace {

namespace fs = std::filesystem;

using mvsim::testing::ReadAll;
using mvsim::testing::WriteAll;

// Each test runs in a fresh temporary folder that is the current directory, and leaves none behind.
class ReportFiles : public ::testing::Test {
 protected:
  // The order matters: the current folder is noted before it is changed, and it is set to "start"
  // last, because LoadSavedDirectory() takes the folder it is called in as the start folder, the
  // home of "dirinfo".
  void SetUp() override {
    previous_ = fs::current_path();
    // The process id and the test's name keep tests that run at the same time apart. An id can
    // come round again, so whatever an earlier run left under this name is removed first.
    root_ = fs::temp_directory_path() / ("mvsim-report-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "start");
    fs::create_directories(root_ / "results");
    fs::create_directories(root_ / "other");
    fs::current_path(root_ / "start");
  }
  void TearDown() override {
    // Back to the old folder before the tree goes. Otherwise the process would stand in a deleted
    // folder, and the next SetUp() would fail when it asks for the current path.
    fs::current_path(previous_);
    fs::remove_all(root_);
  }
  // A fresh program state after the start-up folder memory and one default series.
  SimulationState StartAndRunSeries(SimulationParameters parameters = {}) {
    SimulationState state;
    // Has to run while the wanted start folder is current, as SaveResults() later writes "dirinfo"
    // there. A test that changes folder or plants a "dirinfo" must mind whether it does so before
    // or after this call.
    LoadSavedDirectory(state);
    testing::RecordingView view;
    // Puts the results into the state for SaveResults() to write. The fresh state makes the series
    // repeatable: tests compare its report with fixed bytes.
    ApplyMonteCarlo(state, parameters, view);
    return state;
  }
  fs::path root_;
  fs::path previous_;
};

// Lines end in CR LF and columns are set apart by tabs. The means and sigmas are cut, not rounded,
// at eight characters: 89.6 / 3 = 29.866667 is written 29.86666. Sigma divides by the runs less
// one: 4.03, 4.08 and 4.07 have the mean 4.06 and squared deviations summing to 0.0014, and the
// root of 0.0014 / 2 is 0.0264575, written 0.026457. The site rows add up to 100 for each run, as
// in 45 + 24.775 + 30.225.
constexpr const char* kDefaultReport =
    "No. of molecules used in simulation = 10000\r\n"
    "No. of branches at the molecule =  2\r\n"
    "No. of viologen units per each branch = 2\r\n"
    "The net number of reduced site per molecule = 2.2\r\n"
    "The sampling number of Monte Carlo Simulation = 3\r\n"
    "\r\n\r\n\r\n"
    "\tRun #1\tRun #2\tRun #3\r\n"
    "PtCl2bpy-(MV2+)4(MV+d)0\t4.03\t4.08\t4.07\r\n"
    "PtCl2bpy-(MV2+)3(MV+d)1\t19.78\t19.51\t20.45\r\n"
    "PtCl2bpy-(MV2+)2(MV+d)2\t37.47\t37.43\t36.33\r\n"
    "PtCl2bpy-(MV2+)1(MV+d)3\t29.6\t30.29\t29.71\r\n"
    "PtCl2bpy-(MV2+)0(MV+d)4\t9.12\t8.69\t9.44\r\n"
    "Non-reduced MV2+\t45\t45\t45\r\n"
    "Monoradical MV+d\t24.775\t24.86\t24.715\r\n"
    "Diradical (MV+d)2 / 2\t30.225\t30.14\t30.285\r\n"
    "\r\n\r\n\r\n"
    "\tMean\tSigma\r\n"
    "PtCl2bpy-(MV2+)4(MV+d)0\t4.06\t0.026457\r\n"
    "PtCl2bpy-(MV2+)3(MV+d)1\t19.91333\t0.483976\r\n"
    "PtCl2bpy-(MV2+)2(MV+d)2\t37.07666\t0.646941\r\n"
    "PtCl2bpy-(MV2+)1(MV+d)3\t29.86666\t0.370720\r\n"
    "PtCl2bpy-(MV2+)0(MV+d)4\t9.083333\t0.376342\r\n"
    "Non-reduced MV2+\t45\t0\r\n"
    "Monoradical MV+d\t24.78333\t0.072858\r\n"
    "Diradical (MV+d)2 / 2\t30.21666\t0.072858\r\n"
    "\r\n\r\n\r\n";

TEST_F(ReportFiles, DefaultSeriesIsSavedByteForByteAndItsFolderRemembered) {
  SimulationState state = StartAndRunSeries();
  const fs::path report = root_ / "results" / "series.txt";
  SaveResults(state, report.string(), SimulationParameters{});
  EXPECT_EQ(ReadAll(report), kDefaultReport);
  // The whole file is one line: the folder, without a closing slash, and CR LF. Saving also moves
  // the process into the report's folder, which the next two checks show.
  EXPECT_EQ(ReadAll(root_ / "start" / "dirinfo"), (root_ / "results").string() + "\r\n");
  EXPECT_EQ(fs::current_path(), root_ / "results");
  EXPECT_EQ(state.SavedDirectory, (root_ / "results").string());
  // Nothing but the report and no temporary file is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "results"), fs::directory_iterator{}), 1);
}

TEST_F(ReportFiles, HeaderStatesTheSeriesNotTheFieldsAtSavingTime) {
  SimulationParameters series;
  series.TN_Rad = " 2.2";  // typed with a leading blank, written with it
  SimulationState state = StartAndRunSeries(series);
  SimulationParameters fieldsNow;
  // Values unlike those of the series, so a header taken from the parameters given at saving would
  // show 5, 7, 1 or 900.
  fieldsNow.shape.molecules = 5;
  fieldsNow.shape.branches = 7;
  fieldsNow.TN_Rad = "1";
  fieldsNow.SamplingPoints = 900;
  const fs::path report = root_ / "results" / "series.txt";
  SaveResults(state, report.string(), fieldsNow);
  const std::string bytes = ReadAll(report);
  // Takes the text up to the first empty line, which is the header without its last line end. The
  // two blanks before 2.2 are the report's own and the typed one.
  EXPECT_EQ(bytes.substr(0, bytes.find("\r\n\r\n")),
            "No. of molecules used in simulation = 10000\r\n"
            "No. of branches at the molecule =  2\r\n"
            "No. of viologen units per each branch = 2\r\n"
            "The net number of reduced site per molecule =  2.2\r\n"
            "The sampling number of Monte Carlo Simulation = 3");
}

TEST_F(ReportFiles, RelativeNameIsSavedInTheCurrentFolder) {
  SimulationState state = StartAndRunSeries();
  // Changed after the start-up, so the two folders differ: the relative name counts from the
  // folder current at saving, while the memory stays in "start".
  fs::current_path(root_ / "other");
  SaveResults(state, "relative.txt", SimulationParameters{});
  EXPECT_EQ(ReadAll(root_ / "other" / "relative.txt"), kDefaultReport);
  EXPECT_EQ(ReadAll(root_ / "start" / "dirinfo"), (root_ / "other").string() + "\r\n");
}

TEST_F(ReportFiles, SavingTwiceRemembersOnlyTheSecondFolder) {
  SimulationState state = StartAndRunSeries();
  SaveResults(state, (root_ / "results" / "a.txt").string(), SimulationParameters{});
  SaveResults(state, (root_ / "other" / "b.txt").string(), SimulationParameters{});
  // Equality of the whole content shows that the memory is replaced and not added to. The first
  // save had already moved the process into "results", so the second finds the memory by the
  // state's start folder and not by the current one.
  EXPECT_EQ(ReadAll(root_ / "start" / "dirinfo"), (root_ / "other").string() + "\r\n");
  EXPECT_FALSE(fs::exists(root_ / "results" / "dirinfo"));
  EXPECT_FALSE(fs::exists(root_ / "other" / "dirinfo"));
}

TEST_F(ReportFiles, ReportIsWrittenEvenWhenTheFolderMemoryCannotBe) {
  // A folder where the memory file should be makes writing it fail, as a read-only start folder does.
  fs::create_directories(root_ / "start" / "dirinfo");
  SimulationState state = StartAndRunSeries();
  const fs::path report = root_ / "results" / "series.txt";
  // The save does two things and here the second fails: the report is written, then the error
  // about the memory is thrown. A caller that gets an IoError can therefore not conclude that
  // there is no report.
  try {
    SaveResults(state, report.string(), SimulationParameters{});
    FAIL() << "the failed folder memory was not reported";
  } catch (const IoError& error) {
    EXPECT_NE(std::string{error.what()}.find((root_ / "start" / "dirinfo").string()), std::string::npos);
  }
  EXPECT_EQ(ReadAll(report), kDefaultReport);
}

TEST_F(ReportFiles, MemoryThatIsAFifoNeitherHoldsTheSaveUpNorStopsTheReport) {
  // Opening a FIFO for writing normally waits until someone opens it for reading, and here no one
  // does.
  ASSERT_EQ(::mkfifo((root_ / "start" / "dirinfo").c_str(), 0600), 0);
  SimulationState state = StartAndRunSeries();
  const fs::path report = root_ / "results" / "series.txt";
  // In a child with an alarm, so that a save that waits for a reader fails the test instead of
  // stopping it.
  const pid_t child = ::fork();
  // The child answers by its exit code: 0 for the expected message, 1 for no error and 2 for
  // another message. It leaves by _exit(), so it runs neither the rest of the tests nor
  // TearDown(), which would delete the folder that the parent still checks.
  if (child == 0) {
    ::alarm(20);
    try {
      SaveResults(state, report.string(), SimulationParameters{});
    } catch (const IoError& error) {
      ::_exit(std::string{error.what()}.ends_with("dirinfo\". Nothing reads from it") ? 0 : 2);
    }
    ::_exit(1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child killed by the alarm did not exit by itself, so WIFEXITED is false and the test fails.
  // The state and current folder that the child changed are its own; the parent sees the files
  // alone.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_EQ(ReadAll(report), kDefaultReport);
  // The FIFO must still be one: the save may not put a regular file in its place.
  EXPECT_EQ(fs::symlink_status(root_ / "start" / "dirinfo").type(), fs::file_type::fifo);
}

TEST_F(ReportFiles, FailedSaveRemembersNoFolder) {
  SimulationState state = StartAndRunSeries();
  SaveResults(state, (root_ / "results" / "series.txt").string(), SimulationParameters{});
  const std::string remembered = (root_ / "results").string() + "\r\n";
  ASSERT_EQ(ReadAll(root_ / "start" / "dirinfo"), remembered);
  // Two ways to fail: the report's folder does not exist, or the target itself is a folder. After
  // each one the memory file, the state and the current folder must be as the first, successful
  // save left them.
  for (const fs::path& failing : {root_ / "no such folder" / "series.txt", root_ / "other"}) {
    SCOPED_TRACE(failing.string());
    EXPECT_THROW(SaveResults(state, failing.string(), SimulationParameters{}), IoError);
    EXPECT_EQ(ReadAll(root_ / "start" / "dirinfo"), remembered);
    EXPECT_EQ(state.SavedDirectory, (root_ / "results").string());
    EXPECT_EQ(fs::current_path(), root_ / "results");
  }
}

TEST_F(ReportFiles, MemoryThatIsAFifoWhoseReaderNeverReadsDoesNotHoldTheSaveUp) {
  const fs::path memory = root_ / "start" / "dirinfo";
  ASSERT_EQ(::mkfifo(memory.c_str(), 0600), 0);
  // A reader that keeps the FIFO open and never reads, and a FIFO already full.
  const int reader = ::open(memory.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  const int filler = ::open(memory.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ASSERT_GE(filler, 0);
  const std::string block(4096, 'x');
  // Fills the FIFO until a write is refused. Both ends are non-blocking, so a full FIFO makes
  // write() return -1 and ends the loop instead of waiting.
  while (::write(filler, block.data(), block.size()) > 0) {
  }
  SimulationState state = StartAndRunSeries();
  const fs::path report = root_ / "results" / "series.txt";
  // In a child with an alarm, so that a save that waits for good fails the test instead of stopping it.
  const pid_t child = ::fork();
  // The child inherits both descriptors, as close-on-exec takes effect at an exec and not at a
  // fork. So the FIFO still has a reader and is full when the save reaches it. The exit codes are
  // those of the other FIFO test.
  if (child == 0) {
    ::alarm(20);
    try {
      SaveResults(state, report.string(), SimulationParameters{});
    } catch (const IoError& error) {
      ::_exit(std::string{error.what()}.ends_with("dirinfo\". Nothing reads from it") ? 0 : 2);
    }
    ::_exit(1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_EQ(ReadAll(report), kDefaultReport);
  ::close(filler);
  ::close(reader);
}

TEST_F(ReportFiles, APlantedMemoryLinkInASharedStartFolderIsNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a link that belongs to another user";
  // Another user's "dirinfo" link in a shared start folder (/tmp), pointing at a file of the user's.
  WriteAll(root_ / "mine.txt", "a file of the user's");
  const fs::path memory = root_ / "start" / "dirinfo";
  fs::create_symlink(root_ / "mine.txt", memory);
  // lchown() gives away the link itself, where chown() would follow it and change the owner of
  // mine.txt.
  ASSERT_EQ(::lchown(memory.c_str(), 65534, 65534), 0);
  // Mode 01777 lets everyone write and sets the sticky bit, as on /tmp. Together with the foreign
  // owner of the link this makes the case that the expected message describes.
  ASSERT_EQ(::chmod((root_ / "start").c_str(), 01777), 0);
  SimulationState state = StartAndRunSeries();
  const fs::path report = root_ / "results" / "series.txt";
  try {
    SaveResults(state, report.string(), SimulationParameters{});
    ADD_FAILURE() << "the link was followed";
  } catch (const IoError& error) {
    EXPECT_NE(std::string{error.what()}.find("another user's link in a shared folder"), std::string::npos)
        << error.what();
  }
  // Both must hold: the link's target keeps its content, and the refused memory does not cost the
  // user the report.
  EXPECT_EQ(ReadAll(root_ / "mine.txt"), "a file of the user's");
  EXPECT_EQ(ReadAll(report), kDefaultReport);
}

TEST_F(ReportFiles, FailedSaveKeepsThePreviousReport) {
  SimulationState state = StartAndRunSeries();
  const fs::path report = root_ / "results" / "series.txt";
  WriteAll(report, "the previous report");

  // A file size limit makes the write fail part-way, whoever runs the test.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit previous{};
  ::getrlimit(RLIMIT_FSIZE, &previous);
  // The soft limit alone is lowered and the hard one kept, so that a process without privileges
  // can raise it again below. The header by itself is longer than 200 bytes, so the write breaks
  // off inside the report.
  rlimit small = previous;
  small.rlim_cur = 200;
  ::setrlimit(RLIMIT_FSIZE, &small);
  // EXPECT and not ASSERT, so that a failure here still reaches the line that restores the limit
  // for the tests that follow.
  EXPECT_THROW(SaveResults(state, report.string(), SimulationParameters{}), IoError);
  ::setrlimit(RLIMIT_FSIZE, &previous);

  EXPECT_EQ(ReadAll(report), "the previous report");
  // One entry, the previous report: the broken-off write leaves no partial file beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "results"), fs::directory_iterator{}), 1);
}

TEST_F(ReportFiles, UnwritableTargetNamesTheFileAndTheKindOfFailure) {
  SimulationState state = StartAndRunSeries();
  const fs::path missing = root_ / "no such folder" / "series.txt";
  try {
    SaveResults(state, missing.string(), SimulationParameters{});
    FAIL() << "no error";
  } catch (const IoError& error) {
    EXPECT_EQ(std::string{error.what()}, "Cannot create file \"" + missing.string() + "\". File not found");
  }
  const fs::path folder = root_ / "results" / "a folder";
  fs::create_directories(folder);
  EXPECT_THROW(SaveResults(state, folder.string(), SimulationParameters{}), IoError);
  // The refused save must not have put a file in the folder's place.
  EXPECT_TRUE(fs::is_directory(folder));
}

struct MemoryCase {
  const char* name;
  std::string content;      // of "dirinfo" in the start folder; empty for no file
  const char* expectedCwd;  // "start", "other" or "results"
};

TEST_F(ReportFiles, StartUpReturnsToTheRememberedFolderOrStaysPut) {
  const std::string other = (root_ / "other").string();
  // The remembered folder is the first line with blanks and control characters trimmed from its
  // ends, whether it ends in CR LF or LF. A folder that is gone or an empty line leaves the
  // program where it started.
  const MemoryCase kCases[] = {
      {"no memory file", "", "start"},
      {"remembered folder", other + "\r\n", "other"},
      {"blanks and control characters around it", " \t" + other + " \r\n", "other"},
      {"only the first line counts", other + "\r\n" + (root_ / "results").string() + "\r\n", "other"},
      {"line feed only", other + "\n", "other"},
      {"folder that is gone", (root_ / "gone").string() + "\r\n", "start"},
      {"empty line", "\r\n", "start"},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    // An earlier row may have moved the process to "other", so each row goes back first; otherwise
    // that folder would be taken for the start folder and its missing "dirinfo" looked for.
    fs::current_path(root_ / "start");
    fs::remove(root_ / "start" / "dirinfo");
    if (!row.content.empty()) WriteAll(root_ / "start" / "dirinfo", row.content);
    SimulationState state;
    LoadSavedDirectory(state);
    EXPECT_EQ(state.StartDirectory, (root_ / "start").string());
    EXPECT_EQ(fs::current_path(), root_ / row.expectedCwd);
  }
}

struct UnusableMemoryCase {
  const char* name;
  // Builds the memory at the given path, since a FIFO, a link or a folder cannot be described by a
  // text as in the table above.
  std::function<void(const fs::path& memory)> make;
  const char* expectedCwd;
};

TEST_F(ReportFiles, StartUpReadsOnlyARegularMemoryFileAndNeverWaits) {
  const std::string other = (root_ / "other").string();
  // The overlong row names "other" followed by 5000 slashes. Extra slashes do not change which
  // folder a path means, but this one is longer than the 4096 bytes Linux allows. The last row
  // shows that a link as such is accepted: what counts is that it leads to a regular file.
  const UnusableMemoryCase kCases[] = {
      {"FIFO", [](const fs::path& memory) { ::mkfifo(memory.c_str(), 0600); }, "start"},
      {"link to an endless device", [](const fs::path& memory) { fs::create_symlink("/dev/zero", memory); }, "start"},
      {"folder", [](const fs::path& memory) { fs::create_directories(memory); }, "start"},
      {"first line longer than any folder name",
       [&](const fs::path& memory) { WriteAll(memory, other + std::string(5000, '/') + "\r\n"); }, "start"},
      {"link to a regular file",
       [&](const fs::path& memory) {
         WriteAll(root_ / "results" / "kept", other + "\r\n");
         fs::create_symlink(root_ / "results" / "kept", memory);
       },
       "other"},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    fs::current_path(root_ / "start");
    // remove_all() because a row may have left a folder. A link is removed itself and its target
    // stays, which matters after the row that links to /dev/zero.
    fs::remove_all(root_ / "start" / "dirinfo");
    row.make(root_ / "start" / "dirinfo");
    // In a child with an alarm, so that a start-up that waits or reads without end fails the test
    // instead of stopping it.
    const pid_t child = ::fork();
    // LoadSavedDirectory() moves the child alone, so the comparison of folders is made in the
    // child and handed over as the exit code.
    if (child == 0) {
      ::alarm(20);
      SimulationState state;
      LoadSavedDirectory(state);
      ::_exit(fs::current_path() == root_ / row.expectedCwd ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // An exit code of 1 means the wrong folder; a status that is no normal exit means that the
    // alarm or another signal ended the child.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }
}

TEST_F(ReportFiles, MemoryLivesInTheStartFolderWhereverTheProgramIs) {
  // Started from "other": the memory file goes there, not beside the program nor where the report is.
  fs::current_path(root_ / "other");
  SimulationState state;
  LoadSavedDirectory(state);
  testing::RecordingView view;
  ApplyMonteCarlo(state, SimulationParameters{}, view);
  SaveResults(state, (root_ / "results" / "r.txt").string(), SimulationParameters{});
  EXPECT_TRUE(fs::exists(root_ / "other" / "dirinfo"));
  EXPECT_FALSE(fs::exists(root_ / "start" / "dirinfo"));

  // The next start from there comes back to the results folder.
  fs::current_path(root_ / "other");
  // A new state stands for a new start of the program: all it can know of the earlier save is what
  // "dirinfo" in "other" says.
  SimulationState next;
  LoadSavedDirectory(next);
  EXPECT_EQ(fs::current_path(), root_ / "results");
}

}  // namespace
}  // namespace mvsim::files
