// Card types and chip-revision rules of image layout table entries. The
// searches count lists and entries with 8-bit counters as the tables were
// designed; a table with more than 255 of either is refused (-1), so no walk
// can wrap its counter.
#include "optrom/cardtype.h"

#include <cstring>

#include "core/logmessage.h"
#include "zv/bytes.h"
#include "zv/maker.h"

namespace {

// Bytes per table slot. card_area multiplies by it to turn an entry count into a byte offset.
constexpr std::uint32_t kSlot = 32;
constexpr int kLog = 100;
// Top bit of a 16-bit card type. It is cleared before two masks are compared, which leaves bits 0
// to 14 as the card-type bits.
constexpr std::uint16_t kSwapBit = 0x8000;

// The card-type area begins after the time-stamp entry.
std::size_t card_area(const std::uint8_t* buffer, std::uint32_t bufsize) {
  // Computed in size_t: 5 region entries put the area at 32 * (5 + 1) = 192. The offset is not
  // checked against the buffer here; callers do that before they form a pointer.
  return std::size_t{kSlot} * (std::size_t{ILT_Header_GetNumOfRegionEntries(buffer, bufsize)} + 1);
}

// Entry j is located from the list's distance to the buffer start, so list must point into the
// same buffer. An entry that would cross the end gives null, which both signature comparers take
// as no match.
const ILT_CardTypeList_Entry_t* list_entry(const std::uint8_t* buffer, std::uint32_t bufsize,
                                           const ILT_CardTypeList_t* list, int j) {
  const std::size_t at = static_cast<std::size_t>(reinterpret_cast<const std::uint8_t*>(list) - buffer) +
                         sizeof(ILT_CardTypeList_t) + sizeof(ILT_CardTypeList_Entry_t) * static_cast<std::size_t>(j);
  if (!zv::in_bounds(bufsize, at, sizeof(ILT_CardTypeList_Entry_t))) return nullptr;
  return reinterpret_cast<const ILT_CardTypeList_Entry_t*>(buffer + at);
}

bool is_wildcard_family(std::uint16_t device, std::uint16_t lo, std::uint16_t hi) { return device == lo || device == hi; }

using Compare = int (*)(const ILT_CardTypeList_Entry_t*, std::uint32_t, std::uint32_t);

// Shared walk behind the three GetMyCardType functions, which differ only in the comparer they
// pass. The first match in table order wins. The card type returns through a signed 16-bit cast,
// so 0x8001 comes back as -32767.
int search(const std::uint8_t* buffer, std::uint32_t bufsize, std::uint32_t ssdid, std::uint32_t ssvid,
           Compare compare) {
  const std::uint16_t n = ILT_CardType_Header_GetNumOfCardTypeList(buffer, bufsize);
  if (n > 255) {
    TCLILogMessage(kLog, "GetMyCardTypeFromCardList: %u card-type lists, more than can be searched", n);
    return -1;
  }
  for (std::uint8_t i = 0; i < n; ++i) {
    const ILT_CardTypeList_t* list = ILT_CardTypeList_GetCardTypeListByIndex(buffer, bufsize, i);
    if (list == nullptr) continue;
    // Lists of card type 0 are the default lists. They are passed over when other lists exist; if
    // such a list is the only one, a match in it yields card type 0.
    if (list->listForCardType == 0 && n != 1) continue;
    if (list->noEntriesInList > 255) {
      TCLILogMessage(kLog, "GetMyCardTypeFromCardList: %u entries in list %u, more than can be searched",
                     list->noEntriesInList, i);
      return -1;
    }
    for (std::uint8_t j = 0; j < list->noEntriesInList; ++j) {
      // list_entry may hand over null for an entry past the buffer; the comparer answers 0 and the
      // walk goes on.
      if (compare(list_entry(buffer, bufsize, list, j), ssdid, ssvid) == 1)
        return static_cast<std::int16_t>(list->listForCardType);
    }
  }
  return -1;
}

// Counts regions whose mask fits the card type and, with by_revision set, whose chip revision fits
// too. Without by_revision the chipRev argument is ignored.
int count_images(const std::uint8_t* buffer, std::uint32_t bufsize, int cardType, bool by_revision,
                 std::uint32_t chipRev) {
  std::uint16_t card = static_cast<std::uint16_t>(cardType);
  // A card type with the top bit set counts as 0. The -1 of a failed search becomes 0xFFFF and so
  // also 0, which then fits only regions without card-type bits.
  if (card & kSwapBit) card = 0;
  std::int8_t count = 0;
  const std::uint16_t entries = ILT_Header_GetNumOfRegionEntries(buffer, bufsize);
  // The last entry is left out: 5 entries visit indexes 0 to 3. The signed arithmetic matters,
  // since 0 or 1 entries give a negative bound and no pass, where unsigned arithmetic would wrap.
  for (std::uint16_t i = 0; static_cast<int>(i) <= static_cast<int>(entries) - 2; ++i) {
    const ILT_Region_t* r = ILT_Region_GetRegionByIndex(buffer, bufsize, i);
    if (r == nullptr) {
      count = -1;
      continue;
    }
    // The region's mask must come first, because CardTypeComapre treats only a zero first argument
    // as fitting everything.
    if (CardTypeComapre(r->swapModeCardType, card) == 1 && (!by_revision || HwRevComapre(chipRev, r->chipRevision) == 1))
      count = static_cast<std::int8_t>(count + 1);
  }
  TCLILogMessage(kLog, "HowManyImagesForCardType: %d images for card type %d", count, card);
  return count;
}

}  // namespace

extern "C" {

// Base of the other accessors here: null when the area header does not lie wholly inside the
// buffer. The list count in the header is not checked against the buffer at this point.
const ILT_CardType_Header_t* ILT_CardType_Header_GetCardListHeader(const std::uint8_t* buffer,
                                                                   std::uint32_t bufsize) {
  if (buffer == nullptr) return nullptr;
  const std::size_t at = card_area(buffer, bufsize);
  if (!zv::in_bounds(bufsize, at, sizeof(ILT_CardType_Header_t))) return nullptr;
  return reinterpret_cast<const ILT_CardType_Header_t*>(buffer + at);
}

// A missing header reads as zero lists, so the searches end as not found without a separate error
// path.
std::uint16_t ILT_CardType_Header_GetNumOfCardTypeList(const std::uint8_t* buffer, std::uint32_t bufsize) {
  const ILT_CardType_Header_t* h = ILT_CardType_Header_GetCardListHeader(buffer, bufsize);
  return h == nullptr ? 0 : h->noCardTypeList;
}

// Lists differ in length, so a list cannot be addressed directly. The walk starts at the first one
// and steps over each predecessor using its own entry count.
const ILT_CardTypeList_t* ILT_CardTypeList_GetCardTypeListByIndex(const std::uint8_t* buffer, std::uint32_t bufsize,
                                                                  int index) {
  if (buffer == nullptr || index < 0) return nullptr;
  const std::uint16_t n = ILT_CardType_Header_GetNumOfCardTypeList(buffer, bufsize);
  // Index 0 passes even when the header counts no lists; the bounds test in the loop then decides
  // alone.
  if (index != 0 && index >= n) return nullptr;
  std::size_t at = card_area(buffer, bufsize) + sizeof(ILT_CardType_Header_t);
  // The loop needs no end condition: the offset grows by at least a list header per turn, so it
  // reaches the index or leaves the buffer.
  for (int i = 0;; ++i) {
    std::uint16_t entries = 0;
    if (!zv::in_bounds(bufsize, at, sizeof(ILT_CardTypeList_t))) return nullptr;
    if (i == index) return reinterpret_cast<const ILT_CardTypeList_t*>(buffer + at);
    // The entry count sits at byte 2 of the list header, which the bounds test above has already
    // covered. A list with 3 entries moves the offset by one list header plus three entry sizes.
    zv::read_u16_le({buffer, bufsize}, at + 2, entries);
    at += sizeof(ILT_CardTypeList_t) + sizeof(ILT_CardTypeList_Entry_t) * std::size_t{entries};
  }
}

// Both subsystem IDs must be equal, except that entries of four device IDs of the maker may hold
// 0xFFFF in either field to accept any value there. Only the low 16 bits of the adapter's IDs
// count.
int ILT_CardTypeList_CompareSignature(const ILT_CardTypeList_Entry_t* entry, std::uint32_t subsysDeviceId,
                                      std::uint32_t subsysVendorId) {
  if (entry == nullptr) return 0;
  const std::uint16_t ssdid = static_cast<std::uint16_t>(subsysDeviceId);
  const std::uint16_t ssvid = static_cast<std::uint16_t>(subsysVendorId);
  if (entry->vendorID == zv::kMakerPciVendorId) {
    const bool ebbard = is_wildcard_family(entry->deviceID, 0x8000, 0x8001);
    const bool k7x = is_wildcard_family(entry->deviceID, 0x8020, 0x8021);
    if (ebbard || k7x) {
      // Each field is tested by itself: subSystemDID 0xFFFF with subSystemVID 0x1234 accepts any
      // subsystem device of vendor 0x1234.
      if ((entry->subSystemDID == 0xFFFF || entry->subSystemDID == ssdid) &&
          (entry->subSystemVID == 0xFFFF || entry->subSystemVID == ssvid)) {
        TCLILogMessage(kLog, ebbard ? "Matched Ebbard card type" : "Matched K7X card type");
        return 1;
      }
      // No need to try the exact comparison below: equality was already part of the wildcard test.
      return 0;
    }
  }
  if (entry->subSystemDID == ssdid && entry->subSystemVID == ssvid) {
    TCLILogMessage(kLog, "Matched card type");
    return 1;
  }
  return 0;
}

// Exact comparison without wildcards: 0xFFFF in an entry matches only an adapter ID of 0xFFFF. The
// vendor and device of the entry choose the log text and have no part in the verdict.
int ILT_BirchCardTypeList_CompareSignature(const ILT_CardTypeList_Entry_t* entry, std::uint32_t subsysDeviceId,
                                           std::uint32_t subsysVendorId) {
  if (entry == nullptr) return 0;
  if (entry->subSystemDID != static_cast<std::uint16_t>(subsysDeviceId) ||
      entry->subSystemVID != static_cast<std::uint16_t>(subsysVendorId))
    return 0;
  const char* text = "Found matching card type";
  if (entry->vendorID == zv::kMakerPciVendorId) {
    if (entry->deviceID == 0x8030 || entry->deviceID == 0x8031) text = "Found matching Birch CNA card type";
    else if (entry->deviceID == 0x2031) text = "Found matching Birch FC card type";
    else if (entry->deviceID == 0x8044) text = "Found matching Cedar CNA card type";
  }
  TCLILogMessage(kLog, "%s", text);
  return 1;
}

// Looks only through lists of card type 0 and tells whether the adapter is in one of them, 1 or 0.
// It uses the comparer with wildcards.
int ILT_CardTypeList_SearchSignatureInDefaultCardList(const std::uint8_t* buffer, std::uint32_t bufsize,
                                                      std::uint32_t subsysDeviceId, std::uint32_t subsysVendorId) {
  const std::uint16_t n = ILT_CardType_Header_GetNumOfCardTypeList(buffer, bufsize);
  // Too many lists reads as not found here, where search() reports -1.
  if (n > 255) return 0;
  for (std::uint16_t i = 0; i < n; ++i) {
    const ILT_CardTypeList_t* list = ILT_CardTypeList_GetCardTypeListByIndex(buffer, bufsize, i);
    if (list == nullptr) {
      // Every later list lies further on: none of them is inside the buffer.
      break;
    }
    if (list->listForCardType != 0) continue;
    // The 16-bit counter lets lists of more than 255 entries be walked whole, which search()
    // refuses.
    for (std::uint16_t j = 0; j < list->noEntriesInList; ++j) {
      const ILT_CardTypeList_Entry_t* e = list_entry(buffer, bufsize, list, j);
      // Entries lie in ascending order, so once one is outside the buffer the rest of this list is
      // too.
      if (e == nullptr) break;
      if (ILT_CardTypeList_CompareSignature(e, subsysDeviceId, subsysVendorId) == 1) return 1;
    }
  }
  return 0;
}

int ILT_CardTypeList_GetMyCardTypeFromCardList(const std::uint8_t* buffer, std::uint32_t bufsize,
                                               std::uint32_t subsysDeviceId, std::uint32_t subsysVendorId) {
  return search(buffer, bufsize, subsysDeviceId, subsysVendorId, ILT_CardTypeList_CompareSignature);
}

int ILT_K7XCardTypeList_GetMyCardTypeFromCardList(const std::uint8_t* buffer, std::uint32_t bufsize,
                                                  std::uint32_t subsysDeviceId, std::uint32_t subsysVendorId) {
  return search(buffer, bufsize, subsysDeviceId, subsysVendorId, ILT_CardTypeList_CompareSignature);
}

// The one search that uses the comparer without wildcards.
int ILT_BirchCardTypeList_GetMyCardTypeFromCardList(const std::uint8_t* buffer, std::uint32_t bufsize,
                                                    std::uint32_t subsysDeviceId, std::uint32_t subsysVendorId) {
  return search(buffer, bufsize, subsysDeviceId, subsysVendorId, ILT_BirchCardTypeList_CompareSignature);
}

void ResetSwapBit(std::uint16_t* cardType) {
  if (cardType != nullptr) *cardType = static_cast<std::uint16_t>(*cardType & ~kSwapBit);
}

// The order of arguments matters: a zero first mask fits everything, a zero second mask fits only
// a zero first one. 0x0006 against 0x0002 passes on bit 1, 0x0004 against 0x0002 fails. A first
// mask of 0x8000 becomes 0 and passes.
int CardTypeComapre(std::uint32_t cardType_1, std::uint32_t cardType_2) {
  std::uint16_t a = static_cast<std::uint16_t>(cardType_1);
  std::uint16_t b = static_cast<std::uint16_t>(cardType_2);
  ResetSwapBit(&a);
  ResetSwapBit(&b);
  // A region without card-type bits belongs to every card type.
  if (a == 0) return 1;
  for (int bit = 0; bit < 15; ++bit) {
    if ((a & b) & (1u << bit)) {
      TCLILogMessage(kLog, "CardTypeComapre: %d vs %d passed", a, b);
      return 1;
    }
  }
  TCLILogMessage(kLog, "CardTypeComapre: %d vs %d failed", a, b);
  return 0;
}

// Region revision 0 fits every adapter; any other value must equal the low 16 bits of the
// adapter's revision.
int HwRevComapre(std::uint32_t adapterChipRev, std::uint32_t regionChipRev) {
  const std::uint16_t region = static_cast<std::uint16_t>(regionChipRev);
  return region == 0 || region == static_cast<std::uint16_t>(adapterChipRev);
}

int HowManyImagesForCardType(const std::uint8_t* buffer, std::uint32_t bufsize, int cardType) {
  return count_images(buffer, bufsize, cardType, false, 0);
}

int HowManyImagesForCardTypeGeneric(const std::uint8_t* buffer, std::uint32_t bufsize, int cardType,
                                    std::uint32_t chipRev) {
  return count_images(buffer, bufsize, cardType, true, chipRev);
}

// The region type picks the rule, and the result is 0 for acceptance or a negative reason. A null
// entry also gives 0.
int ValidateImageChipRevision(const ILT_Region_t* entry, std::uint32_t chipRev) {
  if (entry == nullptr) return 0;
  const std::uint16_t type = entry->regionType;
  const std::uint16_t image = entry->chipRevision;
  const std::uint16_t adapter = static_cast<std::uint16_t>(chipRev);
  TCLILogMessage(kLog, "ValidateImageChipRevision: region 0x%x chip revision 0x%x card type 0x%x offset 0x%x length 0x%x",
                 type, image, entry->swapModeCardType, HLPR_GetDoubleWord(entry->offsetLo, entry->offsetHi),
                 HLPR_GetDoubleWord(entry->sizeLo, entry->sizeHi));
  int ret = -13;
  switch (type) {
    // These types are accepted whatever revision the entry or the adapter has.
    case 0x00: case 0x01: case 0x07: case 0x14: case 0x16: case 0x2E: case 0x4F: case 0x66: case 0x72:
    case 0x73: case 0x95: case 0x96: case 0x9E: case 0xA2: case 0xA4: case 0xD3: case 0xD4: case 0xD6:
    case 0xE1: case 0xE5:
      ret = 0;
      break;
    case 0xD1: {
      const std::uint16_t kind = entry->swapModeCardType;
      // The card-type field chooses only the name in the log; the region is accepted in all three
      // cases.
      TCLILogMessage(kLog, "%s", kind <= 1 ? "Dorrit PEP OP Firmware"
                                           : kind == 2 ? "Morrow PEP OP Firmware" : "Unknown OP Firmware");
      ret = 0;
      break;
    }
    case 0x70:
      // A bound entry needs a known and equal adapter revision: entry 0x54 gives -12 for adapter
      // 0, 0 for 0x54 and -3 for 0x57.
      ret = image == 0 ? 0 : adapter == 0 ? -12 : adapter == image ? 0 : -3;
      break;
    // An entry without a revision goes only to adapter revision 0x54; with adapter 0x57 it gives
    // -13.
    case 0x74:
      // A revision-bound K7X firmware entry fits every adapter that is not
      // of revision 0x54; revision 0x54 takes only its own.
      if (image == 0) ret = adapter == 0x54 ? 0 : -13;
      else ret = (adapter != 0x54 || adapter == image) ? 0 : -13;
      break;
    case 0x97:
      // For a bound entry the adapter limit comes before equality: adapter 0x57 gets -13 even for
      // an entry of 0x57, while entry 0x58 gives 0 for adapter 0x58 and -3 for 0x59.
      ret = image == 0 ? 0 : adapter <= 0x57 ? -13 : adapter == image ? 0 : -3;
      break;
    case 0xA3:
      // Only entries without a revision pass, and the adapter's revision is not consulted. Type
      // 0xB1 follows the same rule with its own code, so the two refusals can be told apart.
      ret = image == 0 ? 0 : -16;
      break;
    case 0xB1:
      ret = image == 0 ? 0 : -15;
      break;
    default:
      ret = -13;
      break;
  }
  TCLILogMessage(kLog, "Region No=0x%x Ret=%d", type, ret);
  return ret;
}

}  // extern "C"
