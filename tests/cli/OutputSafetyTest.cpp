// SPDX-License-Identifier: GPL-3.0-or-later
// Nothing a user had is lost by mvsim-batch's output: names of open descriptors written as they are
// open, replaced files locked against a second run, in-place writes that leave a recovery copy,
// signals that end the program even while it waits on a pipe or a FIFO, and a merge that never
// writes over its own input.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/BatchSupport.h"

namespace mvsim {
namespace {

namespace fs = std::filesystem;
using testing::BlockedIn;
using testing::Outcome;
using testing::RunBatch;
using testing::StartBatch;
using testing::WaitFor;
using testing::WaitForEnd;

// Starts the real program on files, pipes and FIFOs in a scratch folder, then checks which bytes
// and which names are left. RunBatch serves where a shell line is enough; StartBatch serves where
// the test must act on a running child, which it first waits for with WaitFor or BlockedIn, then
// signals, then collects with WaitForEnd. The fixture keeps the series' report as printed on
// standard output, and a complete output file must equal it byte for byte. Slowed writes give the
// tests time to step in while a file is half written.
const std::vector<std::string> kSeries = {"series", "--molecules", "10000", "--branches", "2", "--units",
                                          "2",      "--electrons", "2.2",   "--samples",  "3"};
// The same run as kSeries in the form a shell takes. The two must stay equal, since files written
// by one are compared with the report printed by the other.
constexpr const char* kSeriesWords = "series --molecules 10000 --branches 2 --units 2 --electrons 2.2 --samples 3";

// A file that cannot be opened gives an empty string, so a wait that polls for the first new bytes
// simply goes on.
std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Truncates an existing file and keeps its inode, so hard links to it show the new bytes too.
void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// Sorted because a directory is listed in no set order. Names that begin with a dot are included,
// which is how a temporary file left behind is noticed.
std::vector<std::string> Entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// For command lines that go through the shell; a path with a single quote in it would break out of
// the quoting.
std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// The series' arguments writing to `output`.
std::vector<std::string> SeriesTo(const std::string& output) {
  std::vector<std::string> arguments = kSeries;
  arguments.insert(arguments.end(), {"--output", output});
  return arguments;
}

// In the child: standard output and standard error to /dev/null, no core file (SIGQUIT).
void Quietly() {
  const int null = ::open("/dev/null", O_WRONLY);
  ::dup2(null, STDOUT_FILENO);
  ::dup2(null, STDERR_FILENO);
  // Resource limits survive execv, so the limit set in the child holds for the program as well.
  const rlimit noCore{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
}

// In the child: every write to a regular file slowed down, so that the test can act during it.
void WithSlowWrites() {
  // The variables set after this call reach the program because execv passes on the child's
  // environment. AddressSanitizer's runtime stops a program that has another library preloaded
  // ahead of it unless its link order check is turned off.
  Quietly();
  ::setenv("LD_PRELOAD", MVSIM_SLOW_WRITES, 1);
  ::setenv("MVSIM_SLOW_WRITE_BYTES", "64", 1);
  ::setenv("MVSIM_SLOW_WRITE_MS", "40", 1);
  ::setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
}

// True only when the signal itself ended the process; catching it and leaving with an exit code
// does not count. WTERMSIG has a meaning only after WIFSIGNALED, so the order matters. A child
// that WaitForEnd had to kill shows SIGKILL and fails a check for another signal.
bool EndedBy(int status, int signalNumber) { return WIFSIGNALED(status) && WTERMSIG(status) == signalNumber; }

class OutputSafety : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep tests that run at the same time out of each other's
    // folders.
    folder_ = fs::temp_directory_path() / ("mvsim-safety-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A process id can come round again, so a folder left by a run that was cut short is cleared
    // first.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    // The reference for the tests below, which therefore rely on the series printing the same
    // bytes in each run.
    report_ = RunBatch(kSeriesWords).out;
    ASSERT_FALSE(report_.empty());
  }
  void TearDown() override { fs::remove_all(folder_); }
  fs::path folder_;
  std::string report_;
};

struct DescriptorCase {
  const char* name;
  // The shell words around the run; MVSIM stands for the series writing to the descriptor.
  std::string script;
  std::string expected;  // what the file "log" holds afterwards, or standard output when no log
};

TEST_F(OutputSafety, NamesOfOpenDescriptorsAreWrittenAsTheyAreOpen) {
  // In the case that writes to /dev/stderr, whatever else the program says there lands in the
  // compared text, so the run has to be quiet.
  const std::string run = std::string{MVSIM_BATCH} + " " + kSeriesWords + " --quiet --output ";
  const std::string log = Quoted(folder_ / "log");
  // RunBatch appends its own 2> to the end of the script, where it applies to the last command or
  // group; that is why `2>&1 | cat` still carries the report. In the deleted file's case
  // descriptor 4 is opened separately, so it reads from the start what descriptor 3 wrote,
  // although the name is gone.
  const DescriptorCase kCases[] = {
      {"appended to a log with >>", "echo HEADER > " + log + "; " + run + "/dev/stdout >> " + log,
       "HEADER\n" + report_},
      {"after other output of the same group", "{ echo HEADER; " + run + "/dev/stdout; echo FOOTER; } > " + log,
       "HEADER\n" + report_ + "FOOTER\n"},
      {"the shell's own >", run + "/proc/self/fd/1 > " + log, report_},
      {"another descriptor the shell opened", run + "/dev/fd/5 5>> " + log, report_},
      {"a pipe", run + "/dev/stdout | cat", report_},
      {"a pipe as standard error", run + "/dev/stderr 2>&1 | cat", report_},
      {"a file deleted since", "exec 3> " + log + " 4< " + log + "; rm " + log + "; " + run + "/dev/fd/3; cat <&4",
       report_},
  };
  for (const DescriptorCase& row : kCases) {
    SCOPED_TRACE(row.name);
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    // RunBatch begins its line with the program's name, so a harmless --version comes first and
    // the script follows as a command of its own. The status is that of the script's last command;
    // in the piped cases it is cat's.
    const Outcome outcome = RunBatch("--version > /dev/null; " + row.script);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    // The pipes and the deleted file leave no log, so there the report is looked for on standard
    // output.
    if (fs::exists(folder_ / "log")) {
      EXPECT_EQ(ReadBytes(folder_ / "log"), row.expected);
      EXPECT_EQ(Entries(folder_), std::vector<std::string>{"log"});
    } else {
      EXPECT_EQ(outcome.out, row.expected);
      EXPECT_TRUE(Entries(folder_).empty()) << "no file made for a descriptor";
    }
  }
  // A descriptor that is not open is found before the series, with the system's words.
  const Outcome closed = RunBatch(std::string{kSeriesWords} + " --output /dev/fd/7");
  // Status 4 stands for an output that cannot be written; the run refused by a lock below ends
  // with it too.
  EXPECT_EQ(closed.status, 4);
  EXPECT_EQ(closed.err, "mvsim-batch: Cannot write file \"/dev/fd/7\". Bad file descriptor\n");
  EXPECT_EQ(closed.out, "");
}

// Covers both ways of writing: a file with one name is replaced through a temporary file, one with
// a second hard link is written in place, as a replacement would leave the other name with the old
// bytes. Either way the second run must be turned away and the first must finish unharmed.
TEST_F(OutputSafety, ASecondRunIsRefusedWhileTheFirstWritesTheSameFile) {
  for (const bool hardLinked : {false, true}) {
    SCOPED_TRACE(hardLinked ? "written in place" : "replaced");
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    const fs::path report = folder_ / "report.txt";
    WriteBytes(report, "old report");
    if (hardLinked) fs::create_hard_link(report, folder_ / "other-name.txt");
    const pid_t first = StartBatch(SeriesTo(report.string()), WithSlowWrites);
    // Under way: its first new bytes in the file, or its temporary file beside it.
    EXPECT_TRUE(WaitFor([&] {
      // The old text does not begin with "No.", so these bytes show that the first run is already
      // writing.
      if (hardLinked) return ReadBytes(report).starts_with("No.");
      const auto names = Entries(folder_);
      return std::any_of(names.begin(), names.end(), [](const std::string& name) { return name.front() == '.'; });
    }));
    // Runs at full speed and ends while the slowed first run is still writing; started before the
    // wait above, it might take the lock itself.
    const Outcome second = RunBatch(std::string{kSeriesWords} + " --output " + Quoted(report));
    const int status = WaitForEnd(first);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(second.status, 4);
    EXPECT_EQ(second.err, "mvsim-batch: Cannot write file \"" + report.string() + "\". Another mvsim is writing it\n");
    EXPECT_EQ(ReadBytes(report), report_);
    std::vector<std::string> names{"report.txt"};
    // Put in front because Entries sorts its names; the exact list also shows that no temporary or
    // lock file stays.
    if (hardLinked) names.insert(names.begin(), "other-name.txt");
    EXPECT_EQ(Entries(folder_), names);
  }
}

struct InPlaceSignalCase {
  const char* name;
  int signalNumber;
  bool leavesCopy;  // killed outright: the old bytes stay in the recovery copy
};

TEST_F(OutputSafety, AnInPlaceWriteCutShortLeavesTheOldBytesInARecoveryCopy) {
  std::string old;
  // 890 bytes whose lines end in \r\n, so a copy that changed line ends would not compare equal.
  for (int i = 0; i < 20; ++i) old += "an old report line that must not be lost " + std::to_string(i) + "\r\n";
  // SIGKILL cannot be caught, so nothing can be tidied up after it and the copy must exist before
  // the first old byte is overwritten. The other two can be caught: the program completes the
  // file, removes the copy and then still ends by the signal.
  const InPlaceSignalCase kCases[] = {
      {"SIGKILL", SIGKILL, true},
      {"SIGHUP: the write is finished first", SIGHUP, false},
      {"SIGQUIT: the write is finished first", SIGQUIT, false},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    const fs::path report = folder_ / "report.txt";
    WriteBytes(report, old);
    // The second name is what makes the program write in place.
    fs::create_hard_link(report, folder_ / "other-name.txt");
    const pid_t child = StartBatch(SeriesTo(report.string()), WithSlowWrites);
    // The signal must arrive after overwriting has begun; earlier, the old report would still be
    // whole and the case would prove nothing.
    EXPECT_TRUE(WaitFor([&] { return ReadBytes(report).starts_with("No."); }));
    ::kill(child, row.signalNumber);
    const int status = WaitForEnd(child);
    EXPECT_TRUE(EndedBy(status, row.signalNumber)) << status;
    std::vector<std::string> names = Entries(folder_);
    if (row.leavesCopy) {
      // Stops here on another count, since names[2] is read below. "report.txt" sorts ahead of the
      // longer name that starts with it, so the copy comes last.
      ASSERT_EQ(names.size(), 3u);
      EXPECT_EQ(names[0], "other-name.txt");
      EXPECT_EQ(names[1], "report.txt");
      EXPECT_TRUE(names[2].starts_with("report.txt.old-")) << names[2];
      EXPECT_EQ(ReadBytes(folder_ / names[2]), old);
    } else {
      EXPECT_EQ(names, (std::vector<std::string>{"other-name.txt", "report.txt"}));
      EXPECT_EQ(ReadBytes(report), report_);
    }
  }
}

// While a file is being replaced the new bytes go to a temporary file, so a signal can drop them
// and leave the old report as it was.
TEST_F(OutputSafety, HangUpAndQuitWhileReplacingLeaveNoTemporaryFile) {
  for (const int signalNumber : {SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(signalNumber);
    const fs::path report = folder_ / "report.txt";
    WriteBytes(report, "old report");
    const pid_t child = StartBatch(SeriesTo(report.string()), WithSlowWrites);
    // Two names mean that the temporary file exists. The folder is not emptied between the
    // signals, so this relies on the check below having found report.txt alone.
    EXPECT_TRUE(WaitFor([&] { return Entries(folder_).size() == 2; }));
    ::kill(child, signalNumber);
    EXPECT_TRUE(EndedBy(WaitForEnd(child), signalNumber));
    EXPECT_EQ(Entries(folder_), std::vector<std::string>{"report.txt"});
    EXPECT_EQ(ReadBytes(report), "old report");
  }
}

TEST_F(OutputSafety, TheFirstSignalEndsARunThatWaitsOnAPipeOrAFifo) {
  // A pipe that is full and that nobody reads: the report's write waits for room for good.
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  // The kernel may round the size up and returns what it really set; the filler takes that number,
  // not 4096.
  const int room = ::fcntl(pipeEnds[1], F_SETPIPE_SZ, 4096);
  ASSERT_GT(room, 0);
  ::fcntl(pipeEnds[1], F_SETFL, O_NONBLOCK);
  const std::string filler(static_cast<std::size_t>(room), 'x');
  // The pipe does not block at this point, so a miscounted size gives a short write and a failed
  // check instead of a test that hangs.
  ASSERT_EQ(::write(pipeEnds[1], filler.data(), filler.size()), room);
  // Quietly comes first because it points standard output at /dev/null; called later, it would
  // undo the dup2 to the pipe. Non-blocking mode is shared by all copies of the descriptor and
  // must be cleared, or the child's write would fail at once instead of waiting.
  const pid_t writing = StartBatch(kSeries, [&] {
    Quietly();
    ::fcntl(pipeEnds[1], F_SETFL, 0);
    ::dup2(pipeEnds[1], STDOUT_FILENO);
  });
  ::close(pipeEnds[1]);
  // Signals only once the kernel shows the child waiting in write, so the test does not pass on a
  // signal that came before the wait.
  EXPECT_TRUE(WaitFor([&] { return BlockedIn(writing, SYS_write); }));
  ::kill(writing, SIGTERM);
  EXPECT_TRUE(EndedBy(WaitForEnd(writing), SIGTERM));
  ::close(pipeEnds[0]);

  // A FIFO with no reader as the output, and one with no writer as merge's shard: opening it waits.
  const fs::path fifo = folder_ / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO blocks until its other end is opened, so one child waits as a writer and the
  // other as a reader.
  const std::vector<std::string> kWaiting[] = {SeriesTo(fifo.string()), {"merge", fifo.string()}};
  for (const auto& arguments : kWaiting) {
    SCOPED_TRACE(arguments.front());
    for (const int signalNumber : {SIGTERM, SIGINT}) {
      const pid_t child = StartBatch(arguments, Quietly);
      EXPECT_TRUE(WaitFor([&] { return BlockedIn(child, SYS_openat); }));
      ::kill(child, signalNumber);
      EXPECT_TRUE(EndedBy(WaitForEnd(child), signalNumber)) << "signal " << signalNumber;
    }
  }
  // The FIFO is still there under its own name, and no temporary file was put beside it.
  EXPECT_EQ(Entries(folder_), std::vector<std::string>{"pipe"});
}

TEST_F(OutputSafety, MergeRefusesAnOutputThatIsOneOfItsShards) {
  const std::string sweep = "sweep --molecules 1000 --branches 2 --units 2 --samples 3 --electrons 0,1,2";
  std::vector<std::string> shards;
  for (const char* shard : {"0/2", "1/2"}) {
    // shard[0] is the digit before the slash, so the names are part0.csv and part1.csv.
    shards.push_back((folder_ / (std::string{"part"} + shard[0] + ".csv")).string());
    ASSERT_EQ(RunBatch(sweep + " --shard " + shard + " --output " + shards.back()).status, 0);
  }
  const std::string before = ReadBytes(shards[0]);
  // One file now has three names. Comparing paths would catch the first output below, but the link
  // and the hard link are found only by asking which file a name leads to.
  fs::create_symlink(shards[0], folder_ / "link.csv");
  fs::create_hard_link(shards[0], folder_ / "hard.csv");
  for (const char* output : {"part0.csv", "link.csv", "hard.csv"}) {
    SCOPED_TRACE(output);
    const Outcome outcome = RunBatch("merge " + shards[0] + " " + shards[1] + " --output " + Quoted(folder_ / output));
    EXPECT_EQ(outcome.status, 2);
    // The message gives the shard by the name it had on the command line, whichever name the
    // output used.
    EXPECT_NE(outcome.err.find("is the shard file \"" + shards[0] + "\""), std::string::npos) << outcome.err;
    EXPECT_EQ(ReadBytes(shards[0]), before);
  }
}

TEST_F(OutputSafety, MergeRefusesALineBeyondItsBoundAtOnce) {
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer reserves terabytes of address space for its shadow memory.
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limit this test sets";
#else
  // An endless line within 100 MiB of address space: refused as soon as it passes the bound.
  const Outcome zeros =
      RunBatch("--version > /dev/null; ulimit -v 102400; " + std::string{MVSIM_BATCH} + " merge /dev/zero");
  // /dev/zero holds no newline, so without a bound the line would grow until memory ran out. The
  // bound of 1048576 bytes is 1 MiB, far below the 100 MiB that ulimit sets for the shell and what
  // it starts.
  EXPECT_EQ(zeros.status, 2) << zeros.err;
  EXPECT_EQ(zeros.err,
            "mvsim-batch: \"/dev/zero\" is not a whole shard file of mvsim-batch sweep: line 1 is longer than "
            "1048576 bytes\n");
#endif
}

TEST(OutputMessages, SayWhatIsWrong) {
  // Each end fits an 80-bit long double, whose largest value is about 1.19e4932, but their
  // distance of 2e4932 does not.
  const testing::FailureCase kCases[] = {
      {"a span that overflows",
       "sweep --molecules 1000 --branches 2 --units 2 --samples 3 --electrons-from -1e4932 --electrons-to 1e4932 "
       "--steps 3",
       2, "--electrons-from -1e4932 and --electrons-to 1e4932 are too far apart"},
  };
  testing::ExpectFailures(kCases);
}

TEST(OutputMessages, ASweepWithoutMemorySuggestsFewerJobs) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limits this test sets";
#else
  // The limit of 30720 KiB is 30 MiB of address space, set after the --version run and so in force
  // for the sweep alone.
  const Outcome outcome = RunBatch("--version >/dev/null; ulimit -v 30720; " + std::string{MVSIM_BATCH} +
                                   " sweep --molecules 1000000 --branches 12 --units 10 --samples 3 --electrons 60,61 "
                                   "--jobs 2");
  EXPECT_EQ(outcome.status, 5) << outcome.err;
  // Also guards the next check: on an empty text find gives npos, which equals size() - 1 there.
  EXPECT_NE(outcome.err.find("--jobs"), std::string::npos) << outcome.err;
  EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << "one line: " << outcome.err;
#endif
}

}  // namespace
}  // namespace mvsim
