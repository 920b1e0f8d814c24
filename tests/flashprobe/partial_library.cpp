// A flash-interface library that lacks most entry points.
#include <cstdint>

#include "oem_flash.h"
#include "zv/export.h"

extern "C" ZV_EXPORT int oem_get_adapter_info(oem_adapter_info_t*, std::int32_t* count, const char*) {
  *count = 0;
  return 5;
}
