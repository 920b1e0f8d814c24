// Calls of the API's second share that the calls here use before those are
// built: each answers "not supported", except the address-control-block
// check, which stores its reason and answers 0 as the built call will.
#include "zv/export.h"
#include "zvutil.h"

// TODO(pending): the portal-property call of the API's property share.
ZV_API SDMGT_STATUS SDGetHbaDevicePortalPropertyiSCSI(SDMGT_HANDLE, std::uint32_t, void* record) {
  if (record == nullptr) return SDMGT_INVALID_PARAMETER;
  return SDMGT_COMMAND_NOT_SUPPORTED;
}

// TODO(pending): the firmware-records share's address-control-block check.
ZV_API SDMGT_STATUS SDGetACBNotSupported(SDMGT_HANDLE device, std::int32_t* reason) {
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  return isdm::framed("SDGetACBNotSupported", device, [&] {
    const std::int32_t model = globalDevice[device].hbaModel;
    if (reason != nullptr)
      *reason = static_cast<std::int32_t>(model <= 0x4021 ? SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL
                                                          : SDMGT_NOT_SUPPORTED_FOR_DRIVER_VERSION);
    return SDMGT_NONE;
  });
}
