// The order in which each family's flash regions are written, the whole-file
// validation run before any write (or on its own), and the read of one
// adapter region by its code.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "sdmapi.h"
#include "zvfu_lib.h"

namespace zv::fu {
namespace {

// The rows of a layout table a callback handed over, no more than its
// reported byte size holds.
struct FltRows {
  // Borrowed, not copied: the table must outlive this object. It stays null, with count 0, when
  // the table is missing or shorter than its 8-byte header.
  const std::uint8_t* base = nullptr;
  std::uint32_t count = 0;
  // The count is read from byte 4 and cut to the rows that fit. A size of 24 holds (24 - 8) / 8 =
  // 2 rows, so a header claiming 5 still yields 2.
  FltRows(const ZVFU_FLASH_LAYOUT_TABLE* t, std::uint32_t size) {
    if (t == nullptr || size < 8) return;
    base = reinterpret_cast<const std::uint8_t*>(t);
    std::memcpy(&count, base + 4, 4);
    count = std::min(count, (size - 8) / 8);
  }
  // The caller keeps i below count; nothing is checked here, and with count 0 base may be null.
  // The memcpy avoids relying on the table's alignment.
  zvfu_flash_layout_table_region row(std::uint32_t i) const {
    zvfu_flash_layout_table_region r;
    std::memcpy(&r, base + 8 + 8 * std::size_t{i}, sizeof r);
    return r;
  }
};

// A code that no longer fits is dropped and n stays at kMaxSequence, so an array of kMaxSequence
// elements cannot be overrun. The callers below therefore expect an array of at least that size.
void put(std::uint32_t* sequence, int& n, std::uint32_t code) {
  if (n < kMaxSequence) sequence[n++] = code;
}

}  // namespace

// Boot code comes first, then the one firmware code that fits the chip revision, then VPD unless
// iltOnly is set. With a null argument neither output is touched, so a caller should start its
// count at 0.
void zvfuInitK7XFlashUpdateSequence(std::uint32_t* sequence, int* sequenceCount, std::uint16_t chipVersion,
                                    int iltOnly) {
  if (sequence == nullptr || sequenceCount == nullptr) return;
  // No image holds code 0: a revision without firmware simply finds none.
  std::uint32_t firmware = 0;
  // Revision 0x54 selects one firmware code, 0x58 and everything from 0x5C up the other. A
  // revision such as 0x55 keeps 0, which still takes a place in the sequence.
  if (chipVersion == 0x54)
    firmware = SDM_OPT_ROM_REGION_FW_IMAGE;
  else if (chipVersion == 0x58 || chipVersion > 0x5B)
    firmware = SDM_OPT_ROM_REGION_CNA_FW;
  int n = 0;
  for (std::uint32_t code :
       {SDM_OPT_ROM_REGION_PHBIOS_PHFCODE_PHEFI, SDM_OPT_ROM_REGION_ISCSI_BOOT_CODE, SDM_OPT_ROM_REGION_NIC_BOOT_CODE,
        SDM_OPT_ROM_REGION_CRBINIT, SDM_OPT_ROM_REGION_BOOTLOADER, SDM_OPT_ROM_REGION_PEGTUNE})
    put(sequence, n, code);
  put(sequence, n, firmware);
  if (!iltOnly) put(sequence, n, SDM_OPT_ROM_REGION_VPD);
  *sequenceCount = n;
}

// All three firmware codes are listed whatever the chip revision, because this family's function
// is not given one. Codes the image lacks only cause a warning in zvfuValidateFlashUpdateSequence.
void zvfuInitBirchFlashUpdateSequence(std::uint32_t* sequence, int* sequenceCount, int iltOnly) {
  if (sequence == nullptr || sequenceCount == nullptr) return;
  int n = 0;
  for (std::uint32_t code :
       {SDM_OPT_ROM_REGION_PHBIOS_PHFCODE_PHEFI, SDM_OPT_ROM_REGION_NIC_BOOT_CODE, SDM_OPT_ROM_REGION_FCOE_BOOTCODE,
        SDM_OPT_ROM_REGION_ISCSI_BOOT_CODE, SDM_OPT_ROM_REGION_CRBINIT, SDM_OPT_ROM_REGION_BOOTLOADER,
        SDM_OPT_ROM_REGION_PEGTUNE, SDM_OPT_ROM_REGION_FCOE_FW, SDM_OPT_ROM_REGION_FW, SDM_OPT_ROM_REGION_CNA_FW})
    put(sequence, n, code);
  // The VPD codes go last, and only when the caller wants more than the regions described by the
  // image's own table.
  if (!iltOnly)
    for (std::uint32_t code : {SDM_OPT_ROM_REGION_VPD, SDM_OPT_ROM_REGION_VPD_0, SDM_OPT_ROM_REGION_VPD_1})
      put(sequence, n, code);
  *sequenceCount = n;
}

// There is no iltOnly switch here: VPD is part of the sequence for validation as well, so an image
// without a VPD entry draws the warning about a missing region but is not refused for it.
void zvfuInitCedarFlashUpdateSequence(std::uint32_t* sequence, int* sequenceCount) {
  if (sequence == nullptr || sequenceCount == nullptr) return;
  int n = 0;
  for (std::uint32_t code :
       {SDM_OPT_ROM_REGION_NIC_BOOT_CODE, SDM_OPT_ROM_REGION_FCOE_BOOTCODE, SDM_OPT_ROM_REGION_ISCSI_BOOT_CODE,
        SDM_OPT_ROM_REGION_CRBINIT, SDM_OPT_ROM_REGION_BOOTLOADER, SDM_OPT_ROM_REGION_PEGTUNE,
        SDM_OPT_ROM_REGION_CNA_FW, SDM_OPT_ROM_REGION_MINIDUMP_TEMPLATE, SDM_OPT_ROM_REGION_RESET_INITIALIZATION,
        SDM_OPT_ROM_REGION_VPD})
    put(sequence, n, code);
  *sequenceCount = n;
}

// Looks up the first image entry for each code of the family's sequence and checks that it fits
// the adapter's region. Missing codes are only logged, as long as one is found. An oversized
// region sets the status but does not end the loop, so the log names all the misfits. Chip
// revision and card type of an entry play no part.
ZVFU_STATUS zvfuValidateFlashUpdateSequence(std::uint32_t deviceID, std::uint16_t chipVersion, Bytes image,
                                            const ZVFU_FLASH_LAYOUT_TABLE* pFLT, std::uint32_t fltSize) {
  std::uint32_t sequence[kMaxSequence];
  int count = 0;
  if (zvfuIsK7XDevice(deviceID))
    zvfuInitK7XFlashUpdateSequence(sequence, &count, chipVersion, 1);
  else if (zvfuIsBirchDevice(deviceID))
    zvfuInitBirchFlashUpdateSequence(sequence, &count, 1);
  else if (zvfuIsCedarDevice(deviceID))
    zvfuInitCedarFlashUpdateSequence(sequence, &count);
  else
    return ZVFU_STATUS_UNKNOWN_DEVICE;

  const int entries = zvfuILT_Header_GetNumOfRegionEntries(image);
  // Only a count of 0 is reported as corrupt. A count of 1 leaves the walk below nothing to visit
  // and ends in ZVFU_STATUS_REGION_NOT_FOUND.
  if (entries == 0) return ZVFU_STATUS_CORRUPT_ILT;
  const FltRows flt(pFLT, fltSize);
  ZVFU_STATUS status = ZVFU_STATUS_SUCCESS;
  int found = 0;
  for (int s = 0; s < count; ++s) {
    std::optional<ILT_Region_t> hit;
    for (int i = 0; i + 1 < entries && !hit; ++i) {
      auto r = zvfuILT_Region_GetRegionByIndex(image, i);
      if (r && r->regionType == sequence[s]) hit = r;
    }
    if (!hit) {
      zvfuLogMessage(2, "zvfuValidateFlashUpdateSequence() expected region %2.2x not found in flash ILT", sequence[s]);
      continue;
    }
    ++found;
    // The layout table is optional. Without it the presence of the regions is still checked, but
    // not their sizes.
    if (pFLT == nullptr) continue;
    const std::uint32_t size = zvfuHLPR_GetDoubleWord(hit->sizeLo, hit->sizeHi);
    for (std::uint32_t x = 0; x < flt.count; ++x) {
      const zvfu_flash_layout_table_region row = flt.row(x);
      if (row.Region != sequence[s]) continue;
      // An exact fit is allowed: 0x8000 bytes pass for a region of 0x8000, 0x8001 do not. The
      // break below means that only the first row with this code counts, and a code without a row
      // goes unmeasured.
      if (size > row.Size) {
        zvfuLogMessage(2,
                       "zvfuValidateFlashUpdateSequence() Region (0x%x) ILT Regions Size [%u] may not be greater "
                       "than FLT region size [%u]",
                       sequence[s], size, row.Size);
        status = ZVFU_STATUS_INCORRECT_FLASH_IMAGE;
      }
      break;
    }
  }
  if (found == 0) {
    zvfuLogMessage(2, "zvfuValidateFlashUpdateSequence() At least ONE expected region must be found in flash ILT");
    return ZVFU_STATUS_REGION_NOT_FOUND;
  }
  return status;
}

// The order matters: the header is checked before the card lists are searched, the card type found
// there selects the components to count and validate, and the region sequence comes last. Results
// are collected in locals and handed out only after the last check, so on failure the caller's
// values stay as they were.
ZVFU_STATUS zvfuValidateFlash(std::uint32_t deviceID, std::uint32_t ssDeviceID, std::uint32_t ssVendorID,
                              std::uint16_t chipVersion, std::uint32_t imageBufSize, const std::uint8_t* imageBuf,
                              MultibootVersions* pVersions, std::int16_t* pCardType,
                              const ZVFU_FLASH_LAYOUT_TABLE* pFLT, std::uint32_t fltSize) {
  MultibootVersions versions{};
  std::int16_t cardType = -1;
  // A null buffer becomes an empty view whatever size was passed, so the header check sees zero
  // bytes instead of a bad pointer.
  const Bytes image(imageBuf, imageBuf == nullptr ? 0 : imageBufSize);
  ZVFU_STATUS status = zvfuValidateILTImageHeader(deviceID, ssDeviceID, ssVendorID, image);
  if (status != ZVFU_STATUS_SUCCESS) return status;
  cardType = zvfuILT_K7XCardTypeList_GetMyCardTypeFromCardList(image, deviceID, ssDeviceID, ssVendorID);
  if (cardType == -1) {
    zvfuLogMessage(0,
                   "zvfuValidateFlash: Unable to find card type that matches current adapter (ssdid=0x%x ssvid=0x%x)!",
                   ssDeviceID, ssVendorID);
    return ZVFU_STATUS_INCORRECT_FLASH_IMAGE;
  }
  const std::uint16_t type = static_cast<std::uint16_t>(cardType);
  const std::int8_t expected = zvfuHowManyImagesForCardType(image, type, chipVersion);
  // The counts are 8-bit: more than 127 components read as a negative count,
  // and 255 of them as the -1 of a failed component, which would then agree.
  // No update combines such a file either.
  if (expected < 0) {
    // The cast back to 8 unsigned bits makes the message readable: a count of 200 is held as -56
    // and printed as 200.
    zvfuLogMessage(0, "zvfuValidateFlash: %u images for one card type are more than can be counted",
                   static_cast<unsigned>(static_cast<std::uint8_t>(expected)));
    return ZVFU_STATUS_VALIDATE_FLASH_IMAGE;
  }
  const std::int8_t validated = zvfuValidateImageComponents(deviceID, chipVersion, image, expected, type, &versions);
  if (expected != validated) {
    zvfuLogMessage(0, "zvfuValidateFlash: Failed to verify all images!");
    return ZVFU_STATUS_VALIDATE_FLASH_IMAGE;
  }
  status = zvfuValidateFlashUpdateSequence(deviceID, chipVersion, image, pFLT, fltSize);
  if (status != ZVFU_STATUS_SUCCESS) {
    zvfuLogMessage(3, "zvfuValidateFlash: zvfuValidateFlashUpdateSequence() return error %u",
                   static_cast<unsigned>(status));
    return status;
  }
  // Both outputs are optional; a caller that only wants the verdict may pass null.
  if (pCardType != nullptr) *pCardType = cardType;
  if (pVersions != nullptr) *pVersions = versions;
  return ZVFU_STATUS_SUCCESS;
}

ZVFU_STATUS zvfuCompareILTWithFLT(std::uint32_t, std::uint16_t, std::uint32_t, const std::uint8_t*,
                                  const ZVFU_FLASH_LAYOUT_TABLE*) {
  return ZVFU_STATUS_SUCCESS;
}

// Takes the region's size from the adapter's layout table and reads that many bytes into the
// caller's buffer. The buffer has to hold the whole region; a larger region is refused, never cut
// short.
ZVFU_STATUS zvfuGetHBAOptionROMInfos(void* portID, int dufIndex, MutableBytes OptionROMBuffer, std::uint32_t RegionNo) {
  if (dufIndex < 0 || dufIndex >= gDeviceUpdateFunctionCount) return ZVFU_STATUS_FAIL;
  const DEVICE_UPDATE_FUNCTIONS& row = gDeviceUpdateFunctions[dufIndex];
  ZVFU_FLASH_LAYOUT_TABLE* table = nullptr;
  std::uint32_t tableBytes = 0;
  // A row without this callback is treated like a failed call, and table then stays null.
  const ZVFU_STATUS got =
      row.zvfuGetFlashLayoutTable ? row.zvfuGetFlashLayoutTable(portID, &table, &tableBytes) : ZVFU_STATUS_FAIL;
  if (got != ZVFU_STATUS_SUCCESS || table == nullptr || tableBytes < 8) {
    // A table handed back with a failure stays the callback's.
    if (got == ZVFU_STATUS_SUCCESS) std::free(table);
    zvfuLogMessage(0, "getHBAOptionROMInfos: zvfuGetFlashLayoutTable() failed");
    return ZVFU_STATUS_FAIL;
  }
  const FltRows flt(table, tableBytes);
  ZVFU_STATUS status = ZVFU_STATUS_SUCCESS;
  if (flt.count == 0) {
    zvfuLogMessage(0, "getHBAOptionROMInfos: No OptionROM Regions!");
    status = ZVFU_STATUS_ERROR_READ_FLASH;
  } else {
    for (std::uint32_t x = 0; x < flt.count; ++x) {
      const zvfu_flash_layout_table_region r = flt.row(x);
      zvfuLogMessage(0, "getHBAOptionROMInfos: Found Region=0x%x Size=0x%x (%d)", r.Region, r.Size,
                     static_cast<int>(r.Size));
      if (r.Region != RegionNo) continue;
      // One read, sized by the first row: a second row of another size
      // would not fit the caller's buffer.
      if (r.Size > OptionROMBuffer.size() || row.zvfuReadFlashRegion == nullptr ||
          row.zvfuReadFlashRegion(portID, RegionNo, r.Size, OptionROMBuffer.data()) != ZVFU_STATUS_SUCCESS) {
        // Three causes end here: the region is larger than the buffer, there is no read callback,
        // or the read failed. They are tested in that order, so the read is never started with a
        // size the buffer cannot take.
        zvfuLogMessage(0, "getHBAOptionROMInfos: Unable to get Region Data!");
        status = ZVFU_STATUS_FAIL;
      }
      break;
    }
  }
  // flt points into this table, so it may be released only after the last row has been used.
  std::free(table);
  return status;
}

}  // namespace zv::fu
