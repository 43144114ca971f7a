# SPDX-License-Identifier: GPL-3.0-or-later
# MVSIM_HARDENING: the hardening flags Debian builds its packages with, as dpkg-buildflags gives them
# with every hardening feature on (fortified functions, stack protector, read-only relocations bound
# at start; position-independent executables are Debian's compiler default). Only those flags are
# taken: the optimisation and debugging flags stay the build type's. The sanitizer, thread sanitizer
# and fuzz builds keep their own instrumentation instead.
option(MVSIM_HARDENING "Build with Debian's hardening flags from dpkg-buildflags (package dpkg-dev)" ON)
if(MVSIM_HARDENING AND NOT MVSIM_SANITIZE AND NOT MVSIM_TSAN)
  find_program(DPKG_BUILDFLAGS dpkg-buildflags)
  if(NOT DPKG_BUILDFLAGS)
    message(STATUS "dpkg-buildflags not found (package dpkg-dev): building without Debian's hardening flags")
  else()
    set(hardening_flags)
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
      execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                              ${DPKG_BUILDFLAGS} --get ${kind}
                      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
      separate_arguments(flags UNIX_COMMAND "${flags}")
      foreach(flag IN LISTS flags)
        if(kind STREQUAL "LDFLAGS")
          add_link_options(${flag})
        elseif(flag MATCHES "^-D_FORTIFY_SOURCE")
          # Fortified functions need optimisation; a build without it would only be warned.
          add_compile_options($<$<NOT:$<CONFIG:Debug>>:${flag}>)
        elseif(flag MATCHES "^(-fstack-|-fcf-protection|-Wformat|-Werror=format)")
          add_compile_options(${flag})
        else()
          continue()
        endif()
        list(APPEND hardening_flags ${flag})
      endforeach()
    endforeach()
    list(JOIN hardening_flags " " hardening_flags)
    message(STATUS "Hardening flags (dpkg-buildflags): ${hardening_flags}")
  endif()
endif()
