// Stand-ins for the driver configuration stores behind the persistent routes
// of the failover calls until they are built; their owners replace this file.
#include "fcmodel/failover.h"

extern "C" {

// TODO(pending): the persistent device and target entries of the per-module store.
std::uint32_t FoGetDataFromPersistentStorage(std::uint16_t, FOLUNDATALIST*, FOPORTSUMMARYLISTBUFFER*, FOHBADATA*) {
  return SDMGT_COMMAND_NOT_SUPPORTED;
}

// TODO(pending): the persistent device and target entries of the per-module store.
std::uint32_t FoSetDataToPersistentStorage(std::uint16_t, FOHBADATA*, FOLUNDATALIST*, FOPORTSUMMARYLISTBUFFER*) {
  return SDMGT_COMMAND_NOT_SUPPORTED;
}

// TODO(pending): the load-balancing policy store.
std::uint32_t zvfoapi_get_set_lbtype(std::uint32_t, std::uint16_t, FOTGTLBDATALIST*, int) {
  return SDMGT_COMMAND_NOT_SUPPORTED;
}

}  // extern "C"
