// Standard output as the command line uses it: every write and the final close checked, so that a
// full disk or a closed device behind it is never taken for success.
#pragma once

#include <string_view>

namespace mvsim {

// Writes every byte to standard output, unbuffered. Throws IoError: "Cannot write to standard
// output. Disk full".
void WriteStandardOutput(std::string_view content);

// Closes standard output once nothing more will be written, which is where a file system that
// writes late (NFS, a quota) reports its failure. Throws IoError as WriteStandardOutput.
void CloseStandardOutput();

}  // namespace mvsim
