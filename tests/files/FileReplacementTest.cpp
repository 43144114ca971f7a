// SPDX-License-Identifier: GPL-3.0-or-later
// ReplaceFile and CheckReplaceable on real files: links, FIFOs, devices, hard links, read-only
// files, long names, folders that refuse new files and owners that cannot be kept.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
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
#include <thread>

#include "files/FileReplacement.h"
#include "files/FileSystem.h"
#include "tests/files/FileTestSupport.h"

namespace mvsim::files {
namespace {

namespace fs = std::filesystem;

// Each test builds files in a scratch folder of its own, calls the checked functions by name and
// then looks at what is left: bytes, mode, inode, owner and names starting with a full stop. Most
// tests are tables, where a row's `make` sets the scene and a loop runs the same calls and checks
// on it. The fixture's `root_` is shared by the rows of a table, so the loops clear what one row
// made before the next begins. Some cases also change state of the whole process, such as the
// umask or the file size limit, and put it back before they go on.
constexpr const char* kReport = "No. of molecules used in simulation = 10000\r\n\r\n\r\n\r\n";

using mvsim::testing::ReadAll;
using mvsim::testing::WriteAll;

// Uses lstat, so a symbolic link is described itself and not the file it points to. The struct
// starts zeroed because the result of the call is not looked at.
struct stat StatOf(const fs::path& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return info;
}

// The umask can be read only by setting it, so it is set to 0 and put back at once. A file that
// another thread created between the two calls would get a mode without the mask.
mode_t CurrentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// The names in a folder that start with a full stop: the temporary files a replacement makes.
std::vector<std::string> TemporaryFilesIn(const fs::path& folder) {
  std::vector<std::string> names;
  // The iterator leaves out "." and "..", so a name with a leading full stop is a real entry. It
  // does not go into subfolders: a caller that wants those looked at has to pass them itself.
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.front() == '.') names.push_back(name);
  }
  return names;
}

// Runs `body` in a child process as an ordinary user: "nobody" when the tests run as root (as CI
// does), the current user otherwise. Returns the child's exit status, or -1 if it did not exit.
int AsOrdinaryUser(const std::function<int()>& body) {
  // The child has a copy of the memory but works on the same files. Its exit status is all that
  // comes back, so an expectation that fails inside `body` would not reach the parent's test
  // result; `body` has to report through its return value. The child leaves with _exit, which
  // skips the exit handlers and stdio buffers it inherited from the parent.
  const pid_t child = ::fork();
  if (child == 0) {
    // The user is changed last, because setting the groups needs the rights that setuid gives
    // away. If a step fails the child exits with 90, which keeps a failed setup apart from the 0
    // or 1 that a body returns.
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      ::_exit(90);
    }
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // WEXITSTATUS means something only after a normal exit; a child ended by a signal takes the -1
  // branch.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Gives each test an empty folder `root_` and removes it afterwards, even when a test has taken
// write permission away from folders inside it.
class FileReplacement : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep test programs that run at the same time out of each
    // other's folders.
    root_ = fs::temp_directory_path() / ("mvsim-replace-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // An earlier process with the same id may have left a folder behind; removing a path that does
    // not exist is no error.
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override {
    // Folders a case made unwritable are opened again so that everything can be removed.
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
      std::error_code ignored;
      // is_directory follows links, so without the second test the permissions of a folder that a
      // link points to would be changed, perhaps one outside `root_`. The iterator enters a folder
      // only on its next step, after the permissions here have been opened.
      if (entry.is_directory(ignored) && !entry.is_symlink(ignored)) {
        fs::permissions(entry.path(), fs::perms::owner_all, ignored);
      }
    }
    fs::remove_all(root_);
  }
  fs::path root_;
};

// One thing that can stand at the name to be written. `make` may return a link, while `check`
// looks at the file the link leads to.
struct ThroughCase {
  const char* name;
  // Makes what stands at the name and returns the name to write.
  std::function<fs::path(const fs::path& root)> make;
  // Checks what the write left, after the report's bytes were found where they belong.
  std::function<void(const fs::path& root)> check;
};

// Every row must pass the check ahead and the write, and leave no temporary file in `root_`. The
// rows differ in whether the name itself, a link's target or the existing inode receives the
// bytes.
TEST_F(FileReplacement, WritesThroughWhatStandsAtTheName) {
  // 255 bytes is the longest name that common Linux file systems take, so a temporary name made by
  // adding to this one would not fit. The lambdas capture the string by reference, so it must
  // outlive the table.
  const std::string longName(255, 'n');
  const ThroughCase kCases[] = {
      {"new file: created with the umask's mode", [](const fs::path& root) { return root / "new.txt"; },
       [](const fs::path& root) {
         EXPECT_EQ(ReadAll(root / "new.txt"), kReport);
         // With a umask of 022 this expects 0666 & ~022 = 0644. A temporary file made with a
         // private mode such as 0600 and simply renamed would fail here.
         EXPECT_EQ(StatOf(root / "new.txt").st_mode & 07777, 0666u & ~CurrentUmask());
       }},
      {"existing file: replaced, its mode kept",
       [](const fs::path& root) {
         WriteAll(root / "kept.txt", "old report");
         ::chmod((root / "kept.txt").c_str(), 0640);
         return root / "kept.txt";
       },
       [](const fs::path& root) {
         EXPECT_EQ(ReadAll(root / "kept.txt"), kReport);
         EXPECT_EQ(StatOf(root / "kept.txt").st_mode & 07777, 0640u);
       }},
      {"symbolic link: the file it points to is replaced, the link stays",
       [](const fs::path& root) {
         WriteAll(root / "target.txt", "old report");
         fs::create_symlink("target.txt", root / "link.txt");
         return root / "link.txt";
       },
       [](const fs::path& root) {
         EXPECT_TRUE(fs::is_symlink(root / "link.txt"));
         EXPECT_EQ(ReadAll(root / "target.txt"), kReport);
       }},
      {"chain of links to a file not there yet: the file is made where the last link points",
       [](const fs::path& root) {
         fs::create_directories(root / "reports");
         fs::create_symlink("reports/second", root / "first");
         // A relative target counts from the folder that holds the link. `first` leads to
         // reports/second, whose "made.txt" therefore means reports/made.txt and not made.txt in
         // `root_`.
         fs::create_symlink("made.txt", root / "reports" / "second");
         return root / "first";
       },
       [](const fs::path& root) {
         EXPECT_TRUE(fs::is_symlink(root / "first"));
         EXPECT_TRUE(fs::is_symlink(root / "reports" / "second"));
         EXPECT_EQ(ReadAll(root / "reports" / "made.txt"), kReport);
         // The loop below looks for leftovers in `root_` alone, so the folder where this file is
         // really made is checked here.
         EXPECT_TRUE(TemporaryFilesIn(root / "reports").empty());
       }},
      {"hard links: written in place, every name sees the new report",
       [](const fs::path& root) {
         // The old text is longer than the report's 51 bytes, so a write in place that did not cut
         // the file to its new length would leave a tail and fail the comparison.
         WriteAll(root / "a.txt", "an old report that is longer than the new one ....................");
         fs::create_hard_link(root / "a.txt", root / "b.txt");
         return root / "a.txt";
       },
       [](const fs::path& root) {
         EXPECT_EQ(ReadAll(root / "b.txt"), kReport);
         // Renaming a new file over a.txt would give it another inode and leave b.txt with the old
         // report. The same inode and a link count of 2 show that the names still belong together.
         EXPECT_EQ(StatOf(root / "a.txt").st_ino, StatOf(root / "b.txt").st_ino);
         EXPECT_EQ(StatOf(root / "a.txt").st_nlink, 2u);
       }},
      {"new file with a 255-byte name", [&](const fs::path& root) { return root / longName; },
       [&](const fs::path& root) { EXPECT_EQ(ReadAll(root / longName), kReport); }},
      {"existing file with a 255-byte name",
       [&](const fs::path& root) {
         WriteAll(root / longName, "old report");
         return root / longName;
       },
       [&](const fs::path& root) { EXPECT_EQ(ReadAll(root / longName), kReport); }},
      {"character device: written straight through", [](const fs::path&) { return fs::path{"/dev/null"}; },
       [](const fs::path&) { EXPECT_TRUE(S_ISCHR(StatOf("/dev/null").st_mode)); }},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    // Begins each row with an empty folder, so that neither files nor leftovers of the row before
    // can affect it.
    fs::remove_all(root_);
    fs::create_directories(root_);
    const fs::path name = row.make(root_);
    EXPECT_NO_THROW(CheckReplaceable(name.string()));
    EXPECT_NO_THROW(ReplaceFile(name.string(), kReport));
    row.check(root_);
    EXPECT_TRUE(TemporaryFilesIn(root_).empty());
  }
}

TEST_F(FileReplacement, FifoIsWrittenStraightThroughWithoutATemporaryFile) {
  const fs::path fifo = root_ / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  // Opening a FIFO normally waits until the other end is opened too, so the reader needs a thread
  // of its own, started before the write. ReadAll returns when the writer closes its end.
  std::thread reader([&] { received = ReadAll(fifo); });
  // Checking never opens the FIFO, so it does not wait for the reader either.
  EXPECT_NO_THROW(CheckReplaceable(fifo.string()));
  EXPECT_NO_THROW(ReplaceFile(fifo.string(), kReport));
  // `received` belongs to the reader thread until the join; comparing it earlier would be a data
  // race.
  reader.join();
  EXPECT_EQ(received, kReport);
  // A rename over the name would have left a regular file here.
  EXPECT_TRUE(S_ISFIFO(StatOf(fifo).st_mode));
  EXPECT_TRUE(TemporaryFilesIn(root_).empty());
}

// One name that ReplaceFile must refuse with an IoError, and the words expected for it.
struct RefusalCase {
  const char* name;
  std::function<fs::path(const fs::path& root)> make;
  const char* reason;  // what follows the quoted name in the message
  bool checkedAhead;   // whether CheckReplaceable already refuses it
};

TEST_F(FileReplacement, RefusesWithTheNameAndTheReason) {
  // The 256-byte name is one byte over the usual limit, and a leads to b and back to a, so
  // following the links never ends at a file. /dev/full opens normally and fails only when written
  // to, which is why that row alone is not refused ahead.
  const RefusalCase kCases[] = {
      {"read-only file, for root too",
       [](const fs::path& root) {
         WriteAll(root / "kept.txt", "old report");
         ::chmod((root / "kept.txt").c_str(), 0444);
         return root / "kept.txt";
       },
       "The file is read-only", true},
      {"link to a read-only file",
       [](const fs::path& root) {
         WriteAll(root / "kept.txt", "old report");
         ::chmod((root / "kept.txt").c_str(), 0444);
         fs::create_symlink("kept.txt", root / "link.txt");
         return root / "link.txt";
       },
       "The file is read-only", true},
      {"folder", [](const fs::path& root) { return root; }, "It is a folder, not a file", true},
      {"missing folder", [](const fs::path& root) { return root / "missing" / "report.txt"; }, "File not found", true},
      {"name of 256 bytes", [](const fs::path& root) { return root / std::string(256, 'n'); }, "Invalid file name",
       true},
      {"links in a circle",
       [](const fs::path& root) {
         fs::create_symlink("b", root / "a");
         fs::create_symlink("a", root / "b");
         return root / "a";
       },
       "Invalid file name", true},
      {"full device", [](const fs::path&) { return fs::path{"/dev/full"}; }, "Disk full", false},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    fs::remove_all(root_);
    fs::create_directories(root_);
    const fs::path name = row.make(root_);
    // The message must quote the name as the caller gave it: for the link row that is link.txt,
    // not kept.txt. Searching for this part leaves the words in front of the name open.
    const std::string expected = "\"" + name.string() + "\". " + row.reason;
    if (row.checkedAhead) {
      try {
        CheckReplaceable(name.string());
        ADD_FAILURE() << "not refused ahead";
      } catch (const IoError& error) {
        EXPECT_NE(std::string{error.what()}.find(expected), std::string::npos) << error.what();
      }
    }
    try {
      ReplaceFile(name.string(), kReport);
      ADD_FAILURE() << "not refused";
    } catch (const IoError& error) {
      EXPECT_NE(std::string{error.what()}.find(expected), std::string::npos) << error.what();
    }
    // Only the read-only rows make kept.txt; for them the refused write must have left the old
    // bytes alone.
    if (fs::exists(root_ / "kept.txt")) {
      EXPECT_EQ(ReadAll(root_ / "kept.txt"), "old report");
    }
    EXPECT_TRUE(TemporaryFilesIn(root_).empty());
  }
}

// One situation where an ordinary user may write the file but cannot put an equal one in its
// place.
struct InPlaceCase {
  const char* name;
  bool needsRoot;  // to give the file an owner other than the user who writes it
  // Makes the file the ordinary user will write, in `folder`.
  std::function<void(const fs::path& folder, const fs::path& file)> make;
};

TEST_F(FileReplacement, WritesInPlaceWhereNoReplacementCanKeepTheFile) {
  // In the first row the folder's mode 0555 forbids new names while the file's 0666 allows
  // writing. In the second the folder is open to all, but the file belongs to root, and an
  // ordinary user cannot give a new file to root.
  const InPlaceCase kCases[] = {
      {"folder where no new file may be made", false,
       [](const fs::path& folder, const fs::path& file) {
         WriteAll(file, "old report");
         ::chmod(file.c_str(), 0666);
         ::chmod(folder.c_str(), 0555);
       }},
      {"owner that the writer cannot give a new file", true,
       [](const fs::path& folder, const fs::path& file) {
         WriteAll(file, "old report");
         ::chmod(file.c_str(), 0666);
         ::chmod(folder.c_str(), 0777);
       }},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    // The first row also works without root, since mode 0555 binds the folder's own owner too.
    if (row.needsRoot && ::geteuid() != 0) {
      std::printf("[ note ] \"%s\" needs root to make a file of another user; not run\n", row.name);
      continue;
    }
    const fs::path folder = root_ / "reports";
    const fs::path file = folder / "series.txt";
    fs::create_directories(folder);
    ::chmod(root_.c_str(), 0755);
    row.make(folder, file);
    const struct stat before = StatOf(file);
    // The write runs in a child because root would pass the permission checks that these rows
    // depend on. An IoError becomes exit status 1.
    const int status = AsOrdinaryUser([&] {
      try {
        ReplaceFile(file.string(), kReport);
        return 0;
      } catch (const IoError&) {
        return 1;
      }
    });
    EXPECT_EQ(status, 0);
    const struct stat after = StatOf(file);
    EXPECT_EQ(ReadAll(file), kReport);
    // An unchanged inode is the proof of a write in place; a replacement would have brought a new
    // one.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_TRUE(TemporaryFilesIn(folder).empty());
    ::chmod(folder.c_str(), 0755);
    // The folder has just been given its write permission back; at 0555 an ordinary user could not
    // remove the file in it.
    fs::remove_all(folder);
  }
}

// The second hard link forces the write in place, where the old bytes are overwritten and must be
// restored after a failure. SIGXFSZ is ignored because its default action ends the process;
// ignored, the write fails with EFBIG instead.
TEST_F(FileReplacement, InPlaceWriteThatFailsPutsTheOldReportBack) {
  const std::string old = "the previous report, which must survive";
  WriteAll(root_ / "a.txt", old);
  fs::create_hard_link(root_ / "a.txt", root_ / "b.txt");
  const std::string longer(4096, 'x');

  // A file size limit makes the write fail part-way, whoever runs the test.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit previous{};
  ::getrlimit(RLIMIT_FSIZE, &previous);
  rlimit small = previous;
  // Only the soft limit is lowered, so it can be raised again without root. The new text of 4096
  // bytes cannot fit in 200, while the old one of 39 bytes can, so putting it back works under the
  // same limit.
  small.rlim_cur = 200;
  ::setrlimit(RLIMIT_FSIZE, &small);
  try {
    ReplaceFile((root_ / "a.txt").string(), longer);
    ADD_FAILURE() << "the write did not fail";
  } catch (const IoError& error) {
    // The file size limit is no full disk.
    EXPECT_NE(std::string{error.what()}.find("File too large"), std::string::npos) << error.what();
  }
  ::setrlimit(RLIMIT_FSIZE, &previous);

  EXPECT_EQ(ReadAll(root_ / "a.txt"), old);
  EXPECT_EQ(ReadAll(root_ / "b.txt"), old);
  EXPECT_EQ(StatOf(root_ / "a.txt").st_nlink, 2u);
}

TEST_F(FileReplacement, AFileAnotherRunHoldsIsRefusedUntouched) {
  // The two rounds take different ways: a file with one name is replaced, one with two names is
  // written in place. The lock has to be respected in both.
  for (const bool hardLinked : {false, true}) {
    SCOPED_TRACE(hardLinked ? "written in place" : "replaced");
    const fs::path file = root_ / "report.txt";
    WriteAll(file, "old report");
    if (hardLinked) fs::create_hard_link(file, root_ / "other.txt");
    // The lock another run of the program takes while it writes the file.
    const int held = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    // A flock lock belongs to the open file and not to the process, so this descriptor stands in
    // for another run even though ReplaceFile is called from the same process.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    try {
      ReplaceFile(file.string(), kReport);
      ADD_FAILURE() << "written while another run held it";
    } catch (const IoError& error) {
      EXPECT_EQ(std::string{error.what()}, "Cannot write file \"" + file.string() + "\". Another mvsim is writing it");
    }
    EXPECT_EQ(ReadAll(file), "old report");
    EXPECT_TRUE(TemporaryFilesIn(root_).empty());
    ::close(held);
    // Closing the descriptor released the lock. The same call now succeeds, which shows that the
    // lock was what stopped it.
    EXPECT_NO_THROW(ReplaceFile(file.string(), kReport));
    EXPECT_EQ(ReadAll(file), kReport);
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
}

// One combination of folder mode and owners, and whether the link in that folder may be followed.
struct SharedFolderCase {
  const char* name;
  mode_t folderMode;
  uid_t folderOwner;  // kMe: the user who runs the test
  uid_t linkOwner;
  bool amongFolders;  // the link stands for a folder on the way, not for the file
  bool followed;
};

// Stands for a user known only at run time. It must go through `owner` before it reaches chown,
// which takes -1 to mean "leave the owner as it is".
constexpr uid_t kMe = static_cast<uid_t>(-1);
constexpr uid_t kNobody = 65534;

// Linux, with its link protection on, follows a link in a sticky folder that everyone can write to
// only if the link belongs to the user following it or to the folder's owner. The first two rows
// meet neither condition; the next two meet one each; the last has no sticky bit (0777, not
// 01777), so the rule does not apply.
TEST_F(FileReplacement, LinksInSharedFoldersAreFollowedOnlyAsTheKernelWouldFollowThem) {
  const SharedFolderCase kCases[] = {
      {"another user's link in a shared folder", 01777, kMe, kNobody, false, false},
      {"another user's link to a folder on the way", 01777, kMe, kNobody, true, false},
      {"the user's own link in a shared folder", 01777, kMe, kMe, false, true},
      {"the link of the shared folder's owner", 01777, kNobody, kNobody, false, true},
      {"another user's link in a folder that is not sticky", 0777, kMe, kNobody, false, true},
  };
  const bool root = ::geteuid() == 0;
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    if (!root && (row.folderOwner != kMe || row.linkOwner != kMe)) {
      // Only root can make a link or a folder that belongs to another user.
      std::printf("[ note ] \"%s\" needs root to make another user's link; not run\n", row.name);
      continue;
    }
    fs::remove_all(root_);
    fs::create_directories(root_ / "private");
    fs::create_directories(root_ / "shared");
    WriteAll(root_ / "private" / "kept.txt", "a file of the user's");
    ::chmod((root_ / "private").c_str(), 0700);
    const fs::path link = root_ / "shared" / "link";
    // With `amongFolders` the link stands for private and the name is shared/link/kept.txt;
    // otherwise the link points straight at kept.txt and is itself the name. Both lead to the same
    // file.
    fs::create_symlink(row.amongFolders ? root_ / "private" : root_ / "private" / "kept.txt", link);
    const auto owner = [](uid_t who) { return who == kMe ? ::geteuid() : who; };
    // lchown changes the link itself, where chown would change the file behind it. The group -1
    // leaves the group alone.
    ASSERT_EQ(::lchown(link.c_str(), owner(row.linkOwner), static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(::chown((root_ / "shared").c_str(), owner(row.folderOwner), static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(::chmod((root_ / "shared").c_str(), row.folderMode), 0);
    const std::string name = row.amongFolders ? (link / "kept.txt").string() : link.string();
    if (row.followed) {
      EXPECT_NO_THROW(CheckReplaceable(name));
      EXPECT_NO_THROW(ReplaceFile(name, kReport));
      EXPECT_EQ(ReadAll(root_ / "private" / "kept.txt"), kReport);
    } else {
      const std::string expected =
          "Cannot create file \"" + name + "\". Access denied: it leads through another user's link in a shared folder";
      // The check ahead and the write itself must refuse with exactly the same message.
      for (const auto& write :
           std::vector<std::function<void()>>{[&] { CheckReplaceable(name); }, [&] { ReplaceFile(name, kReport); }}) {
        try {
          write();
          ADD_FAILURE() << "followed";
        } catch (const IoError& error) {
          EXPECT_EQ(std::string{error.what()}, expected);
        }
      }
      EXPECT_EQ(ReadAll(root_ / "private" / "kept.txt"), "a file of the user's");
    }
    // Followed or refused, the link must still be a link and not a file put in its place.
    EXPECT_TRUE(fs::is_symlink(link));
  }
}

// ENOSPC and EDQUOT share one wording, as both mean that no more space is to be had. EFBIG has to
// stay apart from them: it comes from a limit on one file's size, and freeing space would not
// help.
TEST(ErrorWords, AreTheSystemsWordsAndAFileSizeLimitIsNoFullDisk) {
  const std::pair<int, const char*> kCases[] = {
      {EINTR, "Interrupted system call"}, {EBADF, "Bad file descriptor"}, {EPIPE, "Broken pipe"},
      {EFBIG, "File too large"},          {ENOSPC, "Disk full"},          {EDQUOT, "Disk full"},
  };
  for (const auto& [number, words] : kCases) EXPECT_EQ(DescribeError(number), words) << number;
}

}  // namespace
}  // namespace mvsim::files
