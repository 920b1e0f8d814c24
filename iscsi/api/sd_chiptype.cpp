// The chip type text, the iSCSI MAC and the portal answer: the adapter
// calls that the chip and portal properties reach as well.
#include <cstring>

#include "ildapi.h"
#include "sdadapter.h"
#include "zv/bytes.h"
#include "zv/export.h"
#include "zvutil.h"

namespace {

// Fetches two small facts about an adapter, a four-byte chip type text and the six-byte iSCSI MAC,
// the latter cut out of the portal record. The exported calls check the caller's pointer inside
// api_call and then use the isdm helpers, which do not check their arguments themselves. Each
// helper picks its route by isDRVAPIMode: the low-level library when it is set, otherwise a
// mailbox command or a driver ioctl.
constexpr std::uint32_t kMailbox = 0x83000000;
constexpr std::uint32_t kNvramReadCommand = 0x78;

}  // namespace

namespace isdm {

// Writes exactly four bytes to type and no terminating zero, so a caller that wants a C string
// must add one. On the mailbox route type stays untouched unless the whole exchange succeeds.
SDMGT_STATUS chip_type(SDMGT_HANDLE device, char* type) {
  const auto dev = static_cast<std::int32_t>(device);
  const SDMGT_DEVICE_ENTRY& e = globalDevice[device];
  if (e.isDRVAPIMode != 0) {
    ILD_UINT32 returned = 0;
    return IFILDGet4xxxNVRamData(static_cast<ILD_HANDLE>(e.ILDHandle), 0, 0, 4, &returned, type);
  }
  std::uint8_t request[64] = {};
  std::span<std::uint8_t> req(request);
  zv::write_le<std::uint32_t>(req, 0, kNvramReadCommand);
  zv::write_le<std::uint32_t>(req, 4, 1);
  zv::write_le<std::uint32_t>(req, 16, 4);
  // The mailbox takes two steps: this call sends the command, and the read below fetches its
  // result.
  SDMGT_STATUS rc = SDSetDataPassthru(device, kMailbox, sizeof request, 0, 0, request);
  if (rc != SDMGT_NONE) {
    ISDM_TRACE(dev, 80, "Exit: SDGetChipType, set passthru failed, statusRet = %#x\n", rc);
    ISDM_TRACE(dev, 80, "SDM: Get BootcodeInfo mbx failed! statusRet: %x \n", rc);
    return rc;
  }
  // The reply is 64 bytes of mailbox head followed by the 4 data bytes, 68 in all; the status
  // registers are copied from its start.
  std::uint8_t reply[68] = {};
  rc = SDGetDataPassthru(device, kMailbox, sizeof reply, 0, 0, reply);
  SDMGT_STATUS failure = rc;
  if (rc == SDMGT_NONE) {
    MBOXREGSISCSI regs;
    std::memcpy(&regs, reply, sizeof regs);
    failure = zvutil_checkPassthruStatus(&regs);
  }
  if (failure != SDMGT_NONE) {
    ISDM_TRACE(dev, 0x50, "Exit: SDGetChipType, get passthru failed, failureCode = %#x\n", failure);
    // A failed mailbox command read nothing: never a success.
    return rc != SDMGT_NONE ? rc : SDMGT_UNKNOWN;
  }
  std::memcpy(type, reply + 64, 4);
  return SDMGT_NONE;
}

// record must have room for kPortalRecordSize bytes. It is cleared first because the ioctl route
// passes the same buffer as input and as output.
SDMGT_STATUS query_portal(SDMGT_HANDLE device, std::uint8_t* record) {
  std::memset(record, 0, kPortalRecordSize);
  const SDMGT_DEVICE_ENTRY& e = globalDevice[device];
  if (e.isDRVAPIMode != 0) return IFILDGetISCSIHBAPortal(static_cast<ILD_HANDLE>(e.ILDHandle), record);
  std::uint32_t got = 0;
  return OSD_ioctl(device, kQuery, 2, record, kPortalRecordSize, record, kPortalRecordSize, &got, 0, 0, kDirResponse,
                   nullptr);
}

}  // namespace isdm

extern "C" {

ZV_API SDMGT_STATUS SDGetChipType(SDMGT_HANDLE device, char* type) {
  return isdm::api_call("SDGetChipType", device, [&]() -> SDMGT_STATUS {
    if (type == nullptr) {
      ISDM_TRACE(static_cast<std::int32_t>(device), 0x50, "SDGetChipType: Null parameter\n");
      return SDMGT_INVALID_PARAMETER;
    }
    return isdm::chip_type(device, type);
  });
}

ZV_API SDMGT_STATUS SDGetiSCSIMac(SDMGT_HANDLE device, std::uint8_t* mac) {
  return isdm::api_call("SDGetiSCSIMAC", device, [&]() -> SDMGT_STATUS {
    if (mac == nullptr) return SDMGT_INVALID_PARAMETER;
    std::uint8_t record[isdm::kPortalRecordSize];
    const SDMGT_STATUS rc = isdm::query_portal(device, record);
    if (rc != SDMGT_NONE) {
      ISDM_TRACE(static_cast<std::int32_t>(device), 0x50, "SDGetiSCSIMAC: query iscsi portal failed, rc = %#x\n", rc);
      return rc;
    }
    // mac needs room for six bytes and is written only after the query succeeded.
    std::memcpy(mac, record + isdm::kPortalMacAt, 6);
    return SDMGT_NONE;
  });
}

}  // extern "C"
