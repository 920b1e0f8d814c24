// The buffer-level VPD routines: tag checks, keyword lookup, the blank and
// checksum tests, keyword descriptions, the decoded record's missing-field
// append and the embedded flash package version. The image comes from the
// adapter's flash: no length in it is trusted.
#include <cstdio>
#include <cstring>

#include "zv/export.h"
#include "zvutil.h"

namespace {

// Statuses of a VPD whose content is wrong; the status table has no names for them.
constexpr SDMGT_STATUS SDMGT_VPD_CORRUPTED = 0x20000107;
constexpr SDMGT_STATUS SDMGT_VPD_BAD_CHECKSUM = 0x20000108;
constexpr std::uint8_t kStartTag = 0x82;
constexpr std::uint8_t kEndTag = 0x78;
constexpr std::uint8_t kReadOnlyTag = 0x90;
constexpr std::uint8_t kReadWriteTag = 0x91;
// A longer value is logged and passed over, so a value buffer of 32 bytes is enough for
// GetVpdFieldFromBuf.
constexpr std::uint8_t kLongestField = 31;
// The zvutil routines that search an image read up to this many bytes and take no length, so their
// buffer must hold at least 1024.
constexpr std::uint32_t kImageSize = 1024;

struct Description {
  const char* keyword;
  const char* text;
};

constexpr Description kDescriptions[] = {
    {"PN", "Part Number"},
    {"00", "Description"},
    {"CC", "Custom Card Identification"},
    {"EC", "Engineering Date Code"},
    {"SN", "Serial Number"},
    {"V0", "Misc. Information"},
    {"V2", "Manufacturing Date Code"},
    {"MN", "Manufacturing Id"},
    {"RV", "Checksum & Reserved"},
    {"V1", "EFI Driver Version"},
    {"V3", "Firmware Version"},
    {"V4", "BIOS Version"},
    {"V5", "FCode Version"},
    {"YA", "Asset Tag"},
    {"RW", "Remaining RW Data"},
    {"RM", "Flash Image Version"},
    {"FF", "Flash Image Version"},
    {"V9", "Flash Image Version"},
    {"FN", "FRU Number"},
    {"FC", "FC Code"},
};

// "VV" first, then "VA" to "VZ" without "VW".
constexpr const char* kPackageKeywords[] = {"VV", "VA", "VB", "VC", "VD", "VE", "VF", "VG", "VH", "VI",
                                            "VJ", "VK", "VL", "VM", "VN", "VO", "VP", "VQ", "VR", "VS",
                                            "VT", "VU", "VX", "VY", "VZ"};

// The package-version field: its keyword, value and offset, or false.
bool find_package_field(const std::uint8_t* buffer, char value[256], char keyword[3], std::uint32_t* offset,
                        int* index) {
  // The first keyword in list order whose value starts with FFV wins; a field with the right
  // keyword but another value does not stop the search.
  for (int k = 0; k < static_cast<int>(sizeof kPackageKeywords / sizeof *kPackageKeywords); ++k) {
    // Cleared for each try: a failed try can leave text behind, and a short value must be followed
    // by zeros where the callers read characters 3 to 10.
    std::memset(value, 0, 256);
    if (zvutil_isEmbeddedFlashVersionField(buffer, value, keyword, offset, kPackageKeywords[k]) != 0) {
      *index = k;
      return true;
    }
  }
  return false;
}

}  // namespace

// Accepts the tag at any place in the buffer, not just in the first byte. An empty buffer counts
// as corrupted.
ZV_API SDMGT_STATUS VerifyVpdStartTag(const std::uint8_t* buffer, std::uint32_t length) {
  if (buffer == nullptr) return SDMGT_VPD_CORRUPTED;
  return std::memchr(buffer, kStartTag, length) != nullptr ? SDMGT_NONE : SDMGT_VPD_CORRUPTED;
}

// Searches from the end, so position gets the index of the last 0x78 byte. On failure it is set to
// 0, which is a possible index too, so callers must go by the status.
ZV_API SDMGT_STATUS VerifyVpdEndTag(std::uint32_t length, std::uint32_t* position, const std::uint8_t* buffer) {
  if (position != nullptr) *position = 0;
  if (buffer == nullptr) return SDMGT_VPD_CORRUPTED;
  for (std::uint32_t i = length; i > 0; --i) {
    if (buffer[i - 1] == kEndTag) {
      if (position != nullptr) *position = i - 1;
      return SDMGT_NONE;
    }
  }
  return SDMGT_VPD_CORRUPTED;
}

// The bytes from the buffer's start through the checksum byte must add up to 0 modulo 256, so the
// buffer has to begin where the summed area begins. A null buffer is caught inside
// VerifyVpdEndTag, which must therefore run before the scan.
ZV_API SDMGT_STATUS VerifyVpdChecksum(const std::uint8_t* buffer, std::uint32_t length) {
  std::uint32_t end = 0;
  if (VerifyVpdEndTag(length, &end, buffer) != SDMGT_NONE) {
    SDfprintfND(__FILE__, __LINE__, 256, "verifyVpdChecksum: No end tag found\n");
    return SDMGT_VPD_CORRUPTED;
  }
  std::uint32_t rv = length;
  for (std::uint32_t i = 0; i + 1 < length; ++i) {
    if (buffer[i] == 'R' && buffer[i + 1] == 'V') {
      rv = i;
      break;
    }
  }
  // The sum reads up to rv + 3 (two letters, the length byte, the checksum byte), so at least four
  // bytes must remain. An rv equal to length means that no match was found.
  if (rv == length || length - rv < 4) {
    SDfprintfND(__FILE__, __LINE__, 256, "verifyVpdChecksum: no checksum tag found\n");
    return SDMGT_VPD_CORRUPTED;
  }
  std::uint8_t sum = 0;
  // If the bytes before the checksum add up to 0x13C, the 8-bit sum is 0x3C, and a checksum byte
  // of 0xC4 brings it to 0.
  for (std::uint32_t i = 0; i <= rv + 3; ++i) sum = static_cast<std::uint8_t>(sum + buffer[i]);
  if (sum != 0) {
    SDfprintfND(__FILE__, __LINE__, 256, "verifyVpdChecksum: checksum verification failed, chk_sum=0x%x \n", sum);
    return SDMGT_VPD_BAD_CHECKSUM;
  }
  return SDMGT_NONE;
}

// Blank means one value throughout, either 0xFF as in erased flash or 0x00. A null or empty buffer
// is reported as not blank.
ZV_API std::int32_t isBlankVpd(const std::uint8_t* buffer, std::uint32_t length) {
  SDfprintfND(__FILE__, __LINE__, 1024, "IsBlankVpd: Enter");
  std::int32_t blank = 0;
  if (buffer != nullptr && length > 0 && (buffer[0] == 0xFF || buffer[0] == 0x00)) {
    blank = 1;
    for (std::uint32_t i = 1; i < length; ++i) {
      if (buffer[i] != buffer[0]) {
        blank = 0;
        break;
      }
    }
  }
  SDfprintfND(__FILE__, __LINE__, 1024, "IsBlankVpd: Exit, bVpdIsBlank=%d\n", static_cast<int>(blank));
  return blank;
}

// Copies the field's text to value and sets offset to the first byte of the text, not of the
// keyword. The walk goes on after a match, so the last matching field wins. When nothing matches,
// value is left as it was and offset, if given, is 0.
ZV_API SDMGT_STATUS GetVpdFieldFromBuf(const std::uint8_t* buffer, std::uint32_t length, const char* keyword,
                                      char* value, std::uint32_t* offset) {
  if (offset != nullptr) *offset = 0;
  if (buffer == nullptr || keyword == nullptr || value == nullptr || keyword[0] == '\0') return SDMGT_UNKNOWN;
  if (VerifyVpdStartTag(buffer, length) != SDMGT_NONE) {
    SDfprintfND(__FILE__, __LINE__, 256, "GetVpdFieldFromBuf: No start tag found\n");
    return SDMGT_UNKNOWN;
  }
  std::uint32_t end = 0;
  if (VerifyVpdEndTag(length, &end, buffer) != SDMGT_NONE) {
    SDfprintfND(__FILE__, __LINE__, 256, "GetVpdFieldFromBuf: No end tag found\n");
    return SDMGT_UNKNOWN;
  }
  const char tag[3] = {keyword[0], keyword[1], '\0'};
  bool found = false;
  // Walk the resources and, inside the read-only and read-write areas, the
  // keyword fields by their lengths: two characters inside another field's
  // value are data, never a field of their own.
  std::uint32_t at = 0;
  while (at < length && buffer[at] != kEndTag) {
    const std::uint8_t resource = buffer[at];
    // A small resource is one tag byte with its data length in the low three bits. A 0x00 byte
    // thus moves the walk on by one.
    if ((resource & 0x80) == 0) {
      at += 1 + (resource & 0x07u);
      continue;
    }
    if (length - at < 3) break;
    // Low byte first: the bytes 0x90 0x10 0x01 announce 0x0110 = 272 bytes of data.
    const std::uint32_t size = buffer[at + 1] | static_cast<std::uint32_t>(buffer[at + 2]) << 8;
    const std::uint32_t begin = at + 3;
    // An area cut by the buffer's end ends there.
    const std::uint32_t end = size < length - begin ? begin + size : length;
    if (resource == kReadOnlyTag || resource == kReadWriteTag) {
      std::uint32_t i = begin;
      // i stays at or below end, because a field is stepped over only after its value was found to
      // fit; the unsigned subtraction therefore cannot wrap.
      while (end - i >= 3) {
        const std::uint8_t n = buffer[i + 2];
        // A value that would run past its area is no field, nor anything after it.
        if (end - (i + 3) < n) break;
        if (buffer[i] == static_cast<std::uint8_t>(tag[0]) && buffer[i + 1] == static_cast<std::uint8_t>(tag[1])) {
          if (n > kLongestField) {
            SDfprintfND(__FILE__, __LINE__, 256,
                        "** GetVpdFieldFromBuf Matched Tag, but length too long- Tag:%s, Length:0x%x\n", tag, n);
          } else {
            // Terminated: a later field of the same keyword replaces an
            // earlier one whole, never leaving its tail behind.
            std::memcpy(value, buffer + i + 3, n);
            value[n] = '\0';
            if (offset != nullptr) *offset = i + 3;
            found = true;
            char shown[kLongestField + 1] = {};
            std::memcpy(shown, buffer + i + 3, n);
            SDfprintfND(__FILE__, __LINE__, 1024, "** GetVpdFieldFromBuf- TagField:%s, Value:%s\n", tag, shown);
          }
        }
        i += 3 + n;
      }
    }
    // An area cut short has nothing after it. Past this test begin + size is at most length and
    // cannot overflow.
    if (size > length - begin) break;
    at = begin + size;
  }
  if (!found) {
    SDfprintfND(__FILE__, __LINE__, 4096, "GetVpdFieldFromBuf: Unable to Find VPD data! Field:%s\n", tag);
    return SDMGT_UNKNOWN;
  }
  SDfprintfND(__FILE__, __LINE__, 1024, "GetVpdFieldFromBuf: Exit, status=%d\n", 0);
  return SDMGT_NONE;
}

// Compares the first two characters and ignores the rest, so V3 and V3X give the same text. The
// result points to a constant string, which the caller must not free.
ZV_API const char* SDGetVPDFieldDescripton(const char* keyword) {
  if (keyword == nullptr || keyword[0] == '\0' || keyword[1] == '\0') return "UNKNOWN";
  for (const Description& d : kDescriptions)
    if (std::strncmp(keyword, d.keyword, 2) == 0) return d.text;
  return "UNKNOWN";
}

ZV_API std::int32_t zvutil_IsVPDTagAlreadyDiscovered(const VPD_V2* record, const char* keyword) {
  if (record == nullptr || keyword == nullptr) return 0;
  // Capped at VPD_V2_ENTRIES, so a wrong NumEntries cannot lead the loop past the array.
  const std::uint32_t n = record->NumEntries < VPD_V2_ENTRIES ? record->NumEntries : VPD_V2_ENTRIES;
  for (std::uint32_t i = 0; i < n; ++i)
    if (std::strncmp(record->Entries[i].Tag, keyword, 4) == 0) return 1;
  return 0;
}

// Adds the keyword's field from the raw image when the record lacks it. An entry already there is
// kept, and a full record or a failed lookup leaves the record as it was.
ZV_API void zvutil_ManualVpdSearchIfNeeded(VPD_V2* record, const std::uint8_t* buffer, const char* keyword) {
  if (record == nullptr || buffer == nullptr || keyword == nullptr || keyword[0] == '\0') return;
  const char tag[4] = {keyword[0], keyword[1], '\0', '\0'};
  if (zvutil_IsVPDTagAlreadyDiscovered(record, tag) != 0) return;
  if (record->NumEntries >= VPD_V2_ENTRIES) return;
  char value[256] = {};
  std::uint32_t offset = 0;
  if (GetVpdFieldFromBuf(buffer, kImageSize, tag, value, &offset) != SDMGT_NONE) return;
  VPD_V2_ENTRY& e = record->Entries[record->NumEntries];
  // Zeroed first: the field and description copies below stop one byte short of their arrays, so
  // both texts stay terminated.
  std::memset(&e, 0, sizeof e);
  std::memcpy(e.Tag, tag, 2);
  std::memcpy(e.FieldData, value, strnlen(value, sizeof e.FieldData - 1));
  const char* description = SDGetVPDFieldDescripton(tag);
  std::memcpy(e.Description, description, strnlen(description, sizeof e.Description - 1));
  SDfprintfND(__FILE__, __LINE__, 1024, "** Added Entry: Tag=%s; Field=%s\n", e.Tag, e.FieldData);
  ++record->NumEntries;
}

// Returns 1 for a match and 0 otherwise. value and offset may already be filled when the FFV test
// fails, so use them only after a result of 1.
ZV_API std::int32_t zvutil_isEmbeddedFlashVersionField(const std::uint8_t* buffer, char* value, char* keyword_out,
                                                      std::uint32_t* offset, const char* keyword) {
  if (buffer == nullptr || value == nullptr || keyword == nullptr) return 0;
  if (GetVpdFieldFromBuf(buffer, kImageSize, keyword, value, offset) != SDMGT_NONE) return 0;
  if (std::strncmp(value, "FFV", 3) != 0) return 0;
  if (keyword_out != nullptr) {
    keyword_out[0] = keyword[0];
    keyword_out[1] = keyword[1];
    keyword_out[2] = '\0';
  }
  return 1;
}

// Returns 0 when a version was found and 1 when not, the reverse of
// zvutil_isEmbeddedFlashVersionField.
ZV_API std::int32_t zvutil_GetVPDEmbeddedFlashPackageVersion(const std::uint8_t* buffer, char* version) {
  char value[256];
  char keyword[3] = {};
  std::uint32_t offset = 0;
  int index = 0;
  if (buffer == nullptr || version == nullptr || !find_package_field(buffer, value, keyword, &offset, &index)) {
    SDfprintfND(__FILE__, __LINE__, 1024, "Did NOT Find Embedded Flash Package Version\n");
    return 1;
  }
  // Takes the three pairs and leaves out characters 5 and 8: FFV12.34.56 becomes 123456.
  const char digits[7] = {value[3], value[4], value[6], value[7], value[9], value[10], '\0'};
  // Copies six characters and no terminator, so the caller must supply the end of the string.
  std::memcpy(version, digits, 6);
  SDfprintfND(__FILE__, __LINE__, 1024,
              "**Embedded Flash Package Version Found ThisOuterTag=%s, BeforeStr=%s, TrimStr=%s, VPDOffSet=0x%x, "
              "fieldIdx=%d\n",
              keyword, value, digits, offset, index);
  return 0;
}

// Leaves the image unchanged: a result of 0 says that a package field exists and that its new text
// was handed to the trace. version must hold six characters.
ZV_API std::int32_t zvutil_UpdateVPDEmbeddedFlashPackageVersion(const std::uint8_t* buffer, const char* version) {
  char value[256];
  char keyword[3] = {};
  std::uint32_t offset = 0;
  int index = 0;
  if (buffer == nullptr || version == nullptr || !find_package_field(buffer, value, keyword, &offset, &index)) {
    SDfprintfND(__FILE__, __LINE__, 1024, "Did NOT Find Embedded Flash Package Version\n");
    return 1;
  }
  // Only prepared: no caller writes it back.
  char update[12];
  // 123456 becomes FFV12.34.56, whose 11 characters and terminator fill the 12 bytes exactly.
  std::snprintf(update, sizeof update, "FFV%.2s.%.2s.%.2s", version, version + 2, version + 4);
  SDfprintfND(__FILE__, __LINE__, 1024,
              "**Embedded Flash Package Version Found ThisOuterTag=%s, BeforeStr=%s, TrimStr=%s, VPDOffSet=0x%x, "
              "fieldIdx=%d\n",
              keyword, value, update, offset, index);
  return 0;
}
