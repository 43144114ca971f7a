// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/CsvField.h"

namespace mvsim::files {

std::string CsvField(std::string_view text) {
  // An empty text holds none of these four characters and comes back unquoted; spaces alone call
  // for no quotes.
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string{text};
  std::string quoted{"\""};
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

}  // namespace mvsim::files
