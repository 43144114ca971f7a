// SPDX-License-Identifier: GPL-3.0-or-later
// The one way the program writes a whole file that a user named: the report and "dirinfo".
//
// What stands at the name decides how:
// - a symbolic link is followed (through any chain of links, and links among the folders): the file
//   it points to is written and the link stays a link. A link that another user left in a sticky
//   folder everyone may write (/tmp) is not followed unless that user owns the folder, as the
//   kernel's fs.protected_symlinks rules it, also where that protection is off;
// - a FIFO, a character device or anything else that is not a regular file or a folder is written
//   straight through, with no temporary file;
// - a new file, or a regular file with one link whose owner and group can be kept, is replaced: the
//   bytes go to a temporary file beside it (".name.XXXXXX", cut so that it never passes the
//   longest name the folder allows), which takes the old file's owner, group and mode and is
//   renamed over it only once complete;
// - a regular file with several hard links, one whose owner or group the program cannot give to a
//   new file, or one in a folder where no temporary file can be made, is written in place. Its room
//   is reserved first where the file system can, so a full disk usually fails before a byte
//   changes; the old bytes are kept in memory and written back if the write fails part-way, and in
//   a recovery copy "name.old-XXXXXX" beside the file (where one can be made) until the new bytes
//   are on the disk, so that even a run killed part-way leaves them; SIGINT, SIGTERM, SIGHUP and
//   SIGQUIT wait until the write is complete.
// An existing regular file is locked (flock) for the whole replacement, either way: while another
// run holds it, the write is refused with "Another mvsim is writing it".
// A regular file that may not be written - no write bit at all, even for root, or no write
// permission for this user - is refused. A folder is refused with "It is a folder, not a file".
#pragma once

#include <string>
#include <string_view>

namespace mvsim::files {

// Whether writing to a FIFO waits for a reader to open it, as a shell's redirection does, or fails
// at once without one and after a second when its reader does not read ("dirinfo", which must
// never hold the windows up).
enum class FifoReader { kWaitFor, kMustBePresent };

// Writes `content` as the whole file `path`, byte for byte, as above. Throws IoError naming `path`;
// a failure leaves an existing regular file as it was.
void ReplaceFile(const std::string& path, std::string_view content, FifoReader fifo = FifoReader::kWaitFor);

// Checks, before any long work, what ReplaceFile can check without writing: that `path` is not a
// folder, that an existing file may be written and is not read-only, and that a new one's folder
// exists and lets files be created there under a name the system accepts. Throws IoError worded as
// ReplaceFile would. Never opens the file, so a FIFO is not waited for.
void CheckReplaceable(const std::string& path);

// For a signal handler: removes the temporary file of a replacement under way, if there is one, and
// says whether there was. Async-signal-safe. The replacement itself is not told; the handler is
// expected to end the process.
bool RemovePendingTemporaryFile() noexcept;

}  // namespace mvsim::files
