/*
 * Checks bare firmware images against an adapter type and gathers multi-boot versions from files,
 * version blocks and adapters, for text or XML output. The firmware checks run from cheap to
 * costly: type name and region, then a banner search in the bytes, then, for the RISC types,
 * segment sums. File versions pass from read_file to either the layout table header or the fixed
 * block, and then into a MultibootVersions structure that the Retrieve functions turn into text
 * and the Display functions show. Adapter versions come from VPD or from the adapter's firmware,
 * depending on the chip type. Success is not one value throughout: the RISC checks answer
 * FW_RESULT_VALID (28), while the Alder checks and the version readers answer 0.
 */
#include "optrom/reports.h"
#include "optrom/fwcheck.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/frontend.h"
#include "core/print.h"
#include "core/utils.h"
#include "core/utils_adapter.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/drivertests.h"
#include "fcmodel/engine/hostinfo.h"
#include "fcmodel/list/modelpred.h"
#include "optrom/flowsupport.h"
#include "optrom/ilt.h"
#include "optrom/versions.h"
#include "optrom/vpd.h"
#include "zv/bytes.h"
#include "zv/safefile.h"

namespace {

constexpr int kLog = 100;
constexpr std::uint32_t kMbvAt = 0xBFFC0;
constexpr std::uint32_t kMbvSize = 64;
constexpr char kMbvSignature[] = "ZMBV";
constexpr std::uint32_t kIltHeader = 32;

// Big-endian whatever the host: bytes 00 00 01 02 give 0x102. Nothing is checked here, so the
// caller must know that index lies in the buffer.
std::uint32_t be_word(const std::uint8_t* words, std::uint32_t index) {
  const std::uint8_t* p = words + 4u * index;
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// The sum of count words from first, modulo 2^32.
std::uint32_t word_sum(const std::uint8_t* words, std::uint32_t first, std::uint32_t count) {
  std::uint32_t sum = 0;
  for (std::uint32_t i = 0; i < count; ++i) sum += be_word(words, first + i);
  return sum;
}

// The whole file: 0, 1 cannot be opened, 2 read error or larger than any
// flash image, 115 no memory.
int read_file(const char* path, std::vector<std::uint8_t>& out, const char* who) {
  switch (zv::optrom::read_image_file(path, zv::optrom::kLargestFlashImage, out)) {
    case zv::optrom::ImageRead::ok: return 0;
    case zv::optrom::ImageRead::cannot_open:
      TCLILogMessage(kLog, "%s: Unable to open file %s", who, path);
      return 1;
    case zv::optrom::ImageRead::too_large:
      TCLILogMessage(kLog, "%s: %s is larger than any flash image", who, path);
      return 2;
    case zv::optrom::ImageRead::no_memory: return 115;
    // Reached for ImageRead::corrupted. It shares status 2 with an oversized file, so only the log
    // line tells the two apart.
    default:
      TCLILogMessage(kLog, "%s: Failed to read the %s file!", who, path);
      return 2;
  }
}

// A fixed-size text field of a driver record, terminated and without
// trailing blanks.
std::string cleaned(const char* field, std::size_t size) {
  // The field may fill its whole size without a terminator, so strnlen bounds the read.
  std::string raw(field, strnlen(field, size));
  char out[64] = "";
  // A text of 64 characters or more would not fit out with its terminator and comes back as an
  // empty string instead.
  if (raw.size() < sizeof out) StripEndWhiteSpace(raw.c_str(), out);
  return out;
}

// Labels are padded to 31 characters so that the colons line up below each other. A line is cut at
// 127 characters.
void label_line(const char* label, const char* value) {
  char line[128];
  std::snprintf(line, sizeof line, "%-31s: %s", label, value);
  tcfxPrint(line);
}

// out has no size of its own: it must take the whole model field, a possible "-S" and the
// terminator. raw is one byte longer than the field, so it stays terminated even when the field is
// full.
void model_of(const SDMDevice* device, char* out) {
  char raw[sizeof device->DeviceNodeProperty.Model + 1] = "";
  std::memcpy(raw, device->DeviceNodeProperty.Model, sizeof device->DeviceNodeProperty.Model);
  StripEndWhiteSpace(raw, out);
  // The search keeps the suffix from being added twice when the driver's model text already
  // carries it.
  if (isSUNHBA(device) && std::strstr(out, "-S") == nullptr) std::strcat(out, "-S");
}

// The block at 0xBFFC0 into the new multi-boot version: 0, or 1201 without
// signature; false when the file cannot hold it.
bool block_version(const std::uint8_t* bytes, std::uint32_t size, MultibootVersions* v, int& rc) {
  // The block ends at 0xBFFC0 + 64 = 0xC0000, so a file shorter than 786432 bytes has none.
  if (!zv::in_bounds(size, kMbvAt, kMbvSize)) return false;
  const std::uint8_t* block = bytes + kMbvAt;
  // The comparison with 1 matters because a null block would give 27, which is nonzero too.
  // Without a signature v keeps what the caller put there.
  rc = isCorrectFirmwareMBImage(block, 0) == 1 ? 0 : static_cast<int>(FW_RESULT_NO_MBV);
  if (rc == 0) {
    v->NewMultibootVersionMajor = block[4];
    v->NewMultibootVersionMinor = block[5];
    v->NewMultibootVersionSubMinor = block[6];
  }
  return true;
}

}  // namespace

namespace zv::optrom {

int image_versions_of(const std::uint8_t* bytes, std::uint32_t size, MultibootVersions* v) {
  // The size test covers the header bytes read below, the highest of which is 24; the signature
  // test alone asks for just 4 bytes.
  if (size >= kIltHeader && ILT_Header_CompareSignature(bytes, size)) {
    v->NewMultibootVersionMajor = bytes[13];
    v->NewMultibootVersionMinor = bytes[14];
    v->NewMultibootVersionSubMinor = bytes[15];
    // Bytes 21 to 24 are read as the family firmware version from table version 4 on. The third of
    // them is the build and the fourth the sub-minor, an order the log line follows.
    if (ILT_Header_GetTableVersion(bytes, size) > 3) {
      v->NewFFVVersionMajor = bytes[21];
      v->NewFFVVersionMinor = bytes[22];
      v->NewFFVVersionBuild = bytes[23];
      v->NewFFVVersionSubMinor = bytes[24];
      TCLILogMessage(kLog, "getMBImageVersionInFirmwareFromFile:  FFV version (File) = %d.%02d.%02d.%02d", bytes[21],
                     bytes[22], bytes[23], bytes[24]);
    }
    return 0;
  }
  // rc tells a signed block from an unsigned one but is not passed on: an unsigned block also
  // gives 0 and leaves the version fields as the caller set them.
  // getMBImageVersionInFirmwareFromFile does pass 1201 on.
  int rc = 0;
  // A file too short for the block has no multi-boot version: reading past
  // it is no answer.
  if (!block_version(bytes, size, v, rc)) {
    TCLILogMessage(kLog, "getMBImageVersionInFromFile: file of %u bytes holds no multiboot version", size);
    return 2;
  }
  return 0;
}

}  // namespace zv::optrom

extern "C" {

// The file holds two segments back to back, each with its own length in words at its word 3, and
// the words of each must sum to 0 modulo 2^32. With 64 bytes there are 16 words: if word 3 is 8,
// the second segment starts at word 8 and its length is word 11; if that is 8 as well, words 0 to
// 7 and 8 to 15 are summed.
int computeFirmwareChecksum(const std::uint8_t* words, std::uint32_t size) {
  if (words == nullptr || size < 16) return FW_RESULT_SHORT;
  const std::uint32_t count = size / 4;
  const std::uint32_t l1 = be_word(words, 3);
  // The lengths come from the file, so the arithmetic is 64-bit: a length of 0x40000000 times 4
  // would wrap to 0 in 32 bits and pass.
  if (std::uint64_t{l1} * 4 + 12 > size) return FW_RESULT_SHORT;
  if (l1 == 0) return FW_RESULT_BAD_CHECKSUM;
  // The second segment's length word, and the segment, must lie in the file.
  if (std::uint64_t{l1} + 3 >= count) return FW_RESULT_SHORT;
  const std::uint32_t l2 = be_word(words, l1 + 3);
  if (l2 == 0) return FW_RESULT_BAD_CHECKSUM;
  if (std::uint64_t{l1} + l2 > count) return FW_RESULT_SHORT;
  if (word_sum(words, 0, l1) != 0 || word_sum(words, l1, l2) != 0) return FW_RESULT_BAD_CHECKSUM;
  return FW_RESULT_VALID;
}

// Builds the banner from the two characters after "KXC", so "KXC2432" looks for "KXC24xx", one
// byte of whatever value, then "Firmware". The banner may start at any byte offset, not just on a
// word boundary.
int isCorrectFirmwareImage(const std::uint8_t* buffer, const char* longType, std::uint32_t size) {
  TCLILogMessage(kLog, "isCorrectFirmwareImage enters.");
  if (buffer == nullptr || longType == nullptr || std::strlen(longType) < 5) return FW_RESULT_WRONG_IMAGE;
  const std::uint8_t banner[7] = {'K', 'X', 'C', static_cast<std::uint8_t>(longType[3]),
                                  static_cast<std::uint8_t>(longType[4]), 'x', 'x'};
  // A match takes 7 + 1 + 8 = 16 bytes, so the last start is size - 16. Testing size first keeps
  // that subtraction from wrapping on a shorter buffer.
  for (std::uint32_t i = 0; size >= 16 && i <= size - 16; ++i)
    if (std::memcmp(buffer + i, banner, 7) == 0 && std::memcmp(buffer + i + 8, "Firmware", 8) == 0)
      return FW_RESULT_VALID;
  return FW_RESULT_WRONG_IMAGE;
}

// The banner identifies only the chip series, so the exact type name is compared first. Success is
// FW_RESULT_VALID, not 0, and comes from the checksum; callers must not test this result like that
// of validateAlderFirmware.
int validateFirmware(const std::uint8_t* buffer, const char* longType, std::uint32_t size, std::uint32_t region) {
  static const char* const kTypes[] = {"KXC2422", "KXC2432", "KXC2532", "KXC8001"};
  bool known = false;
  for (const char* t : kTypes) known = known || (longType != nullptr && std::strcmp(longType, t) == 0);
  if (!known || region != 0x01) return FW_RESULT_WRONG_IMAGE;
  if (isCorrectFirmwareImage(buffer, longType, size) != FW_RESULT_VALID) return FW_RESULT_WRONG_IMAGE;
  return computeFirmwareChecksum(buffer, size);
}

// Success is 0 here. The 87 bytes asked for are what "Alder" at offsets 82 to 86 needs.
int isAlderFirmwareImage(const std::uint8_t* buffer, const char* /*type*/, std::uint32_t size) {
  if (buffer == nullptr || size < 87) return FW_RESULT_WRONG_IMAGE;
  if (std::memcmp(buffer + 82, "Alder", 5) != 0) return FW_RESULT_WRONG_IMAGE;
  // "Firmware" may start at offsets 1 to 128, and each start is checked against the end of the
  // buffer before the bytes are compared.
  for (std::uint32_t i = 0; i < size && i < 128; ++i)
    if (zv::in_bounds(size, i + 1, 8) && std::memcmp(buffer + i + 1, "Firmware", 8) == 0) return 0;
  return FW_RESULT_WRONG_IMAGE;
}

int validateAlderFirmware(const std::uint8_t* buffer, const char* type, std::uint32_t size, std::uint32_t region) {
  if (type == nullptr || std::strcmp(type, "KXC8432") != 0 || region != 1) return FW_RESULT_WRONG_IMAGE;
  return isAlderFirmwareImage(buffer, type, size);
}

// Bytes 8 to 11 form a little-endian word whose top byte is not shown. The parts print in
// hexadecimal: bytes 03 02 01 00 give "1.2.3", and a byte of 0x10 prints as "10".
int GetAlderFirmwareVersionFromImage(const std::uint8_t* buffer, const char* /*type*/, char* text) {
  if (buffer == nullptr || text == nullptr) return FW_RESULT_INVALID_ARGUMENT;
  const std::uint32_t w = std::uint32_t{buffer[8]} | (std::uint32_t{buffer[9]} << 8) |
                          (std::uint32_t{buffer[10]} << 16) | (std::uint32_t{buffer[11]} << 24);
  std::snprintf(text, 16, "%x.%x.%x", (w >> 16) & 0xFF, (w >> 8) & 0xFF, w & 0xFF);
  return 0;
}

// Three answers: 1 for the signature, 0 without it, 27 for a null block. Callers compare with 1,
// since a plain truth test would take the null case for a match.
int isCorrectFirmwareMBImage(const std::uint8_t* block, int) {
  if (block == nullptr) return FW_RESULT_WRONG_IMAGE;
  return std::memcmp(block, kMbvSignature, 4) == 0 ? 1 : 0;
}

// An unsigned or null block reports version 0.0.0 and still returns 0; the block's bytes are read
// only after the signature matched.
int getMBImageVersionInFirmware(const std::uint8_t* block, MultibootVersions* v) {
  if (v == nullptr) return FW_RESULT_INVALID_ARGUMENT;
  const bool signed_block = isCorrectFirmwareMBImage(block, 0) == 1;
  v->ExistingMultibootVersionMajor = signed_block ? block[4] : 0;
  v->ExistingMultibootVersionMinor = signed_block ? block[5] : 0;
  v->ExistingMultibootVersionSubMinor = signed_block ? block[6] : 0;
  return 0;
}

int getImageVersionInFromFile(const char* path, MultibootVersions* v) {
  if (v == nullptr) return FW_RESULT_INVALID_ARGUMENT;
  // Cleared before the file is opened, so that a failure leaves zeros and not the versions of an
  // earlier file.
  v->NewMultibootVersionMajor = v->NewMultibootVersionMinor = v->NewMultibootVersionSubMinor = 0;
  v->NewFFVVersionMajor = v->NewFFVVersionMinor = v->NewFFVVersionSubMinor = v->NewFFVVersionBuild = 0;
  if (path == nullptr) return 1;
  std::vector<std::uint8_t> bytes;
  if (int rc = read_file(path, bytes, "getMBImageVersionInFromFile"); rc != 0) return rc;
  return zv::optrom::image_versions_of(bytes.data(), static_cast<std::uint32_t>(bytes.size()), v);
}

// Looks at the fixed block alone, never at a layout table header, and leaves the FFV fields
// untouched. Statuses are 1 for no path or no open, 2 for unreadable, oversized or too short, 115
// for no memory and 1201 for no signature.
int getMBImageVersionInFirmwareFromFile(const char* path, MultibootVersions* v) {
  if (v == nullptr) return FW_RESULT_INVALID_ARGUMENT;
  v->NewMultibootVersionMajor = v->NewMultibootVersionMinor = v->NewMultibootVersionSubMinor = 0;
  if (path == nullptr) return 1;
  std::vector<std::uint8_t> bytes;
  if (int rc = read_file(path, bytes, "getMBImageVersionInFirmwareFromFile"); rc != 0) return rc;
  int rc = 0;
  if (!block_version(bytes.data(), static_cast<std::uint32_t>(bytes.size()), v, rc)) return 2;
  return rc;
}

// text is written only on success, so the caller should set it beforehand. Versions 2, 1 and 17
// give "02.01.17", cut to length - 1 characters if need be.
int RetrieveFirmwareMBImageVersionFromFile(const char* path, char* text, int length) {
  if (text == nullptr || length < 1) return FW_RESULT_INVALID_ARGUMENT;
  MultibootVersions v{};
  const int rc = getImageVersionInFromFile(path, &v);
  if (rc == 0)
    std::snprintf(text, static_cast<std::size_t>(length), "%02d.%02d.%02d", v.NewMultibootVersionMajor,
                  v.NewMultibootVersionMinor, v.NewMultibootVersionSubMinor);
  return rc;
}

int DisplayMBImageVersionFromFile(const char* path) {
  if (path == nullptr) return 0;
  char version[64] = "";
  const int rc = RetrieveFirmwareMBImageVersionFromFile(path, version, sizeof version);
  if (rc == 0) {
    if (bXmlOutPut != 0)
      XML_EmitDisplayImageMultibootVersion(path, version, 1);
    else
      tcfxPrint(version);
    return 0;
  }
  // No version read is no empty version: the document fails with the
  // reason, as the text does.
  char line[512];
  std::snprintf(line, sizeof line, "Unable to read multiboot version from image file %s", path);
  zv::optrom::status_report(1, line, 0, 1, 1);
  return rc;
}

// The major number has no leading zero here: 2, 1 and 17 give "2.01.17", where the file variant
// gives "02.01.17". A null device returns 0 with text unchanged.
int RetrieveFirmwareMBImageVersionFromAdapter(SDMDevice* device, char* text, int length) {
  if (text == nullptr || length < 1) return FW_RESULT_INVALID_ARGUMENT;
  if (device == nullptr) return 0;
  MultibootVersions v{};
  const int rc = getMBImageVersionInFirmwareFromAdapter(device, &v);
  if (rc == 0)
    std::snprintf(text, static_cast<std::size_t>(length), "%d.%02d.%02d", v.ExistingMultibootVersionMajor,
                  v.ExistingMultibootVersionMinor, v.ExistingMultibootVersionSubMinor);
  return rc;
}

int RetrieveMBIVersionFromAdapter(SDMDevice* device, char* text, int length) {
  if (device == nullptr) return 0;
  if (text == nullptr || length < 1) return FW_RESULT_INVALID_ARGUMENT;
  // The result is built in a terminated buffer of its own, so the copy of
  // length bytes never reaches past it.
  char result[257] = "";
  int rc;
  if (CoreGetKXCType(device) > 12) {
    // Tried in this order, and the first field that can be read ends the search, even an empty
    // one, which then gives an empty text. If none can be read, rc keeps the status of the last
    // attempt.
    static const char* const kKeys[] = {"RM", "VV", "V9"};
    char field[256] = "";
    rc = VPD_STATUS_NOT_FOUND;
    for (const char* key : kKeys) {
      std::memset(field, 0, sizeof field);
      rc = retrieveSpecificVpdField(device, key, field, sizeof field);
      if (rc == 0) break;
      TCLILogMessage(kLog, "RetrieveMBIVersionFromAdapter: Unable to retrieve Multiboot Version (%s) from VPD, status=%d",
                     key, rc);
    }
    if (rc == 0 && field[0] != '\0') {
      const std::string digits = zv::optrom::digits_of(field, strnlen(field, sizeof field));
      std::memcpy(result, digits.data(), digits.size());
    }
  } else {
    rc = RetrieveFirmwareMBImageVersionFromAdapter(device, result, 256);
  }
  const std::size_t copy = static_cast<std::size_t>(length) < sizeof result - 1 ? length : sizeof result - 1;
  std::memcpy(text, result, copy);
  return rc;
}

int DisplayMBImageVersionFromAdapter(SDMDevice* device) {
  if (device == nullptr) return 0;
  // Zeroed and longer than either request below, so the text stays terminated when a fetch fills
  // every byte it was asked for.
  char text[65] = "";
  int rc;
  int shown;
  // Types above 12 deliver bare digits from VPD, of which six are shown; the others deliver dotted
  // text from the firmware.
  if (CoreGetKXCType(device) > 12) {
    rc = RetrieveMBIVersionFromAdapter(device, text, 6);
    shown = 6;
  } else {
    rc = RetrieveFirmwareMBImageVersionFromAdapter(device, text, 64);
    shown = 64;
  }
  if (bXmlOutPut != 0 && rc == 0) {
    XML_EmitDisplayHbaMultibootVersion(device, text, 1, 1);
    return rc;
  }
  char line[256];
  if (rc == 0) {
    std::snprintf(line, sizeof line, "%.*s", shown, text);
  } else {
    char model[64] = "";
    model_of(device, model);
    std::snprintf(line, sizeof line, "Unable to read multiboot version of HBA instance %d %s",
                  static_cast<int>(device->DeviceNumber), model);
  }
  // A version that could not be read fails the document too.
  zv::optrom::status_report(1, line, 0, 1, 1);
  return rc;
}

// Prints what the system runs first, then what the flash holds. Adapters without the separate
// flash details end after the running firmware line; with a null device or in XML mode nothing is
// printed.
int DisplayAdapterFlashComponentVersions(SDMDevice* device) {
  if (device == nullptr || bXmlOutPut != 0) return 0;
  const DEVICENODEPROPERTY& node = device->DeviceNodeProperty;
  const std::string rom = cleaned(node.OptionRomVersion, sizeof node.OptionRomVersion);
  const int gb4and8 = Get4GbAnd8GbKXCType(device);
  char text[32];
  if (isHostSystemType("ia64") != 0) {
    if (gb4and8 >= 1) {
      std::snprintf(text, sizeof text, "%d.%02d", node.BIEfiVersion[0], node.BIEfiVersion[1]);
      label_line("EFI Version", text);
    } else {
      label_line("BIOS Version", rom.c_str());
    }
  } else {
    label_line(isFcodeVersion(rom.c_str()) != 0 ? "FCode Version" : "BIOS Version", rom.c_str());
  }
  label_line("Running Firmware Version", cleaned(node.FirmwareVersion, sizeof node.FirmwareVersion).c_str());
  const int chip = CoreGetKXCType(device);
  // Only chip types 5 and 7 and the adapters for which gb4and8 is positive go on to the flash
  // lines.
  if (chip != 5 && chip != 7 && gb4and8 <= 0) return 0;
  label_line("Flash BIOS Version", rom.c_str());
  // A clear BIValid bit means that the number fields hold no version, hence "N/A". Otherwise the
  // FCode version has three parts where gb4and8 is below 1 and two parts elsewhere.
  if ((node.BIValid & SDMGT_BI_FCODE_VALID) == 0)
    std::snprintf(text, sizeof text, "N/A");
  else if (gb4and8 < 1)
    std::snprintf(text, sizeof text, "%d.%02d.%02d", node.BIFCodeVersion[0], node.BIFCodeVersion[1],
                  node.BIFCodeVersion[2]);
  else
    std::snprintf(text, sizeof text, "%d.%02d", node.BIFCodeVersion[0], node.BIFCodeVersion[1]);
  label_line("Flash FCode Version", text);
  if ((node.BIValid & SDMGT_BI_EFI_VALID) == 0)
    std::snprintf(text, sizeof text, "N/A");
  else
    std::snprintf(text, sizeof text, "%d.%02d", node.BIEfiVersion[0], node.BIEfiVersion[1]);
  label_line("Flash EFI Version", text);
  // Chip types 5 and 7 pass the gate above but get no flash firmware line.
  if (chip > 7) {
    if ((node.BIValid & SDMGT_BI_FW_VALID) == 0)
      std::snprintf(text, sizeof text, "N/A");
    else
      std::snprintf(text, sizeof text, "%d.%02d.%02d", node.BIFwVersion[0], node.BIFwVersion[1], node.BIFwVersion[2]);
    label_line("Flash Firmware Version", text);
  }
  return 0;
}

}  // extern "C"
