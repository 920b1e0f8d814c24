// DCBX calls of the API: the stored configuration of a port's DCBX region,
// and the live control status and TLV data of its current, local and peer
// copies.
#include <algorithm>
#include <cstring>
#include <vector>

#include "dcbx.h"
#include "osd.h"
#include "zv/export.h"
#include "zvutil.h"

namespace {

constexpr std::uint32_t kRegisters = 64;
constexpr std::uint32_t kStatusAt = 32;
constexpr std::uint32_t kAllMax = 256;

// Takes the access mutex for a DCBX call; the caller's line when it cannot.
SDMGT_STATUS lock(SDMGT_HANDLE device, const char* text) {
  if (LockiSDMAccessMutex(g_AccessMutexHandle, isdm::kLockTimeout) != SDMGT_NONE) {
    ISDM_TRACE(static_cast<std::int32_t>(device), 0x50, "%s", text);
    return SDMGT_CANNOT_RESERVE_MUTEX;
  }
  return SDMGT_NONE;
}

bool known_header(std::uint32_t type) { return type == 2 || type == 3 || type == 4; }

// One copy of the TLVs into its set, and its whole data into the combined
// area at *used; the status of the whole-data read.
SDMGT_STATUS read_set(SDMGT_HANDLE device, std::uint32_t copy, bool peer, std::uint8_t* block,
                      ISCSI_DCBX_TLV_SET* set, ISCSI_DCBX_TLV_DATA* tlv, std::uint32_t* used) {
  const SDMGT_STATUS raw = zvutil_GetIndividualRawTLVs(device, isdm::kDcbxTransfer, block, copy, &set->RawTLVs);
  if (peer && raw != SDMGT_NONE) {
    std::memset(set, 0, sizeof *set);
    return raw;
  }
  std::uint32_t length = 0;
  SDMGT_STATUS rc =
      zvutil_GetDcbxTlvData(device, isdm::kDcbxTransfer, isdm::kDcbxTlvs, isdm::kDcbxAllSelector + copy, &length, block);
  if (rc != SDMGT_NONE) {
    set->RawTLVs.AllTLVLength = 0;
    set->AreTLVsValid = 0;
    return rc;
  }
  length = std::min(length, kAllMax);
  std::uint8_t* data = block + kRegisters;
  ISCSI_DCBX_TLV_FEATURE_HEADER h{};
  rc = zvutil_ExtractTLVFeaturHeader(length, data, &h);
  if (!known_header(h.Type)) {
    zvutil_TLVBuffer32bitSwap(length, data);
    rc = zvutil_ExtractTLVFeaturHeader(length, data, &h);
  }
  std::memcpy(set->RawTLVs.AllTLVData, data, length);
  set->RawTLVs.AllTLVLength = length;
  const std::uint32_t room = static_cast<std::uint32_t>(sizeof tlv->AllRawTLVs) - *used;
  const std::uint32_t n = std::min(length, room);
  std::memcpy(tlv->AllRawTLVs + *used, data, n);
  *used += n;
  std::uint32_t status[8];
  std::memcpy(status, block + kStatusAt, sizeof status);
  zvutil_TranslateDCBXTlvParams(status, set);
  // A copy the driver answered without a byte of TLV data holds nothing to
  // show: its zeros are no settings.
  set->AreTLVsValid = length > 0 ? 1 : 0;
  return rc;
}

SDMGT_STATUS dcbx_data(SDMGT_HANDLE device, ISCSI_DCBX_CNTRL_PARAM* ctrl, ISCSI_DCBX_TLV_DATA* tlv) {
  const auto dev = static_cast<std::int32_t>(device);
  const SDMGT_DEVICE_ENTRY& e = globalDevice[device];
  if (e.hbaModel != isdm::kModel8342 && e.hbaModel != isdm::kModel8442) return SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL;
  if (ctrl == nullptr || tlv == nullptr) return SDMGT_INVALID_PARAMETER;
  // The low-level library has no DCBX mailbox: nothing is sent.
  if (e.isDRVAPIMode != 0) {
    ISDM_TRACE(dev, 512, "Debug: SDGetiDCBXData, not currently supported for open-iscsi driver.\n");
    return SDMGT_NOT_SUPPORTED_FOR_DRIVER_VERSION;
  }
  std::memset(tlv, 0, sizeof *tlv);
  std::memset(ctrl, 0, sizeof *ctrl);
  std::vector<std::uint8_t> block(isdm::kDcbxTransfer, 0);
  std::uint32_t length = 0;
  const SDMGT_STATUS control =
      zvutil_GetDcbxTlvData(device, isdm::kDcbxTransfer, isdm::kDcbxControl, 0, &length, block.data());
  if (control == SDMGT_NONE) {
    std::uint32_t status[8];
    std::memcpy(status, block.data() + kStatusAt, sizeof status);
    zvutil_TranslateDCBXCtrl(status, ctrl);
  }
  std::uint32_t used = 0;
  read_set(device, 1, false, block.data(), &tlv->CurrentTLVs, tlv, &used);
  SDMGT_STATUS rc = read_set(device, 0, false, block.data(), &tlv->LocalTLVs, tlv, &used);
  if (ctrl->DCBXPeerRLVDataValid != 0) read_set(device, 2, true, block.data(), &tlv->RemoteTLVs, tlv, &used);
  // The sets carry their own valid flags; the control parameters have none,
  // so their zeros after a refused exchange must not pass for the port's.
  if (rc == SDMGT_NONE && control != SDMGT_NONE) {
    ISDM_TRACE(dev, 0x50, "SDGetiDCBXData: control parameters not read, rc=x0%x\n", control);
    rc = control;
  }
  ISDM_TRACE(dev, 0x400, "SDGetiDCBXConfig: rc=x0%x\n", rc);
  return rc;
}

}  // namespace

ZV_API SDMGT_STATUS SDGetiDCBXConfig(SDMGT_HANDLE device, ISCSI_DCBX_PORT_CONFIG* config) {
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  const auto dev = static_cast<std::int32_t>(device);
  if (config == nullptr) {
    ISDM_TRACE(dev, 0x50, "SDGetiDCBXConfig: Null Input Buffer\n");
    return SDMGT_INVALID_PARAMETER;
  }
  SDMGT_STATUS rc = lock(device, "SDGetiDCBXConfig: Cannot reserve mutex\n");
  if (rc != SDMGT_NONE) return rc;
  std::memset(config, 0, sizeof *config);
  try {
    rc = zvutil_GetDCBXFlashConfig(device, config);
  } catch (...) {
    rc = SDMGT_UNKNOWN;
  }
  ISDM_TRACE(dev, 0x400, "SDGetiDCBXConfig: rc=x0%x\n", rc);
  UnlockiSDMAccessMutex(g_AccessMutexHandle);
  return rc;
}

ZV_API SDMGT_STATUS SDSetiDCBXConfig(SDMGT_HANDLE device, const ISCSI_DCBX_PORT_CONFIG* config) {
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  const auto dev = static_cast<std::int32_t>(device);
  if (config == nullptr) {
    ISDM_TRACE(dev, 0x50, "SDSetiDCBXEnabled: Null Input Buffer\n");
    return SDMGT_INVALID_PARAMETER;
  }
  SDMGT_STATUS rc = lock(device, "SDSetiDCBXEnabled: Cannot reserve mutex\n");
  if (rc != SDMGT_NONE) return rc;
  try {
    rc = zvutil_SetDCBXFlashConfig(device, config);
  } catch (...) {
    rc = SDMGT_UNKNOWN;
  }
  ISDM_TRACE(dev, 0x400, "SDSetiDCBXConfig: rc=x0%x\n", rc);
  UnlockiSDMAccessMutex(g_AccessMutexHandle);
  return rc;
}

ZV_API SDMGT_STATUS SDGetiDCBXData(SDMGT_HANDLE device, ISCSI_DCBX_CNTRL_PARAM* ctrl, ISCSI_DCBX_TLV_DATA* tlv) {
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  SDMGT_STATUS rc = lock(device, "SDGetiDCBXData: Cannot reserve mutex\n");
  if (rc != SDMGT_NONE) return rc;
  try {
    rc = dcbx_data(device, ctrl, tlv);
  } catch (...) {
    rc = SDMGT_UNKNOWN;
  }
  UnlockiSDMAccessMutex(g_AccessMutexHandle);
  return rc;
}
