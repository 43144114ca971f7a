// SPDX-License-Identifier: GPL-3.0-or-later
// Checked writes to standard output and to the open descriptors --output may name.
#include "files/StandardOutput.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "files/FileReplacement.h"
#include "files/FileSystem.h"

namespace mvsim::files {
namespace {

IoError StandardOutputError(int errorNumber) { return IoError("Cannot write to standard output.", errorNumber); }

IoError DescriptorError(int fd, const std::string& name, int errorNumber) {
  if (fd == STDOUT_FILENO) return StandardOutputError(errorNumber);
  return IoError("Cannot write file", name, errorNumber);
}

// "N" after `prefix` as a descriptor number.
std::optional<int> NumberAfter(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix)) return std::nullopt;
  const std::string_view digits = name.substr(prefix.size());
  int fd = -1;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), fd);
  if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() || fd < 0) return std::nullopt;
  return fd;
}

}  // namespace

void WriteStandardOutput(std::string_view content) {
  if (!WriteAll(STDOUT_FILENO, content)) throw StandardOutputError(errno);
}

void CloseStandardOutput() {
  // After EINTR the descriptor is closed all the same on Linux; there is nothing to retry.
  if (::close(STDOUT_FILENO) != 0 && errno != EINTR && errno != EBADF) throw StandardOutputError(errno);
}

std::optional<int> DescriptorNamed(std::string_view name) {
  if (name == "/dev/stdout") return STDOUT_FILENO;
  if (name == "/dev/stderr") return STDERR_FILENO;
  for (const std::string_view folder : {"/dev/fd/", "/proc/self/fd/", "/proc/thread-self/fd/"}) {
    if (const auto fd = NumberAfter(name, folder)) return fd;
  }
  return std::nullopt;
}

void CheckOutput(const std::string& output) {
  if (output == "-") return;
  const std::optional<int> fd = DescriptorNamed(output);
  if (!fd) {
    CheckReplaceable(output);
    return;
  }
  const int flags = ::fcntl(*fd, F_GETFL);
  if (flags < 0) throw DescriptorError(*fd, output, errno);
  if ((flags & O_ACCMODE) == O_RDONLY) throw DescriptorError(*fd, output, EBADF);
}

void WriteOutput(const std::string& output, std::string_view content) {
  const std::optional<int> fd = output == "-" ? std::optional<int>{STDOUT_FILENO} : DescriptorNamed(output);
  if (!fd) {
    ReplaceFile(output, content);
    return;
  }
  if (!WriteAll(*fd, content)) throw DescriptorError(*fd, output, errno);
  // Standard output is closed and checked at the program's end; standard error stays for messages.
  if (*fd != STDOUT_FILENO && *fd != STDERR_FILENO && ::close(*fd) != 0 && errno != EINTR) {
    throw DescriptorError(*fd, output, errno);
  }
}

}  // namespace mvsim::files
