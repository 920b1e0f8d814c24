// The image layout table at the start of a multi-image flash file: readers,
// the structural, adapter and chip checks, the sums, the flash layout table
// locator and the time stamp of a table written to a card.
#include <cstring>
#include <ctime>

#include "zv/clock.h"
#include "zvfu_lib.h"

namespace zv::fu {
namespace {

// Bounds-checked read that the table readers below build on. It copies the bytes out, so a record
// may start at an unaligned offset, and gives nullopt when the record does not fit completely.
template <typename T>
std::optional<T> read_record(Bytes buf, std::size_t off) {
  // The offset is compared first so that the subtraction cannot wrap. With 100 bytes, an offset of
  // 96 leaves 4, too few for an 8-byte record.
  if (off > buf.size() || buf.size() - off < sizeof(T)) return std::nullopt;
  T t;
  std::memcpy(&t, buf.data() + off, sizeof t);
  return t;
}

// Fields beyond the end of a short buffer read as zero, so the getters below give 0 for an empty
// buffer instead of failing.
ILT_Header_t header_of(Bytes buffer) {
  ILT_Header_t h{};
  if (!buffer.empty()) std::memcpy(&h, buffer.data(), std::min(sizeof h, buffer.size()));
  return h;
}

// Offset of the first card type list. The header is slot 0 and is counted in numOfEntries: with 3
// entries the regions are slots 1 and 2, the time stamp is slot 3 and the card type header starts
// at slot 4, with the lists right behind it. The result is not checked against the buffer;
// read_record does that.
std::size_t card_lists_start(Bytes buffer) {
  return kIltSlot * (std::size_t{header_of(buffer).numOfEntries} + 1) + sizeof(ILT_CardType_Header_t);
}

}  // namespace

// Accepts either of two signatures and returns 1 or 0. A buffer shorter than four bytes counts as
// no match.
int zvfuILT_Header_CompareSignature(Bytes buffer) {
  if (buffer.size() < 4) return 0;
  return std::memcmp(buffer.data(), "ZFIM", 4) == 0 || std::memcmp(buffer.data(), "ZILT", 4) == 0;
}

std::uint32_t zvfuILT_Header_GetImageHeaderSize(Bytes) { return sizeof(ILT_Header_t); }
std::uint16_t zvfuILT_Header_GetTableVersion(Bytes buffer) { return header_of(buffer).tableVersion; }
std::uint16_t zvfuILT_Header_GetTableLength(Bytes buffer) { return header_of(buffer).tableLength; }
std::uint16_t zvfuILT_Header_GetTableCheckSum(Bytes buffer) { return header_of(buffer).tableChecksum; }
// One more than the number of regions, because the header counts itself.
std::uint16_t zvfuILT_Header_GetNumOfRegionEntries(Bytes buffer) { return header_of(buffer).numOfEntries; }

// Writes into the caller's buffer and returns its start, or null for an empty one. Version parts
// 7, 10 and 4 become "07.10.04"; a buffer that is too small gets a cut but terminated text.
char* zvfuILT_Header_GetImageVersion(Bytes buffer, std::span<char> pImageVer) {
  if (pImageVer.empty()) return nullptr;
  const ILT_Header_t h = header_of(buffer);
  std::snprintf(pImageVer.data(), pImageVer.size(), "%02d.%02d.%02d", h.imageVersion[0], h.imageVersion[1],
                h.imageVersion[2]);
  return pImageVer.data();
}

// Parts 7, 10 and 4 become "071004". No terminator is written, so the caller must supply one
// before using the result as a string; a shorter buffer receives just the leading digits.
int zvfuILT_Header_GetImageVersionNoSeparator(Bytes buffer, std::span<char> pImageVer) {
  const ILT_Header_t h = header_of(buffer);
  char text[16];
  const int n = std::snprintf(text, sizeof text, "%02d%02d%02d", h.imageVersion[0], h.imageVersion[1],
                              h.imageVersion[2]);
  if (!pImageVer.empty()) std::memcpy(pImageVer.data(), text, std::min(pImageVer.size(), static_cast<std::size_t>(n)));
  return 0;
}

// Index 0 is slot 1, the first after the header. A valid index can still give nullopt if the
// buffer ends before that slot.
std::optional<ILT_Region_t> zvfuILT_Region_GetRegionByIndex(Bytes buffer, int index) {
  // Signed arithmetic, so a count of 0 gives -1 and the test below refuses every index instead of
  // wrapping to a huge limit.
  const int regions = static_cast<int>(header_of(buffer).numOfEntries) - 1;
  if (index < 0 || index >= regions) {
    zvfuLogMessage(0, "zvfuILT_Region_GetRegionByIndex: invalid index %d", index);
    return std::nullopt;
  }
  return read_record<ILT_Region_t>(buffer, kIltSlot * (static_cast<std::size_t>(index) + 1));
}

std::optional<ILT_Timestamp_t> zvfuILT_Region_GetTimeStampEntry(Bytes buffer) {
  return read_record<ILT_Timestamp_t>(buffer, kIltSlot * std::size_t{header_of(buffer).numOfEntries});
}

std::optional<ILT_CardType_Header_t> zvfuILT_CardType_Header_GetCardListHeader(Bytes buffer) {
  return read_record<ILT_CardType_Header_t>(buffer, kIltSlot * (std::size_t{header_of(buffer).numOfEntries} + 1));
}

// A card type header outside the buffer counts as no lists.
std::uint16_t zvfuILT_CardType_Header_GetNumOfCardTypeList(Bytes buffer) {
  auto h = zvfuILT_CardType_Header_GetCardListHeader(buffer);
  return h ? h->noCardTypeList : 0;
}

// Lists differ in length, so their places cannot be computed from the index; the code walks from
// the first list, adding up sizes.
std::optional<ILT_CardTypeList_t> zvfuILT_CardTypeList_GetCardTypeListByIndex(Bytes buffer, int index) {
  if (index < 0) return std::nullopt;
  // The first list's place is known without the count.
  if (index > 0 && index >= zvfuILT_CardType_Header_GetNumOfCardTypeList(buffer)) return std::nullopt;
  std::size_t pos = card_lists_start(buffer);
  for (int i = 0;; ++i) {
    auto list = read_record<ILT_CardTypeList_t>(buffer, pos);
    // Ends the walk at the wanted list or at the first one that does not fit. Since pos grows on
    // each round, a damaged entry count cannot make the loop run forever.
    if (!list || i == index) return list;
    pos += sizeof(ILT_CardTypeList_t) + sizeof(ILT_CardTypeList_Entry_t) * list->noEntriesInList;
  }
}

// Checks that the slots, the card type header and the card lists lie inside the buffer, each part
// before it is read, and returns 1 or 0. Signature, table version and tableLength are left to the
// callers. A table with no card lists passes.
int zvfuILT_ValidateILTHeader(Bytes buffer) {
  if (buffer.data() == nullptr) return 0;
  const std::size_t buflen = buffer.size();
  if (buflen < kIltSlot) {
    zvfuLogMessage(1, "zvfuILT_ValidateILTHeader buffer is too small - no ILT_Header_t");
    return 0;
  }
  const std::size_t n = header_of(buffer).numOfEntries;
  // The count is limited before it is used in the size calculations below.
  if (n > kIltMaxEntries) {
    zvfuLogMessage(1, "zvfuILT_ValidateILTHeader invalid ILT Region count");
    return 0;
  }
  // This test and the next two each ask for one more part, in file order, so the log names the
  // first part that is missing.
  if (buflen < kIltSlot * n) {
    zvfuLogMessage(1, "zvfuILT_ValidateILTHeader buffer is too small - missing ILT_Region_t");
    return 0;
  }
  if (buflen < kIltSlot * n + kIltSlot) {
    zvfuLogMessage(1, "zvfuILT_ValidateILTHeader buffer is too small - no ILT_Timestamp_t");
    return 0;
  }
  if (buflen < kIltSlot * n + kIltSlot + sizeof(ILT_CardType_Header_t)) {
    zvfuLogMessage(1, "zvfuILT_ValidateILTHeader buffer is too small - no ILT_CardTypeHeader_t");
    return 0;
  }
  const std::uint16_t lists = zvfuILT_CardType_Header_GetNumOfCardTypeList(buffer);
  std::size_t pos = card_lists_start(buffer);
  for (std::uint16_t i = 0; i < lists; ++i) {
    auto list = read_record<ILT_CardTypeList_t>(buffer, pos);
    if (!list) {
      zvfuLogMessage(1, "zvfuILT_ValidateILTHeader buffer is too small - no ILT_CardTypeList_t header");
      return 0;
    }
    // The entry count decides how far pos jumps, so it is limited before it is used.
    if (list->noEntriesInList > kIltMaxListEntries) {
      zvfuLogMessage(1, "zvfuILT_ValidateILTHeader invalid ILT Region count");
      return 0;
    }
    pos += sizeof(ILT_CardTypeList_t) + sizeof(ILT_CardTypeList_Entry_t) * list->noEntriesInList;
    // pos now points just past this list's entries. Being equal to buflen is fine: the last list
    // may end exactly at the end of the file.
    if (buflen < pos) {
      zvfuLogMessage(1, "zvfuILT_ValidateILTHeader buffer is too small - missing ILT_CardTypeList_Entry_t");
      return 0;
    }
  }
  return 1;
}

// Goes from signature to table version, structure, table length and finally the adapter match. The
// order matters: the region and card list readers run once the table is known to fit.
ZVFU_STATUS zvfuValidateILTImageHeader(std::uint32_t deviceID, std::uint32_t subsysDeviceId,
                                       std::uint32_t subsysVendorId, Bytes buffer) {
  if (buffer.data() == nullptr || buffer.size() < kIltSlot) {
    zvfuLogMessage(0, "zvfuValidateILTImageHeader: Image buffer too small");
    return ZVFU_STATUS_INCORRECT_FLASH_IMAGE;
  }
  if (!zvfuILT_Header_CompareSignature(buffer)) {
    zvfuLogMessage(0, "zvfuValidateILTImageHeader: ILT signature not match!");
    return ZVFU_STATUS_ILT_SIGNATURE_MISMATCH;
  }
  const ILT_Header_t h = header_of(buffer);
  if (h.tableVersion != 1 && h.tableVersion != 2) {
    zvfuLogMessage(0, "zvfuValidateILTImageHeader: Unsupported ILT tableVersion=0x%hx", h.tableVersion);
    return ZVFU_STATUS_CORRUPT_ILT;
  }
  // The table is read only once it is known to fit the file.
  if (!zvfuILT_ValidateILTHeader(buffer)) return ZVFU_STATUS_INCORRECT_FLASH_IMAGE;
  zvfuLogMessage(0, "zvfuValidateILTImageHeader: HeaderSize=%u TableVersion=%u TableLength=%u TableCheckSum=0x%04x",
                 zvfuILT_Header_GetImageHeaderSize(buffer), h.tableVersion, h.tableLength, h.tableChecksum);
  // The length says how much of the file is the table: the copy an update
  // stamps and appends after the boot code. One that leaves out the header,
  // the entries or the time stamp, or runs past the file, would have the
  // update write from a table that is not there.
  if (h.tableLength < kIltSlot * (std::size_t{h.numOfEntries} + 1) || h.tableLength > buffer.size()) {
    zvfuLogMessage(0,
                   "zvfuValidateILTImageHeader: ILT tableLength=%u does not hold its %u entries in a file of %zu "
                   "bytes",
                   h.tableLength, h.numOfEntries, buffer.size());
    return ZVFU_STATUS_CORRUPT_ILT;
  }
  // Writes the region types to the log and decides nothing. The bound leaves out the header's own
  // entry and gives no rounds when the count is 0.
  for (int i = 0; i + 1 < h.numOfEntries; ++i) {
    auto r = zvfuILT_Region_GetRegionByIndex(buffer, i);
    if (r) zvfuLogMessage(0, "zvfuValidateILTImageHeader: Region[%d] RegionType=0x%02x", i, r->regionType);
  }
  // A stale table sum is reported, never refused.
  const std::uint16_t sum = zvfuHLPR_Sum16(buffer, h.tableLength / 2u);
  if (sum != 0) zvfuLogMessage(0, "zvfuValidateILTImageHeader: ILT Buffer Checksum is %u, instead of zero", sum);
  // A failure here returns at once, while the card type search below merely sets the status, so
  // that the image version is still logged.
  if (!zvfuILT_CardTypeList_SearchSignatureInDefaultCardList(buffer, deviceID, subsysDeviceId, subsysVendorId)) {
    zvfuLogMessage(0, "zvfuValidateILTImageHeader: No matching card type (Signature not OK)");
    return ZVFU_STATUS_INCORRECT_FLASH_IMAGE;
  }
  ZVFU_STATUS status = ZVFU_STATUS_SUCCESS;
  if (zvfuILT_CardTypeList_GetMyCardTypeFromCardList(buffer, deviceID, subsysDeviceId, subsysVendorId) == -1) {
    zvfuLogMessage(0, "zvfuValidateILTImageHeader: No matching card type!");
    status = ZVFU_STATUS_INCORRECT_FLASH_IMAGE;
  }
  char version[16];
  zvfuLogMessage(0, "Image version=%s", zvfuILT_Header_GetImageVersion(buffer, version));
  return status;
}

// Accepts the image if it has the firmware region type for this chip and, where regions carry a
// chip revision, at least one of them equals chipVersion.
ZVFU_STATUS zvfuValidateILTChipVersion(std::uint16_t chipVersion, Bytes buffer) {
  if (buffer.data() == nullptr || buffer.size() < kIltSlot) {
    zvfuLogMessage(0, "zvfuValidateILTChipVersion: Image buffer too small");
    return ZVFU_STATUS_INCORRECT_FLASH_IMAGE;
  }
  if (!zvfuILT_Header_CompareSignature(buffer)) {
    zvfuLogMessage(0, "zvfuValidateILTChipVersion: ILT signature not match!");
    return ZVFU_STATUS_ILT_SIGNATURE_MISMATCH;
  }
  if (!zvfuILT_ValidateILTHeader(buffer)) return ZVFU_STATUS_INCORRECT_FLASH_IMAGE;
  // Gathered over all regions independently: required means some region carries a non-zero
  // revision, named that one equals this chip, firmware that the expected region type occurs. The
  // region that names the chip need not be the firmware region.
  bool required = false, named = false, firmware = false;
  const int regions = static_cast<int>(header_of(buffer).numOfEntries) - 1;
  for (int i = 0; i < regions; ++i) {
    auto r = zvfuILT_Region_GetRegionByIndex(buffer, i);
    if (!r) break;
    zvfuLogMessage(0, "zvfuValidateILTChipVersion: Region Index=%d, RegionType=0x%02x, ILT Chip Revision=0x%02x", i,
                   r->regionType, r->chipRevision);
    if (r->chipRevision != 0) {
      required = true;
      if (r->chipRevision == chipVersion) named = true;
    }
    // Chip 0x54 needs a region of type 0x74, other non-zero chips one of type 0x97. Chip 0 matches
    // neither and is therefore refused in the end.
    if (chipVersion == 0x54 ? r->regionType == 0x74 : (chipVersion != 0 && r->regionType == 0x97)) firmware = true;
  }
  // For chip 0x58, a single 0x97 region with revision 0 passes, since nothing is required. The
  // same region with revision 0x50 sets required but not named, and the image is refused.
  if (!firmware || (required && !named)) {
    zvfuLogMessage(0, "zvfuValidateILTChipVersion: chipRevision 0x%02x not found in image", chipVersion);
    return ZVFU_STATUS_INCORRECT_CHIP_VERSION;
  }
  return ZVFU_STATUS_SUCCESS;
}

// Copies one region's bytes to the start of outBuffer, with offset and size joined from their
// 16-bit halves. Returns 0, or -1 with outBuffer untouched when the region is null or does not fit
// either buffer.
int zvfuGetSpecificImageComponentInBuffer(MutableBytes outBuffer, Bytes inBuffer, const ILT_Region_t* region) {
  if (region == nullptr) return -1;
  const std::size_t offset = zvfuHLPR_GetDoubleWord(region->offsetLo, region->offsetHi);
  const std::size_t size = zvfuHLPR_GetDoubleWord(region->sizeLo, region->sizeHi);
  // The offset is tested before it is subtracted. In an image of 1000 bytes, offset 900 leaves
  // 100, so a size of 200 is refused.
  if (offset > inBuffer.size() || size > inBuffer.size() - offset || size > outBuffer.size()) {
    zvfuLogMessage(3, "zvfuGetSpecificImageComponentInBuffer: component 0x%x (%zu bytes at %zu) outside the image",
                   region->regionType, size, offset);
    return -1;
  }
  // An empty component succeeds without a copy, as an empty span may hold a null pointer, which
  // memcpy must not get.
  if (size != 0) std::memcpy(outBuffer.data(), inBuffer.data() + offset, size);
  return 0;
}

// ---- Sums and helpers ---------------------------------------------------------------

std::uint16_t zvfuCalculateChksum(Bytes buf, std::uint32_t bytes) {
  // bytes counts 16-bit words, not bytes; callers pass half the byte length. It is capped by the
  // whole words in the buffer, so an odd last byte is left out.
  const std::size_t words = std::min<std::size_t>(bytes, buf.size() / 2);
  std::uint16_t sum = 0;
  // Words are put together low byte first, whatever the host's byte order, and the sum wraps at 16
  // bits.
  for (std::size_t i = 0; i < words; ++i)
    sum = static_cast<std::uint16_t>(sum + (buf[2 * i] | (buf[2 * i + 1] << 8)));
  zvfuLogMessage(0, "zvfuCalculateChksum: size=%zu sum=0x%04x", words, sum);
  return sum;
}

// Returns the negated sum, the value that brings the total to zero once stored in a checksum field
// that was zero. A sum of 0x1234 gives 0xEDCC, and the two add up to 0x10000, which is 0 in 16
// bits. size counts words.
std::uint16_t zvfuHLPR_Sum16(Bytes buf, std::uint32_t size) {
  const std::size_t words = std::min<std::size_t>(size, buf.size() / 2);
  std::uint16_t sum = 0;
  for (std::size_t i = 0; i < words; ++i)
    sum = static_cast<std::uint16_t>(sum + (buf[2 * i] | (buf[2 * i + 1] << 8)));
  const std::uint16_t result = static_cast<std::uint16_t>(0u - sum);
  zvfuLogMessage(0, "zvfuHLPR_Sum16: size=%zu sum=0x%04x result=0x%04x", words, sum, result);
  return result;
}

// The 32-bit counterpart: size counts four-byte words, which are read in the host's byte order.
// Words 1 and 2 sum to 3 and give 0xFFFFFFFD.
std::uint32_t zvfuHLPR_Sum32(Bytes buf, std::uint32_t size) {
  const std::size_t words = std::min<std::size_t>(size, buf.size() / 4);
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < words; ++i) {
    std::uint32_t w;
    std::memcpy(&w, buf.data() + 4 * i, 4);
    sum += w;
  }
  const std::uint32_t result = 0u - sum;
  zvfuLogMessage(0, "zvfuHLPR_Sum32: size=%zu sum=0x%08x result=0x%08x", words, sum, result);
  return result;
}

// hi is widened before the shift. lo 0x1000 and hi 0x3F give 0x3F1000.
std::uint32_t zvfuHLPR_GetDoubleWord(std::uint16_t lo, std::uint16_t hi) { return (std::uint32_t{hi} << 16) | lo; }
// Byte 0 is the lowest: for 0x11223344 it is 0x44, and byte 3 is 0x11.
std::uint8_t zvfuHLPR_GetByte0(std::uint32_t input) { return static_cast<std::uint8_t>(input); }
std::uint8_t zvfuHLPR_GetByte1(std::uint32_t input) { return static_cast<std::uint8_t>(input >> 8); }
std::uint8_t zvfuHLPR_GetByte2(std::uint32_t input) { return static_cast<std::uint8_t>(input >> 16); }
std::uint8_t zvfuHLPR_GetByte3(std::uint32_t input) { return static_cast<std::uint8_t>(input >> 24); }

// Reads the first byte as the highest: 12 34 56 78 in hex becomes 0x12345678. Fewer than four
// bytes give 0, the same as four zero bytes.
std::uint32_t zvfuHLPR_BEndian4(Bytes p) {
  if (p.size() < 4) return 0;
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// ---- Flash layout table locator --------------------------------------------------

int zvfuValidateFLTLocator(Bytes buffer) {
  // The size test comes first, so the signature compare and the sum below stay inside the buffer.
  if (buffer.size() < sizeof(FLT_Locator) || std::memcmp(buffer.data(), "ZFLT", 4) != 0) {
    zvfuLogMessage(0, "ValidateFLTLocator: Signature Match Failed!");
    return 0;
  }
  // The sum covers the whole locator with its checksum field, so a good locator comes to zero.
  if (zvfuCalculateChksum(buffer, sizeof(FLT_Locator) / 2) != 0) {
    zvfuLogMessage(0, "ValidateFLTLocator: Checksum Failed!");
    return 0;
  }
  zvfuLogMessage(0, "ValidateFLTLocator: FLTDS OK!");
  return 1;
}

// Differs from zvfuValidateFLTLocator in two ways: the signature must be followed by a zero byte,
// and one table address is refused even when signature and sum are right.
int zvfuValidateK7XFLTLocator(Bytes buffer) {
  if (buffer.size() < sizeof(FLT_Locator)) return 0;
  // The signature is read as a text, so the byte after it must end it.
  char text[sizeof(FLT_Locator) + 1] = {};
  // The array has one element more than the locator and starts zeroed, so the text is terminated
  // even if the locator holds no zero byte.
  std::memcpy(text, buffer.data(), sizeof(FLT_Locator));
  if (zvfustriscmp(text, "ZFLT") != 0) {
    zvfuLogMessage(0, "ValidateK7XFLTLocator: Signature Match Failed!");
    return 0;
  }
  if (zvfuCalculateChksum(buffer, sizeof(FLT_Locator) / 2) != 0) {
    zvfuLogMessage(0, "ValidateK7XFLTLocator: Checksum Failed!");
    return 0;
  }
  FLT_Locator loc;
  std::memcpy(&loc, buffer.data(), sizeof loc);
  if (zvfuHLPR_GetDoubleWord(loc.addr_l, loc.addr_h) == 0x3F1000) {
    zvfuLogMessage(0, "ValidateK7XFLTLocator: Invalid FLT offset!");
    return 0;
  }
  return 1;
}

// ---- Time stamp -------------------------------------------------------------------

int zvfuUdpateTimeStamp(MutableBytes updatedbuffer, Bytes buffer) {
  // Copies the table to updatedbuffer, stamps the copy and renews its checksum. Returns 1, or 0
  // before a byte of updatedbuffer is written.
  if (buffer.size() < kIltSlot) return 0;
  const ILT_Header_t h = header_of(buffer);
  const std::size_t length = h.tableLength;
  const std::size_t stamp_at = kIltSlot * std::size_t{h.numOfEntries};
  // The stamp goes after the header, inside the table the copy carries, and
  // both it and the copy stay inside the buffers.
  if (h.numOfEntries == 0 || length < stamp_at + sizeof(ILT_Timestamp_t) || length > buffer.size() ||
      length > updatedbuffer.size()) {
    zvfuLogMessage(3, "UdpateTimeStamp: table of %zu bytes does not fit", length);
    return 0;
  }
  constexpr std::size_t kChecksumAt = offsetof(ILT_Header_t, tableChecksum);
  // memmove allows the two buffers to overlap, so a table can also be stamped in place.
  std::memmove(updatedbuffer.data(), buffer.data(), length);
  // The old checksum must be cleared before the new sum is taken, or it would be counted in it.
  updatedbuffer[kChecksumAt] = 0;
  updatedbuffer[kChecksumAt + 1] = 0;
  ILT_Timestamp_t ts;
  std::memcpy(&ts, updatedbuffer.data() + stamp_at, sizeof ts);
  const std::time_t now = static_cast<std::time_t>(zv::wall_seconds());
  std::tm tm{};
  // If the conversion fails, the date and time copied from the image stay, while the two source
  // fields below are still set.
  if (localtime_r(&now, &tm) != nullptr) {
    // tm counts months from 0 and years from 1900: March 2024 arrives as 2 and 124 and is stored
    // as 3 and 2024.
    ts.dateMonth = static_cast<std::uint8_t>(tm.tm_mon + 1);
    ts.dateDay = static_cast<std::uint8_t>(tm.tm_mday);
    ts.dateYear = static_cast<std::uint16_t>(tm.tm_year + 1900);
    ts.timeHour = static_cast<std::uint8_t>(tm.tm_hour);
    ts.timeMin = static_cast<std::uint8_t>(tm.tm_min);
  }
  ts.funSource = 0;
  ts.originatorID = 4;
  std::memcpy(updatedbuffer.data() + stamp_at, &ts, sizeof ts);
  // Has to follow the stamp's copy into the buffer, because the sum covers those bytes too. It
  // spans tableLength, the same range zvfuValidateILTImageHeader sums, which is how that check
  // comes to zero.
  const std::uint16_t sum = zvfuHLPR_Sum16(updatedbuffer.first(length), static_cast<std::uint32_t>(length / 2));
  // Stored low byte first, as zvfuHLPR_Sum16 reads its words.
  updatedbuffer[kChecksumAt] = static_cast<std::uint8_t>(sum);
  updatedbuffer[kChecksumAt + 1] = static_cast<std::uint8_t>(sum >> 8);
  zvfuLogMessage(0, "UdpateTimeStamp: %02d/%02d/%04d %02d:%02d", ts.dateMonth, ts.dateDay, ts.dateYear, ts.timeHour,
                 ts.timeMin);
  return 1;
}

}  // namespace zv::fu
