# SPDX-License-Identifier: GPL-3.0-or-later
# The layers of core/ as libraries the compiler holds apart. Each library sees an include tree of
# its own, built here in the build folder: links to its PUBLIC headers and to its PRIVATE ones at
# their usual paths (core/<folder>/X.h), and beside them the PUBLIC trees of the libraries it uses,
# and of theirs. The project root is not on the include path of any core library, so a header of a
# layer that is not below, or a PRIVATE header of another library, is not found and the include
# fails to build.
#
#   mvsim_core_library(<name>
#     SOURCES <files of core/>...
#     PUBLIC_HEADERS <headers the layers above may include>...
#     PRIVATE_HEADERS <headers only this library's own files include>...
#     USES <core libraries below>...)
#
# defines the static library mvsim_core_<name>, and MVSIM_CORE_LIBRARIES lists them all. Each
# library keeps in MVSIM_LAYER_PUBLIC_DIRS the public trees it shows to those that use it, and in
# MVSIM_LAYER_INCLUDE_DIRS every tree its own files see.

set(MVSIM_CORE_LIBRARIES "")

function(mvsim_core_header_tree dir)
  file(REMOVE_RECURSE ${dir})
  foreach(header IN LISTS ARGN)
    get_filename_component(folder core/${header} DIRECTORY)
    file(MAKE_DIRECTORY ${dir}/${folder})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/core/${header} ${dir}/core/${header} SYMBOLIC)
  endforeach()
endfunction()

function(mvsim_core_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;PUBLIC_HEADERS;PRIVATE_HEADERS;USES")
  set(target mvsim_core_${name})
  set(trees ${CMAKE_BINARY_DIR}/core-include/${name})
  mvsim_core_header_tree(${trees}/public ${arg_PUBLIC_HEADERS})
  mvsim_core_header_tree(${trees}/private ${arg_PRIVATE_HEADERS})

  set(shown ${trees}/public)
  foreach(used IN LISTS arg_USES)
    get_target_property(usedDirs mvsim_core_${used} MVSIM_LAYER_PUBLIC_DIRS)
    list(APPEND shown ${usedDirs})
  endforeach()
  list(REMOVE_DUPLICATES shown)

  add_library(${target} STATIC ${arg_SOURCES})
  list(TRANSFORM arg_USES PREPEND mvsim_core_ OUTPUT_VARIABLE usedTargets)
  target_link_libraries(${target} PUBLIC ${usedTargets})
  target_include_directories(${target} PRIVATE ${trees}/private ${shown})
  set_target_properties(${target} PROPERTIES MVSIM_LAYER_PUBLIC_DIRS "${shown}"
                                             MVSIM_LAYER_INCLUDE_DIRS "${trees}/private;${shown}")
  mvsim_set_warnings(${target})
  set(MVSIM_CORE_LIBRARIES ${MVSIM_CORE_LIBRARIES} ${target} PARENT_SCOPE)
endfunction()
