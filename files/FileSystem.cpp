// POSIX side of the file layer.
#include "files/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <vector>

namespace mvsim {
namespace {

std::string DescribeError(int errorNumber) {
  switch (errorNumber) {
    case ENOENT:
      return "File not found";
    case ENAMETOOLONG:
    case EINVAL:
    case EISDIR:
    case ENOTDIR:
      return "Invalid file name";
    case EMFILE:
    case ENFILE:
      return "Too many open files";
    case EACCES:
    case EPERM:
    case EROFS:
      return "Access denied";
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return "Disk full";
    default:
      return "I/O error " + std::to_string(errorNumber);
  }
}

// Writes every byte or fails with errno set.
bool WriteAll(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// The mode a newly created file gets, or the mode of the file being replaced.
mode_t ModeFor(const std::string& path) {
  struct stat existing {};
  if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) return existing.st_mode & 07777;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

IoError::IoError(const std::string& action, const std::string& path, int errorNumber)
    : std::runtime_error(action + " \"" + path + "\". " + DescribeError(errorNumber)), errorNumber_{errorNumber} {}

std::string CurrentDirectory() {
  std::vector<char> buffer(4096);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

bool ChangeDirectory(const std::string& path) noexcept { return !path.empty() && ::chdir(path.c_str()) == 0; }

bool FileExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

std::optional<std::string> ReadFirstLine(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string line;
  char ch = 0;
  while (in.get(ch) && ch != '\n' && ch != '\r') line.push_back(ch);
  if (in.bad()) return std::nullopt;
  return line;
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

void ReplaceFile(const std::string& path, std::string_view content) {
  std::string temporary = path + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) throw IoError("Cannot create file", path, errno);
  const bool ok = ::fchmod(fd, ModeFor(path)) == 0 && WriteAll(fd, content) && ::fsync(fd) == 0;
  const int writeError = errno;
  if (::close(fd) != 0 && ok) {
    const int closeError = errno;
    ::unlink(temporary.c_str());
    throw IoError("Cannot write file", path, closeError);
  }
  if (!ok) {
    ::unlink(temporary.c_str());
    throw IoError("Cannot write file", path, writeError);
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const int renameError = errno;
    ::unlink(temporary.c_str());
    throw IoError("Cannot create file", path, renameError);
  }
}

std::string JoinPath(const std::string& directory, const std::string& name) { return directory + "/" + name; }

std::string FolderOf(const std::string& fileName) {
  const std::string absolute = !fileName.empty() && fileName.front() == '/' ? fileName
                                                                            : JoinPath(CurrentDirectory(), fileName);
  const auto slash = absolute.find_last_of('/');
  return slash == 0 ? std::string{"/"} : absolute.substr(0, slash);
}

}  // namespace mvsim
