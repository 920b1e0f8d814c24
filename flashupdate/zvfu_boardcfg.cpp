// The board-configuration text (item lines ID[0-bound]=value laid out as bit
// fields one after the other), its merge into the card's board-configuration
// region, and a port's boot settings from the card's parameter regions.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "zvfu_lib.h"

namespace zv::fu {
namespace {

// Turns an item text into a list of entries with byte and bit positions, then reads a card's
// region, patches those fields in memory and writes the region back. parseBoardConfigBuffer hands
// its list to merge_text, which both public merge calls share: an update must first match the
// card's identity, a replacement need not. Flash is written only after the items have merged
// without error and the checksum is in place. Separately, zvfuGetPortBootInfo reads parameter
// regions and decodes them without writing. Both paths reach the card's access functions through
// the index from zvfuLookupDevice.
constexpr std::uint32_t kBoardConfigRegion = 0x71;
constexpr std::uint32_t kIscsiParametersRegion = 0x65;
constexpr std::uint32_t kK7XFcoeNvram0 = 0x15;
constexpr std::uint32_t kK7XFcoeNvram1 = 0x17;

// The newline is left out because lines are already split at it. The carriage return counts, so a
// blank line of a CRLF text still reads as blank.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

bool starts_with(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// Identity items name the card a text is meant for. The merge does not write them into the region,
// but they still take up their bits in the layout, so the items after them keep their offsets.
bool is_identity(const DATFILE_ENTRY_T& e) {
  return starts_with(e.ID, "MAC_ADDRESS_") || starts_with(e.ID, "SUBVEND_SUBDEV_") || starts_with(e.ID, "DEVICE_ID_");
}

// Copies at most 63 characters, the record's room.
void copy_cut(char (&to)[64], std::string_view from) {
  const std::size_t n = std::min(from.size(), sizeof to - 1);
  std::memcpy(to, from.data(), n);
  to[n] = '\0';
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Bits of a field by the hexadecimal digits of its upper bound; false with
// the offending character.
bool count_bits(std::string_view hex, std::uint32_t& bits, char& bad) {
  bits = 0;
  // Each digit adds its run of low one bits: 1FF gives 1 + 4 + 4 = 9 and FFFF gives 16. A 0 or a
  // digit such as 5 is refused, while an empty string passes with 0 bits.
  for (char c : hex) {
    switch (c) {
      case '1': bits += 1; break;
      case '3': bits += 2; break;
      case '7': bits += 3; break;
      case 'F':
      case 'f': bits += 4; break;
      default: bad = c; return false;
    }
  }
  return true;
}

// Parses one item line into e; an empty message on success.
bool parse_item(std::string_view line, DATFILE_ENTRY_T& e, char (&why)[200]) {
  // The entry is filled step by step, so a refused line leaves it partly set; the caller then
  // drops the whole list.
  why[0] = '\0';
  // A terminated copy for the messages, since a string_view cannot be passed to %s.
  char item[64];
  copy_cut(item, line);
  const std::size_t open = line.find('[');
  if (open == std::string_view::npos) {
    std::snprintf(why, sizeof why, "parseBoardConfigBuffer() - missing '[' marker for item '%s'", item);
    return false;
  }
  if (open == 0) {
    std::snprintf(why, sizeof why, "parseBoardConfigBuffer() - missing missing ID");
    return false;
  }
  std::string_view id = line.substr(0, open);
  while (!id.empty() && is_space(id.back())) id.remove_suffix(1);
  if (id.empty()) {
    std::snprintf(why, sizeof why, "parseBoardConfigBuffer() - blank ID");
    return false;
  }
  copy_cut(e.ID, id);
  const std::size_t close = line.find(']', open + 1);
  if (close == std::string_view::npos) {
    std::snprintf(why, sizeof why, "parseBoardConfigBuffer() - missing ']' marker for item '%s'", e.ID);
    return false;
  }
  const std::string_view range = line.substr(open + 1, close - open - 1);
  copy_cut(e.range, range);
  // substr clamps to the length, so a range shorter than two characters compares unequal instead
  // of throwing.
  if (range.substr(0, 2) != "0-") {
    std::snprintf(why, sizeof why, "parseBoardConfigBuffer() - invalid range, expected 0-xxxxx for item '%s'", e.ID);
    return false;
  }
  std::string_view bound = range.substr(2);
  char digits[32];
  std::string_view hex;
  // A trailing h marks a hexadecimal bound and is dropped: 0-FFh leaves FF, which is 8 bits.
  if (!bound.empty() && (bound.back() == 'h' || bound.back() == 'H')) {
    hex = bound.substr(0, bound.size() - 1);
  } else {
    // A decimal bound counts by its hexadecimal digits: 255 is FF.
    std::uint64_t value = 0;
    // Reading stops at the first character that is no decimal digit. A bound without digits stays
    // 0, and count_bits then refuses that 0.
    for (char c : bound) {
      if (c < '0' || c > '9') break;
      value = value * 10 + static_cast<std::uint64_t>(c - '0');
      // Stopping once the value passes 48 bits keeps the next multiplication by ten from
      // overflowing 64 bits.
      if (value > 0xFFFFFFFFFFFFull) break;
    }
    const int n = std::snprintf(digits, sizeof digits, "%llX", static_cast<unsigned long long>(value));
    hex = std::string_view(digits, static_cast<std::size_t>(n));
  }
  char bad = '\0';
  if (!count_bits(hex, e.bits, bad)) {
    // bad is a single character without a terminator; the precision of 1 keeps the formatting from
    // reading past it.
    std::snprintf(why, sizeof why, "parseBoardConfigBuffer() - unexpected char in upper range [%1.1s] for item '%s'",
                  &bad, e.ID);
    return false;
  }
  // The search starts after the closing bracket, so an equals sign inside the ID or the range is
  // not taken for the separator.
  const std::size_t eq = line.find('=', close + 1);
  if (eq == std::string_view::npos) {
    std::snprintf(why, sizeof why, "parseBoardConfigBuffer() - missing '=' marker for item '%s'", e.ID);
    return false;
  }
  std::size_t i = eq + 1;
  while (i < line.size() && is_space(line[i])) ++i;
  // The 0x prefix is skipped only when a hexadecimal digit follows it. Otherwise the 0 itself is
  // read as the number.
  if (i + 1 < line.size() && line[i] == '0' && (line[i + 1] == 'x' || line[i + 1] == 'X') &&
      i + 2 < line.size() && hex_digit(line[i + 2]) >= 0)
    i += 2;
  if (i >= line.size() || hex_digit(line[i]) < 0) {
    std::snprintf(why, sizeof why, "parseBoardConfigBuffer() - missing VALUE for item '%s'", e.ID);
    return false;
  }
  // Only the low 32 bits are kept, as every field is at most that wide.
  std::uint32_t value = 0;
  // Text after the number is ignored, as reading stops at the first other character. With more
  // than eight digits the leading ones shift out: 123456789 leaves 0x23456789.
  for (; i < line.size() && hex_digit(line[i]) >= 0; ++i)
    value = (value << 4) | static_cast<std::uint32_t>(hex_digit(line[i]));
  e.value = value;
  return true;
}

}  // namespace

// Positions come from the order of the items alone: each one starts where the widths before it
// end. On success the caller owns *entries and releases it with std::free, even when the count is
// 0. On a memory or syntax error the outputs are null and 0; on a refused argument they are not
// touched.
ZVFU_STATUS parseBoardConfigBuffer(std::uint32_t bufSize, char* datBuf, DATFILE_ENTRY_T** entries,
                                   std::uint32_t* entryCount) {
  if (datBuf == nullptr || entries == nullptr || entryCount == nullptr || bufSize == 0)
    return ZVFU_STATUS_INVALID_PARAMETER;
  *entries = nullptr;
  *entryCount = 0;
  // The last byte of the buffer is overwritten, so bufSize must include room for a terminator or
  // the final character is lost.
  datBuf[bufSize - 1] = '\0';
  // The text ends at its terminator, wherever that is.
  const std::string_view text(datBuf, std::strlen(datBuf));
  // One more than the number of newlines is an upper bound on the items, since blank and comment
  // lines take no entry. list[count] therefore stays inside the allocation.
  std::size_t lines = 1;
  for (char c : text) lines += c == '\n';
  auto* list = static_cast<DATFILE_ENTRY_T*>(zvfuZMalloc(sizeof(DATFILE_ENTRY_T) * lines));
  if (list == nullptr) {
    zvfuLogMessage(3, "parseBoardConfigBuffer() - no memory for %zu items", lines);
    return ZVFU_STATUS_MALLOC_ERROR;
  }
  std::uint32_t count = 0;
  std::uint32_t byteOffset = 0;
  std::uint32_t bitOffset = 0;
  std::size_t start = 0;
  // The <= lets the empty piece after a final newline through once, and it is skipped as blank.
  // When no newline is left, start becomes size + 1 and the loop ends.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    std::size_t first = 0;
    while (first < line.size() && (is_space(line[first]))) ++first;
    // A semicolon as the first visible character makes the line a comment. Skipped lines do not
    // move the layout.
    if (first == line.size() || line[first] == ';') continue;
    DATFILE_ENTRY_T& e = list[count];
    char why[200];
    // One bad line refuses the whole text, because the offsets of the items after it depend on its
    // width.
    if (!parse_item(line, e, why)) {
      zvfuLogMessage(3, "%s", why);
      std::free(list);
      return ZVFU_STATUS_VALIDATE_FLASH_IMAGE;
    }
    e.byteOffset = byteOffset;
    e.bitOffset = bitOffset;
    // Whole bytes and leftover bits advance separately. After an 8-bit item at byte 0, two 4-bit
    // items land in byte 1 at bits 0 and 4; the second fills that byte, so the next item starts at
    // byte 2, bit 0.
    byteOffset += e.bits / 8;
    bitOffset += e.bits % 8;
    if (bitOffset > 7) {
      ++byteOffset;
      bitOffset = 0;
    }
    ++count;
  }
  *entries = list;
  *entryCount = count;
  return ZVFU_STATUS_SUCCESS;
}

// ---- Merging a text into the board-configuration region ---------------------------

namespace {

// Update checks the identity items and may write fields narrower than 32 bits. Replace checks no
// identity and accepts only 32-bit fields that start at bit 0.
enum class Merge { Update, Replace };

const char* name_of(Merge how) {
  return how == Merge::Update ? "zvfuUpdateBoardConfigData" : "zvfuReplaceBoardConfigData";
}

// Writes one item's value into the region; false when its field cannot be
// written there.
bool merge_item(const DATFILE_ENTRY_T& e, MutableBytes region, Merge how) {
  const std::size_t size = region.size();
  const std::size_t at = e.byteOffset;
  const bool whole = e.bitOffset == 0 && (e.bits == 32 || (how == Merge::Update && (e.bits == 16 || e.bits == 8)));
  if (whole) {
    const std::size_t n = e.bits / 8;
    // Testing at > size first keeps size - at from wrapping round to a huge number.
    if (at > size || size - at < n) return false;
    // The lowest byte goes first: 0x12345678 is stored as 78 56 34 12.
    for (std::size_t i = 0; i < n; ++i) region[at + i] = static_cast<std::uint8_t>(e.value >> (8 * i));
    return true;
  }
  // An update also takes fields of 1 to 4 bits that lie within one byte; other widths, such as 5
  // or 12, fall through to the refusal.
  if (how == Merge::Update && e.bits >= 1 && e.bits <= 4 && e.bitOffset + e.bits <= 8 && at < size) {
    // The value keeps only its field's width, so the neighbouring bits stay.
    const std::uint8_t mask = static_cast<std::uint8_t>(((1u << e.bits) - 1) << e.bitOffset);
    // With 3 bits at bit 2 the mask is 0x1C, so a value of 5 sets 0x14 and the other five bits of
    // the byte are kept.
    const std::uint8_t bits = static_cast<std::uint8_t>((e.value << e.bitOffset) & mask);
    region[at] = static_cast<std::uint8_t>((region[at] & ~mask) | bits);
    return true;
  }
  return false;
}

void log_items(const DATFILE_ENTRY_T* items, std::uint32_t count) {
  zvfuLogMessage(1, "ID                            Range           Bits  ByteOffset  BitOffset  Value");
  zvfuLogMessage(1, "============================  ==============  ====  ==========  =========  ================");
  for (std::uint32_t i = 0; i < count; ++i) {
    const DATFILE_ENTRY_T& e = items[i];
    char offset[16];
    // The offset is formatted on its own first, so that its 0x prefix and digits are padded
    // together as one right-aligned column.
    std::snprintf(offset, sizeof offset, "0x%X", e.byteOffset);
    zvfuLogMessage(1, "%-28.28s  %-14.14s  %4u  %10s        0x%1X  %16X", e.ID, e.range, e.bits, offset, e.bitOffset,
                   e.value);
  }
}

// A text may list several cards: one matching subsystem item and one matching device item are
// enough, wherever they stand. If either kind is absent, the match fails.
bool identity_matches(const DATFILE_ENTRY_T* items, std::uint32_t count, std::uint32_t deviceID,
                      std::uint32_t subsysDeviceID, std::uint32_t subsysVendorID) {
  // The subsystem device ID fills the high half: 0x0123 with vendor 0x4567 gives 0x01234567.
  const std::uint32_t ssid = subsysDeviceID * 65536u + subsysVendorID;
  bool sub = false, dev = false;
  for (std::uint32_t i = 0; i < count && !(sub && dev); ++i) {
    const DATFILE_ENTRY_T& e = items[i];
    if (starts_with(e.ID, "SUBVEND_SUBDEV_")) {
      const bool match = e.value == ssid;
      zvfuLogMessage(1, "zvfuUpdateBoardConfigData() %s=0x%08X %s 0x%08X", e.ID, e.value, match ? "matches" : "differs from",
                     ssid);
      sub = sub || match;
    } else if (starts_with(e.ID, "DEVICE_ID_")) {
      const bool match = e.value == deviceID;
      zvfuLogMessage(1, "zvfuUpdateBoardConfigData() %s=0x%04X %s 0x%04X", e.ID, e.value, match ? "matches" : "differs from",
                     deviceID);
      dev = dev || match;
    }
  }
  return sub && dev;
}

// Works on a copy of the region in memory: parse, check, read, patch, sum, write. The single write
// comes last, so an error in an earlier step leaves the flash as it was. The parser puts a
// terminator into datBuf, so the caller's text must be writable.
ZVFU_STATUS merge_text(Merge how, void* portID, std::uint32_t deviceID, std::uint32_t subsysDeviceID,
                       std::uint32_t subsysVendorID, std::uint32_t bufSize, char* datBuf) {
  const char* who = name_of(how);
  if (portID == nullptr || datBuf == nullptr) return ZVFU_STATUS_INVALID_PARAMETER;
  const int dufIndex = zvfuLookupDevice(deviceID);
  if (dufIndex < 0) {
    zvfuLogMessage(3, "%s: deviceID %4.4x not found in ZVFU", who, deviceID);
    return ZVFU_STATUS_UNKNOWN_DEVICE;
  }
  DATFILE_ENTRY_T* items = nullptr;
  std::uint32_t count = 0;
  ZVFU_STATUS status = parseBoardConfigBuffer(bufSize, datBuf, &items, &count);
  if (status != ZVFU_STATUS_SUCCESS) {
    zvfuLogMessage(3, "%s() parseBoardConfigBuffer() failed with error %u", who, static_cast<unsigned>(status));
    return status;
  }
  if (count == 0) {
    zvfuLogMessage(3, "%s() no items in the text", who);
    std::free(items);
    return ZVFU_STATUS_VALIDATE_FLASH_IMAGE;
  }
  log_items(items, count);
  // The match is made before the region is read, so a text for another card is turned away before
  // any patching.
  if (how == Merge::Update && !identity_matches(items, count, deviceID, subsysDeviceID, subsysVendorID)) {
    zvfuLogMessage(3, "zvfuUpdateBoardConfigData() ssid/svid/deviceid match failed");
    std::free(items);
    return ZVFU_STATUS_INCORRECT_FLASH_IMAGE;
  }
  std::uint8_t* region = nullptr;
  std::uint32_t size = 0;
  status = zvfuMakeFlashRegionBuffer(portID, deviceID, kBoardConfigRegion, &size, &region);
  if (status == ZVFU_STATUS_SUCCESS) {
    // A device's table entry may have no read function, which counts as a failed read.
    const auto read = gDeviceUpdateFunctions[dufIndex].zvfuReadFlashRegion;
    status = read == nullptr ? ZVFU_STATUS_ERROR_READ_FLASH : read(portID, kBoardConfigRegion, size, region);
  }
  if (status != ZVFU_STATUS_SUCCESS) {
    zvfuLogMessage(3, "%s() zvfuReadFlashRegion( 0x71 ) failed with status=%u", who, static_cast<unsigned>(status));
    std::free(region);
    std::free(items);
    return status;
  }
  const MutableBytes bytes(region, size);
  std::optional<std::uint32_t> checksum_at;
  // The loop goes on after a refused item so that the later ones are tried and logged too. The
  // error status then blocks both the checksum and the write.
  for (std::uint32_t i = 0; i < count; ++i) {
    DATFILE_ENTRY_T& e = items[i];
    if (is_identity(e)) continue;
    // The checksum field is merged as 0, whatever the text gives, so that the sum below is taken
    // with the field cleared. If several items have this prefix, the last one's offset is used.
    if (starts_with(e.ID, "CHECKSUM")) {
      checksum_at = e.byteOffset;
      e.value = 0;
    }
    if (!merge_item(e, bytes, how)) {
      zvfuLogMessage(3, "%s: skip overwrite past end of region buffer", who);
      status = ZVFU_STATUS_VALIDATE_FLASH_IMAGE;
    }
  }
  if (!checksum_at) {
    zvfuLogMessage(3, "%s: CHECKSUM entry not found", who);
    status = ZVFU_STATUS_VALIDATE_FLASH_IMAGE;
  } else if (*checksum_at > size || size - *checksum_at < 4) {
    // Its sum would land outside the region.
    zvfuLogMessage(3, "%s: skip overwrite past end of region buffer", who);
    status = ZVFU_STATUS_VALIDATE_FLASH_IMAGE;
  } else if (status == ZVFU_STATUS_SUCCESS) {
    // The sum must follow the whole loop, as it covers the merged values. It is stored lowest byte
    // first, like the 32-bit items.
    const std::uint32_t sum = zvfuHLPR_Sum32(bytes, size / 4);
    for (int k = 0; k < 4; ++k) region[*checksum_at + k] = static_cast<std::uint8_t>(sum >> (8 * k));
  }
  if (status == ZVFU_STATUS_SUCCESS) {
    const auto write = gDeviceUpdateFunctions[dufIndex].zvfuWriteFlashRegion;
    status = write == nullptr ? ZVFU_STATUS_FAIL : write(portID, kBoardConfigRegion, size, region);
    if (status != ZVFU_STATUS_SUCCESS)
      zvfuLogMessage(3, "%s() zvfuWriteFlashRegion( 0x71 ) failed with status=%u", who, static_cast<unsigned>(status));
    else
      zvfuLogMessage(0, "%s() zvfuWriteFlashRegion( 0x71 ) done", who);
  }
  std::free(region);
  std::free(items);
  return status;
}

}  // namespace

ZVFU_STATUS zvfuUpdateBoardConfigData(void* portID, std::uint32_t deviceID, std::uint32_t subsysDeviceID,
                                      std::uint32_t subsysVendorID, std::uint32_t bufSize, char* datBuf) {
  return merge_text(Merge::Update, portID, deviceID, subsysDeviceID, subsysVendorID, bufSize, datBuf);
}

// Both subsystem IDs are passed as 0 because Replace does not compare them.
ZVFU_STATUS zvfuReplaceBoardConfigData(void* portID, std::uint32_t deviceID, std::uint32_t bufSize, char* datBuf) {
  return merge_text(Merge::Replace, portID, deviceID, 0, 0, bufSize, datBuf);
}

// ---- Port boot information --------------------------------------------------------------

namespace {

// One region of the card read whole into buf (allocated here, freed by the
// caller). The allocation's failure is told apart by alloc_failed.
ZVFU_STATUS read_region(void* portID, std::uint32_t deviceID, int dufIndex, std::uint32_t region, std::uint8_t*& buf,
                        std::uint32_t& size, bool& alloc_failed) {
  buf = nullptr;
  size = 0;
  ZVFU_STATUS status = zvfuMakeFlashRegionBuffer(portID, deviceID, region, &size, &buf);
  alloc_failed = status != ZVFU_STATUS_SUCCESS;
  if (alloc_failed) return status;
  const auto read = gDeviceUpdateFunctions[dufIndex].zvfuReadFlashRegion;
  // The buffer exists even when the read fails, so the caller has to free it in that case too.
  return read == nullptr ? ZVFU_STATUS_ERROR_READ_FLASH : read(portID, region, size, buf);
}

}  // namespace

// The output is zeroed once the port number is accepted, so a setting that could not be read stays
// 0. A refused port leaves the structure untouched.
ZVFU_STATUS zvfuGetPortBootInfo(void* portID, std::uint32_t deviceID, std::uint32_t physicalPort,
                                ZVFU_BOOTINFO_T* pBootInfo) {
  if (pBootInfo == nullptr) return ZVFU_STATUS_INVALID_PARAMETER;
  // A card has physical ports 0 to 3: another number is no port, refused
  // before any read rather than answered as a port (or, on a K7X card, as
  // port 1's boot-from-SAN setting).
  if (physicalPort > 3) {
    zvfuLogMessage(3, "zvfuGetPortBootInfo() -  physicalPort value out of range 0..3");
    return ZVFU_STATUS_INVALID_PARAMETER;
  }
  std::memset(pBootInfo, 0, sizeof *pBootInfo);
  const int dufIndex = zvfuLookupDevice(deviceID);
  if (dufIndex < 0) {
    zvfuLogMessage(3, "zvfuGetPortBootInfo: deviceID %4.4x not found in ZVFU", deviceID);
    return ZVFU_STATUS_UNKNOWN_DEVICE;
  }
  const bool k7x = zvfuIsK7XDevice(deviceID);
  if (!k7x && !zvfuIsBirchDevice(deviceID) && !zvfuIsCedarDevice(deviceID)) {
    zvfuLogMessage(3, "zvfuGetPortBootInfo: DeviceID HW not supported");
    return ZVFU_STATUS_UNKNOWN_DEVICE;
  }
  std::uint8_t* buf = nullptr;
  std::uint32_t size = 0;
  bool alloc_failed = false;
  ZVFU_STATUS status = read_region(portID, deviceID, dufIndex, kIscsiParametersRegion, buf, size, alloc_failed);
  if (alloc_failed) {
    zvfuLogMessage(3, "zvfuGetPortBootInfo: zvfuMakeFlashRegionBuffer(ISCSI_PARAMETERS) failed with error %u",
                   static_cast<unsigned>(status));
    return status;
  }
  if (status == ZVFU_STATUS_SUCCESS) {
    // The ports' blocks lie 0x400 bytes apart: port 2 is read at 0x3B0 + 0x800 = 0xBB0.
    const std::size_t at = 0x3B0 + 0x400 * std::size_t{physicalPort};
    // A region too short for the word is logged and leaves flags and mode at 0, but does not
    // change the status.
    if (at + 2 <= size) {
      pBootInfo->ISCSIFlags = static_cast<std::uint32_t>(buf[at] | (buf[at + 1] << 8));
      // The mode is the high byte of the flags word: bytes 02 03 give flags 0x0302 and mode 3.
      pBootInfo->ISCSIMode = buf[at + 1];
    } else {
      zvfuLogMessage(3, "zvfuGetPortBootInfo() - ISCSI_PARAMETERS of %u bytes holds no word for port %u", size,
                     physicalPort);
    }
    if (pBootInfo->ISCSIMode > 4) {
      zvfuLogMessage(3, "zvfuGetPortBootInfo() - invalid mode - pBootInfo->ISCSIFlags = 0x%4.4x",
                     pBootInfo->ISCSIFlags);
      // A mode above 4 is reported as 4 while ISCSIFlags keeps the raw word, so the two fields can
      // then disagree.
      pBootInfo->ISCSIMode = 4;
    }
  } else {
    zvfuLogMessage(3, "zvfuGetPortBootInfo: zvfuReadFlashRegion(ISCSI_PARAMETERS) failed with error %u",
                   static_cast<unsigned>(status));
  }
  std::free(buf);
  // Cards other than K7X have no further region to read, so the parameters read alone decides
  // their result.
  if (!k7x) return status;

  // The FCoE read does not make good a failed parameters read: its flags
  // were never read, and the caller hears the first failure.
  const ZVFU_STATUS parameters = status;
  const std::uint32_t nvram = physicalPort == 0 ? kK7XFcoeNvram0 : kK7XFcoeNvram1;
  status = read_region(portID, deviceID, dufIndex, nvram, buf, size, alloc_failed);
  if (alloc_failed) {
    zvfuLogMessage(3,
                   "zvfuGetPortBootInfo: zvfuMakeFlashRegionBuffer(SDM_OPT_ROM_REGION_K7X_FCOE_NVRAM_%u) failed with "
                   "error %u",
                   physicalPort == 0 ? 0u : 1u, static_cast<unsigned>(status));
    return status;
  }
  // The size test makes sure that both bytes of the word exist. A shorter region leaves
  // FCBFSEnabled at 0 without an error.
  if (status == ZVFU_STATUS_SUCCESS && size > 257) {
    const std::uint16_t host = static_cast<std::uint16_t>(buf[256] | (buf[257] << 8));
    zvfuLogMessage(0, "zvfuGetPortBootInfo: Port%u, hostParamBlock=%4.4X", physicalPort, host);
    // Only bit 3 counts: 0x000C sets the flag, 0x0004 does not.
    if (host & 0x0008) pBootInfo->FCBFSEnabled = 1;
  }
  std::free(buf);
  return parameters != ZVFU_STATUS_SUCCESS ? parameters : status;
}

}  // namespace zv::fu
