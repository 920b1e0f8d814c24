# One precompiled header of the standard library, reused by every product
# unit: a unit spent about half its front-end time parsing these headers. It
# is built once per lane with the product's flags; a target's own include
# paths and definitions do not reach it. clang lanes only: in the optimised
# GCC lane code generation dominates, and GCC 12 reports its own string
# code as out of bounds once the headers come in through the precompiled one.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  function(zv_std_pch)
  endfunction()
  return()
endif()

add_library(zvstdpch OBJECT ${CMAKE_CURRENT_LIST_DIR}/stdpch_anchor.cpp ${CMAKE_CURRENT_LIST_DIR}/stdpch_anchor.c)
target_link_libraries(zvstdpch PRIVATE Threads::Threads)
set(zv_std_headers
  algorithm array atomic cerrno climits cstdarg cstddef cstdint cstdio cstdlib cstring ctime functional map
  memory mutex new optional span string string_view utility vector fcntl.h sys/stat.h unistd.h)
set(zv_std_pch_headers)
foreach(h ${zv_std_headers})
  list(APPEND zv_std_pch_headers "$<$<COMPILE_LANGUAGE:CXX>:<${h}$<ANGLE-R>>")
endforeach()
# The C units (a deliverable's placeholder) get a header of their own.
target_precompile_headers(zvstdpch PRIVATE ${zv_std_pch_headers} "$<$<COMPILE_LANGUAGE:C>:<stddef.h$<ANGLE-R>>")

# zv_std_pch(targets...): their C++ units use the shared precompiled header.
function(zv_std_pch)
  foreach(target ${ARGN})
    target_precompile_headers(${target} REUSE_FROM zvstdpch)
  endforeach()
endfunction()
