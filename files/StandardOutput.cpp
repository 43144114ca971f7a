// Checked writes to standard output.
#include "files/StandardOutput.h"

#include <unistd.h>

#include <cerrno>

#include "files/FileSystem.h"

namespace mvsim {
namespace {

IoError StandardOutputError(int errorNumber) {
  return IoError("Cannot write to standard output.", errorNumber);
}

}  // namespace

void WriteStandardOutput(std::string_view content) {
  if (!WriteAll(STDOUT_FILENO, content)) throw StandardOutputError(errno);
}

void CloseStandardOutput() {
  // After EINTR the descriptor is closed all the same on Linux; there is nothing to retry.
  if (::close(STDOUT_FILENO) != 0 && errno != EINTR && errno != EBADF) throw StandardOutputError(errno);
}

}  // namespace mvsim
