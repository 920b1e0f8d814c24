// Calls of the API's second share that the calls here use before those are
// built: each answers "not supported".
#include "zv/export.h"
#include "zvutil.h"

// TODO(pending): the portal-property call of the API's property share.
ZV_API SDMGT_STATUS SDGetHbaDevicePortalPropertyiSCSI(SDMGT_HANDLE, std::uint32_t, void* record) {
  if (record == nullptr) return SDMGT_INVALID_PARAMETER;
  return SDMGT_COMMAND_NOT_SUPPORTED;
}
