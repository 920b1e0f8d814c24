# Debian's SNIA Common HBA API loader. The 32-bit lane unpacks the :i386
# package into a build-local prefix (the two architectures cannot be installed
# side by side) and points ZV_HBAAPI_ROOT at it.
if(ZV_HBAAPI_ROOT)
  find_library(ZV_HBAAPI_LIBRARY NAMES HBAAPI libHBAAPI.so.2
    PATHS ${ZV_HBAAPI_ROOT}/usr/lib ${ZV_HBAAPI_ROOT}/usr/lib/i386-linux-gnu NO_DEFAULT_PATH REQUIRED)
else()
  find_library(ZV_HBAAPI_LIBRARY NAMES HBAAPI REQUIRED)
endif()
find_path(ZV_HBAAPI_INCLUDE hbaapi.h REQUIRED)
get_filename_component(ZV_HBAAPI_LIBDIR ${ZV_HBAAPI_LIBRARY} DIRECTORY)
add_library(zv::hbaapi UNKNOWN IMPORTED)
set_target_properties(zv::hbaapi PROPERTIES
  IMPORTED_LOCATION ${ZV_HBAAPI_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${ZV_HBAAPI_INCLUDE})
if(ZV_HBAAPI_ROOT)
  list(APPEND CMAKE_BUILD_RPATH ${ZV_HBAAPI_LIBDIR})
endif()
