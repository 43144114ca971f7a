// SPDX-License-Identifier: GPL-3.0-or-later
// SIGINT, SIGTERM, SIGHUP and SIGQUIT end the windows as the user's closing them would: the program
// ends by returning from main (status 128 + the signal), the save dialog's throwaway settings
// folder is removed, "dirinfo" stays whole, and a report being written is finished with no temporary
// file left. During a long action, also with a box open that the action waits for, the action stops
// first and the state is put back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::vector<std::string> Entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

struct Probe {
  pid_t pid{-1};
  FILE* lines{nullptr};  // the probe's standard output
};

// Starts the probe in `start` with its own temporary folder; `slowWrites` preloads the library that
// slows every write to a regular file down.
Probe StartProbe(const fs::path& start, const fs::path& temporary, const std::string& saveTo, bool slowWrites) {
  int out[2];
  if (::pipe(out) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    ::dup2(out[1], STDOUT_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDERR_FILENO);
    if (::chdir(start.c_str()) != 0) ::_exit(127);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("TMPDIR", temporary.c_str(), 1);
    // Qt would otherwise make a runtime folder of its own in the temporary folder.
    const fs::path runtime = temporary.parent_path() / "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    if (slowWrites) {
      ::setenv("LD_PRELOAD", MVSIM_SLOW_WRITES, 1);
      ::setenv("MVSIM_SLOW_WRITE_BYTES", "32", 1);
      ::setenv("MVSIM_SLOW_WRITE_MS", "40", 1);
    }
    if (saveTo.empty()) {
      ::execl(MVSIM_SIGNAL_PROBE, MVSIM_SIGNAL_PROBE, static_cast<char*>(nullptr));
    } else {
      ::execl(MVSIM_SIGNAL_PROBE, MVSIM_SIGNAL_PROBE, saveTo.c_str(), static_cast<char*>(nullptr));
    }
    ::_exit(127);
  }
  ::close(out[1]);
  return {child, ::fdopen(out[0], "r")};
}

std::string NextLine(FILE* lines) {
  char buffer[256] = {};
  if (std::fgets(buffer, sizeof buffer, lines) == nullptr) return {};
  std::string line = buffer;
  if (!line.empty() && line.back() == '\n') line.pop_back();
  return line;
}

// Waits for the probe's end, at most a minute: a probe still running then is killed, and the test
// fails on its status. Its output stays open for the lines it printed last.
int WaitForEndOrKill(const Probe& probe) {
  int status = 0;
  for (int i = 0; i < 12000; ++i) {
    if (::waitpid(probe.pid, &status, WNOHANG) == probe.pid) return status;
    ::usleep(5000);
  }
  ::kill(probe.pid, SIGKILL);
  ::waitpid(probe.pid, &status, 0);
  return status;
}

int WaitForEnd(const Probe& probe) {
  int status = 0;
  ::waitpid(probe.pid, &status, 0);
  std::fclose(probe.lines);
  return status;
}

class CloseOnSignal : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("mvsim-signal-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    for (const char* folder : {"start", "results", "tmp"}) fs::create_directories(root_ / folder);
    std::ofstream(root_ / "start" / "dirinfo", std::ios::binary) << (root_ / "results").string() << "\r\n";
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST_F(CloseOnSignal, SignalWithTheSaveDialogOpenClosesEverythingAndTidiesUp) {
  const std::string memory = ReadFile(root_ / "start" / "dirinfo");
  for (const int signalNumber : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signalNumber == SIGTERM ? "SIGTERM" : "SIGINT");
    const Probe probe = StartProbe(root_ / "start", root_ / "tmp", "", false);
    ASSERT_NE(probe.pid, -1);
    ASSERT_EQ(NextLine(probe.lines), "dialog open");
    // The dialog keeps its settings in a throwaway folder while it is open.
    EXPECT_EQ(Entries(root_ / "tmp").size(), 1u);
    ::kill(probe.pid, signalNumber);
    const int status = WaitForEnd(probe);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal, not by closing: " << status;
    EXPECT_EQ(WEXITSTATUS(status), 128 + signalNumber);
    EXPECT_TRUE(Entries(root_ / "tmp").empty());
    EXPECT_EQ(ReadFile(root_ / "start" / "dirinfo"), memory);
    EXPECT_TRUE(Entries(root_ / "results").empty());
  }
}

TEST_F(CloseOnSignal, HangUpAndQuitCloseEverythingAndTidyUpAsTerminationDoes) {
  for (const int signalNumber : {SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(signalNumber == SIGHUP ? "SIGHUP" : "SIGQUIT");
    const Probe probe = StartProbe(root_ / "start", root_ / "tmp", "", false);
    ASSERT_NE(probe.pid, -1);
    ASSERT_EQ(NextLine(probe.lines), "dialog open");
    EXPECT_EQ(Entries(root_ / "tmp").size(), 1u);
    ::kill(probe.pid, signalNumber);
    const int status = WaitForEnd(probe);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal itself, not by closing: " << status;
    EXPECT_EQ(WEXITSTATUS(status), 128 + signalNumber);
    EXPECT_TRUE(Entries(root_ / "tmp").empty()) << "the dialog's settings folder is left behind";
  }
}

TEST_F(CloseOnSignal, SignalWhileTheReportIsWrittenFinishesItFirst) {
  const fs::path report = root_ / "results" / "series.txt";
  std::ofstream(report, std::ios::binary) << "old report";
  const Probe probe = StartProbe(root_ / "start", root_ / "tmp", report.string(), true);
  ASSERT_NE(probe.pid, -1);
  ASSERT_EQ(NextLine(probe.lines), "saving");
  // The signal comes while the temporary file of the report is being written.
  bool writing = false;
  for (int i = 0; i < 2000 && !writing; ++i) {
    for (const auto& name : Entries(root_ / "results")) writing = writing || name.front() == '.';
    if (!writing) ::usleep(5000);
  }
  EXPECT_TRUE(writing);
  ::kill(probe.pid, SIGTERM);
  const int status = WaitForEnd(probe);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal, not by closing: " << status;
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  EXPECT_EQ(Entries(root_ / "results"), std::vector<std::string>{"series.txt"});
  EXPECT_TRUE(ReadFile(report).starts_with("No. of molecules used in simulation = 10000\r\n"));
  EXPECT_TRUE(ReadFile(report).ends_with("\r\n\r\n\r\n"));
  EXPECT_EQ(ReadFile(root_ / "start" / "dirinfo"), (root_ / "results").string() + "\r\n");
}

// During an action the windows end as the user's closing them would: the action stops, the state
// is put back, every window closes, and the status is 128 + the signal. Also with a box open that
// the action waits for, once the progress dialog's delay has run out with the box still up.
TEST_F(CloseOnSignal, SignalDuringAnActionStopsItPutsTheStateBackAndEnds) {
  struct Case {
    const char* mode;
    const char* readyLine;
  };
  for (const Case& during : {Case{"--long-series", "dialog open"}, Case{"--refusal-box", "box open"}}) {
    for (const int signalNumber : {SIGTERM, SIGINT}) {
      SCOPED_TRACE(std::string{during.mode} + (signalNumber == SIGTERM ? " SIGTERM" : " SIGINT"));
      const Probe probe = StartProbe(root_ / "start", root_ / "tmp", during.mode, false);
      ASSERT_NE(probe.pid, -1);
      const std::string stateBefore = NextLine(probe.lines);
      ASSERT_TRUE(stateBefore.starts_with("state "));
      ASSERT_EQ(NextLine(probe.lines), during.readyLine);
      ::kill(probe.pid, signalNumber);
      const int status = WaitForEndOrKill(probe);
      const std::string stateAfter = NextLine(probe.lines);
      std::fclose(probe.lines);
      ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal, not by closing: " << status;
      EXPECT_EQ(WEXITSTATUS(status), 128 + signalNumber);
      EXPECT_EQ(stateAfter, stateBefore);
      EXPECT_TRUE(Entries(root_ / "tmp").empty());
    }
  }
}

}  // namespace
