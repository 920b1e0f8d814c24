# Install step: a preference file whose lines the system adds to as it runs
# (ZV_MERGED_FILE, the shipped file) goes into the installation directory
# (ZV_MERGED_PLACE, below the install root) as an upgrade merges it: a file
# already there keeps every line in its order, and only the shipped settings
# whose key (the text before the first '=') starts none of its lines are
# added at its end; without one, the shipped file is laid. The shipped file's
# comment lines are no settings and are never added. Nothing outside the
# install root (DESTDIR and the prefix) is touched, and a link at the file's
# place is left alone.
# With ZV_MERGED_PRIVATE (the agent's settings file, which takes the
# password's hash) the file is laid readable by its owner only, and before
# settings are added to a file already there, that file is kept beside it as
# it was (<name>.orig), as the agent's own merge of an upgrade expects.
get_filename_component(name "${ZV_MERGED_FILE}" NAME)
set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
string(REGEX REPLACE "/+" "/" dir "${root}/${ZV_MERGED_PLACE}")
set(conf "${dir}/${name}")
set(private "")
if(ZV_MERGED_PRIVATE)
  set(private PRIVATE)
endif()

include("${CMAKE_CURRENT_LIST_DIR}/filestep.cmake")
file(READ "${ZV_MERGED_FILE}" raw)
# CMake's lists split at semicolons: the shipped file holds none.
if(raw MATCHES ";")
  message(FATAL_ERROR "${ZV_MERGED_FILE}: a semicolon would split its lines")
endif()
zv_file_place("${conf}" "${raw}" place ${private})
if(NOT place STREQUAL "there")
  return()
endif()

# The file's bytes as hexadecimal pairs, each followed by a blank, between
# line ends: a line's start is where " 0a " ends, whatever bytes (a zero
# byte among them) the file holds.
file(READ "${conf}" hex HEX)
string(REGEX REPLACE "(..)" "\\1 " bytes "${hex}")
set(bytes " 0a ${bytes}0a ")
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
  # Present when a line of the file starts with the key and the key ends
  # there (at its '=' or the line's end): a comment or a value naming it is
  # no setting of it.
  string(HEX "${key}" keyhex)
  string(REGEX REPLACE "(..)" "\\1 " keybytes "${keyhex}")
  set(known FALSE)
  foreach(after "3d " "0a " "0d 0a ")
    string(FIND "${bytes}" " 0a ${keybytes}${after}" at)
    if(at GREATER -1)
      set(known TRUE)
    endif()
  endforeach()
  if(NOT known)
    string(APPEND added "${line}\n")
  endif()
endforeach()
if(added STREQUAL "")
  message(STATUS "Up-to-date: ${conf}")
  return()
endif()
if(ZV_MERGED_PRIVATE)
  # The earlier file whole, private as it may hold the hash; a link or
  # anything but a regular file at its name stops the step before it writes.
  set(orig "${conf}.orig")
  if(IS_SYMLINK "${orig}" OR (EXISTS "${orig}" AND IS_DIRECTORY "${orig}"))
    message(STATUS "Left alone (a link or no regular file at ${orig}): ${conf}")
    return()
  endif()
  file(REMOVE "${orig}")
  file(COPY_FILE "${conf}" "${orig}")
  file(CHMOD "${orig}" PERMISSIONS OWNER_READ OWNER_WRITE)
  file(CHMOD "${conf}" PERMISSIONS OWNER_READ OWNER_WRITE)
  message(STATUS "Installing: ${orig} (the file as it was)")
endif()
zv_append_lines("${conf}" "${added}" "settings added")
