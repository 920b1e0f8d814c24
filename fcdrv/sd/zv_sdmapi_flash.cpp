// The device-management entry points of flash layout, region reading and
// the online firmware update.
#include <cstring>

#include "sdmapi.h"
#include "flash/zv_api_flash.h"
#include "flash/zv_api_flash_reset.h"
#include "flash/zv_api_flash_token.h"
#include "flash/zv_api_flash_update.h"
#include "flash/zv_api_flash_versions.h"
#include "ports/zv_api_records.h"
#include "debug/zv_err.h"

namespace {

zv_priv_db* port_of(int device) { return zvfcapi_get_pdb_from_user_handle(static_cast<std::uint32_t>(device)); }

SDMGT_STATUS xlate(std::uint32_t status) { return status == EXT_STATUS_OK ? SDMGT_NONE : SDXlateSDMErr(status, 0); }

// The start every online-update call shares: a physical 27xx port.
SDMGT_STATUS update_port(int device, zv_priv_db*& pdb) {
  // pdb is assigned before the checks, so it may be null or an unsuitable port when an error is
  // returned. After SDMGT_NONE both pdb and pdb->hw_info are non-null, and the callers dereference
  // them on that promise.
  pdb = port_of(device);
  if (pdb == nullptr) return SDMGT_DEV_NOT_FOUND;
  if (pdb->hw_info == nullptr || !zv::fcdrv::is_27xx(pdb->hw_info->device_id)) return SDMGT_COMMAND_NOT_SUPPORTED;
  if (pdb->interface_type != EXT_DEF_FC_INTF_TYPE) return SDMGT_COMMAND_NOT_SUPPORTED;
  return SDMGT_NONE;
}

}  // namespace

extern "C" {

// NoOfRegions is both input and output. The caller sets it to the number of entries its array can
// hold; if that is too few, the needed count is written back with SDMGT_BUFFER_TOO_SMALL and the
// caller can try again with a larger array.
ZV_EXPORT SDMGT_STATUS SDGetOptionRomLayout(int Device, uint16_t HbaDevPortNum, SDM_OPT_ROM_LAYOUT* pLayout) {
  (void)HbaDevPortNum;
  zv_priv_db* pdb = port_of(Device);
  if (pdb == nullptr) return SDMGT_DEV_NOT_FOUND;
  if (pLayout == nullptr) return SDMGT_INVALID_PARAMETER;
  const zv_hw_info* hw = pdb->hw_info;
  // Without hardware information the length is 0, so the call succeeds and reports no regions.
  const std::uint32_t length = hw != nullptr ? hw->flt_header.length : 0;
  const std::uint32_t count = length / sizeof(zv_flash_region);
  if (pLayout->NoOfRegions < count) {
    pLayout->NoOfRegions = count;
    return SDMGT_BUFFER_TOO_SMALL;
  }
  pLayout->Size = length;
  pLayout->NoOfRegions = count;
  // The header's length tells how many entries there should be, flt_len how many are in memory.
  // The loop stops at the smaller: with a count of 10 and 8 held, entries 0 to 7 are written,
  // NoOfRegions says 10 and the last two slots stay untouched.
  const std::uint32_t held = hw != nullptr && hw->flt != nullptr ? hw->flt_len / sizeof(zv_flash_region) : 0;
  // The caller sized the array for NoOfRegions entries; they follow the
  // declared one by address.
  auto* out = reinterpret_cast<std::uint8_t*>(pLayout) + offsetof(SDM_OPT_ROM_LAYOUT, Region);
  for (std::uint32_t i = 0; i < count && i < held; ++i) {
    // Only the low byte of the region code is passed on, so a code of 0x0134 is reported as 0x34.
    const SDM_OPT_ROM_REGION r{hw->flt[i].code & 0xffu, hw->flt[i].size};
    std::memcpy(out + std::size_t{i} * sizeof r, &r, sizeof r);
  }
  return SDMGT_NONE;
}

ZV_EXPORT SDMGT_STATUS SDGetOptionRomEx(int Device, uint16_t HbaDevPortNum, uint8_t* pBuffer, uint32_t BufferSize,
                                        uint32_t Region) {
  (void)HbaDevPortNum;
  zv_priv_db* pdb = port_of(Device);
  if (pdb == nullptr) return SDMGT_DEV_NOT_FOUND;
  std::uint64_t start = 0, size = 0;
  if (zvfcapi_map_region(pdb, Region, &start, &size) != ZVFCAPI_SUCCESS) return SDMGT_INVALID_REQUEST;
  // The region is read whole or not at all. A larger buffer is accepted, and the bytes after the
  // region's size are left alone.
  if (size > BufferSize) return SDMGT_BUFFER_TOO_SMALL;
  return zvfcapi_read_flash(pdb, pBuffer, size, start) == EXT_STATUS_OK ? SDMGT_NONE : SDMGT_UNKNOWN;
}

ZV_EXPORT SDMGT_STATUS SDGetFlashUpdateCapabilities(int Device, uint16_t HbaDevPortNum, uint64_t* pCapabilities) {
  (void)HbaDevPortNum;
  if (pCapabilities == nullptr) return SDMGT_INVALID_PARAMETER;
  zv_priv_db* pdb = nullptr;
  if (SDMGT_STATUS rc = update_port(Device, pdb); rc != SDMGT_NONE) return rc;
  // Zero attributes of the running firmware are taken to mean that it cannot be updated online.
  if (pdb->hw_info->running_fw_attributes == 0) return SDMGT_COMMAND_NOT_SUPPORTED;
  *pCapabilities |= SDMGT_FLASH_CAP_ONLINE_FW_UPDATE;
  // The flag is not kept per port: a successful query on one port sets it for the process, and
  // SDEndFlashUpdate clears it again.
  ofu_enabled = 1;
  return SDMGT_NONE;
}

ZV_EXPORT SDMGT_STATUS SDSendFlashUpdateFWAttributes(int Device, uint16_t HbaDevPortNum, uint64_t Attributes,
                                                     uint32_t OutageDuration) {
  (void)HbaDevPortNum;
  zv_priv_db* pdb = nullptr;
  if (SDMGT_STATUS rc = update_port(Device, pdb); rc != SDMGT_NONE) return rc;
  // Nothing goes to the driver here. The two values wait in hw_info until
  // SDOnlineActivateFlashUpdate compares the attributes and sends both, so this call has to come
  // before that one.
  pdb->hw_info->new_fw_attributes = Attributes;
  pdb->hw_info->outage = OutageDuration;
  return SDMGT_NONE;
}

ZV_EXPORT SDMGT_STATUS SDStartFlashUpdate(int Device, uint16_t HbaDevPortNum, int32_t* pToken) {
  (void)HbaDevPortNum;
  zv_priv_db* pdb = nullptr;
  if (SDMGT_STATUS rc = update_port(Device, pdb); rc != SDMGT_NONE) return rc;
  if (pToken == nullptr) return SDMGT_INVALID_PARAMETER;
  const std::uint32_t opened = zvfcapi_open_fut(pdb, pToken);
  // An update window that is already open has its own status, which is answered before the
  // translation and before the image set is read again.
  if (opened == ZV_FUT_WINDOW_OPEN) return SDMGT_SESSION_IN_PROGRESS;
  // Translated before the refresh below, whose own outcome is not looked at. The refresh happens
  // even when opening failed.
  const SDMGT_STATUS rc = xlate(opened);
  // Later version reports must show the image set the update works on.
  zvfcapi_get_active_image_set(pdb);
  return rc;
}

ZV_EXPORT SDMGT_STATUS SDEndFlashUpdate(int Device, uint16_t HbaDevPortNum, int32_t Token) {
  (void)HbaDevPortNum;
  zv_priv_db* pdb = nullptr;
  if (SDMGT_STATUS rc = update_port(Device, pdb); rc != SDMGT_NONE) return rc;
  // A return of 0 is the expired case. It leaves early, with the token not cleared and ofu_enabled
  // as it was.
  if (zvfcapi_is_fut_expired(pdb, Token) == 0) return SDMGT_SESSION_EXPIRED;
  const std::uint32_t status = zvfcapi_clear_fut(pdb, Token);
  // Cleared whatever zvfcapi_clear_fut returned; its status still goes to the caller.
  ofu_enabled = 0;
  return xlate(status);
}

ZV_EXPORT SDMGT_STATUS SDOnlineActivateFlashUpdate(int Device, uint16_t HbaDevPortNum) {
  (void)HbaDevPortNum;
  zv_priv_db* pdb = nullptr;
  if (SDMGT_STATUS rc = update_port(Device, pdb); rc != SDMGT_NONE) return rc;
  zv_hw_info& hw = *pdb->hw_info;
  // The switch is made online only if the new firmware has exactly the attributes of the running
  // one. With 0x3 stored against a running 0x1, the call returns here and no reset takes place.
  if (hw.new_fw_attributes != hw.running_fw_attributes) return SDMGT_UPDATED_NOT_ACTIVATED;
  zv_flash_update_caps caps{};
  caps.capabilities = hw.new_fw_attributes;
  caps.outage_duration = hw.outage;
  // The driver must accept the attributes and the outage time before the reset, so a refusal
  // leaves the running firmware in place.
  if (zvfcapi_flash_update_capabilities(pdb, &caps, 1) != EXT_STATUS_OK) return SDMGT_UPDATED_NOT_ACTIVATED;
  // ZVFCAPI_SUCCESS is the answer that lets the reset go ahead; other answers end the call as not
  // supported.
  if (zvfcapi_is_region_reset_needed(pdb, SDM_OPT_ROM_REGION_FW) != ZVFCAPI_SUCCESS) return SDMGT_COMMAND_NOT_SUPPORTED;
  return xlate(zvfcapi_reset_region(pdb, SDM_OPT_ROM_REGION_FW));
}

}  // extern "C"
