// The area template parser. Templates are named by the operator: every
// count, width and offset is bounded before a byte of the area is touched.
#include "mfgcfg/areas/areaparser.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/templatetext.h"
#include "core/textfiles.h"
#include "core/utils.h"
#include "mfgcfg/mpi/template.h"
#include "zv/safefile.h"

namespace {

struct AreaParser {
  std::uint16_t strdatatype = 0;
  std::uint8_t fcarearesbuf[512] = {};
  int fcareasizeresbuf = 0;
  int fcareasizebbufused = 0;
};
AreaParser g_area;

constexpr int kMinLineLen = 11;
constexpr std::size_t kMaxLine = 255;
constexpr int kScratch = 512;
constexpr int kLine = 100;
// What a character field's size reads as when it overflows.
constexpr int kSizeOverflow = 0x7FFFFFFF;

struct Keyword {
  const char* text;
  std::uint16_t flag;
};
constexpr Keyword kFeature[] = {
    {FC_STR_CHECKSUM, FC_TYPE_CHECKSUM},
    {FC_STR_PERSONALITY_CONTROL, FC_TYPE_PERSONALITY_CTRL},
    {FC_STR_VENDOR_ID, FC_TYPE_VENDOR_ID},
    {FC_STR_DEVICE_ID, FC_TYPE_DEVICE_ID},
    {FC_STR_SIGNATURE, FC_TYPE_SIGNATURE_ID},
    {FC_STR_FILE_MINOR_VERSION, FC_TYPE_MINOR_VERSION},
    {FC_STR_FILE_UPDATE_VERSION, FC_TYPE_UPDATE_VERSION},
    {FC_STR_FILE_MAJOR_VERSION, FC_TYPE_MAJOR_VERSION},
    {FC_STR_FILE_SUBMINOR_VERSION, FC_TYPE_SUBMINOR_VERSION},
};
constexpr Keyword kUserInfo[] = {
    {UI_STR_CHECKSUM, UI_TYPE_CHECKSUM},
    {UI_STR_VENDOR_ID, UI_TYPE_VENDOR_ID},
    {UI_STR_DEVICE_ID, UI_TYPE_DEVICE_ID},
    {UI_STR_SIGNATURE, UI_TYPE_SIGNATURE_ID},
    {UI_STR_FILE_MINOR_VERSION, UI_TYPE_MINOR_VERSION},
    {UI_STR_FILE_MAJOR_VERSION, UI_TYPE_MAJOR_VERSION},
    {UI_STR_FILE_SUBMINOR_VERSION, UI_TYPE_SUBMINOR_VERSION},
};
constexpr Keyword kActive[] = {
    {AC_STR_SIGNATURE, AC_TYPE_SIGNATURE_ID},   {AC_STR_CHECKSUM, AC_TYPE_CHECKSUM},
    {AC_STR_CONFIG_BIT_MASK, AC_TYPE_CONFIG_BIT_MASK}, {AC_STR_PORT_NUMBER, AC_TYPE_PORT_NUMBER},
    {AC_STR_MAX_BANDWIDTH, AC_TYPE_MAX_BANDWIDTH}, {AC_STR_MIN_BANDWIDTH, AC_TYPE_MIN_BANDWIDTH},
    {AC_STR_NPAR_VLAN_TAG, AC_TYPE_NPAR_VLAN_TAG},
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

template <std::size_t N>
int classify(char* line, const Keyword (&table)[N]) {
  g_area.strdatatype = 0;
  if (line == nullptr) {
    g_area.strdatatype = FC_TYPE_UNKNOWN;
    return 0;
  }
  IgnoreFeatureCfgWhiteSpace(line);
  if (line[0] == ';' || std::strlen(line) < static_cast<std::size_t>(kMinLineLen)) {
    g_area.strdatatype = FC_TYPE_UNKNOWN;
    return 0;
  }
  for (const Keyword& k : table) {
    if (strnistr(line, k.text, 0) != nullptr) {
      g_area.strdatatype = k.flag;
      break;
    }
  }
  int at = GetFeatureCfgIndex(line, '[', 0);
  if (at < 0) return 0;
  ++at;
  while (is_blank(line[at])) ++at;
  g_area.strdatatype = static_cast<std::uint16_t>(g_area.strdatatype | (line[at] == '"' ? FC_TYPE_CHAR : FC_TYPE_NUM));
  return static_cast<std::int16_t>(at);
}

// hexToDec over [begin, end): white space skipped, any other character makes
// the value 0, the value taken modulo 2^32.
std::uint32_t hex_of(const char* begin, const char* end) {
  char text[kLine + 1];
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(end - begin), kLine);
  std::memcpy(text, begin, n);
  text[n] = '\0';
  return hexToDec(text);
}

std::uint32_t decimal_of(const char* begin, const char* end) {
  std::uint32_t v = 0;
  for (const char* p = begin; p < end && *p >= '0' && *p <= '9'; ++p) v = v * 10 + static_cast<std::uint32_t>(*p - '0');
  return v;
}

std::uint32_t le(const std::uint8_t* b, int count, int n) {
  std::uint32_t v = 0;
  for (int i = 0; i < n && i < count && i < 4; ++i) v |= std::uint32_t{b[i]} << (8 * i);
  return v;
}

bool birch_or_cedar(int chip) { return chip == 21 || chip == 24 || chip == 26; }
bool k7x(int chip) { return chip == 16 || chip == 17 || chip == 18; }

// One numeric field as the walk hands it to the builder.
struct AreaField {
  std::uint16_t type;
  int offset;           // where its bytes start
  std::uint8_t* bytes;  // packed bytes; the builder may rewrite them
  int count;            // packed bytes, a held partial byte included
};

void stamp(AreaField& f, std::uint16_t id) {
  for (int i = 0; i < f.count; ++i) f.bytes[i] = static_cast<std::uint8_t>(i == 0 ? id & 0xFF : id >> 8);
}

struct AreaWalk {
  const char* name = "";
  int (*classify)(char*) = nullptr;
  bool skip_chars = false;
  // 0 to go on, or the status that ends the build before the field is written.
  std::function<int(AreaField&)> on_numeric;
  // After a numeric field was written, with the offset reached.
  std::function<void(const AreaField&, int end)> written;
};

// The steps every area builder shares: measure the template, then lay each
// field over the area from offset 0. A field that would pass the area ends
// the build with 15 before anything of it is written.
int run(const AreaWalk& w, const char* path, std::uint8_t* area, int areaSize, int* length) {
  *length = 0;
  if (path == nullptr || area == nullptr || areaSize < 0) return 1;
  FILE* f = zvcore::open_text(path, zvcore::kLargestDataFile);
  if (f == nullptr) return 1;
  int rc = zvmpi::measure_file(f, areaSize);
  if (rc != 0) {
    std::fclose(f);
    return rc;
  }
  char line[kLine];
  std::uint8_t scratch[kScratch];
  std::uint8_t packed[sizeof g_area.fcarearesbuf];
  int offset = 0;
  std::uint8_t pending = 0;
  int pendingBits = 0;
  int records = 0;
  zvtemplate::LineCounter lines;
  zvtemplate::forget_refusal();
  while (rc == 0 && std::fgets(line, sizeof line, f) != nullptr) {
    const int line_no = lines.next(line);
    const int position = w.classify(line);
    const std::uint16_t type = g_area.strdatatype;
    if ((type & FC_TYPE_UNKNOWN) != 0) continue;
    if ((type & FC_TYPE_CHAR) != 0) {
      if (w.skip_chars) continue;
      int size = getFeatureCfgDataCharSize(line, position);
      if (size < 0 || size == kSizeOverflow) size = 0;
      if (size > kScratch || size > areaSize - offset) {
        TCLILogMessage(100, "%s: character field of %d bytes at %d does not fit the area (%d bytes)!", w.name, size,
                       offset, areaSize);
        zvtemplate::refuse_line(line_no, "a text field of %d bytes past the area's %d", size, areaSize);
        rc = 15;
        break;
      }
      if (!zvtemplate::char_field_taken(line, '"', size, line_no)) {
        rc = 15;
        break;
      }
      std::memset(scratch, 0, static_cast<std::size_t>(size));
      getFeatureCfgDataChar(line, size, scratch);
      std::memcpy(area + offset, scratch, static_cast<std::size_t>(size));
      offset += size;
      if (size > 0) ++records;
      continue;
    }
    if ((type & FC_TYPE_NUM) == 0) continue;
    const int width = getFeatureCfgDataNumSize(line, position);
    const int n = getFeatureCfgDataNumBufSize(line, width, pending, pendingBits);
    if (n == FC_ERROR_CODE) {
      TCLILogMessage(100, "%s: invalid data value in line: %s", w.name, line);
      zvtemplate::refuse_line(line_no, "no hexadecimal number that fits the field's %d bits", width);
      rc = 15;
      break;
    }
    // A field of no width (no "-", or a maximum of 0) writes nothing.
    getFeatureCfgDataNum(packed);
    const int used = getFeatureCfgDataNumBufUsed();
    const int whole = used > 0 ? n - 1 : n;
    if (whole > areaSize - offset) {
      TCLILogMessage(100, "%s: field at %d runs past the area (%d bytes)!", w.name, offset, areaSize);
      zvtemplate::refuse_line(line_no, "a field past the area's %d bytes", areaSize);
      rc = 15;
      break;
    }
    AreaField field{type, offset, packed, n};
    if (w.on_numeric) rc = w.on_numeric(field);
    if (rc != 0) break;
    std::memcpy(area + offset, packed, static_cast<std::size_t>(whole));
    offset += whole;
    // A field of no width carries nothing: a line of stray bytes that holds
    // a bracket is no field of the area.
    if (n > 0) ++records;
    if (w.written) w.written(field, offset);
    pending = used > 0 ? packed[n - 1] : 0;
    pendingBits = used;
  }
  if (rc == 0 && std::ferror(f) != 0) rc = 2;
  // A file of NULs, line ends or comments alone is as empty as one of no
  // bytes: there is nothing to build the area from.
  if (rc == 0 && records == 0) {
    TCLILogMessage(100, "%s: the file holds no field!", w.name);
    rc = 13;
  }
  std::fclose(f);
  *length = offset;
  return rc;
}

// The 32-bit seal: zero the word at `at`, sum the words that start below
// `limit` (bytes past the area count as 0), store the two's complement.
void seal32(std::uint8_t* area, int areaSize, int at, int limit) {
  std::memset(area + at, 0, 4);
  std::uint32_t sum = 0;
  for (int w = 0; w < limit; w += 4)
    for (int i = 0; i < 4 && w + i < areaSize; ++i) sum += std::uint32_t{area[w + i]} << (8 * i);
  const std::uint32_t seal = 0u - sum;
  for (int i = 0; i < 4; ++i) area[at + i] = static_cast<std::uint8_t>(seal >> (8 * i));
}

// The active and default configuration areas: records that each start at a
// signature, each sealed by a 16-bit checksum over everything before it.
int build_active(const char* name, SDMDevice* port, const char* path, std::uint8_t* area, int areaSize,
                 bool (*family)(int)) {
  if (port == nullptr) return 8;
  const int chip = CoreGetKXCType(port);
  std::uint8_t signature[4] = {};
  bool accepted = false;
  int checksumEnd = -1;
  bool badChecksum = false;
  // Each checksum field is sealed once: by the signature that starts the
  // next record, or at the end. A signature after the last checksum field
  // must not leave it to be sealed again over its own first seal.
  bool sealed = false;
  auto seal16 = [&]() {
    sealed = true;
    std::uint16_t sum = 0;
    for (int w = 0; w < checksumEnd; w += 2)
      for (int i = 0; i < 2 && w + i < areaSize; ++i) sum = static_cast<std::uint16_t>(sum + (area[w + i] << (8 * i)));
    const auto seal = static_cast<std::uint16_t>(0u - sum);
    area[checksumEnd - 2] = static_cast<std::uint8_t>(seal);
    area[checksumEnd - 1] = static_cast<std::uint8_t>(seal >> 8);
  };
  AreaWalk walk;
  walk.name = name;
  walk.classify = parseActiveCfgDataType;
  walk.on_numeric = [&](AreaField& f) -> int {
    if ((f.type & AC_TYPE_SIGNATURE_ID) != 0 && !accepted && family(chip) &&
        isBirchActiveConfigAreaSignature(le(f.bytes, f.count, 4)) != 0)
      accepted = true;
    for (int i = 0; i < f.count && f.offset + i < 4; ++i) signature[f.offset + i] = f.bytes[i];
    return 0;
  };
  walk.written = [&](const AreaField& f, int end) {
    if ((f.type & AC_TYPE_CHECKSUM) != 0) {
      // A checksum field of under two bytes would be sealed in front of it.
      if (end - f.offset < 2) badChecksum = true;
      checksumEnd = end;
      sealed = false;
    } else if ((f.type & AC_TYPE_SIGNATURE_ID) != 0 && checksumEnd >= 2 && !badChecksum && !sealed) {
      seal16();
    }
  };
  int length = 0;
  const int rc = run(walk, path, area, areaSize, &length);
  if (rc != 0) return rc;
  if (checksumEnd < 2 || badChecksum) {
    TCLILogMessage(100, "%s: the template has no checksum field!", name);
    return 15;
  }
  if (!sealed) seal16();
  if (!accepted && family(chip) && isBirchActiveConfigAreaSignature(le(signature, 4, 4)) != 0) accepted = true;
  if (!accepted) {
    TCLILogMessage(100, "%s: Incorrect file signature!", name);
    return 35;
  }
  return 0;
}

}  // namespace

extern "C" {

int isBirchFeatureCfgSignature(std::uint32_t value) { return value == kFeatureCfgSignature ? 1 : 0; }
int isBirchUserInfoAreaSignature(std::uint32_t value) { return value == kUserInfoSignature ? 1 : 0; }
int isBirchActiveConfigAreaSignature(std::uint32_t value) { return value == kActiveCfgSignature ? 1 : 0; }

int parseFeatureCfgDataType(char* line) { return classify(line, kFeature); }
int parseUserInfoDataType(char* line) { return classify(line, kUserInfo); }
int parseActiveCfgDataType(char* line) { return classify(line, kActive); }
int getFeatureCfgDataType(void) { return static_cast<std::int16_t>(g_area.strdatatype); }

int GetFeatureCfgIndex(const char* line, char character, int start) {
  if (line == nullptr || start < 0) return -1;
  const std::size_t n = std::strlen(line);
  if (static_cast<std::size_t>(start) >= n) return -1;
  const char* p = std::strchr(line + start, character);
  return p == nullptr ? -1 : static_cast<int>(p - line);
}

void IgnoreFeatureCfgWhiteSpace(char* line) {
  if (line == nullptr) return;
  std::size_t skip = 0;
  while (is_blank(line[skip])) ++skip;
  const std::size_t rest = std::min(std::strlen(line + skip), kMaxLine);
  std::memmove(line, line + skip, rest);
  line[rest] = '\0';
}

// A size past the largest int is read as that (a conversion overflow); the
// builders count it as 0.
int getFeatureCfgDataCharSize(const char* line, int position) {
  return zvtemplate::char_field_size(line, position, kSizeOverflow);
}

void getFeatureCfgDataChar(const char* line, int size, std::uint8_t* out) {
  zvtemplate::char_field_value(line, '"', size, out);
}

int getFeatureCfgDataNumSize(const char* line, int position) {
  if (line == nullptr || position < 0) return 0;
  const int dash = GetFeatureCfgIndex(line, '-', position);
  if (dash < 0) return 0;
  const char* begin = line + dash + 1;
  while (is_blank(*begin)) ++begin;
  const char* end = std::strchr(line, ']');
  if (end == nullptr || end < begin) end = begin + std::strlen(begin);
  const bool hex = std::memchr(begin, 'h', static_cast<std::size_t>(end - begin)) != nullptr;
  std::uint32_t bound = hex ? (end > begin ? hex_of(begin, end - 1) : 0) : decimal_of(begin, end);
  int width = 0;
  for (; bound != 0; bound >>= 1) ++width;
  return width;
}

int getFeatureCfgDataNumBufSize(const char* line, int width, std::uint8_t pendingByte, int pendingBits) {
  g_area.fcareasizeresbuf = 0;
  g_area.fcareasizebbufused = 0;
  if (line == nullptr || width < 0 || width > 32 || pendingBits < 0 || pendingBits > 7) return FC_ERROR_CODE;
  int bytes = width / 8;
  int rest = width % 8;
  const int eq = GetFeatureCfgIndex(line, '=', 0);
  const char* begin = eq >= 0 ? line + eq + 1 : line;
  while (is_blank(*begin)) ++begin;
  const char* end = begin + std::strlen(begin);
  while (end > begin && !is_hex(end[-1])) --end;
  if (end == begin) return FC_ERROR_CODE;
  // Hexadecimal digits alone (blanks between them aside), no more than the
  // field's width holds: a value is never read as 0, wrapped or cut to the
  // field's bytes.
  // A field of no width takes nothing from its value (it lays out nothing).
  std::uint64_t wide = 0;
  for (const char* p = begin; width > 0 && p < end; ++p) {
    if (is_blank(*p)) continue;
    if (!is_hex(*p)) return FC_ERROR_CODE;
    wide = wide * 16 + static_cast<std::uint64_t>(*p <= '9' ? *p - '0' : (*p | 0x20) - 'a' + 10);
    if (wide > 0xFFFFFFFFu) return FC_ERROR_CODE;
  }
  if (width < 32 && (wide >> width) != 0) return FC_ERROR_CODE;
  // Shifted past the pending bits in 64 bits: a 32-bit field that starts
  // inside a byte keeps its top bits.
  std::uint64_t value = wide;
  if (pendingBits > 0) {
    value = (value << pendingBits) | pendingByte;
    rest += pendingBits;
    if (rest >= 8) {
      rest -= 8;
      ++bytes;
    }
  }
  if (rest > 0) ++bytes;
  g_area.fcareasizebbufused = rest;
  for (int i = 0; i < bytes; ++i) g_area.fcarearesbuf[i] = i < 8 ? static_cast<std::uint8_t>(value >> (8 * i)) : 0;
  g_area.fcareasizeresbuf = bytes;
  return bytes;
}

int getFeatureCfgDataNumBufUsed(void) { return g_area.fcareasizebbufused; }

int getFeatureCfgDataNum(std::uint8_t* out) {
  if (out == nullptr) return 0;
  std::memcpy(out, g_area.fcarearesbuf, static_cast<std::size_t>(g_area.fcareasizeresbuf));
  return g_area.fcareasizeresbuf;
}

int updateFeatureCfgBuffer(SDMDevice* port, const char* templatePath, std::uint8_t* area, int areaSize, int region) {
  constexpr const char* kName = "updateFeatureCfgBuffer";
  if (port == nullptr) return 8;
  const int chip = CoreGetKXCType(port);
  const zvmpi::SubsystemIds ids = zvmpi::subsystem_ids(port);
  std::uint8_t signature[4] = {};
  int checksumAt = -1;
  bool accepted = false;
  bool mismatch = false;
  AreaWalk walk;
  walk.name = kName;
  walk.classify = parseFeatureCfgDataType;
  walk.on_numeric = [&](AreaField& f) -> int {
    if ((f.type & FC_TYPE_VENDOR_ID) != 0) {
      if (le(f.bytes, f.count, 2) != ids.vendor) {
        mismatch = true;
        if (region == 19 || region == 43) return 11;
      }
    } else if ((f.type & FC_TYPE_DEVICE_ID) != 0) {
      if (le(f.bytes, f.count, 2) != ids.device) {
        if (le(f.bytes, f.count, 2) == 0 && birch_or_cedar(chip))
          stamp(f, ids.device);
        else
          mismatch = true;
      }
      if (mismatch) return 11;
    } else if ((f.type & FC_TYPE_SIGNATURE_ID) != 0) {
      for (int i = 0; i < 4; ++i) signature[i] = i < f.count ? f.bytes[i] : 0;
      if (!accepted && birch_or_cedar(chip) && isBirchFeatureCfgSignature(le(f.bytes, f.count, 4)) != 0)
        accepted = true;
    } else if ((f.type & FC_TYPE_CHECKSUM) != 0) {
      checksumAt = f.offset;
    }
    return 0;
  };
  int length = 0;
  const int rc = run(walk, templatePath, area, areaSize, &length);
  if (rc != 0) return rc;
  // A vendor ID no device-ID field acted on still does not fit the adapter.
  if (mismatch) return 11;
  // Without a checksum field the seal would land on the signature.
  if (checksumAt < 0 || checksumAt > areaSize - 4) {
    TCLILogMessage(100, "%s: the template has no checksum field!", kName);
    return 15;
  }
  seal32(area, areaSize, checksumAt, length);
  if (!accepted && birch_or_cedar(chip) && isBirchFeatureCfgSignature(le(signature, 4, 4)) != 0) accepted = true;
  if (!accepted) {
    TCLILogMessage(100, "%s: Incorrect file signature!", kName);
    return 35;
  }
  return 0;
}

int updateUserInfoBuffer(SDMDevice* port, const char* templatePath, std::uint8_t* area, int areaSize, int) {
  constexpr const char* kName = "updateUserInfoBuffer";
  if (port == nullptr) return 8;
  const int chip = CoreGetKXCType(port);
  const zvmpi::SubsystemIds ids = zvmpi::subsystem_ids(port);
  std::uint8_t signature[4] = {};
  int checksumAt = 4;
  bool accepted = false;
  AreaWalk walk;
  walk.name = kName;
  walk.classify = parseUserInfoDataType;
  walk.on_numeric = [&](AreaField& f) -> int {
    if ((f.type & (UI_TYPE_VENDOR_ID | UI_TYPE_DEVICE_ID)) != 0) {
      const std::uint32_t v = le(f.bytes, f.count, 2);
      const std::uint16_t own = (f.type & UI_TYPE_VENDOR_ID) != 0 ? ids.vendor : ids.device;
      if (v != own && !(v == 0 && birch_or_cedar(chip))) return 11;
    } else if ((f.type & UI_TYPE_SIGNATURE_ID) != 0) {
      for (int i = 0; i < 4; ++i) signature[i] = i < f.count ? f.bytes[i] : 0;
      if (!accepted && birch_or_cedar(chip) && isBirchUserInfoAreaSignature(le(f.bytes, f.count, 4)) != 0)
        accepted = true;
    } else if ((f.type & UI_TYPE_CHECKSUM) != 0) {
      checksumAt = f.offset;
    }
    return 0;
  };
  int length = 0;
  const int rc = run(walk, templatePath, area, areaSize, &length);
  if (rc != 0) return rc;
  if (checksumAt > areaSize - 4) return 15;
  seal32(area, areaSize, checksumAt, length);
  if (!accepted && birch_or_cedar(chip) && isBirchUserInfoAreaSignature(le(signature, 4, 4)) != 0) accepted = true;
  if (!accepted) {
    TCLILogMessage(100, "%s: Incorrect file signature!", kName);
    return 35;
  }
  return 0;
}

int updateUserInfoBufferForK7X(SDMDevice* port, const char* templatePath, std::uint8_t* area, int areaSize, int) {
  if (port == nullptr) return 8;
  int checksumAt = 0;
  AreaWalk walk;
  walk.name = "updateUserInfoBufferForK7X";
  walk.classify = parseUserInfoDataType;
  walk.skip_chars = true;
  walk.on_numeric = [&](AreaField& f) -> int {
    if ((f.type & UI_TYPE_CHECKSUM) != 0) checksumAt = f.offset;
    return 0;
  };
  int length = 0;
  const int rc = run(walk, templatePath, area, areaSize, &length);
  if (rc != 0) return rc;
  if (checksumAt > areaSize - 4) return 15;
  // The template's last four bytes stay out of the sum.
  seal32(area, areaSize, checksumAt, length - 4);
  return 0;
}

int updateActiveCfgBuffer(SDMDevice* port, const char* templatePath, std::uint8_t* area, int areaSize, int) {
  return build_active("updateActiveCfgBuffer", port, templatePath, area, areaSize, birch_or_cedar);
}

int updateActiveCfgBufferForK7X(SDMDevice* port, const char* templatePath, std::uint8_t* area, int areaSize, int) {
  return build_active("updateActiveCfgBufferForK7X", port, templatePath, area, areaSize, k7x);
}

}  // extern "C"
