// SPDX-License-Identifier: GPL-3.0-or-later
// POSIX side of the file layer.
#include "files/FileSystem.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

namespace mvsim::files {

// Reads and writes files through bare POSIX calls and turns errno into the words a user sees. The
// functions keep no state of their own; the process's current directory and errno are all that
// outlasts a call. ReadWholeFile throws IoError, whose message DescribeError words, while the two
// write loops return false and leave errno for the caller, who must read it before another call
// changes it. The first-line readers answer with nothing and give no reason.
std::string DescribeError(int errorNumber) {
  switch (errorNumber) {
    case ENOENT:
      return "File not found";
    case EISDIR:
      return "It is a folder, not a file";
    case ENAMETOOLONG:
    case EINVAL:
    case ENOTDIR:
    case ELOOP:
      return "Invalid file name";
    case EMFILE:
    case ENFILE:
      return "Too many open files";
    case ENXIO:
      return "Nothing reads from it";
    case EACCES:
    case EPERM:
    case EROFS:
      return "Access denied";
    case ENOSPC:
    case EDQUOT:
      return "Disk full";
    case EFBIG:
      // The file size limit (ulimit -f) or the largest file the file system holds, not a full disk.
      return "File too large";
    default: {
      // The system's own words, in English whatever the locale: "Broken pipe", "Bad file descriptor".
      const char* words = ::strerrordesc_np(errorNumber);
      return words != nullptr ? std::string{words} : "I/O error " + std::to_string(errorNumber);
    }
  }
}

IoError::IoError(const std::string& action, const std::string& path, int errorNumber)
    : IoError(action, path, DescribeError(errorNumber), errorNumber) {}

// The number is only stored for ErrorNumber(); the message comes from `reason` alone, so the
// caller must pass two that agree.
IoError::IoError(const std::string& action, const std::string& path, const std::string& reason, int errorNumber)
    : std::runtime_error(action + " \"" + path + "\". " + reason), errorNumber_{errorNumber} {}

IoError::IoError(const std::string& description, int errorNumber)
    : std::runtime_error(description + " " + DescribeError(errorNumber)), errorNumber_{errorNumber} {}

std::string CurrentDirectory() {
  std::vector<char> buffer(4096);
  // getcwd reports a buffer that is too small as ERANGE, and the size doubles, 4096 to 8192 and
  // on. Another error, such as a removed folder, gives the empty text.
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

bool ChangeDirectory(const std::string& path) noexcept { return !path.empty() && ::chdir(path.c_str()) == 0; }

std::optional<std::string> FirstLineOf(std::string_view bytes, std::size_t limit) {
  const std::size_t end = bytes.find_first_of("\r\n");
  const std::size_t length = end == std::string_view::npos ? bytes.size() : end;
  if (length > limit) return std::nullopt;
  return std::string{bytes.substr(0, length)};
}

std::optional<std::string> ReadFirstLine(const std::string& path, std::size_t limit) {
  // Only a regular file is opened at all, so no device is touched; O_NONBLOCK in case a FIFO takes
  // its place in between, since opening one for reading would wait for a writer.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  // The name may lead elsewhere by now, so the check that counts is this one, on the open
  // descriptor.
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  if (ok) {
    // One byte past the limit lets FirstLineOf tell a line that fits from a longer one: with limit
    // 3, "abc" and a line end gives "abc", "abcd" gives nothing.
    bytes.resize(limit + 1);
    std::size_t have = 0;
    while (have < bytes.size()) {
      const ssize_t got = ::read(fd, bytes.data() + have, bytes.size() - have);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) ok = false;
      if (got <= 0) break;
      have += static_cast<std::size_t>(got);
    }
    // Cuts the zero bytes that read did not fill; they would otherwise count as part of the line.
    bytes.resize(have);
  }
  ::close(fd);
  if (!ok) return std::nullopt;
  return FirstLineOf(bytes, limit);
}

bool WriteAll(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        // Waits with no time limit. poll also wakes on an error or a hang-up, which the next write
        // then reports.
        pollfd ready{fd, POLLOUT, 0};
        if (::poll(&ready, 1, -1) < 0 && errno != EINTR) return false;
        continue;
      }
      return false;
    }
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool WriteAllWithin(int fd, std::string_view content, int milliseconds) {
  // Set once for the whole content, so progress does not extend it: of 1000 ms, 400 spent waiting
  // leave at most 600.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds{milliseconds};
  while (!content.empty()) {
    const ssize_t written = ::write(fd, content.data(), content.size());
    if (written >= 0) {
      content.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
    // Whole milliseconds only, so less than one left counts as none. The check below also keeps a
    // negative timeout from poll, which would wait for ever.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      errno = ETIMEDOUT;
      return false;
    }
    pollfd ready{fd, POLLOUT, 0};
    if (::poll(&ready, 1, static_cast<int>(left)) < 0 && errno != EINTR) return false;
  }
  return true;
}

std::string ReadWholeFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw IoError("Cannot read file", path, errno);
  std::string content;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // close may change errno, so it is saved first. A folder opens for reading and fails only at
      // read, with EISDIR.
      const int readError = errno;
      ::close(fd);
      throw IoError("Cannot read file", path, readError);
    }
    if (got == 0) break;
    content.append(buffer.data(), static_cast<std::size_t>(got));
  }
  ::close(fd);
  return content;
}

std::string JoinPath(const std::string& directory, const std::string& name) { return directory + "/" + name; }

std::string FolderOf(const std::string& fileName) {
  const std::string absolute =
      !fileName.empty() && fileName.front() == '/' ? fileName : JoinPath(CurrentDirectory(), fileName);
  // A slash at 0 is the root itself: "/c.txt" gives "/", where substr would give the empty text.
  const auto slash = absolute.find_last_of('/');
  return slash == 0 ? std::string{"/"} : absolute.substr(0, slash);
}

}  // namespace mvsim::files
