// SPDX-License-Identifier: GPL-3.0-or-later
// One CSV field, quoted where it must be: shared by every CSV the program writes.
#pragma once

#include <string>
#include <string_view>

namespace mvsim::files {

// One field as RFC 4180 writes it: as it is, or in double quotes (inner quotes doubled) when it holds
// a comma, a double quote, CR or LF:  2.2 -> 2.2    a,b -> "a,b"    say "hi" -> "say ""hi"""
std::string CsvField(std::string_view text);

}  // namespace mvsim::files
