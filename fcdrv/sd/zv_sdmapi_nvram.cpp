// The device-management entry points of the NVRAM image and its settings.
#include <algorithm>
#include <span>

#include "sdmapi.h"
#include "channel/zv_api_busy.h"
#include "flash/zv_api_flash.h"
#include "flash/zv_api_flash_reset.h"
#include "nvram/zv_api_nvram.h"
#include "debug/zv_dbg.h"
#include "nvram/zv_nvram.h"
#include "sd/zv_sdmapi_call.h"
#include "util/zv_util.h"

namespace {

using zv::fcdrv::sdm_status;
using zv::fcdrv::trace_port;

// The caller's image: the variable calls read and write words up to its
// last one, so it must hold a whole image.
std::span<std::uint8_t> image_of(std::uint8_t* p) {
  // The length is assumed, not checked, because SDGetVariableValue and SDSetVariableValue receive
  // no size. A null pointer becomes an empty span, so no length is claimed for it.
  return p != nullptr ? std::span<std::uint8_t>(p, MAX_NVRAM_SIZE_KXC24XX) : std::span<std::uint8_t>{};
}

}  // namespace

extern "C" {

ZV_EXPORT SDMGT_STATUS SDGetNVRam(int Device, uint16_t HbaDevPortNum, uint32_t Mode, uint8_t* pBuffer,
                                  uint32_t BufferSize) {
  static const char kFunc[] = "SDGetNVRam";
  (void)HbaDevPortNum;
  (void)Mode;
  if (pBuffer == nullptr || BufferSize == 0) return SDMGT_INVALID_PARAMETER;
  zv_priv_db* pdb = zv::fcdrv::port_of_handle(Device);
  if (pdb == nullptr) return SDMGT_DEV_NOT_FOUND;
  if (pdb->hw_info == nullptr) return SDMGT_COMMAND_NOT_SUPPORTED;
  // A larger buffer is filled only up to SDMGT_NVRAM_SIZE, and a smaller one receives just the
  // start of the image.
  const std::uint32_t size = std::min<std::uint32_t>(BufferSize, SDMGT_NVRAM_SIZE);
  const std::optional<std::uint32_t> region =
      zv::fcdrv::nvram_region(pdb->hw_info->device_id, pdb->hw_info->pci_func_num);
  // Where nvram_region names no flash region for the chip and function, the image comes from the
  // driver's NVRAM call; otherwise it is read from that region of flash. Both reads are repeated
  // while the driver is busy.
  if (!region) {
    return sdm_status(zv::fcdrv::retry_while_busy([&] { return zvfcapi_get_nvram(pdb, pBuffer, size); }));
  }
  std::uint64_t start = 0, region_size = 0;
  if (zvfcapi_map_region(pdb, *region, &start, &region_size) != ZVFCAPI_SUCCESS || region_size == 0) {
    trace_port(ZV_DEBUG_LEVEL_3, kFunc, pdb, "): No such Region=", *region, ZV_HEX_NUM);
    return SDMGT_UNKNOWN;
  }
  return sdm_status(zv::fcdrv::retry_while_busy([&] { return zvfcapi_read_flash(pdb, pBuffer, size, start); }));
}

ZV_EXPORT SDMGT_STATUS SDUpdateNVRam(int Device, uint16_t DisableReset, uint32_t Mode, uint8_t* pBuffer,
                                     uint32_t BufferSize) {
  static const char kFunc[] = "SDUpdateNVRam";
  (void)Mode;
  if (pBuffer == nullptr || BufferSize == 0) return SDMGT_INVALID_PARAMETER;
  zv_priv_db* pdb = zv::fcdrv::port_of_handle(Device);
  if (pdb == nullptr) return SDMGT_DEV_NOT_FOUND;
  if (pdb->interface_type != EXT_DEF_FC_INTF_TYPE || pdb->hw_info == nullptr) return SDMGT_COMMAND_NOT_SUPPORTED;
  const std::optional<std::uint32_t> region =
      zv::fcdrv::nvram_region(pdb->hw_info->device_id, pdb->hw_info->pci_func_num);
  // On this path the checksum is not computed, DisableReset has no effect and bytes past
  // SDMGT_NVRAM_SIZE are dropped.
  if (!region) {
    // The driver takes the image as the caller built it.
    return sdm_status(zvfcapi_set_nvram(pdb, pBuffer, std::min<std::uint32_t>(BufferSize, SDMGT_NVRAM_SIZE)));
  }
  // The checksum takes up a 32-bit word, so a shorter image has no place for it.
  if (BufferSize < sizeof(std::uint32_t)) {
    trace_port(ZV_DEBUG_LEVEL_3, kFunc, pdb, "): no room for the checksum, size=", BufferSize, ZV_DEC_NUM);
    return SDMGT_INVALID_PARAMETER;
  }
  // This changes the caller's own buffer, and it happens before the region is looked up, so the
  // buffer stays changed even when a size check below refuses the image.
  zv::fcdrv::set_nvram_checksum({pBuffer, BufferSize});
  std::uint64_t start = 0, region_size = 0;
  if (zvfcapi_map_region(pdb, *region, &start, &region_size) != ZVFCAPI_SUCCESS || region_size == 0) {
    trace_port(ZV_DEBUG_LEVEL_3, kFunc, pdb, "): No such Region=", *region, ZV_HEX_NUM);
    return SDMGT_INVALID_PARAMETER;
  }
  // Together with the next check this demands an image of exactly the region's size. For a region
  // of 8192 bytes, 4096 is refused as too small and 16384 as an invalid parameter.
  if (region_size > BufferSize) return SDMGT_BUFFER_TOO_SMALL;
  // More would overwrite the region after the NVRAM.
  if (BufferSize > region_size) {
    trace_port(ZV_DEBUG_LEVEL_3, kFunc, pdb, "): image larger than its region, size=", BufferSize, ZV_DEC_NUM);
    return SDMGT_INVALID_PARAMETER;
  }
  if (const std::uint64_t status = zvfcapi_write_flash(pdb, pBuffer, BufferSize, start); status != EXT_STATUS_OK)
    return sdm_status(status);
  // The image is already in flash here. Skipping the reset returns success without asking for the
  // region to be reloaded.
  if (DisableReset != 0) return SDMGT_NONE;
  // An error from here concerns the reset alone; the write before it has succeeded and is not
  // undone.
  return sdm_status(zvfcapi_reset_region(pdb, *region));
}

// The value and the error share one return, so SDMGT_DEV_NOT_FOUND looks the same as a setting
// with that value. The handle is only checked for a port; the value is read from the caller's
// image.
ZV_EXPORT uint32_t SDGetVariableValue(int Device, uint8_t* pNVRam, EnumNVRAMVar parmNumber) {
  if (zv::fcdrv::port_of_handle(Device) == nullptr) return SDMGT_DEV_NOT_FOUND;
  return zvfcapi_get_nvram_param(image_of(pNVRam), static_cast<std::uint32_t>(parmNumber));
}

// The port is not passed on, so the change is made to the caller's image. It takes SDUpdateNVRam
// to bring that image to the adapter.
ZV_EXPORT SDMGT_STATUS SDSetVariableValue(int Device, uint8_t* pNVRam, EnumNVRAMVar parmNumber, uint32_t dwSetValue) {
  if (zv::fcdrv::port_of_handle(Device) == nullptr) return SDMGT_DEV_NOT_FOUND;
  return sdm_status(zvfcapi_set_nvram_param(image_of(pNVRam), static_cast<std::uint32_t>(parmNumber), dwSetValue));
}

}  // extern "C"
