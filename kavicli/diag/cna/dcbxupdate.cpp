// The manufacturing DCBX update of the K7X boards' E-port regions.
#include "diag/cna/dcbxupdate.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/frontend.h"
#include "core/print.h"
#include "core/textfiles.h"
#include "core/utils.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/engine/multiport.h"
#include "fcmodel/list/modelpred.h"
#include "mfgcfg/board/boardbytes.h"
#include "mfgcfg/mpi/table.h"
#include "mfgcfg/regions/eport.h"
#include "mfgcfg/zmfg.h"
#include "optrom/regionio.h"
#include "sdmapi.h"
#include "settings/adapterlock.h"

namespace {

// Also the result of the all-adapters form when its walk was not whole, so 491 alone does not
// prove that no port was written.
constexpr int kNothingDone = 491;
constexpr int kKind = 2;
constexpr std::uint32_t kRegions[2] = {0x76, 0x85};
constexpr std::size_t kMacWordsAt = 36;
// A count of bytes, whatever the name says: memcpy takes it as it stands, so offset 36 and length
// 8 cover bytes 36 to 43.
constexpr std::size_t kMacWords = 8;

// Needs a non-null device, which the callers see to first. UpdateK7XDCBXParametersFromDatFile
// tests the same three chip values on its own, so a further chip has to be added in both places.
bool eligible(SDMDevice* device) {
  const int chip = CoreGetKXCType(device);
  return isVirtualPortHBA(device) == 0 && (chip == 16 || chip == 17 || chip == 18);
}

// The file check of the dispatchers and the all-adapters form: 0, or 1 / 13
// with their messages.
int check_file(const char* path) {
  // A null path takes result 1 without touching the file system, and the message then shows an
  // empty name. The size is only asked for because the call delivers it.
  int size = 0;
  const int rc = path == nullptr ? 1 : zvcore::bounded_file_size(path, zvcore::kLargestDataFile, &size);
  if (rc == 1) {
    zvmpi::say("Unable to open file '%s' for reading!", path != nullptr ? path : "");
    return 1;
  }
  if (rc == 13) {
    zvmpi::say("Selected file (%s) appears to be corrupted!", path);
    return 13;
  }
  return 0;
}

}  // namespace

extern "C" {

// Both images need at least 44 bytes, since no length is passed to check. The bytes keep their
// offset, and a null on either side copies nothing.
void PreserveDCBXMACData(std::uint8_t* destination, const std::uint8_t* source) {
  if (destination == nullptr || source == nullptr) return;
  std::memcpy(destination + kMacWordsAt, source + kMacWordsAt, kMacWords);
}

// Reads the region, merges the file into its slot of the buffer, puts the adapter's own MAC bytes
// back, seals the slot and writes it. The buffer is the one shared by all regions, not the slot
// itself, so it must reach to the end of this region's slot. A failed step skips the ones that
// would write, and its code is returned.
int UpdateK7XAdapterDCBXConfigFromFile(SDMDevice* device, const char* path, std::uint8_t* buffer, int region,
                                       int size) {
  if (device == nullptr) return 8;
  // The region travels through its 1024-byte slot of the buffer whole.
  if (buffer == nullptr || size <= 0 || size > zveport::kSection) return zveport::kFailure;
  // Both images are a whole slot long, so the MAC words are always there
  // to keep, whatever the region's size.
  auto* image = static_cast<std::uint8_t*>(CoreZMalloc(zveport::kSection));
  auto* read = static_cast<std::uint8_t*>(CoreZMalloc(zveport::kSection));
  if (image == nullptr || read == nullptr) {
    if (image != nullptr) CoreFree(image);
    if (read != nullptr) CoreFree(read);
    return 115;
  }
  // Held from the read of the region to the write of the copy changed in
  // part: another process's change in between would be written over.
  const zvsettings::AdapterLock lock(device);
  // Without the lock the region is not even read. The two images are raw allocations, so each
  // early return has to free them itself.
  if (!lock.held()) {
    CoreFree(read);
    CoreFree(image);
    return zveport::kFailure;
  }
  int rc = static_cast<int>(SDGetOptionRomEx(static_cast<int>(device->DeviceHandle), 0, image,
                                             static_cast<std::uint32_t>(size), static_cast<std::uint32_t>(region)));
  // What the adapter held before the merge. The merge works on the slot, and the MAC bytes are
  // taken from this copy afterwards.
  std::memcpy(read, image, zveport::kSection);
  // Section numbers count from 1: section 1 starts at byte 0 of the buffer and section 2 at byte
  // 1024.
  std::uint8_t* slot = buffer + (zveport::section_index(region) - 1) * zveport::kSection;
  if (rc == 0) {
    std::memcpy(slot, image, static_cast<std::size_t>(size));
    // The merge gets the start of the whole buffer together with the region, while the two calls
    // after it get the slot. The MAC bytes go back even after a failed merge, but then the slot is
    // neither sealed nor written.
    rc = UpdateK7XEPortParametersBuffer(device, path, buffer, size, region);
    PreserveDCBXMACData(slot, read);
    // The merge sealed the file's MAC words; the region goes out with the
    // adapter's, so it is sealed again over what is written.
    if (rc == 0) zveport::seal_section(slot, size);
  }
  // Tested anew because the merge may have changed the result. A failed read or a failed merge
  // both end here with the adapter's region unwritten.
  if (rc == 0) {
    std::memcpy(image, slot, static_cast<std::size_t>(size));
    TCLILogMessage(100, "UpdateK7XAdapterDCBXConfigFromFile: Updating DCBX config region 0x%x of HBA instance %d - %s...",
                   static_cast<unsigned>(region), static_cast<int>(device->DeviceNumber),
                   zvmfg::held_model(device).c_str());
    rc = static_cast<int>(AppUpdateOptionRomEx2(device, image, static_cast<std::uint32_t>(region),
                                                static_cast<std::uint32_t>(size), 1));
  }
  CoreFree(read);
  CoreFree(image);
  TCLILogMessage(100, "UpdateK7XAdapterDCBXConfigFromFile: result %d", rc);
  return rc;
}

// The checks run from file to device, port type, chip and region size, and the first to fail
// decides the result: a file that cannot be opened gives 1 even when the device is null as well. A
// null path skips the file check here.
int UpdateK7XDCBXParametersFromDatFile(SDMDevice* device, const char* path, std::uint8_t* buffer, int region) {
  int rc = 121;
  if (path != nullptr) {
    int fileSize = 0;
    const int fileRc = zvcore::bounded_file_size(path, zvcore::kLargestDataFile, &fileSize);
    if (fileRc == 1 || fileRc == 13) return fileRc;
  }
  if (device == nullptr) {
    zvmpi::say("Unable to locate the specified HBA!");
    return rc;
  }
  if (isVirtualPortHBA(device) != 0) {
    const std::uint8_t* w = device->DevicePortProperty.WWN;
    zvmpi::say("Option is not available with virtual port HBA (%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X)!", w[0], w[1],
               w[2], w[3], w[4], w[5], w[6], w[7]);
    return 286;
  }
  const int chip = CoreGetKXCType(device);
  if (chip != 16 && chip != 17 && chip != 18) {
    char model[64];
    zvmpi::model_text(device, model, sizeof model);
    zvmpi::say("This feature is not supported on this HBA (Instance %d - %s)!", static_cast<int>(device->DeviceNumber),
               model);
    return 121;
  }
  std::uint32_t size = 0;
  if (GetOptionROMRegionSize(device, static_cast<std::uint32_t>(region), &size) != 0) return zveport::kFailure;
  // The size comes from the adapter, not from the file. A region of 1024 bytes just fills its
  // slot; one of 1025 would run into the next and is refused.
  if (size == 0 || size > static_cast<std::uint32_t>(zveport::kSection)) {
    TCLILogMessage(100, "UpdateK7XDCBXParametersFromDatFile: region 0x%X of %u bytes does not fit its %d-byte slot",
                   static_cast<unsigned>(region), size, zveport::kSection);
    return zveport::kFailure;
  }
  rc = UpdateK7XAdapterDCBXConfigFromFile(device, path, buffer, region, static_cast<int>(size));
  return rc;
}

int ZMFGUpdateDCBXParametersFromFileToK7XHBAPort(SDMDevice* device, const char* path, int kind) {
  TCLILogMessage(100, "ZMFGUpdateDCBXParametersFromFileToK7XHBAPort: Enter...");
  if (device == nullptr) {
    tcfxPrint("Unable to locate the specified HBA!");
    return kNothingDone;
  }
  if (!eligible(device) || kind != kKind) return zvzmfg::refuse_port(device, kind, kNothingDone);
  // One buffer serves both regions, each in its own section. It can go before the report, which
  // needs only the result and the partly flag.
  auto* buffer = static_cast<std::uint8_t*>(CoreZMalloc(zveport::kBuffer));
  if (buffer == nullptr) {
    zvmpi::say("Unable to allocate memory!");
    return 115;
  }
  const int instance = static_cast<int>(device->DeviceNumber);
  char model[64];
  zvmpi::model_text(device, model, sizeof model);
  if (bXmlOutPut == 0) {
    char text[320];
    std::snprintf(text, sizeof text, "Updating Eport Parameters of HBA instance %d - %s...", instance, model);
    tcfxPrint(text);
  }
  // Both regions are judged before the first is written; a region left
  // unwritten is the one reported.
  struct Context {
    // The callback captures nothing and gets the device and the path through this struct, by way
    // of the untyped context pointer.
    SDMDevice* device;
    const char* path;
  } context{device, path};
  bool partly = false;
  int rc = zveport::update_regions(
      buffer, kRegions, 2,
      [](std::uint32_t region, std::uint8_t* b, void* c) {
        const Context& x = *static_cast<const Context*>(c);
        return UpdateK7XDCBXParametersFromDatFile(x.device, x.path, b, static_cast<int>(region));
      },
      &context, &partly);
  CoreFree(buffer);
  // The caller gets what the report returns, not the raw result of the update.
  rc = zveport::report_result(rc, path, instance, model, partly);
  TCLILogMessage(100, "ZMFGUpdateDCBXParametersFromFileToK7XHBAPort: result %d", rc);
  return rc;
}

int ZMFGUpdateDCBXParametersFromFileToAllK7XHBAs(const char* path, int kind) {
  const SDMDeviceList* list = GetMyDeviceList();
  if (list == nullptr || list->firstDevice == nullptr) {
    zvmpi::say("No compatible HBA(s) found in current system !");
    return kNothingDone;
  }
  if (const int rc = check_file(path); rc != 0) return rc;
  std::vector<SDMDevice*> ports;
  for (SDMDevice* device = list->firstDevice; device != nullptr; device = device->next) {
    // Ports that do not fit are passed over without a message here, whereas the single-port form
    // refuses them aloud.
    if (!eligible(device) || kind != kKind) continue;
    // Only the states 1 and 3 put a port on the list; one in another state is left out and does
    // not count as a failure.
    const int status = CheckAdapterFlashUpdateStatus(device, 0);
    if (status != 1 && status != 3) continue;
    ports.push_back(device);
  }
  if (ports.empty()) return zvzmfg::nothing_done();
  // Every adapter is judged before the first is written: one that cannot
  // take the file writes none of them.
  const zvcore::FileReadScope once;
  const zvzmfg::Walk w = zvzmfg::planned_walk(
      ports, [&](SDMDevice* device) { return ZMFGUpdateDCBXParametersFromFileToK7XHBAPort(device, path, kind); },
      nullptr);
  if (zvzmfg::whole(w)) return w.last;
  zvzmfg::shortfall_line(w);
  return kNothingDone;
}

// The file is judged before the device, so a bad file is reported as 1 or 13 even when there is no
// port.
int ZMFGUpdateDCBXParametersFromFileToHBAPort(SDMDevice* device, const char* path, int kind) {
  if (const int rc = check_file(path); rc != 0) return rc;
  if (device == nullptr || isVirtualPortHBA(device) != 0) {
    zvmpi::say("Unable to locate the specified HBA!");
    return kNothingDone;
  }
  if (kind == kKind) return ZMFGUpdateDCBXParametersFromFileToK7XHBAPort(device, path, kind);
  // Another family writes nothing here: said, never a success.
  return zvzmfg::refuse_port(device, kind, kNothingDone);
}

// An empty device list gives 8 here but 491 in the K7X form. As this check comes first, a caller
// of this function sees 8 for kind 2 too.
int ZMFGUpdateDCBXParametersFromFileToAllHBAs(const char* path, int kind) {
  const SDMDeviceList* list = GetMyDeviceList();
  if (list == nullptr || list->firstDevice == nullptr) {
    zvmpi::say("No compatible HBA(s) found in current system !");
    return 8;
  }
  if (const int rc = check_file(path); rc != 0) return rc;
  if (kind == kKind) return ZMFGUpdateDCBXParametersFromFileToAllK7XHBAs(path, kind);
  return zvzmfg::nothing_done();
}

}  // extern "C"
