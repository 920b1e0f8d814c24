// Entry points the main library calls whose own units are not built yet.
// Each answers "not supported"; its owner removes it here when the real one
// arrives.
#include "sdmapi.h"

// TODO(pending): the device open and close of the library load.
ZV_API SDMGT_STATUS SDCloseDevice(int32_t) { return SDMGT_COMMAND_NOT_SUPPORTED; }

// TODO(pending): the adapter, port, driver, firmware and chip properties.
ZV_API SDMGT_STATUS SDGetHbaDeviceChipProperty(int32_t, CHIPPROPERTY*) { return SDMGT_COMMAND_NOT_SUPPORTED; }

// TODO(pending): the adapter, port, driver, firmware and chip properties.
ZV_API SDMGT_STATUS SDGetHbaDevicePortProperty(int32_t, uint16_t, DEVICEPORTPROPERTY*) {
  return SDMGT_COMMAND_NOT_SUPPORTED;
}
