// The library's frame: the per-build device table, device lookup, logging,
// the family predicates, the chip-revision rule and the top-level entry
// points that dispatch to the family flows.
#include <cstdlib>
#include <cstring>

#include "zvfu_lib.h"

namespace zv::fu {

// Rows below gDeviceUpdateFunctionCount are filled, in order of registration. A row's index is the
// dufIndex handed to the flows, so rows must not be moved or removed while an update may hold one.
DEVICE_UPDATE_FUNCTIONS gDeviceUpdateFunctions[kMaxDevices];
std::int32_t gDeviceUpdateFunctionCount = 0;
// Null until a lookup finds a registered device, then the callback of the device found last. A
// failed lookup leaves the earlier callback in place, so its message goes to whichever device was
// found before.
zvfuLogMsg_t g_zvfuLogMsg = nullptr;

// Copies the row into the next free place. A deviceID that is already present reports success but
// keeps its first row; the new one is dropped, so callbacks cannot be replaced by registering
// again.
ZVFU_STATUS zvfuRegisterDevice(const DEVICE_UPDATE_FUNCTIONS& row) {
  for (int i = 0; i < gDeviceUpdateFunctionCount; ++i)
    if (gDeviceUpdateFunctions[i].deviceID == row.deviceID) return ZVFU_STATUS_SUCCESS;
  // Tested after the duplicate scan, so registering a known device still succeeds when the table
  // is full.
  if (gDeviceUpdateFunctionCount >= kMaxDevices) return ZVFU_STATUS_FAIL;
  gDeviceUpdateFunctions[gDeviceUpdateFunctionCount++] = row;
  return ZVFU_STATUS_SUCCESS;
}

// Returns the row's index, or -1. It also switches the log callback, which is why the entry points
// call it before they log or hand over to other checks.
int zvfuLookupDevice(std::uint32_t deviceID) {
  for (int i = 0; i < gDeviceUpdateFunctionCount; ++i) {
    if (gDeviceUpdateFunctions[i].deviceID == deviceID) {
      g_zvfuLogMsg = gDeviceUpdateFunctions[i].zvfuLogMsg;
      return i;
    }
  }
  return -1;
}

void zvfuLogMessage(int loglevel, const char* fmt, ...) {
  // Level 5 marks lines that are never passed on.
  if (g_zvfuLogMsg == nullptr || loglevel == 5 || fmt == nullptr) return;
  // A longer message is cut to 255 characters and its terminator. The buffer lives on the stack,
  // so the callback must copy the text if it wants to keep it after returning.
  char text[256];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  g_zvfuLogMsg(loglevel, text);
}

int zvfuIsEbbardDevice(std::uint32_t id) { return id == 0x8000 || id == 0x8001; }
int zvfuIsK7XDevice(std::uint32_t id) { return id >= 0x8020 && id <= 0x8023; }
// 0x2031 lies outside the family's 0x8030 to 0x8033 range but takes the same revision rule and
// update flow.
int zvfuIsBirchDevice(std::uint32_t id) { return id == 0x2031 || (id >= 0x8030 && id <= 0x8033); }
int zvfuIsCedarDevice(std::uint32_t id) { return id >= 0x8040 && id <= 0x8044; }
int zvfuIsFCDevice(std::uint32_t id) { return id == 0x2031; }
// This and the next three predicates look at the low four bits alone, not at the family: 0x8020
// gives 0 and 0x8023 gives 3. 0x2031 ends in 1, so it satisfies both zvfuIsFCDevice and
// zvfuIsFCOEDevice.
int zvfuIsNICDevice(std::uint32_t id) { return (id & 0xF) == 0; }
int zvfuIsFCOEDevice(std::uint32_t id) { return (id & 0xF) == 1; }
int zvfuIsISCSIDevice(std::uint32_t id) { return (id & 0xF) == 2; }
int zvfuIsRDMADevice(std::uint32_t id) { return (id & 0xF) == 3; }

// Applies the rule of the device's family to the low 16 bits of the revision, so 0x10054 is judged
// as 0x54. Registration plays no part; an id outside the four families gives
// ZVFU_STATUS_UNKNOWN_DEVICE.
ZVFU_STATUS zvfuValidateChipRevision(std::uint32_t deviceID, std::uint32_t chipRevision) {
  const std::uint16_t rev = static_cast<std::uint16_t>(chipRevision);
  ZVFU_STATUS status = ZVFU_STATUS_SUCCESS;
  if (zvfuIsEbbardDevice(deviceID)) {
    status = ZVFU_STATUS_SUCCESS;
  } else if (zvfuIsK7XDevice(deviceID)) {
    // Below 0x5C just three values pass; from 0x5C upwards no value is refused. So 0x5B fails and
    // 0x5D passes.
    if (!(rev == 0x50 || rev == 0x54 || rev == 0x58 || rev >= 0x5C)) status = ZVFU_STATUS_UNKNOWN_CHIP;
  } else if (zvfuIsBirchDevice(deviceID)) {
    if (rev != 1 && rev != 2) status = ZVFU_STATUS_UNKNOWN_CHIP;
  } else if (zvfuIsCedarDevice(deviceID)) {
    if (rev == 0) status = ZVFU_STATUS_UNKNOWN_CHIP;
  } else {
    status = ZVFU_STATUS_UNKNOWN_DEVICE;
  }
  if (status != ZVFU_STATUS_SUCCESS)
    zvfuLogMessage(3, "zvfuValidateChipRevision( %4.4x, %u ) fails with error %u", deviceID, rev,
                   static_cast<unsigned>(status));
  return status;
}

ZVFU_STATUS zvfuUpdateFirmwareImage(void* portID, std::uint32_t deviceID, std::uint32_t chipVersion,
                                    std::uint32_t subsysDeviceID, std::uint32_t subsysVendorID,
                                    const char* acAdapterModel, std::uint32_t bufSize, std::uint8_t* imageBuf) {
  return zvfuUpdateFirmwareImage2(portID, deviceID, chipVersion, subsysDeviceID, subsysVendorID, acAdapterModel,
                                  bufSize, imageBuf, nullptr);
}

// Runs its checks from cheap to costly and calls a flow once they have passed: device row, buffer,
// chip revision, then the image's own table. bufSize must not exceed the memory behind imageBuf,
// since the later bounds checks rely on it.
ZVFU_STATUS zvfuUpdateFirmwareImage2(void* portID, std::uint32_t deviceID, std::uint32_t chipVersion,
                                     std::uint32_t subsysDeviceID, std::uint32_t subsysVendorID,
                                     const char* acAdapterModel, std::uint32_t bufSize, std::uint8_t* imageBuf,
                                     ZVFU_UPDATE_STATUS_HANDLER callback) {
  const int dufIndex = zvfuLookupDevice(deviceID);
  if (dufIndex < 0) {
    zvfuLogMessage(3, "zvfuUpdateFirmwareImage2: deviceID %4.4x not found in ZVFU", deviceID);
    return ZVFU_STATUS_UNKNOWN_DEVICE;
  }
  if (imageBuf == nullptr) {
    zvfuLogMessage(3, "zvfuUpdateFirmwareImage2: no image buffer");
    return ZVFU_STATUS_FAIL;
  }
  ZVFU_STATUS status = zvfuValidateChipRevision(deviceID, chipVersion);
  if (status != ZVFU_STATUS_SUCCESS) return status;
  const std::uint16_t chip = static_cast<std::uint16_t>(chipVersion);
  // Refuses an image whose layout table has no firmware region for this chip, or names other chips
  // and not this one, before a flow gets the port.
  status = zvfuValidateILTChipVersion(chip, Bytes(imageBuf, bufSize));
  if (status != ZVFU_STATUS_SUCCESS) return status;
  // Stays null for an Ebbard device: it passes the revision check whatever its revision, but has
  // no flow here, so it ends as ZVFU_STATUS_UNKNOWN_DEVICE.
  UpdateFlow flow = nullptr;
  if (zvfuIsK7XDevice(deviceID)) flow = zvfuFlashUpdateK7X;
  else if (zvfuIsBirchDevice(deviceID)) flow = zvfuFlashUpdateBirch;
  else if (zvfuIsCedarDevice(deviceID)) flow = zvfuFlashUpdateCedar;
  if (flow == nullptr) return ZVFU_STATUS_UNKNOWN_DEVICE;
  return flow(portID, dufIndex, deviceID, subsysDeviceID, subsysVendorID, chip, acAdapterModel, bufSize, imageBuf,
              callback);
}

ZVFU_STATUS zvfuValidateFirmwareImage(std::uint32_t deviceID, std::uint32_t ssDeviceID, std::uint32_t ssVendorID,
                                      std::uint32_t chipVersion, std::uint32_t imageBufSize,
                                      const std::uint8_t* imageBuf) {
  if (imageBuf == nullptr) return ZVFU_STATUS_FAIL;
  // Only to pick the log callback: an unregistered device is validated all the same.
  zvfuLookupDevice(deviceID);
  // Ebbard ids are accepted here, although the update entry point has no flow for them.
  if (!zvfuIsEbbardDevice(deviceID) && !zvfuIsK7XDevice(deviceID) && !zvfuIsBirchDevice(deviceID) &&
      !zvfuIsCedarDevice(deviceID))
    return ZVFU_STATUS_UNKNOWN_DEVICE;
  // Both are only the validation's scratch.
  MultibootVersions versions{};
  std::int16_t cardType = -1;
  return zvfuValidateFlash(deviceID, ssDeviceID, ssVendorID, static_cast<std::uint16_t>(chipVersion), imageBufSize,
                           imageBuf, &versions, &cardType, nullptr, 0);
}

ZVFU_STATUS zvfuPostValidateFirmwareImage(void* portID, std::uint32_t deviceID, std::uint32_t ssDeviceID,
                                          std::uint32_t ssVendorID, std::uint32_t chipVersion,
                                          const char* acAdapterModel, std::uint32_t imageBufSize,
                                          const std::uint8_t* imageBuf) {
  if (imageBuf == nullptr) return ZVFU_STATUS_FAIL;
  // Unlike zvfuValidateFirmwareImage, this needs a registered row, because the index goes on to
  // zvfuPostValidateFlash.
  const int dufIndex = zvfuLookupDevice(deviceID);
  if (dufIndex < 0 ||
      !(zvfuIsK7XDevice(deviceID) || zvfuIsBirchDevice(deviceID) || zvfuIsCedarDevice(deviceID)))
    return ZVFU_STATUS_UNKNOWN_DEVICE;
  return zvfuPostValidateFlash(portID, dufIndex, deviceID, ssDeviceID, ssVendorID,
                               static_cast<std::uint16_t>(chipVersion), acAdapterModel, imageBufSize, imageBuf);
}

// Finds the region's size in the card's flash layout table and hands out a zeroed buffer of that
// size; the region's contents are not read. The caller owns the buffer and releases it with
// std::free. On failure both outputs keep their old values.
ZVFU_STATUS zvfuMakeFlashRegionBuffer(void* portID, std::uint32_t deviceID, std::uint32_t region,
                                      std::uint32_t* pBufLen, std::uint8_t** ppBuf) {
  if (pBufLen == nullptr || ppBuf == nullptr) return ZVFU_STATUS_INVALID_PARAMETER;
  const int dufIndex = zvfuLookupDevice(deviceID);
  if (dufIndex < 0) return ZVFU_STATUS_UNKNOWN_DEVICE;
  const DEVICE_UPDATE_FUNCTIONS& row = gDeviceUpdateFunctions[dufIndex];
  if (row.zvfuGetFlashLayoutTable == nullptr) return ZVFU_STATUS_ERROR_READ_FLT_IMAGE;
  ZVFU_FLASH_LAYOUT_TABLE* table = nullptr;
  std::uint32_t size = 0;
  const ZVFU_STATUS status = row.zvfuGetFlashLayoutTable(portID, &table, &size);
  if (status != ZVFU_STATUS_SUCCESS) {
    std::free(table);  // a callback that failed should have stored none
    return status;
  }
  // A success without a table, or with less than its two counters, is no table.
  if (table == nullptr || size < 8) {
    std::free(table);
    return ZVFU_STATUS_ERROR_READ_FLT_IMAGE;
  }
  const Bytes bytes(reinterpret_cast<const std::uint8_t*>(table), size);
  std::uint32_t rows = 0;
  std::memcpy(&rows, bytes.data() + 4, 4);
  // The row count comes from the table itself, so it is capped by what the returned size can hold.
  // With size 40, (40 - 8) / 8 gives 4 rows, even if the counter says 10; a partial last row is
  // left out.
  const std::uint32_t fit = (size - 8) / 8;
  if (rows > fit) rows = fit;
  ZVFU_STATUS result = ZVFU_STATUS_REGION_NOT_FOUND;
  for (std::uint32_t x = 0; x < rows; ++x) {
    zvfu_flash_layout_table_region r;
    std::memcpy(&r, bytes.data() + 8 + 8 * std::size_t{x}, sizeof r);
    zvfuLogMessage(0, "zvfuMakeFlashRegionBuffer (pFLT->Region[x].Region=%x region=%x", r.Region, region);
    if (r.Region != region) continue;
    // A region of length 0 still gets a buffer of its own to hand out.
    auto* buf = static_cast<std::uint8_t*>(std::calloc(r.Size == 0 ? 1 : r.Size, 1));
    if (buf == nullptr) {
      zvfuLogMessage(3, "zvfuMakeFlashRegionBuffer: no memory for region %x (%u bytes)", region, r.Size);
      result = ZVFU_STATUS_MALLOC_ERROR;
    } else {
      *pBufLen = r.Size;
      *ppBuf = buf;
      result = ZVFU_STATUS_SUCCESS;
    }
    // The first matching row decides, also when its allocation failed, so ZVFU_STATUS_MALLOC_ERROR
    // is not overwritten by a later row.
    break;
  }
  std::free(table);
  return result;
}

}  // namespace zv::fu
