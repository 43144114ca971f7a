# SPDX-License-Identifier: GPL-3.0-or-later
# The placement's vector kernels run only on processors that have their instruction sets, which the
# dispatch asks first. A function the compiler emits out of line from a shared header (an inline
# function, a template of the standard library) as a weak symbol would break that: compiled with
# the vector flags in a kernel file, its copy may be the one the linker keeps for every caller.
#   cmake -DNM=<nm> -DLIBRARY=<libmvsim_core_placement.a> -P KernelSymbols.cmake
# Fails when an object of a vector kernel file defines weak code, or a function that is not one of
# its kernels.
execute_process(COMMAND ${NM} -C --defined-only ${LIBRARY} OUTPUT_VARIABLE listing RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} cannot list ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(member "")
set(checked "")
set(faults "")
foreach(line IN LISTS lines)
  if(line MATCHES "^(.*\\.o):$")
    set(member ${CMAKE_MATCH_1})
    continue()
  endif()
  if(NOT member MATCHES "^Kernels(Popcnt|Pclmul|Avx2|Avx512|Avx512Popcnt)\\.cpp\\.o$")
    continue()
  endif()
  list(APPEND checked ${member})
  # "W" and "w" are weak code, "T" code every object may call.
  if(line MATCHES "^[0-9a-f]+ [Ww] (.*)$")
    list(APPEND faults "${member}: weak ${CMAKE_MATCH_1}")
  elseif(line MATCHES "^[0-9a-f]+ T (.*)$")
    set(symbol "${CMAKE_MATCH_1}")
    if(NOT symbol MATCHES "^mvsim::placement::(CountBits|CountRows|FindHits|StepsFrom|SweepRegion|CountPackedRows)(Popcnt|Pclmul|Avx2|Avx512)\\(")
      list(APPEND faults "${member}: ${symbol}")
    endif()
  endif()
endforeach()
list(REMOVE_DUPLICATES checked)
list(LENGTH checked count)
if(NOT count EQUAL 5)
  message(FATAL_ERROR "Found ${count} of the 5 vector kernel objects in ${LIBRARY}: ${checked}")
endif()
if(faults)
  string(REPLACE ";" "\n" faults "${faults}")
  message(FATAL_ERROR "Code the rest of the program could reach, compiled with vector flags:\n${faults}")
endif()
