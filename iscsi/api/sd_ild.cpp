// The API's calls on the low-level library's feature masks, and the lookups
// from a library handle back to the port that carries it.
#include <cstring>

#include "ildapi.h"
#include "osd.h"
#include "zv/export.h"
#include "zvutil.h"

ZV_API SDMGT_STATUS SDILDGetAPIFeatures(ILD_API_FEATURES* features) {
  if (features == nullptr) return SDMGT_INVALID_PARAMETER;
  std::memset(features, 0, sizeof *features);
  const SDMGT_STATUS rc = IFILDGetAPIFeatures(features);
  // Traced whatever the status. After a failed call the masks are the zeros set above, unless the
  // library wrote to them.
  SDfprintfND(__FILE__, __LINE__, 1024,
              "Exit: SDILDGetAPIFeatures supportedDriverMask1=0x%x, supportedDriverMask2=0x%x\n",
              features->DriverSupported1, features->DriverSupported2);
  return rc;
}

ZV_API SDMGT_STATUS SDILDSetAPIFeatures(ILD_API_FEATURES* features) {
  if (features == nullptr) return SDMGT_INVALID_PARAMETER;
  return IFILDSetAPIFeatures(features);
}

ZV_API std::int32_t UtilGetISDMDeviceFromILDDevice(std::uint32_t* device, std::uint32_t handle) {
  // A linear search in which the first slot carrying the handle wins. The slot number is the
  // port's index in globalDevice.
  for (int i = 0; i < isdm::kDiscoverySlots; ++i) {
    if (static_cast<std::uint32_t>(globalDevice[i].ILDHandle) == handle) {
      if (device != nullptr) *device = static_cast<std::uint32_t>(i);
      return 0;
    }
  }
  // A miss writes an index outside the table, so a caller must test the return value before using
  // it.
  if (device != nullptr) *device = 0xFFFFFFFFu;
  return 1;
}

ZV_API std::int32_t UtilGetModelFromILDDevice(std::int32_t* model, std::uint32_t handle) {
  std::uint32_t device = 0;
  const std::int32_t rc = UtilGetISDMDeviceFromILDDevice(&device, handle);
  // Written only on a hit, so the caller has to preset its model.
  if (rc == 0 && model != nullptr) *model = globalDevice[device].hbaModel;
  return rc;
}

ZV_API std::int32_t UtilIsiSCSIGen2ILDChipSupported(std::uint32_t handle, std::uint32_t* status) {
  // This 0 survives a failed lookup, and the test below then answers 1 without asking about the
  // chip. *status carries the lookup's own result, which tells the two cases apart.
  std::int32_t model = 0;
  const std::int32_t rc = UtilGetModelFromILDDevice(&model, handle);
  if (status != nullptr) *status = static_cast<std::uint32_t>(rc);
  if (model == 0) return 1;
  return zvutil_IsiSCSIGen2ChipSupported(model);
}
