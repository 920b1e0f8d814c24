// After an update: rebuild the write image from the file as the flows do,
// read every sequence region back from the adapter and compare it with what
// the update would have written. Nothing is written to the adapter.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "zvfu_lib.h"

namespace zv::fu {
namespace {

// Buffers from zvfuZMalloc come from calloc, and the layout table is released the same way, so
// Owned has to end in std::free; delete on such memory is undefined.
struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
using Owned = std::unique_ptr<std::uint8_t, FreeDeleter>;

// A size of 0 asks for one byte, because calloc may return null for 0 and a null here has to mean
// that memory ran out.
Owned zalloc(std::size_t n) { return Owned(static_cast<std::uint8_t*>(zvfuZMalloc(n == 0 ? 1 : n))); }

// Codes for which the bytes right behind the image data are taken from the card before the
// comparison. 0x2E belongs here but not to with_defaults, so its reference gets no adapter
// defaults.
bool with_table(std::uint32_t code) { return code == 0x07 || code == 0x4F || code == 0xA2 || code == 0x2E; }
bool with_defaults(std::uint32_t code) { return code == 0x07 || code == 0x4F || code == 0xA2; }

}  // namespace

// zvfuValidateFlash finds the card type, the family's combine call fills a scratch copy of the
// file, and matching entries of that copy are laid over a blank region image and compared with the
// adapter's bytes. The first failing region ends all three loops through result, and its status is
// returned. A sequence code without an entry in the image is passed over.
ZVFU_STATUS zvfuPostValidateFlash(void* portID, int dufIndex, std::uint32_t deviceID, std::uint32_t ssDeviceID,
                                  std::uint32_t ssVendorID, std::uint16_t chipVersion, const char* acAdapterModel,
                                  std::uint32_t imageBufSize, const std::uint8_t* imageBuf) {
  constexpr const char* who = "zvfuPostValidateFlash";
  MultibootVersions versions{};
  zvfuLogMessage(0, "%s: Enter...", who);
  std::uint32_t sequence[kMaxSequence];
  int count = 0;
  // The final 1 leaves the VPD codes out for these two families. The Cedar sequence has no such
  // switch and lists VPD as well.
  if (zvfuIsK7XDevice(deviceID))
    zvfuInitK7XFlashUpdateSequence(sequence, &count, chipVersion, 1);
  else if (zvfuIsBirchDevice(deviceID))
    zvfuInitBirchFlashUpdateSequence(sequence, &count, 1);
  else if (zvfuIsCedarDevice(deviceID))
    zvfuInitCedarFlashUpdateSequence(sequence, &count);
  else
    return ZVFU_STATUS_UNKNOWN_DEVICE;
  if (dufIndex < 0 || dufIndex >= gDeviceUpdateFunctionCount || imageBuf == nullptr) return ZVFU_STATUS_FAIL;
  const DEVICE_UPDATE_FUNCTIONS& row = gDeviceUpdateFunctions[dufIndex];
  const zvfuHbaIdentifiers id = zvfuMakeHbaIdentifiers(deviceID, ssDeviceID, ssVendorID, chipVersion, acAdapterModel);
  const Bytes file(imageBuf, imageBufSize);

  Owned write = zalloc(imageBufSize);
  if (!write) {
    zvfuLogMessage(3, "%s: ERROR_MEMORY_ALLOC_FAILURE", who);
    return ZVFU_STATUS_MALLOC_ERROR;
  }
  const MutableBytes w(write.get(), imageBufSize);
  ZVFU_FLASH_LAYOUT_TABLE* raw = nullptr;
  std::uint32_t bytes = 16;
  const ZVFU_STATUS got =
      row.zvfuGetFlashLayoutTable ? row.zvfuGetFlashLayoutTable(portID, &raw, &bytes) : ZVFU_STATUS_FAIL;
  if (got != ZVFU_STATUS_SUCCESS) {
    zvfuLogMessage(3, "%s: FAIL - zvfuGetFlashLayoutTable() failed", who);
    return ZVFU_STATUS_FAIL;
  }
  // Ownership starts only after the callback reported success. From here each return frees the
  // table, and a null pointer is harmless to the deleter.
  Owned table(reinterpret_cast<std::uint8_t*>(raw));
  if (raw == nullptr || bytes < 8) {
    zvfuLogMessage(3, "%s: FAIL - zvfuGetFlashLayoutTable() failed with empty response", who);
    return ZVFU_STATUS_FAIL;
  }
  std::uint32_t rows = 0;
  std::memcpy(&rows, table.get() + 4, 4);
  // The row count at byte 4 is capped by what the reported size can hold: with 40 bytes, (40 - 8)
  // / 8 gives 4 rows even if the header says 10. The check for fewer than 8 bytes above keeps the
  // subtraction from wrapping.
  rows = std::min(rows, (bytes - 8) / 8);
  if (rows == 0) {
    zvfuLogMessage(3, "%s: No valid region", who);
    return ZVFU_STATUS_FAIL;
  }
  // Copies the row out, so the table needs no particular alignment. The index must be below rows;
  // it is not checked here.
  auto row_at = [&](std::uint32_t i) {
    zvfu_flash_layout_table_region r;
    std::memcpy(&r, table.get() + 8 + 8 * std::size_t{i}, sizeof r);
    return r;
  };

  std::int16_t cardType = -1;
  // cardType is written only on success, so the -1 never reaches the calls below. Passing the
  // table along also has the sizes in the file checked against the adapter's regions.
  ZVFU_STATUS result = zvfuValidateFlash(deviceID, ssDeviceID, ssVendorID, chipVersion, imageBufSize, imageBuf,
                                         &versions, &cardType, raw, bytes);
  if (result != ZVFU_STATUS_SUCCESS) {
    zvfuLogMessage(3, "%s: FAIL - zvfuValidateFlash returns %d", who, result);
    return result;
  }
  const std::int8_t expected = zvfuHowManyImagesForCardType(file, static_cast<std::uint16_t>(cardType), chipVersion);
  std::int16_t combined;
  if (zvfuIsK7XDevice(deviceID))
    combined = zvfuCombineK7XImageComponentsInBuffer(w, file, 0, cardType, id);
  else if (zvfuIsBirchDevice(deviceID))
    combined = zvfuCombineBirchImageComponentsInBuffer(w, file, 0, cardType, id);
  else
    combined = zvfuCombineCedarImageComponentsInBuffer(w, file, 0, cardType, id);
  // A negative result cannot match, since zvfuValidateFlash has already refused a file whose count
  // for this card type is negative.
  if (combined != expected) {
    zvfuLogMessage(3, "%s: Failed to modify all images!", who);
    return ZVFU_STATUS_ERROR_MODIFY_FLASH_IMAGE;
  }

  const int entries = zvfuILT_Header_GetNumOfRegionEntries(w);
  const std::size_t table_len = zvfuILT_Header_GetTableLength(w);
  for (int s = 0; s < count && result == ZVFU_STATUS_SUCCESS; ++s) {
    // The walk stops one short of the entry count, as in zvfuValidateFlashUpdateSequence. Unlike
    // there, it does not stop at the first hit: several entries of one type may exist, and the
    // revision and card type decide which are compared.
    for (int i = 0; i + 1 < entries && result == ZVFU_STATUS_SUCCESS; ++i) {
      auto entry = zvfuILT_Region_GetRegionByIndex(w, i);
      if (!entry) continue;
      if (entry->regionType != sequence[s]) {
        zvfuLogMessage(0, "%s: Skipping ILT region 0x%x", who, entry->regionType);
        continue;
      }
      // Revision 0 in an entry fits every chip; any other value has to equal the adapter's own.
      if (entry->chipRevision != 0 && entry->chipRevision != chipVersion) {
        zvfuLogMessage(0, "%s: Skipping ILT region 0x%x - invalid chiprevision 0x%x, sb 0x%x )", who, entry->regionType,
                       entry->chipRevision, chipVersion);
        continue;
      }
      if (!zvfuCardTypeCompare(entry->swapModeCardType, static_cast<std::uint16_t>(cardType))) continue;
      const std::size_t offset = zvfuHLPR_GetDoubleWord(entry->offsetLo, entry->offsetHi);
      const std::size_t length = zvfuHLPR_GetDoubleWord(entry->sizeLo, entry->sizeHi);
      zvfuLogMessage(0,
                     "%s: Updating Region 0x%x... ILTRegion->chipRevision=0x%x ILTRegion->size=0x%zx "
                     "ILTRegion->offset=0x%zx",
                     who, entry->regionType, entry->chipRevision, length, offset);
      for (std::uint32_t x = 0; x < rows && result == ZVFU_STATUS_SUCCESS; ++x) {
        const zvfu_flash_layout_table_region r = row_at(x);
        if (r.Region != entry->regionType) continue;
        const std::uint32_t code = r.Region;
        const std::size_t n = r.Size;
        zvfuLogMessage(0, "%s: Region No=0x%02x ROM RegionSize=0x%zx ILT Offset=0x%zx ILT RegionSize=0x%zx", who, code,
                       n, offset, length);
        if (code == 0x81) continue;
        const std::size_t t = with_table(code) ? table_len : 0;
        // Data the region cannot hold is no match, whatever the flash says.
        if (offset > w.size() || length > w.size() - offset || length > n) {
          // The offset is tested first, so w.size() - offset cannot wrap. In an image of 0x1000
          // bytes, offset 0xF00 with length 0x200 fails because only 0x100 bytes remain.
          zvfuLogMessage(0, "%s: Region 0x%x validation failed.", who, code);
          result = ZVFU_STATUS_ERROR_POST_VALIDATE_FLASH;
          break;
        }
        Owned flash = zalloc(n);
        if (!flash) {
          zvfuLogMessage(3, "%s: romRegionBuf ERROR_MEMORY_ALLOC_FAILURE", who);
          result = ZVFU_STATUS_MALLOC_ERROR;
          break;
        }
        Owned reference = zalloc(n);
        if (!reference) {
          zvfuLogMessage(3, "%s: pFlashImageFileBuffer ERROR_MEMORY_ALLOC_FAILURE", who);
          result = ZVFU_STATUS_MALLOC_ERROR;
          break;
        }
        // An adapter row without a read callback counts as a failed read.
        const ZVFU_STATUS read = row.zvfuReadFlashRegion
                                     ? row.zvfuReadFlashRegion(portID, code, static_cast<std::uint32_t>(n), flash.get())
                                     : ZVFU_STATUS_FAIL;
        if (read != ZVFU_STATUS_SUCCESS) {
          zvfuLogMessage(0, "%s: Region 0x%x read failed with error %u", who, code, static_cast<unsigned>(read));
          result = ZVFU_STATUS_ERROR_READ_FLASH;
          break;
        }
        // The whole region is compared, so what lies behind the data matters too. With n = 0x100,
        // length = 0xC0 and t = 0x20, bytes 0xC0 to 0xDF come from the card and 0xE0 to 0xFF have
        // to read as 0xFF.
        std::memset(reference.get(), 0xFF, n);
        std::memcpy(reference.get(), w.data() + offset, length);
        if (t != 0 && length + t <= n) {
          // The table on the card carries the update's own stamp.
          std::memcpy(reference.get() + length, flash.get() + length, t);
          zvfuLogMessage(0, "%s: ***** regionLen+iltLen=0x%zx", who, length + t);
        }
        // The defaults go into the reference as the update put them into
        // what it wrote; the write image itself holds the next components.
        if (with_defaults(code) && zvfuPreserveKXCDefaults(flash.get(), reference.get(), static_cast<int>(n)) != 0) {
          zvfuLogMessage(0, "%s: Region No=0x%02x zvfuPreserveKXCDefaults() failed", who, code);
          // The comparison below still runs, and a mismatch there replaces this status.
          result = ZVFU_STATUS_FAIL;
        }
        if (std::memcmp(reference.get(), flash.get(), n) != 0) {
          zvfuLogMessage(0, "%s: Region 0x%x validation failed.", who, code);
          result = ZVFU_STATUS_ERROR_POST_VALIDATE_FLASH;
        } else {
          zvfuLogMessage(0, "%s: Region 0x%x validation success.", who, code);
        }
      }
    }
  }
  zvfuLogMessage(0, "%s: exit response=%d", who, result);
  return result;
}

}  // namespace zv::fu
