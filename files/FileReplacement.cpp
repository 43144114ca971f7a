// ReplaceFile and CheckReplaceable: where the bytes of a named file go, and how an old file
// survives a failure.
#include "files/FileReplacement.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "files/FileSystem.h"

namespace mvsim {
namespace {

constexpr const char* kCannotCreate = "Cannot create file";
constexpr const char* kCannotWrite = "Cannot write file";
constexpr const char* kReadOnly = "The file is read-only";
// As many links as the kernel itself follows before it gives up with ELOOP.
constexpr int kMostLinksFollowed = 40;

// SIGINT and SIGTERM are held back in this thread while the object lives and arrive when it ends,
// so that a step that must not be cut in two is never cut by them.
class TerminationSignalsHeld {
 public:
  TerminationSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGTERM);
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

// The file a chain of symbolic links at `path` ends in (`path` itself when it is no link). Links
// among the folders on the way are the system's business.
std::string FollowLinks(const std::string& path) {
  std::string current = path;
  std::vector<char> buffer(PATH_MAX);
  for (int followed = 0; followed < kMostLinksFollowed; ++followed) {
    struct stat info {};
    if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
    const ssize_t length = ::readlink(current.c_str(), buffer.data(), buffer.size());
    if (length <= 0) return current;  // gone in between: the next step says what is wrong
    if (static_cast<std::size_t>(length) == buffer.size()) throw IoError(kCannotCreate, path, ENAMETOOLONG);
    const std::string target(buffer.data(), static_cast<std::size_t>(length));
    current = target.front() == '/' ? target : JoinPath(FolderPart(current), target);
  }
  throw IoError(kCannotCreate, path, ELOOP);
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

// ".name.XXXXXX" beside `target`, the name cut (never inside a UTF-8 character) so that the whole
// stays within the longest name the folder allows.
std::string TemporaryPattern(const std::string& target) {
  const std::string folder = FolderPart(target);
  std::string leaf = LeafPart(target);
  constexpr std::size_t kAdded = 8;  // "." before, ".XXXXXX" after
  const std::size_t longest = LongestName(folder);
  const std::size_t room = longest > kAdded ? longest - kAdded : 0;
  if (leaf.size() > room) {
    std::size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(leaf[cut]) & 0xC0u) == 0x80u) --cut;
    leaf.resize(cut);
  }
  return JoinPath(folder, "." + leaf + ".XXXXXX");
}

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
    const bool sameOwner = ::fstat(fd, &made) == 0 && made.st_uid == existing->st_uid && made.st_gid == existing->st_gid;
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

// Overwrites the regular file `target` where it stands, keeping the old bytes it overwrites to write
// them back after a failure.
void WriteInPlace(const std::string& path, const std::string& target, std::string_view content) {
  int fd = ::open(target.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  // A file that may be written but not read is still written, only without the way back.
  if (fd < 0 && errno == EACCES) fd = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) throw IoError(kCannotWrite, path, errno);
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    throw IoError(kCannotWrite, path, error);
  }
  const auto oldSize = static_cast<std::size_t>(info.st_size);
  std::string old(std::min(oldSize, content.size()), '\0');
  const bool restorable = PositionedReadAll(fd, old);
  // Room for the longer report first, without changing the file, so that a full disk usually fails
  // here before any byte has changed. File systems that cannot reserve room are simply written.
  if (content.size() > oldSize &&
      ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(content.size())) != 0 &&
      (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) {
    const int error = errno;
    ::close(fd);
    throw IoError(kCannotWrite, path, error);
  }
  TerminationSignalsHeld held;
  int error = 0;
  // The new bytes reach the disk before the old tail is cut, so a failure up to then can still be
  // undone with the old bytes kept above.
  if (!PositionedWriteAll(fd, content) || ::fsync(fd) != 0 ||
      ::ftruncate(fd, static_cast<off_t>(content.size())) != 0) {
    error = errno;
    if (restorable && PositionedWriteAll(fd, old)) {
      ::ftruncate(fd, static_cast<off_t>(oldSize));
      ::fsync(fd);
    }
  } else if (::fsync(fd) != 0) {
    error = errno;
  }
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) throw IoError(kCannotWrite, path, error);
}

// A FIFO, a device or anything else that is not a regular file gets the bytes as they are.
void WriteThrough(const std::string& path, const std::string& target, std::string_view content, FifoReader fifo) {
  // Without a reader, opening a FIFO with O_NONBLOCK fails with ENXIO instead of waiting.
  const int wait = fifo == FifoReader::kWaitFor ? 0 : O_NONBLOCK;
  const int fd = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | wait);
  if (fd < 0) throw IoError(kCannotWrite, path, errno);
  bool written = WriteAll(fd, content);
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
  // Replacing a file with several links would split it from its other names.
  if (info.st_nlink > 1 || ReplaceThroughTemporary(path, target, content, &info) == Replacement::kWriteInPlace) {
    WriteInPlace(path, target, content);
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

}  // namespace mvsim
