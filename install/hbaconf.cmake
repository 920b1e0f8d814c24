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

include("${CMAKE_CURRENT_LIST_DIR}/filestep.cmake")
zv_file_place("${conf}" "${line}" place)
if(NOT place STREQUAL "there")
  return()
endif()
file(READ "${conf}" text)
string(REPLACE "." "\\." pattern "${entry}")
if(text MATCHES "(^|\n)[ \t\r]*${pattern}")
  message(STATUS "Up-to-date: ${conf}")
  return()
endif()
zv_append_lines("${conf}" "${line}" "entry added")
