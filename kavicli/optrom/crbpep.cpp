/*
 * Reads version numbers out of two adapter flash regions and reports them as text or XML, compares
 * a board configuration file with the adapter, and logs the attribute words of a firmware header.
 * A version passes through three layers: the get functions check the device and chip type and have
 * the region parsed, the Retrieve functions turn the numbers into a string, and the Display
 * functions report that string or the failure. The firmware header functions stand apart and need
 * no adapter. No state is kept between calls.
 */
#include "optrom/reports.h"
#include "optrom/crbpep.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/frontend.h"
#include "core/print.h"
#include "core/utils.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/list/modelpred.h"
#include "optrom/components.h"
#include "optrom/regionio.h"
#include "sdmapi.h"
#include "xml/xml.h"
#include "zv/safefile.h"

namespace {

constexpr int kLog = 100;
constexpr int kNoDevice = 8;
constexpr int kInvalidArgument = 135;
constexpr int kVirtualPort = 286;
constexpr int kNotSupported = 7;
constexpr int kTooShort = 13;
constexpr std::uint32_t kHeaderSize = sizeof(Fw_Header_t);

// Takes the bytes in the order they lie in memory, so the result is the same on a little-endian
// and a big-endian host. Stored bytes 00 00 01 02 give 0x102.
std::uint32_t be32(std::uint32_t stored) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(&stored);
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// No length is passed for out: the caller must leave room for the stripped model, a two-character
// suffix and the NUL.
void model_of(const SDMDevice* device, char* out) {
  // One byte longer than the field, so a model that fills the field completely is still
  // terminated.
  char raw[sizeof device->DeviceNodeProperty.Model + 1] = "";
  std::memcpy(raw, device->DeviceNodeProperty.Model, sizeof device->DeviceNodeProperty.Model);
  StripEndWhiteSpace(raw, out);
  if (isSUNHBA(device) && std::strstr(out, "-S") == nullptr) std::strcat(out, "-S");
}

// A whole region of the adapter: 0, or 8 when it cannot be sized or read.
int read_region(SDMDevice* device, std::uint32_t region, std::vector<std::uint8_t>& out) {
  std::uint32_t size = 0;
  // A size of zero counts as a failure, so after a return of 0 the vector holds at least one byte.
  if (GetOptionROMRegionSize(device, region, &size) != 0 || size == 0) return kNoDevice;
  out.assign(size, 0);
  // The last argument may change size, but out keeps the length of the first query.
  if (zv::optrom::region_data(device, out.data(), size, region, &size) != 0) return kNoDevice;
  return 0;
}

// A version that could not be read fails the document too, with the words
// of the text.
void report(SDMDevice* device, int rc, const char* version, const char* failure, const char* success) {
  // The two formats differ in what they take: success needs instance, model and version, failure
  // just instance and model. In XML mode a success hands over the bare version instead of the
  // formatted line.
  char model[64] = "";
  model_of(device, model);
  char line[256];
  if (rc == 0)
    std::snprintf(line, sizeof line, success, static_cast<int>(device->DeviceNumber), model, version);
  else
    std::snprintf(line, sizeof line, failure, static_cast<int>(device->DeviceNumber), model);
  if (bXmlOutPut == 0)
    tcfxPrint(line);
  else if (rc == 0)
    XML_EmitDisplayHbaCRBInitVersion(device, version, 1, 1);
  else
    XML_EmitStatusMessage(1, line, 0, 1, 1);
}

// A port whose adapter keeps no such version: said, never an empty success.
int not_for_port(SDMDevice* device) {
  char model[64] = "";
  model_of(device, model);
  char line[256];
  std::snprintf(line, sizeof line, "Command not supported with current HBA %d %s!",
                static_cast<int>(device->DeviceNumber), model);
  zv::optrom::status_report(1, line, 0, 1, 1);
  return kNotSupported;
}

}  // namespace

namespace zv::optrom {

int compare_pep_versions(const PEPBrdCfgVersion& v) {
  for (int i = 0; i < 4; ++i) {
    if (v.file[i] > v.adapter[i]) return PEP_VERSION_NEWER;
    if (v.file[i] < v.adapter[i]) return PEP_VERSION_NOT_NEWER;
  }
  return PEP_VERSION_SAME;
}

}  // namespace zv::optrom

extern "C" {

int getCRBInitVersionFromAdapter(SDMDevice* device, MultibootVersions* versions) {
  if (device == nullptr) return kNoDevice;
  if (isVirtualPortHBA(device)) return kVirtualPort;
  // Chip types up to 16 are refused before the flash is touched.
  if (CoreGetKXCType(device) <= 16) return kNoDevice;
  std::vector<std::uint8_t> image;
  if (int rc = read_region(device, SDM_OPT_ROM_REGION_CRBINIT, image); rc != 0) return rc;
  return GetAdapterCRBinitVersion(image.data(), static_cast<std::uint32_t>(image.size()), versions,
                                  static_cast<std::uint32_t>(GetAdapterChipRevision(device)));
}

int RetrieveCRBInitVersionFromAdapter(SDMDevice* device, char* buffer, int length) {
  // A null device gives 0 with the buffer untouched, so 0 alone does not mean that a version was
  // stored.
  if (device == nullptr) return 0;
  if (buffer == nullptr || length <= 0) return kInvalidArgument;
  // Cleared before the read, so a failed read leaves an empty string.
  std::memset(buffer, 0, static_cast<std::size_t>(length));
  MultibootVersions v{};
  const int rc = getCRBInitVersionFromAdapter(device, &v);
  // The last two parts are padded to two digits: 1, 2 and 3 become "1.02.03".
  if (rc == 0)
    std::snprintf(buffer, static_cast<std::size_t>(length), "%d.%02d.%02d", v.ExistingCRBinitVersionMajor,
                  v.ExistingCRBinitVersionMinor, v.ExistingCRBinitVersionSubMinor);
  return rc;
}

int DisplayCRBInitVersionFromAdapter(SDMDevice* device) {
  if (device == nullptr) return 0;
  // Tested ahead of the read so that an unsupported chip gets its own message and 7; the read
  // itself would answer 8, which is also the code of an unreadable region.
  if (CoreGetKXCType(device) <= 16) return not_for_port(device);
  char version[64] = "";
  const int rc = RetrieveCRBInitVersionFromAdapter(device, version, sizeof version);
  report(device, rc, version, "Unable to read CRBInit version of HBA instance %d %s",
         "HBA %d (%s): CRBInit Version=%s");
  return rc;
}

int getPEPBrdCfgVersionFromAdapter(SDMDevice* device, PEPBrdCfgVersion* version) {
  if (device == nullptr) return kNoDevice;
  if (isVirtualPortHBA(device)) return kVirtualPort;
  // One chip type alone passes, unlike the lower bound used for the CRBInit version.
  if (CoreGetKXCType(device) != 25) return kNoDevice;
  std::vector<std::uint8_t> image;
  if (int rc = read_region(device, SDM_OPT_ROM_REGION_PEP_BOARD_CONFIG, image); rc != 0) return rc;
  // The check sums a whole 128 KB image; a smaller region reads as zeros past its end.
  if (image.size() < 0x20000) image.resize(0x20000, 0);
  return GetAdapterPEPBrdCfgVersion(image.data(), version, GetAdapterChipRevision(device));
}

int RetrievePEPBrdCfgVersionFromAdapter(SDMDevice* device, char* buffer, int length) {
  if (device == nullptr) return 0;
  if (buffer == nullptr || length <= 0) return kInvalidArgument;
  std::memset(buffer, 0, static_cast<std::size_t>(length));
  PEPBrdCfgVersion v{};
  const int rc = getPEPBrdCfgVersionFromAdapter(device, &v);
  if (rc == 0)
    std::snprintf(buffer, static_cast<std::size_t>(length), "%d.%d.%d.%d", v.adapter[0], v.adapter[1], v.adapter[2],
                  v.adapter[3]);
  return rc;
}

int DisplayPEPBrdCfgVersionFromAdapter(SDMDevice* device) {
  if (device == nullptr) return 0;
  if (CoreGetKXCType(device) != 25) return not_for_port(device);
  char version[64] = "";
  const int rc = RetrievePEPBrdCfgVersionFromAdapter(device, version, sizeof version);
  report(device, rc, version, "Unable to read PEP board cfg version of HBA instance %d %s",
         "HBA %d (%s): PEP board cfg version=%s");
  return rc;
}

// Missing arguments and failed reads answer "not newer", the same value as an older file, so a
// caller cannot tell them apart by the result.
int ComparePEPBoardConfigVersion(SDMDevice* device, const char* path) {
  PEPBrdCfgVersion v{};
  if (device == nullptr || path == nullptr) return PEP_VERSION_NOT_NEWER;
  if (getPEPBrdCfgVersionFromAdapter(device, &v) != 0) return PEP_VERSION_NOT_NEWER;
  // Works on the structure that already holds the adapter's version, so that one object carries
  // both sides into the comparison.
  if (ReadPEPBoardConfigBufferFromFile(device, path, &v, 7) != 0) return PEP_VERSION_NOT_NEWER;
  const int result = zv::optrom::compare_pep_versions(v);
  TCLILogMessage(kLog, "ComparePEPBoardConfigVersion: adapter %d.%d.%d.%d, file %d.%d.%d.%d: 0x%x", v.adapter[0],
                 v.adapter[1], v.adapter[2], v.adapter[3], v.file[0], v.file[1], v.file[2], v.file[3], result);
  return result;
}

int GetFirmwareAttribute(const std::uint8_t* image, std::uint32_t supported, std::uint32_t* attributes) {
  if (image == nullptr) return FW_ATTRIBUTE_NO_IMAGE;
  Fw_Header_t h{};
  // The fields of h stay in big-endian order, which is why each use goes through be32.
  GetFirmwareHeader(image, kHeaderSize, &h);
  TCLILogMessage(kLog, "GetFirmwareAttribute: preamble 0x%x 0x%x, start 0x%x, length 0x%x, version %u.%u.%u",
                 be32(h.preamble[0]), be32(h.preamble[1]), be32(h.start), be32(h.length), be32(h.revision[0]),
                 be32(h.revision[1]), be32(h.revision[2]));
  TCLILogMessage(kLog, "GetFirmwareAttribute: supported 0x%x", be32(h.supported));
  // On a mismatch the attributes are left as they were and the result is still 0; callers preset
  // them.
  if (be32(h.supported) == supported && attributes != nullptr) {
    attributes[0] = be32(h.attribute);
    attributes[1] = be32(h.reserved);
    TCLILogMessage(kLog, "GetFirmwareAttribute: attribute 0x%x, extended attribute 0x%x", attributes[0],
                   attributes[1]);
  }
  TCLILogMessage(kLog, "GetFirmwareAttribute: postamble 0x%x", be32(h.postamble));
  return 0;
}

int ReadFirmwareHeaderFile(const char* path, std::uint32_t supported) {
  if (path == nullptr) return 0;
  int size = 0;
  const int status = getFileSize(path, &size);
  // Without a usable size the error of the size query is passed on, or 13 when that query reported
  // none.
  if (size <= 0) return status != 0 ? status : kTooShort;
  // The header is read whole: a shorter file is refused before it is read.
  if (static_cast<std::uint32_t>(size) < kHeaderSize) {
    TCLILogMessage(kLog, "ReadFirmwareHeaderFile: %s holds %d bytes, less than a firmware header", path, size);
    return kTooShort;
  }
  std::FILE* f = zv::fopen_regular_read(path);
  if (f == nullptr) return 1;
  // Only the header is looked at: the rest of a large image is never read.
  std::vector<std::uint8_t> bytes(kHeaderSize);
  const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  // The file may have shrunk since its size was taken, so the count read is checked as well.
  if (got < kHeaderSize) return kTooShort;
  // These words serve the log; the caller of this function receives the status alone.
  std::uint32_t attributes[2] = {0, 0};
  return GetFirmwareAttribute(bytes.data(), supported, attributes);
}

}  // extern "C"
