// A port's NVRAM, the system-information block of the K7-class ports and the
// board-information blocks the Gen2 and Gen3 chips keep in flash.
#include <cstring>
#include <memory>
#include <vector>

#include "zv/bytes.h"
#include "zv/export.h"
#include "zvutil.h"

namespace {

constexpr std::uint32_t kMailbox = 0x83000000;
constexpr std::uint32_t kNvramReadCommand = 0x78;
constexpr std::uint32_t kSysInfoAddress = 8;
constexpr std::uint32_t kBoardInfoIndex = 25;

// Holds the access mutex for a scope; the mutex is re-entrant for its holder.
class Held {
 public:
  Held() : ok_(LockiSDMAccessMutex(g_AccessMutexHandle, isdm::kLockTimeout) == SDMGT_NONE) {}
  ~Held() {
    if (ok_) UnlockiSDMAccessMutex(g_AccessMutexHandle);
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_;
};

struct Board {
  std::uint16_t id;
  const char* name;
};
// Board names that replace a "Drevan" board string's first characters.
constexpr Board kDrevanNames[] = {{0x25, "DUV8242"}, {0x26, "DUV8242"}, {0x22, "ZMH8242"}};

SDMGT_STATUS nvram_by_mailbox(SDMGT_HANDLE device, void* buffer, std::uint32_t length, std::uint32_t address,
                              std::uint32_t transfer) {
  const auto dev = static_cast<std::int32_t>(device);
  std::uint8_t request[64] = {};
  std::span<std::uint8_t> req(request);
  zv::write_le<std::uint32_t>(req, 0, kNvramReadCommand);
  zv::write_le<std::uint32_t>(req, 4, 1);
  zv::write_le<std::uint32_t>(req, 12, address);
  zv::write_le<std::uint32_t>(req, 16, transfer);
  SDMGT_STATUS rc = SDSetDataPassthru2(device, kMailbox, sizeof request, 0, 0, request, 0);
  if (rc != SDMGT_NONE) {
    ISDM_TRACE(dev, 0x50, "Error: SDGetHBA_NVRAM, set passthru failed, statusRet = %#x\n", rc);
    ISDM_TRACE(dev, 0x50, "SDM: Get NVRAM read mbx failed! statusRet: %x \n", rc);
    return rc;
  }
  std::vector<std::uint8_t> reply(transfer + 64u);
  rc = SDGetDataPassthru2(device, kMailbox, transfer + 64u, 0, 0, reply.data(), 0);
  SDMGT_STATUS failure = SDMGT_NONE;
  if (rc == SDMGT_NONE) {
    MBOXREGSISCSI regs;
    std::memcpy(&regs, reply.data(), sizeof regs);
    failure = zvutil_checkPassthruStatus(&regs);
  }
  if (rc != SDMGT_NONE || failure != SDMGT_NONE) {
    ISDM_TRACE(dev, 0x50, "Error: SDGetHBA_NVRAM, get passthru failed, failureCode = %#x\n",
               rc != SDMGT_NONE ? rc : failure);
    return rc != SDMGT_NONE ? rc : SDMGT_UNKNOWN;
  }
  std::memcpy(buffer, reply.data() + 64, length);
  return SDMGT_NONE;
}

SDMGT_STATUS board_info(SDMGT_HANDLE device, void* buffer, std::uint32_t size, bool gen3) {
  const auto dev = static_cast<std::int32_t>(device);
  const char* what = gen3 ? "GEN3_KVR_BOARD_INFO" : "GEN2_KVR_BOARD_INFO";
  const char* who = gen3 ? "zvutil_GetGen3BoardInfo" : "zvutil_GetGen2BoardInfo";
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  const std::int32_t model = globalDevice[device].hbaModel;
  if (gen3 ? zvutil_IsiSCSIGen3ChipSupported(model) == 0 : zvutil_IsiSCSIGen2ChipSupported(model) == 0) {
    if (gen3) {
      ISDM_TRACE(dev, 0x50, "zvutil_GetGen3BoardInfo: Wrong API for K7X & ZV4xxx Series Adapters\n");
    } else {
      ISDM_TRACE(dev, 0x50, "zvutil_GetGen2BoardInfo: Wrong API for ZV4xxx Series Adapters\n");
    }
    return SDMGT_UNKNOWN;
  }
  Held lock;
  if (!lock.ok()) return SDMGT_CANNOT_RESERVE_MUTEX;
  if (buffer == nullptr) {
    ISDM_TRACE(dev, 0x50, "%s: Null parameter\n", who);
    return SDMGT_INVALID_PARAMETER;
  }
  FlashLayoutTableEntry row{};
  SDMGT_STATUS rc = GetGen2FlashLayoutEntryByIndex(device, kBoardInfoIndex, &row, 0);
  if (rc != SDMGT_NONE) return rc;
  std::vector<std::uint8_t> block(size);
  rc = SDGetDataPassthru(device, isdm::kRawFlash, size, 0, row.begin_address, block.data());
  if (rc != SDMGT_NONE) {
    ISDM_TRACE(dev, 0x50, "Error Reading %s in Flash, status=0x%x\n", what, rc);
    return rc;
  }
  std::memcpy(buffer, block.data(), size);
  return SDMGT_NONE;
}

}  // namespace

ZV_API SDMGT_STATUS zvutil_GetHBA_NVRAM(SDMGT_HANDLE device, void* buffer, std::uint32_t length,
                                       std::uint32_t address) {
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  if (buffer == nullptr && length > 0) return SDMGT_INVALID_PARAMETER;
  const auto dev = static_cast<std::int32_t>(device);
  const SDMGT_DEVICE_ENTRY& e = globalDevice[device];
  // The Gen2 chips serve their system-information block only.
  if (zvutil_IsiSCSIGen2ChipSupported(e.hbaModel) != 0 && address != kSysInfoAddress)
    return SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL;
  // The largest read a mailbox reply carries.
  if (length > isdm::kPassthruMax - 64) return SDMGT_INVALID_PARAMETER;
  Held lock;
  if (!lock.ok()) return SDMGT_CANNOT_RESERVE_MUTEX;
  ISDM_TRACE(dev, 4, "Enter: zvutil_GetHBA_NVRAM\n");
  const std::uint32_t transfer = (length + 3u) & ~3u;
  SDMGT_STATUS rc;
  if (e.isDRVAPIMode != 0) {
    // The library writes the rounded count: it lands in a bounce buffer so
    // the caller's buffer gets exactly what it asked for.
    std::vector<std::uint8_t> bounce(transfer);
    std::uint32_t returned = 0;
    rc = IFILDGet4xxxNVRamData(static_cast<std::uint32_t>(e.ILDHandle), 0, address, transfer, &returned,
                               bounce.data());
    if (rc == SDMGT_NONE && length > 0) std::memcpy(buffer, bounce.data(), length);
  } else {
    rc = nvram_by_mailbox(device, buffer, length, address, transfer);
  }
  ISDM_TRACE(dev, 1024, "Exit: zvutil_GetHBA_NVRAM, rc=0x%x\n", rc);
  return rc;
}

ZV_API SDMGT_STATUS zvutil_GetHBABoardStr(SDMGT_HANDLE device, char* buffer) {
  ISDM_TRACE(static_cast<std::int32_t>(device), 4, "Enter: zvutil_GetHBABoardStr\n");
  return zvutil_GetHBA_NVRAM(device, buffer, 16, kSysInfoAddress);
}

ZV_API SDMGT_STATUS zvutil_GetK7Params1(SDMGT_HANDLE device, K7_SYSINFO* info) {
  const auto dev = static_cast<std::int32_t>(device);
  ISDM_TRACE(dev, 4, "Enter: zvutil_GetK7Params1\n");
  if (info == nullptr) return SDMGT_INVALID_PARAMETER;
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  std::memset(info, 0, sizeof *info);
  K7_SYSINFO block{};
  SDMGT_STATUS rc;
  if (globalDevice[device].isDRVAPIMode != 0) {
    ISDM_TRACE(dev, 1024, "zvutil_GetK7Params1, calling IFILDHBAGetSysInfo(), defSize=0x%x, structSize=0x%x\n", 64u,
               static_cast<unsigned>(sizeof block));
    rc = IFILDHBAGetSysInfo(static_cast<std::uint32_t>(globalDevice[device].ILDHandle), &block);
  } else {
    ISDM_TRACE(dev, 1024,
               "zvutil_GetK7Params1, calling GetHBA_NVRAM() for Gen2 special offset, defSize=0x%x, structSize=0x%x\n",
               64u, static_cast<unsigned>(sizeof block));
    rc = zvutil_GetHBA_NVRAM(device, &block, sizeof block, kSysInfoAddress);
  }
  ISDM_TRACE(dev, 1024,
             "zvutil_GetK7Params1, return from zvutil_GetHBA_NVRAM or simulated getNVRAM for sysinfo, rc=0x%x\n", rc);
  if (std::strncmp(block.BoardStr, "Drevan", 6) == 0) {
    for (const Board& b : kDrevanNames)
      if (b.id == block.BoardId) std::memcpy(block.BoardStr, b.name, std::strlen(b.name));
  }
  block.BoardStr[15] = '\0';
  block.SerialNumber[sizeof block.SerialNumber - 1] = '\0';
  std::memcpy(info, &block, sizeof block);
  const std::uint8_t* m = block.MAC_ADDR;
  ISDM_TRACE(dev, 1024,
             "zvutil_GetK7Params1: BoardStr=%s; BoardId=0x%x; BoardPortNum=%d; PCIFunction=%d; "
             "MAC_ADDR=%2X:%2X:%2X:%2X:%2X:%2X, PhysPortCount=%d, NumIscsiPciFuncs=%d, SerialNumber=%s\n",
             block.BoardStr, block.BoardId, block.BoardPortNum, static_cast<int>(block.PCIFunction), m[0], m[1], m[2],
             m[3], m[4], m[5], block.PhysPortCount, static_cast<int>(block.NumIscsiPciFuncs), block.SerialNumber);
  return rc;
}

ZV_API SDMGT_STATUS zvutil_GetGen2BoardInfo(SDMGT_HANDLE device, void* buffer) {
  return board_info(device, buffer, GEN2_KVR_BOARD_INFO_SIZE, false);
}

ZV_API SDMGT_STATUS zvutil_GetGen3BoardInfo(SDMGT_HANDLE device, void* buffer) {
  return board_info(device, buffer, GEN3_KVR_BOARD_INFO_SIZE, true);
}
