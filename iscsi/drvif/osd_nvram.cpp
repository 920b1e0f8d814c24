// A port's NVRAM, the system-information block of the K7-class ports and the
// board-information blocks the Gen2 and Gen3 chips keep in flash.

#include <cstring>
#include <memory>
#include <vector>

#include "zv/bytes.h"
#include "zv/export.h"
#include "zv/safefile.h"
#include "zvutil.h"

namespace {

constexpr std::uint32_t kMailbox = 0x83000000;
constexpr std::uint32_t kNvramReadCommand = 0x78;
// Besides being the address of the block, this is the one address zvutil_GetHBA_NVRAM accepts for
// Gen2 and later chips.
constexpr std::uint32_t kSysInfoAddress = 8;
constexpr std::uint32_t kBoardInfoIndex = 25;

// Holds the access mutex for a scope; the mutex is re-entrant for its holder.
class Held {
 public:
  // The constructor cannot report failure, so it records it; users must test ok() before touching
  // the adapter.
  Held() : ok_(LockiSDMAccessMutex(g_AccessMutexHandle, isdm::kLockTimeout) == SDMGT_NONE) {}
  // Gives back one nesting level only, so a caller that already held the mutex keeps it.
  ~Held() {
    if (ok_) UnlockiSDMAccessMutex(g_AccessMutexHandle);
  }
  // A copy would unlock a second time for a single lock.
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

// Reads NVRAM in two passthru steps: a 64-byte request, then a reply made of 64 bytes of mailbox
// registers followed by the data. The caller holds the access mutex across both, so that no other
// request comes between them. transfer is length rounded up to four bytes and must not be smaller
// than length.
SDMGT_STATUS nvram_by_mailbox(SDMGT_HANDLE device, void* buffer, std::uint32_t length, std::uint32_t address,
                              std::uint32_t transfer) {
  const auto dev = static_cast<std::int32_t>(device);
  std::uint8_t request[64] = {};
  std::span<std::uint8_t> req(request);
  // The request is built from little-endian words: the command at byte 0, the address at 12 and
  // the byte count at 16. Words not set here stay zero.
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
  // The registers mean something only when the transfer itself succeeded, so the mailbox status is
  // checked only then.
  if (rc == SDMGT_NONE) {
    MBOXREGSISCSI regs;
    std::memcpy(&regs, reply.data(), sizeof regs);
    failure = zvutil_checkPassthruStatus(&regs);
  }
  if (rc != SDMGT_NONE || failure != SDMGT_NONE) {
    ISDM_TRACE(dev, 0x50, "Error: SDGetHBA_NVRAM, get passthru failed, failureCode = %#x\n",
               rc != SDMGT_NONE ? rc : failure);
    // A passthru error is returned as it is. A failure reported by the mailbox goes to the trace,
    // and the caller sees SDMGT_UNKNOWN.
    return rc != SDMGT_NONE ? rc : SDMGT_UNKNOWN;
  }
  // Skips the registers and drops the padding: for a length of 10, transfer is 12, the reply is 76
  // bytes and 10 of them are copied.
  std::memcpy(buffer, reply.data() + 64, length);
  return SDMGT_NONE;
}

// Shared body of the two board-information calls. It finds the block's flash address through the
// layout table, then reads size bytes from there; buffer must have room for all of them.
SDMGT_STATUS board_info(SDMGT_HANDLE device, void* buffer, std::uint32_t size, bool gen3) {
  const auto dev = static_cast<std::int32_t>(device);
  const char* what = gen3 ? "GEN3_KVR_BOARD_INFO" : "GEN2_KVR_BOARD_INFO";
  const char* who = gen3 ? "zvutil_GetGen3BoardInfo" : "zvutil_GetGen2BoardInfo";
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  const std::int32_t model = globalDevice[device].hbaModel;
  // The cached model decides. The generation tests are nested, so the Gen2 call also serves the
  // later chips, while the Gen3 call refuses kModel8242.
  if (gen3 ? zvutil_IsiSCSIGen3ChipSupported(model) == 0 : zvutil_IsiSCSIGen2ChipSupported(model) == 0) {
    if (gen3) {
      ISDM_TRACE(dev, 0x50, "zvutil_GetGen3BoardInfo: Wrong API for K7X & ZV4xxx Series Adapters\n");
    } else {
      ISDM_TRACE(dev, 0x50, "zvutil_GetGen2BoardInfo: Wrong API for ZV4xxx Series Adapters\n");
    }
    return SDMGT_UNKNOWN;
  }
  // Held over both the layout lookup and the flash read, and released on every return below.
  Held lock;
  if (!lock.ok()) return SDMGT_CANNOT_RESERVE_MUTEX;
  if (buffer == nullptr) {
    ISDM_TRACE(dev, 0x50, "%s: Null parameter\n", who);
    return SDMGT_INVALID_PARAMETER;
  }
  FlashLayoutTableEntry row{};
  SDMGT_STATUS rc = GetGen2FlashLayoutEntryByIndex(device, kBoardInfoIndex, &row, 0);
  if (rc != SDMGT_NONE) return rc;
  // Reading into a local block leaves the caller's buffer untouched when the read fails.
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

// Reads length bytes of NVRAM through the ILD library or the mailbox, depending on the device's
// mode. It takes the access mutex itself; a caller that already holds it just nests one level
// deeper.
ZV_API SDMGT_STATUS zvutil_GetHBA_NVRAM(SDMGT_HANDLE device, void* buffer, std::uint32_t length,
                                       std::uint32_t address) {
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  // A null buffer is acceptable only for a read of zero bytes.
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
  // Both paths move whole 32-bit words, so the count is rounded up: 10 becomes 12 and 16 stays 16.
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

// buffer needs room for 16 bytes. They are copied as stored and no terminator is added.
ZV_API SDMGT_STATUS zvutil_GetHBABoardStr(SDMGT_HANDLE device, char* buffer) {
  ISDM_TRACE(static_cast<std::int32_t>(device), 4, "Enter: zvutil_GetHBABoardStr\n");
  return zvutil_GetHBA_NVRAM(device, buffer, 16, kSysInfoAddress);
}

// Fetches the system-information block, adjusts the board name and terminates the strings. The
// block is copied out even when the read failed, so callers must go by the returned status and not
// by the contents of info.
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
    // Goes through the general NVRAM read, whose Gen2 check lets this address through.
    rc = zvutil_GetHBA_NVRAM(device, &block, sizeof block, kSysInfoAddress);
  }
  ISDM_TRACE(dev, 1024,
             "zvutil_GetK7Params1, return from zvutil_GetHBA_NVRAM or simulated getNVRAM for sysinfo, rc=0x%x\n", rc);
  // Both the prefix and a listed BoardId must match. The seven-character name overwrites the first
  // seven characters and brings no terminator, so the rest of the text survives: "Drevan-A1" with
  // id 0x25 becomes "DUV8242A1".
  if (std::strncmp(block.BoardStr, "Drevan", 6) == 0) {
    for (const Board& b : kDrevanNames)
      if (b.id == block.BoardId) std::memcpy(block.BoardStr, b.name, std::strlen(b.name));
  }
  // Both strings are terminated before the copy, so the caller's structure and the %s in the trace
  // below are bounded.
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

// buffer must hold GEN2_KVR_BOARD_INFO_SIZE bytes; no size is passed in to check it against.
ZV_API SDMGT_STATUS zvutil_GetGen2BoardInfo(SDMGT_HANDLE device, void* buffer) {
  return board_info(device, buffer, GEN2_KVR_BOARD_INFO_SIZE, false);
}

// buffer must hold GEN3_KVR_BOARD_INFO_SIZE bytes, which callers have to provide for themselves.
ZV_API SDMGT_STATUS zvutil_GetGen3BoardInfo(SDMGT_HANDLE device, void* buffer) {
  return board_info(device, buffer, GEN3_KVR_BOARD_INFO_SIZE, true);
}

// ---- The NVRAM and flash dump ------------------------------------------------

namespace {

constexpr std::uint32_t kDumpChunk = 16384;
// Size of the shared zero buffer. It must cover the largest gap in gap_after, 0x60000, and the
// largest zone filled with zeros for want of a partner, 0x8000.
constexpr std::uint32_t kDumpGapBytes = 0x60000;
constexpr std::uint32_t kZoneEnd = 0xFFFFFFFF;
constexpr std::uint32_t kInitFw = 0x04000000;
constexpr std::uint32_t kDdb = 0x8A000000;
constexpr std::uint32_t kChap = 0x06000000;
constexpr std::uint32_t kSecondInitFw = 0x30000000;  // the other port's init firmware
constexpr std::uint32_t kSecondDdb = 0x40000000;     // the other port's device database
constexpr std::uint32_t kAllFlash = 0x8C000000;
// 128 chunks of 16384 bytes are 0x200000 bytes, the same length as the zone images with their
// gaps.
constexpr int kOlderChunks = 128;
constexpr int kPauseEvery = 10;
constexpr std::uint32_t kPauseMs = 500;

}  // namespace

// Each row is a data type and a byte count, and the row order is the order in the dump file.
// Resizing or moving a row shifts whatever follows. With the gaps from gap_after, the zones add up
// to 0x200000 bytes.
ZV_EXTERN_C ZV_EXPORT const std::uint32_t imageZones4010[][2] = {
    {0x0D000000, 0x20000}, {0x00000000, 0x10000}, {0x04000000, 0x10000}, {0x8A000000, 0x8000},
    {0x06000000, 0x10000}, {0x07000000, 0xC0000}, {0x01000000, 0xC0000}, {0xFFFFFFFF, 0}};
// This table also has rows for the second port, each right after the matching first-port row. With
// its gaps it fills 0x200000 bytes too.
ZV_EXTERN_C ZV_EXPORT const std::uint32_t imageZones4022[][2] = {
    {0x0D000000, 0x20000}, {0x00000000, 0x10000}, {0x04000000, 0x8000},  {0x30000000, 0x8000},
    {0x8A000000, 0x8000},  {0x40000000, 0x8000},  {0x07000000, 0x80000}, {0x01000000, 0xC0000},
    {0xFFFFFFFF, 0}};

namespace {

// Zero bytes to write after a zone so that the next one lands at its place in the image. For the
// 0x4022 table, the first zone of 0x20000 plus a gap of 0x60000 puts the second at 0x80000. It
// expects the type as written in the table, not the translated one.
std::uint32_t gap_after(std::int32_t model, std::uint32_t type) {
  if (model == isdm::kModel4010) {
    if (type == 0x00000000) return 0x10000;
    if (type == kDdb) return 0x8000;
    if (type == kChap) return 0x10000;
  } else {
    if (type == 0x0D000000) return 0x60000;
    if (type == 0x00000000) return 0x10000;
  }
  return 0;
}

// The partner of a 0x4022 port, found by an equal serial number: the port
// after it (this one then first) or the one before it (this one second).
// Empty serial numbers pair nothing.
bool partner_of(SDMGT_HANDLE device, SDMGT_HANDLE* other, bool* this_second) {
  const char* sn = globalDevice[device].SerialNum;
  if (sn[0] == '\0') return false;
  // The index check comes first, so asking about the slot after the last one is just a mismatch.
  auto same = [&](SDMGT_HANDLE d) {
    return isdm::device_index_ok(d) && std::strncmp(globalDevice[d].SerialNum, sn, sizeof globalDevice[d].SerialNum) == 0;
  };
  // The following port is tried first and wins if both neighbours carry the same serial number.
  if (same(device + 1)) {
    *other = device + 1;
    *this_second = false;
    return true;
  }
  // The test for zero keeps device - 1 from stepping below the first slot.
  if (device > 0 && same(device - 1)) {
    *other = device - 1;
    *this_second = true;
    return true;
  }
  return false;
}

// Writes the zones in table order, each followed by its gap. The caller holds the access mutex and
// provides a chunk of kDumpChunk bytes and a zeros buffer of kDumpGapBytes. The first failure ends
// the dump and leaves the output incomplete.
SDMGT_STATUS dump_zones(SDMGT_HANDLE device, zv::SafeWriter& out, std::uint8_t* chunk, const std::vector<std::uint8_t>& zeros) {
  const auto dev = static_cast<std::int32_t>(device);
  const std::int32_t model = globalDevice[device].hbaModel;
  const auto& table = model == isdm::kModel4010 ? imageZones4010 : imageZones4022;
  // The tables differ in length, so the choice above yields a plain row pointer and the row count
  // has to be chosen alongside it.
  const std::size_t rows = model == isdm::kModel4010 ? std::size(imageZones4010) : std::size(imageZones4022);
  SDMGT_HANDLE other = device;
  bool this_second = false;
  const bool paired = model == isdm::kModel4022 && partner_of(device, &other, &this_second);
  for (std::size_t r = 0; r < rows && table[r][0] != kZoneEnd; ++r) {
    std::uint32_t type = table[r][0];
    const std::uint32_t size = table[r][1];
    SDMGT_HANDLE port = device;
    if (model == isdm::kModel4022) {
      // Noted before the type is translated, because afterwards the second port's zones look just
      // like the first's.
      const bool second_zone = type == kSecondInitFw || type == kSecondDdb;
      if (type == kSecondInitFw) type = kInitFw;
      if (type == kSecondDdb) type = kDdb;
      const bool first_zone = !second_zone && (type == kInitFw || type == kDdb);
      // Without a partner, the second port's zone is filled with zeros of the same size, so the
      // zones after it stay in place.
      if (second_zone && !paired) {
        if (!out.write(zeros.data(), size)) return SDMGT_PERSISTENT_STORAGE_ERROR;
        continue;
      }
      // The first port's zones come from the first port, the second's from the second.
      if (paired && ((first_zone && this_second) || (second_zone && !this_second))) port = other;
    }
    // Chosen from the translated type, so the second port's database is read with the same option
    // as the first's.
    const std::uint32_t options = type == kDdb ? 0x20000000u : type == kChap ? 0x50000000u : 0u;
    for (std::uint32_t at = 0; at < size; at += kDumpChunk) {
      const std::uint32_t n = size - at < kDumpChunk ? size - at : kDumpChunk;
      // The passthrough places no offset for the init-firmware type, so each
      // chunk would repeat the first: the chunk's offset rides in the type's
      // low 24 bits, which the passthrough carries into the address word.
      const std::uint32_t code = type == kInitFw ? type | at : type;
      const SDMGT_STATUS rc = SDGetDataPassthru(port, code, n, options, at, chunk);
      if (rc != SDMGT_NONE) {
        ISDM_TRACE(dev, 0x50, "zvutil_DumpNVRAMFlashDetail: get passthru failed.\n");
        return rc;
      }
      if (!out.write(chunk, n)) return SDMGT_PERSISTENT_STORAGE_ERROR;
    }
    // Looked up by the row's own type, since type may have been translated above.
    const std::uint32_t gap = gap_after(model, table[r][0]);
    if (gap > 0 && !out.write(zeros.data(), gap)) return SDMGT_PERSISTENT_STORAGE_ERROR;
    ISDM_TRACE(dev, 1024, "zvutil_DumpNVRAMFlashDetail: done writing fileName - dataType: %s - %x\n", "zone",
               table[r][0]);
  }
  return SDMGT_NONE;
}

// Copies a fixed 0x200000 bytes from offset 0 for the models that have no zone table. The caller's
// mutex stays held for the whole run.
SDMGT_STATUS dump_all_flash(SDMGT_HANDLE device, zv::SafeWriter& out, const char* path, std::uint8_t* chunk) {
  const auto dev = static_cast<std::int32_t>(device);
  for (int k = 0; k < kOlderChunks; ++k) {
    const std::uint32_t at = static_cast<std::uint32_t>(k) * kDumpChunk;
    ISDM_TRACE(dev, 1024, "zvutil_DumpNVRAMFlashDetail: writing fileName: %s - %d\n", path, static_cast<int>(at));
    const SDMGT_STATUS rc = SDGetDataPassthru(device, kAllFlash, kDumpChunk, 0, at, chunk);
    if (rc != SDMGT_NONE) {
      ISDM_TRACE(dev, 0x50, "zvutil_DumpNVRAMFlashDetail: get passthru failed.\n");
      return rc;
    }
    if (!out.write(chunk, kDumpChunk)) return SDMGT_PERSISTENT_STORAGE_ERROR;
  }
  return SDMGT_NONE;
}

// The raw flash from start through end (inclusive), the access mutex
// released for a pause after every tenth chunk. held tells the caller
// whether it still holds the mutex.
SDMGT_STATUS dump_gen2(SDMGT_HANDLE device, zv::SafeWriter& out, const char* path, std::uint32_t start, std::uint32_t end,
                       std::uint8_t* chunk, bool* held) {
  const auto dev = static_cast<std::int32_t>(device);
  // Both ends are included, hence the + 1. The sum is done in 64 bits because start 0 with end
  // 0xFFFFFFFF is 0x100000000 bytes, which would be 0 in 32. The caller has already refused an end
  // below start.
  const std::uint64_t total = static_cast<std::uint64_t>(end) - start + 1;
  // Rounded up so that a partial chunk counts: start 0 and end 0x4000 are 16385 bytes, giving two
  // chunks, the second of one byte.
  const auto chunks = static_cast<int>((total + kDumpChunk - 1) / kDumpChunk);
  for (int k = 0; k < chunks; ++k) {
    const std::uint64_t at = static_cast<std::uint64_t>(start) + static_cast<std::uint64_t>(k) * kDumpChunk;
    const std::uint64_t left = total - static_cast<std::uint64_t>(k) * kDumpChunk;
    const auto n = static_cast<std::uint32_t>(left < kDumpChunk ? left : kDumpChunk);
    ISDM_TRACE(dev, 1024, "zvutil_DumpNVRAMFlashDetail: DUV8242 writing fileName: %s - %d\n", path, k);
    // Narrowing the offset loses nothing, because it never passes end, a 32-bit value.
    const SDMGT_STATUS rc = SDGetDataPassthru(device, isdm::kRawFlash, n, 0, static_cast<std::uint32_t>(at), chunk);
    if (rc != SDMGT_NONE) {
      ISDM_TRACE(dev, 0x50, "zvutil_DumpNVRAMFlashDetail DUV8242: get passthru failed.\n");
      return rc;
    }
    if (!out.write(chunk, n)) return SDMGT_PERSISTENT_STORAGE_ERROR;
    const int done = k + 1;
    // There is no pause after the last chunk: a dump of 20 chunks pauses once, after the tenth.
    if (done % kPauseEvery == 0 && done < chunks) {
      // Other callers get the adapter between chunks of a long dump.
      UnlockiSDMAccessMutex(g_AccessMutexHandle);
      *held = false;
      OSD_SleepMillis(kPauseMs);
      // If the mutex cannot be taken again, held stays false, so the caller does not unlock what
      // it no longer holds.
      if (LockiSDMAccessMutex(g_AccessMutexHandle, isdm::kLockTimeout) != SDMGT_NONE)
        return SDMGT_CANNOT_RESERVE_MUTEX;
      *held = true;
    }
  }
  return SDMGT_NONE;
}

}  // namespace

// Dumps a port's persistent data to a file. Gen2 and later chips give the raw flash from start
// through end; older ones give their NVRAM followed by a fixed flash image, and start and end are
// ignored. The file is committed only when every read and write has succeeded.
ZV_API SDMGT_STATUS zvutil_DumpNVRAMFlashDetail(SDMGT_HANDLE device, const char* path, std::uint32_t start,
                                               std::uint32_t end) {
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  if (path == nullptr || path[0] == '\0') return SDMGT_INVALID_PARAMETER;
  const auto dev = static_cast<std::int32_t>(device);
  ISDM_TRACE(dev, 4, "Enter: zvutil_DumpNVRAMFlashDetail\n");
  const std::int32_t model = globalDevice[device].hbaModel;
  const bool gen2 = zvutil_IsiSCSIGen2ChipSupported(model) != 0;
  if (gen2 && end < start) return SDMGT_INVALID_PARAMETER;
  std::vector<std::uint8_t> zeros(kDumpGapBytes, 0);
  // The dump holds the CHAP table in the clear: a new file of the owner's
  // alone, never the file or link that stood at the path. A FIFO there is
  // refused here, before the access mutex is taken.
  zv::SafeWriter out(0600);
  if (out.open(path) != zv::FileStatus::ok) {
    ISDM_TRACE(dev, 0x50, "zvutil_DumpNVRAMFlashDetail: could not open file %s.\n", path);
    return SDMGT_PERSISTENT_STORAGE_ERROR;
  }
  // The NVRAM part comes first in the file. Its read takes and releases the access mutex by
  // itself, before the dump takes it below.
  if (!gen2) {
    const std::uint32_t n = model == isdm::kModel4010 ? 512 : 2048;
    std::vector<std::uint8_t> nvram(n);
    const SDMGT_STATUS rc = zvutil_GetHBA_NVRAM(device, nvram.data(), n, 0);
    if (rc != SDMGT_NONE) return rc;
    if (!out.write(nvram.data(), n)) return SDMGT_PERSISTENT_STORAGE_ERROR;
  }
  if (LockiSDMAccessMutex(g_AccessMutexHandle, isdm::kLockTimeout) != SDMGT_NONE) return SDMGT_CANNOT_RESERVE_MUTEX;
  bool held = true;
  std::vector<std::uint8_t> chunk(kDumpChunk);
  SDMGT_STATUS rc;
  if (gen2) {
    rc = dump_gen2(device, out, path, start, end, chunk.data(), &held);
  } else if (model == isdm::kModel4010 || model == isdm::kModel4022) {
    rc = dump_zones(device, out, chunk.data(), zeros);
  } else {
    rc = dump_all_flash(device, out, path, chunk.data());
  }
  // held is false only when dump_gen2 lost the mutex after a pause.
  if (held) UnlockiSDMAccessMutex(g_AccessMutexHandle);
  // Committing comes after the mutex is released, so finishing the file does not keep other
  // callers waiting. A failed commit turns a good dump into a storage error, while an earlier
  // error is returned unchanged.
  if (rc == SDMGT_NONE && out.commit() != zv::FileStatus::ok) rc = SDMGT_PERSISTENT_STORAGE_ERROR;
  ISDM_TRACE(dev, 4, "Exit: zvutil_DumpNVRAMFlashDetail\n");
  return rc;
}
