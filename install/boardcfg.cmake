# Writes the board configuration templates of the installation into OUT (the
# build's nvramdefs folder): every byte of each image a field, at its place:
#   brdcfg.dat                  the K7X boards' region 0x71, 4096 bytes
#   default/bcf_cna_birch.dat   the Birch boards' region 0x71, 20480 bytes
#   default/serdes_table_birch.dat
#                               the Birch boards' region 0xBA (FC board
#                               configuration and its serdes part), 12288 bytes
# A save writes the region's bytes through these lines and the updates read
# the saved file back in the same order, so a field that is missing or one
# byte off moves every value behind it.
# Usage: cmake -DOUT=<folder> -P boardcfg.cmake
if(NOT OUT)
  message(FATAL_ERROR "boardcfg.cmake: OUT names the folder to write into")
endif()

set(crlf "\r\n")

# The offset as four upper-case hexadecimal digits.
function(hex4 value out)
  math(EXPR text "${value}" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING "${text}" 2 -1 text)
  string(TOUPPER "${text}" text)
  string(LENGTH "${text}" n)
  while(n LESS 4)
    string(PREPEND text "0")
    math(EXPR n "${n} + 1")
  endwhile()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# One field of bytes bytes (1, 2 or 4) with the template's value.
macro(field name bytes value)
  if(${bytes} EQUAL 1)
    set(range "0-FFh")
  elseif(${bytes} EQUAL 2)
    set(range "0-FFFFh")
  else()
    set(range "0-FFFFFFFFh")
  endif()
  string(APPEND text "${name} [${range}] = ${value}${crlf}")
  math(EXPR at "${at} + ${bytes}")
endmacro()

# A field that must start where the layout puts it.
macro(field_at offset name bytes value)
  math(EXPR wanted "${offset}")
  if(NOT at EQUAL wanted)
    message(FATAL_ERROR "boardcfg.cmake: ${name} would start at ${at}, not at ${offset}")
  endif()
  field("${name}" ${bytes} ${value})
endmacro()

# Reserved fields up to the offset: dwords where they fit, else a word or a
# byte until the next dword boundary.
macro(reserved_to to)
  math(EXPR end "${to}")
  while(at LESS end)
    math(EXPR left "${end} - ${at}")
    math(EXPR dword "${at} % 4")
    math(EXPR word "${at} % 2")
    hex4(${at} where)
    if(dword EQUAL 0 AND left GREATER_EQUAL 4)
      field("Reserved 0x${where}" 4 0)
    elseif(word EQUAL 0 AND left GREATER_EQUAL 2)
      field("Reserved 0x${where}" 2 0)
    else()
      field("Reserved 0x${where}" 1 0)
    endif()
  endwhile()
endmacro()

# The table of sixteen MAC address slots of 8 bytes: the six octets last
# octet first, then two unused bytes.
macro(mac_table offset)
  foreach(slot RANGE 15)
    math(EXPR start "${offset} + 8 * ${slot}")
    field_at(${start} "MAC Address ${slot} Octet 6" 1 0)
    foreach(octet 5 4 3 2 1)
      field("MAC Address ${slot} Octet ${octet}" 1 0)
    endforeach()
    field("MAC Address ${slot} Unused" 2 0)
  endforeach()
endmacro()

# The eight identity words; the fifth holds the subsystem vendor ID in its
# low and the subsystem device ID in its high half.
macro(identity_words offsets)
  set(number 0)
  foreach(offset ${offsets})
    reserved_to(${offset})
    if(number EQUAL 4)
      field_at(${offset} "Subsystem Vendor ID" 2 0)
      field("Subsystem Device ID" 2 0)
    else()
      field_at(${offset} "Identity Word ${number}" 4 0)
    endif()
    math(EXPR number "${number} + 1")
  endforeach()
endmacro()

# (Built by appending: a semicolon in a list of texts would split it.)
set(intro "; One field a line: name [minimum-maximum] = value, numbers in hexadecimal.${crlf}")
string(APPEND intro "; The fields follow one another from byte 0, each least significant byte${crlf}")
string(APPEND intro "; first.${crlf}")
set(macs "; A MAC address slot holds the address last octet first.${crlf}")

# ---- K7X boards, region 0x71
set(text "; Board configuration of the K7X boards (region 0x71), 4096 bytes.${crlf}${intro}${macs}")
set(at 0)
reserved_to(0x128)
field_at(0x128 "Magic Number" 4 12345678)
identity_words("380;404;408;412;416;420;424;428")  # 0x17C, 0x194 to 0x1AC
reserved_to(0x1F0)
string(APPEND text "; Memory type: 0 a DDR2 board, any other value a DDR3 board.${crlf}")
field_at(0x1F0 "Memory Type" 4 0)
reserved_to(0x800)
mac_table(0x800)
reserved_to(0xFFC)
field_at(0xFFC "Checksum" 4 0)
if(NOT at EQUAL 4096)
  message(FATAL_ERROR "boardcfg.cmake: the K7X image ends at ${at}")
endif()
file(WRITE "${OUT}/brdcfg.dat" "${text}")

# ---- Birch boards, region 0x71
set(text "; Board configuration of the Birch boards (region 0x71), 20480 bytes.${crlf}${intro}${macs}")
set(at 0)
reserved_to(0x1C)
field_at(0x1C "Checksum" 4 0)
reserved_to(0x40)
field_at(0x40 "Feature_Exclusive Mask" 1 0)
reserved_to(0x400)
mac_table(0x400)
identity_words("6144;6148;6152;6156;6160;6164;6168;6172")  # 0x1800 to 0x181C
reserved_to(0x5000)
file(WRITE "${OUT}/default/bcf_cna_birch.dat" "${text}")

# ---- Birch boards, region 0xBA: the FC board configuration, each port's
# training and host FEC bytes, and from 0x800 the serdes part.
set(text "; FC board configuration and serdes part of the Birch boards (region 0xBA).${crlf}${intro}")
set(at 0)
field_at(0 "FC Board Config Signature" 4 42434647)
field("Reserved 0x0004" 1 0)
field("Serdes Version Subminor" 1 0)
field("Serdes Version Minor" 1 0)
field("Serdes Version Major" 1 0)
field("Board Config Checksum" 4 0)
field("Subsystem Vendor ID" 2 0)
field("Subsystem Device ID" 2 0)
reserved_to(0x82)
field_at(0x82 "16G Training enable port 1" 1 0)
reserved_to(0x3FA)
field_at(0x3FA "HostFECsupport port 1" 1 0)
reserved_to(0x482)
field_at(0x482 "16G Training enable port 2" 1 0)
reserved_to(0x7FA)
field_at(0x7FA "HostFECsupport port 2" 1 0)
reserved_to(0x800)
field_at(0x800 "Serdes Signature" 4 5343465A)
reserved_to(0x80A)
field_at(0x80A "No of Serdes Entries" 2 0)
field_at(0x80C "Serdes Checksum" 4 0)
reserved_to(0x3000)
file(WRITE "${OUT}/default/serdes_table_birch.dat" "${text}")
