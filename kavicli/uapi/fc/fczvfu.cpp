// The Fibre Channel layer's flash-access callbacks for the flash-update
// library and the translation of its statuses.
#include "uapi/fc/fczvfu.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/corestruc.h"
#include "core/logmessage2.h"
#include "fcmodel/devicedb.h"
#include "optrom/regionio.h"
#include "sdmapi.h"
#include "zvfu_lib.h"

// Connects the flash-update library to Fibre Channel adapters: fcZVFUInit registers one row of
// callbacks per device ID, and the callbacks that touch an adapter cast the opaque device pointer
// to SDMDevice. Region reads and the layout table go through the sd_flash_calls table by device
// handle, writes go through the option-ROM writer with the whole record, and the firmware version
// is parsed from text already in the record. Driver statuses are logged where they occur and then
// folded into 0 or 1. fcZVFUStatusToCNAStatus stands apart and only renumbers library statuses.
#define FCZVFU_DEBUG(...) LogDebug("fcZVFU", __LINE__, __VA_ARGS__)
#define FCZVFU_WARNING(...) LogWarning("fcZVFU", __LINE__, __VA_ARGS__)

namespace {

constexpr ZVFU_STATUS kDone = 0;
constexpr ZVFU_STATUS kFailed = 1;

// The FC layer's device record; ZUAPI_SDMDevice shares its layout up to the
// fields read here.
SDMDevice* record_of(void* device) { return static_cast<SDMDevice*>(device); }

}  // namespace

extern "C" {

// The caller owns buffer, and size is both its capacity and the amount asked for, so it must hold
// at least size bytes. No retry or partial result: anything but SDMGT_NONE is a failure.
ZVFU_STATUS fcZVFUReadFlashRegion(void* device, std::uint32_t region, std::uint32_t size, std::uint8_t* buffer) {
  ProfilerBracket profile("fcZVFUReadFlashRegion");
  FCZVFU_DEBUG("fcZVFUReadFlashRegion: (  region=%d, bufsize=%d .. )", static_cast<int>(region),
               static_cast<int>(size));
  if (device == nullptr || buffer == nullptr) {
    FCZVFU_WARNING("fcZVFUReadFlashRegion: no device or buffer");
    return kFailed;
  }
  // The driver call takes the size before the region, the reverse of this callback's own order.
  // Both are plain 32-bit numbers, so mixing them up would go unnoticed by the compiler.
  const SDMGT_STATUS status = zv::optrom::sd_flash_calls().get_region(
      static_cast<int>(record_of(device)->DeviceHandle), 0, buffer, size, region);
  if (status != SDMGT_NONE) {
    FCZVFU_WARNING("fcZVFUReadFlashRegion: SDGetOptionRomEx( 0x%X, %u ) failed with error %u", region, size, status);
    return kFailed;
  }
  return kDone;
}

// Takes the region before the size, while the option-ROM writer wants the data first; the record
// itself is passed, not just its handle.
ZVFU_STATUS fcZVFUWriteFlashRegion(void* device, std::uint32_t region, std::uint32_t size, std::uint8_t* data) {
  ProfilerBracket profile("fcZVFUWriteFlashRegion");
  FCZVFU_DEBUG("fcZVFUWriteFlashRegion: ( region=0x%X, bufsize=%u )", region, size);
  // Resets stay off: the library activates what it wrote at the end.
  const SDMGT_STATUS status = AppUpdateOptionRomEx2(record_of(device), data, region, size, 1);
  if (status != SDMGT_NONE) {
    FCZVFU_WARNING("fcZVFUWriteFlashRegion: AppUpdateOptionRomEx2( x%X, %u ) failed with error %u", region, size,
                   status);
    return kFailed;
  }
  FCZVFU_DEBUG("fcZVFUWriteFlashRegion: Write Flash Region 0x%2.2x Success", region);
  return kDone;
}

// Asks the driver twice: first with a one-row record on the stack to learn the row count, then
// with a heap block sized for that count. On success the block passes to the caller; on a failed
// second call it is freed here.
ZVFU_STATUS fcZVFUGetFlashLayoutTable(void* device, ZVFU_FLASH_LAYOUT_TABLE** table, std::uint32_t* size) {
  // The output pointers are tested before the device so that both can be cleared first; each later
  // exit can then simply return.
  if (table == nullptr || size == nullptr) return kFailed;
  *table = nullptr;
  *size = 0;
  if (device == nullptr) return kFailed;
  const int handle = static_cast<int>(record_of(device)->DeviceHandle);
  const zv::optrom::SdFlashCalls& sd = zv::optrom::sd_flash_calls();

  // Room for the two counters and one row: most adapters answer "too small"
  // with their row count.
  SDM_OPT_ROM_LAYOUT header{};
  SDMGT_STATUS status = sd.get_layout(handle, 0, &header);
  // "Too small" is an expected answer here, not an error: the row count is in the header either
  // way.
  if (status != SDMGT_NONE && status != SDMGT_BUFFER_TOO_SMALL) {
    FCZVFU_WARNING("fcZVFUGetFlashLayoutTable: SDGetOptionRomLayout( ) failed with error %u", status);
    return kFailed;
  }
  const std::uint32_t count = header.NoOfRegions;
  // Bounding the count before the arithmetic keeps the byte size, and its cast to int for the
  // allocator, within a known limit whatever the driver reported.
  if (count > zv::optrom::kMaxLayoutRegions) {
    FCZVFU_WARNING("fcZVFUGetFlashLayoutTable: SDGetOptionRomLayout( ) claims %u regions", count);
    return kFailed;
  }
  // Three rows need 8 + 8 * 3 = 32 bytes. No rows need 8, which is less than the declared record,
  // so the allocation below is raised to the record's own size.
  const std::uint32_t bytes =
      static_cast<std::uint32_t>(zv::optrom::kLayoutHeader + zv::optrom::kLayoutRow * std::size_t{count});
  // The record declares one row, which the driver may fill even for none.
  const std::uint32_t room = bytes < sizeof(SDM_OPT_ROM_LAYOUT) ? sizeof(SDM_OPT_ROM_LAYOUT) : bytes;
  auto* layout = static_cast<SDM_OPT_ROM_LAYOUT*>(CoreZMalloc(static_cast<int>(room)));
  if (layout == nullptr) {
    FCZVFU_WARNING("fcZVFUGetFlashLayoutTable: no memory for %u bytes", room);
    return kFailed;
  }
  // The count goes in before the second call, so the driver is shown the number of rows the block
  // was sized for.
  layout->NoOfRegions = count;
  status = sd.get_layout(handle, 0, layout);
  if (status != SDMGT_NONE) {
    FCZVFU_WARNING("fcZVFUGetFlashLayoutTable: SDGetOptionRomLayout( ) -2- failed with error %u", status);
    CoreFree(layout);
    return kFailed;
  }
  // The table says how many rows it holds: never more than it has room for,
  // whatever the second answer claimed.
  if (layout->NoOfRegions > count) {
    FCZVFU_WARNING("fcZVFUGetFlashLayoutTable: SDGetOptionRomLayout( ) -2- claims %u regions of %u", layout->NoOfRegions,
                   count);
    layout->NoOfRegions = count;
  }
  // The block is handed over under the library's type by a cast, so a difference in size must stop
  // the build. The reported size is that of the counters and rows, not of the larger allocation an
  // empty table gets.
  static_assert(sizeof(SDM_OPT_ROM_LAYOUT) == sizeof(ZVFU_FLASH_LAYOUT_TABLE));
  *table = reinterpret_cast<ZVFU_FLASH_LAYOUT_TABLE*>(layout);
  *size = bytes;
  return kDone;
}

// Each output is optional; a null one is skipped both when clearing and when storing.
ZVFU_STATUS fcZVFUGetRunningFirmwareVersion(void* device, std::uint32_t* major, std::uint32_t* minor,
                                            std::uint32_t* subMinor) {
  std::uint32_t* outs[] = {major, minor, subMinor};
  for (std::uint32_t* out : outs)
    if (out != nullptr) *out = 0;
  if (device == nullptr) return kFailed;
  // The field may fill its 32 characters without an end.
  const char* field = record_of(device)->DeviceNodeProperty.FirmwareVersion;
  // One byte longer than the field and zeroed, so the text has an end even when all 32 characters
  // are used.
  char text[sizeof record_of(device)->DeviceNodeProperty.FirmwareVersion + 1] = {};
  std::memcpy(text, field, sizeof text - 1);
  unsigned numbers[3] = {0, 0, 0};
  // "8.07.00 (x)" gives 8, 7 and 0 and succeeds. "5.06" gives 5, 6 and 0 but fails, since only two
  // numbers were read; an empty text fails with three zeros.
  const int read = std::sscanf(text, "%u.%u.%u", &numbers[0], &numbers[1], &numbers[2]);
  for (int i = 0; i < 3; ++i)
    if (outs[i] != nullptr) *outs[i] = numbers[i];
  return read == 3 ? kDone : kFailed;
}

void fcZVFULogMsg(std::int32_t level, const char* text) {
  if (text == nullptr) return;
  // Levels 0 to 3 rise from debug to error and others are dropped. The text goes through "%s" so
  // that a percent sign in it is not taken as a format.
  switch (level) {
    case 0: LogDebug("fcZVFU", __LINE__, "%s", text); break;
    case 1: LogInfo("fcZVFU", __LINE__, "%s", text); break;
    case 2: LogWarning("fcZVFU", __LINE__, "%s", text); break;
    case 3: LogError("fcZVFU", __LINE__, "%s", text); break;
    default: break;
  }
}

void fcZVFUInit(void) {
  // Concurrent callers of this function take turns, so one finishes its registrations before the
  // next starts. It does not guard registrations made elsewhere.
  static std::mutex m;
  std::lock_guard<std::mutex> lock(m);
  for (std::uint32_t id : {0x8021u, 0x8031u, 0x8041u, 0x2031u}) {
    // The row is filled by position, so the callbacks must stay in the order in which the
    // structure declares them.
    const DEVICE_UPDATE_FUNCTIONS row{id,          fcZVFUReadFlashRegion, fcZVFUWriteFlashRegion, fcZVFUGetFlashLayoutTable,
                                      fcZVFULogMsg, fcZVFUGetRunningFirmwareVersion};
    // A row already there, ours or another user's, stays as it is.
    if (zv::fu::zvfuRegisterDevice(row) != ZVFU_STATUS_SUCCESS)
      FCZVFU_WARNING("fcZVFUInit: no room to register device ID 0x%04X", id);
  }
}

int fcZVFUStatusToCNAStatus(std::uint32_t status) {
  struct Row {
    std::uint32_t from;
    int to;
  };
  // Not one to one: 47 stands for both corrupted and invalid VPD data, and 52 for both boot-code
  // failures, so the result cannot be turned back into the library's status.
  static constexpr Row kTable[] = {
      {ZVFU_STATUS_SUCCESS, 0},
      {ZVFU_STATUS_UNKNOWN_DEVICE, 38},
      {ZVFU_STATUS_UNKNOWN_CHIP, 39},
      {ZVFU_STATUS_MALLOC_ERROR, 40},
      {ZVFU_STATUS_INCORRECT_FLASH_IMAGE, 41},
      {ZVFU_STATUS_ILT_SIGNATURE_MISMATCH, 42},
      {ZVFU_STATUS_FLASH_INVALID_DATA_SIGNATURE, 43},
      {ZVFU_STATUS_VALIDATE_FLASH_IMAGE, 44},
      {ZVFU_STATUS_ERROR_UPDATE_BOOT_CODE, 52},
      {ZVFU_STATUS_ERROR_UPDATE_PEGTUNE_REGION, 45},
      {ZVFU_STATUS_UPDATED_NOT_ACTIVATED, 46},
      {ZVFU_STATUS_CORRUPTED_VPD, 47},
      {ZVFU_STATUS_BLANK_VPD, 48},
      {ZVFU_STATUS_INVALID_VPD_DATA, 47},
      {ZVFU_STATUS_ERROR_RETRIEVE_VPD, 49},
      {ZVFU_STATUS_BAD_CHECKSUM_VPD, 50},
      {ZVFU_STATUS_ERROR_READ_FLT_IMAGE, 51},
      {ZVFU_STATUS_ERROR_UPDATE_BOOT_CODE_REGION, 52},
      {ZVFU_STATUS_ERROR_UPDATE_CRBINIT_REGION, 53},
      {ZVFU_STATUS_ERROR_UPDATE_NIC_BOOT_CODE_REGION, 54},
      {ZVFU_STATUS_ERROR_UPDATE_ISCSI_BOOT_CODE_REGION, 55},
      {ZVFU_STATUS_ERROR_UPDATE_FCOE_BOOT_CODE_REGION, 56},
      {ZVFU_STATUS_ERROR_UPDATE_FIRMWARE_REGION, 57},
      {ZVFU_STATUS_CORRUPT_ILT, 58},
      {ZVFU_STATUS_INCORRECT_CHIP_VERSION, 59},
      {ZVFU_STATUS_ERROR_UPDATE_MINIDUMP_TEMPLATE_REGION, 60},
      {ZVFU_STATUS_ERROR_UPDATE_RESET_SEQUENCE_REGION, 61},
  };
  for (const Row& r : kTable)
    if (r.from == status) return r.to;
  // A status without a row ends here, so one newly added to the library reads as 37 until it gets
  // a row.
  return 37;
}

}  // extern "C"
