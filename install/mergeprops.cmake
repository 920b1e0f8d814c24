# Install step: a preference file whose lines the system adds to as it runs
# (ZV_MERGED_FILE, the shipped file) goes into the installation directory
# (ZV_MERGED_PLACE, below the install root) as an upgrade merges it: a file
# already there keeps every line in its order, and only the shipped settings
# whose key (the text before the first '=') occurs nowhere in it are added
# at its end; without one, the shipped file is laid. The shipped file's
# comment lines are no settings and are never added. Nothing outside the
# install root (DESTDIR and the prefix) is touched, and a link at the file's
# place is left alone.
get_filename_component(name "${ZV_MERGED_FILE}" NAME)
set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
string(REGEX REPLACE "/+" "/" dir "${root}/${ZV_MERGED_PLACE}")
set(conf "${dir}/${name}")

include("${CMAKE_CURRENT_LIST_DIR}/filestep.cmake")
file(READ "${ZV_MERGED_FILE}" raw)
# CMake's lists split at semicolons: the shipped file holds none.
if(raw MATCHES ";")
  message(FATAL_ERROR "${ZV_MERGED_FILE}: a semicolon would split its lines")
endif()
zv_file_place("${conf}" "${raw}" place)
if(NOT place STREQUAL "there")
  return()
endif()

file(READ "${conf}" previous)
file(STRINGS "${ZV_MERGED_FILE}" shipped)
set(added "")
foreach(line IN LISTS shipped)
  string(REGEX REPLACE "^[ \t]+" "" first "${line}")
  if(first STREQUAL "" OR first MATCHES "^#")
    continue()
  endif()
  string(FIND "${line}" "=" eq)
  if(eq GREATER -1)
    string(SUBSTRING "${line}" 0 ${eq} key)
  else()
    set(key "${line}")
  endif()
  string(FIND "${previous}" "${key}" known)
  if(known EQUAL -1)
    string(APPEND added "${line}\n")
  endif()
endforeach()
if(added STREQUAL "")
  message(STATUS "Up-to-date: ${conf}")
  return()
endif()
zv_append_lines("${conf}" "${previous}" "${added}" "settings added")
