// The device-management entry points that write one flash region.
#include "sdmapi.h"
#include "ports/zv_api_chips.h"
#include "flash/zv_api_flash.h"
#include "flash/zv_api_flash_reset.h"
#include "flash/zv_api_flash_token.h"
#include "flash/zv_api_flash_update.h"
#include "flash/zv_api_flash_versions.h"
#include "flash/zv_api_optrom.h"
#include "debug/zv_dbg.h"
#include "sd/zv_sdmapi_call.h"
#include "util/zv_util.h"

namespace {

using zv::fcdrv::chip_in;
using zv::fcdrv::sdm_status;
using zv::fcdrv::trace_port;

// The regions SDUpdateOptionRomEx writes through the preserving write, and
// those it writes as they come.
bool preserved_region(std::uint32_t r) {
  return (r >= SDM_OPT_ROM_REGION_FW && r <= SDM_OPT_ROM_REGION_PHBIOS_PHFCODE_PHEFI) || r == SDM_OPT_ROM_REGION_ALL;
}
bool plain_region(std::uint32_t r) {
  switch (r) {
    case SDM_OPT_ROM_REGION_FW_DATA:
    case SDM_OPT_ROM_REGION_NPIV_CONFIG_0:
    case SDM_OPT_ROM_REGION_NPIV_CONFIG_1:
    case SDM_OPT_ROM_REGION_SERDES:
    case SDM_OPT_ROM_REGION_NIC_VPD_0:
    case SDM_OPT_ROM_REGION_NIC_VPD_1:
    case SDM_OPT_ROM_REGION_NIC_BOOT_CODE:
    case SDM_OPT_ROM_REGION_MPI_RISC_FW:
    case SDM_OPT_ROM_REGION_MPI_CONFIG_PARAM:
    case SDM_OPT_ROM_REGION_EDC_PHY_FW:
    case SDM_OPT_ROM_REGION_NIC_PARAM_0:
    case SDM_OPT_ROM_REGION_NIC_PARAM_1:
      return true;
    default:
      return false;
  }
}

// Firmware regions of the 27xx family that online update guards with its
// update window.
bool windowed_region(std::uint32_t r) {
  switch (r) {
    case SDM_OPT_ROM_REGION_FW:
    case SDM_OPT_ROM_REGION_ALT_FW:
    case SDM_OPT_ROM_REGION_PHBIOS_PHFCODE_PHEFI:
    case SDM_OPT_ROM_REGION_FC_ALT_BOOT_CODE:
    case SDM_OPT_ROM_REGION_TRUNKING_PEP_FW:
    case SDM_OPT_ROM_REGION_ALT_TRUNKING_PEP_FW:
    case SDM_OPT_ROM_REGION_SIGNATURE:
    case SDM_OPT_ROM_REGION_ALT_SIGNATURE:
    case SDM_OPT_ROM_REGION_PEP_FW:
    case SDM_OPT_ROM_REGION_ALT_PEP_FW:
    case SDM_OPT_ROM_REGION_MPI_FW:
    case SDM_OPT_ROM_REGION_ALT_MPI_FW:
      return true;
    default:
      return false;
  }
}

// Regions after whose write, with resets off, the driver re-reads the
// versions it keeps of the flash.
bool versioned_region(std::uint32_t r) {
  switch (r) {
    case SDM_OPT_ROM_REGION_FW:
    case SDM_OPT_ROM_REGION_ALT_FW:
    case SDM_OPT_ROM_REGION_PHBIOS_PHFCODE_PHEFI:
    case SDM_OPT_ROM_REGION_FC_ALT_BOOT_CODE:
    case SDM_OPT_ROM_REGION_FW_IMAGE:
    case SDM_OPT_ROM_REGION_CNA_FW:
    case SDM_OPT_ROM_REGION_FCOE_BOOTCODE:
    case SDM_OPT_ROM_REGION_FCOE_FW:
      return true;
    default:
      return false;
  }
}

// The first checks of both entry points: a physical port with a hardware
// record and a writable region that the layout has.
SDMGT_STATUS writable_region(int device, std::uint32_t region, zv_priv_db*& pdb, std::uint64_t& start,
                             std::uint64_t& size, bool excluded_chips) {
  pdb = zv::fcdrv::port_of_handle(device);
  if (pdb == nullptr) return SDMGT_DEV_NOT_FOUND;
  if (pdb->interface_type != EXT_DEF_FC_INTF_TYPE || pdb->hw_info == nullptr) return SDMGT_COMMAND_NOT_SUPPORTED;
  if (excluded_chips && chip_in(pdb->hw_info->device_id, {0x0101, 0x8021, 0x8044})) return SDMGT_COMMAND_NOT_SUPPORTED;
  if (zvfcapi_is_readonly_region(pdb, region) == ZVFCAPI_SUCCESS) return SDMGT_COMMAND_NOT_SUPPORTED;
  if (zvfcapi_map_region(pdb, region, &start, &size) != ZVFCAPI_SUCCESS) return SDMGT_UNKNOWN;
  return SDMGT_NONE;
}

// With resets off the driver only re-reads its flash versions; a failure
// there is the driver's to report.
void refresh_flash_versions(zv_priv_db* pdb, const char* func) {
  if (const std::uint32_t status = zvfcapi_reset_region(pdb, RESET_FLASH_VERSIONS); status != EXT_STATUS_OK)
    trace_port(ZV_DEBUG_LEVEL_3, func, pdb, "): reset flash versions failed. status=", status, ZV_DEC_NUM);
}

// Resets what the region feeds when its layout entry asks for it; on the
// 0x8001 the versions it reports of the rewritten firmware are read again.
SDMGT_STATUS reset_written_region(zv_priv_db* pdb, std::uint32_t region) {
  if (zvfcapi_is_region_reset_needed(pdb, region) != ZVFCAPI_SUCCESS) return SDMGT_NONE;
  if (const std::uint32_t status = zvfcapi_reset_region(pdb, region); status != EXT_STATUS_OK)
    return sdm_status(status);
  if (pdb->hw_info->device_id != 0x8001) return SDMGT_NONE;
  if (region == SDM_OPT_ROM_REGION_MPI_RISC_FW || region == SDM_OPT_ROM_REGION_EDC_PHY_FW) {
    zvfcapi_query_adapter_versions(pdb);
    zvfcapi_get_flash_mpi_edc_versions(pdb);
  } else if (region == SDM_OPT_ROM_REGION_NIC_BOOT_CODE) {
    zvfcapi_get_nic_bootcode_version(pdb);
  }
  return SDMGT_NONE;
}

}  // namespace

extern "C" {

ZV_EXPORT SDMGT_STATUS SDUpdateOptionRomEx(int Device, uint16_t DisableReset, uint8_t* pBuffer, uint32_t BufferSize,
                                           uint32_t Region) {
  static const char kFunc[] = "SDUpdateOptionRomEx";
  zv_priv_db* pdb = nullptr;
  std::uint64_t start = 0, size = 0;
  if (SDMGT_STATUS rc = writable_region(Device, Region, pdb, start, size, true); rc != SDMGT_NONE) return rc;
  if (BufferSize > size) return SDMGT_OPT_ROM_SIZE_TOO_BIG;

  SDMGT_STATUS result;
  if (Region == SDM_OPT_ROM_REGION_NONE) {
    result = SDM_OPT_ROM_INVALID_REGION;
  } else if (preserved_region(Region)) {
    result = zvfcapi_preserve_update_flash(pdb, pBuffer, BufferSize, Region, static_cast<std::uint32_t>(start),
                                           static_cast<std::uint32_t>(size));
  } else if (plain_region(Region)) {
    if (const std::uint64_t status = zvfcapi_write_flash(pdb, pBuffer, BufferSize, start); status != EXT_STATUS_OK)
      return sdm_status(status);
    result = SDMGT_NONE;
  } else {
    return SDMGT_INVALID_PARAMETER;
  }

  if (DisableReset != 0) {
    if (Region == SDM_OPT_ROM_REGION_FW || Region == SDM_OPT_ROM_REGION_PHBIOS_PHFCODE_PHEFI)
      refresh_flash_versions(pdb, kFunc);
    return result;
  }
  // Only the 0x8001 is reset here; the other chips pick up the image later.
  if (result != SDMGT_NONE || pdb->hw_info->device_id != 0x8001) return result;
  return reset_written_region(pdb, Region);
}

ZV_EXPORT SDMGT_STATUS SDUpdateOptionRomEx2(int Device, uint16_t DisableReset, uint8_t* pBuffer,
                                            uint32_t BufferSize, uint32_t Region) {
  static const char kFunc[] = "SDUpdateOptionRomEx2";
  zv_priv_db* pdb = nullptr;
  std::uint64_t start = 0, size = 0;
  if (SDMGT_STATUS rc = writable_region(Device, Region, pdb, start, size, false); rc != SDMGT_NONE) return rc;
  if (Region == SDM_OPT_ROM_REGION_NONE || Region == SDM_OPT_ROM_REGION_INVALID) return SDM_OPT_ROM_INVALID_REGION;
  const std::uint16_t id = pdb->hw_info->device_id;
  const bool online = zv::fcdrv::is_27xx(id) && ofu_enabled != 0;
  if (online && windowed_region(Region) && zvfcapi_is_fut_exist(pdb) != ZVFCAPI_SUCCESS) {
    trace_port(ZV_DEBUG_LEVEL_3, kFunc, pdb, "): no flash update window, Region=", Region, ZV_HEX_NUM);
    return SDMGT_NO_FLASH_UPDATE_TOKEN;
  }
  if (BufferSize > size) return SDMGT_OPT_ROM_SIZE_TOO_BIG;
  if (const std::uint64_t status = zvfcapi_write_flash(pdb, pBuffer, BufferSize, start); status != EXT_STATUS_OK)
    return sdm_status(status);

  if (DisableReset != 0) {
    if (versioned_region(Region)) refresh_flash_versions(pdb, kFunc);
    return SDMGT_NONE;
  }
  // Online activation resets the 27xx while online update is on; the other
  // families pick up the image at their next start.
  const bool resets = chip_in(id, {0x2031, 0x8001, 0x0101, 0x8021, 0x8031, 0x8044}) ||
                      (zv::fcdrv::is_27xx(id) && ofu_enabled == 0);
  return resets ? reset_written_region(pdb, Region) : SDMGT_NONE;
}

}  // extern "C"
