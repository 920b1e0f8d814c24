// Image layout table checks of the main library. The table is trusted only
// once it lies wholly inside the image: a table that does not is refused
// (450) before any loop walks it, and one with more entries or card lists
// than the checks' 8-bit counters can walk is refused with 451.
#include "optrom/ilt.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/logmessage.h"
#include "optrom/cardtype.h"
#include "zv/bytes.h"
#include "zv/clock.h"
#include "zv/export.h"

extern "C" {
// Either signature marks a layout table, and the code treats both alike. Only the four letters are
// compared, not the terminator.
const char ILT_HEADER[5] = "ZFIM";
const char ILT_HEADER_V2[5] = "ZILT";
}

namespace {

constexpr std::uint32_t kHeader = sizeof(ILT_Header_t);
constexpr std::uint32_t kSlot = sizeof(ILT_Region_t);
constexpr std::uint32_t kMaxTableVersion = 4;
constexpr int kLog = 100;

using Span = std::span<const std::uint8_t>;

// Gives 0 for a null or short buffer, so the getters built on it need no checks of their own, and
// a loop bounded by such a count does not run.
std::uint16_t header_word(const std::uint8_t* buffer, std::uint32_t bufsize, std::size_t at) {
  std::uint16_t v = 0;
  if (buffer == nullptr || bufsize < kHeader) return 0;
  zv::read_u16_le(Span(buffer, bufsize), at, v);
  return v;
}

// The byte after the card-type area, or 0 when a part lies outside.
std::size_t table_end(const std::uint8_t* buffer, std::uint32_t bufsize) {
  // Walks the layout as it lies in the file: header, one slot per counted entry, the card-type
  // header, then lists of varying length, each of which tells where the next begins. The caller
  // must rule out a null buffer first. 0 can stand for failure because a real end lies beyond the
  // header.
  const std::size_t entries = ILT_Header_GetNumOfRegionEntries(buffer, bufsize);
  std::size_t at = kHeader + std::size_t{kSlot} * entries;
  std::uint16_t lists = 0;
  const Span b(buffer, bufsize);
  if (!zv::read_u16_le(b, at, lists) || !zv::in_bounds(bufsize, at, sizeof(ILT_CardType_Header_t))) return 0;
  at += sizeof(ILT_CardType_Header_t);
  for (std::uint32_t i = 0; i < lists; ++i) {
    std::uint16_t n = 0;
    // A list's entry count sits 2 bytes into the list, and the list's fixed part must be inside
    // the image before the count is used to step on.
    if (!zv::read_u16_le(b, at + 2, n) || !zv::in_bounds(bufsize, at, sizeof(ILT_CardTypeList_t))) return 0;
    at += sizeof(ILT_CardTypeList_t) + sizeof(ILT_CardTypeList_Entry_t) * std::size_t{n};
    // Tested after every list, so that the next round never starts beyond the image. A list that
    // ends exactly at bufsize is still accepted.
    if (at > bufsize) return 0;
  }
  return at;
}

// Selects the region list and the names in the log. Two rules depend on it besides: K7X skips
// checks at chip revision 0, and Dorrit logs each entry it walks.
enum class Family { K7X, Birch, Cedar, Dorrit };

// The families share one body, so the log needs the name of the exported function that was called.
const char* header_check_name(Family f) {
  switch (f) {
    case Family::K7X: return "ValidateILTImageHeader";
    case Family::Birch: return "ValidateBirchILTImageHeader";
    case Family::Cedar: return "ValidateCedarILTImageHeader";
    case Family::Dorrit: return "ValidateDorritILTImageHeader";
  }
  return "";
}

const char* regions_check_name(Family f) {
  switch (f) {
    case Family::K7X: return "ValidateILTImageRegionsToUpdate";
    case Family::Birch: return "ValidateBirchILTImageRegionsToUpdate";
    case Family::Cedar: return "ValidateCedarILTImageRegionsToUpdate";
    case Family::Dorrit: return "ValidateDorritILTImageRegionsToUpdate";
  }
  return "";
}

// Size of the array in region_scan; it must be at least as large as the biggest slot count that
// fill_list passes.
constexpr int kMaxSlots = 14;

// Returns the number of slots asked for, not the number of types filled in. For Dorrit that is 14
// slots with 12 types, so the last two stay 0, which region_scan has to cope with.
int fill_list(Family f, std::uint32_t* list, std::uint32_t chipRev) {
  switch (f) {
    case Family::K7X: return ILT_InitK7XRegionsToUpdate(list, 8, chipRev);
    case Family::Birch: return ILT_InitBirchRegionsToUpdate(list, 13, chipRev);
    case Family::Cedar: return ILT_InitCedarRegionsToUpdate(list, 10, chipRev);
    case Family::Dorrit: return ILT_InitDorritSecuredOnlineRegionsToUpdate(list, kMaxSlots, chipRev);
  }
  return 0;
}

void log_header(const char* name, const std::uint8_t* buffer, std::uint32_t bufsize) {
  char version[12] = {};
  TCLILogMessage(kLog, "%s: header size %u, table version %u, table length %u, table checksum 0x%x, image version %s",
                 name, ILT_Header_GetImageHeaderSize(buffer), ILT_Header_GetTableVersion(buffer, bufsize),
                 ILT_Header_GetTableLength(buffer, bufsize), ILT_Header_GetTableCheckSum(buffer, bufsize),
                 ILT_Header_GetImageVersion(buffer, bufsize, version));
}

// Whether the table may be walked at all: 0, 450 or 451.
int table_refusal(const char* name, const std::uint8_t* buffer, std::uint32_t bufsize) {
  // This must come first: the counter check below follows the card lists from one to the next,
  // which needs a table known to lie inside the image.
  if (!zv::optrom::ilt_table_fits(buffer, bufsize)) {
    TCLILogMessage(kLog, "%s: ILT table does not fit the image!", name);
    return ILT_RESULT_NOT_ILT;
  }
  if (zv::optrom::ilt_beyond_counters(buffer, bufsize)) {
    TCLILogMessage(kLog, "%s: ILT table holds more entries than supported!", name);
    return ILT_RESULT_SHORT_OR_NO_CARD;
  }
  return 0;
}

// For each type of the family's list, looks for an entry that suits the chip revision. A type may
// have several entries: if the first is for another revision and the second suits, the type
// passes. A type that has entries but no suitable one refuses the image, while a type missing from
// the table is passed over.
int region_scan(Family f, const char* name, const std::uint8_t* buffer, std::uint32_t bufsize, std::uint32_t chipRev) {
  std::uint32_t list[kMaxSlots];
  const int slots = fill_list(f, list, chipRev);
  const std::uint16_t entries = ILT_Header_GetNumOfRegionEntries(buffer, bufsize);
  // Kept across the slots on purpose: comparing it with the current slot's type tells whether this
  // type occurred at all.
  std::uint32_t last_matched = 0;
  for (int s = 0; s < slots; ++s) {
    bool found = false;
    int status = 0;
    // The entry count includes one slot that is not a region, so the last region index is entries
    // - 2. The signed casts matter: a count of 0 gives -2 and no round, where unsigned arithmetic
    // would wrap to a huge bound.
    for (std::uint16_t i = 0; static_cast<int>(i) <= static_cast<int>(entries) - 2; ++i) {
      const ILT_Region_t* r = ILT_Region_GetRegionByIndex(buffer, bufsize, i);
      if (r == nullptr) {
        TCLILogMessage(kLog, "%s: Unable to read ILT from MBI image file!", name);
        return ILT_RESULT_UNREADABLE_ENTRY;
      }
      if (f == Family::Dorrit)
        TCLILogMessage(kLog, "%s: region 0x%x card type 0x%x offset 0x%x length 0x%x", name, r->regionType,
                       r->swapModeCardType, HLPR_GetDoubleWord(r->offsetLo, r->offsetHi),
                       HLPR_GetDoubleWord(r->sizeLo, r->sizeHi));
      // Once a suitable entry is found, the remaining ones are still fetched, so an unreadable
      // entry further on refuses the image all the same.
      if (r->regionType != list[s] || found) continue;
      last_matched = r->regionType;
      status = ValidateImageChipRevision(r, chipRev);
      if (status == 0) {
        found = true;
        TCLILogMessage(kLog, "%s: region 0x%x to be updated", name, r->regionType);
      } else {
        TCLILogMessage(kLog, "Skipping region 0x%x with status=%d", r->regionType, status);
      }
    }
    // The list's empty slots (0) equal a last matched type never set, so a
    // table carrying none of the family's types fails here too.
    if (last_matched == list[s] && !found) {
      TCLILogMessage(kLog, f == Family::Dorrit ? "ValidateDorritILTImageHeader failed with status=%d"
                                               : "ValidateImageChipRevision failed with status=%d",
                     status);
      return ILT_RESULT_CHIP_REVISION;
    }
  }
  return 0;
}

// Runs from what makes reading possible to what makes the image suitable: size, signature, extent
// of the table, then version and chip revision, and last the card type. Each step relies on those
// before it. 0 accepts the image; 451 stands for a short buffer, too many entries or no matching
// card, and the log tells which.
int header_check(Family f, std::uint32_t ssdid, std::uint32_t ssvid, const std::uint8_t* buffer, std::uint32_t bufsize,
                 std::uint32_t chipRev) {
  const char* name = header_check_name(f);
  TCLILogMessage(kLog, "%s: adapter chip revision 0x%x", name, chipRev);
  if (buffer == nullptr || bufsize < kHeader) {
    TCLILogMessage(kLog, "%s: Image buffer too small", name);
    return ILT_RESULT_SHORT_OR_NO_CARD;
  }
  if (!ILT_Header_CompareSignature(buffer, bufsize)) {
    TCLILogMessage(kLog, "%s: ILT signature not match!", name);
    return ILT_RESULT_NOT_ILT;
  }
  if (const int refused = table_refusal(name, buffer, bufsize)) return refused;
  log_header(name, buffer, bufsize);
  // A K7X adapter that reports revision 0 takes the image without version
  // or revision checks; only its card type decides.
  if (!(f == Family::K7X && static_cast<std::uint16_t>(chipRev) == 0)) {
    if (!ILT_Header_IsTableVersionMatched(buffer, bufsize, kMaxTableVersion)) {
      TCLILogMessage(kLog, "%s: ILT table version not match!", name);
      return ILT_RESULT_TABLE_VERSION;
    }
    if (const int scan = region_scan(f, name, buffer, bufsize, chipRev)) return scan;
  }
  // This loop is for the log alone; the card decision follows below.
  const std::uint16_t lists = ILT_CardType_Header_GetNumOfCardTypeList(buffer, bufsize);
  for (std::uint16_t i = 0; i < lists; ++i) {
    const ILT_CardTypeList_t* l = ILT_CardTypeList_GetCardTypeListByIndex(buffer, bufsize, i);
    if (l != nullptr) TCLILogMessage(kLog, "%s: card-type list %u holds %u entries", name, i, l->noEntriesInList);
  }
  int result = 0;
  // The board must pass two lookups by its subsystem IDs: the default card list, then the search
  // for its card type, where -1 means none. Both misses give the same status.
  if (!ILT_CardTypeList_SearchSignatureInDefaultCardList(buffer, bufsize, ssdid, ssvid)) {
    TCLILogMessage(kLog, "%s: No matching card type (Signature not OK)", name);
    result = ILT_RESULT_SHORT_OR_NO_CARD;
  } else {
    const int card = ILT_CardTypeList_GetMyCardTypeFromCardList(buffer, bufsize, ssdid, ssvid);
    if (card == -1) {
      TCLILogMessage(kLog, "%s: No matching card type!", name);
      result = ILT_RESULT_SHORT_OR_NO_CARD;
    } else {
      TCLILogMessage(kLog, "%s: current card type %d", name, card);
    }
  }
  TCLILogMessage(kLog, "%s: return %d", name, result);
  return result;
}

// Refuses a wrong signature, table version or extent, then counts which regions of the update
// sequence the table carries. A null buffer returns 0 without any check.
int regions_check(Family f, const std::uint8_t* buffer, std::uint32_t bufsize, const std::uint32_t* sequence,
                  int seqSize, std::uint32_t chipRev) {
  const char* name = regions_check_name(f);
  if (buffer == nullptr) return 0;
  if (!ILT_Header_CompareSignature(buffer, bufsize)) {
    TCLILogMessage(kLog, "%s: ILT signature not match!", name);
    return ILT_RESULT_NOT_ILT;
  }
  if (!ILT_Header_IsTableVersionMatched(buffer, bufsize, kMaxTableVersion)) {
    TCLILogMessage(kLog, "%s: ILT table version not match!", name);
    return ILT_RESULT_TABLE_VERSION;
  }
  if (!zv::optrom::ilt_table_fits(buffer, bufsize)) {
    TCLILogMessage(kLog, "%s: ILT table does not fit the image!", name);
    return ILT_RESULT_NOT_ILT;
  }
  log_header(name, buffer, bufsize);
  // Feeds the log line at the end; the result is 0 whatever the count.
  int matched = 0;
  const std::uint16_t entries = ILT_Header_GetNumOfRegionEntries(buffer, bufsize);
  // As in header_check, a K7X adapter with revision 0 is exempt, so its count stays 0.
  if (sequence != nullptr && (f != Family::K7X || static_cast<std::uint16_t>(chipRev) != 0)) {
    for (int s = 0; s < seqSize - 1; ++s) {
      const std::uint16_t region = static_cast<std::uint16_t>(sequence[s]);
      for (std::uint16_t i = 0; static_cast<int>(i) <= static_cast<int>(entries) - 2; ++i) {
        const ILT_Region_t* r = ILT_Region_GetRegionByIndex(buffer, bufsize, i);
        if (r != nullptr && r->regionType == region) {
          ++matched;
          // A sequence slot counts once, however many entries the table has for its type.
          break;
        }
      }
    }
  }
  TCLILogMessage(kLog, "%s: numberOfMatchedRegion=%d, max seq size=%d", name, matched, seqSize - 1);
  return 0;
}

// Clears all slots before filling them, so a slot without a type reads 0, and a list shorter than
// the types is cut without overrun. The result is the slot count: 14 slots with 12 types give 14,
// with slots 12 and 13 at 0. A null list or no slots gives 0, and the caller's loop then does
// nothing.
int init_list(const char* name, std::uint32_t* list, int slots, const std::uint32_t* types, int count) {
  if (list == nullptr || slots <= 0) return 0;
  for (int i = 0; i < slots; ++i) list[i] = 0;
  for (int i = 0; i < count && i < slots; ++i) list[i] = types[i];
  for (int i = 0; i < slots; ++i) TCLILogMessage(kLog, "%s: slot %d region 0x%x", name, i, list[i]);
  return slots;
}

}  // namespace

namespace zv::optrom {

bool ilt_table_fits(const std::uint8_t* buffer, std::uint32_t bufsize) {
  // The order counts: table_end builds its view from buffer and bufsize and reads behind the
  // header, so pointer, size and signature come before it.
  if (buffer == nullptr || bufsize < kHeader || !ILT_Header_CompareSignature(buffer, bufsize) ||
      table_end(buffer, bufsize) == 0)
    return false;
  // The table's own length says how much of it is copied to the update
  // buffer and written behind boot code: it must take in the entries and the
  // time stamp, and stay inside the file.
  const std::size_t length = ILT_Header_GetTableLength(buffer, bufsize);
  // One slot more than the entry count: a table with 5 entries must declare at least 6 slots of
  // length.
  const std::size_t stamped = std::size_t{kSlot} * (std::size_t{ILT_Header_GetNumOfRegionEntries(buffer, bufsize)} + 1);
  return length >= stamped && length <= bufsize;
}

// To be called after ilt_table_fits, since it looks up every card list.
bool ilt_beyond_counters(const std::uint8_t* buffer, std::uint32_t bufsize) {
  // A count of 256 is still allowed because its region indices end at 254.
  if (ILT_Header_GetNumOfRegionEntries(buffer, bufsize) > 256) return true;
  const std::uint16_t lists = ILT_CardType_Header_GetNumOfCardTypeList(buffer, bufsize);
  if (lists > 255) return true;
  for (std::uint16_t i = 0; i < lists; ++i) {
    const ILT_CardTypeList_t* l = ILT_CardTypeList_GetCardTypeListByIndex(buffer, bufsize, i);
    if (l != nullptr && l->noEntriesInList > 255) return true;
  }
  return false;
}

// Both outputs are set even when the result is false, so a caller must look at the result before
// it uses them as a range of the image.
bool ilt_component(std::uint32_t bufsize, const ILT_Region_t& region, std::uint32_t& offset, std::uint32_t& size) {
  offset = HLPR_GetDoubleWord(region.offsetLo, region.offsetHi);
  size = HLPR_GetDoubleWord(region.sizeLo, region.sizeHi);
  return zv::in_bounds(bufsize, offset, size);
}

}  // namespace zv::optrom

extern "C" {

int ILT_Header_CompareSignature(const std::uint8_t* buffer, std::uint32_t bufsize) {
  if (buffer == nullptr || bufsize < 4) return 0;
  return std::memcmp(buffer, ILT_HEADER, 4) == 0 || std::memcmp(buffer, ILT_HEADER_V2, 4) == 0;
}

// A constant for the log: the buffer is not read, and null does no harm.
std::uint32_t ILT_Header_GetImageHeaderSize(const std::uint8_t*) { return kHeader; }
// This getter and the three after it read 16-bit little-endian fields at offsets 4, 6, 8 and 10. A
// null or short buffer gives 0 in each, which a caller cannot tell from a stored 0.
std::uint16_t ILT_Header_GetTableVersion(const std::uint8_t* buffer, std::uint32_t bufsize) {
  return header_word(buffer, bufsize, 4);
}
std::uint16_t ILT_Header_GetTableLength(const std::uint8_t* buffer, std::uint32_t bufsize) {
  return header_word(buffer, bufsize, 6);
}
std::uint16_t ILT_Header_GetTableCheckSum(const std::uint8_t* buffer, std::uint32_t bufsize) {
  return header_word(buffer, bufsize, 8);
}
// Counts one slot more than there are regions: with 5, the regions have indices 0 to 3.
std::uint16_t ILT_Header_GetNumOfRegionEntries(const std::uint8_t* buffer, std::uint32_t bufsize) {
  return header_word(buffer, bufsize, 10);
}

// The maximum is inclusive and there is no lower limit, so older tables pass. A buffer too short
// for a header reads as version 0 and matches, which is why size and signature are tested
// separately.
int ILT_Header_IsTableVersionMatched(const std::uint8_t* buffer, std::uint32_t bufsize, std::uint32_t maximum) {
  return ILT_Header_GetTableVersion(buffer, bufsize) <= static_cast<std::uint16_t>(maximum);
}

// out must take 12 bytes: three byte values give at most "255.255.255", 11 characters and the
// terminator. A null or short buffer yields "00.00.00".
char* ILT_Header_GetImageVersion(const std::uint8_t* buffer, std::uint32_t bufsize, char* out) {
  if (out == nullptr) return out;
  const bool ok = buffer != nullptr && bufsize >= kHeader;
  std::snprintf(out, 12, "%02d.%02d.%02d", ok ? buffer[13] : 0, ok ? buffer[14] : 0, ok ? buffer[15] : 0);
  return out;
}

int ILT_Header_GetImageVersionNoSeparator(const std::uint8_t* buffer, std::uint32_t bufsize, char* out) {
  if (out == nullptr) return 0;
  const bool ok = buffer != nullptr && bufsize >= kHeader;
  char text[16];
  std::snprintf(text, sizeof text, "%02d%02d%02d", ok ? buffer[13] : 0, ok ? buffer[14] : 0, ok ? buffer[15] : 0);
  // Copies the digits without a terminator, so a caller that wants a string needs zeros behind
  // them already. Bytes 2, 1 and 17 give "020117"; a value of 100 or more takes three digits, so
  // up to 9 bytes are written.
  std::memcpy(out, text, std::strlen(text));
  return 0;
}

// Returns a pointer into the image, not a copy, so it is valid only as long as the buffer is. Null
// means an index outside 0 to entries - 2 or a slot that reaches past the image; callers must test
// for it.
const ILT_Region_t* ILT_Region_GetRegionByIndex(const std::uint8_t* buffer, std::uint32_t bufsize, int index) {
  const int entries = ILT_Header_GetNumOfRegionEntries(buffer, bufsize);
  if (buffer == nullptr || index < 0 || index > entries - 2) {
    TCLILogMessage(kLog, "ILT_Region_GetRegionByIndex: invalid index %d", index);
    return nullptr;
  }
  const std::size_t at = kHeader + std::size_t{kSlot} * static_cast<std::size_t>(index);
  if (!zv::in_bounds(bufsize, at, kSlot)) return nullptr;
  return reinterpret_cast<const ILT_Region_t*>(buffer + at);
}

const ILT_Timestamp_t* ILT_Region_GetTimeStampEntry(const std::uint8_t* buffer, std::uint32_t bufsize) {
  if (buffer == nullptr) return nullptr;
  const std::size_t at = std::size_t{kSlot} * ILT_Header_GetNumOfRegionEntries(buffer, bufsize);
  // A count that is too small would put the stamp inside the header; with 0 entries the offset is
  // 0. Such a table has no stamp to return.
  if (at < kHeader || !zv::in_bounds(bufsize, at, sizeof(ILT_Timestamp_t))) return nullptr;
  return reinterpret_cast<const ILT_Timestamp_t*>(buffer + at);
}

// Copies a region's whole component or nothing: null arguments, a range outside the image and a
// component larger than outSize all give -1 before a byte is written. The number of bytes copied
// is not reported; it is the region's size field.
int GetSpecificImageComponentInBuffer(std::uint8_t* outBuffer, std::uint32_t outSize, const std::uint8_t* inBuffer,
                                      std::uint32_t inSize, const ILT_Region_t* region) {
  if (region == nullptr || outBuffer == nullptr || inBuffer == nullptr) return -1;
  std::uint32_t offset = 0, size = 0;
  if (!zv::optrom::ilt_component(inSize, *region, offset, size) || size > outSize) return -1;
  std::memcpy(outBuffer, inBuffer + offset, size);
  return 0;
}

// Joins two 16-bit halves: lo 0x5678 and hi 0x0012 give 0x00125678. The masks drop anything above
// 16 bits in either argument.
std::uint32_t HLPR_GetDoubleWord(std::uint32_t lo, std::uint32_t hi) {
  return (hi & 0xFFFF) * 65536u + (lo & 0xFFFF);
}

std::uint16_t HLPR_Sum16(const void* buffer, std::uint32_t count) {
  std::uint16_t sum = 0;
  const auto* b = static_cast<const std::uint8_t*>(buffer);
  for (std::uint32_t i = 0; b != nullptr && i < count; ++i)
    sum = static_cast<std::uint16_t>(sum + (b[2 * i] | (b[2 * i + 1] << 8)));
  TCLILogMessage(kLog, "HLPR_Sum16: sum 0x%x", sum);
  return 0;
}

std::uint16_t CalculateChksum(const void* buffer, std::uint32_t count) {
  return static_cast<std::uint16_t>(0u - HLPR_Sum16(buffer, count));
}

std::uint32_t HLPR_Sum32(const void* buffer, std::uint32_t count) {
  std::uint32_t sum = 0;
  const auto* b = static_cast<const std::uint8_t*>(buffer);
  for (std::uint32_t i = 0; b != nullptr && i < count; ++i) {
    std::uint32_t w = 0;
    // Copied rather than read through a cast pointer, since the buffer need not be aligned to 4
    // bytes. The word is taken in the host's byte order.
    std::memcpy(&w, b + 4 * std::size_t{i}, 4);
    sum += w;
  }
  TCLILogMessage(kLog, "HLPR_Sum32: sum 0x%x", sum);
  return 0;
}

// The seventh type depends on the chip revision: 0x74 for revision 0x54, 0x97 for the others. Only
// the low 16 bits are compared, so a value of 0x10054 also counts as 0x54.
int ILT_InitK7XRegionsToUpdate(std::uint32_t* list, int slots, std::uint32_t chipRev) {
  const std::uint32_t fw = static_cast<std::uint16_t>(chipRev) == 0x54 ? 0x74 : 0x97;
  const std::uint32_t types[] = {0x07, 0x4F, 0x2E, 0x70, 0x72, 0x73, fw, 0x81};
  return init_list("ILT_InitK7XRegionsToUpdate", list, slots, types, 8);
}

// The same 13 types for every chip revision; the parameter only keeps the signature in line with
// the K7X variant.
int ILT_InitBirchRegionsToUpdate(std::uint32_t* list, int slots, std::uint32_t) {
  static const std::uint32_t types[] = {0x07, 0x2E, 0xA2, 0x4F, 0x70, 0x72, 0x73, 0xA4, 0x01, 0x97, 0x81, 0x14, 0x16};
  return init_list("ILT_InitBirchRegionsToUpdate", list, slots, types, 13);
}

int ILT_InitCedarRegionsToUpdate(std::uint32_t* list, int slots, std::uint32_t) {
  static const std::uint32_t types[] = {0x2E, 0xA2, 0x4F, 0x70, 0x72, 0x73, 0xB1, 0xA3, 0x97, 0x81};
  return init_list("ILT_InitCedarRegionsToUpdate", list, slots, types, 10);
}

// Holds 12 types. A caller that offers more slots, as fill_list does with 14, gets zeros in the
// rest and must not take them for region types.
int ILT_InitDorritSecuredOnlineRegionsToUpdate(std::uint32_t* list, int slots, std::uint32_t) {
  static const std::uint32_t types[] = {0x9E, 0x07, 0xD3, 0xD1, 0x67, 0x01, 0x95, 0x96, 0x14, 0x16, 0xD4, 0xD6};
  return init_list("ILT_InitDorritSecuredOnlineRegionsToUpdate", list, slots, types, 12);
}

// This function and its three siblings below differ only in the family they hand to header_check,
// so a change to the checks there reaches all four.
int ValidateILTImageHeader(std::uint32_t subsysDeviceId, std::uint32_t subsysVendorId, const std::uint8_t* buffer,
                           std::uint32_t bufsize, std::uint32_t chipRev) {
  return header_check(Family::K7X, subsysDeviceId, subsysVendorId, buffer, bufsize, chipRev);
}
int ValidateBirchILTImageHeader(std::uint32_t subsysDeviceId, std::uint32_t subsysVendorId,
                                const std::uint8_t* buffer, std::uint32_t bufsize, std::uint32_t chipRev) {
  return header_check(Family::Birch, subsysDeviceId, subsysVendorId, buffer, bufsize, chipRev);
}
int ValidateCedarILTImageHeader(std::uint32_t subsysDeviceId, std::uint32_t subsysVendorId,
                                const std::uint8_t* buffer, std::uint32_t bufsize, std::uint32_t chipRev) {
  return header_check(Family::Cedar, subsysDeviceId, subsysVendorId, buffer, bufsize, chipRev);
}
int ValidateDorritILTImageHeader(std::uint32_t subsysDeviceId, std::uint32_t subsysVendorId,
                                 const std::uint8_t* buffer, std::uint32_t bufsize, std::uint32_t chipRev) {
  return header_check(Family::Dorrit, subsysDeviceId, subsysVendorId, buffer, bufsize, chipRev);
}

// As with the header checks, the four variants only choose the family; regions_check does the
// work.
int ValidateILTImageRegionsToUpdate(const std::uint8_t* buffer, std::uint32_t bufsize, const std::uint32_t* sequence,
                                    int seqSize, std::uint32_t chipRev) {
  return regions_check(Family::K7X, buffer, bufsize, sequence, seqSize, chipRev);
}
int ValidateBirchILTImageRegionsToUpdate(const std::uint8_t* buffer, std::uint32_t bufsize,
                                         const std::uint32_t* sequence, int seqSize, std::uint32_t chipRev) {
  return regions_check(Family::Birch, buffer, bufsize, sequence, seqSize, chipRev);
}
int ValidateCedarILTImageRegionsToUpdate(const std::uint8_t* buffer, std::uint32_t bufsize,
                                         const std::uint32_t* sequence, int seqSize, std::uint32_t chipRev) {
  return regions_check(Family::Cedar, buffer, bufsize, sequence, seqSize, chipRev);
}
int ValidateDorritILTImageRegionsToUpdate(const std::uint8_t* buffer, std::uint32_t bufsize,
                                          const std::uint32_t* sequence, int seqSize, std::uint32_t chipRev) {
  return regions_check(Family::Dorrit, buffer, bufsize, sequence, seqSize, chipRev);
}

// Compares the size that the table gives for a region with the room the adapter has for it. With
// sizeHi 2 and sizeLo 0 the component has 0x20000 bytes, too many for a regionSize of 0x10000; an
// equal size passes. A null buffer or a type the table does not carry gives 0, so 0 does not prove
// that the region is there.
int ValidateILTRegionLen(const std::uint8_t* buffer, std::uint32_t bufsize, std::uint32_t region,
                         std::uint32_t regionSize) {
  if (buffer == nullptr) return 0;
  const std::uint16_t entries = ILT_Header_GetNumOfRegionEntries(buffer, bufsize);
  for (std::uint16_t i = 0; static_cast<int>(i) <= static_cast<int>(entries) - 2; ++i) {
    const ILT_Region_t* r = ILT_Region_GetRegionByIndex(buffer, bufsize, i);
    if (r == nullptr) continue;
    if (r->regionType != region) continue;
    if (HLPR_GetDoubleWord(r->sizeLo, r->sizeHi) > regionSize) {
      TCLILogMessage(kLog, "ValidateILTRegionLen: Incorrect region size!!!");
      return ILT_RESULT_REGION_TOO_LARGE;
    }
    // The first entry of the type decides; later entries of the same type are not measured.
    return 0;
  }
  return 0;
}

// The date lies in the header: month at byte 16, day at 17, and a little-endian year at 18. With
// null versions it is only logged. The fields are left untouched when the header is refused.
int GetILTImageBuildDate(const std::uint8_t* buffer, std::uint32_t bufsize, MultibootVersions* versions) {
  if (buffer == nullptr || bufsize < kHeader || !ILT_Header_CompareSignature(buffer, bufsize)) {
    TCLILogMessage(kLog, "GetILTImageBuildDate: ILT signature not match!");
    return ILT_RESULT_NOT_ILT;
  }
  const std::uint16_t year = header_word(buffer, bufsize, 18);
  if (versions != nullptr) {
    versions->NewImageBuildMonth = buffer[16];
    versions->NewImageBuildDay = buffer[17];
    versions->NewImageBuildYear = year;
  }
  TCLILogMessage(kLog, "GetILTImageBuildDate: Flash Image Build Date: %02d/%02d/%02d", buffer[16], buffer[17], year);
  return 0;
}

// Copies the layout table into updatedbuffer and puts the current local time into the copy's stamp
// entry. Returns 1 when that was done and 0 when buffer is null or the table does not fit, in
// which case neither buffer is changed.
int UdpateTimeStamp(std::uint8_t* updatedbuffer, std::uint32_t updatedSize, std::uint8_t* buffer,
                    std::uint32_t bufsize) {
  if (buffer == nullptr) return 0;
  const std::uint16_t length = ILT_Header_GetTableLength(buffer, bufsize);
  // Offset of the stamp, computed as in ILT_Region_GetTimeStampEntry; the two must stay in step.
  const std::size_t stamp = std::size_t{kSlot} * ILT_Header_GetNumOfRegionEntries(buffer, bufsize);
  // The copy must hold the whole table, and the table its time-stamp entry.
  if (updatedbuffer == nullptr || bufsize < kHeader || length > bufsize || length > updatedSize || stamp < kHeader ||
      !zv::in_bounds(length, stamp, sizeof(ILT_Timestamp_t))) {
    TCLILogMessage(kLog, "UdpateTimeStamp: ILT table does not fit the image!");
    return 0;
  }
  // Clears the checksum field in the source before the copy is taken, so the copy starts with 0
  // there and not with the old value. The caller's image is changed by this.
  zv::write_le<std::uint16_t>({buffer, bufsize}, 8, 0);
  // memmove allows the two buffers to overlap.
  std::memmove(updatedbuffer, buffer, length);
  const std::time_t now = static_cast<std::time_t>(zv::wall_seconds());
  std::tm tm{};
  // Points into the copy, so the time stamp in the source buffer stays as it was.
  auto* ts = reinterpret_cast<ILT_Timestamp_t*>(updatedbuffer + stamp);
  // If the time cannot be converted, the copy keeps the stamp it came with, and the function still
  // goes on to return 1.
  if (localtime_r(&now, &tm) != nullptr) {
    // The C library counts months from 0 and years from 1900: tm_mon 0 and tm_year 124 are stored
    // as month 1 and year 2024.
    ts->dateMonth = static_cast<std::uint8_t>(tm.tm_mon + 1);
    ts->dateDay = static_cast<std::uint8_t>(tm.tm_mday);
    ts->dateYear = static_cast<std::uint16_t>(tm.tm_year + 1900);
    ts->timeHour = static_cast<std::uint8_t>(tm.tm_hour);
    ts->timeMin = static_cast<std::uint8_t>(tm.tm_min);
    ts->funSource = 0;
    ts->originatorID = 0x14;
  }
  zv::write_le<std::uint16_t>({buffer, bufsize}, 8, CalculateChksum(updatedbuffer, length / 2u));
  TCLILogMessage(kLog, "UdpateTimeStamp: %02d/%02d/%04d %02d:%02d", ts->dateMonth, ts->dateDay, ts->dateYear,
                 ts->timeHour, ts->timeMin);
  return 1;
}

// Only writes the stamp to the log. The result is 0 with or without a stamp, so it says nothing
// about whether one was found.
int GetImageTimeStampSized(const std::uint8_t* buffer, std::uint32_t bufsize) {
  const ILT_Timestamp_t* ts = ILT_Region_GetTimeStampEntry(buffer, bufsize);
  if (ts != nullptr)
    TCLILogMessage(kLog, "GetImageTimeStamp: %02d/%02d/%04d %02d:%02d", ts->dateMonth, ts->dateDay, ts->dateYear,
                   ts->timeHour, ts->timeMin);
  return 0;
}

// Exported; nothing in the system calls it. The header gives the entry
// count, and the stamp follows the entries.
ZV_EXPORT int GetImageTimeStamp(const std::uint8_t* buffer) {
  if (buffer == nullptr) return 0;
  const std::uint32_t entries = ILT_Header_GetNumOfRegionEntries(buffer, kHeader);
  // With no size passed in, the smallest size that still holds the stamp is derived from the entry
  // count. The caller's buffer must really hold the header and reach that far, since nothing here
  // can check it.
  return GetImageTimeStampSized(buffer, kSlot * entries + static_cast<std::uint32_t>(sizeof(ILT_Timestamp_t)));
}

}  // extern "C"
