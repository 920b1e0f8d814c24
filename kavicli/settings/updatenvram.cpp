#include "settings/updatenvram.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cli/interruption.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/ossimpl.h"
#include "core/frontend.h"
#include "core/templatetext.h"
#include "core/textfiles.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/list/services.h"
#include "fcmodel/nvrampreserve.h"
#include "optrom/regionio.h"
#include "settings/adapterlock.h"
#include "settings/mfgnvram.h"
#include "sdmapi.h"
#include "zv/safefile.h"

namespace {

// A line is cut to this many characters after its leading blanks go.
constexpr std::size_t kMaxLine = 255;
// Text fields hold at most this many characters.
constexpr int kMaxTextField = 80;
constexpr int kValueBufferSize = 512;
// A template holds a line per setting of an image of at most a few KiB: a
// file past this is no template, whatever it holds.

// The parser's one state: the last line's type word and the last encoded
// numeric value.
struct ParserState {
  std::int16_t strdatatype = 0;
  std::uint8_t resbuf[kValueBufferSize] = {};
  int sizeresbuf = 0;
  int sizebbufused = 0;
};
ParserState g_parser;

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A decimal number as the C library reads one (blanks, a sign, digits),
// saturated instead of overflowing; no digit reads as 0.
std::int64_t read_decimal(const char* p) {
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  std::int64_t v = 0;
  for (; is_digit(*p); ++p) v = std::min<std::int64_t>(v * 10 + (*p - '0'), std::int64_t{1} << 40);
  return negative ? -v : v;
}

int significant_bits(std::int64_t h) {
  // A negative bound gives no width: halving it never reaches 0.
  int w = 0;
  for (; h > 0; h >>= 1) ++w;
  return w;
}

constexpr std::int16_t kRoles = TYPE_SERIAL | TYPE_CHECKSUM | TYPE_VENDOR_ID | TYPE_DEVICE_ID;

// Each builder states only its role checks; the serial area and the length
// are the walk's.
struct Builder {
  int checksum_at = 0;  // the item's first byte, or for the global image its last
  bool checksum_seen = false;
};

}  // namespace

extern "C" {

void skipWhiteSpace(char* text) {
  if (text == nullptr) return;
  std::size_t skip = 0;
  while (is_blank(text[skip])) ++skip;
  const std::size_t len = std::min(std::strlen(text + skip), kMaxLine);
  std::memmove(text, text + skip, len);
  text[len] = '\0';
}

int indexOf(const char* text, char character, int start) {
  if (text == nullptr || start < 0) return -1;
  const std::size_t len = std::strlen(text);
  if (static_cast<std::size_t>(start) > len) return -1;
  const char* hit = std::strchr(text + start, character);
  return hit != nullptr && character != '\0' ? static_cast<int>(hit - text) : -1;
}

std::int16_t parseDataType(char* line) {
  g_parser.strdatatype = 0;
  if (line == nullptr) return 0;
  skipWhiteSpace(line);
  if (line[0] == STR_COMMENT || std::strlen(line) < static_cast<std::size_t>(MIN_LINE_LEN)) {
    g_parser.strdatatype = TYPE_UNKNOWN;
    return 0;
  }
  if (std::strstr(line, STR_CHECKSUM) != nullptr)
    g_parser.strdatatype = TYPE_CHECKSUM;
  else if (std::strstr(line, STR_SERIAL) != nullptr)
    g_parser.strdatatype = TYPE_SERIAL;
  else if (std::strstr(line, STR_VENDOR_ID) != nullptr)
    g_parser.strdatatype = TYPE_VENDOR_ID;
  else if (std::strstr(line, STR_DEVICE_ID) != nullptr)
    g_parser.strdatatype = TYPE_DEVICE_ID;
  int at = indexOf(line, STR_TYPE_START, 0);
  if (at < 0) return 0;
  ++at;
  while (is_blank(line[at])) ++at;
  g_parser.strdatatype = static_cast<std::int16_t>(g_parser.strdatatype |
                                                   (line[at] == DATA_FLAG_CHAR ? TYPE_CHAR : TYPE_NUM));
  return static_cast<std::int16_t>(at);
}

std::int16_t getDataType(void) { return g_parser.strdatatype; }

int getDataCharSize(const char* line, int position) { return zvtemplate::char_field_size(line, position); }

void getDataChar(const char* line, int n, std::uint8_t* out) {
  zvtemplate::char_field_value(line, DATA_FLAG_CHAR, n, out);
}

int getDataNumSize(const char* line, int position) {
  if (line == nullptr || position < 0) return 0;
  const int dash = indexOf(line, DATA_FLAG_NUM, position);
  if (dash < 0) return 0;
  const int end = indexOf(line, STR_TYPE_END, 0);
  // The bound is the text between the '-' and the ']'.
  if (end >= 0 && end < dash) return 0;
  const char* p = line + dash + 1;
  while (is_blank(*p)) ++p;
  std::int64_t h = read_decimal(p);
  // The bound is read as a signed 32-bit number: 31 bits at most.
  h = std::min<std::int64_t>(h, 0x7FFFFFFF);
  return significant_bits(h);
}

int getDataNumBufSize(const char* line, int width, std::uint8_t pendingByte, int pendingBits) {
  g_parser.sizeresbuf = 0;
  if (line == nullptr || width < 0 || width > 31 || pendingBits < 0 || pendingBits > 7) return ERROR_CODE;
  int whole = width / BITS_IN_BYTE;
  int rest = width % BITS_IN_BYTE;
  const int used = pendingBits;

  // From the first non-blank after the first '=' (or the line's start) to
  // the line's last digit.
  const int eq = indexOf(line, STR_DATA_START, 0);
  const char* start = eq >= 0 ? line + eq + 1 : line;
  while (is_blank(*start)) ++start;
  const char* last = nullptr;
  for (const char* p = start; *p != '\0'; ++p)
    if (is_digit(*p)) last = p;
  if (last == nullptr) return ERROR_CODE;
  const std::string text(start, last + 1);
  std::int64_t value = read_decimal(text.c_str());
  // A value wider than its field would spill into the next settings.
  if (value < 0 || value >= (std::int64_t{1} << width)) return ERROR_CODE;

  if (used > 0) {
    value = (value << used) | pendingByte;
    rest += used;
    if (rest >= BITS_IN_BYTE) {
      rest -= BITS_IN_BYTE;
      ++whole;
    }
  }
  if (rest > 0) ++whole;
  g_parser.sizebbufused = rest;
  for (int i = 0; i < whole; ++i) {
    g_parser.resbuf[i] = static_cast<std::uint8_t>(value & 0xFF);
    value >>= 8;
  }
  g_parser.sizeresbuf = whole;
  return whole;
}

int getDataNumBufUsed(void) { return g_parser.sizebbufused; }

int getDataNum(std::uint8_t* out) {
  if (out == nullptr) return 0;
  std::memcpy(out, g_parser.resbuf, static_cast<std::size_t>(g_parser.sizeresbuf));
  return g_parser.sizeresbuf;
}

}  // extern "C"

namespace zvsettings {

int walk_template(const char* path, std::uint8_t* image, int size, int lineSize, const DatItemHook& hook,
                  DatWalk& out, bool skipUnsized) {
  out = DatWalk{};
  if (path == nullptr || image == nullptr || size <= 0 || lineSize < 2) return 1;
  // The file is read whole, with a bound, before any line is taken: a FIFO,
  // a device or an endless file at the user's name is refused, never read
  // until it ends.
  char mapped[zvcore::kPathMax];
  if (zvcore::map_path(path, mapped, sizeof mapped) == nullptr) return 1;
  std::string text;
  // Read once for a walk over every adapter.
  switch (zvcore::read_kept(mapped, zvcore::kLargestNvramFile, text)) {
    case zv::FileStatus::ok: break;
    case zv::FileStatus::too_large: return 13;
    case zv::FileStatus::read_failed: return 2;
    default: return 1;
  }
  if (text.size() < static_cast<std::size_t>(size)) return 6;
  std::FILE* f = ::fmemopen(text.data(), text.size(), "r");
  if (f == nullptr) return 115;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(f, std::fclose);

  std::vector<char> line(static_cast<std::size_t>(lineSize));
  std::uint8_t pending = 0;
  int pendingBits = 0;
  int offset = 0;
  zvtemplate::LineCounter lines;
  zvtemplate::forget_refusal();
  while (std::fgets(line.data(), lineSize, f) != nullptr) {
    const int line_no = lines.next(line.data());
    const int position = parseDataType(line.data());
    const std::int16_t type = getDataType();
    if (type == TYPE_UNKNOWN) {
      out.last_item_bytes = -1;
      continue;
    }
    DatItem item;
    item.role = static_cast<std::int16_t>(type & kRoles);
    std::uint8_t value[kValueBufferSize] = {};
    int sizeUnits = 0;
    if ((type & TYPE_CHAR) != 0) {
      const int n = getDataCharSize(line.data(), position);
      // A text the field cannot take whole is refused like a number too wide
      // for its field: it would lay zeros where the file named a value.
      if (n > kMaxTextField) {
        zvtemplate::refuse_line(line_no, "a text field of %d characters, more than the %d a field holds", n,
                                kMaxTextField);
        return 15;
      }
      if (!zvtemplate::char_field_taken(line.data(), DATA_FLAG_CHAR, n, line_no)) return 15;
      getDataChar(line.data(), n, value);
      item.bytes = value;
      item.count = item.copied = n;
      sizeUnits = n;
    } else if ((type & TYPE_NUM) != 0) {
      const int width = getDataNumSize(line.data(), position);
      // A field whose range gives no width lays out nothing where the
      // builder allows it; the others refuse it below.
      if (width == 0 && skipUnsized) continue;
      const int n = getDataNumBufSize(line.data(), width, pending, pendingBits);
      // No digits, or nothing to hold (no block of 0 bytes is handed out).
      if (n == ERROR_CODE || n == 0) {
        zvtemplate::refuse_line(line_no, "no number that fits the field's range");
        return 15;
      }
      getDataNum(value);
      item.numeric = true;
      item.bytes = value;
      item.count = item.copied = n;
      pendingBits = getDataNumBufUsed();
      if (pendingBits > 0) {
        pending = value[n - 1];
        item.copied = n - 1;
      } else {
        pending = 0;
      }
      sizeUnits = width;
    } else {
      // A role without a type lays out nothing.
      out.last_item_bytes = 0;
      continue;
    }
    item.offset = offset;
    if (item.copied > size - offset) return 13;
    if (hook) {
      if (const int rc = hook(item); rc != 0) return rc;
    }
    if (item.copy) std::memcpy(image + offset, item.bytes, static_cast<std::size_t>(item.copied));
    offset += item.copied;
    out.last_item_bytes = item.count;
    if (item.role == TYPE_SERIAL) {
      if (!out.serial) {
        out.serial = true;
        out.serial_start = offset - 1;
        out.serial_size = sizeUnits;
      } else {
        out.serial_size += sizeUnits;
      }
    }
  }
  if (std::ferror(f)) return 2;
  out.length = offset;
  if (out.serial && out.serial_size % BITS_IN_BYTE != 0) return 15;
  return 0;
}

}  // namespace zvsettings

// ------------------------------------------------------------- the builders

extern "C" {

NOVRAMProgOption NOVRAMProgOptionTable[3] = {
    {"SerialNo", "SN", 12345, {}},
    {"MultiPort", "MP", 0, {}},
    {"DateCode", "DC", 0, {}},
};

int bNoRebootReq = 0;

}  // extern "C"

namespace {

constexpr int kNoDevice = 8;
constexpr int kIdMismatch = 5;
constexpr int kBadSerial = 80;
constexpr int kInvalidData = 15;
constexpr int kWrongLength = 13;
constexpr int kSerialSize = 32;
constexpr std::uint32_t kLargestSerial = 0x1FFFFF;

// The serial number as the image stores it, from its six characters.
int serial_value(const char* six, std::uint32_t& out) {
  if (std::strlen(six) != 6) return kBadSerial;
  int letter = static_cast<unsigned char>(six[0]);
  if (letter >= 'A' && letter <= 'Z') letter += 'a' - 'A';
  // Outside a to u the character code itself is the index, which no
  // printable character keeps below the largest value.
  const std::uint32_t index = letter >= 'a' && letter <= 'u' ? static_cast<std::uint32_t>(letter - 'a')
                                                             : static_cast<std::uint32_t>(letter);
  std::uint32_t number = 0;
  for (int i = 1; i < 6; ++i) {
    if (!is_digit(six[i])) return kBadSerial;
    number = number * 10 + static_cast<std::uint32_t>(six[i] - '0');
  }
  const std::uint64_t v = std::uint64_t{index} * 100000 + number;
  if (v > kLargestSerial) return kBadSerial;
  out = static_cast<std::uint32_t>(v);
  return 0;
}

// The six characters the serial number is taken from: the caller's text,
// or the VPD's serial number when the text is empty.
int serial_text(SDMDevice* device, char* serial, char* six) {
  std::size_t len = strnlen(serial, kSerialSize);
  if (len == 0) {
    if (const int rc = zvfcmodel::retrieveSpecificVpdField(device, "SN", serial, kSerialSize); rc != 0) return rc;
    serial[kSerialSize - 1] = '\0';
    len = std::strlen(serial);
    // The eighth to the thirteenth character.
    const std::size_t from = std::min<std::size_t>(7, len);
    std::snprintf(six, 7, "%.6s", serial + from);
    return 0;
  }
  std::snprintf(six, 7, "%s", serial + (len > 6 ? len - 6 : 0));
  return 0;
}

bool inside(int at, int count, int size) { return at >= 0 && count >= 0 && at <= size - count; }

// 512 bytes and more: the little-endian words sum to 0 with the stored
// one. Smaller images: one byte that makes every byte sum to 0.
int store_checksum(std::uint8_t* image, int size, int at, int width) {
  if (!inside(at, width, size)) return kInvalidData;
  std::memset(image + at, 0, static_cast<std::size_t>(width));
  if (width == 1) {
    unsigned sum = 0;
    for (int i = 0; i < size; ++i) sum += image[i];
    image[at] = static_cast<std::uint8_t>(0x100 - (sum & 0xFF));
    return 0;
  }
  std::uint32_t sum = 0;
  for (int i = 0; i + 4 <= size; i += 4)
    sum += static_cast<std::uint32_t>(image[i]) | static_cast<std::uint32_t>(image[i + 1]) << 8 |
           static_cast<std::uint32_t>(image[i + 2]) << 16 | static_cast<std::uint32_t>(image[i + 3]) << 24;
  const std::uint32_t c = 0u - sum;
  for (int i = 0; i < 4; ++i) image[at + i] = static_cast<std::uint8_t>(c >> (8 * i));
  return 0;
}

// An overlay keeps the image's bytes and lets its hook pick what a field
// copies; it is checksummed as the global image is.
int build_nvram(SDMDevice* device, const char* path, char* serial, std::uint8_t* image, int size, int updateSerial,
                int ignoreIds, bool global, const zvsettings::DatItemHook* overlay = nullptr) {
  if (device == nullptr) return kNoDevice;
  const int handle = static_cast<int>(device->DeviceHandle);
  const std::uint32_t vendor = SDGetVariableValue(handle, device->DeviceCurrentNVRAM, NVRAMVarSubSystemVendorID1);
  const std::uint32_t product = SDGetVariableValue(handle, device->DeviceCurrentNVRAM, NVRAMVarSubSystemDeviceID1);

  Builder b;
  const auto own_checks = [&](zvsettings::DatItem& item) {
    if (item.role == TYPE_CHECKSUM) {
      b.checksum_seen = true;
      if (global || overlay != nullptr)
        b.checksum_at = item.offset + item.copied - 1;
      else
        b.checksum_at = item.offset;
      return 0;
    }
    if (!item.numeric || (item.role != TYPE_VENDOR_ID && item.role != TYPE_DEVICE_ID)) return 0;
    std::uint32_t v = item.bytes[0];
    if (item.count > 1) v |= static_cast<std::uint32_t>(item.bytes[1]) << 8;
    bool mismatch;
    if (item.role == TYPE_VENDOR_ID)
      mismatch = v != vendor && !(v == 0 && bUpdateGlobalNVRAM != 0);
    else
      mismatch = v != product;
    return mismatch && ignoreIds == 0 ? kIdMismatch : 0;
  };
  const auto checks = [&](zvsettings::DatItem& item) {
    if (const int rc = own_checks(item); rc != 0 || overlay == nullptr) return rc;
    if (item.role == TYPE_CHECKSUM || item.role == TYPE_VENDOR_ID || item.role == TYPE_DEVICE_ID) {
      item.copy = false;
      return 0;
    }
    return (*overlay)(item);
  };
  zvsettings::DatWalk walk;
  if (const int rc = zvsettings::walk_template(path, image, size, overlay != nullptr ? 512 : 100, checks, walk);
      rc != 0)
    return rc;

  int serialBytes = walk.serial_size / BITS_IN_BYTE;
  int serialStart = walk.serial_start;
  std::uint32_t value = 0;
  if (updateSerial != 0) {
    char own[kSerialSize] = "";
    char* text = serial != nullptr ? serial : own;
    char six[7] = "";
    if (const int rc = serial_text(device, text, six); rc != 0) return rc;
    if (const int rc = serial_value(six, value); rc != 0) return rc;
  }
  // The serial number takes the last three bytes of a longer serial area.
  // A template without one has nowhere to take it.
  if (walk.serial) {
    while (serialBytes > 3) {
      if (!inside(serialStart, 1, size)) return kInvalidData;
      image[serialStart++] = 0;
      --serialBytes;
    }
    if (updateSerial != 0) {
      std::uint8_t multiPort = 0;
      if (NOVRAMProgOptionTable[1].value != 0) {
        if (!inside(serialStart - 4, 1, size)) return kInvalidData;
        image[serialStart - 4] = 1;
        multiPort = 1;
      }
      const std::int32_t dateCode = NOVRAMProgOptionTable[2].value;
      const std::uint8_t dateBit = dateCode > 524 && dateCode <= 9699 ? 1 : 0;
      if (!inside(serialStart, 3, size)) return kInvalidData;
      image[serialStart] = static_cast<std::uint8_t>(((value >> 16) & 0x1F) | multiPort << 5 | dateBit << 7);
      image[serialStart + 1] = static_cast<std::uint8_t>(value & 0xFF);
      image[serialStart + 2] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
    }
  }

  int rc;
  if (size >= 512) {
    rc = global || overlay != nullptr ? store_checksum(image, size, b.checksum_at - 3, 4) : [&] {
      // Everything from the checksum word to the end counts as 0.
      const int at = b.checksum_at - 2;
      if (!inside(at, 4, size)) return kInvalidData;
      std::memset(image + at, 0, static_cast<std::size_t>(size - at));
      return store_checksum(image, size, at, 4);
    }();
  } else {
    // Without a checksum item the global image has no recorded byte for it.
    const bool recorded = global || overlay != nullptr;
    rc = recorded && !b.checksum_seen ? kInvalidData
                                      : store_checksum(image, size, recorded ? b.checksum_at : size - 1, 1);
  }
  if (rc != 0) return rc;
  return walk.length != size ? kWrongLength : 0;
}

}  // namespace

extern "C" {

int updateNvramBuffer(SDMDevice* device, const char* templatePath, char* serial, std::uint8_t* image, int size,
                      int updateSerial, int ignoreIds) {
  const int rc = build_nvram(device, templatePath, serial, image, size, updateSerial, ignoreIds, false);
  TCLILogMessage(100, "updateNvramBuffer: returns %d", rc);
  return rc;
}

int updateGlobalNvramBuffer(SDMDevice* device, const char* templatePath, char* serial, std::uint8_t* image,
                            int size, int updateSerial, int ignoreIds) {
  const int rc = build_nvram(device, templatePath, serial, image, size, updateSerial, ignoreIds, true);
  TCLILogMessage(100, "updateGlobalNvramBuffer: returns %d", rc);
  return rc;
}

// The parameters an OEM template may set on 256-byte images, flags 0 to 12.
const std::uint8_t OEM_2300_2310_ENABLE_TABLE[13] = {1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1};
const std::uint8_t OEM_2312_ENABLE_TABLE[13] = {1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1};
const std::uint8_t OEM_2322_ENABLE_TABLE[13] = {1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 1, 1, 1};

}  // extern "C"

namespace {

struct OemParameter {
  int offset;
  int bit;  // -1 for a value parameter
};
constexpr OemParameter k2GbParameters[13] = {{8, 0},   {9, 2},   {14, -1}, {16, -1}, {26, -1}, {39, 4},  {39, 5},
                                             {43, 6},  {43, 5},  {71, -1}, {82, -1}, {84, -1}, {111, -1}};
constexpr OemParameter k4GbParameters[5] = {{14, -1}, {45, 2}, {336, -1}, {340, -1}, {342, -1}};

// The hook that lays a template over the image: listed value parameters
// copy their bytes, listed bit parameters their bit of the completed byte,
// everything else keeps the image's bytes.
zvsettings::DatItemHook oem_overlay(std::uint8_t* image, const OemParameter* list, int count,
                                    const std::uint8_t* enabled) {
  return [=](zvsettings::DatItem& item) {
    item.copy = false;
    for (int i = 0; i < count; ++i) {
      if (enabled != nullptr && enabled[i] == 0) continue;
      const OemParameter& p = list[i];
      if (p.bit < 0) {
        if (item.offset == p.offset && item.copied > 0) item.copy = true;
      } else if (item.numeric && p.offset >= item.offset && p.offset < item.offset + item.copied) {
        const std::uint8_t mask = static_cast<std::uint8_t>(1u << p.bit);
        const std::uint8_t want = item.bytes[p.offset - item.offset] & mask;
        image[p.offset] = static_cast<std::uint8_t>((image[p.offset] & ~mask) | want);
      }
    }
    return 0;
  };
}

const std::uint8_t* enable_table(int chip) {
  if (chip == 2 || chip == 3) return OEM_2300_2310_ENABLE_TABLE;
  if (chip == 5) return OEM_2322_ENABLE_TABLE;
  return OEM_2312_ENABLE_TABLE;
}

}  // namespace

extern "C" {

int updateRawNvramTemplateBufferFor2GbHBA(SDMDevice* device, const char* templatePath, char* serial,
                                          std::uint8_t* image, int size, int updateSerial, int ignoreIds) {
  if (device == nullptr || image == nullptr) return kNoDevice;
  const zvsettings::DatItemHook hook = oem_overlay(image, k2GbParameters, 13, enable_table(CoreGetKXCType(device)));
  return build_nvram(device, templatePath, serial, image, size, updateSerial, ignoreIds, false, &hook);
}

int updateRawNvramTemplateBufferFor4GbHBA(SDMDevice* device, const char* templatePath, char* serial,
                                          std::uint8_t* image, int size, int updateSerial, int ignoreIds) {
  if (device == nullptr || image == nullptr) return kNoDevice;
  const zvsettings::DatItemHook hook = oem_overlay(image, k4GbParameters, 5, nullptr);
  return build_nvram(device, templatePath, serial, image, size, updateSerial, ignoreIds, false, &hook);
}

int updateIscsiNvramBuffer(SDMDevice* device, const char* templatePath, std::uint8_t* image, int size, int) {
  if (device == nullptr) return kNoDevice;
  zvsettings::DatWalk walk;
  if (const int rc = zvsettings::walk_template(templatePath, image, size, 100, nullptr, walk); rc != 0) return rc;
  // As many leading bytes of the serial area as it is longer than the last
  // field read are cleared.
  if (walk.serial && walk.last_item_bytes >= 0) {
    const int clear = walk.serial_size / BITS_IN_BYTE - walk.last_item_bytes;
    for (int i = 0; i < clear; ++i)
      if (inside(walk.serial_start + i, 1, size)) image[walk.serial_start + i] = 0;
  }
  return walk.length != size ? kWrongLength : 0;
}

// ---------------------------------------------------- the write and the flag

int IsNoRebootRequired(void) { return bNoRebootReq; }

int SetRebootRequired(int noReboot) {
  bNoRebootReq = noReboot;
  return bNoRebootReq;
}

int updateNVRam(SDMDevice* device, std::uint8_t* image, int size, int preserveOption, std::uint16_t disableReset) {
  if (device == nullptr) return kNoDevice;
  const zvsettings::AdapterLock lock(device);
  if (!lock.held()) return 82;
  // What is carried over comes from the port as it stands: the working image
  // may have been read before another process changed the port.
  if (PostVerifyHBAParameter(device) != 0) {
    TCLILogMessage(100, "updateNVRam: Unable to read the port's NVRAM to preserve its data!");
    return 83;
  }
  // The preservation works on a whole 512-byte image; a 256-byte one is
  // carried through a copy so nothing beyond the caller's buffer is touched.
  const int held = std::clamp(size, 0, 512);
  // What the port held before the write: a failed write only counts as
  // saved when the port held something else before and holds the image now.
  std::uint8_t was[512] = {};
  std::memcpy(was, device->DeviceCurrentNVRAM, static_cast<std::size_t>(held));
  std::uint8_t whole[512] = {};
  if (image != nullptr) std::memcpy(whole, image, static_cast<std::size_t>(held));
  if (PreserveNvramData(device, image != nullptr ? whole : nullptr, preserveOption) != 0) {
    TCLILogMessage(100, "updateNVRam: Unable to preserve NVRAM Data!");
    return 83;
  }
  // What was carried over from the port changed the image after its
  // checksum was made: the checksum is made again over what is written.
  if (held == 256 || held == 512) ComputeNVRAMDataChecksum(whole, held);
  std::memcpy(image, whole, static_cast<std::size_t>(held));
  const int handle = static_cast<int>(device->DeviceHandle);
  if (zv::optrom::change_refused("NVRAM")) return 82;
  zvcli::begin_change();
  const SDMGT_STATUS status = SDUpdateNVRam(handle, disableReset, 3, image, static_cast<std::uint32_t>(size));
  if (status != SDMGT_NONE) {
    TCLILogMessage(100, "updateNVRam: SDUpdateNVRam failed (0x%x - %s)!", status, SDGetErrorString(status));
    // The driver may fail the reset after the write itself was made: what
    // the port holds then tells whether the change was saved.
    std::uint8_t now[512] = {};
    if (std::memcmp(was, image, static_cast<std::size_t>(held)) != 0 &&
        SDGetNVRam(handle, disableReset, 1, now, static_cast<std::uint32_t>(held)) == SDMGT_NONE &&
        std::memcmp(now, image, static_cast<std::size_t>(held)) == 0) {
      std::memcpy(device->DeviceCurrentNVRAM, now, static_cast<std::size_t>(held));
      return kNvramSavedNotReset;
    }
    return 82;
  }
  if (SDGetNVRam(handle, disableReset, 1, device->DeviceCurrentNVRAM, static_cast<std::uint32_t>(held)) !=
      SDMGT_NONE) {
    TCLILogMessage(100, "updateNVRam: SDGetNVRam failed!");
    return 81;
  }
  return 0;
}

int NvramSavedMessage(int result, long instance, char* out, int size) {
  if (out == nullptr || size <= 0) return 0;
  const auto n = static_cast<std::size_t>(size);
  if (result == 81)
    std::snprintf(out, n, "Changes have been saved to HBA instance %ld, but reading them back failed!", instance);
  else if (result == kNvramSavedNotReset)
    std::snprintf(out, n, "Changes have been saved to HBA instance %ld, but the reset that applies them failed!",
                  instance);
  else
    return 0;
  return 1;
}

void NvramUpdateCompleteMessage(long instance, char* out, int size) {
  if (out == nullptr || size <= 0) return;
  std::snprintf(out, static_cast<std::size_t>(size),
                IsNoRebootRequired() == 1
                    ? "HBA Parameters update complete. Changes have been saved to HBA instance %ld."
                    : "HBA Parameters update complete. Changes have been saved to HBA instance %ld and a reboot is "
                      "required.",
                instance);
}

int PostVerifyHBAParameter(SDMDevice* device) {
  if (device == nullptr) return kNoDevice;
  const std::uint32_t size = CoreGetKXCType(device) < 8 ? 256 : 512;
  return static_cast<int>(
      SDGetNVRam(static_cast<int>(device->DeviceHandle), 0, 1, device->DeviceCurrentNVRAM, size));
}

}  // extern "C"
