# What the install steps that add lines to a file of the install root share:
# a link at the file's place or at its folder's, or anything but a regular
# file there, is left alone; a missing file is laid whole; lines added to a
# file there never run on from a last line without its end.

# What stands at the file's place decides, and result says what was done:
# "left" (a link or no regular file: nothing may be written there), "laid"
# (no file yet: its folder is made and text laid as a new file, readable by
# all, writable by its owner; with PRIVATE after the result, readable and
# writable by its owner only) or "there" (the file is the caller's to add to).
function(zv_file_place conf text result)
  set(permissions OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  list(FIND ARGN PRIVATE private)
  if(private GREATER -1)
    set(permissions OWNER_READ OWNER_WRITE)
  endif()
  get_filename_component(dir "${conf}" DIRECTORY)
  if(IS_SYMLINK "${dir}" OR IS_SYMLINK "${conf}" OR (EXISTS "${conf}" AND IS_DIRECTORY "${conf}"))
    message(STATUS "Left alone (a link or no regular file): ${conf}")
    set(${result} left PARENT_SCOPE)
  elseif(NOT EXISTS "${conf}")
    file(MAKE_DIRECTORY "${dir}")
    file(WRITE "${conf}" "${text}")
    file(CHMOD "${conf}" PERMISSIONS ${permissions})
    message(STATUS "Installing: ${conf}")
    set(${result} laid PARENT_SCOPE)
  else()
    set(${result} there PARENT_SCOPE)
  endif()
endfunction()

# Appends lines to the file; note says what they are. The file's last byte
# is read as it is: its text would end at a zero byte.
function(zv_append_lines conf lines note)
  file(SIZE "${conf}" size)
  if(size GREATER 0)
    math(EXPR last "${size} - 1")
    file(READ "${conf}" tail OFFSET ${last} LIMIT 1 HEX)
    if(NOT tail STREQUAL "0a")
      string(PREPEND lines "\n")
    endif()
  endif()
  file(APPEND "${conf}" "${lines}")
  message(STATUS "Installing: ${conf} (${note})")
endfunction()
