// Area updates: one shape for the four areas, with each area's region, size
// written, builder, texts and failure code.
#include "mfgcfg/areas/areaupdate.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/templatetext.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/print.h"
#include "core/utils.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/list/modelpred.h"
#include "core/frontend.h"
#include "core/textfiles.h"
#include "mfgcfg/areas/areaparser.h"
#include "mfgcfg/mpi/table.h"
#include "optrom/regionio.h"
#include "sdmapi.h"
#include "settings/adapterlock.h"

namespace {

using Builder = int (*)(SDMDevice*, const char*, std::uint8_t*, int, int);

// The constants below and active() fill this by position, so a field added or moved here has to be
// matched in each of them.
struct Area {
  int region;
  // When not 0, only this many bytes from the start of the region are sent back, and a region
  // reporting less is refused.
  std::uint32_t written;  // 0: the size the region reports
  bool (*serves)(int chip);
  Builder build;
  // Used as a printf format with an int and then a string, so the text must keep exactly those two
  // conversions in that order.
  const char* progress;  // "... of HBA instance %d - %s..."
  const char* name;      // in the write-failure message
  // Returned both when the adapter lock is not obtained and when the flash write fails.
  int failure;
};

bool birch(int chip) { return chip == 21 || chip == 24; }
bool cedar(int chip) { return chip == 26; }
bool birch_or_cedar(int chip) { return birch(chip) || cedar(chip); }
bool k7x(int chip) { return chip == 16 || chip == 17 || chip == 18; }

using zvmpi::say;

// Turns a builder's nonzero result into text. A read error (2) has no case of its own and ends in
// the default.
void builder_message(int rc, const char* path, unsigned long instance, const char* model) {
  switch (rc) {
    case 1: say("Cannot open default/template file!"); break;
    case 11: say("Incorrect file for HBA instance %lu - %s (ssvid or ssvid)!", instance, model); break;
    case 13: say("Selected file (%s) appears to be corrupted!", path); break;
    // The parser forgets the last refusal when it starts a walk and records a new one at the
    // offending line, so the note has to be fetched before another template is parsed.
    case 15: say("Selected file has invalid data (%s)!%s", path, zvtemplate::refusal_note().c_str()); break;
    case 35: say("Incorrect input data file for HBA instance %lu - %s !", instance, model); break;
    case 115: say("Unable to allocate memory!"); break;
    default: say("Unable to read file %s (Read error) !", path);
  }
}

// Checks that need no flash data come first, then lock, read, build and write. The flash is
// written only after the builder returned 0, so a refused template leaves the region as it was.
int update(const Area& a, SDMDevice* port, const char* path) {
  if (port == nullptr) {
    say("Unable to locate the specified HBA!");
    return 8;
  }
  if (isVirtualPortHBA(port) != 0) {
    const std::uint8_t* w = port->DevicePortProperty.WWN;
    say("Option is not available with virtual port HBA (%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X)!", w[0], w[1], w[2],
        w[3], w[4], w[5], w[6], w[7]);
    return 286;
  }
  char model[64];
  zvmpi::model_text(port, model, sizeof model);
  const int instance = static_cast<int>(port->DeviceNumber);
  if (!a.serves(CoreGetKXCType(port))) {
    say("This feature is not supported on this HBA (Instance %d - %s)!", instance, model);
    return 121;
  }
  int fileSize = 0;
  const int fileRc = zvcore::bounded_file_size(path, zvcore::kLargestDataFile, &fileSize);
  // A null path ends here with 1 whatever the size call returned, and is printed as an empty name.
  if (fileRc == 1 || path == nullptr) {
    say("Unable to open file '%s' for reading!", path != nullptr ? path : "");
    return 1;
  }
  if (fileRc != 0 || fileSize == 0) {
    say("Selected file (%s) appears to be corrupted!", path);
    return 13;
  }
  std::uint32_t size = 0;
  int rc = GetOptionROMRegionSize(port, static_cast<std::uint32_t>(a.region), &size);
  if (rc != 0) {
    say("Unable to retrieve specified flash region area of this HBA (Instance %lu - %s)!",
        static_cast<unsigned long>(instance), model);
    return rc;
  }
  // The write sends a fixed size for some areas: a region smaller than that
  // would be written past its image.
  const std::uint32_t written = a.written != 0 ? a.written : size;
  // The upper bound is there because size is cast to int for the allocation and the builder. A
  // User Info region of 0x800 bytes fails against the 0xC00 to be written; with a.written 0 the
  // middle test cannot fail.
  if (size == 0 || size < written || size > 0x7FFFFFFFu) {
    TCLILogMessage(100, "update area 0x%X: region of %u bytes for a write of %u", a.region, size, written);
    say("Unable to retrieve specified flash region area of this HBA (Instance %lu - %s)!",
        static_cast<unsigned long>(instance), model);
    return 13;
  }
  // Held from the read of the region to the write of the copy changed in
  // part: another process's change in between would be written over.
  const zvsettings::AdapterLock lock(port);
  if (!lock.held()) return a.failure;
  // From here on each way out has to free the image.
  auto* image = static_cast<std::uint8_t*>(CoreZMalloc(static_cast<int>(size)));
  if (image == nullptr) return 115;
  // The template is laid over the bytes read here, so what it does not cover goes back with its
  // present content.
  rc = zv::optrom::region_data(port, image, size, static_cast<std::uint32_t>(a.region), &size);
  if (rc != 0) {
    say("Unable to retrieve specified flash region area of this HBA (Instance %lu - %s)!",
        static_cast<unsigned long>(instance), model);
    CoreFree(image);
    return rc;
  }
  // The builder works in place and may stop halfway, so on failure the image is dropped, not
  // written.
  rc = a.build(port, path, image, static_cast<int>(size), a.region);
  if (rc != 0) {
    builder_message(rc, path, static_cast<unsigned long>(instance), model);
    CoreFree(image);
    return rc;
  }
  // Plain text would break up the XML output, so progress is printed only without it.
  if (bXmlOutPut == 0) {
    char line[256];
    std::snprintf(line, sizeof line, a.progress, instance, model);
    tcfxPrint(line);
  }
  const SDMGT_STATUS st = AppUpdateOptionRomEx2(port, image, static_cast<std::uint32_t>(a.region), written, 0);
  // Freed before the status is looked at, which covers both outcomes; the messages below don't
  // need the image.
  CoreFree(image);
  if (st != SDMGT_NONE) {
    say("Unable to update %s of HBA %d. Error 0x%x (%s)!", a.name, instance, static_cast<unsigned>(st),
        SDGetErrorString(st));
    return a.failure;
  }
  if (bXmlOutPut != 0)
    zvcli::xml_emitters().status_message(0, nullptr, 0, 1, 1);
  else
    tcfxPrint("Success");
  return 0;
}

const Area kBirchFeature = {kFeatureCfgRegion, 0x10000, birch, updateFeatureCfgBuffer,
                            "Updating feature config area of HBA instance %d - %s...", "Feature Config area", 1802};
// Differs from the Birch row only in the chip test, so chip 26 given to the Birch entry point ends
// with 121, and chip 21 or 24 given to this one does too.
const Area kCedarFeature = {kFeatureCfgRegion, 0x10000, cedar, updateFeatureCfgBuffer,
                            "Updating feature config area of HBA instance %d - %s...", "Feature Config area", 1802};
const Area kUserInfo = {kUserInfoRegion, 0xC00, birch_or_cedar, updateUserInfoBuffer,
                        "Updating User Info region of HBA instance %d - %s...", "User Info region", 1600};
const Area kUserInfoK7x = {kUserInfoRegion, 0xC00, k7x, updateUserInfoBufferForK7X,
                           "Updating User Info region of HBA instance %d - %s...", "User Info region", 1600};

// Built per call because the caller picks the region. The region is not checked: anything but
// kActiveCfgRegion gets the default-config texts and code 1804. Size 0 makes update() write back
// the whole region as reported.
Area active(int region, bool forK7x) {
  const bool isActive = region == kActiveCfgRegion;
  return {region,
          0,
          forK7x ? k7x : birch_or_cedar,
          forK7x ? updateActiveCfgBufferForK7X : updateActiveCfgBuffer,
          isActive ? "Updating active config of HBA instance %d - %s..."
                   : "Updating default config of HBA instance %d - %s...",
          isActive ? "Active Config region" : "Default Config region",
          isActive ? 1803 : 1804};
}

}  // namespace

extern "C" {

int UpdateBirchAdapterFeatureConfigAreaFromFile(SDMDevice* port, const char* path) {
  return update(kBirchFeature, port, path);
}
int UpdateCedarAdapterFeatureConfigAreaFromFile(SDMDevice* port, const char* path) {
  return update(kCedarFeature, port, path);
}
int UpdateAdapterUserInfoAreaFromFile(SDMDevice* port, const char* path) { return update(kUserInfo, port, path); }
int UpdateAdapterUserInfoAreaFromFileForK7X(SDMDevice* port, const char* path) {
  return update(kUserInfoK7x, port, path);
}
// The temporary Area lives until update() returns, so passing it by reference is valid.
int UpdateAdapterActiveConfigAreaFromFile(SDMDevice* port, const char* path, int region) {
  return update(active(region, false), port, path);
}
int UpdateAdapterActiveConfigAreaFromFileForK7X(SDMDevice* port, const char* path, int region) {
  return update(active(region, true), port, path);
}

}  // extern "C"
