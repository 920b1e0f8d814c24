# zv_batch_by_folder(target [MAX n] [UNDER dir] [WRAP_MATCH regex] [SKIP_BATCHED]):
# compiles the target's C++
# units in batches per folder (at most n units each when MAX is given; only
# the units under dir when UNDER is given), so template-heavy headers are
# parsed and instantiated once per batch instead of once per unit; a unit's
# private names need only differ from its batch neighbours'. The batch files
# include their units by paths relative to themselves, which CMake's own unity
# build does not: with absolute paths the compiler cache could not share a
# batch's result between two checkouts. It may be called from another folder
# than the target's. WRAP_MATCH puts each unit whose path matches in a
# namespace of its own, so units
# may reuse file-local names (test files do, freely): the headers a unit
# includes are included first, outside it, where their guards keep them.
include(${CMAKE_CURRENT_LIST_DIR}/ZvUnbatched.cmake)

function(zv_batch_by_folder target)
  cmake_parse_arguments(ARG "SKIP_BATCHED" "MAX;UNDER;WRAP_MATCH" "" ${ARGN})
  if(ARG_WRAP_MATCH)
    set(ARG_WRAP ON)
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(binary_dir ${target} BINARY_DIR)
  set(out ${binary_dir}/${target}-batches)
  set(groups)
  # A program of one unit gains nothing from a batch.
  set(units 0)
  foreach(src ${sources})
    if(src MATCHES "\\.cpp$")
      math(EXPR units "${units} + 1")
    endif()
  endforeach()
  if(units LESS 2)
    return()
  endif()
  foreach(src ${sources})
    if(NOT src MATCHES "\\.cpp$")
      continue()
    endif()
    if(IS_ABSOLUTE ${src})
      set(path ${src})
    else()
      set(path ${source_dir}/${src})
    endif()
    # With SKIP_BATCHED, batch files of an earlier call and their units are
    # left as they are.
    if(ARG_SKIP_BATCHED)
      if(path MATCHES "-batches/[^/]*\\.cpp$")
        continue()
      endif()
      get_source_file_property(done ${path} TARGET_DIRECTORY ${target} HEADER_FILE_ONLY)
      if(done)
        continue()
      endif()
    endif()
    # Units whose file-local names clash with a neighbour's compile alone.
    file(RELATIVE_PATH from_top ${PROJECT_SOURCE_DIR} ${path})
    if(from_top IN_LIST ZV_UNBATCHED)
      continue()
    endif()
    if(ARG_UNDER)
      file(RELATIVE_PATH below ${ARG_UNDER} ${path})
      if(below MATCHES "^\\.\\./")
        continue()
      endif()
    endif()
    get_filename_component(dir ${path} DIRECTORY)
    file(RELATIVE_PATH group ${PROJECT_SOURCE_DIR} ${dir})
    string(MAKE_C_IDENTIFIER "${group}" group)
    if(ARG_MAX)
      if(NOT DEFINED count_${group})
        set(count_${group} 0)
        set(part_${group} 0)
      endif()
      if(count_${group} EQUAL ARG_MAX)
        set(count_${group} 0)
        math(EXPR part_${group} "${part_${group}} + 1")
      endif()
      math(EXPR count_${group} "${count_${group}} + 1")
      set(group ${group}_${part_${group}})
    endif()
    file(RELATIVE_PATH rel ${out} ${path})
    if(ARG_WRAP AND path MATCHES "${ARG_WRAP_MATCH}")
      zv_batch_hoisted_includes(${path} ${out} hoisted)
      string(APPEND head_${group} "${hoisted}")
      get_filename_component(stem ${path} NAME_WE)
      string(MAKE_C_IDENTIFIER "zv_unit_${stem}" space)
      # A namespace the unit reopens is its own copy inside the wrapper; the
      # names the headers put in the real one stay visible through a
      # using-directive.
      file(STRINGS ${path} reopened REGEX "^namespace [A-Za-z_][A-Za-z0-9_:]* {")
      set(uses "")
      foreach(line ${reopened})
        string(REGEX REPLACE "^namespace ([A-Za-z0-9_:]+) {.*" "\\1" name "${line}")
        string(APPEND head_${group} "namespace ${name} {}\n")
        string(APPEND uses "using namespace ::${name};\n")
      endforeach()
      string(APPEND batch_${group} "namespace ${space} {\n${uses}#include \"${rel}\"\n}  // namespace ${space}\n")
    elseif(ARG_WRAP)
      # Units that are not wrapped (shared helpers defining names of their
      # headers) come before the wrapped ones.
      string(PREPEND batch_${group} "#include \"${rel}\"\n")
    else()
      string(APPEND batch_${group} "#include \"${rel}\"\n")
    endif()
    list(APPEND groups ${group})
    set_source_files_properties(${path} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
  endforeach()
  list(REMOVE_DUPLICATES groups)
  foreach(group ${groups})
    file(CONFIGURE OUTPUT ${out}/${group}.cpp CONTENT "${head_${group}}${batch_${group}}" @ONLY)
    target_sources(${target} PRIVATE ${out}/${group}.cpp)
  endforeach()
endfunction()

# The header includes of a unit, as lines for a batch file in folder out: a
# header beside the unit by its path from there, any other as written. Other
# included files (tables spliced into an initialiser) stay where they are.
function(zv_batch_hoisted_includes path out result)
  get_filename_component(dir ${path} DIRECTORY)
  file(STRINGS ${path} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  set(text "")
  foreach(line ${lines})
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]+)>")
      string(APPEND text "#include <${CMAKE_MATCH_1}>\n")
    elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
      set(name ${CMAKE_MATCH_1})
      if(NOT name MATCHES "\\.(h|hpp|hxx)$")
        continue()
      endif()
      if(EXISTS ${dir}/${name})
        file(RELATIVE_PATH name ${out} ${dir}/${name})
      endif()
      string(APPEND text "#include \"${name}\"\n")
    endif()
  endforeach()
  set(${result} "${text}" PARENT_SCOPE)
endfunction()
