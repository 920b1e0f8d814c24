#include "diag/porttest/porttest.h"
#include "tcix/tcix_core.h"

// TODO(pending): the echo requests of a port (port maintenance)
int HBA_Ping(int, const char*, std::uint8_t*, std::uint16_t, std::int32_t, std::uint16_t, std::uint32_t) {
  return TCIX_ERR_NOT_SUPPORTED;
}
