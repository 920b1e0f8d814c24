/*
 * Writes a port's NVRAM image out as a text file laid out by a template. Template lines are read
 * in order: a field line gives a label and a width, the image supplies the value at a running bit
 * position, and blank and comment lines are copied across. The normal save takes the device's
 * current image and first has the template build a trial one; the manufacturing save reads a flash
 * region and uses a default template. The line read, its prefix and its kind live in globals, so
 * two dumps must not run at once.
 */
#include "settings/savenvram.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/interruption.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/ossimpl.h"
#include "core/frontend.h"
#include "core/prefs.h"
#include "core/print.h"
#include "core/textfiles.h"
#include "core/utils.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/list/adapterstatus.h"
#include "fcmodel/list/modelpred.h"
#include "optrom/regionio.h"
#include "sdmapi.h"
#include "settings/updatenvram.h"
#include "zv/maker.h"
#include "zv/safefile.h"

extern "C" {
// The kind of the field line read last: 1 for text, 0 for a number. BuildPrefixStringFromFile sets
// it and field_value reads it, so the two must be called in turn for the same line.
int strFlag = 0;
}

namespace {

// Bytes an image buffer must hold. field_value checks its reads against this constant and not
// against the real image size, so a smaller buffer would be read past its end.
constexpr int kImageHold = 512;
// The writer reads a template line into this many bytes; a longer line is
// read as several.
constexpr int kLineBuffer = 128;
// Characters of a text field that are written out. The position in the image still moves by the
// field's own length, up to kMaxTextField.
constexpr int kPrintedText = 32;
constexpr int kMaxTextField = 80;
constexpr int kSerialSize = 32;
constexpr int kNameSize = 32;

// Result codes returned to the callers. The message switch in SaveSingleAdapterNVRAMToFile repeats
// some of them as plain numbers (7 and 15), so a changed value has to be changed there too.
constexpr int kNoDevice = 8;
constexpr int kNotSupported = 7;
constexpr int kVirtualPort = 286;
constexpr int kInvalidData = 15;
constexpr int kNoMemory = 115;
constexpr int kNoLayout = 36;
constexpr int kSomeFailed = 82;
constexpr int kBirchFamily = 3;

constexpr char kNoCompatibleHba[] = "No compatible HBA(s) found in current system !";
constexpr char kNoHba[] = "Unable to locate the specified HBA!";

constexpr zvsettings::SaveXmlCalls kBuiltIn = {
    .main_header = XML_EmitMainHeader,
    .status_message = XML_EmitStatusMessage,
};
// Never null: set_save_xml_calls puts kBuiltIn back when it is given null, so the callers use it
// unchecked.
const zvsettings::SaveXmlCalls* g_xml = &kBuiltIn;

// The writer's one state: the template line read and the prefix built.
struct WriterState {
  // Holds at most 127 characters and the terminator, as fgets fills it.
  char currBuildStr[kLineBuffer] = {};
  std::string prefix;
  int line_number = 0;
};
WriterState g_writer;

void format(char* out, std::size_t size, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
void format(char* out, std::size_t size, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(out, size, fmt, ap);
  va_end(ap);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// 256 bytes for chip types below 8, 512 for the rest; neither exceeds kImageHold.
int nvram_size(const SDMDevice* device) { return CoreGetKXCType(device) < 8 ? 256 : 512; }

// The model as messages show it: no trailing blanks, "-S" on Sun boards.
void shown_model(const SDMDevice* device, char* out) {
  // One byte longer than Model and zeroed, so the copy is terminated even when Model fills its
  // whole array. The caller's out needs room for the model, "-S" and the terminator.
  char raw[sizeof device->DeviceNodeProperty.Model + 1] = "";
  std::memcpy(raw, device->DeviceNodeProperty.Model, sizeof device->DeviceNodeProperty.Model);
  out[0] = '\0';
  StripEndWhiteSpace(raw, out);
  if (isSUNHBA(device) && std::strstr(out, "-S") == nullptr) std::strcat(out, "-S");
}

// Reads both IDs from the image passed in, not from the device, so the manufacturing save gets
// those of the flash region it has just read.
void subsystem_ids(SDMDevice* device, std::uint8_t* image, std::uint16_t& product, std::uint16_t& vendor) {
  const int handle = static_cast<int>(device->DeviceHandle);
  vendor = static_cast<std::uint16_t>(SDGetVariableValue(handle, image, NVRAMVarSubSystemVendorID1));
  product = static_cast<std::uint16_t>(SDGetVariableValue(handle, image, NVRAMVarSubSystemDeviceID1));
}

// A part of a file name taken from adapter data: no directory steps, no
// hidden names, at most 31 characters.
std::string file_safe(const char* text) {
  // strnlen stops at 31 characters, so an unterminated text is not read further. As an example,
  // "../A1" becomes "__" in its first two changes of "/" and the leading dot, giving "_._A1".
  std::string s(text, strnlen(text, kNameSize - 1));
  for (char& c : s)
    if (c == '/' || c == '\\') c = '_';
  if (!s.empty() && s[0] == '.') s[0] = '_';
  return s;
}

// The templates by chip family: the name in the subsystem directory, the
// name in "default".
struct TemplateNames {
  const char* own;
  const char* fallback;
};

// Maps a chip type to its two file names. They differ for types 8 to 11, 13, 15 and 17, where
// several chips share a name in the subsystem directory but have separate defaults. A type not
// listed gets nvram20fc.dat.
TemplateNames template_names(int chip) {
  switch (chip) {
    case 0: return {"nvram21.dat", "nvram21.dat"};
    case 1: return {"nvram22.dat", "nvram22.dat"};
    case 2: case 3: case 4: case 5: case 6: case 7: return {"nvram23.dat", "nvram23.dat"};
    case 8: case 10: return {"nvram24.dat", "nvram24a.dat"};
    case 9: case 11: return {"nvram24.dat", "nvram24b.dat"};
    case 12: return {"nvram25.dat", "nvram25.dat"};
    case 13: return {"nvram24.dat", "nvram84.dat"};
    case 15: return {"nvram25.dat", "nvram80.dat"};
    case 17: return {"nvram25.dat", "nvram82.dat"};
    case 21: return {"nvram83fe.dat", "nvram83fe.dat"};
    case 24: return {"nvram83fc.dat", "nvram83fc.dat"};
    case 26: return {"nvram84fe.dat", "nvram84fe.dat"};
    default: return {"nvram20fc.dat", "nvram20fc.dat"};
  }
}

// ---- reading the image where the template reader puts each field

struct NVRAMOffset {
  std::uint32_t byte = 0;
  std::uint32_t bit = 0;
};

void initialize_NVRAMOffset(NVRAMOffset& at) { at = NVRAMOffset{}; }

// Moves the position and carries whole bytes out of the bit count, so bit stays within 0 to 7.
// From byte 4, bit 6, a step of 5 bits gives bit 11, which becomes byte 5, bit 3.
void inc_NVRAMOffset(NVRAMOffset& at, std::uint32_t bytes, std::uint32_t bits) {
  at.byte += bytes;
  at.bit += bits;
  at.byte += at.bit / 8;
  at.bit %= 8;
}

// Bit k from the position; order 1 counts from a byte's lowest bit, order 0
// from its highest. The caller keeps k inside the image.
int RetrieveData(const std::uint8_t* image, const NVRAMOffset& at, std::uint32_t k, int order) {
  // With at.bit 3 and k 7, n is 10: the next byte, bit 2. Order 1 then tests mask 0x04 and order 0
  // tests 0x20.
  const std::uint32_t n = at.bit + k;
  const std::uint8_t byte = image[at.byte + n / 8];
  const std::uint32_t bit = n % 8;
  const std::uint8_t mask = order == 1 ? static_cast<std::uint8_t>(1u << bit) : static_cast<std::uint8_t>(0x80u >> bit);
  return (byte & mask) != 0 ? 1 : 0;
}

bool blank_line(const char* line) {
  for (const char* p = line; *p != '\0'; ++p)
    if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n' && *p != '\v' && *p != '\f') return false;
  return true;
}

// The reader's check of a numeric item: it encodes, and its subsystem IDs
// are the image's. False for an invalid line.
bool reader_check(char* line, int position, std::uint16_t product, std::uint16_t vendor, int defaultTemplate) {
  // getDataType takes no line, so parseDataType must have run on this line first. Lines that are
  // not numeric pass without further checks.
  const std::int16_t type = getDataType();
  if ((type & TYPE_NUM) == 0) return true;
  const int width = getDataNumSize(line, position);
  const int n = getDataNumBufSize(line, width, 0, 0);
  if (n == ERROR_CODE || n == 0) return false;
  std::uint8_t value[512] = {};
  // This call gets only the output array, so it has to follow getDataNumBufSize, which was given
  // the line.
  getDataNum(value);
  // A default template is shared between boards, so its IDs are not compared with the image's. Its
  // numbers must still encode.
  if (defaultTemplate != 0) return true;
  // The low byte comes first: 0x34, 0x12 gives 0x1234. A one-byte value leaves the high byte zero.
  const std::uint16_t v = static_cast<std::uint16_t>(value[0] | (n > 1 ? value[1] << 8 : 0));
  if ((type & TYPE_VENDOR_ID) != 0 && v != vendor) {
    TCLILogMessage(100, "BuildPrefixStringFromFile: Adapter vendor IDs in NVRAM (0x%04x)", vendor);
    TCLILogMessage(100, "BuildPrefixStringFromFile: Adapter vendor IDs from source file (0x%04x)", v);
    return false;
  }
  if ((type & TYPE_DEVICE_ID) != 0 && v != product) {
    TCLILogMessage(100, "BuildPrefixStringFromFile: Adapter device IDs in NVRAM (0x%04x)", product);
    TCLILogMessage(100, "BuildPrefixStringFromFile: Adapter device IDs from source file (0x%04x)", v);
    return false;
  }
  return true;
}

// The output line of one field; false when the field runs past the image.
bool field_value(const std::uint8_t* image, NVRAMOffset& at, int bytes, int bits, std::string& out) {
  char text[kPrintedText * 2 + 16];
  // Numbers are gathered bit by bit, so they may start in mid-byte and cross byte borders. The
  // width comes from a maximum capped at 32 bits, so v fits the unsigned value printed below.
  if (strFlag == 0) {
    const std::uint32_t width = static_cast<std::uint32_t>(bytes) * 8 + static_cast<std::uint32_t>(bits);
    // The sum is done in 64 bits so that it cannot wrap and let a field beyond the image through.
    // A field ending exactly at bit 4096 is accepted.
    if (std::uint64_t{at.byte} * 8 + at.bit + width > std::uint64_t{kImageHold} * 8) return false;
    std::uint64_t v = 0;
    // Bit k of the field lands in bit k of v, lowest first: a 3-bit field whose bits read 1, 0, 1
    // gives 5.
    for (std::uint32_t k = 0; k < width; ++k) v |= std::uint64_t(RetrieveData(image, at, k, 1)) << k;
    format(text, sizeof text, "%u", static_cast<unsigned>(v));
    out += text;
    inc_NVRAMOffset(at, 0, width);
    return true;
  }
  // Text starts at the whole byte at.byte; at.bit plays no part here. Only the bytes shown are
  // checked against the image, so a long last field may leave the position past the end, where the
  // next number or non-empty text is refused.
  const std::uint32_t shown = std::min<std::uint32_t>(static_cast<std::uint32_t>(bytes), kPrintedText);
  if (std::uint64_t{at.byte} + shown > kImageHold) return false;
  out += '"';
  for (std::uint32_t i = 0; i < shown; ++i) {
    const std::uint8_t c = image[at.byte + i];
    // A zero in the field's first byte blanks the whole field, and later control bytes become
    // blanks one by one. The text between the quotes therefore keeps its full width.
    out += image[at.byte] == 0 || c < 0x20 ? ' ' : static_cast<char>(c);
  }
  out += '"';
  // The reader gives a text field at most 80 bytes, whatever was shown.
  inc_NVRAMOffset(at, std::min<std::uint32_t>(static_cast<std::uint32_t>(bytes), kMaxTextField), 0);
  return true;
}

int print_line(const char* text) { return tcfxPrint(text); }

// A definition file's value as a number: a text in double quotes packed
// into 32 bits (first character lowest, at most four), else a decimal
// number; 0 for no text.
std::uint32_t bit_mask(const char* text) {
  if (text == nullptr || *text == '\0') return 0;
  if (*text != '"') return static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10));
  // With "AB" in quotes, 'A' (0x41) goes to bits 0 to 7 and 'B' (0x42) to bits 8 to 15, giving
  // 0x4241. The unsigned char cast keeps characters above 0x7F from spreading into the higher
  // bytes.
  std::uint32_t packed = 0;
  for (int i = 0; i < 4 && text[1 + i] != '\0' && text[1 + i] != '"'; ++i)
    packed |= static_cast<std::uint32_t>(static_cast<unsigned char>(text[1 + i])) << (8 * i);
  return packed;
}

constexpr char kMfgNvramPorts[] =
    "Manufacturing mode saves the NVRAM only of the ports of the -bch adapter family, with the -bch option given";

// The ports the manufacturing NVRAM save serves: physical ports of the
// Birch chips, when the command line chose that family.
bool mfg_nvram_port(SDMDevice* d, int family) {
  const int chip = CoreGetKXCType(d);
  // Both the family option and the chip have to match; with another family number no port
  // qualifies, whatever its chip.
  return isVirtualPortHBA(d) == 0 && family == kBirchFamily && (chip == 21 || chip == 24);
}

}  // namespace

extern "C" {

// Puts the template's path in path and returns 0 for the board's own file or 1 for the default.
// That 1 is not a failure: callers pass it on as the flag that relaxes the ID check. A null path
// or a size below 1 also gives 1, with nothing written.
int FindNVRAMDir(SDMDevice* device, char* path, int size, std::uint16_t subsystemDevice,
                 std::uint16_t subsystemVendor) {
  if (path == nullptr || size <= 0) return 1;
  const TemplateNames names = template_names(CoreGetKXCType(device));
  // The maker's own boards are named by device ID alone, such as "x0abc"; others get both IDs,
  // vendor first, such as "x1234x0abc". The longer form takes 11 bytes with its terminator.
  char dir[16];
  if (subsystemVendor == zv::kMakerPciVendorId)
    format(dir, sizeof dir, "x%04x", subsystemDevice);
  else
    format(dir, sizeof dir, "x%04xx%04x", subsystemVendor, subsystemDevice);
  const char* install = TCLIGetInstallationDir();
  format(path, static_cast<std::size_t>(size), "%s/%s/%s/%s", install, "nvramdefs", dir, names.own);
  // Opened only to learn whether it can be read. The default path below is not tried here, so a
  // missing default shows up when the caller opens it.
  if (std::FILE* f = zvcore::open_file(path, "r"); f != nullptr) {
    std::fclose(f);
    TCLILogMessage(100, "FindNVRAMDir: Full path of NVRAM template file (%s)", path);
    return 0;
  }
  format(path, static_cast<std::size_t>(size), "%s/%s/%s/%s", install, "nvramdefs", "default", names.fallback);
  TCLILogMessage(100, "FindNVRAMDir: Use default template file (%s)", path);
  return 1;
}

// Reads on to the next field line and returns its text up to '=' with a blank after it, setting
// bytes and bits to the field's width. Null means the end of the template when *error is 0 and a
// bad line when it is 1. The returned text belongs to g_writer and holds until the next call.
const char* BuildPrefixStringFromFile(std::FILE* templateFile, std::FILE* outFile, int* bytes, int* bits,
                                      int* error, std::uint16_t subsystemDevice, std::uint16_t subsystemVendor,
                                      int defaultTemplate) {
  if (error != nullptr) *error = 0;
  if (templateFile == nullptr || outFile == nullptr || bytes == nullptr || bits == nullptr) {
    if (error != nullptr) *error = 1;
    return nullptr;
  }
  char* line = g_writer.currBuildStr;
  while (std::fgets(line, kLineBuffer, templateFile) != nullptr) {
    ++g_writer.line_number;
    // Each line starts out as text; only a digit followed by '-' makes it a number.
    strFlag = 1;
    const int position = parseDataType(line);
    if (!reader_check(line, position, subsystemDevice, subsystemVendor, defaultTemplate)) {
      TCLILogMessage(100, "BuildPrefixStringFromFile: invalid data - source line number %d!", g_writer.line_number);
      if (error != nullptr) *error = 1;
      return nullptr;
    }
    if (blank_line(line) || line[0] == ';') {
      // Copied with its own line ending, straight to the output, so comments keep their place
      // between the fields.
      std::fputs(line, outFile);
      continue;
    }
    // The kind: a double quote, or a '-' after a digit, whichever comes
    // first (the label's own characters count too).
    const std::size_t len = std::strlen(line);
    // For "Limit [0-255] = 16" the scan stops at the '-' with low 0. For a line such as "Name
    // [\"16\"] = x" it stops at the first quote and the line stays text.
    std::size_t at = 0;
    std::uint32_t low = 0;
    for (; at < len; ++at) {
      if (line[at] == '"') break;
      if (line[at] == '-' && at > 0 && is_digit(line[at - 1])) {
        strFlag = 0;
        // Only the one digit before the '-' is taken. It serves the range check further down and
        // has no part in the width.
        low = static_cast<std::uint32_t>(line[at - 1] - '0');
        break;
      }
    }
    // The first number after the stop is the upper limit of a range, or the length in bytes of a
    // text.
    std::size_t digit = at;
    while (digit < len && !is_digit(line[digit])) ++digit;
    std::uint64_t high = 0;
    // The cap is applied at each digit, so a long run of digits stays at 0xFFFFFFFF instead of
    // wrapping to a small number.
    for (std::size_t i = digit; i < len && is_digit(line[i]); ++i)
      high = std::min<std::uint64_t>(high * 10 + static_cast<std::uint64_t>(line[i] - '0'), 0xFFFFFFFFu);
    // The search starts at the number, so an '=' earlier in the label does not cut the prefix
    // short. What follows the '=' is the template's own value, which is dropped for the image's.
    const char* eq = digit < len ? std::strchr(line + digit, '=') : nullptr;
    if (eq != nullptr)
      g_writer.prefix.assign(line, static_cast<std::size_t>(eq - line) + 1);
    else
      g_writer.prefix.assign(line, len);
    g_writer.prefix += ' ';
    if (strFlag != 0) {
      *bytes = static_cast<int>(std::min<std::uint64_t>(high, 0x7FFFFFFF));
      *bits = 0;
      return g_writer.prefix.c_str();
    }
    // A range must rise: "5-5" and "7-3" end the dump. This also rules out an upper limit of 0,
    // which would give a width of no bits.
    if (!(low < high)) {
      TCLILogMessage(100, "BuildPrefixStringFromFile: invalid data - source line number %d!", g_writer.line_number);
      TCLILogMessage(100, "BuildPrefixStringFromFile: lowRange=%d highRange=%d!", static_cast<int>(low),
                     static_cast<int>(high));
      if (error != nullptr) *error = 1;
      return nullptr;
    }
    // The width is the number of bits the upper limit needs: 1 takes 1 bit, 255 takes 8 (1 byte, 0
    // bits), 256 takes 9 (1 byte, 1 bit). It must agree with the width the template reader uses,
    // or each later field is read from the wrong place.
    int width = 0;
    for (std::uint64_t h = high; h > 0; h >>= 1) ++width;
    *bytes = width / 8;
    *bits = width % 8;
    return g_writer.prefix.c_str();
  }
  return nullptr;
}

}  // extern "C"

namespace {

// The dump; output_failed tells a result 1 of the output file (it could not
// be made or written) from one of the template.
int dump_to_file(const std::uint8_t* image, const char* templatePath, const char* outPath,
                 std::uint16_t subsystemDevice, std::uint16_t subsystemVendor, int defaultTemplate,
                 bool* output_failed) {
  TCLILogMessage(100, "DumpNVRAMtoFile enters (%d).", defaultTemplate);
  char message[zvcore::kPathMax + 64];
  if (image == nullptr || templatePath == nullptr || outPath == nullptr) return 1;
  // The template is opened before the output, so a missing template never touches the output name.
  std::FILE* in = zvcore::open_text(templatePath, zvcore::kLargestNvramFile);
  if (in == nullptr) {
    format(message, sizeof message, "Unable to open file '%s' for reading!", templatePath);
    print_line(message);
    return 1;
  }
  // The new file replaces the old one only when it is whole: a failed or
  // ended dump leaves what was there, and a link at the name is refused.
  zvcli::begin_change();
  zv::SafeWriter out;
  if (out.open(outPath) != zv::FileStatus::ok) {
    std::fclose(in);
    format(message, sizeof message, "Unable to open file '%s' for writing!", outPath);
    print_line(message);
    // The flag is only ever set to true here, so the caller has to start it at false.
    if (output_failed != nullptr) *output_failed = true;
    return 1;
  }
  // The writer's state outlives a dump; without this reset the line numbers in the log would run
  // on from the previous file.
  g_writer.line_number = 0;
  NVRAMOffset at;
  initialize_NVRAMOffset(at);
  int rc = 0;
  // One turn for each field. The position at is carried from turn to turn, so the order and widths
  // of the template's lines alone decide where a value is read.
  for (;;) {
    int bytes = 0, bits = 0, error = 0;
    const char* prefix = BuildPrefixStringFromFile(in, out.file(), &bytes, &bits, &error, subsystemDevice,
                                                   subsystemVendor, defaultTemplate);
    if (prefix == nullptr) {
      // Both endings come back as null; error tells them apart. Only the plain end leads to the
      // commit below.
      rc = error != 0 ? kInvalidData : 0;
      break;
    }
    std::string line = prefix;
    if (!field_value(image, at, bytes, bits, line)) {
      TCLILogMessage(100, "DumpNVRAMtoFile: line %d runs past the image!", g_writer.line_number);
      rc = kInvalidData;
      break;
    }
    // The prefix was cut at '=', which took the template's line ending with it, so the field line
    // gets its own.
    line += "\r\n";
    out.write(line);
  }
  std::fclose(in);
  // A dump that broke off is not committed.
  if (rc == 0) {
    if (const zv::FileStatus st = out.commit(); st != zv::FileStatus::ok) {
      format(message, sizeof message, "Unable to write file '%s' (%s)!", outPath, zv::file_status_text(st));
      print_line(message);
      if (output_failed != nullptr) *output_failed = true;
      rc = 1;
    }
  }
  TCLILogMessage(100, "DumpNVRAMtoFile returns (%d).", rc);
  return rc;
}

}  // namespace

extern "C" {

// The exported form drops the output_failed flag, so its result 1 can mean either the template or
// the output file.
int DumpNVRAMtoFile(const std::uint8_t* image, const char* templatePath, const char* outPath,
                    std::uint16_t subsystemDevice, std::uint16_t subsystemVendor, int defaultTemplate) {
  return dump_to_file(image, templatePath, outPath, subsystemDevice, subsystemVendor, defaultTemplate, nullptr);
}

}  // extern "C"

namespace {

// Saves one port: read the IDs, check support, copy the image, find the template, try it, then
// dump. It prints no result for success; that is left to the callers. A null fileName ends in
// result 1 from dump_to_file.
int save_port(SDMDevice* device, const char* fileName, bool* output_failed) {
  if (device == nullptr) return kNoDevice;
  char serial[kSerialSize + 1] = "";
  GetAdapterSerialNoFromAPIs(device, serial);
  std::uint16_t product = 0, vendor = 0;
  // The IDs come from the device's current image; they choose the template directory and are later
  // compared with the template's own.
  subsystem_ids(device, device->DeviceCurrentNVRAM, product, vendor);
  std::uint16_t revision = 0;
  if (isAdapterSupported(device, &revision) == 0) return kNotSupported;

  const int size = nvram_size(device);
  // The writer reads up to 512 bytes whatever the image's size.
  auto* image = static_cast<std::uint8_t*>(CoreZMalloc(kImageHold));
  auto* scratch = static_cast<std::uint8_t*>(CoreZMalloc(kImageHold));
  // The owners are set up before the null check, so when only one allocation succeeds it is still
  // released on return.
  std::unique_ptr<std::uint8_t, void (*)(void*)> own_image(image, CoreFree);
  std::unique_ptr<std::uint8_t, void (*)(void*)> own_scratch(scratch, CoreFree);
  if (image == nullptr || scratch == nullptr) return kNoMemory;
  // Copies 256 or 512 bytes, so it stays within the 512-byte buffer.
  std::memcpy(image, device->DeviceCurrentNVRAM, static_cast<std::size_t>(size));

  char path[zvcore::kPathMax];
  const int fromDefault = FindNVRAMDir(device, path, sizeof path, product, vendor);
  // The template must build an image of this port before it lays one out.
  if (const int rc = updateNvramBuffer(device, path, serial, scratch, size, 0, fromDefault); rc != 0) return rc;
  if (!bXmlOutPut) {
    char message[zvcore::kPathMax + 96];
    format(message, sizeof message, "Saving current HBA Parameters of HBA %d to file %s...",
           static_cast<int>(device->DeviceNumber), fileName != nullptr ? fileName : "");
    print_line(message);
  }
  return dump_to_file(image, path, fileName, product, vendor, fromDefault, output_failed);
}

}  // namespace

extern "C" {

int SaveNVRAMToFile(SDMDevice* device, const char* fileName) { return save_port(device, fileName, nullptr); }

// Saves one port and reports the outcome once. The message is built in every case: text mode
// prints it, while XML mode passes it on only for a failure.
int SaveSingleAdapterNVRAMToFile(SDMDevice* device, const char* fileName) {
  char message[zvcore::kPathMax + 160];
  int rc;
  if (device == nullptr) {
    std::snprintf(message, sizeof message, "%s", kNoCompatibleHba);
    rc = kNoDevice;
  } else if (isVirtualPortHBA(device)) {
    const std::uint8_t* w = device->DevicePortProperty.WWN;
    format(message, sizeof message, "Ignored virtual HBA (%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X)!", w[0], w[1], w[2],
           w[3], w[4], w[5], w[6], w[7]);
    rc = kVirtualPort;
  } else {
    bool output_failed = false;
    rc = save_port(device, fileName, &output_failed);
    const unsigned long instance = device->DeviceNumber;
    const char* file = fileName != nullptr ? fileName : "";
    char model[64] = "";
    shown_model(device, model);
    // A file given that could not be made or written is reported as the
    // save's failure, not as the template's.
    constexpr int kOutputFailed = -1;
    // The value -1 matches no case and falls to the default text, which names the output file. It
    // only selects the message: rc stays 1 for the caller. Codes 2, 5, 6, 14 and 80 can come only
    // from updateNvramBuffer, since save_port has no other source for them.
    switch (rc == 1 && output_failed ? kOutputFailed : rc) {
      case 0: format(message, sizeof message, "HBA Parameters saved successfully (HBA instance %lu - %s).", instance, file); break;
      case 1: format(message, sizeof message, "%s", "Cannot open default/template file!"); break;
      case 2: format(message, sizeof message, "%s", "Error: File read error!"); break;
      case 5:
        format(message, sizeof message,
               "Unable to save current NVRAM of HBA instance %lu - %s to file. Please check the nvram template "
               "directory!",
               instance, model);
        break;
      case 6: format(message, sizeof message, "%s", "NVRAM file must be 256 or 512 bytes!"); break;
      case 7:
        format(message, sizeof message, "This feature is not supported on this HBA (Instance %d - %s)!",
               static_cast<int>(instance), model);
        break;
      case 14: format(message, sizeof message, "Selected file has incorrect checksum (%s)!", file); break;
      case 15: format(message, sizeof message, "Selected file has invalid data (%s)!", file); break;
      case 80: format(message, sizeof message, "Specified HBA serial number is invalid (HBA instance %lu)!", instance); break;
      default:
        format(message, sizeof message, "Unable to save current HBA Parameters of this HBA (Instance %lu) to %s!",
               instance, file);
        break;
    }
  }
  if (bXmlOutPut)
    g_xml->status_message(rc == 0 ? 0 : 1, rc == 0 ? nullptr : message, 0, 1, 1);
  else
    print_line(message);
  return rc;
}

// Saves each device in the list to a file of its own, named from the given path. A failure does
// not stop the walk. In XML mode one header precedes the walk and one status follows it, with no
// message per port.
int SaveAllHBAsNVRAMToFile(const char* fileName) {
  SDMDeviceList* list = GetMyDeviceList();
  if (list->firstDevice == nullptr) {
    if (bXmlOutPut)
      g_xml->status_message(1, kNoCompatibleHba, 0, 1, 1);
    else
      print_line(kNoCompatibleHba);
    return kNoDevice;
  }
  if (bXmlOutPut) g_xml->main_header();
  const char* given = fileName != nullptr ? fileName : "";
  int rc = kNoDevice;
  for (SDMDevice* d = list->firstDevice; d != nullptr; d = d->next) {
    char serial[kSerialSize + 1] = "";
    GetAdapterSerialNoFromAPIs(d, serial);
    // Device 2 with serial "AB1" and the path "/tmp/nv.dat" gives "/tmp/2_AB1_nv.dat". The number
    // keeps ports apart that share one adapter's serial.
    const std::string prefix = std::to_string(d->DeviceNumber) + "_" + file_safe(serial) + "_";
    char path[zvcore::kPathMax];
    zvsettings::prefixed_path(given, prefix.c_str(), path, sizeof path);
    rc = SaveNVRAMToFile(d, path);
    if (!bXmlOutPut) {
      char message[zvcore::kPathMax + 96];
      if (rc == 0)
        format(message, sizeof message, "HBA Parameters saved successfully (HBA instance %lu - %s).",
               static_cast<unsigned long>(d->DeviceNumber), path);
      else
        format(message, sizeof message, "Unable to save current HBA Parameters of this HBA (Instance %lu) to %s!",
               static_cast<unsigned long>(d->DeviceNumber), path);
      print_line(message);
    }
    // In menu mode the walk waits for Enter after each port, the last one included.
    if (bMenu) {
      tcfxDiagnosticsPrint("\n\t\tPress <Enter> to continue: ");
      TCFX_GetEnterKeystroke();
    }
  }
  if (bXmlOutPut) g_xml->status_message(rc != 0 ? 1 : 0, rc != 0 ? "Error" : nullptr, 0, 0, 1);
  return rc;
}

// Saves the NVRAM held in a flash region. The region is looked up in the flash layout for its
// size, read whole, and dumped through a default template. Errors from the region read are
// returned as the library's own status number.
int ZMFGSaveAdapterNVRAMToFile(SDMDevice* device, const char* fileName, int protocol, int family) {
  char message[zvcore::kPathMax + 96];
  if (device == nullptr) {
    print_line(kNoHba);
    return kNoDevice;
  }
  const int chip = CoreGetKXCType(device);
  if (!mfg_nvram_port(device, family)) {
    // Nothing is saved: the user learns why the answer is 8.
    format(message, sizeof message, "%s (HBA instance %d)!", kMfgNvramPorts, static_cast<int>(device->DeviceNumber));
    print_line(message);
    return kNoDevice;
  }

  AdapterPCIProperty pci{};
  // When the PCI properties cannot be read, the function counts as 0 and so selects the first
  // region of the pair.
  const int function = CoreGetAdapterPCIProperty(device, &pci) == 0 ? pci.PCIFunction : 0;
  const bool first = function == 0 || function == 2 || function == 6;
  // Protocol 1 on function 2 reads region 0xAA and on function 1 region 0xAC; any other protocol
  // value reads 0x15 and 0x17 in the same way.
  const std::uint32_t region = protocol == 1 ? (first ? 0xAA : 0xAC) : (first ? 0x15 : 0x17);
  const std::uint32_t nvSize = chip <= 7 ? 256 : 512;
  const int handle = static_cast<int>(device->DeviceHandle);
  const auto& sd = zv::optrom::sd_flash_calls();

  // The layout's region count first, then the whole layout.
  std::vector<std::uint8_t> probe(zv::optrom::kLayoutHeader + zv::optrom::kLayoutRow);
  std::uint32_t regions = 0;
  // The status is not looked at. The probe is zeroed, so a call that writes nothing leaves the
  // count at 0, which the range check below turns away.
  sd.get_layout(handle, 0, reinterpret_cast<SDM_OPT_ROM_LAYOUT*>(probe.data()));
  std::memcpy(&regions, probe.data() + 4, 4);
  std::vector<std::uint8_t> layout;
  SDMGT_STATUS status = SDMGT_UNKNOWN;
  // The count decides the size of the next buffer, so it is bounded before anything is allocated.
  // Out of range, layout stays empty and status stays SDMGT_UNKNOWN, which ends in kNoLayout.
  if (regions >= 1 && regions <= zv::optrom::kMaxLayoutRegions) {
    layout.assign(zv::optrom::kLayoutHeader + zv::optrom::kLayoutRow * regions, 0);
    // get_layout receives no buffer length, so the buffer is sized for this count and the count is
    // put in its header before the call.
    std::memcpy(layout.data() + 4, &regions, 4);
    status = sd.get_layout(handle, 0, reinterpret_cast<SDM_OPT_ROM_LAYOUT*>(layout.data()));
  }
  // Optional rather than 0 for "not found", because a row may be present with size 0, which is
  // handled differently below.
  std::optional<std::uint32_t> regionSize;
  if (status == SDMGT_NONE) {
    for (std::uint32_t i = 0; i < zv::optrom::layout_rows(layout); ++i) {
      const auto row = zv::optrom::layout_row(layout, i);
      if (row && row->region == region) {
        regionSize = row->size;
        break;
      }
    }
  }
  // Without the region in the layout there is nothing of it to read.
  if (!regionSize) {
    format(message, sizeof message, "Unable to get option rom flash layout of HBA instance %d!",
           static_cast<int>(device->DeviceNumber));
    print_line(message);
    TCLILogMessage(100, "ZMFGSaveAdapterNVRAMToFile: returns %d", kNoLayout);
    return kNoLayout;
  }
  // A row with size 0 falls back to nvSize, which is 512 for the two chips admitted above.
  const std::uint32_t size = *regionSize != 0 ? *regionSize : nvSize;
  // The writer reads 512 bytes whatever the region's size.
  const std::uint32_t held = std::max<std::uint32_t>(size, kImageHold);
  // The allocator takes an int, so a size above 0x7FFFFFFF is treated as out of memory instead of
  // being cast to a negative number.
  auto* buffer = held <= 0x7FFFFFFF ? static_cast<std::uint8_t*>(CoreZMalloc(static_cast<int>(held))) : nullptr;
  std::unique_ptr<std::uint8_t, void (*)(void*)> own(buffer, CoreFree);
  if (buffer == nullptr) {
    print_line("Unable to allocate memory for temporary buffer!");
    return kNoMemory;
  }
  // Asks for size bytes, not held: the padding is there for the dump and is no part of the region.
  status = sd.get_region(handle, 0, buffer, size, region);
  if (status != SDMGT_NONE) {
    format(message, sizeof message, "Selected file (%s) appears to have invalid data!",
           fileName != nullptr ? fileName : "");
    print_line(message);
    TCLILogMessage(100, "ZMFGSaveAdapterNVRAMToFile: returns %d", static_cast<int>(status));
    return static_cast<int>(status);
  }
  std::uint16_t product = 0, vendor = 0;
  subsystem_ids(device, buffer, product, vendor);
  char path[zvcore::kPathMax];
  // The template follows the protocol and not the chip, and comes from "default" without a look in
  // the board's own directory. Hence the 1 passed to the dump, which skips the ID comparison.
  format(path, sizeof path, "%s/%s/%s/%s", TCLIGetInstallationDir(), "nvramdefs", "default",
         protocol == 1 ? "nvram83fe.dat" : "nvram83fc.dat");
  if (!bXmlOutPut) {
    format(message, sizeof message, "Saving current HBA Parameters of HBA %d to file %s...",
           static_cast<int>(device->DeviceNumber), fileName != nullptr ? fileName : "");
    print_line(message);
  }
  const int rc = DumpNVRAMtoFile(buffer, path, fileName, product, vendor, 1);
  TCLILogMessage(100, "ZMFGSaveAdapterNVRAMToFile: returns %d", rc);
  return rc;
}

// Saves every port that qualifies and carries on after a failure. The result is 82 when at least
// one save failed, 8 when no port qualified, and 0 otherwise.
int ZMFGSaveAllAdapterNVRAMToFiles(const char* fileName, int protocol, int family) {
  SDMDeviceList* list = GetMyDeviceList();
  if (list->firstDevice == nullptr) {
    print_line(kNoCompatibleHba);
    return kNoDevice;
  }
  bool any = false, failed = false;
  for (SDMDevice* d = list->firstDevice; d != nullptr; d = d->next) {
    // Filtered here as well as in the single save, so ports of other kinds are passed over
    // silently and do not count as failures.
    if (!mfg_nvram_port(d, family)) continue;
    any = true;
    char model[64] = "";
    shown_model(d, model);
    // The model may hold a '/', which would otherwise be taken for a directory: "AB/1" on device 3
    // gives the prefix "AB_1_3_".
    const std::string prefix = file_safe(model) + "_" + std::to_string(d->DeviceNumber) + "_";
    char path[zvcore::kPathMax];
    zvsettings::prefixed_path(fileName != nullptr ? fileName : "", prefix.c_str(), path, sizeof path);
    if (ZMFGSaveAdapterNVRAMToFile(d, path, protocol, family) != 0) failed = true;
  }
  if (failed) return kSomeFailed;
  if (!any) {
    char message[sizeof kMfgNvramPorts + 32];
    format(message, sizeof message, "%s: no such HBA found!", kMfgNvramPorts);
    print_line(message);
    return kNoDevice;
  }
  return 0;
}

// Splits off the part of a definition line up to '=' and reads the field's size in bytes. "Name
// (4) = 12" gives *bytes 4 and the prefix "Name (4) = ", which needs 12 bytes with its terminator.
// On failure prefix and *bytes are left as they were.
int BuildPreFixStringFromDefFile(const char* line, int lineNumber, char* prefix, int prefixSize, int* bytes) {
  const char* equals = line != nullptr ? std::strchr(line, '=') : nullptr;
  // The size is the first number after the label.
  const char* size = line;
  while (size != nullptr && size < equals && std::isdigit(static_cast<unsigned char>(*size)) == 0) ++size;
  // Only digits before the '=' count, so a line whose sole number is its value has size 0 and is
  // refused.
  const long n = size != nullptr && size < equals ? std::strtol(size, nullptr, 10) : 0;
  const std::size_t kept = equals != nullptr ? static_cast<std::size_t>(equals - line) + 1 : 0;
  // Sizes 1 to 8 are accepted. The 2 added to kept covers the blank and the terminator.
  if (equals == nullptr || n < 1 || n > 8 || prefix == nullptr || bytes == nullptr || prefixSize < 2 ||
      kept + 2 > static_cast<std::size_t>(prefixSize)) {
    char message[64];
    format(message, sizeof message, "Error: Invalid source line number %d", lineNumber);
    print_line(message);
    return kInvalidData;
  }
  std::memcpy(prefix, line, kept);
  prefix[kept] = ' ';
  prefix[kept + 1] = '\0';
  *bytes = static_cast<int>(n);
  return 0;
}

// Reads the value after '=' as a number or a packed text. *value is cleared first, so it is 0 on
// each failure after the null check.
int BuildSuffixStringFromDefFile(const char* line, int lineNumber, std::uint32_t* value) {
  if (line == nullptr || value == nullptr) return kInvalidData;
  *value = 0;
  const char* equals = std::strchr(line, '=');
  // A line without '=' is no error: it has no value and reads as 0.
  if (equals == nullptr) return 0;
  const char* text = equals + 1;
  while (*text == ' ' || *text == '\t') ++text;
  // Measured from the start of the line to the value, so it is the label and blanks that are
  // limited; the length of the value itself is not tested.
  if (text - line >= 128) {
    char message[80];
    format(message, sizeof message, "Error: Source %d too long. Line exceeds 100 characters", lineNumber);
    print_line(message);
    return kInvalidData;
  }
  *value = bit_mask(text);
  return 0;
}

// Writes the image and reads the file back into readBack, which must hold size bytes. It does not
// compare the two; that is for the caller. When reading back fails, the file written stays in
// place.
int NVRAMFileCheck(const std::uint8_t* image, int size, const char* fileName, std::uint8_t* readBack) {
  char message[zvcore::kPathMax + 64];
  const char* name = fileName != nullptr ? fileName : "";
  zvcli::begin_change();
  // The null and size tests come first, so the view is never built from a null image or a negative
  // length.
  if (image == nullptr || size < 0 || zv::write_file(name, std::string_view(reinterpret_cast<const char*>(image),
                                                                             static_cast<std::size_t>(size))) !=
                                            zv::FileStatus::ok) {
    format(message, sizeof message, "Unable to open file '%s' for writing!", name);
    print_line(message);
    return 1;
  }
  std::FILE* in = zv::fopen_regular_read(name);
  // A short read counts as a failure. A null readBack does too, though the file has been written
  // by then. With size 0, reading 0 bytes counts as success.
  const bool read = in != nullptr && readBack != nullptr &&
                    std::fread(readBack, 1, static_cast<std::size_t>(size), in) == static_cast<std::size_t>(size);
  if (in != nullptr) std::fclose(in);
  if (!read) {
    format(message, sizeof message, "Unable to open file '%s' for reading!", name);
    print_line(message);
    return 1;
  }
  return 0;
}

}  // extern "C"

namespace zvsettings {

// Keeps the pointer and does not copy the table, so the table has to live as long as saves may use
// it.
void set_save_xml_calls(const SaveXmlCalls* calls) { g_xml = calls != nullptr ? calls : &kBuiltIn; }

// Puts the prefix in front of the file name and leaves the directory alone: "nv.dat" with "2_"
// gives "2_nv.dat", and "/tmp/nv.dat" gives "/tmp/2_nv.dat". A path ending in '/' yields the
// prefix alone as the name. prefix must not be null, and a result longer than size is cut.
void prefixed_path(const char* path, const char* prefix, char* out, std::size_t size) {
  if (out == nullptr || size == 0) return;
  const char* slash = path != nullptr ? std::strrchr(path, '/') : nullptr;
  const std::string dir = slash != nullptr ? std::string(path, static_cast<std::size_t>(slash - path) + 1) : "";
  const char* base = slash != nullptr ? slash + 1 : (path != nullptr ? path : "");
  std::snprintf(out, size, "%s%s%s", dir.c_str(), prefix, base);
}

}  // namespace zvsettings
