// The program's thin layer over the file system: the current directory, whether a file exists, and
// whole text files read and written in one go. Everything else in files/ goes through here.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace mvsim {

// A file that cannot be created, read or written. what() names the kind of failure and the file:
// "Cannot create file \"/tmp/x/report.txt\". Access denied".
class IoError : public std::runtime_error {
 public:
  IoError(const std::string& action, const std::string& path, int errorNumber);
  int errorNumber() const noexcept { return errorNumber_; }

 private:
  int errorNumber_;
};

// The process's current directory, or the empty text if it cannot be had.
std::string CurrentDirectory();
// Makes `path` the current directory; false (and no change) when it cannot.
bool ChangeDirectory(const std::string& path) noexcept;
bool FileExists(const std::string& path);
// The first line of a text file without its line end, or nothing when the file cannot be read.
std::optional<std::string> ReadFirstLine(const std::string& path);
// The whole file, byte for byte. Throws IoError ("Cannot read file ...").
std::string ReadWholeFile(const std::string& path);
// Writes `content` as the whole file `path`, byte for byte. The bytes go to a temporary file in the
// same folder that is renamed over `path` only when complete, so a failure leaves an earlier file
// untouched. Throws IoError.
void ReplaceFile(const std::string& path, std::string_view content);

// "dir" + "/" + "name".
std::string JoinPath(const std::string& directory, const std::string& name);
// The folder of a file name made absolute against the current directory: "/a/b/c.txt" -> "/a/b".
std::string FolderOf(const std::string& fileName);

}  // namespace mvsim
