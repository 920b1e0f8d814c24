// The global NVRAM of the 8 Gb family: a user's global template built into
// the first 512 bytes of its flash region, written back as the whole region.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/frontend.h"
#include "core/print.h"
#include "core/templatetext.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/engine/multiport.h"
#include "fcmodel/list/adapterstatus.h"
#include "fcmodel/list/modelpred.h"
#include "optrom/regionio.h"
#include "sdmapi.h"
#include "settings/adapterlock.h"
#include "settings/updatenvram.h"
#include "targets/report.h"

namespace {

constexpr int kNoDevice = 8;
constexpr int kUnsupported = 7;
constexpr int kIdMismatch = 5;
constexpr int kFlashUnsupported = 20;
constexpr int kNoRegion = 36;
constexpr int kWriteFailed = 82;
constexpr int kNoMemory = 115;
constexpr int kGlobalChip = 12;
constexpr std::uint32_t kGlobalRegion = 0x18;
constexpr char kNoHbas[] = "No compatible HBA(s) found in current system !";
constexpr char kNoFeature[] = "Unable to find HBA that supports this feature.";

std::string model_of(const SDMDevice* d) {
  char model[48] = "";
  zvtargets::shown_model(d, model);
  return model;
}

void port_report(SDMDevice* d, int status, const char* message, int reboot) {
  if (bXmlOutPut) {
    XML_EmitHBAHeaderFooter(d, 1, 0);
    XML_EmitStatusMessage(status, status != 0 ? message : nullptr, reboot, 0, 0);
    // The port's line went with the opening; the closing names it no more.
    XML_EmitHBAHeaderFooter(nullptr, 0, 1);
  } else {
    tcfxPrint(message);
  }
}

void build_message(char* out, std::size_t n, int rc, SDMDevice* d, const char* file, bool loop) {
  const std::string model = model_of(d);
  switch (rc) {
    case 1: std::snprintf(out, n, loop ? "Unable to open Global NVRAM file (%s)!" : "Unable to open NVRAM file (%s)!", file); break;
    case 2: std::snprintf(out, n, "Unable to read file %s (Read error) !", file); break;
    case kIdMismatch:
      if (loop) {
        const std::uint8_t* w = d->DevicePortProperty.WWN;
        std::snprintf(out, n,
                      "Skipping Global NVRAM Update on HBA instance %lu - %s.\nIncorrect Global NVRAM file for this "
                      "HBA (WWPN %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X)!",
                      static_cast<unsigned long>(d->DeviceNumber), model.c_str(), w[0], w[1], w[2], w[3], w[4], w[5],
                      w[6], w[7]);
      } else {
        std::snprintf(out, n,
                      "Incorrect file detected. Please select different NVRAM file for this HBA (Instance %d - %s)!",
                      static_cast<int>(d->DeviceNumber), model.c_str());
      }
      break;
    case 6: std::snprintf(out, n, "Global NVRAM file must be 512 bytes!"); break;
    case 13: std::snprintf(out, n, "Selected file (%s) appears to be corrupted!", file); break;
    default:
      std::snprintf(out, n, "Selected file (%s) appears to have invalid data!%s", file,
                    rc == 15 ? zvtemplate::refusal_note().c_str() : "");
      break;
  }
}

// Builds and writes one port's global NVRAM: 0, the build's code, 36 no
// region, 115, 82 when the adapter's write lock could not be had, or the
// flash status; reported. *fatal is set when the whole
// command must end, *built once the image was built.
int global_update(SDMDevice* d, const char* file, int ignoreIds, bool loop, bool* fatal, bool* built) {
  char message[512];
  const unsigned long instance = d->DeviceNumber;
  std::uint8_t image[512] = {};
  int rc = kIdMismatch;
  if (CoreGetKXCType(d) == kGlobalChip) {
    char serial[40] = "";
    GetAdapterSerialNoFromAPIs(d, serial);
    serial[31] = '\0';
    rc = updateGlobalNvramBuffer(d, file, serial, image, 512, 0, ignoreIds);
  }
  if (rc != 0) {
    build_message(message, sizeof message, rc, d, file, loop);
    // In the walk over every port a line about the file names the port it
    // was refused for (the XML element names it already).
    if (loop && rc != kIdMismatch && !bXmlOutPut) {
      char named[600];
      std::snprintf(named, sizeof named, "HBA instance %lu - %s: %s", instance, model_of(d).c_str(), message);
      port_report(d, 1, named, 0);
    } else {
      port_report(d, 1, message, 0);
    }
    return rc;
  }
  if (built != nullptr) *built = true;
  if (!bXmlOutPut) {
    std::snprintf(message, sizeof message, "Updating Global Nvram on HBA instance %d - %8s. Please wait...",
                  static_cast<int>(instance), model_of(d).c_str());
    tcfxPrint(message);
  }
  std::uint32_t size = 0;
  const int found = GetOptionROMRegionData(d, nullptr, kGlobalRegion, &size);
  std::snprintf(message, sizeof message, "Failed to update Global Nvram of selected HBA (Instance %lu)!", instance);
  if ((found != 0 && found != kNoMemory) || size < 512) {
    port_report(d, 1, message, 0);
    if (fatal != nullptr) *fatal = true;
    return kNoRegion;
  }
  // Held from the read of the region to its write: another process's change
  // in between would be written over.
  const zvsettings::AdapterLock lock(d);
  if (!lock.held()) {
    port_report(d, 1, message, 0);
    return kWriteFailed;
  }
  std::vector<std::uint8_t> region;
  try {
    region.assign(size, 0xFF);
  } catch (...) {
    if (fatal != nullptr) *fatal = true;
    return kNoMemory;
  }
  if (const int read = zv::optrom::region_data(d, region.data(), size, kGlobalRegion, &size); read != 0) {
    port_report(d, 1, message, 0);
    return read;
  }
  // Only the image's bytes change: the rest of the region is written back
  // as the adapter had it.
  std::memcpy(region.data(), image, sizeof image);
  if (const SDMGT_STATUS st = AppUpdateOptionRomEx2(d, region.data(), kGlobalRegion, size, 0); st != SDMGT_NONE) {
    port_report(d, 1, message, 0);
    return static_cast<int>(st);
  }
  SetRebootRequired(0);
  std::snprintf(message, sizeof message,
                "Global NVRAM update complete. Changes have been saved to HBA instance %lu and a reboot is required.",
                instance);
  port_report(d, 0, message, 1);
  return 0;
}

}  // namespace

extern "C" {

int UpdateAdapterGlobalNVRAMFromFile(SDMDevice* d, const char* file) {
  if (const int rc = AdapterNVRAMPortRefusal(d); rc != 0) return rc;
  return global_update(d, file != nullptr ? file : "", bLoadHBANVRAMForce, false, nullptr, nullptr);
}

int DoGlobalNVRAMUpdateAll(const char* file) {
  SDMDeviceList* list = GetMyDeviceList();
  if (list == nullptr || list->firstDevice == nullptr) {
    zvtargets::report(kNoHbas);
    return kNoDevice;
  }
  if (bXmlOutPut) XML_EmitMainHeader();
  int last = 0;
  bool updated = false;
  bool buildFailed = false;
  bool writeFailed = false;
  int result = -1;
  int served = 0;
  char message[160];
  for (SDMDevice* d = list->firstDevice; d != nullptr && result < 0; d = d->next) {
    if (isVirtualPortHBA(d) > 0 || isFCOeHBA(d) > 0 || CoreGetKXCType(d) != kGlobalChip) continue;
    ++served;
    const int status = CheckAdapterFlashUpdateStatus(d, 1);
    const std::string model = model_of(d);
    if (status == 2 || status == 4) {
      std::snprintf(message, sizeof message, "Skipping Global NVRAM update on HBA instance %lu - %s",
                    static_cast<unsigned long>(d->DeviceNumber), model.c_str());
      port_report(d, 1, message, 0);
      continue;
    }
    if (status == 5 || status == 6 || status == 7 || status == 19) {
      std::snprintf(message, sizeof message, "Flash update/save option is unsupported with this HBA (Instance %lu - %s)!",
                    static_cast<unsigned long>(d->DeviceNumber), model.c_str());
      port_report(d, 1, message, 0);
      result = kFlashUnsupported;
      break;
    }
    if (isAdapterSupported(d, nullptr) <= 0) {
      std::snprintf(message, sizeof message, "Parameters update not supported with selected HBA (Instance %d)!",
                    static_cast<int>(d->DeviceNumber));
      port_report(d, 1, message, 0);
      last = kUnsupported;
      continue;
    }
    bool fatal = false;
    bool built = false;
    last = global_update(d, file != nullptr ? file : "", 0, true, &fatal, &built);
    if (fatal) {
      result = last;
      break;
    }
    updated = updated || last == 0;
    buildFailed = buildFailed || !built;
    writeFailed = writeFailed || (last != 0 && built);
  }
  // No port has a global NVRAM: nothing was done, which is said.
  if (served == 0) {
    if (bXmlOutPut)
      XML_EmitStatusMessage(1, kNoFeature, 0, 0, 1);
    else
      tcfxPrint(kNoFeature);
    return kUnsupported;
  }
  // A port whose write failed keeps its old global NVRAM: never success.
  if (result < 0) result = writeFailed ? 82 : buildFailed && !updated ? last : 0;
  // The document ends with the command's own outcome.
  if (bXmlOutPut)
    XML_EmitStatusMessage(result != 0 ? 1 : 0,
                          result != 0 ? "Unable to update the global NVRAM of all adapter ports!" : nullptr,
                          updated ? 1 : 0, 0, 1);
  return result;
}

}  // extern "C"
