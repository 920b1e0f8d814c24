// The flash-update library's callbacks for the Gen2 iSCSI chips, on top of
// the flash-region access and the portal property.
#include "fu_glue.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "zv/export.h"
#include "zvfu_lib.h"
#include "zvutil.h"

namespace {

// zvfuISCSIInit registers one row per id here, and each row carries the same five callbacks, so
// supporting another chip through this path starts with adding its id.
constexpr std::uint32_t kDeviceIds[] = {0x8022, 0x8032, 0x8042};
constexpr std::size_t kPortalRecordSize = 750;
// The version text runs from byte 458 to byte 585, inside the 750-byte record.
constexpr std::size_t kPortalFwVersionAt = 458;
constexpr std::size_t kVersionText = 128;

// portID is a pointer to an int index, not the handle itself. A negative index is refused before
// the cast to a handle, and *device is written only on success.
bool device_of(void* port, SDMGT_HANDLE* device) {
  if (port == nullptr) return false;
  const int index = *static_cast<const int*>(port);
  if (index < 0 || !isdm::device_index_ok(static_cast<SDMGT_HANDLE>(index))) return false;
  *device = static_cast<SDMGT_HANDLE>(index);
  return true;
}

// The level picks a trace mask. Values without a case of their own, such as 0, 4 or a negative
// level, fall to 1024.
std::uint32_t trace_level(std::int32_t level) {
  switch (level) {
    case 1: return 512;
    case 2: return 256;
    case 3: return 80;
    case 5: return 0;
    default: return 1024;
  }
}

}  // namespace

extern "C" {

ZV_API void zvfuISCSIInit(void) {
  for (std::uint32_t id : kDeviceIds) {
    DEVICE_UPDATE_FUNCTIONS row{id,
                                zvfuISCSIReadFlashRegion,
                                zvfuISCSIWriteFlashRegion,
                                zvfuISCSIGetFlashLayoutTable,
                                zvfuISCSILogMessage,
                                zvfuISCSIGetRunningFirmwareVersion};
    (void)zv::fu::zvfuRegisterDevice(row);  // a row already there is kept
  }
}

ZV_API ZVFU_STATUS zvfuISCSIReadFlashRegion(void* portID, std::uint32_t region, std::uint32_t size,
                                            std::uint8_t* buffer) {
  SDMGT_HANDLE device = 0;
  if (!device_of(portID, &device) || buffer == nullptr) return ZVFU_STATUS_FAIL;
  // The detailed status is reduced to success or fail here, so the caller cannot tell why a read
  // failed.
  return zvutil_GetFlashInRegionV2(device, region, size, 0, 0, buffer) == SDMGT_NONE ? ZVFU_STATUS_SUCCESS
                                                                                     : ZVFU_STATUS_FAIL;
}

ZV_API ZVFU_STATUS zvfuISCSIWriteFlashRegion(void* portID, std::uint32_t region, std::uint32_t size,
                                             std::uint8_t* buffer) {
  SDMGT_HANDLE device = 0;
  if (!device_of(portID, &device) || buffer == nullptr) return ZVFU_STATUS_FAIL;
  const SDMGT_STATUS rc = zvutil_setFlashInRegionV2(device, region, size, 0, 0, buffer);
  if (rc == SDMGT_NONE) return ZVFU_STATUS_SUCCESS;
  // The return value can only say FAIL, so the log line is where the region, size and original
  // status code survive.
  zv::fu::zvfuLogMessage(0,
                         "zvfuISCSIWriteFlashRegion: ***Error: Unable to Update Flash, Region=0x%x, Buff Size=0x%x, "
                         "ReturnCode=0x%X, ErrorMessage=%s\n",
                         region, size, rc, SDGetErrorStringiSCSI(rc));
  return ZVFU_STATUS_FAIL;
}

ZV_API ZVFU_STATUS zvfuISCSIGetFlashLayoutTable(void* portID, ZVFU_FLASH_LAYOUT_TABLE** table, std::uint32_t* size) {
  if (table == nullptr || size == nullptr) return ZVFU_STATUS_FAIL;
  *table = nullptr;
  *size = 0;
  // Both outputs are already cleared, so a failure from here on leaves a null table and a size of
  // 0.
  SDMGT_HANDLE device = 0;
  if (!device_of(portID, &device)) return ZVFU_STATUS_FAIL;
  FlashLayoutTableEntry rows[isdm::kFltRows] = {};
  std::uint32_t count = 0;
  if (GetGen2FlashLayoutTable(device, sizeof rows, rows, &count, 0) != SDMGT_NONE) return ZVFU_STATUS_FAIL;
  // The loop below indexes rows by count, so a larger reported count would read past the array.
  if (count > static_cast<std::uint32_t>(isdm::kFltRows)) count = isdm::kFltRows;
  // The header takes 8 bytes and each row 8 more: 3 rows make 32 bytes.
  const std::uint32_t bytes = 8 + 8 * count;
  // The flash-update library frees the table with free().
  auto* out = static_cast<std::uint8_t*>(std::malloc(bytes));
  if (out == nullptr) {
    zv::fu::zvfuLogMessage(0, "zvfuISCSIGetFlashLayoutTable: ***Error: Unable to allocate memory or NULL FLT data\n");
    return ZVFU_STATUS_FAIL;
  }
  // The first word is the size of the whole table, header included; the row count follows it.
  std::memcpy(out, &bytes, 4);
  std::memcpy(out + 4, &count, 4);
  for (std::uint32_t i = 0; i < count; ++i) {
    // The bare region code: the library matches the whole word, so an
    // attribute beside it would hide the region.
    const std::uint32_t code = rows[i].region_code;
    // Each row is the code and then the size: row 1 has its code at byte 16 and its size at byte
    // 20.
    std::memcpy(out + 8 + 8 * i, &code, 4);
    std::memcpy(out + 12 + 8 * i, &rows[i].size, 4);
  }
  *table = reinterpret_cast<ZVFU_FLASH_LAYOUT_TABLE*>(out);
  *size = bytes;
  return ZVFU_STATUS_SUCCESS;
}

ZV_API ZVFU_STATUS zvfuISCSIGetRunningFirmwareVersion(void* portID, std::uint32_t* major, std::uint32_t* minor,
                                                      std::uint32_t* sub) {
  if (major == nullptr || minor == nullptr || sub == nullptr) return ZVFU_STATUS_FAIL;
  *major = *minor = *sub = 0;
  SDMGT_HANDLE device = 0;
  if (!device_of(portID, &device)) return ZVFU_STATUS_FAIL;
  auto record = std::make_unique<std::uint8_t[]>(kPortalRecordSize);
  if (SDGetHbaDevicePortalPropertyiSCSI(device, 0, record.get()) != SDMGT_NONE) return ZVFU_STATUS_FAIL;
  // The extra zero byte ends the string even when the version fills all 128 bytes.
  char text[kVersionText + 1] = {};
  std::memcpy(text, record.get() + kPortalFwVersionAt, kVersionText);
  unsigned a = 0, b = 0, c = 0;
  // All three numbers are required: "5.1.38" gives 5, 1 and 38, while "5.1" converts only two and
  // fails with the outputs still 0. Text after the third number is ignored.
  if (std::sscanf(text, "%u.%u.%u", &a, &b, &c) != 3) return ZVFU_STATUS_FAIL;
  *major = a, *minor = b, *sub = c;
  return ZVFU_STATUS_SUCCESS;
}

ZV_API void zvfuISCSILogMessage(std::int32_t level, const char* text) {
  // The message is passed as an argument, not as the format, so percent signs in it print as they
  // are. It is cut at 511 characters.
  SDfprintfND(__FILE__, __LINE__, trace_level(level), "%.511s\n", text != nullptr ? text : "");
}

ZV_API SDMGT_STATUS cnaZVFUStatusToIsdmStatus(std::uint32_t status) {
  if (status == 0) return SDMGT_NONE;
  // Codes above 37 share the result of status 1, whose 1 + 9 = 10 also gives 0x20000110. The last
  // code with its own value is 37: 46 gives 0x20000146.
  if (status > 37) return 0x20000110;
  // The decimal number status + 9 read as two hexadecimal digits.
  const std::uint32_t d = status + 9;
  return 0x20000100u + ((d / 10) << 4) + d % 10;
}

}  // extern "C"
