// SPDX-License-Identifier: GPL-3.0-or-later
// The program's thin layer over the file system: the current directory, the first line of a small
// text file, and writing every byte to an open file. Replacing a whole file is in
// files/FileReplacement.h, standard output in files/StandardOutput.h.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace mvsim::files {

// A file that cannot be created, read or written. what() names the kind of failure and the file:
// "Cannot create file \"/tmp/x/report.txt\". Access denied".
class IoError : public std::runtime_error {
 public:
  IoError(const std::string& action, const std::string& path, int errorNumber);
  // The same with the program's own reason instead of the system's:
  // "Cannot write file \"/tmp/x/report.txt\". The file is read-only".
  IoError(const std::string& action, const std::string& path, const std::string& reason, int errorNumber);
  // A failure of something that is no named file: "Cannot write to standard output. Disk full".
  IoError(const std::string& description, int errorNumber);
  int ErrorNumber() const noexcept { return errorNumber_; }

 private:
  int errorNumber_;
};

// The kind of failure an error number stands for, as IoError words it: ENOSPC -> "Disk full",
// EFBIG -> "File too large", and the system's words for the rest: EPIPE -> "Broken pipe".
std::string DescribeError(int errorNumber);

// The process's current directory, or the empty text if it cannot be had.
std::string CurrentDirectory();
// Makes `path` the current directory; false (and no change) when it cannot.
bool ChangeDirectory(const std::string& path) noexcept;

// The bytes before the first CR or LF, when they are no more than `limit`; nothing when the first
// `limit` + 1 bytes hold no line end and there are more bytes than `limit`:
//   FirstLineOf("a\r\nb", 9) -> "a"    FirstLineOf("abc", 3) -> "abc"    FirstLineOf("abcd", 3) -> nothing
std::optional<std::string> FirstLineOf(std::string_view bytes, std::size_t limit);
// FirstLineOf the start of a regular file. Reads at most `limit` + 1 bytes and never waits: a FIFO,
// a device, a folder, a missing or unreadable file, or a first line longer than `limit` all give
// nothing. Symbolic links are followed.
std::optional<std::string> ReadFirstLine(const std::string& path, std::size_t limit);

// Writes every byte to an open descriptor, waiting for room when it does not block; false with
// errno set when a write fails.
bool WriteAll(int fd, std::string_view content);
// The same on a descriptor that does not block, giving up after `milliseconds` of waiting for room:
// false with errno ETIMEDOUT then.
bool WriteAllWithin(int fd, std::string_view content, int milliseconds);
// The whole file, byte for byte. Throws IoError ("Cannot read file ...").
std::string ReadWholeFile(const std::string& path);

// "dir" + "/" + "name".
std::string JoinPath(const std::string& directory, const std::string& name);
// The folder of a file name made absolute against the current directory: "/a/b/c.txt" -> "/a/b".
std::string FolderOf(const std::string& fileName);

}  // namespace mvsim::files
