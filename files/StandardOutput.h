// SPDX-License-Identifier: GPL-3.0-or-later
// Standard output as the command line uses it: every write and the final close checked, so that a
// full disk or a closed device behind it is never taken for success. The same holds for the names
// of open descriptors that --output may be given.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mvsim::files {

// Writes every byte to standard output, unbuffered. Throws IoError: "Cannot write to standard
// output. Disk full".
void WriteStandardOutput(std::string_view content);

// Closes standard output once nothing more will be written, which is where a file system that
// writes late (NFS, a quota) reports its failure. Throws IoError as WriteStandardOutput.
void CloseStandardOutput();

// The descriptor that a name of an open descriptor stands for: /dev/stdout (1), /dev/stderr (2),
// /dev/fd/N and /proc/self/fd/N (N); nothing for any other name. Such a name means "that open
// descriptor", as a shell's `>` or `>>` opened it (appending, a pipe, a file deleted since), never
// the file its link in /proc points to.
std::optional<int> DescriptorNamed(std::string_view name);

// Where --output sends its bytes: "-" for standard output, a descriptor's name (above) for that
// descriptor, any other name for the file ReplaceFile writes.
// CheckOutput finds ahead, before a long run, what makes the write fail for sure: a descriptor that
// is not open for writing ("Bad file descriptor"), or what CheckReplaceable refuses.
void CheckOutput(const std::string& output);
// WriteOutput writes every byte. A descriptor other than standard output and standard error is
// closed afterwards and that close checked too. Throws IoError.
void WriteOutput(const std::string& output, std::string_view content);

}  // namespace mvsim::files
