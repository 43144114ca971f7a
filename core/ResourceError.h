// SPDX-License-Identifier: GPL-3.0-or-later
// Memory, a thread or another resource that an action could not have.
#pragma once

#include <stdexcept>

namespace mvsim {

// Ends the action that needed the resource; the program's state stays as it was before the action
// started. The message says what could not be had and what the user can lower, e.g. "There is not
// enough memory for ...; lower the number of molecules ...".
class ResourceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The message for memory that ran out where no more particular one was given, and for a thread
// that could not be started.
inline constexpr const char* kNotEnoughMemory =
    "There is not enough memory for this action; lower the number of molecules or of sampling points";
inline constexpr const char* kNoThread =
    "The system could not start a thread for this action; close other programs or lower the number of molecules";

}  // namespace mvsim
