# One deliverable = an object library (so tests can link the internals) plus a
# thin shared library with the exact file name lib<name>_adapter_provider.so,
# whose exports are fixed by exports/<name>.map.
function(zv_deliverable name)
  set(map ${PROJECT_SOURCE_DIR}/exports/${name}.map)
  # A deliverable whose units have not arrived yet still needs one source.
  set(unit ${CMAKE_BINARY_DIR}/deliverables/${name}_unit.c)
  if(NOT EXISTS ${unit})
    file(WRITE ${unit} "/* ${name}: translation unit of the deliverable itself */\n")
  endif()
  add_library(${name}_obj OBJECT ${unit})
  target_link_libraries(${name}_obj PUBLIC zvcommon)
  zv_std_pch(${name}_obj)
  add_library(${name}_adapter_provider SHARED $<TARGET_OBJECTS:${name}_obj>)
  target_link_libraries(${name}_adapter_provider PRIVATE zvcommon ${CMAKE_DL_LIBS} Threads::Threads)
  target_link_options(${name}_adapter_provider PRIVATE
    -Wl,--version-script=${map} -Wl,--exclude-libs,ALL)
  set_target_properties(${name}_adapter_provider PROPERTIES LINK_DEPENDS ${map})
  # Tests link the same objects from an archive, so each test executable takes
  # only the units it reaches.
  add_library(${name}_static STATIC)
  target_link_libraries(${name}_static PUBLIC ${name}_obj)
endfunction()

# zv_link_deliverables(target libs...): links each deliverable's objects named
# as <name>_obj from its archive instead, so a test or fuzz program takes only
# the units it reaches; other libraries are linked as named.
function(zv_link_deliverables target)
  set(libs)
  foreach(lib ${ARGN})
    string(REGEX REPLACE "_obj$" "_static" archive "${lib}")
    if(NOT archive STREQUAL lib AND TARGET ${archive})
      list(APPEND libs ${archive})
    else()
      list(APPEND libs ${lib})
    endif()
  endforeach()
  target_link_libraries(${target} PRIVATE ${libs})
endfunction()
