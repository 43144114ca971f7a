// SPDX-License-Identifier: GPL-3.0-or-later
// Preloaded into a program by a test (LD_PRELOAD): every write and pwrite to a regular file writes
// at most MVSIM_SLOW_WRITE_BYTES bytes (default 16) after a pause of MVSIM_SLOW_WRITE_MS
// milliseconds (default 50), so that the test can send a signal while a report is being written.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>

namespace {

using WriteFunction = ssize_t (*)(int, const void*, size_t);
using PositionedWriteFunction = ssize_t (*)(int, const void*, size_t, off_t);

long Setting(const char* name, long fallback) {
  const char* text = std::getenv(name);
  return text != nullptr ? std::max(1L, std::atol(text)) : fallback;
}

// The part of `count` bytes that is written now, after the pause, when `fd` is a regular file.
size_t Slowed(int fd, size_t count) {
  static const auto kChunk = static_cast<size_t>(Setting("MVSIM_SLOW_WRITE_BYTES", 16));
  static const long kPause = Setting("MVSIM_SLOW_WRITE_MS", 50);
  struct stat info {};
  if (count == 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return count;
  const timespec wait{kPause / 1000, (kPause % 1000) * 1000000};
  ::nanosleep(&wait, nullptr);
  return std::min(count, kChunk);
}

}  // namespace

extern "C" ssize_t write(int fd, const void* buffer, size_t count) {
  static const auto kNext = reinterpret_cast<WriteFunction>(::dlsym(RTLD_NEXT, "write"));
  return kNext(fd, buffer, Slowed(fd, count));
}

extern "C" ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset) {
  static const auto kNext = reinterpret_cast<PositionedWriteFunction>(::dlsym(RTLD_NEXT, "pwrite"));
  return kNext(fd, buffer, Slowed(fd, count), offset);
}
