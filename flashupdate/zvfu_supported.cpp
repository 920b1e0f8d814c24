// Which adapters a flash file is meant for: the card-type lists of a
// multi-image file, the chip revisions its components name, and the banner
// of a plain Fibre Channel firmware file.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "zv/maker.h"
#include "zvfu_lib.h"

namespace zv::fu {
namespace {

using Entry = ZVFU_IMAGE_SUPPORTED_ADAPTER_ENTRY;

// Fixed size of the chip text, terminator included. Names that do not fit are cut off, not given
// more room.
constexpr std::size_t kChipText = 192;

// Two entries are duplicates only if all four IDs agree; the same device with another subsystem is
// listed separately.
bool same(const Entry& a, const Entry& b) {
  return a.deviceID == b.deviceID && a.vendorID == b.vendorID && a.subsystemDeviceID == b.subsystemDeviceID &&
         a.subsystemVendorID == b.subsystemVendorID;
}

// Grows the list by one element; false (and the list released) when no
// memory is left.
bool append(Entry** list, std::uint32_t* count, const Entry& e) {
  auto* grown = static_cast<Entry*>(zvfuZMalloc(sizeof(Entry) * (std::size_t{*count} + 1)));
  if (grown == nullptr) {
    // Releasing the list here lets callers return the error at once, with nothing left to free and
    // a count that matches the null pointer.
    std::free(*list);
    *list = nullptr;
    *count = 0;
    return false;
  }
  // The first element has no old list to copy, and memcpy must not be given a null source.
  if (*count != 0) std::memcpy(grown, *list, sizeof(Entry) * *count);
  grown[*count] = e;
  std::free(*list);
  *list = grown;
  ++*count;
  return true;
}

// Clears without freeing. A list still held in *cardList would be lost, so callers pass pointers
// that own nothing, and code in this file frees first where a list exists.
void reset(Entry** cardList, std::uint32_t* cardCount) {
  *cardList = nullptr;
  *cardCount = 0;
}

}  // namespace

// Walks the card-type lists behind the region entries and gathers each adapter once. A file that
// ends too early gives ZVFU_STATUS_VALIDATE_FLASH_IMAGE, but the entries found so far stay in
// *cardList, so the caller has a list to free even then. Only running out of memory empties it.
ZVFU_STATUS zvfuGetFirmwareImageSupportedAdapters(Entry** cardList, std::uint32_t* cardCount,
                                                  const std::uint8_t* imageBuffer, std::uint32_t imageBufferSize) {
  if (cardList == nullptr || cardCount == nullptr) return ZVFU_STATUS_FAIL;
  reset(cardList, cardCount);
  // This call is given no adapter index, so a logger not yet set is taken from the last row of the
  // function table. It is done before the header checks because those already log their failures.
  if (g_zvfuLogMsg == nullptr && gDeviceUpdateFunctionCount > 0)
    g_zvfuLogMsg = gDeviceUpdateFunctions[gDeviceUpdateFunctionCount - 1].zvfuLogMsg;
  const Bytes image(imageBuffer, imageBuffer == nullptr ? 0 : imageBufferSize);
  if (!zvfuILT_ValidateILTHeader(image)) {
    zvfuLogMessage(3, "zvfuGetFirmwareImageSupportedAdapters: Invalid ILTHeader");
    return ZVFU_STATUS_CORRUPT_ILT;
  }
  if (!zvfuILT_Header_CompareSignature(image)) {
    zvfuLogMessage(3, "zvfuGetFirmwareImageSupportedAdapters: Invalid ILTHeader signature");
    return ZVFU_STATUS_CORRUPT_ILT;
  }
  ZVFU_STATUS result = ZVFU_STATUS_SUCCESS;
  const std::uint16_t lists = zvfuILT_CardType_Header_GetNumOfCardTypeList(image);
  // The card-type header follows one slot more than there are region entries: with 10 entries, 11
  // slots are stepped over, then the header itself, to reach the first list.
  std::size_t pos = kIltSlot * (std::size_t{zvfuILT_Header_GetNumOfRegionEntries(image)} + 1) +
                    sizeof(ILT_CardType_Header_t);
  for (std::uint16_t i = 0; i < lists; ++i) {
    ILT_CardTypeList_t list;
    if (pos > image.size() || image.size() - pos < sizeof list) {
      zvfuLogMessage(3, "zvfuGetFirmwareImageSupportedAdapters: card type list %u missing", i);
      result = ZVFU_STATUS_VALIDATE_FLASH_IMAGE;
      break;  // the lists after it have no place either
    }
    std::memcpy(&list, image.data() + pos, sizeof list);
    pos += sizeof list;
    const std::size_t first = pos;
    // pos moves on to the next list before any entry is read, so skipping this list or leaving it
    // early cannot put the walk out of step.
    pos += sizeof(ILT_CardTypeList_Entry_t) * std::size_t{list.noEntriesInList};
    // A list for card type 0 is used only when it is the sole list in the file.
    if (list.listForCardType == 0 && lists != 1) continue;
    for (std::uint16_t e = 0; e < list.noEntriesInList; ++e) {
      const std::size_t at = first + sizeof(ILT_CardTypeList_Entry_t) * e;
      if (at > image.size() || image.size() - at < sizeof(ILT_CardTypeList_Entry_t)) {
        // This leaves only the inner loop. Since pos already lies past the end of the image, a
        // further list fails the check at the top of the outer loop.
        result = ZVFU_STATUS_VALIDATE_FLASH_IMAGE;
        break;
      }
      ILT_CardTypeList_Entry_t c;
      std::memcpy(&c, image.data() + at, sizeof c);
      const Entry entry{c.deviceID, c.vendorID, c.subSystemDID, c.subSystemVID};
      bool known = false;
      // The search covers entries from earlier lists too, so an adapter named in two lists is
      // added once.
      for (std::uint32_t k = 0; k < *cardCount && !known; ++k) known = same((*cardList)[k], entry);
      if (known) continue;
      if (!append(cardList, cardCount, entry)) {
        zvfuLogMessage(3, "zvfuGetFirmwareImageSupportedAdapters: out of memory");
        return ZVFU_STATUS_MALLOC_ERROR;
      }
      zvfuLogMessage(0, "added entry sid=%4.4x vid=%4.4x ssid=%4.4x svid=%4.4x", entry.deviceID, entry.vendorID,
                     entry.subsystemDeviceID, entry.subsystemVendorID);
    }
  }
  zvfuLogMessage(0, "zvfuGetFirmwareImageSupportedAdapters: %u entries", *cardCount);
  return result;
}

// Keeps the order of first appearance. Duplicates, and new values once kMaxChipIDs are stored, are
// dropped silently; the array must have room for that many.
void zvfuAddChipIDToList(std::uint16_t chipID, std::uint16_t* chipIDList, int* chipIDCount) {
  if (chipIDList == nullptr || chipIDCount == nullptr) return;
  if (*chipIDCount < 0 || *chipIDCount >= kMaxChipIDs) return;
  for (int i = 0; i < *chipIDCount; ++i)
    if (chipIDList[i] == chipID) return;
  chipIDList[(*chipIDCount)++] = chipID;
}

// Adds to the adapter list a readable text of chip revisions, which the caller frees with free.
// When the list call fails, the text is released and *chipIDs stays null, while *cardList is left
// as that call set it.
ZVFU_STATUS zvfuGetFirmwareImageSupportedAdaptersV2(Entry** cardList, std::uint32_t* cardCount, char** chipIDs,
                                                    const std::uint8_t* imageBuffer,
                                                    std::uint32_t imageBufferSize) {
  if (chipIDs == nullptr) return ZVFU_STATUS_FAIL;
  *chipIDs = nullptr;
  // Allocated before the list is built, so a failure here has no adapter list to undo.
  char* text = static_cast<char*>(zvfuZMalloc(kChipText));
  if (text == nullptr) {
    if (cardList != nullptr && cardCount != nullptr) reset(cardList, cardCount);
    return ZVFU_STATUS_MALLOC_ERROR;
  }
  const ZVFU_STATUS status = zvfuGetFirmwareImageSupportedAdapters(cardList, cardCount, imageBuffer, imageBufferSize);
  if (status != ZVFU_STATUS_SUCCESS) {
    zvfuLogMessage(3, "zvfuGetFirmwareImageSupportedAdaptersV2: Failure retrieving cardList");
    std::free(text);
    return status;
  }
  bool k7x = false, ebbard = false;
  for (std::uint32_t i = 0; i < *cardCount; ++i) {
    k7x = k7x || zvfuIsK7XDevice((*cardList)[i].deviceID);
    ebbard = ebbard || zvfuIsEbbardDevice((*cardList)[i].deviceID);
  }
  const Bytes image(imageBuffer, imageBufferSize);
  std::uint16_t revisions[kMaxChipIDs];
  int count = 0;
  // One less than the entry count, as in the other region walks. A count of 0 gives -1 and the
  // loop does not run.
  const int regions = static_cast<int>(zvfuILT_Header_GetNumOfRegionEntries(image)) - 1;
  for (int i = 0; i < regions; ++i) {
    auto r = zvfuILT_Region_GetRegionByIndex(image, i);
    if (!r) break;
    zvfuAddChipIDToList(r->chipRevision, revisions, &count);
    // These region types stand for revisions of their own, in addition to the one the entry names.
    // An entry of type 0x74 with revision 0 in a K7X file still adds 0x54.
    if (ebbard && r->regionType == 0x01) {
      zvfuAddChipIDToList(1, revisions, &count);
      zvfuAddChipIDToList(2, revisions, &count);
    }
    if (k7x && r->regionType == 0x74) zvfuAddChipIDToList(0x54, revisions, &count);
    if (k7x && r->regionType == 0x97) zvfuAddChipIDToList(0x58, revisions, &count);
  }
  std::size_t used = 0;
  auto add = [&](const char* name) {
    const int n = std::snprintf(text + used, kChipText - used, "%s%s", used == 0 ? "" : ", ", name);
    // snprintf returns the length it wanted, not what it wrote, so used is held at 191. Adding ",
    // B0" at 188 would give 192; uncapped, the remaining size would reach 0 and then wrap.
    if (n > 0) used = std::min(kChipText - 1, used + static_cast<std::size_t>(n));
  };
  for (int i = 0; i < count; ++i) {
    switch (revisions[i]) {
      case 0: break;
      case 0x54: add("B0"); break;
      case 0x55: add("B1"); break;
      case 0x58: add("C0"); break;
      case 0x5C: add("D0"); break;
      case 1: add("A0"); break;
      case 2:
        // Revision 2 reads as "A1, B0" when the file lists an Ebbard device and as "B0" otherwise.
        if (ebbard) add("A1");
        add("B0");
        break;
      default: {
        // Large enough for a 16-bit value: "0x", four digits and the terminator take 7 bytes.
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%2.2X", revisions[i]);
        add(hex);
      }
    }
  }
  // Reached when the entries named no revision or only 0, which adds no name.
  if (used == 0) std::snprintf(text, kChipText, "UNKNOWN");
  zvfuLogMessage(0, "zvfuGetFirmwareImageSupportedAdaptersV2 reporting chipID's [%s]", text);
  *chipIDs = text;
  return status;
}

// Tries the firmware banner first, "24" for two devices and "25" for one, and hands other files to
// V2. Files recognised by banner carry no card lists, so their entries are made up here with
// 0xFFFF for both subsystem IDs and "NA" as the chip text.
ZVFU_STATUS zvfuGetFirmwareImageSupportedAdaptersV3(Entry** cardList, std::uint32_t* cardCount, char** chipIDs,
                                                    const std::uint8_t* imageBuffer,
                                                    std::uint32_t imageBufferSize) {
  if (cardList == nullptr || cardCount == nullptr || chipIDs == nullptr) return ZVFU_STATUS_FAIL;
  reset(cardList, cardCount);
  *chipIDs = nullptr;
  std::uint32_t devices[2] = {};
  std::uint32_t n = 0;
  if (zvfuValidateFCFirmwareImage(imageBuffer, imageBufferSize, "24", 2)) {
    devices[0] = 0x2432, devices[1] = 0x2422, n = 2;
  } else if (zvfuValidateFCFirmwareImage(imageBuffer, imageBufferSize, "25", 2)) {
    devices[0] = 0x2532, n = 1;
  } else {
    return zvfuGetFirmwareImageSupportedAdaptersV2(cardList, cardCount, chipIDs, imageBuffer, imageBufferSize);
  }
  for (std::uint32_t i = 0; i < n; ++i) {
    if (!append(cardList, cardCount, Entry{devices[i], zv::kMakerPciVendorId, 0xFFFF, 0xFFFF}))
      return ZVFU_STATUS_MALLOC_ERROR;
  }
  char* text = static_cast<char*>(zvfuZMalloc(3));
  if (text == nullptr) {
    // Here the list is complete and has to be freed by hand, unlike after a failed append, which
    // has already released it.
    std::free(*cardList);
    reset(cardList, cardCount);
    return ZVFU_STATUS_MALLOC_ERROR;
  }
  std::memcpy(text, "NA", 3);
  *chipIDs = text;
  return ZVFU_STATUS_SUCCESS;
}

// Returns 1 if the banner occurs anywhere in the buffer, else 0. A code longer than two characters
// is logged, then matched by its first two.
int zvfuValidateFCFirmwareImage(const std::uint8_t* imageBuffer, std::uint32_t imageBufferSize,
                                const char* kxcHWType, std::uint32_t kxcHWTypeLen) {
  if (kxcHWTypeLen != 2) zvfuLogMessage(2, "zvfuValidateFCFirmwareImage kxcHWTypeLen=%u but s/b 2", kxcHWTypeLen);
  // Both code characters are compared, so a shorter code matches nothing.
  if (imageBuffer == nullptr || kxcHWType == nullptr || kxcHWTypeLen < 2) return 0;
  // KXC, the code, "xx", a separator, "Firmware": 16 bytes.
  constexpr std::size_t kBanner = 16;
  if (imageBufferSize < kBanner) return 0;
  const std::uint8_t* p = imageBuffer;
  // The last position where a whole banner still fits, so p[1] to p[15] need no further checks. In
  // a 20-byte buffer it is offset 4.
  const std::uint8_t* const last = imageBuffer + (imageBufferSize - kBanner);
  while (p <= last) {
    // Jumps to the next 'K'. As p is at most last, the length is at least 1 and covers last
    // itself.
    p = static_cast<const std::uint8_t*>(std::memchr(p, 'K', static_cast<std::size_t>(last - p) + 1));
    if (p == nullptr) return 0;
    if (p[1] == 'X' && p[2] == 'C' && p[3] == static_cast<std::uint8_t>(kxcHWType[0]) &&
        p[4] == static_cast<std::uint8_t>(kxcHWType[1]) && p[5] == 'x' && p[6] == 'x' &&
        std::memcmp(p + 8, "Firmware", 8) == 0)
      return 1;
    ++p;
  }
  return 0;
}

}  // namespace zv::fu
