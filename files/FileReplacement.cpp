// SPDX-License-Identifier: GPL-3.0-or-later
// ReplaceFile and CheckReplaceable: where the bytes of a named file go, and how an old file
// survives a failure.
#include "files/FileReplacement.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "files/FileSystem.h"

namespace mvsim::files {
namespace {

constexpr const char* kCannotCreate = "Cannot create file";
constexpr const char* kCannotWrite = "Cannot write file";
constexpr const char* kReadOnly = "The file is read-only";
constexpr const char* kForeignLink = "Access denied: it leads through another user's link in a shared folder";
constexpr const char* kNoReader = "Nothing reads from it";
constexpr int kLongestReaderWait = 1000;  // milliseconds
constexpr const char* kLocked = "Another mvsim is writing it";
// As many links as the kernel itself follows before it gives up with ELOOP.
constexpr int kMostLinksFollowed = 40;

// SIGINT, SIGTERM, SIGHUP and SIGQUIT are held back in this thread while the object lives and
// arrive when it ends, so that a step that must not be cut in two is never cut by them.
class TerminationSignalsHeld {
 public:
  TerminationSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&held, signalNumber);
    pthread_sigmask(SIG_BLOCK, &held, &previous_);
  }
  ~TerminationSignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  TerminationSignalsHeld(const TerminationSignalsHeld&) = delete;
  TerminationSignalsHeld& operator=(const TerminationSignalsHeld&) = delete;

 private:
  sigset_t previous_{};
};

// The name of the temporary file being written, for RemovePendingTemporaryFile. A signal handler may
// not allocate, so the name lives in a fixed buffer; both are changed only with the signals held.
char pendingName[PATH_MAX];
volatile sig_atomic_t pendingActive = 0;

std::string FolderPart(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string LeafPart(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::size_t LongestName(const std::string& folder) {
  const long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  return longest > 0 ? static_cast<std::size_t>(longest) : NAME_MAX;
}

// Whether the kernel's protection of links in shared folders (fs.protected_symlinks) lets this
// process follow `link`, found in `folder`: in a sticky folder that everyone may write, only a link
// of this user or of the folder's owner is followed, so that nobody can plant a link in /tmp that
// makes another user's run write where it never meant to. The program applies the rule itself,
// whether the kernel's protection is on or not.
bool MayFollow(const struct stat& link, const struct stat& folder) {
  const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  return !shared || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

// The name's parts between slashes, empty ones and "." left out.
void PushParts(std::string_view name, std::vector<std::string>& reversed) {
  std::vector<std::string> parts;
  while (!name.empty()) {
    const std::size_t slash = name.find('/');
    const std::string_view part = name.substr(0, slash);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    name.remove_prefix(slash == std::string_view::npos ? name.size() : slash + 1);
  }
  reversed.insert(reversed.end(), parts.rbegin(), parts.rend());
}

// The name of the file that `path` stands for once every symbolic link on the way (among its
// folders, and a chain at its end) is followed, as the kernel would follow them; a part that does
// not exist ends the walk, and what is left is kept as it is. A link another user left in a shared
// folder is refused (MayFollow).
std::string FollowLinks(const std::string& path) {
  std::vector<std::string> left;  // the parts still to walk, the next one last
  PushParts(path, left);
  std::string walked = !path.empty() && path.front() == '/' ? "/" : "";
  std::vector<char> buffer(PATH_MAX);
  int followed = 0;
  bool missing = false;
  while (!left.empty()) {
    const std::string part = std::move(left.back());
    left.pop_back();
    const std::string folder = walked.empty() ? "." : walked;
    const std::string next = walked.empty() ? part : walked.back() == '/' ? walked + part : walked + "/" + part;
    struct stat info {};
    if (!missing && part != ".." && ::lstat(next.c_str(), &info) != 0) missing = true;
    if (missing || part == ".." || !S_ISLNK(info.st_mode)) {
      // No link, or nothing there: the system says later what is wrong with it.
      walked = next;
      continue;
    }
    struct stat folderInfo {};
    if (::stat(folder.c_str(), &folderInfo) == 0 && !MayFollow(info, folderInfo)) {
      throw IoError(kCannotCreate, path, kForeignLink, EACCES);
    }
    if (++followed > kMostLinksFollowed) throw IoError(kCannotCreate, path, ELOOP);
    const ssize_t length = ::readlink(next.c_str(), buffer.data(), buffer.size());
    if (length <= 0) {  // gone in between: the next step says what is wrong
      walked = next;
      continue;
    }
    if (static_cast<std::size_t>(length) == buffer.size()) throw IoError(kCannotCreate, path, ENAMETOOLONG);
    const std::string_view target(buffer.data(), static_cast<std::size_t>(length));
    if (target.front() == '/') walked = "/";
    PushParts(target, left);
  }
  if (walked.empty()) walked = ".";
  // "report/" still names a folder, as the system reads it.
  if (path.size() > 1 && path.back() == '/' && walked.back() != '/') walked += '/';
  return walked;
}

// An existing regular file the user may not write is refused, also for root when it has no write
// bit at all: that is how users protect a file, and root's right to write it anyway is no reason
// to replace it unasked.
void RefuseReadOnly(const std::string& path, const std::string& target, const struct stat& info) {
  if ((info.st_mode & 0222) == 0) throw IoError(kCannotWrite, path, kReadOnly, EACCES);
  if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) throw IoError(kCannotWrite, path, errno);
}

// The mode a new file gets: everyone may read and write it, less the process's umask.
mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// `before` + name + `after` + "XXXXXX" beside `target`, the name cut (never inside a UTF-8
// character) so that the whole stays within the longest name the folder allows.
std::string NameBeside(const std::string& target, std::string_view before, std::string_view after) {
  const std::string folder = FolderPart(target);
  std::string leaf = LeafPart(target);
  const std::size_t added = before.size() + after.size() + 6;
  const std::size_t longest = LongestName(folder);
  const std::size_t room = longest > added ? longest - added : 0;
  if (leaf.size() > room) {
    std::size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(leaf[cut]) & 0xC0u) == 0x80u) --cut;
    leaf.resize(cut);
  }
  return JoinPath(folder, std::string{before} + leaf + std::string{after} + "XXXXXX");
}

// ".name.XXXXXX": the temporary file of a replacement, hidden as it is gone again at once.
std::string TemporaryPattern(const std::string& target) { return NameBeside(target, ".", "."); }

// Creates the temporary file for `target` and makes it the pending one. -1 with errno set when it
// cannot be made.
int CreatePendingTemporary(const std::string& target, std::string& name) {
  name = TemporaryPattern(target);
  if (name.size() >= sizeof pendingName) {
    errno = ENAMETOOLONG;
    return -1;
  }
  TerminationSignalsHeld held;
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) {
    std::memcpy(pendingName, name.c_str(), name.size() + 1);
    pendingActive = 1;
  }
  return fd;
}

// Renames the pending temporary file over `target` when `complete`, removes it otherwise. Returns 0
// or the error number of a failed rename (the temporary file is then removed too).
int FinishPendingTemporary(const std::string& name, const std::string& target, bool complete) {
  TerminationSignalsHeld held;
  int error = 0;
  if (complete && ::rename(name.c_str(), target.c_str()) != 0) error = errno;
  if (!complete || error != 0) ::unlink(name.c_str());
  pendingActive = 0;
  return error;
}

// The folder's entry of a renamed file reaches the disk with the folder; a failure here loses
// nothing that is not also lost without it.
void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool PositionedWriteAll(int fd, std::string_view content) {
  off_t at = 0;
  while (!content.empty()) {
    const ssize_t written = ::pwrite(fd, content.data(), content.size(), at);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return false;
    content.remove_prefix(static_cast<std::size_t>(written));
    at += written;
  }
  return true;
}

bool PositionedReadAll(int fd, std::string& bytes) {
  std::size_t have = 0;
  while (have < bytes.size()) {
    const ssize_t got = ::pread(fd, bytes.data() + have, bytes.size() - have, static_cast<off_t>(have));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    have += static_cast<std::size_t>(got);
  }
  return true;
}

enum class Replacement { kDone, kWriteInPlace };

// Writes a temporary file beside `target` and renames it over `target`. `existing` is the file
// being replaced, or null for a new one. kWriteInPlace when an existing file cannot be replaced this
// way: no temporary file can be made there, or the old owner or group cannot be given to it.
Replacement ReplaceThroughTemporary(const std::string& path, const std::string& target, std::string_view content,
                                    const struct stat* existing) {
  std::string temporary;
  const int fd = CreatePendingTemporary(target, temporary);
  if (fd < 0) {
    if (existing != nullptr) return Replacement::kWriteInPlace;
    throw IoError(kCannotCreate, path, errno);
  }
  if (existing != nullptr) {
    struct stat made {};
    const bool sameOwner =
        ::fstat(fd, &made) == 0 && made.st_uid == existing->st_uid && made.st_gid == existing->st_gid;
    // The owner first: changing it clears the set-user-ID and set-group-ID bits the mode restores.
    if (!sameOwner && ::fchown(fd, existing->st_uid, existing->st_gid) != 0) {
      ::close(fd);
      FinishPendingTemporary(temporary, target, false);
      return Replacement::kWriteInPlace;
    }
  }
  const mode_t mode = existing != nullptr ? existing->st_mode & 07777 : NewFileMode();
  bool complete = ::fchmod(fd, mode) == 0 && WriteAll(fd, content) && ::fsync(fd) == 0;
  int error = errno;
  if (::close(fd) != 0 && complete) {
    complete = false;
    error = errno;
  }
  const int renameError = FinishPendingTemporary(temporary, target, complete);
  if (!complete) throw IoError(kCannotWrite, path, error);
  if (renameError != 0) throw IoError(kCannotCreate, path, renameError);
  SyncFolder(FolderPart(target));
  return Replacement::kDone;
}

// Keeps `old`, the bytes of `target` before it is written in place, in "name.old-XXXXXX" beside it,
// on the disk before the first new byte is: a run killed part-way (SIGKILL, a power cut) leaves
// that copy, under a name the user can find. Returns its name, or the empty text when no copy could
// be made there (no room, no new files allowed in the folder): the write goes on without one.
std::string KeepRecoveryCopy(const std::string& target, std::string_view old) {
  std::string name = NameBeside(target, "", ".old-");
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return {};
  const bool kept = WriteAll(fd, old) && ::fsync(fd) == 0;
  if (::close(fd) != 0 || !kept) {
    ::unlink(name.c_str());
    return {};
  }
  SyncFolder(FolderPart(target));
  return name;
}

// Overwrites the regular file open as `fd` (`info` its state) where it stands, keeping the old bytes
// in memory and in a recovery copy beside it until the new ones are on the disk.
void WriteInPlace(const std::string& path, const std::string& target, int fd, const struct stat& info,
                  std::string_view content, bool readable) {
  const auto oldSize = static_cast<std::size_t>(info.st_size);
  std::string old(oldSize, '\0');
  // A file that may be written but not read is still written, only without the way back.
  const bool restorable = readable && PositionedReadAll(fd, old);
  // Room for the longer report first, without changing the file, so that a full disk usually fails
  // here before any byte has changed. File systems that cannot reserve room are simply written.
  if (content.size() > oldSize && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(content.size())) != 0 &&
      (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) {
    throw IoError(kCannotWrite, path, errno);
  }
  TerminationSignalsHeld held;
  const std::string copy = restorable && oldSize > 0 ? KeepRecoveryCopy(target, old) : std::string{};
  int error = 0;
  bool restored = true;
  // The new bytes reach the disk before the old tail is cut, so a failure up to then can still be
  // undone with the old bytes kept above.
  if (!PositionedWriteAll(fd, content) || ::fsync(fd) != 0 ||
      ::ftruncate(fd, static_cast<off_t>(content.size())) != 0) {
    error = errno;
    restored = restorable && PositionedWriteAll(fd, old) && ::ftruncate(fd, static_cast<off_t>(oldSize)) == 0 &&
               ::fsync(fd) == 0;
  } else if (::fsync(fd) != 0) {
    error = errno;
    restored = false;
  }
  if (error == 0 || restored) {
    if (!copy.empty()) ::unlink(copy.c_str());
  }
  if (error == 0) return;
  if (!restored && !copy.empty()) {
    throw IoError(kCannotWrite, path, DescribeError(error) + "; its previous bytes are kept in \"" + copy + "\"",
                  error);
  }
  throw IoError(kCannotWrite, path, error);
}

// An existing regular file, open and locked for the whole replacement, so that two runs that write
// the same file never mix their bytes: the second one is refused while the first one writes.
class LockedTarget {
 public:
  LockedTarget(const std::string& path, const std::string& target) {
    // Never through a link put in its place since it was looked at.
    constexpr int kFlags = O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    fd_ = ::open(target.c_str(), O_RDWR | kFlags);
    if (fd_ < 0 && errno == EACCES) {
      readable_ = false;
      fd_ = ::open(target.c_str(), O_WRONLY | kFlags);
    }
    if (fd_ < 0) throw IoError(kCannotWrite, path, errno);
    if (::fstat(fd_, &info_) != 0) {
      const int error = errno;
      ::close(fd_);
      throw IoError(kCannotWrite, path, error);
    }
    if (!S_ISREG(info_.st_mode)) {
      ::close(fd_);
      throw IoError(kCannotWrite, path, "It changed while it was being written", EAGAIN);
    }
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd_);
      if (error == EWOULDBLOCK) throw IoError(kCannotWrite, path, kLocked, error);
      throw IoError(kCannotWrite, path, error);
    }
  }
  // Closing the descriptor ends the lock.
  ~LockedTarget() { ::close(fd_); }
  LockedTarget(const LockedTarget&) = delete;
  LockedTarget& operator=(const LockedTarget&) = delete;

  int Fd() const { return fd_; }
  bool Readable() const { return readable_; }
  const struct stat& Info() const { return info_; }
  // Closes the file once written, where a file system that writes late reports its failure.
  int Close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_{-1};
  bool readable_{true};
  struct stat info_ {};
};

// A FIFO, a device or anything else that is not a regular file gets the bytes as they are.
void WriteThrough(const std::string& path, const std::string& target, std::string_view content, FifoReader fifo) {
  // Without a reader, opening a FIFO with O_NONBLOCK fails with ENXIO instead of waiting.
  const int wait = fifo == FifoReader::kWaitFor ? 0 : O_NONBLOCK;
  const int fd = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | wait);
  if (fd < 0) throw IoError(kCannotWrite, path, errno);
  // A reader that opened it but never reads holds nothing up either: its wait is bounded.
  bool written = fifo == FifoReader::kWaitFor ? WriteAll(fd, content) : WriteAllWithin(fd, content, kLongestReaderWait);
  if (!written && errno == ETIMEDOUT) {
    ::close(fd);
    throw IoError(kCannotWrite, path, kNoReader, ENXIO);
  }
  int error = errno;
  if (::close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (!written) throw IoError(kCannotWrite, path, error);
}

}  // namespace

void ReplaceFile(const std::string& path, std::string_view content, FifoReader fifo) {
  const std::string target = FollowLinks(path);
  struct stat info {};
  if (::stat(target.c_str(), &info) != 0) {
    if (errno != ENOENT) throw IoError(kCannotCreate, path, errno);
    ReplaceThroughTemporary(path, target, content, nullptr);
    return;
  }
  if (S_ISDIR(info.st_mode)) throw IoError(kCannotCreate, path, EISDIR);
  if (!S_ISREG(info.st_mode)) {
    WriteThrough(path, target, content, fifo);
    return;
  }
  RefuseReadOnly(path, target, info);
  LockedTarget locked(path, target);
  // Replacing a file with several links would split it from its other names.
  if (locked.Info().st_nlink > 1 ||
      ReplaceThroughTemporary(path, target, content, &locked.Info()) == Replacement::kWriteInPlace) {
    WriteInPlace(path, target, locked.Fd(), locked.Info(), content, locked.Readable());
    if (locked.Close() != 0) throw IoError(kCannotWrite, path, errno);
  }
}

void CheckReplaceable(const std::string& path) {
  if (path.empty()) throw IoError(kCannotCreate, path, ENOENT);
  const std::string target = FollowLinks(path);
  struct stat info {};
  if (::stat(target.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) throw IoError(kCannotCreate, path, EISDIR);
    if (S_ISREG(info.st_mode)) {
      RefuseReadOnly(path, target, info);
    } else if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
      throw IoError(kCannotWrite, path, errno);
    }
    return;
  }
  if (errno != ENOENT) throw IoError(kCannotCreate, path, errno);
  const std::string leaf = LeafPart(target);
  if (leaf.empty()) throw IoError(kCannotCreate, path, EISDIR);
  const std::string folder = FolderPart(target);
  struct stat folderInfo {};
  if (::stat(folder.c_str(), &folderInfo) != 0) throw IoError(kCannotCreate, path, errno);
  if (!S_ISDIR(folderInfo.st_mode)) throw IoError(kCannotCreate, path, ENOTDIR);
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) throw IoError(kCannotCreate, path, errno);
  if (leaf.size() > LongestName(folder)) throw IoError(kCannotCreate, path, ENAMETOOLONG);
}

bool RemovePendingTemporaryFile() noexcept {
  if (pendingActive == 0) return false;
  ::unlink(pendingName);
  pendingActive = 0;
  return true;
}

}  // namespace mvsim::files
