/*
 * Collects flash component versions from an adapter and from an image file into one
 * MultibootVersions, then compares or prints them. Chips with codes 10 to 12 are read from a
 * 64-byte block of their firmware region, other chips from VPD keywords that are looked up one at
 * a time and split by the parse functions. The adapter fills the Existing fields and the file
 * header fills the New flash image version. A comparison therefore means something only after both
 * sides are read, which is the order GetFlashImageVersionPreUpdateInfo keeps.
 */
#include "optrom/versions.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/print.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/list/modelpred.h"
#include "optrom/fwcheck.h"
#include "optrom/ilt.h"
#include "optrom/regionio.h"
#include "optrom/vpd.h"
#include "sdmapi.h"
#include "zv/safefile.h"

namespace {

constexpr int kLog = 100;
constexpr std::uint32_t kMbvInFirmware = 0x3FFC0;
constexpr std::uint32_t kMbvSize = 64;
constexpr int kNoDevice = 8;
constexpr int kRegionUnreadable = 36;
constexpr int kVirtualPort = 286;

// Up to count decimal digits of text from position from, as atoi reads them.
std::uint8_t number_at(const char* text, std::size_t from, std::size_t count) {
  // The length is taken first so that a start beyond the end gives 0 instead of reading past the
  // terminator.
  const std::size_t len = std::strlen(text);
  unsigned v = 0;
  for (std::size_t i = from; i < from + count && i < len && std::isdigit(static_cast<unsigned char>(text[i])) != 0;
       ++i)
    v = v * 10 + static_cast<unsigned>(text[i] - '0');
  // Three digits can exceed a byte; the cast keeps the low eight bits, so "300" becomes 44.
  return static_cast<std::uint8_t>(v);
}

// Decides the source of the versions: true means the firmware region, false means the VPD.
bool older_fc_chip(const SDMDevice* device) {
  const int chip = CoreGetKXCType(device);
  return chip >= 10 && chip <= 12;
}

// A keyword's text into a cleared 256-byte text: its lookup status.
int keyword(SDMDevice* device, const char* key, char (&text)[256]) {
  // Cleared before the lookup so that a lookup which writes nothing still leaves a terminated,
  // empty text to parse.
  std::memset(text, 0, sizeof text);
  const int rc = retrieveSpecificVpdField(device, key, text, sizeof text);
  if (rc != 0) {
    TCLILogMessage(kLog, "GetExistingCNAFlashImageVersions: Unable to retrieve %s from VPD, status=%d", key, rc);
    // Cleared again on failure, so callers may parse the text without looking at the status.
    std::memset(text, 0, sizeof text);
  }
  return rc;
}

}  // namespace

namespace zv::optrom {

// Works by fixed columns: "02.16" gives 2 and 16, and the character at index 2 is skipped whatever
// it is. A missing field becomes 0, so an empty text clears both numbers.
void parse_two_fields(const char* text, std::uint8_t& major, std::uint8_t& minor) {
  major = number_at(text, 0, 2);
  minor = number_at(text, 3, 2);
}

void parse_firmware_text(const char* text, std::uint8_t& major, std::uint8_t& minor, std::uint8_t& subMinor) {
  const std::size_t len = std::strlen(text);
  // Two-digit columns, as in "05.06.04", which gives 5, 6 and 4.
  if (len == 8) {
    major = number_at(text, 0, 2);
    minor = number_at(text, 3, 2);
    subMinor = number_at(text, 6, 2);
    return;
  }
  // Three-digit columns, as in "005.006.004", with the separators at indexes 3 and 7.
  if (len == 11) {
    major = number_at(text, 0, 3);
    minor = number_at(text, 4, 3);
    subMinor = number_at(text, 8, 3);
    return;
  }
  std::uint8_t* fields[3] = {&major, &minor, &subMinor};
  // strtok_r overwrites the separators it finds, so it works on a copy and not on the caller's
  // const text.
  std::string copy(text);
  char* save = nullptr;
  char* piece = strtok_r(copy.data(), ".", &save);
  // Fields without a piece keep their old value: "8.1" sets major and minor and leaves subMinor
  // alone. Callers that need zeros must clear the fields first.
  for (int i = 0; i < 3 && piece != nullptr; ++i, piece = strtok_r(nullptr, ".", &save))
    *fields[i] = static_cast<std::uint8_t>(std::atoi(piece));
}

void parse_package_version(const char* text, std::uint8_t& first, std::uint8_t& second, std::uint8_t& third) {
  const std::string_view t(text);
  const auto digit = [&](std::size_t i) { return i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])) != 0; };
  // The first run of digits that a dot and a digit follow starts the
  // version; each of its numbers is read whole (a major of one digit too).
  for (std::size_t i = 0; i < t.size(); ++i) {
    // Only the first digit of a run is a candidate start; starting inside a run would read "10.07"
    // as 0.07.
    if (!digit(i) || (i > 0 && digit(i - 1))) continue;
    std::size_t end = i;
    while (digit(end)) ++end;
    // A run with no dot and digit behind it is passed over, so in "ZV27 3.10.07" the 27 is skipped
    // and the result is 3, 10, 7.
    if (end >= t.size() || t[end] != '.' || !digit(end + 1)) continue;
    std::uint8_t* fields[3] = {&first, &second, &third};
    // Cleared only once a version is found, so that "3.10" ends as 3, 10, 0.
    first = second = third = 0;
    std::size_t at = i;
    for (int f = 0; f < 3 && digit(at); ++f) {
      unsigned v = 0;
      // Held at 255 after each digit, so a long run can neither overflow v nor wrap when it is
      // stored in a byte.
      for (; digit(at); ++at) v = std::min(v * 10 + static_cast<unsigned>(t[at] - '0'), 255u);
      *fields[f] = static_cast<std::uint8_t>(v);
      // Steps over one dot only; when no digit follows it, the loop condition ends the version
      // there.
      if (at < t.size() && t[at] == '.') ++at;
    }
    return;
  }
  // No dotted version was found: "050451" gives 5, 4 and 51. Pairs that are missing read as 0, so
  // an empty text sets all three fields to 0, unlike parse_firmware_text.
  const std::string digits = zv::optrom::digits_of(t.data(), t.size());
  first = number_at(digits.c_str(), 0, 2);
  second = number_at(digits.c_str(), 2, 2);
  third = number_at(digits.c_str(), 4, 2);
}

}  // namespace zv::optrom

extern "C" {

int getMBImageVersionInFirmwareFromAdapter(SDMDevice* device, MultibootVersions* versions) {
  if (device == nullptr || versions == nullptr) return kNoDevice;
  if (isVirtualPortHBA(device)) return kVirtualPort;
  // Other chips report success with versions untouched, so a status of 0 alone does not prove that
  // a version was read.
  if (!older_fc_chip(device)) return 0;
  std::uint8_t block[kMbvSize] = {};
  std::uint32_t size = 0;
  // Two routes to the same 64 bytes: with a known region size the whole region is read and the
  // block copied out, otherwise only the block is read directly at its flash offset.
  if (GetOptionROMRegionSize(device, SDM_OPT_ROM_REGION_FW, &size) == 0) {
    // The block lies in the last 64 bytes of the region's first 256 KiB; a
    // smaller region does not hold it.
    if (size < kMbvInFirmware + kMbvSize) {
      TCLILogMessage(kLog, "getMBImageVersionInFirmwareFromAdapter: firmware region of %u bytes", size);
      return kRegionUnreadable;
    }
    std::unique_ptr<std::uint8_t, void (*)(void*)> region(static_cast<std::uint8_t*>(std::calloc(size, 1)), std::free);
    if (!region) return 115;
    std::uint32_t read = size;
    // A region that did not read holds no version: its zeros are no 0.0.0.
    if (const int rc = zv::optrom::region_data(device, region.get(), size, SDM_OPT_ROM_REGION_FW, &read); rc != 0) {
      TCLILogMessage(kLog, "getMBImageVersionInFirmwareFromAdapter: firmware region not read (%d)", rc);
      return kRegionUnreadable;
    }
    std::memcpy(block, region.get() + kMbvInFirmware, kMbvSize);
  } else {
    const SDMGT_STATUS status = SDGetOptionRomOffset(static_cast<std::int32_t>(device->DeviceHandle), 0, block,
                                                     kMbvSize, kMbvInFirmware);
    if (status != SDMGT_NONE) {
      TCLILogMessage(kLog, "getMBImageVersionInFirmwareFromAdapter: Unable to read flash at 0x%x (%s)",
                     kMbvInFirmware, SDGetErrorString(status));
      return kRegionUnreadable;
    }
  }
  getMBImageVersionInFirmware(block, versions);
  return 0;
}

// The status returned for VPD-based chips is that of the flash image keyword alone. A failed V1,
// V4 or V5 shows up as zeros, and a failed V3 leaves the firmware fields as they were.
int GetExistingCNAFlashImageVersions(SDMDevice* device, MultibootVersions* versions) {
  if (device == nullptr || versions == nullptr) return kNoDevice;
  if (older_fc_chip(device)) return getMBImageVersionInFirmwareFromAdapter(device, versions);
  using namespace zv::optrom;
  char text[256];
  keyword(device, "V1", text);
  parse_two_fields(text, versions->ExistingEFIVersionMajor, versions->ExistingEFIVersionMinor);
  keyword(device, "V3", text);
  parse_firmware_text(text, versions->ExistingRiscFwVersionMajor, versions->ExistingRiscFwVersionMinor,
                      versions->ExistingRiscFwVersionSubMinor);
  keyword(device, "V4", text);
  parse_two_fields(text, versions->ExistingBiosVersionMajor, versions->ExistingBiosVersionMinor);
  keyword(device, "V5", text);
  parse_two_fields(text, versions->ExistingFCodeVersionMajor, versions->ExistingFCodeVersionMinor);
  // The package's own keyword before the maker's text, as the command line
  // reads it.
  int rc = 0;
  // The first keyword that can be read wins; rc ends as its 0 or as the failure of the last one
  // tried.
  for (const char* key : {"RM", "VV", "V9"}) {
    rc = keyword(device, key, text);
    if (rc == 0) break;
  }
  if (rc != 0) std::memset(text, 0, sizeof text);
  parse_package_version(text, versions->ExistingMultibootVersionMajor, versions->ExistingMultibootVersionMinor,
                        versions->ExistingMultibootVersionSubMinor);
  // Optional: without VA these three fields keep their values and rc is not affected.
  if (keyword(device, "VA", text) == 0)
    parse_package_version(text, versions->ExistingFFVVersionMajor, versions->ExistingFFVVersionMinor,
                          versions->ExistingFFVVersionBuild);
  return rc;
}

int GetExistingAndNewFlashImageVersions(SDMDevice* device, const char* path, MultibootVersions* versions) {
  if (versions == nullptr) return 1;
  if (device != nullptr) {
    // A failed adapter read is only logged, so the file's versions are still read.
    const int existing = GetExistingCNAFlashImageVersions(device, versions);
    TCLILogMessage(kLog, "GetExistingAndNewFlashImageVersions: existing versions, status=%d", existing);
  }
  std::FILE* f = path != nullptr ? zv::fopen_regular_read(path) : nullptr;
  if (f == nullptr) return 1;
  std::uint8_t header[32] = {};
  const std::size_t got = std::fread(header, 1, sizeof header, f);
  std::fclose(f);
  // Both header checks get the number of bytes really read, so a short file is judged by what it
  // holds.
  if (!ILT_Header_CompareSignature(header, static_cast<std::uint32_t>(got))) return ILT_RESULT_NOT_ILT;
  const int rc = GetILTImageBuildDate(header, static_cast<std::uint32_t>(got), versions);
  // Byte 15 is the last one used, so 16 bytes are enough. The version is stored even when the
  // build date returned an error.
  if (got >= 16) {
    versions->NewMultibootVersionMajor = header[13];
    versions->NewMultibootVersionMinor = header[14];
    versions->NewMultibootVersionSubMinor = header[15];
  }
  return rc;
}

int CompareCNAFlashImageVersion(const MultibootVersions* versions) {
  if (versions == nullptr) return 0;
  // Fixed-width digits: the texts sort as the numbers do.
  char existing[16], fresh[16];
  std::snprintf(existing, sizeof existing, "%02d%02d%02d", versions->ExistingMultibootVersionMajor,
                versions->ExistingMultibootVersionMinor, versions->ExistingMultibootVersionSubMinor);
  std::snprintf(fresh, sizeof fresh, "%02d%02d%02d", versions->NewMultibootVersionMajor,
                versions->NewMultibootVersionMinor, versions->NewMultibootVersionSubMinor);
  return std::strcmp(fresh, existing);
}

// Gives 1 when the versions differ and 0 when they match; -1 stands for a reader status of 1, such
// as a file that did not open, and -2 for its other failures.
int GetFlashImageVersionPreUpdateInfo(SDMDevice* device, const char* path, MultibootVersions* versions) {
  const int rc = GetExistingAndNewFlashImageVersions(device, path, versions);
  if (rc == 1) return -1;
  if (rc != 0) return -2;
  const int cmp = CompareCNAFlashImageVersion(versions);
  TCLILogMessage(kLog, "GetFlashImageVersionPreUpdateInfo: update to %s version", cmp != 0 ? "a new" : "the same");
  // The sign is dropped, so an older image counts as a different version just like a newer one.
  return cmp != 0 ? 1 : 0;
}

int PrintCNAFlashImageVersionFromAdapter(SDMDevice* device) {
  std::string line = "\n    Flash Image (CNA): ";
  if (CoreGetKXCType(device) != 15) line += "\tCurrent Version: N/A\n";
  // Zeroed because the reader can leave fields untouched.
  MultibootVersions v{};
  const int rc = GetExistingCNAFlashImageVersions(device, &v);
  char text[64];
  if (rc != 0)
    std::snprintf(text, sizeof text, "N/A\n");
  else
    std::snprintf(text, sizeof text, "\tCurrent Version: v%02d%02d%02d\n", v.ExistingMultibootVersionMajor,
                  v.ExistingMultibootVersionMinor, v.ExistingMultibootVersionSubMinor);
  line += text;
  tcfxPrint(line.c_str());
  return rc;
}

int DisplayFlashComponentVersions(const MultibootVersions* v) {
  if (v == nullptr) return 0;
  char text[32], line[96];
  // The minor number is padded, the major is not: 3 and 5 print as "3.05". Labels are filled to 34
  // columns so the colons line up.
  const auto two = [&](const char* label, int a, int b) {
    std::snprintf(text, sizeof text, "%d.%02d", a, b);
    std::snprintf(line, sizeof line, "%-34s: %s", label, text);
    tcfxPrint(line);
  };
  const auto three = [&](const char* label, int a, int b, int c) {
    std::snprintf(text, sizeof text, "%d.%02d.%02d", a, b, c);
    std::snprintf(line, sizeof line, "%-34s: %s", label, text);
    tcfxPrint(line);
  };
  two("BIOS Version", v->NewBiosVersionMajor, v->NewBiosVersionMinor);
  two("FCode Version", v->NewFCodeVersionMajor, v->NewFCodeVersionMinor);
  two("UEFI Version", v->NewEFIVersionMajor, v->NewEFIVersionMinor);
  three("Firmware Version", v->NewRiscFwVersionMajor, v->NewRiscFwVersionMinor, v->NewRiscFwVersionSubMinor);
  two("PXE Boot Version", v->NewPxeBootVersionMajor, v->NewPxeBootVersionMinor);
  two("NIC FCode Version", v->NewNicFCodeVersionMajor, v->NewNicFCodeVersionMinor);
  two("NIC EFI Version", v->NewNicEfiVersionMajor, v->NewNicEfiVersionMinor);
  three("MPI Version", v->NewMpiFwVersionMajor, v->NewMpiFwVersionMinor, v->NewMpiFwVersionSubMinor);
  three("EDC Version", v->NewEdcFwVersionMajor, v->NewEdcFwVersionMinor, v->NewEdcFwVersionSubMinor);
  return 0;
}

}  // extern "C"
