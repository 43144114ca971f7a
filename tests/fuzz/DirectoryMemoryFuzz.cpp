// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the "dirinfo" reader. Any bytes, as a file and in memory, must name the same folder
// or none, and what they name is one trimmed line of bounded length.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "files/FileSystem.h"
#include "files/Report.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

using mvsim::fuzz::Check;

// One file, rewritten for every input and removed when the fuzzer ends.
const std::string& MemoryFile() {
  static const std::string kPath = [] {
    std::string name = "/tmp/mvsim-fuzz-dirinfo-" + std::to_string(::getpid());
    std::atexit([] { ::unlink(MemoryFile().c_str()); });
    return name;
  }();
  return kPath;
}

void WriteMemoryFile(std::string_view bytes) {
  const int fd = ::open(MemoryFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  Check(fd >= 0, "the fuzzer can write its file");
  Check(mvsim::files::WriteAll(fd, bytes), "the fuzzer can write its file");
  ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::optional<std::string> folder = mvsim::files::RememberedFolderIn(bytes);
  const std::size_t lineEnd = bytes.find_first_of("\r\n");
  const std::size_t lineLength = lineEnd == std::string_view::npos ? bytes.size() : lineEnd;
  Check(folder.has_value() == (lineLength <= mvsim::files::kLongestDirectoryLine),
        "a folder is named exactly when the first line is short enough");
  if (folder) {
    Check(folder->find_first_of("\r\n") == std::string::npos, "the folder is one line", *folder);
    Check(folder->size() <= mvsim::files::kLongestDirectoryLine, "the folder is bounded", *folder);
    Check(folder->empty() ||
              (static_cast<unsigned char>(folder->front()) > 32 && static_cast<unsigned char>(folder->back()) > 32),
          "blanks and control characters are trimmed", *folder);
    Check(bytes.substr(0, lineLength).find(*folder) != std::string_view::npos, "the folder comes from the line",
          *folder);
  }
  WriteMemoryFile(bytes);
  Check(mvsim::files::ReadRememberedFolder(MemoryFile()) == folder, "the file names what its bytes name");
  return 0;
}
