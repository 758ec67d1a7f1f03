# Unity batches: a target's C++ sources compiled a few at a time, grouped by folder in a fixed order.
#
# Each folder's sources, sorted, go into batches of TANDREL_UNITY_BATCH_SIZE, so adding, removing or
# moving a file reshapes only the batches of its folders and the compiler cache keeps the rest.
# Generated sources (large tables) stay on their own. A file-local name defined twice in one batch
# fails its compile (a redefinition); scripts/check-unity-clashes.py also fails the build on a file-local
# function two files of one batch both define with different parameters, which would compile.

# Off until the clashes are renamed: 8-file batches cut the core library's compile time by over half
# (before precompiled headers took most of that share), but they hold 96 clashing file-local names in
# the core and about 170 in the tests; -DTANDREL_UNITY_BATCH_SIZE=8 and the clash check list them.
set(TANDREL_UNITY_BATCH_SIZE 0 CACHE STRING "Sources per unity batch; 0 or 1 compiles each file on its own")

# Puts the target's C++ sources under SOURCE_ROOT into batches; call it after its last target_sources.
function(tandrel_unity target source_root)
  if(TANDREL_UNITY_BATCH_SIZE LESS 2)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(base ${target} SOURCE_DIR)
  list(SORT sources)
  set(folders)
  foreach(source ${sources})
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${base} NORMALIZE OUTPUT_VARIABLE path)
    if(NOT path MATCHES "\\.cpp$" OR NOT path MATCHES "^${source_root}/")
      continue()
    endif()
    cmake_path(GET path PARENT_PATH folder)
    string(MD5 key "${folder}")
    if(NOT DEFINED count_${key})
      set(count_${key} 0)
    endif()
    math(EXPR batch "${count_${key}} / ${TANDREL_UNITY_BATCH_SIZE}")
    math(EXPR count_${key} "${count_${key}} + 1")
    file(RELATIVE_PATH name ${source_root} ${folder})
    string(MAKE_C_IDENTIFIER "${name}_${batch}" group)
    set_property(SOURCE ${source} TARGET_DIRECTORY ${target} PROPERTY UNITY_GROUP ${group})
    set_property(GLOBAL APPEND PROPERTY TANDREL_UNITY_BATCHES "${target}/${group}\t${path}")
    set_property(GLOBAL APPEND PROPERTY TANDREL_UNITY_SOURCES "${path}")
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  set_property(GLOBAL APPEND PROPERTY TANDREL_UNITY_TARGETS ${target})
endfunction()

# The clash check over every batch, run before any batched target compiles (and again whenever a
# source changes); call it after the last tandrel_unity.
function(tandrel_unity_check)
  get_property(targets GLOBAL PROPERTY TANDREL_UNITY_TARGETS)
  if(NOT targets)
    return()
  endif()
  get_property(lines GLOBAL PROPERTY TANDREL_UNITY_BATCHES)
  get_property(sources GLOBAL PROPERTY TANDREL_UNITY_SOURCES)
  list(JOIN lines "\n" text)
  set(batches ${CMAKE_BINARY_DIR}/unity-batches.txt)
  file(CONFIGURE OUTPUT ${batches} CONTENT "${text}\n")
  set(stamp ${CMAKE_BINARY_DIR}/unity-clashes.stamp)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(script ${PROJECT_SOURCE_DIR}/scripts/check-unity-clashes.py)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${Python3_EXECUTABLE} ${script} ${batches} ${stamp}
    DEPENDS ${script} ${batches} ${sources}
    COMMENT "Checking the unity batches for clashing file-local names" VERBATIM)
  add_custom_target(tandrel_unity_check DEPENDS ${stamp})
  foreach(target ${targets})
    add_dependencies(${target} tandrel_unity_check)
  endforeach()
endfunction()
