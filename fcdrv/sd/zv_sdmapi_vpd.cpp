// The device-management entry points of VPD and of the transceiver and other
// devices on the port's I2C bus.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "sdmapi.h"
#include "nvram/zv_api_vpd.h"
#include "debug/zv_dbg.h"
#include "sd/zv_sdmapi_call.h"
#include "util/zv_util.h"

namespace {

using zv::fcdrv::sdm_status;
using zv::fcdrv::trace;
using zv::fcdrv::trace_handle;
using zv::fcdrv::trace_port;

constexpr std::uint16_t kSfpIdDevice = 0xA0;
constexpr std::uint16_t kSfpDiagDevice = 0xA2;

// The start SDGetVpd and SDUpdateVpd share: a buffer, its size and the port.
// named: the line of a handle that does not resolve names the handle.
SDMGT_STATUS vpd_port(const char* func, int device, const std::uint8_t* buffer, const std::uint32_t* size,
                      bool named, zv_priv_db*& pdb) {
  if (buffer == nullptr || size == nullptr || *size == 0) {
    trace_handle(ZV_DEBUG_LEVEL_3, func, device, "): Invalid parameter.");
    return SDMGT_INVALID_PARAMETER;
  }
  pdb = zv::fcdrv::port_of_handle(device);
  if (pdb != nullptr) return SDMGT_NONE;
  if (named) {
    trace_handle(ZV_DEBUG_LEVEL_3, func, device, "): get pdb failed.");
  } else {
    trace(ZV_DEBUG_LEVEL_3, func, ": get pdb failed.");
  }
  return SDMGT_DEV_NOT_FOUND;
}

// Whether size bytes from address can move as asked: the driver takes a
// 16-bit length at 16-bit offsets, so a larger size would be cut to its low
// bits and a transfer past the top address would wrap round to the device's
// first bytes.
bool within_device(const char* func, const zv_priv_db* pdb, std::uint16_t address, std::uint32_t size) {
  if (size <= 0xFFFF && std::uint64_t{address} + size <= 0x10000) return true;
  trace_port(ZV_DEBUG_LEVEL_3, func, pdb, "): transfer past the device's addresses, size=", size, ZV_HEX_NUM);
  return false;
}

}  // namespace

extern "C" {

ZV_EXPORT SDMGT_STATUS SDGetVpd(int Device, uint16_t HbaDevPortNum, uint8_t* pBuffer, uint32_t* pBufferSize) {
  static const char kFunc[] = "SDGetVpd";
  (void)HbaDevPortNum;
  zv_priv_db* pdb = nullptr;
  if (SDMGT_STATUS rc = vpd_port(kFunc, Device, pBuffer, pBufferSize, true, pdb); rc != SDMGT_NONE) return rc;
  if (pdb->hw_info == nullptr) return SDMGT_COMMAND_NOT_SUPPORTED;
  const std::uint16_t id = pdb->hw_info->device_id;
  const std::uint32_t vpd_size = zv::fcdrv::vpd_size(id);
  std::unique_ptr<std::uint8_t, zv::fcdrv::FreeDeleter> vpd(static_cast<std::uint8_t*>(std::calloc(vpd_size, 1)));
  if (!vpd) {
    trace_port(ZV_DEBUG_LEVEL_3, kFunc, pdb, "): mem alloc failed.");
    return SDMGT_OUT_OF_MEMORY;
  }
  std::optional<std::uint32_t> region;
  if (zv::fcdrv::vpd_in_flash(id)) region = zv::fcdrv::vpd_region(id, pdb->hw_info->pci_func_num);
  const zv::fcdrv::VpdRead read = zv::fcdrv::read_port_vpd(pdb, region, {vpd.get(), vpd_size});
  if (!read.region_found) {
    trace_port(ZV_DEBUG_LEVEL_3, kFunc, pdb, "): No such Region=", *region, ZV_HEX_NUM);
    return SDMGT_INVALID_PARAMETER;
  }
  if (read.status != EXT_STATUS_OK) {
    trace_port(ZV_DEBUG_LEVEL_3, kFunc, pdb, "): vmkMgmt callback failed. status=", read.status, ZV_DEC_NUM);
    return sdm_status(static_cast<std::uint32_t>(read.status));
  }
  // A flash region smaller than the VPD reads as the VPD with zeros after it.
  const std::uint32_t len = region ? vpd_size : read.len;
  std::memcpy(pBuffer, vpd.get(), std::min(len, *pBufferSize));
  return SDMGT_NONE;
}

ZV_EXPORT SDMGT_STATUS SDUpdateVpd(int Device, uint16_t HbaDevPortNum, uint8_t* pBuffer, uint32_t* pBufferSize) {
  static const char kFunc[] = "SDUpdateVpd";
  (void)HbaDevPortNum;
  zv_priv_db* pdb = nullptr;
  if (SDMGT_STATUS rc = vpd_port(kFunc, Device, pBuffer, pBufferSize, false, pdb); rc != SDMGT_NONE) return rc;
  if (pdb->interface_type != EXT_DEF_FC_INTF_TYPE) {
    trace_port(ZV_DEBUG_LEVEL_3, kFunc, pdb, "): Not supported for vport.");
    return SDMGT_COMMAND_NOT_SUPPORTED;
  }
  // Flash VPD is written as a flash region, through the option-ROM calls.
  if (pdb->hw_info == nullptr || zv::fcdrv::vpd_in_flash(pdb->hw_info->device_id)) {
    trace_port(ZV_DEBUG_LEVEL_3, kFunc, pdb, "): Adapter not supported.");
    return SDMGT_COMMAND_NOT_SUPPORTED;
  }
  return sdm_status(zvfcapi_set_vpd(pdb, pBuffer, *pBufferSize));
}

ZV_EXPORT SDMGT_STATUS SDReadSFPData(int Device, uint16_t HbaDevPortNum, uint16_t DevAddr, uint8_t* pBuffer,
                                     uint32_t BufferSize, uint16_t DataAddr, uint16_t Options, void* pExitParam) {
  static const char kFunc[] = "SDReadSFPData";
  (void)HbaDevPortNum;
  (void)pExitParam;
  zv_priv_db* pdb = zv::fcdrv::port_of_handle(Device);
  if (pdb == nullptr) {
    trace_handle(ZV_DEBUG_LEVEL_3, kFunc, Device, "): get pdb failed.");
    return SDMGT_DEV_NOT_FOUND;
  }
  if (pBuffer == nullptr) return SDMGT_INVALID_PARAMETER;
  if (!within_device(kFunc, pdb, DataAddr, BufferSize)) return SDMGT_INVALID_PARAMETER;
  const std::uint32_t status =
      zvfcapi_get_i2c_buffer(pdb, DevAddr, DataAddr, Options, static_cast<std::uint16_t>(BufferSize), pBuffer);
  if (zv_debug & ZV_DEBUG_LEVEL_3) zvfcapi_dbg_dump(": DUMP data:", pBuffer, 8, BufferSize);
  return sdm_status(status);
}

ZV_EXPORT SDMGT_STATUS SDWriteSFPData(int Device, uint16_t HbaDevPortNum, uint16_t DevAddr, const uint8_t* pBuffer,
                                      uint32_t BufferSize, uint16_t DataAddr, uint16_t Options, void* pExitParam) {
  static const char kFunc[] = "SDWriteSFPData";
  (void)HbaDevPortNum;
  (void)pExitParam;
  zv_priv_db* pdb = zv::fcdrv::port_of_handle(Device);
  if (pdb == nullptr) {
    trace(ZV_DEBUG_LEVEL_3, kFunc, ": get pdb failed.");
    return SDMGT_DEV_NOT_FOUND;
  }
  if (pBuffer == nullptr) return SDMGT_INVALID_PARAMETER;
  if (!within_device(kFunc, pdb, DataAddr, BufferSize)) return SDMGT_INVALID_PARAMETER;
  return sdm_status(
      zvfcapi_set_i2c_buffer(pdb, DevAddr, DataAddr, Options, static_cast<std::uint16_t>(BufferSize), pBuffer));
}

ZV_EXPORT SDMGT_STATUS SDGetSFPData(int Device, uint16_t HbaDevPortNum, SD_SFP_DATA* pBuffer, uint32_t BufferSize) {
  static const char kFunc[] = "SDGetSFPData";
  (void)HbaDevPortNum;
  zv_priv_db* pdb = zv::fcdrv::port_of_handle(Device);
  if (pdb == nullptr) {
    trace_handle(ZV_DEBUG_LEVEL_3, kFunc, Device, "): get pdb failed.");
    return SDMGT_DEV_NOT_FOUND;
  }
  if (BufferSize < sizeof(SD_SFP_DATA)) {
    trace(ZV_DEBUG_LEVEL_3, kFunc, ": Invalid buf size=", BufferSize, ZV_HEX_NUM);
    return SDMGT_BUFFER_TOO_SMALL;
  }
  if (pBuffer == nullptr) return SDMGT_INVALID_PARAMETER;
  SD_SFP_DATA pages{};
  SDMGT_STATUS result = SDMGT_NONE;
  // A page that fails does not keep the other from being read.
  for (const auto& [device, page] : {std::pair{kSfpIdDevice, pages.SFPDataA0}, std::pair{kSfpDiagDevice, pages.SFPDataA2}}) {
    const std::uint32_t status = zvfcapi_get_i2c_buffer(pdb, device, 0, 0, SFP_DEV_SIZE, page);
    if (status != EXT_STATUS_OK) result = sdm_status(status);
  }
  if (result == SDMGT_NONE) std::memcpy(pBuffer, &pages, sizeof pages);
  return result;
}

}  // extern "C"
