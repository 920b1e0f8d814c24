// The device-management entry points of converged ports: the VN_Port
// identity, the DCBX block and the version list, and the FCoE engine's
// information request.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "sdmapi.h"
#include "ports/zv_api_cna.h"
#include "flash/zv_api_flash_versions.h"
#include "debug/zv_dbg.h"
#include "sd/zv_sdmapi_call.h"
#include "util/zv_util.h"

namespace {

using zv::fcdrv::EntryPoint;
using zv::fcdrv::zeroed;
using zv::fcdrv::xlate_residue_ok;

constexpr std::uint16_t kCnaChips[] = {0x0101, 0x8001, 0x8021, 0x8031, 0x8044};

// The bytes that come before the region entries in a version list; get_versions adds the entries
// to it.
constexpr std::uint32_t kVersionListHeader = offsetof(ADAPTERREGIONVERSION, RegionVersion);

// The port of a converged chip, or the status that refuses the call.
SDMGT_STATUS cna_port(const EntryPoint& t, const zv_priv_db*& pdb) {
  // pdb is assigned before the tests, so it can be non-null even when the chip is refused. Callers
  // must go by the returned status, not by the pointer.
  pdb = t.port();
  if (pdb == nullptr) return SDMGT_DEV_NOT_FOUND;
  if (!zv::fcdrv::chip_is_one_of(pdb, kCnaChips)) {
    t.error("): not FCoE CNA.");
    return SDMGT_COMMAND_NOT_SUPPORTED;
  }
  return SDMGT_NONE;
}

SDMGT_STATUS driver_result(const EntryPoint& t, std::uint32_t status) {
  const SDMGT_STATUS rc = xlate_residue_ok(status, 0);
  // The raw driver status is traced here because the exit line shows only the translated one.
  if (rc != SDMGT_NONE) t.error("): bad status=", status, ZV_HEX_NUM);
  return rc;
}

// *size is the buffer's size on entry. It becomes the minimum when the buffer is too small, or the
// number of bytes copied on success; after a failed driver call it is unchanged.
SDMGT_STATUS get_dcbx(const EntryPoint& t, const zv_priv_db* pdb, void* out, std::uint32_t* size) {
  t.note("): got get DCBX parameters command.");
  if (*size < SDMGT_CNA_DCBX_MIN_SIZE) {
    t.error("): invalid size=", *size, ZV_HEX_NUM);
    *size = SDMGT_CNA_DCBX_MIN_SIZE;
    return SDMGT_BUFFER_TOO_SMALL;
  }
  // The driver call works on a whole block of its own, since the caller's buffer may hold only the
  // minimum. The block starts as zero, and a data underrun counts as success, so bytes the driver
  // did not fill read as 0.
  auto block = zeroed<std::uint8_t>(ZV_CNA_BLOCK_SIZE);
  if (!block) {
    t.error("): DCBX parameters malloc failed.");
    return SDMGT_OUT_OF_MEMORY;
  }
  const std::uint32_t asked = ZV_CNA_BLOCK_SIZE;
  const SDMGT_STATUS rc = driver_result(t, zvfcapi_get_dcbx_param(pdb, block.get(), &asked));
  if (rc != SDMGT_NONE) return rc;
  // A buffer smaller than the block gets the first *size bytes of it; a larger one gets the whole
  // block, and *size drops to ZV_CNA_BLOCK_SIZE.
  const std::uint32_t n = std::min(ZV_CNA_BLOCK_SIZE, *size);
  std::memcpy(out, block.get(), n);
  *size = n;
  return SDMGT_NONE;
}

SDMGT_STATUS get_versions(const EntryPoint& t, const zv_priv_db* pdb, void* out, std::uint32_t* size) {
  t.note("): got read adapter versions command.");
  // One REGIONVERSION for each bit set in fcoe_valid: with three bits set, the header plus three
  // entries. hw_info can be used without a test because cna_port has already refused a port that
  // has none.
  const std::uint32_t needed =
      kVersionListHeader + sizeof(REGIONVERSION) * std::uint32_t{zvfcapi_get_number_of_bits_set(pdb->hw_info->fcoe_valid)};
  if (*size < needed) {
    t.error("): invalid size=", *size, ZV_HEX_NUM);
    *size = needed;
    return SDMGT_BUFFER_TOO_SMALL;
  }
  // The whole buffer is cleared, not just the needed part, so space behind the last entry reads as
  // 0. Unlike get_dcbx, success leaves *size as the caller gave it.
  std::memset(out, 0, *size);
  zvfcapi_copy_fcoe_versions(pdb->hw_info, static_cast<ADAPTERREGIONVERSION*>(out));
  return SDMGT_NONE;
}

SDMGT_STATUS get_identity(const EntryPoint& t, const zv_priv_db* pdb, void* out, std::uint32_t size) {
  t.note("): got get id command.");
  // The size must match exactly; a larger buffer is refused too. It arrives by value, so the right
  // size is not reported back.
  if (size != sizeof(CNAPORTPROPERTY)) {
    t.error("): invalid size=", size, ZV_HEX_NUM);
    return SDMGT_INVALID_PARAMETER;
  }
  auto port = zeroed<zv_cna_port>();
  if (!port) {
    t.error("): cna port malloc failed.");
    return SDMGT_OUT_OF_MEMORY;
  }
  const SDMGT_STATUS rc = driver_result(t, zvfcapi_query_cnaport(pdb, port.get()));
  if (rc != SDMGT_NONE) return rc;
  // Only the named fields: the caller's reserved words stay as they were.
  auto* prop = static_cast<CNAPORTPROPERTY*>(out);
  prop->VLanId = port->vlan_id;
  std::memcpy(prop->VNPortMACAddress, port->vn_port_mac_address, sizeof prop->VNPortMACAddress);
  if ((port->fabric_param & ZV_CNA_SPMA) == 0) prop->FabricParam = SDMGT_MAC_ADDR_MODE_FPMA;
  return SDMGT_NONE;
}

}  // namespace

extern "C" {

ZV_EXPORT SDMGT_STATUS SDGetCnaPortData(int Device, uint16_t CnaDevPortNum, uint32_t Operation, void* pCnaPortData,
                                        uint32_t* pCnaPortDataSize) {
  (void)CnaDevPortNum;
  EntryPoint t("SDGetCnaPortData", Device);
  // Without a size there is no telling how much the buffer holds.
  if (pCnaPortData == nullptr || pCnaPortDataSize == nullptr)
    return t.fail(SDMGT_INVALID_PARAMETER, "): no buffer allocated.");
  // This comes before the handle lookup: without the callbacks even an unknown handle gets
  // SDMGT_INVALID_REQUEST.
  if (zv_cna_callbacks_supported == 0) return t.fail(SDMGT_INVALID_REQUEST, "): driver does not support CNA.");
  const zv_priv_db* pdb = nullptr;
  if (SDMGT_STATUS rc = cna_port(t, pdb); rc != SDMGT_NONE) return t.exit(rc);
  // The helpers trace their own failures, so their results leave through exit; fail would add a
  // second failure line.
  switch (Operation) {
    case READ_CNA_DCBX_PARAM:
      return t.exit(get_dcbx(t, pdb, pCnaPortData, pCnaPortDataSize));
    case READ_ADAPTER_VERSIONS:
      return t.exit(get_versions(t, pdb, pCnaPortData, pCnaPortDataSize));
    case READ_CNA_GET_ID_DATA:
      return t.exit(get_identity(t, pdb, pCnaPortData, *pCnaPortDataSize));
    default:
      return t.fail(SDMGT_INVALID_PARAMETER, "): invalid Opreation=", Operation, ZV_HEX_NUM);
  }
}

ZV_EXPORT SDMGT_STATUS SDAlderMgt(int Device, uint16_t Operation, SD_ALDER_MGT* pParameters) {
  EntryPoint t("SDAlderMgt", Device);
  if (pParameters == nullptr) return t.fail(SDMGT_INVALID_PARAMETER, "): no buffer allocated.");
  if (zv_cna_callbacks_supported == 0) return t.fail(SDMGT_INVALID_REQUEST, "): driver does not support CNA.");
  // Every operation is checked against the information request's buffer.
  const ALDER_MANAGE_INFO& info = pParameters->AlderManageInfo;
  if (info.pDataBytes == nullptr) return t.fail(SDMGT_INVALID_PARAMETER, "): no data buffer allocated.");
  if (info.TotalByteCount == 0) return t.fail(SDMGT_INVALID_PARAMETER, "): invalid data buffer size=.");
  const zv_priv_db* pdb = nullptr;
  if (SDMGT_STATUS rc = cna_port(t, pdb); rc != SDMGT_NONE) return t.exit(rc);
  if (Operation != INT_SC_ALDER_MANAGE_INFO) {
    t.note("): invalid Opreation=", Operation, ZV_HEX_NUM);
    return t.exit(SDMGT_INVALID_PARAMETER);
  }
  t.note("): got get info command.");
  // The buffer must hold the full block, as there is no partial copy here. The size required goes
  // only to the trace; TotalByteCount is not changed.
  if (info.TotalByteCount < ZV_CNA_BLOCK_SIZE) {
    t.error("): invalid size=", info.TotalByteCount, ZV_HEX_NUM);
    return t.fail(SDMGT_BUFFER_TOO_SMALL, "): min size req=", ZV_CNA_BLOCK_SIZE, ZV_HEX_NUM);
  }
  auto block = zeroed<std::uint8_t>(ZV_CNA_BLOCK_SIZE);
  if (!block) return t.fail(SDMGT_OUT_OF_MEMORY, "): XGMAC parameters malloc failed.");
  const SDMGT_STATUS rc = driver_result(t, zvfcapi_get_xgmac_stats(pdb, block.get(), ZV_CNA_BLOCK_SIZE));
  // Exactly one block is copied, and only on success, so a larger buffer keeps its remaining bytes
  // and a failed call changes nothing.
  if (rc == SDMGT_NONE) std::memcpy(info.pDataBytes, block.get(), ZV_CNA_BLOCK_SIZE);
  return t.exit(rc);
}

}  // extern "C"
