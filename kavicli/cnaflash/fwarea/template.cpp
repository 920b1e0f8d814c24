// Firmware-area templates: lookup, the line dialect, the merges and the
// writer. Parser and writer state live in one instance each, not in
// scattered globals.
#include "cnaflash/fwarea/template.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "cli/interruption.h"
#include "cnaflash/fwarea/signatures.h"
#include "cnaflash/fwarea/walk.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/prefs.h"
#include "core/templatetext.h"
#include "core/textfiles.h"
#include "core/utils.h"
#include "core/ossimpl.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/list/modelpred.h"
#include "zv/maker.h"
#include "zv/safefile.h"

namespace {

// A field line has the form: name [low-high] = value, or has a quote after the bracket for text.
// The range gives the values the field can take, not its bit positions.
constexpr char kComment = ';';
constexpr char kTypeStart = '[';
constexpr char kTypeEnd = ']';
constexpr char kDataStart = '=';
constexpr char kCharFlag = '"';
constexpr char kNumFlag = '-';
constexpr char kLowHex = 'h';
// A trimmed line shorter than this, its line end counted, is classified as unknown before any
// phrase is looked for.
constexpr int kMinLineLen = 11;
// One less than the 256-byte line buffers, which leaves room for the terminator.
constexpr std::size_t kMaxLine = 255;

// Results of the last parse, kept for the getters that follow it. The firmware-area, board
// configuration and jump table classifiers all write strdatatype, so a getter must be called
// before the next line is parsed.
struct Parser {
  std::uint16_t strdatatype = 0;
  std::uint8_t resbuf[kFwAreaValueBuffer] = {};
  // Number of valid bytes in resbuf; 0 after a failed parse.
  int sizeresbuf = 0;
  // Bits occupied in the last byte of resbuf; 0 when that byte is full.
  int sizebbufused = 0;
  std::uint16_t hex32datatype = 0;
};
Parser g_parser;

// State shared between the prefix builder and the file writer. The builder returns null both at
// the end of the template and on an error, and abortFlag is what tells the two apart.
struct Writer {
  // The builder returns a pointer to this buffer, so a prefix is valid only until the next call.
  char curStr[256] = "";
  bool strFlag = false;
  bool abortFlag = false;
  int lineCount = 0;
};
Writer g_writer;

// data and size are set and cleared together, so size is 0 whenever data is null.
struct Buffer {
  std::uint8_t* data = nullptr;
  std::uint32_t size = 0;
};
Buffer g_ptrOptionROMData;
Buffer g_optionrombuffer;

struct Phrase {
  const char* text;
  std::uint16_t bit;
};

// Searched in this order; the first one found anywhere in the line wins.
constexpr Phrase kFwAreaPhrases[] = {
    {"checksum", FA_TYPE_CHECKSUM},
    {"serial number", FA_TYPE_SERIAL},
    {"length (dwords)", FA_TYPE_LENGTH},
    {"subsystem vendor id", FA_TYPE_VENDOR_ID},
    {"subsystem device id", FA_TYPE_DEVICE_ID},
    {"signature", FA_TYPE_SIGNATURE_ID},
    {"file version minor", FA_TYPE_VERSION_MINOR_ID},
    {"file version major", FA_TYPE_VERSION_MAJOR_ID},
    {"file version subminor", FA_TYPE_VERSION_SUBMINOR_ID},
    {"No of Serdes Entries", FA_TYPE_SERDES_NO_ENTRIES_ID},
    {"Training Optical Local FEC Enable", FA_TYPE_HOST_FEC_SUPPORT},
    {"HostFECsupport", FA_TYPE_HOST_FEC_SUPPORT},
    {"Training enable", FA_TYPE_FEC_TRAINING_ENABLE},
    {"BB_SC_N enable", FA_TYPE_BB_SCN_ENABLE},
    {"BB_SC_N", FA_TYPE_BB_SCN},
};

// "version" comes before the version-number phrases and so shadows them.
constexpr Phrase kBoardCfgPhrases[] = {
    {"checksum", BC_TYPE_CHECKSUM},
    {"version", BC_TYPE_VERSION},
    {"feature_exclusive", BC_TYPE_FEATURE_EXCLUSIVE},
    {"subsystem vendor ID", BC_TYPE_VENDOR_ID},
    {"subsystem device id", BC_TYPE_DEVICE_ID},
    {"Signature", BC_TYPE_SIGNATURE_ID},
    {"Minor Version Number", BC_TYPE_VERSION_MINOR_ID},
    {"Test Version Number", BC_TYPE_VERSION_TEST_ID},
    {"Major Version Number", BC_TYPE_VERSION_MAJOR_ID},
    {"SubMinor Version Number", BC_TYPE_VERSION_SUBMINOR_ID},
};

// "FJT Signature " keeps its blank: "FJT Signature[" names no role.
// "Minor Version Number" comes first and so also takes the sub-minor line.
constexpr Phrase kFJTablePhrases[] = {
    {"checksum", FJ_TYPE_CHECKSUM},
    {"subsystem vendor ID", FJ_TYPE_VENDOR_ID},
    {"subsystem device id", FJ_TYPE_DEVICE_ID},
    {"FJT Signature ", FJ_TYPE_SIGNATURE_ID},
    {"Minor Version Number", FJ_TYPE_VERSION_MINOR_ID},
    {"Test Version Number", FJ_TYPE_VERSION_TEST_ID},
    {"Major Version Number", FJ_TYPE_VERSION_MAJOR_ID},
    {"SubMinor Version Number", FJ_TYPE_VERSION_SUBMINOR_ID},
};

// An unknown kind gives null, which the lookup turns into status 194.
const char* template_file(int kind) {
  switch (kind) {
    case FA_TEMPLATE_PRELOAD_25XX: return "fwarea.dat";
    case FA_TEMPLATE_PRELOAD_EBBARD_A0: return "ebbard_fwarea_a0.dat";
    case FA_TEMPLATE_PRELOAD_EBBARD: return "ebbard_fwarea.dat";
    case FA_TEMPLATE_SERDES: return "serdes_table.dat";
    case FA_TEMPLATE_SERDES_32: return "serdes_table_32.dat";
    case FA_TEMPLATE_PRELOAD_BIRCH: return "fwarea83.dat";
    case FA_TEMPLATE_SERDES_BIRCH: return "serdes_table_birch.dat";
    case FA_TEMPLATE_PRELOAD_27XX: return "pfwa27xx.dat";
    case FA_TEMPLATE_FC_BOARD_CFG_27XX: return "fbc27xx.dat";
    default: return nullptr;
  }
}

// Tests by really opening the file; the content is not looked at.
bool readable(const char* path) {
  FILE* f = zvcore::open_file(path, "r");
  if (f == nullptr) return false;
  std::fclose(f);
  return true;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_line_end(char c) { return c == '\r' || c == '\n'; }
// The caller must have passed c through is_hex first; other characters give a meaningless number.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// Hexadecimal digits of [begin, end) as hexToDec reads them: white space is
// skipped, any other character makes the value 0. False when the value does
// not fit 32 bits.
bool read_hex32(const char* begin, const char* end, std::uint32_t& out) {
  // v is at most 32 bits wide before each shift, so the 64-bit accumulator cannot overflow before
  // the test below. 100000000 is caught at its ninth digit.
  std::uint64_t v = 0;
  out = 0;
  for (const char* p = begin; p < end; ++p) {
    if (is_blank(*p) || is_line_end(*p) || *p == '\v' || *p == '\f') continue;
    // out is still 0 here and the call reports success, so "1G" reads as 0 and not as 1.
    if (!is_hex(*p)) return true;
    v = v << 4 | static_cast<std::uint64_t>(hex_digit(*p));
    if (v > 0xFFFFFFFFu) return false;
  }
  out = static_cast<std::uint32_t>(v);
  return true;
}

// A field's data value: hexadecimal digits, white space skipped. False when
// another character stands among them ("-1", "0x10": read as 0 they would
// store a value the file never named) or the value does not fit 32 bits.
bool read_data_hex32(const char* begin, const char* end, std::uint32_t& out) {
  // The characters are checked first because read_hex32 reports success with 0 for a bad one. An
  // empty range passes as 0, so the caller has to rule it out.
  out = 0;
  for (const char* p = begin; p < end; ++p)
    if (!is_blank(*p) && !is_line_end(*p) && *p != '\v' && *p != '\f' && !is_hex(*p)) return false;
  return read_hex32(begin, end, out);
}

// Leading decimal digits, saturating above 32 bits.
std::uint64_t read_decimal(const char* p, const char* end) {
  // The cap of 2^40 keeps the multiplication far from overflow and has 41 significant bits, so a
  // saturated bound still fails the 32-bit limits applied later.
  std::uint64_t v = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p) v = std::min<std::uint64_t>(v * 10 + static_cast<unsigned>(*p - '0'), 1ull << 40);
  return v;
}

// Turns the upper bound of a range into a field width: 1 gives 1 bit, 7 gives 3, 255 gives 8 and 0
// gives 0.
int significant_bits(std::uint64_t v) {
  int n = 0;
  for (; v != 0; v >>= 1) ++n;
  return n;
}

// A phrase that contains another must stand before it in its table. If "BB_SC_N" came before
// "BB_SC_N enable", the enable line would be taken for the value line. With a count of 0 the
// phrases pointer is not touched.
std::uint16_t role(const char* line, const Phrase* phrases, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    if (strnistr(line, phrases[i].text, 0) != nullptr) return phrases[i].bit;
  return 0;
}

// The shared classifier: sets *type and returns the type's position.
std::uint16_t classify(char* line, std::uint16_t& type, const Phrase* phrases, std::size_t count) {
  type = 0;
  if (line == nullptr) {
    type = FA_TYPE_UNKNOWN;
    return 0;
  }
  // The line is trimmed in place, and the position returned below counts from the trimmed start.
  // Callers must go on with this same buffer when they pass the position to the size readers.
  ignoreWhiteSpace(line);
  if (line[0] == kComment || std::strlen(line) < static_cast<std::size_t>(kMinLineLen)) {
    type = FA_TYPE_UNKNOWN;
    return 0;
  }
  // The role is set before the bracket is looked for, so a line without "[" still reports its role
  // but has neither the text nor the number bit.
  type = role(line, phrases, count);
  int at = GetIndex(line, kTypeStart, 0);
  if (at < 0) return 0;
  ++at;
  while (is_blank(line[at])) ++at;
  // The role bit is kept and the data kind added to it. The first character after the bracket and
  // its blanks decides: a quote means text, anything else a number.
  type = static_cast<std::uint16_t>(type | (line[at] == kCharFlag ? FA_TYPE_CHAR : FA_TYPE_NUM));
  return static_cast<std::uint16_t>(at);
}

}  // namespace

namespace zvfwarea {

std::uint8_t* allocate_region_buffer(std::uint32_t size) {
  // A request for the same size returns the existing buffer with whatever it already holds. The
  // caller must not expect it to be cleared.
  if (g_ptrOptionROMData.data != nullptr && g_ptrOptionROMData.size == size) return g_ptrOptionROMData.data;
  // Another size frees the old buffer first, so pointers obtained earlier are no longer valid,
  // even when the new request then fails.
  FreeOptionRomRegionBuffer();
  // The allocator takes an int, hence the upper limit.
  if (size == 0 || size > 0x7FFFFFFFu) return nullptr;
  g_ptrOptionROMData.data = static_cast<std::uint8_t*>(CoreZMalloc(static_cast<int>(size)));
  g_ptrOptionROMData.size = g_ptrOptionROMData.data != nullptr ? size : 0;
  return g_ptrOptionROMData.data;
}

// Keeps a copy, so the caller still owns image. False means that nothing was copied; after a
// failed allocation for a new length the previous copy is gone too.
bool store_file_buffer(const std::uint8_t* image, std::uint32_t size) {
  if (image == nullptr || size == 0 || size > 0x7FFFFFFFu) return false;
  // A read of another length gets a buffer of its own length rather than
  // one too short or too long for it.
  if (g_optionrombuffer.data != nullptr && g_optionrombuffer.size != size) FreeOptionRomBufferReadFromFile();
  if (g_optionrombuffer.data == nullptr) {
    g_optionrombuffer.data = static_cast<std::uint8_t*>(CoreZMalloc(static_cast<int>(size)));
    if (g_optionrombuffer.data == nullptr) return false;
    g_optionrombuffer.size = size;
  }
  std::memcpy(g_optionrombuffer.data, image, size);
  return true;
}

// 0 when no file has been stored or the buffer has been freed.
std::uint32_t file_buffer_size() { return g_optionrombuffer.size; }

}  // namespace zvfwarea

extern "C" {

// ---- template lookup and region buffers -------------------------------------

int FindFWAreaTemplateDir(char* path, std::uint16_t ssdid, std::uint16_t ssvid, int kind) {
  // path must have room for kFwAreaTemplatePath bytes.
  if (path == nullptr) return 194;
  // An unknown kind leaves an empty path; a template that was not found leaves the last path
  // tried.
  path[0] = '\0';
  const char* name = template_file(kind);
  if (name == nullptr) return 194;
  const char* install = TCLIGetInstallationDir();
  if (install == nullptr) install = "";
  // Boards with the maker's own vendor ID have their directory directly under nvramdefs, such as
  // x1234 for device ID 0x1234. Other vendors get a directory level of their own above it.
  if (ssvid == zv::kMakerPciVendorId)
    std::snprintf(path, kFwAreaTemplatePath, "%s/%s/x%04x/%s", install, "nvramdefs", ssdid, name);
  else
    std::snprintf(path, kFwAreaTemplatePath, "%s/%s/x%04x/x%04x/%s", install, "nvramdefs", ssvid, ssdid, name);
  if (readable(path)) return 0;
  // The shared template is only a fallback, so a file made for this subsystem wins over it.
  std::snprintf(path, kFwAreaTemplatePath, "%s/%s/%s", install, "nvramdefs", name);
  if (readable(path)) return 0;
  TCLILogMessage(100, "FindFWAreaTemplateDir: no template %s", path);
  return 194;
}

// Null until a buffer has been allocated. The buffer stays owned here and must be released through
// FreeOptionRomRegionBuffer.
std::uint8_t* GetOptionRomRegionBuffer(void) { return g_ptrOptionROMData.data; }

void FreeOptionRomRegionBuffer(void) {
  if (g_ptrOptionROMData.data != nullptr) CoreFree(g_ptrOptionROMData.data);
  // Clearing the record makes a second call harmless and lets the next allocation start afresh.
  g_ptrOptionROMData = {};
}

std::uint8_t* GetOptionRomBufferReadFromFile(void) { return g_optionrombuffer.data; }

void FreeOptionRomBufferReadFromFile(void) {
  if (g_optionrombuffer.data != nullptr) CoreFree(g_optionrombuffer.data);
  g_optionrombuffer = {};
}

// ---- line classifiers and field readers ---------------------------------------

int GetIndex(const char* text, char character, int start) {
  // The result counts from the beginning of text, not from start. A null text, a start outside the
  // text and a missing character all give -1.
  if (text == nullptr || start < 0) return -1;
  const std::size_t n = std::strlen(text);
  if (static_cast<std::size_t>(start) >= n) return -1;
  const char* p = std::strchr(text + start, character);
  return p == nullptr ? -1 : static_cast<int>(p - text);
}

void ignoreWhiteSpace(char* text) {
  if (text == nullptr) return;
  std::size_t skip = 0;
  while (is_blank(text[skip])) ++skip;
  // Only leading blanks and tabs go; a line end stays. The text is cut to 255 characters so that
  // it fits the line buffers.
  const std::size_t rest = std::min(std::strlen(text + skip), kMaxLine);
  // Source and destination overlap, which memmove allows and memcpy does not.
  std::memmove(text, text + skip, rest);
  text[rest] = '\0';
}

// Returns the position of the data kind; the type itself is fetched with getFwAreaDataType.
std::uint16_t parseFwAreaDataType(char* line) {
  return classify(line, g_parser.strdatatype, kFwAreaPhrases, std::size(kFwAreaPhrases));
}

std::uint16_t getFwAreaDataType(void) { return g_parser.strdatatype; }

// With no phrases the type can only be text, number, unknown or 0. It has a field of its own, so
// this call leaves the result of the other classifiers alone.
std::uint16_t parseHex32DataType(char* line) { return classify(line, g_parser.hex32datatype, nullptr, 0); }

std::uint16_t getHex32DataType(void) { return g_parser.hex32datatype; }

std::uint16_t parseBirchBoardConfigDataType(char* line) {
  return classify(line, g_parser.strdatatype, kBoardCfgPhrases, std::size(kBoardCfgPhrases));
}

std::uint16_t parseFJTableDataType(char* line) {
  return classify(line, g_parser.strdatatype, kFJTablePhrases, std::size(kFJTablePhrases));
}

int getFwAreaDataCharSize(const char* line, int position) { return zvtemplate::char_field_size(line, position); }

void getFwAreaDataChar(const char* line, int count, std::uint8_t* out) {
  zvtemplate::char_field_value(line, kCharFlag, count, out);
}

int getFwAreaDataNumSize(const char* line, int position) {
  if (line == nullptr) return FA_ERROR_CODE;
  if (position < 0) return 0;
  // The search starts at the position inside the bracket, so a hyphen in the field's name is not
  // taken for the range separator.
  const int dash = GetIndex(line, kNumFlag, position);
  if (dash < 0) return 0;
  const char* begin = line + dash + 1;
  while (is_blank(*begin)) ++begin;
  const char* end = std::strchr(line, kTypeEnd);
  // Without a closing bracket behind the bound, the rest of the line is taken.
  if (end == nullptr || end < begin) end = begin + std::strlen(begin);
  std::uint64_t bound = 0;
  // A lower-case h marks a hexadecimal bound and has to stand right before the closing bracket,
  // because the last character is dropped before the digits are read. "[0-FFh]" reads FF and
  // "[0-255]" reads 255; both give a width of 8.
  if (std::memchr(begin, kLowHex, static_cast<std::size_t>(end - begin)) != nullptr) {
    std::uint32_t h = 0;
    // A bound past 32 bits gives a width no value field can have.
    bound = read_hex32(begin, end - 1, h) ? h : (1ull << 40);
  } else {
    bound = read_decimal(begin, end);
  }
  return significant_bits(bound);
}

int getFwAreaDataNumBufSize(const char* line, int width, std::uint8_t pendingByte, int pendingBits) {
  // Cleared before any check, so after a failure getFwAreaDataNum copies nothing instead of the
  // previous field's bytes.
  g_parser.sizeresbuf = 0;
  g_parser.sizebbufused = 0;
  // pendingBits is what the previous field left in an unfinished byte; a full byte has to be
  // passed as 0. Fields wider than 32 bits are refused.
  if (line == nullptr || width < 0 || width > 32 || pendingBits < 0 || pendingBits > 7) return FA_ERROR_CODE;
  const int eq = GetIndex(line, kDataStart, 0);
  if (eq < 0) return FA_ERROR_CODE;
  const char* begin = line + eq + 1;
  while (is_blank(*begin)) ++begin;
  // Line ends and other trailing characters that are not hexadecimal digits are dropped. What
  // remains must consist of digits and white space.
  const char* end = begin + std::strlen(begin);
  while (end > begin && !is_hex(end[-1])) --end;
  if (end == begin) return FA_ERROR_CODE;
  std::uint32_t value = 0;
  if (!read_data_hex32(begin, end, value)) return FA_ERROR_CODE;
  // A value wider than its field would spill into the following fields.
  if (width < 32 && (std::uint64_t{value} >> width) != 0) return FA_ERROR_CODE;

  // Example: width 4 with 6 bits pending gives whole 0 and rest 10, which becomes one full byte
  // and 2 bits. The partial byte is then counted too, so two bytes are returned with 2 bits used
  // in the last.
  int whole = width / 8;
  int rest = width % 8;
  if (pendingBits > 0) {
    rest += pendingBits;
    if (rest >= 8) {
      rest -= 8;
      ++whole;
    }
  }
  if (rest > 0) ++whole;
  // The new value goes above the pending bits: 0xB after 6 bits holding 0x15 gives 0x2D5, stored
  // as D5 02. pendingByte must be zero above its pendingBits, as it is merged with OR. The sum is
  // 64 bits wide because 32 bits shifted by 7 need 39, or five bytes.
  const std::uint64_t v = (std::uint64_t{value} << pendingBits) | pendingByte;
  for (int i = 0; i < whole; ++i) g_parser.resbuf[i] = static_cast<std::uint8_t>(v >> (8 * i));
  g_parser.sizeresbuf = whole;
  g_parser.sizebbufused = rest;
  return whole;
}

// This count and the last byte of the value are what the next call takes as pendingBits and
// pendingByte when fields share a byte.
int getFwAreaDataNumBufUsed(void) { return g_parser.sizebbufused; }

// Copies the bytes of the last getFwAreaDataNumBufSize call; out must have room for the count that
// call returned.
int getFwAreaDataNum(std::uint8_t* out) {
  if (out == nullptr) return 0;
  std::memcpy(out, g_parser.resbuf, static_cast<std::size_t>(g_parser.sizeresbuf));
  return g_parser.sizeresbuf;
}

// ---- merges ---------------------------------------------------------------------

int updateFwAreaBuffer(SDMDevice* device, const char* dataFilePath, std::uint8_t* image, int size, int region) {
  constexpr const char* kName = "updateFwAreaBuffer";
  TCLILogMessage(100, "%s: region %d, %d bytes", kName, region, size);
  if (device == nullptr) return 8;
  const int chip = CoreGetKXCType(device);
  const int revision = GetAdapterChipRevision(device);
  const zvfwarea::Ids ids = zvfwarea::adapter_ids(device);
  // For regions other than preload and SerDes a vendor mismatch is only noted here and reported
  // when a device ID field follows.
  bool vendorMismatch = false;
  bool signatureFound = false;
  // Stays -1 until a checksum field has been seen.
  int checksumAt = -1;
  // Bytes the file puts at offsets 0 to 3, kept as a second way to find the signature when no
  // field named as such has matched.
  std::uint8_t collector[4] = {};

  auto stamp = [](zvfwarea::Field& f, std::uint16_t id) {
    // ID 0x1234 in a two-byte field is stored as 34 12.
    for (int i = 0; i < f.count; ++i) f.bytes[i] = static_cast<std::uint8_t>(i == 0 ? id & 0xFF : id >> 8);
  };
  auto action = [&](zvfwarea::Field& f) -> int {
    if ((f.type & FA_TYPE_VENDOR_ID) != 0) {
      const std::uint32_t v = zvfwarea::field_le(f, 2);
      TCLILogMessage(100, "%s: subsystem vendor ID 0x%04X, adapter 0x%04X", kName, v, ids.vendor);
      // Both 0 and 0xFFFF act as wildcards for the vendor here, and the adapter's own ID is
      // written in their place.
      if (v == 0 || v == 0xFFFF) {
        stamp(f, ids.vendor);
      } else if (v != ids.vendor) {
        if (region == kFwAreaRegionPreload || region == kFwAreaRegionSerdes) return 11;
        vendorMismatch = true;
      }
    } else if ((f.type & FA_TYPE_DEVICE_ID) != 0) {
      const std::uint32_t v = zvfwarea::field_le(f, 2);
      TCLILogMessage(100, "%s: subsystem device ID 0x%04X, adapter 0x%04X", kName, v, ids.device);
      bool mismatch = false;
      if (region == kFwAreaRegionPreload) {
        if (v == 0 || v == 0xFFFF)
          stamp(f, ids.device);
        else
          mismatch = v != ids.device;
      } else if (region == kFwAreaRegionSerdes) {
        // A SerDes table has no device wildcard: the ID must equal the adapter's.
        mismatch = v != ids.device;
      }
      if (mismatch || vendorMismatch) return 11;
    } else if ((f.type & FA_TYPE_SIGNATURE_ID) != 0) {
      const std::uint32_t g = zvfwarea::field_le(f, 4);
      if (region == kFwAreaRegionPreload) {
        // A wrong preload signature is not refused at once, because the first four bytes are still
        // tried after the walk. A wrong SerDes signature field ends the merge immediately.
        if (zvfwarea::preload_signature_matches(chip, g)) signatureFound = true;
      } else if (region == kFwAreaRegionSerdes) {
        if (isSerdesImage(g) == 0) return 35;
        signatureFound = true;
      }
    } else if ((f.type & (FA_TYPE_VERSION_MINOR_ID | FA_TYPE_VERSION_MAJOR_ID | FA_TYPE_VERSION_SUBMINOR_ID)) != 0) {
      const std::uint32_t v = zvfwarea::field_le(f, 2);
      TCLILogMessage(100, "%s: version field 0x%04X", kName, v);
      // Ties the major version to the chip revision: revision 1 refuses versions above 3 and
      // revision 2 refuses exactly 3, so version 4 is accepted on revision 2 but not on revision
      // 1.
      if ((f.type & FA_TYPE_VERSION_MAJOR_ID) != 0 && chip == kFwAreaChipEbbard &&
          ((revision == 1 && v > 3) || (revision == 2 && v == 3)))
        return 354;
    } else if ((f.type & FA_TYPE_CHECKSUM) != 0) {
      // Only the place is noted. The sum has to wait until the walk is over, since later fields
      // still change the data.
      checksumAt = f.offset;
    }
    return 0;
  };
  auto collect = [&](int offset, const std::uint8_t* bytes, int count) {
    // A field may begin before offset 4 and end after it, so each byte is tested on its own.
    for (int i = 0; i < count && offset + i < 4; ++i) collector[offset + i] = bytes[i];
  };
  zvfwarea::WalkOptions options;
  int length = 0;
  const int rc = zvfwarea::walk_file(kName, dataFilePath, image, size, options, action, &length, collect);
  if (rc != 0) return rc;
  if (region == kFwAreaRegionPreload) {
    // Without a checksum field the seal would land on the signature.
    if (checksumAt < 0 || checksumAt > size - 4) {
      TCLILogMessage(100, "%s: no checksum field!", kName);
      return 15;
    }
    // Only the preload region is sealed here. This happens before the signature verdict, so image
    // may already be changed when 35 is returned and must be used only on 0.
    zvfwarea::seal_checksum(image, checksumAt, 0, length, size);
  }
  if (!signatureFound) {
    const std::uint32_t g = zvfwarea::get32le(collector);
    if (region == kFwAreaRegionPreload)
      signatureFound = zvfwarea::preload_signature_matches(chip, g);
    else if (region == kFwAreaRegionSerdes)
      signatureFound = isSerdesImage(g) != 0;
  }
  // Only preload and SerDes can set signatureFound, so another region code ends here with 35 even
  // if its walk succeeds.
  if (!signatureFound) {
    TCLILogMessage(100, "%s: Incorrect file signature!", kName);
    return 35;
  }
  return 0;
}

// Lays down the data alone: no field action is given, so IDs, signature and checksum are neither
// tested nor rewritten. The region code is ignored.
int updateBufferFromHex32File(SDMDevice* device, const char* dataFilePath, std::uint8_t* image, int size, int) {
  if (device == nullptr) return 8;
  zvfwarea::WalkOptions options;
  options.classifier = zvfwarea::Classifier::hex32;
  return zvfwarea::walk_file("updateBufferFromHex32File", dataFilePath, image, size, options, {}, nullptr);
}

// ---- writer -------------------------------------------------------------------------

void initialize_FwAreaOffset(FwAreaOffset* offset) {
  if (offset == nullptr) return;
  offset->byteOffset = 0;
  offset->bitOffset = 0;
}

void inc_FwAreaOffset(int bytes, int bits, FwAreaOffset* offset) {
  if (offset == nullptr) return;
  // Whole bytes are carried out of the bit count, which keeps bitOffset between 0 and 7. From bit
  // 6, adding 5 bits gives 11: one byte further, at bit 3.
  const int total = offset->bitOffset + bits;
  offset->byteOffset += bytes + total / 8;
  offset->bitOffset = total % 8;
}

int RetrieveFwAreaData(const std::uint8_t* image, const FwAreaOffset* offset, int bit, int order) {
  if (image == nullptr || offset == nullptr) return 0;
  // bit may run past the current byte. With byteOffset 2 and bitOffset 6, bit 3 lies at 9, which
  // is bit 1 of image[3]. There is no size here to check against, so the caller must have checked
  // the range.
  const int at = offset->bitOffset + bit;
  const std::uint8_t b = image[offset->byteOffset + at / 8];
  // Order 1 counts from the least significant bit, any other value from the most significant.
  const int index = order == 1 ? at % 8 : 7 - at % 8;
  return (b >> index) & 1;
}

char* BuildFwAreaPrefixStringFromFile(FILE* templateFile, FILE* output, int* byteCount, int* bitCount,
                                      std::uint16_t ssdid, std::uint16_t ssvid) {
  g_writer.strFlag = false;
  if (templateFile == nullptr || byteCount == nullptr || bitCount == nullptr) return nullptr;
  *byteCount = 0;
  *bitCount = 0;
  // Marks the null result as an error, so that the writer does not take it for the end of the
  // template.
  auto stop = [](const char* why) -> char* {
    TCLILogMessage(100, "BuildFwAreaPrefixStringFromFile: %s - source line number %d!", why, g_writer.lineCount);
    g_writer.abortFlag = true;
    return nullptr;
  };
  char raw[kMaxLine + 1];
  // A line longer than 255 characters arrives in pieces, and each piece is counted and handled as
  // a line.
  while (std::fgets(raw, sizeof raw, templateFile) != nullptr) {
    ++g_writer.lineCount;
    std::memcpy(g_writer.curStr, raw, sizeof raw);
    ignoreWhiteSpace(g_writer.curStr);
    const char first = g_writer.curStr[0];
    if (first == kComment || first == '\0' || is_line_end(first)) {
      // Comments and empty lines go out exactly as read, with their indentation and line ending.
      if (output != nullptr) std::fputs(raw, output);
      continue;
    }
    char classified[sizeof g_writer.curStr];
    // The classifier edits its argument, so it gets a copy. position belongs to that copy, and
    // curStr stays available for the prefix.
    std::memcpy(classified, g_writer.curStr, sizeof classified);
    const int position = parseFwAreaDataType(classified);
    const std::uint16_t type = getFwAreaDataType();
    TCLILogMessage(100, "BuildFwAreaPrefixStringFromFile: line %d type 0x%04X (SSDID 0x%04X, SSVID 0x%04X)",
                   g_writer.lineCount, type, ssdid, ssvid);
    const char* line = g_writer.curStr;
    const int open = GetIndex(line, kTypeStart, 0);
    if ((type & FA_TYPE_CHAR) != 0) {
      g_writer.strFlag = true;
      *byteCount = getFwAreaDataCharSize(classified, position);
    } else {
      if ((type & FA_TYPE_NUM) != 0) {
        const int width = getFwAreaDataNumSize(classified, position);
        // The template's own value is parsed only to prove that the line is valid and fits its
        // width; the bytes are not used.
        if (getFwAreaDataNumBufSize(classified, width, 0, 0) == FA_ERROR_CODE) {
          TCLILogMessage(100, "BuildFwAreaPrefixStringFromFile: source file has invalid data - bytes %d!",
                         g_writer.lineCount);
          g_writer.abortFlag = true;
          return nullptr;
        }
      }
      // Bounds: the lower one between "[" and "-" as hexadecimal, the upper
      // one a run of hexadecimal digits after the "-", hexadecimal when an
      // "h" follows it.
      std::uint32_t low = 0;
      // Wider than 32 bits so that a saturated decimal bound stays visible to the range check.
      std::uint64_t high = 0;
      const int dash = open >= 0 ? GetIndex(line, kNumFlag, open) : -1;
      if (open >= 0 && dash > open) {
        std::string lowText(line + open + 1, line + dash);
        if (!read_hex32(lowText.data(), lowText.data() + lowText.size(), low)) return stop("invalid data");
        const char* p = line + dash + 1;
        while (*p != '\0' && !is_hex(*p)) ++p;
        const char* run = p;
        while (is_hex(*p)) ++p;
        // Here an upper-case H also marks a hexadecimal bound. Without the mark the digits are
        // read as decimal and reading stops at the first letter.
        if (*p == 'h' || *p == 'H') {
          std::uint32_t h = 0;
          if (!read_hex32(run, p, h)) return stop("invalid data");
          high = h;
        } else {
          high = read_decimal(run, p);
        }
      }
      // A number line without a bracket or a hyphen still has both bounds at 0 and is refused
      // here, as is any range whose lower bound is not below the upper.
      if (high > 0xFFFFFFFFu || std::uint64_t{low} >= high) return stop("invalid data");
      // Only the upper bound sets the width: FFFh needs 12 bits, giving one byte and 4 bits.
      const int width = significant_bits(high);
      *byteCount = width / 8;
      *bitCount = width % 8;
    }
    const int eq = GetIndex(g_writer.curStr, kDataStart, 0);
    // Room is needed behind the "=" for a blank and the terminator.
    if (eq < 0 || static_cast<std::size_t>(eq) + 2 >= sizeof g_writer.curStr) return stop("invalid data");
    // Cuts off the template's value, so the writer can append the one from the image.
    g_writer.curStr[eq + 1] = ' ';
    g_writer.curStr[eq + 2] = '\0';
    return g_writer.curStr;
  }
  // abortFlag is left alone here, which marks this as the normal end of the template.
  return nullptr;
}

int WriteFwAreaBufferToFile(const std::uint8_t* image, const char* templatePath, const char* outputPath,
                            std::uint16_t ssdid, std::uint16_t ssvid, std::uint32_t imageSize) {
  if (templatePath == nullptr || outputPath == nullptr) return 1;
  FILE* in = zvcore::open_text(templatePath, zvcore::kLargestDataFile);
  if (in == nullptr) return 1;
  // The saved file replaces the old one whole or not at all, never through
  // a link planted at its name.
  zvcli::begin_change();
  zv::SafeWriter writer;
  // A failure before anything is written has its own status, apart from a missing template.
  if (const zv::FileStatus s = writer.open(outputPath); s != zv::FileStatus::ok) {
    TCLILogMessage(100, "WriteFwAreaBufferToFile: %s not opened (%s)", outputPath, zv::file_status_text(s));
    std::fclose(in);
    return kFwAreaFileNotWritten;
  }
  FILE* out = writer.file();
  auto* offset = static_cast<FwAreaOffset*>(CoreZMalloc(sizeof(FwAreaOffset)));
  if (offset == nullptr) {
    std::fclose(in);
    return 115;
  }
  initialize_FwAreaOffset(offset);
  // The builder only ever sets abortFlag and counts upward, so both must be reset here or a failed
  // earlier run would fail this one.
  g_writer.abortFlag = false;
  g_writer.lineCount = 0;
  int bytes = 0;
  int bits = 0;
  // Bit positions are kept in 64 bits because an image of 512 MB already has 2^32 bits.
  const std::uint64_t totalBits = std::uint64_t{imageSize} * 8;
  while (char* prefix = BuildFwAreaPrefixStringFromFile(in, out, &bytes, &bits, ssdid, ssvid)) {
    // A text size can come back negative as an error; it then counts as an empty field.
    bytes = std::max(bytes, 0);
    const std::uint64_t at = std::uint64_t(offset->byteOffset) * 8 + static_cast<std::uint64_t>(offset->bitOffset);
    // At most 32 characters are shown, but the offset still moves over the whole field below.
    const int shown = g_writer.strFlag ? std::min(bytes, 32) : 0;
    const std::uint64_t need = g_writer.strFlag ? std::uint64_t(bytes) * 8 : std::uint64_t(bytes) * 8 + bits;
    // The template must not describe more than the image holds.
    if (image == nullptr || at + need > totalBits) {
      TCLILogMessage(100, "WriteFwAreaBufferToFile: template runs past the image (%u bytes) at line %d", imageSize,
                     g_writer.lineCount);
      g_writer.abortFlag = true;
      break;
    }
    // Gathers eight bits one at a time, so a field that begins in the middle of a byte is read
    // correctly.
    auto byte_at = [&](int k) {
      int v = 0;
      for (int b = 0; b < 8; ++b) v |= RetrieveFwAreaData(image, offset, 8 * k + b, 1) << b;
      return static_cast<std::uint8_t>(v);
    };
    std::string text(prefix);
    if (g_writer.strFlag) {
      std::string value;
      // A text field whose first byte is zero is written as blanks of the same width, whatever
      // follows that byte.
      if (shown > 0 && byte_at(0) != 0) {
        for (int k = 0; k < shown; ++k) {
          const std::uint8_t c = byte_at(k);
          // Control characters, zero bytes included, become blanks, so the text keeps one
          // character for each byte shown.
          value += c < 32 ? ' ' : static_cast<char>(c);
        }
      } else {
        value.assign(static_cast<std::size_t>(shown), ' ');
      }
      text += "\"" + value + "\"";
    } else {
      std::uint32_t value = 0;
      // A width that is not a whole number of bytes is read bit by bit from the least significant:
      // one byte and 4 bits make 12 steps.
      if (bits != 0) {
        const int width = bytes * 8 + bits;
        for (int k = 0; k < width && k < 32; ++k)
          value |= static_cast<std::uint32_t>(RetrieveFwAreaData(image, offset, k, 1)) << k;
      } else {
        // Whole bytes are little-endian: 78 56 34 12 is written as 12345678.
        for (int k = 0; k < bytes && k < 4; ++k) value |= std::uint32_t{byte_at(k)} << (8 * k);
      }
      char hex[16];
      // No leading zeros and no h suffix are written; data values are always read back as
      // hexadecimal, so a byte 0A appears as A.
      std::snprintf(hex, sizeof hex, "%X", value);
      text += hex;
    }
    text += "\r\n";
    std::fputs(text.c_str(), out);
    // Must follow each field, since the next one starts where this one ends. It moves by the
    // field's full size, not by what was shown.
    inc_FwAreaOffset(bytes, g_writer.strFlag ? 0 : bits, offset);
  }
  CoreFree(offset);
  std::fclose(in);
  // Returning before the commit keeps a half-written result from replacing the existing file.
  if (g_writer.abortFlag) return 11;
  if (const zv::FileStatus s = writer.commit(); s != zv::FileStatus::ok) {
    TCLILogMessage(100, "WriteFwAreaBufferToFile: %s not written (%s)", outputPath, zv::file_status_text(s));
    return kFwAreaFileNotWritten;
  }
  return 0;
}

}  // extern "C"
