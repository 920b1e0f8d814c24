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

if(IS_SYMLINK "${dir}" OR IS_SYMLINK "${conf}" OR (EXISTS "${conf}" AND IS_DIRECTORY "${conf}"))
  message(STATUS "Left alone (a link or no regular file): ${conf}")
  return()
endif()
if(NOT EXISTS "${conf}")
  file(MAKE_DIRECTORY "${dir}")
  file(COPY "${ZV_MERGED_FILE}" DESTINATION "${dir}"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  message(STATUS "Installing: ${conf}")
  return()
endif()

file(READ "${conf}" previous)
# CMake's lists split at semicolons: the shipped file holds none.
file(READ "${ZV_MERGED_FILE}" raw)
if(raw MATCHES ";")
  message(FATAL_ERROR "${ZV_MERGED_FILE}: a semicolon would split its lines")
endif()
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
# The added settings never run on from a last line without its end.
if(NOT previous STREQUAL "" AND NOT previous MATCHES "\n$")
  string(PREPEND added "\n")
endif()
file(APPEND "${conf}" "${added}")
message(STATUS "Installing: ${conf} (settings added)")
