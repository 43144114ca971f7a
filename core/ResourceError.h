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

}  // namespace mvsim
