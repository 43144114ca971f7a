# SPDX-License-Identifier: GPL-3.0-or-later
# Warnings for every target of the project; the tree builds clean with them. CI builds turn them into
# errors (scripts/test); a user's build only warns, whatever compiler it meets.
option(MVSIM_WERROR "Treat the project's warnings as errors" OFF)
function(mvsim_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow)
  if(MVSIM_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  # GCC 12 reports a false -Wrestrict inside libstdc++'s std::string replace when optimising
  # (GCC bug 105329); no code of ours is involved.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
endfunction()
