# zv_batch_by_folder(target): compiles the target's C++ units in one batch
# per folder, so template-heavy headers are parsed and instantiated once per
# batch instead of once per unit; a unit's private names need only differ
# from its folder neighbours'. The batch files include their units by paths
# relative to themselves, which CMake's own unity build does not: with
# absolute paths the compiler cache could not share a batch's result between
# two checkouts.
function(zv_batch_by_folder target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(binary_dir ${target} BINARY_DIR)
  set(out ${binary_dir}/${target}-batches)
  set(groups)
  foreach(src ${sources})
    if(NOT src MATCHES "\\.cpp$")
      continue()
    endif()
    if(IS_ABSOLUTE ${src})
      set(path ${src})
    else()
      set(path ${source_dir}/${src})
    endif()
    get_filename_component(dir ${path} DIRECTORY)
    get_filename_component(group ${dir} NAME)
    file(RELATIVE_PATH rel ${out} ${path})
    string(APPEND batch_${group} "#include \"${rel}\"\n")
    list(APPEND groups ${group})
    set_source_files_properties(${src} PROPERTIES HEADER_FILE_ONLY ON)
  endforeach()
  list(REMOVE_DUPLICATES groups)
  foreach(group ${groups})
    file(CONFIGURE OUTPUT ${out}/${group}.cpp CONTENT "${batch_${group}}" @ONLY)
    target_sources(${target} PRIVATE ${out}/${group}.cpp)
  endforeach()
endfunction()
