# SPDX-License-Identifier: GPL-3.0-or-later
# MVSIM_FUZZ: the fuzz targets as libFuzzer programs. Every target is built with the coverage that
# libFuzzer follows, and with the sanitizers, so a fault shows where it happens. Needs clang (Debian's
# clang and libclang-rt-14-dev).
if(MVSIM_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "MVSIM_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
