// The MPI template machinery. Templates and data files come from the
// installation or from the user: every length, count and value read from
// them is bounded before a byte of an image is touched.
#include "mfgcfg/mpi/template.h"

#include <algorithm>
#include <cstring>

#include "cli/interruption.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/templatetext.h"
#include "core/textfiles.h"
#include "core/utils.h"
#include "fcmodel/devicedb.h"
#include "sdmapi.h"
#include "zv/safefile.h"

extern "C" {
// Set by walk when a signature line passes isMPIImage and cleared again at the end of a successful
// walk, so it carries meaning only while a walk runs.
int g_bFoundSignature = 0;
// Tells the two null results of BuildMpiPrefixStringFromFile apart: still 0 means the template
// ended, 1 means a line was refused. It stays set until the next WriteMpiBufferToFile clears it.
int g_AbortFlag = 0;
// Nonzero while the line in g_curStr describes a text field; the writer reads it right after each
// prefix call to choose between text and hexadecimal output.
int g_bStrFlag = 0;
// Holds the template line being written and doubles as the return value of
// BuildMpiPrefixStringFromFile, so each call overwrites the string the previous call returned.
char g_curStr[256] = "";
}

namespace {

// The MPI parser's own state, apart from the NVRAM and area parsers'.
struct MpiParser {
  std::uint32_t strdatatype = 0;
  std::uint8_t resultbuf[512] = {};
  // Bytes of resultbuf that belong to the last value packed; 0 after a refused line, so
  // getMpiDataNum then copies nothing.
  int sizeresbuf = 0;
  // Bits occupied in the last packed byte, 0 to 7. Zero means the value ended on a byte boundary
  // and no partial byte is carried on.
  int sizebbufused = 0;
};
MpiParser g_parser;

// Image of the last successful PopulateMpiBufferReadFromFile, owned by this module and released
// through FreeMpiBufferReadFromFile.
std::uint8_t* g_mpibuffer = nullptr;
int g_mpibufferSize = 0;
int g_lineCount = 0;

// A character field's text is copied through this much scratch.
constexpr int kScratch = 512;
// The template lines the walks read: 99 characters and the terminator.
constexpr int kWalkLine = 100;

struct Section {
  int start;
  int length;
};
// Start and length of the header, port 0 and port 1 sections. They must stay in ascending order,
// because the checksum loop stops at the first one that does not fit, and each length must be a
// multiple of 4, because the sum runs over whole words.
constexpr Section kSections[] = {{0x0000, 0x500}, {0x0500, 0x600}, {0x0B00, 0x600}};

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// Hexadecimal digits of [begin, end), blanks skipped; any other character
// makes the value 0. False when the value does not fit 64 bits.
bool read_hex(const char* begin, const char* end, std::uint64_t& out) {
  std::uint64_t v = 0;
  for (const char* p = begin; p < end; ++p) {
    if (is_blank(*p)) continue;
    if (!is_hex(*p)) {
      out = 0;
      return true;
    }
    // The top four bits must be free before another digit is shifted in. Sixteen significant
    // digits fit and a seventeenth fails, while leading zeros cost nothing. On failure out is left
    // as it was, so callers set their own fallback.
    if (v >> 60 != 0) return false;
    v = v << 4 | static_cast<std::uint64_t>(hex_value(*p));
  }
  out = v;
  return true;
}

// A field's data value: hexadecimal digits, blanks skipped. False when
// another character stands among them ("-1", "0x10": read as 0 they would
// store a value the file never named) or the value does not fit 64 bits.
bool read_data_hex(const char* begin, const char* end, std::uint64_t& out) {
  out = 0;
  // The whole text is checked first because read_hex turns a stray character into a successful 0,
  // which a range limit may be but a data value may not.
  for (const char* p = begin; p < end; ++p)
    if (!is_blank(*p) && !is_hex(*p)) return false;
  return read_hex(begin, end, out);
}

// The leading decimal digits, saturating.
std::uint64_t read_decimal(const char* p) {
  std::uint64_t v = 0;
  // Once v passes the threshold it becomes UINT64_MAX, which is itself above the threshold, so
  // further digits cannot wrap it back to a small number.
  for (; *p >= '0' && *p <= '9'; ++p) v = v > (UINT64_MAX - 9) / 10 ? UINT64_MAX : v * 10 + static_cast<unsigned>(*p - '0');
  return v;
}

int significant_bits(std::uint64_t v) {
  // Width needed to hold v: 0 gives 0, 255 gives 8, 256 gives 9. Field widths come from this
  // applied to the range's maximum.
  int n = 0;
  for (; v != 0; v >>= 1) ++n;
  return n;
}

void put32le(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t get32le(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

enum class Walk { merge, prepare, build };

const char* walk_name(Walk w) {
  switch (w) {
    case Walk::merge: return "updateMpiBuffer";
    case Walk::prepare: return "ValidateMpiBufferForSaveToFileOperation";
    case Walk::build: return "PopulateMpiBufferReadFromFile";
  }
  return "";
}

// One walk of a template or data file over an image. Every write is bounded
// by size: a field that would pass the image's end ends the walk with 15
// before anything of it is written.
int walk(FILE* f, std::uint8_t* image, int size, Walk mode, zvmpi::SubsystemIds ids) {
  // Fields are laid down in file order with no addresses of their own, so each line's position
  // depends on the widths of all lines before it. On a nonzero return the image may already hold
  // the fields ahead of the failing line; a caller that needs all or nothing must walk over a
  // copy.
  const char* name = walk_name(mode);
  char line[kWalkLine];
  std::uint8_t scratch[kScratch];
  std::uint8_t packed[sizeof g_parser.resultbuf];
  // Next whole byte to write. It never exceeds size, which is why the bounds checks compare
  // against size - cursor and cannot overflow.
  int cursor = 0;
  // The partly filled byte between bit fields. It reaches the image only once a later field
  // completes it: a 4-bit 5 leaves 0x05 pending with 4 bits used, and a following 4-bit A turns it
  // into 0xA5, which is then written.
  std::uint8_t pending = 0;
  int pendingBits = 0;
  g_bFoundSignature = 0;
  zvtemplate::LineCounter lines;
  zvtemplate::forget_refusal();
  while (std::fgets(line, sizeof line, f) != nullptr) {
    const int line_no = lines.next(line);
    const int position = parseMpiDataType(line);
    const std::uint32_t type = getMpiDataType();
    // Comments and lines below the minimum length take no room in the image, so the cursor stays
    // where it is.
    if ((type & MPI_TYPE_UNKNOWN) != 0) continue;
    if ((type & MPI_TYPE_CHAR) != 0) {
      const int count = std::max(getMpiDataCharSize(line, position), 0);
      if (count > kScratch) {
        TCLILogMessage(100, "%s: character field of %d bytes is longer than %d!", name, count, kScratch);
        zvtemplate::refuse_line(line_no, "a text field of %d bytes, more than %d", count, kScratch);
        return 15;
      }
      if (count > size - cursor) {
        TCLILogMessage(100, "%s: character field at %d runs past the image (%d bytes)!", name, cursor, size);
        zvtemplate::refuse_line(line_no, "a text field past the image's %d bytes", size);
        return 15;
      }
      if (!zvtemplate::char_field_taken(line, MPI_DATA_FLAG_CHAR, count, line_no)) return 15;
      // Cleared first so that bytes the text does not fill enter the image as zero rather than as
      // leftovers of an earlier field.
      std::memset(scratch, 0, static_cast<std::size_t>(count));
      getMpiDataChar(line, count, scratch);
      // Text is copied in every mode, prepare included; only numeric fields are held back there.
      std::memcpy(image + cursor, scratch, static_cast<std::size_t>(count));
      cursor += count;
      continue;
    }
    // A line without "[" has at most a keyword bit and is passed over without moving the cursor.
    if ((type & MPI_TYPE_NUM) == 0) continue;
    const int width = getMpiAreaDataNumSize(line, position);
    const int n = getMpiDataNumBufSize(line, width, pending, pendingBits);
    if (n == MPI_ERROR_CODE) {
      TCLILogMessage(100, "%s: invalid data value in line: %s", name, line);
      zvtemplate::refuse_line(line_no, "no hexadecimal number that fits the field's %d bits", width);
      return 15;
    }
    getMpiDataNum(packed);
    const int used = getMpiDataNumBufUsed();
    // With a partial last byte only the n - 1 bytes before it are complete; the last one becomes
    // the next field's pending byte.
    const int whole = used > 0 ? n - 1 : n;
    // Prepare keeps the image's own numbers. The template's values are still parsed and checked,
    // since their widths move the cursor, but only the ID fields below turn writing back on.
    bool write = mode != Walk::prepare;
    if ((type & (MPI_TYPE_VENDOR_ID | MPI_TYPE_DEVICE_ID)) != 0) {
      const bool vendor = (type & MPI_TYPE_VENDOR_ID) != 0;
      const std::uint16_t own = vendor ? ids.vendor : ids.device;
      const std::uint32_t given = zvmpi::packed_le(packed, n, 2);
      TCLILogMessage(100, "%s: subsystem %s ID in file 0x%04X, adapter 0x%04X", name, vendor ? "vendor" : "device",
                     given, own);
      // 0xFFFF in a file stands for "take the adapter's ID". Any other value must equal the
      // adapter's own or the walk ends with 11, except in prepare mode, where the adapter's ID
      // always replaces it.
      const bool stamp = mode == Walk::prepare || given == 0xFFFF;
      if (!stamp && given != own) return 11;
      if (stamp)
        for (int i = 0; i < n; ++i) packed[i] = static_cast<std::uint8_t>(i == 0 ? own & 0xFF : own >> 8);
      write = true;
    } else if ((type & MPI_TYPE_SIGNATURE_ID) != 0) {
      // The value tested is the file's, not the image's, so a prepare walk also needs a template
      // whose signature line holds the right number.
      if (isMPIImage(zvmpi::packed_le(packed, n, 4)) == 0) return 35;
      g_bFoundSignature = 1;
    } else if ((type & MPI_TYPE_VERSION) != 0) {
      TCLILogMessage(100, "%s: version %d", name, n > 0 ? packed[0] : 0);
    }
    // Compares whole, not n, because the partial byte is not stored by this field.
    if (whole > size - cursor) {
      TCLILogMessage(100, "%s: field at %d runs past the image (%d bytes)!", name, cursor, size);
      zvtemplate::refuse_line(line_no, "a field past the image's %d bytes", size);
      return 15;
    }
    if (write) std::memcpy(image + cursor, packed, static_cast<std::size_t>(whole));
    cursor += whole;
    pending = used > 0 ? packed[n - 1] : 0;
    pendingBits = used;
  }
  // fgets returns null for a read error as well as for the end of the file. Without this test a
  // file cut short by an error would be stamped as complete.
  if (std::ferror(f)) return 2;
  // Runs after the last field because checksum lines are stored like any other number; the
  // computed sums must replace whatever the file gave.
  StampMpiSectionChecksums(image, size);
  if (g_bFoundSignature == 0) {
    TCLILogMessage(100, "%s: no valid signature found!", name);
    return 35;
  }
  g_bFoundSignature = 0;
  return 0;
}

// The field value the writer shows, as upper-case hexadecimal of a
// little-endian byte string.
void hex_text(const std::uint8_t* le, int n, char* out, std::size_t size) {
  // Leading zero bytes are dropped but one byte is always printed: 34 12 00 gives "1234", 05 01
  // gives "105", and an empty field gives "0". Bytes after the first need two digits or their
  // zeros would vanish.
  int top = n - 1;
  while (top > 0 && le[top] == 0) --top;
  std::size_t at = 0;
  at += static_cast<std::size_t>(std::snprintf(out, size, "%X", top >= 0 ? le[top] : 0));
  for (int i = top - 1; i >= 0 && at < size; --i)
    at += static_cast<std::size_t>(std::snprintf(out + at, size - at, "%02X", le[i]));
}

}  // namespace

namespace zvmpi {

bool field_fits(const MpiOffset& at, int bytes, int bits, std::size_t size) {
  if (at.byteOffset < 0 || at.bitOffset < 0 || bytes < 0 || bits < 0) return false;
  // Worked in 64 bits so that a large byte count times 8 cannot overflow. At byte 10, bit 6, a
  // 4-bit field ends in byte 10 + (6 + 4 - 1) / 8 = 11 and so needs a size of at least 12.
  const std::int64_t total = std::int64_t{bytes} * 8 + bits;
  if (total == 0) return static_cast<std::uint64_t>(at.byteOffset) <= size;
  const std::int64_t last = std::int64_t{at.byteOffset} + (std::int64_t{at.bitOffset} + total - 1) / 8;
  return static_cast<std::uint64_t>(last) < size;
}

namespace {
SubsystemIdsReader g_idsReader = nullptr;
}

void set_subsystem_ids_reader(SubsystemIdsReader reader) { g_idsReader = reader; }

SubsystemIds subsystem_ids(SDMDevice* device) {
  SubsystemIds ids{};
  if (device == nullptr) return ids;
  // A reader that has been set replaces the NVRAM lookup completely, though a null device is
  // answered with zero IDs before it is asked.
  if (g_idsReader != nullptr) return g_idsReader(device);
  const int handle = static_cast<int>(device->DeviceHandle);
  ids.vendor = static_cast<std::uint16_t>(
      SDGetVariableValue(handle, device->DeviceCurrentNVRAM, NVRAMVarSubSystemVendorID1));
  ids.device = static_cast<std::uint16_t>(
      SDGetVariableValue(handle, device->DeviceCurrentNVRAM, NVRAMVarSubSystemDeviceID1));
  return ids;
}

std::uint32_t packed_le(const std::uint8_t* bytes, int count, int n) {
  std::uint32_t v = 0;
  for (int i = 0; i < n && i < count && i < 4; ++i) v |= std::uint32_t{bytes[i]} << (8 * i);
  return v;
}

int measure_file(FILE* f, long size) {
  if (f == nullptr) return 1;
  // Read through in bounded pieces: what counts is whether the file reads
  // to its end and holds anything.
  const int piece = static_cast<int>(std::clamp<long>(size, 1, 4096));
  auto* buffer = static_cast<std::uint8_t*>(CoreZMalloc(piece));
  if (buffer == nullptr) return 115;
  std::size_t total = 0;
  for (;;) {
    const std::size_t got = std::fread(buffer, 1, static_cast<std::size_t>(piece), f);
    total += got;
    // A short read means either the end or an error, and ferror tells them apart after the loop.
    if (got < static_cast<std::size_t>(piece)) break;
  }
  const bool failed = std::ferror(f) != 0;
  CoreFree(buffer);
  if (failed) return 2;
  if (total == 0) return 13;
  // Puts the stream back at the first line and clears the end-of-file mark, so the walk that
  // follows can read it.
  std::rewind(f);
  return 0;
}

}  // namespace zvmpi

extern "C" {

// ---- line classifier and field readers ---------------------------------

void ignoreSpace(char* line) {
  if (line == nullptr) return;
  std::size_t skip = 0;
  while (is_blank(line[skip])) ++skip;
  // The ranges overlap, hence memmove, and the extra byte brings the terminator along.
  if (skip > 0) std::memmove(line, line + skip, std::strlen(line + skip) + 1);
}

// The index returned counts from the beginning of text, not from start. A start at or past the
// terminator gives -1, so an empty string never matches.
int GetMpiIndex(const char* text, char character, int start) {
  if (text == nullptr || start < 0) return -1;
  const std::size_t n = std::strlen(text);
  if (static_cast<std::size_t>(start) >= n) return -1;
  const char* p = std::strchr(text + start, character);
  return p == nullptr ? -1 : static_cast<int>(p - text);
}

std::uint16_t parseMpiDataType(char* line) {
  g_parser.strdatatype = 0;
  if (line == nullptr) {
    g_parser.strdatatype = MPI_TYPE_UNKNOWN;
    return 0;
  }
  // Strips the caller's buffer in place, so the position returned below refers to the shifted line
  // and must be used with that same buffer.
  ignoreSpace(line);
  if (line[0] == MPI_STR_COMMENT[0] || std::strlen(line) < static_cast<std::size_t>(MIN_LINE_LEN)) {
    g_parser.strdatatype = MPI_TYPE_UNKNOWN;
    return 0;
  }
  static const struct {
    const char* keyword;
    std::uint32_t type;
  } kKeywords[] = {{MPI_STR_CHECKSUM, MPI_TYPE_CHECKSUM},
                   {MPI_STR_SIGNATURE, MPI_TYPE_SIGNATURE_ID},
                   {MPI_STR_FILE_VERSION, MPI_TYPE_VERSION},
                   {MPI_STR_VENDOR_ID, MPI_TYPE_VENDOR_ID},
                   {MPI_STR_DEVICE_ID, MPI_TYPE_DEVICE_ID}};
  for (const auto& k : kKeywords) {
    // The first keyword found wins, so a line carries at most one of these types, to which the
    // character or number bit is added below.
    if (strnistr(line, k.keyword, 0) != nullptr) {
      g_parser.strdatatype = k.type;
      break;
    }
  }
  int at = GetMpiIndex(line, MPI_STR_TYPE_START[0], 0);
  // Without a "[" the type keeps only its keyword bit and the position is 0, which the walks treat
  // as a line with no field.
  if (at < 0) return 0;
  ++at;
  while (is_blank(line[at])) ++at;
  g_parser.strdatatype |= line[at] == MPI_DATA_FLAG_CHAR ? MPI_TYPE_CHAR : MPI_TYPE_NUM;
  return static_cast<std::uint16_t>(at);
}

std::uint32_t getMpiDataType(void) { return g_parser.strdatatype; }
void setMpiDataType(std::uint32_t type) { g_parser.strdatatype = type; }

int getMpiDataCharSize(const char* line, int position) {
  if (line == nullptr || position < 0 || static_cast<std::size_t>(position) >= std::strlen(line)) return 0;
  const char* p = line + position;
  if (*p == MPI_DATA_FLAG_CHAR) ++p;
  while (is_blank(*p)) ++p;
  int n = 0;
  // The cap keeps n * 10 within int on long digit runs, and lies far above the walks' scratch
  // size, so a huge count is still refused there.
  for (; *p >= '0' && *p <= '9'; ++p) n = std::min(n * 10 + (*p - '0'), 1 << 20);
  return n;
}

void getMpiDataChar(const char* line, int count, std::uint8_t* out) {
  zvtemplate::char_field_value(line, MPI_DATA_FLAG_CHAR, count, out);
}

int getMpiAreaDataNumSize(const char* line, int position) {
  if (line == nullptr || position < 0) return 0;
  // The width comes from the upper end of the range alone: "[0-FFFFh]" gives 16 bits and "[0-255]"
  // gives 8. A line without a dash has width 0.
  const int dash = GetMpiIndex(line, MPI_DATA_FLAG_NUM, position);
  if (dash < 0) return 0;
  const char* begin = line + dash + 1;
  while (is_blank(*begin)) ++begin;
  const char* end = std::strchr(begin, MPI_STR_TYPE_END[0]);
  if (end == nullptr) end = begin + std::strlen(begin);
  std::uint64_t maximum = 0;
  if (std::memchr(begin, MPI_STR_FLAG_LO_HEX[0], static_cast<std::size_t>(end - begin)) != nullptr) {
    // The last character before the "]" is the h marker and is left out of the digits. A maximum
    // beyond 64 bits is treated as the full 64-bit width.
    if (end > begin && !read_hex(begin, end - 1, maximum)) maximum = UINT64_MAX;
  } else {
    maximum = read_decimal(begin);
  }
  return significant_bits(maximum);
}

int getMpiDataNumBufSize(const char* line, int width, std::uint8_t pendingByte, int pendingBits) {
  // Reset before any check, so that after a refused line the byte and bit counts read as 0 instead
  // of those of the previous value.
  g_parser.sizeresbuf = 0;
  g_parser.sizebbufused = 0;
  if (line == nullptr || width < 0 || width > 64 || pendingBits < 0 || pendingBits > 7) return MPI_ERROR_CODE;
  const int eq = GetMpiIndex(line, MPI_STR_DATA_START[0], 0);
  if (eq < 0) return MPI_ERROR_CODE;
  const char* begin = line + eq + 1;
  while (is_blank(*begin)) ++begin;
  // Cuts the line ending and any other trailing characters that are not hexadecimal digits. If
  // nothing is left the line has no value, which is an error and not a zero.
  const char* end = begin + std::strlen(begin);
  while (end > begin && !is_hex(end[-1])) --end;
  if (end == begin) return MPI_ERROR_CODE;
  std::uint64_t value = 0;
  if (!read_data_hex(begin, end, value)) return MPI_ERROR_CODE;
  // A value wider than its field would run into the bits of the fields
  // after it.
  if (width < 64 && (value >> width) != 0) return MPI_ERROR_CODE;

  // Splits the width into whole bytes and spare bits, adds the bits already pending, and carries a
  // full byte over. Width 12 behind 4 pending bits gives 1 byte and 8 bits, hence 2 bytes and none
  // left over.
  int full = width / BITS_IN_BYTE;
  int extra = width % BITS_IN_BYTE;
  const int u = pendingBits;
  if (u > 0) {
    extra += u;
    if (extra >= BITS_IN_BYTE) {
      extra -= BITS_IN_BYTE;
      ++full;
    }
  }
  if (extra > 0) ++full;
  // (value << u) | pending, byte by byte, without a wider integer.
  for (int i = 0; i < full; ++i) {
    // For the value ABC behind a pending 0x0D with 4 bits used, byte 0 is C0 joined with 0D,
    // giving CD, and byte 1 is ABC shifted right by 4, giving AB. A 64-bit value behind 7 bits
    // needs a ninth byte.
    const int shift = 8 * i - u;
    std::uint8_t b = 0;
    if (shift >= 0)
      b = shift < 64 ? static_cast<std::uint8_t>(value >> shift) : 0;
    else
      b = static_cast<std::uint8_t>(value << -shift);
    if (i == 0) b |= pendingByte;
    g_parser.resultbuf[i] = b;
  }
  g_parser.sizeresbuf = full;
  g_parser.sizebbufused = extra;
  return full;
}

int getMpiDataNumBufUsed(void) { return g_parser.sizebbufused; }

int getMpiDataNum(std::uint8_t* out) {
  if (out == nullptr) return 0;
  std::memcpy(out, g_parser.resultbuf, static_cast<std::size_t>(g_parser.sizeresbuf));
  return g_parser.sizeresbuf;
}

// ---- checksums and walks ---------------------------------------------------

void StampMpiSectionChecksums(std::uint8_t* image, int size) {
  if (image == nullptr) return;
  for (const Section& s : kSections) {
    // The sections ascend, so once one reaches past size the later ones do too; a 0x600-byte image
    // gets only its first section stamped.
    if (s.start + s.length > size) break;
    std::uint8_t* base = image + s.start;
    // The checksum word counts as zero while summing, then takes the negated sum, so all words of
    // a finished section add up to 0 modulo 2^32. A sum of 0x10 stores 0xFFFFFFF0.
    put32le(base + 4, 0);
    std::uint32_t sum = 0;
    for (int i = 0; i < s.length; i += 4) sum += get32le(base + i);
    put32le(base + 4, 0u - sum);
  }
}

// Overlays the file's fields on the caller's image in place; after a failed walk the image may be
// partly changed. The region is only logged.
int updateMpiBuffer(SDMDevice* device, const char* dataFilePath, std::uint8_t* image, int size, int region) {
  TCLILogMessage(100, "updateMpiBuffer: region 0x%X, %d bytes", region, size);
  if (device == nullptr) return 8;
  if (dataFilePath == nullptr || image == nullptr || size < 0) return 1;
  const zvmpi::SubsystemIds ids = zvmpi::subsystem_ids(device);
  int fileSize = 0;
  const int rc = zvcore::bounded_file_size(dataFilePath, zvcore::kLargestDataFile, &fileSize);
  // Only results 1 and 13 end the merge here. Anything else goes on to the open, and the size then
  // serves only as measure_file's piece size.
  if (rc == 1 || rc == 13) return rc;
  FILE* f = zvcore::open_text(dataFilePath, zvcore::kLargestDataFile);
  if (f == nullptr) return 1;
  int result = zvmpi::measure_file(f, fileSize);
  if (result == 0) result = walk(f, image, size, Walk::merge, ids);
  std::fclose(f);
  return result;
}

// Readies an image for saving: the adapter's IDs and the template's text fields are put in, other
// numbers stay, and the section checksums are recomputed to match. The caller's image is changed
// in place.
int ValidateMpiBufferForSaveToFileOperation(SDMDevice* device, const char* templatePath, std::uint8_t* image,
                                            int size, int region) {
  TCLILogMessage(100, "ValidateMpiBufferForSaveToFileOperation: region 0x%X, %d bytes", region, size);
  if (device == nullptr) return 8;
  if (templatePath == nullptr || image == nullptr || size < 0) return 1;
  const zvmpi::SubsystemIds ids = zvmpi::subsystem_ids(device);
  FILE* f = zvcore::open_text(templatePath, zvcore::kLargestDataFile);
  if (f == nullptr) return 1;
  int fileSize = 0;
  zvcore::bounded_file_size(templatePath, zvcore::kLargestDataFile, &fileSize);
  int result = zvmpi::measure_file(f, fileSize);
  if (result == 0) result = walk(f, image, size, Walk::prepare, ids);
  std::fclose(f);
  return result;
}

int PopulateMpiBufferReadFromFile(SDMDevice* device, int region, int size, const char* dataFilePath) {
  TCLILogMessage(100, "PopulateMpiBufferReadFromFile: region 0x%X, %d bytes", region, size);
  if (device == nullptr) return 8;
  if (dataFilePath == nullptr) return 1;
  const zvmpi::SubsystemIds ids = zvmpi::subsystem_ids(device);
  FILE* f = zvcore::open_text(dataFilePath, zvcore::kLargestDataFile);
  if (f == nullptr) return 1;
  long length = 0;
  if (std::fseek(f, 0, SEEK_END) != 0 || (length = std::ftell(f)) <= 0) {
    std::fclose(f);
    return 13;
  }
  std::rewind(f);
  // The walk fills a private image, so a failed file leaves the buffer of an earlier successful
  // read untouched.
  auto* image = size > 0 ? static_cast<std::uint8_t*>(CoreZMalloc(size)) : nullptr;
  if (image == nullptr) {
    std::fclose(f);
    return 115;
  }
  int result = walk(f, image, size, Walk::build, ids);
  std::fclose(f);
  if (result == 0) {
    // A buffer of the same size is reused and overwritten; another size frees it, after which
    // pointers handed out earlier by GetMpiBufferReadFromFile are no longer valid.
    if (g_mpibuffer != nullptr && g_mpibufferSize != size) FreeMpiBufferReadFromFile();
    if (g_mpibuffer == nullptr) g_mpibuffer = static_cast<std::uint8_t*>(CoreZMalloc(size));
    if (g_mpibuffer == nullptr) {
      result = 115;
    } else {
      g_mpibufferSize = size;
      std::memcpy(g_mpibuffer, image, static_cast<std::size_t>(size));
    }
  }
  CoreFree(image);
  return result;
}

// Null until a read has succeeded. The caller borrows the pointer and must not free it.
std::uint8_t* GetMpiBufferReadFromFile(void) { return g_mpibuffer; }

void FreeMpiBufferReadFromFile(void) {
  if (g_mpibuffer != nullptr) CoreFree(g_mpibuffer);
  // Clearing pointer and size lets this be called repeatedly and makes the next read allocate
  // afresh.
  g_mpibuffer = nullptr;
  g_mpibufferSize = 0;
}

// ---- writer --------------------------------------------------------------

char* BuildMpiPrefixStringFromFile(FILE* templateFile, FILE* output, int* byteCount, int* bitCount, int, int) {
  // Moves to the template's next field line, works out its width, and returns the text that goes
  // before the value. The last two parameters are ignored.
  if (templateFile == nullptr || byteCount == nullptr || bitCount == nullptr) {
    g_AbortFlag = 1;
    return nullptr;
  }
  char raw[sizeof g_curStr];
  for (;;) {
    g_bStrFlag = 0;
    if (std::fgets(g_curStr, sizeof g_curStr, templateFile) == nullptr) return nullptr;
    ++g_lineCount;
    // The classifier strips leading blanks from g_curStr, so a copy is kept to echo comments and
    // blank lines exactly as they stand.
    std::memcpy(raw, g_curStr, sizeof raw);
    const int position = parseMpiDataType(g_curStr);
    const std::uint32_t type = getMpiDataType();
    if ((type & MPI_TYPE_NUM) != 0) {
      const int width = getMpiAreaDataNumSize(g_curStr, position);
      // The value itself is not used; the line is only checked to hold one that fits its range,
      // since a template with a bad value ends the write.
      if (getMpiDataNumBufSize(g_curStr, width, 0, 0) == MPI_ERROR_CODE) {
        TCLILogMessage(100, "BuildMpiPrefixStringFromFile: line %d has no valid data value", g_lineCount);
        g_AbortFlag = 1;
        return nullptr;
      }
    }
    const char* first = g_curStr;
    while (*first != '\0' && std::strchr(" \t\r\n\f\v", *first) != nullptr) ++first;
    if (*first == '\0' || *first == MPI_STR_COMMENT[0]) {
      if (output != nullptr) std::fputs(raw, output);
      continue;
    }
    break;
  }
  // Character field: a double quote before any "[", or the walks' form of
  // "[" and a double quote.
  const char* quote = std::strchr(g_curStr, MPI_DATA_FLAG_CHAR);
  const char* open = std::strchr(g_curStr, MPI_STR_TYPE_START[0]);
  const char* scan = nullptr;
  std::uint64_t minimum = 0;
  if (quote != nullptr && (open == nullptr || quote < open)) {
    g_bStrFlag = 1;
    scan = quote + 1;
  } else if (open != nullptr) {
    const char* after = open + 1;
    while (is_blank(*after)) ++after;
    if (*after == MPI_DATA_FLAG_CHAR) {
      g_bStrFlag = 1;
      scan = after + 1;
    } else {
      const char* dash = std::strchr(open + 1, MPI_DATA_FLAG_NUM);
      if (dash == nullptr) {
        TCLILogMessage(100, "BuildMpiPrefixStringFromFile: line %d has no range", g_lineCount);
        g_AbortFlag = 1;
        return nullptr;
      }
      if (!read_hex(open + 1, dash, minimum)) minimum = UINT64_MAX;
      scan = dash + 1;
    }
  }
  std::uint64_t maximum = 0;
  // Finds the first run of hexadecimal digits after the quote or dash. As h is not such a digit
  // the run stops before it: "FFh" is read as 255, while "16" without the marker is decimal.
  if (scan != nullptr) {
    while (*scan != '\0' && !is_hex(*scan)) ++scan;
    const char* run = scan;
    while (is_hex(*scan)) ++scan;
    if (scan > run) {
      if (*scan == 'h' || *scan == 'H') {
        if (!read_hex(run, scan, maximum)) maximum = UINT64_MAX;
      } else {
        maximum = read_decimal(run);
      }
    }
  }
  // The prefix: the line up to its "=" and one blank.
  const int eq = GetMpiIndex(g_curStr, MPI_STR_DATA_START[0], 0);
  // Cuts off the template's own value so the image's can follow. It comes after the range is read
  // because both work in the same buffer.
  if (eq >= 0 && eq + 2 < static_cast<int>(sizeof g_curStr)) {
    g_curStr[eq + 1] = ' ';
    g_curStr[eq + 2] = '\0';
  } else {
    g_curStr[std::strcspn(g_curStr, "\r\n")] = '\0';
  }
  if (g_bStrFlag != 0) {
    *byteCount = static_cast<int>(std::min<std::uint64_t>(maximum, 1 << 20));
    *bitCount = 0;
    return g_curStr;
  }
  // A line with neither a quote nor a "[" has left both limits at 0 and stops here as well, so the
  // writer refuses non-comment lines that the walks pass over.
  if (minimum >= maximum) {
    TCLILogMessage(100, "BuildMpiPrefixStringFromFile: line %d: minimum not below maximum", g_lineCount);
    g_AbortFlag = 1;
    return nullptr;
  }
  // A maximum of 4095 needs 12 bits and is reported as 1 byte and 4 bits; 65535 is reported as 2
  // bytes and 0 bits.
  const int width = significant_bits(maximum);
  *byteCount = width / BITS_IN_BYTE;
  *bitCount = width % BITS_IN_BYTE;
  return g_curStr;
}

int WriteMpiBufferToFile(const std::uint8_t* image, const char* templatePath, const char* outputPath,
                         std::uint16_t subsystemDeviceId, std::uint16_t subsystemVendorId, std::uint32_t imageSize) {
  // A stop of an earlier write must not stop this one.
  g_AbortFlag = 0;
  g_lineCount = 0;
  if (image == nullptr || templatePath == nullptr || outputPath == nullptr) return 1;
  FILE* in = zvcore::open_text(templatePath, zvcore::kLargestDataFile);
  if (in == nullptr) return 1;
  // The saved file replaces the old one whole or not at all, never through
  // a link planted at its name.
  zvcli::begin_change();
  zv::SafeWriter writer;
  if (const zv::FileStatus s = writer.open(outputPath); s != zv::FileStatus::ok) {
    TCLILogMessage(100, "WriteMpiBufferToFile: %s not opened (%s)", outputPath, zv::file_status_text(s));
    std::fclose(in);
    return kMpiFileNotWritten;
  }
  FILE* out = writer.file();
  auto* cursor = static_cast<MpiOffset*>(CoreZMalloc(sizeof(MpiOffset)));
  if (cursor == nullptr) {
    std::fclose(in);
    return 115;
  }
  initialize_MpiOffset(cursor);
  int bytes = 0;
  int bits = 0;
  while (BuildMpiPrefixStringFromFile(in, out, &bytes, &bits, subsystemDeviceId, subsystemVendorId) != nullptr) {
    if (g_AbortFlag != 0) break;
    char value[3 * 32 + 8] = "";
    if (g_bStrFlag != 0) {
      bytes = std::min(bytes, 32);
      bits = 0;
      // Must come before the bits are read, because RetrieveMpiData indexes the image with no
      // check of its own.
      if (!zvmpi::field_fits(*cursor, bytes, 0, imageSize)) {
        g_AbortFlag = 1;
        break;
      }
      std::uint8_t text[32] = {};
      for (int k = 0; k < bytes; ++k)
        for (int j = 0; j < 8; ++j)
          text[k] = static_cast<std::uint8_t>(text[k] << 1 | RetrieveMpiData(image, cursor, k * 8 + j, 0));
      // Text whose first byte is zero counts as unset and is written as blanks without quotes.
      if (bytes > 0 && text[0] == 0) {
        std::memset(value, ' ', static_cast<std::size_t>(bytes));
        value[bytes] = '\0';
      } else if (bytes > 0) {
        value[0] = '"';
        // Control characters become blanks, so a line break inside the image cannot split the
        // output line.
        for (int k = 0; k < bytes; ++k) value[1 + k] = text[k] <= 31 ? ' ' : static_cast<char>(text[k]);
        value[1 + bytes] = '"';
        value[2 + bytes] = '\0';
      }
    } else {
      if (bits == 0) bytes = std::min(bytes, 32);
      if (!zvmpi::field_fits(*cursor, bytes, bits, imageSize)) {
        g_AbortFlag = 1;
        break;
      }
      std::uint8_t le[32] = {};
      // Fields with spare bits are read lowest bit first, the order in which the walks pack them:
      // image bytes CD 0B read as 12 bits give "BCD". Whole-byte fields are rebuilt from each
      // byte's top bit down.
      if (bits > 0) {
        const int total = std::min(bytes * 8 + bits, 256);
        for (int i = 0; i < total; ++i)
          if (RetrieveMpiData(image, cursor, i, 1) != 0) le[i / 8] = static_cast<std::uint8_t>(le[i / 8] | 1 << (i % 8));
      } else {
        for (int k = 0; k < bytes; ++k)
          for (int j = 0; j < 8; ++j)
            le[k] = static_cast<std::uint8_t>(le[k] << 1 | RetrieveMpiData(image, cursor, k * 8 + j, 0));
      }
      hex_text(le, std::min(bits > 0 ? (bytes * 8 + bits + 7) / 8 : bytes, 32), value, sizeof value);
    }
    std::fprintf(out, "%s%s\r\n", g_curStr, value);
    // Advances only after the value has been read, by the same counts that were checked and
    // printed.
    inc_MpiOffset(bytes, bits, cursor);
  }
  CoreFree(cursor);
  std::fclose(in);
  // The loop also ends on null after a refused line, so the flag is tested again here. Returning
  // before commit keeps a half-written file from replacing the old one.
  if (g_AbortFlag != 0) return 11;
  if (const zv::FileStatus s = writer.commit(); s != zv::FileStatus::ok) {
    TCLILogMessage(100, "WriteMpiBufferToFile: %s not written (%s)", outputPath, zv::file_status_text(s));
    return kMpiFileNotWritten;
  }
  return 0;
}

// ---- bit cursor and bit fields ---------------------------------------------

void initialize_MpiOffset(MpiOffset* offset) {
  if (offset == nullptr) return;
  offset->byteOffset = 0;
  offset->bitOffset = 0;
}

int inc_MpiOffset(int bytes, int bits, MpiOffset* offset) {
  if (offset == nullptr) return 0;
  // Carries full bytes so that the bit offset stays within 0 to 7: from bit 6, adding 4 bits moves
  // one byte on and leaves bit 2.
  const int t = offset->bitOffset + bits;
  offset->byteOffset += bytes + t / 8;
  offset->bitOffset = t % 8;
  return offset->bitOffset;
}

int GetBitOffset(const std::uint8_t*, const MpiOffset* offset, int bitIndex) {
  return (offset->bitOffset + bitIndex) % 8;
}

int GetByteOffset(const std::uint8_t*, const MpiOffset* offset, int bitIndex) {
  return offset->byteOffset + (offset->bitOffset + bitIndex) / 8;
}

// Order 1 counts bits from the lowest of each byte, other orders from the highest. Neither the
// pointers nor the bounds are checked, so callers test the field first, as the writer does with
// field_fits.
int RetrieveMpiData(const std::uint8_t* data, const MpiOffset* offset, int bitIndex, int order) {
  const int l = GetBitOffset(data, offset, bitIndex);
  const std::uint8_t byte = data[GetByteOffset(data, offset, bitIndex)];
  return order == 1 ? (byte >> l) & 1 : (byte >> (7 - l)) & 1;
}

// Writes lowest bit first and leaves neighbouring bits alone. A 3-bit value 5 at bit 6 sets bit 6,
// clears bit 7 and sets bit 0 of the next byte. The caller must ensure that the field lies inside
// data.
int SetMpiData(std::uint8_t* data, std::uint32_t value, const MpiOffset* offset, int bytes, int bits, int) {
  // Only the value's low byte is taken; the field's higher bits are cleared.
  const std::uint32_t low = value & 0xFF;
  for (int i = bytes * 8 + bits - 1; i >= 0; --i) {
    std::uint8_t& byte = data[GetByteOffset(data, offset, i)];
    const int l = GetBitOffset(data, offset, i);
    if (i < 8 && ((low >> i) & 1) != 0)
      byte = static_cast<std::uint8_t>(byte | 1 << l);
    else
      byte = static_cast<std::uint8_t>(byte & ~(1 << l));
  }
  return 0;
}

// With spare bits the field is gathered lowest bit first; otherwise whole bytes are joined
// little-endian, so 34 12 gives 0x1234. Either way only the low 32 bits are returned.
std::uint32_t GetMpiData(const std::uint8_t* data, const MpiOffset* offset, int bytes, int bits, int) {
  std::uint32_t v = 0;
  if (bits > 0) {
    const int total = bytes * 8 + bits;
    for (int i = 0; i < total && i < 32; ++i)
      if (RetrieveMpiData(data, offset, i, 1) != 0) v |= 1u << i;
    return v;
  }
  for (int k = 0; k < bytes && k < 4; ++k) {
    std::uint32_t b = 0;
    for (int j = 0; j < 8; ++j) b = b << 1 | static_cast<std::uint32_t>(RetrieveMpiData(data, offset, k * 8 + j, 0));
    v |= b << (8 * k);
  }
  return v;
}

int PreserveMpiData(void) { return 0; }

// ---- signatures ------------------------------------------------------------

int isMPIImage(std::uint32_t value) {
  TCLILogMessage(100, "isMPIImage: signature 0x%08X", value);
  return value == MPI_CFG_SIGNATURE ? 1 : 0;
}

int isK7XMPIImage(std::uint32_t value) {
  TCLILogMessage(100, "isK7XMPIImage: signature 0x%08X", value);
  return value == DCBX_SIGNATURE ? 1 : 0;
}

// Tests the same signature as isK7XMPIImage, so these two checks alone cannot tell one layout from
// the other.
int isBirchEPortImage(std::uint32_t value) {
  TCLILogMessage(100, "isBirchEPortImage: signature 0x%08X", value);
  return value == DCBX_SIGNATURE ? 1 : 0;
}

}  // extern "C"
