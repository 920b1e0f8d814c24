# Install step: the SNIA loader's file etc/hba.conf of the install root gets
# the line naming the Fibre Channel library, unless a line already starts
# with the entry's name (the main library's own test at initialisation).
# Nothing outside the install root (DESTDIR and the prefix) is touched, and
# a link at the file's place is left alone.
set(entry "com.zelvor.fchba32")
set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
string(REGEX REPLACE "/+" "/" conf "${root}/etc/hba.conf")
# The library as the host names it: without DESTDIR.
string(REGEX REPLACE "/+" "/" library "${CMAKE_INSTALL_PREFIX}/${ZV_HBA_CONF_LIBRARY}")
# Ten blanks between the name and the path, as the main library writes it.
set(line "${entry}          ${library}\n")

get_filename_component(dir "${conf}" DIRECTORY)
if(IS_SYMLINK "${dir}" OR IS_SYMLINK "${conf}" OR (EXISTS "${conf}" AND IS_DIRECTORY "${conf}"))
  message(STATUS "Left alone (a link or no regular file): ${conf}")
  return()
endif()
if(NOT EXISTS "${conf}")
  file(MAKE_DIRECTORY "${dir}")
  file(WRITE "${conf}" "${line}")
  file(CHMOD "${conf}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  message(STATUS "Installing: ${conf}")
  return()
endif()
file(READ "${conf}" text)
string(REPLACE "." "\\." pattern "${entry}")
if(text MATCHES "(^|\n)[ \t\r]*${pattern}")
  message(STATUS "Up-to-date: ${conf}")
  return()
endif()
if(NOT text STREQUAL "" AND NOT text MATCHES "\n$")
  set(line "\n${line}")
endif()
file(APPEND "${conf}" "${line}")
message(STATUS "Installing: ${conf} (entry added)")
