# SPDX-License-Identifier: GPL-3.0-or-later
# Compiles a file of one core library, as that library's own files are compiled, and checks the
# outcome:
#   cmake -DCOMPILER=<c++> -DDIRS=<dir>|<dir>... -DPROBE=<file to write> -DHEADERS=<header>|... \
#         [-DROOT=<project root> -DREFUSED=<header>] -P CompileProbe.cmake
# The probe includes HEADERS. Without REFUSED it must build. With REFUSED it includes that header
# too and must fail to build, the compiler saying that very header was not found: any other error
# would mean the probe is broken, not that the layers hold.
string(REPLACE "|" ";" dirs "${DIRS}")
list(TRANSFORM dirs PREPEND -I)
string(REPLACE "|" ";" headers "${HEADERS}")
set(text "// A probe of the core's layers, written by tests/layers/CompileProbe.cmake.\n")
foreach(header IN LISTS headers REFUSED)
  string(APPEND text "#include \"${header}\"\n")
endforeach()
file(WRITE ${PROBE} "${text}")
execute_process(COMMAND ${COMPILER} -std=c++20 -fsyntax-only ${dirs} ${PROBE} RESULT_VARIABLE result
                ERROR_VARIABLE errors OUTPUT_VARIABLE output)
if(NOT DEFINED REFUSED)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "The probe does not build:\n${errors}")
  endif()
  return()
endif()
if(NOT EXISTS ${ROOT}/${REFUSED})
  message(FATAL_ERROR "${REFUSED} is not a header of the project: the refusal would prove nothing")
endif()
if(result EQUAL 0)
  message(FATAL_ERROR "The probe builds although it includes ${REFUSED}")
endif()
string(REGEX MATCHALL "[^\n]*error:[^\n]*" lines "${errors}")
list(LENGTH lines errorCount)
string(REPLACE "." "\\." pattern "${REFUSED}")
if(NOT errorCount EQUAL 1 OR NOT lines MATCHES "${pattern}")
  message(FATAL_ERROR "The probe fails, but not only because ${REFUSED} is not found:\n${errors}")
endif()
