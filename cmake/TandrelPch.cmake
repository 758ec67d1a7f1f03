# Precompiled headers: the script core's face and the standard headers around it, parsed once per build.
#
# Files/Code/Script.h and what it includes take most of a source's compile time. The core library's
# precompiled header goes only to the sources that include the face already (directly or through
# their headers, found at configure time by scripts/list-includers.py): no source sees more of the
# script core than its own includes show, which is what the layer check reads. The test programs
# and the benchmarks share one precompiled header, built once with the test harness, that adds the
# test framework. The Windows headers stay out of both: their macros (near, far, ...) would rewrite
# the names of sources that never include them.

set(TANDREL_CORE_PCH <Files/Code/Script.h> <algorithm> <cmath> <cstring> <string> <vector>)
set(TANDREL_TEST_PCH <gtest/gtest.h> ${TANDREL_CORE_PCH} <functional>)
option(TANDREL_PRECOMPILE "Build with precompiled headers" ON)
# Sources compiled without it: GCC 12 reports its own false -Warray-bounds inside wmemcpy for their
# std::wstring literals when the standard headers come from a precompiled header, where it no longer
# treats them as system headers.
set(TANDREL_PCH_SKIPPED tests/Debug/FileDialogTest.cpp tests/Debug/InputQueryTest.cpp)

# The core library: its precompiled header for the face's includers; the others compile as before.
function(tandrel_precompile_core target)
  if(NOT TANDREL_PRECOMPILE)
    return()
  endif()
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  execute_process(COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/list-includers.py
                          ${PROJECT_SOURCE_DIR} Files/Code/Script.h src
                  OUTPUT_VARIABLE includers COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "\n" ";" includers "${includers}")
  get_target_property(sources ${target} SOURCES)
  get_target_property(base ${target} SOURCE_DIR)
  foreach(source ${sources})
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${base} NORMALIZE OUTPUT_VARIABLE path)
    if(NOT path IN_LIST includers)
      set_property(SOURCE ${source} TARGET_DIRECTORY ${target} PROPERTY SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
  target_precompile_headers(${target} PRIVATE ${TANDREL_CORE_PCH})
endfunction()

# The test harness builds the tests' precompiled header; each test program and the benchmarks reuse it.
function(tandrel_precompile_tests harness)
  if(NOT TANDREL_PRECOMPILE)
    return()
  endif()
  target_precompile_headers(${harness} PRIVATE ${TANDREL_TEST_PCH})
  foreach(target ${ARGN})
    target_precompile_headers(${target} REUSE_FROM ${harness})
    foreach(source ${TANDREL_PCH_SKIPPED})
      set_property(SOURCE ${PROJECT_SOURCE_DIR}/${source} TARGET_DIRECTORY ${target}
                   PROPERTY SKIP_PRECOMPILE_HEADERS ON)
    endforeach()
  endforeach()
endfunction()
