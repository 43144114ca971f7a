# SPDX-License-Identifier: GPL-3.0-or-later
# One switch turns on AddressSanitizer and UndefinedBehaviorSanitizer for the whole build.
if(MVSIM_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# ThreadSanitizer, for the threaded parts (scripts/test --tsan); it cannot be combined with the two
# above.
option(MVSIM_TSAN "Build with ThreadSanitizer" OFF)
if(MVSIM_TSAN)
  if(MVSIM_SANITIZE)
    message(FATAL_ERROR "MVSIM_TSAN and MVSIM_SANITIZE (or MVSIM_FUZZ) cannot be combined")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
