// OEM templates: a server maker's parameter values laid over a port's
// current NVRAM, for one port or all, under each chip family's accepted
// OEM types.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "cli/interruption.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/ossimpl.h"
#include "core/frontend.h"
#include "core/prefs.h"
#include "core/templatetext.h"
#include "core/print.h"
#include "core/textfiles.h"
#include "core/utils.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/list/adapterstatus.h"
#include "fcmodel/list/modelpred.h"
#include "sdmapi.h"
#include "settings/adapterlock.h"
#include "settings/bootdevice.h"
#include "settings/updatenvram.h"
#include "targets/report.h"

namespace {

// outcome switches on these numbers as literals, so a changed value needs its case changed too.
// 286 is the exception: it is returned without passing through outcome.
constexpr int kNoDevice = 8;
constexpr int kUnsupported = 7;
constexpr int kChipUnsupported = 61;
constexpr int kReadFailed = 81;
constexpr int kWriteFailed = 82;
constexpr int kNoTemplate = 84;
constexpr int kWrongOemType = 86;
constexpr int kVirtualPort = 286;
// GetNVRamTemplatesDir writes up to this many bytes without being told the buffer's size, so each
// path passed to it must be at least this long.
constexpr int kTemplatePath = 256;
constexpr char kNoHbas[] = "No compatible HBA(s) found in current system !";

// The index is the OEM type number used by FindOEMType, file_tag and the lists in accepted, so the
// order must not change.
const char* const kTags[6] = {"EMC", "HP", "IBM", "ZLVR", "SUN", "HPQ"};

// Type 6 has a file tag but no entry in kTags. Other numbers outside the table, negative ones
// included, fall back to the tag of type 3.
const char* file_tag(int type) {
  if (type >= 0 && type <= 5) return kTags[type];
  return type == 6 ? "NETAPPS" : "ZLVR";
}

// Also decides which builder load_template calls, so a new 256-byte chip has to be added here.
int image_size(int chip) { return chip >= 2 && chip <= 5 ? 256 : 512; }

// 0 when the chip family takes this OEM type, 86 when not, 61 when the
// family takes none: the chip decides first, whatever the type.
int accepted(int chip, int type, bool allPorts) {
  static constexpr int k2310[] = {0, 2, 3, 4};
  static constexpr int k2312[] = {0, 1, 2, 3, 4, 5};
  static constexpr int k2322[] = {0, 3};
  static constexpr int kMost[] = {0, 1, 2, 3, 4};
  static constexpr int k25All[] = {0, 1, 2, 3, 4, 6};
  // The list depends on the command for two chips: chip 12 takes type 6 only in the walk over all
  // ports, and chip 15 takes types only for a single port.
  std::span<const int> types;
  switch (chip) {
    case 2:
    case 3: types = k2310; break;
    case 4: types = k2312; break;
    case 5: types = k2322; break;
    case 10:
    case 11: types = kMost; break;
    case 12: types = allPorts ? std::span<const int>(k25All) : std::span<const int>(kMost); break;
    case 15:
      if (allPorts) return kChipUnsupported;
      types = kMost;
      break;
    default: return kChipUnsupported;
  }
  // Type 0 stands in each list but counts only when this preference is nonzero; its default of 0
  // refuses it. The test follows the chip switch, so a chip that takes no types still answers 61.
  if (type == 0 && TCLIPreferenceGetKeyValue("node.config.oem69.template.enable", 0) == 0) return kWrongOemType;
  for (int t : types)
    if (t == type) return 0;
  return kWrongOemType;
}

// wrote: the image went to the adapter, so a failure after it (the
// read-back, the reset) is said as a change saved but not confirmed.
void outcome(SDMDevice* d, int rc, const char* path, bool allPorts, bool wrote, char* message, std::size_t n) {
  const unsigned long instance = d->DeviceNumber;
  char model[48] = "";
  zvtargets::shown_model(d, model);
  // 81 can come from the read before the write or from the write itself, and only wrote tells them
  // apart. A result of 0 here leaves the text to the switch below, where 81 means the parameters
  // could not be retrieved.
  if (wrote && NvramSavedMessage(rc, static_cast<long>(instance), message, static_cast<int>(n)) != 0) return;
  switch (rc) {
    case 0: NvramUpdateCompleteMessage(static_cast<long>(instance), message, static_cast<int>(n)); break;
    case 1: std::snprintf(message, n, "Unable to open NVRAM file (%s)!", path); break;
    case 2: std::snprintf(message, n, "Unable to open file '%s' for reading!", path); break;
    case 5:
      if (allPorts) {
        const std::uint8_t* w = d->DevicePortProperty.WWN;
        std::snprintf(message, n,
                      "Skipping HBA Parameters Update on HBA instance %lu - %s.\nIncorrect NVRAM file for this HBA "
                      "(WWPN %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X)!",
                      instance, model, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
      } else {
        std::snprintf(message, n,
                      "Incorrect file detected. Please select different NVRAM file for this HBA (Instance %d - %s)!",
                      static_cast<int>(instance), model);
      }
      break;
    case 7:
      if (allPorts)
        std::snprintf(message, n, "Option is unsupported with selected HBA (Instance %d - %s)!",
                      static_cast<int>(instance), model);
      else
        std::snprintf(message, n, "Unsupported HBA (Instance %lu - %s)!", instance, model);
      break;
    case 8: std::snprintf(message, n, "%s", kNoHbas); break;
    case 9: {
      const int h = static_cast<int>(d->DeviceHandle);
      std::snprintf(message, n, "Unknown HBA type (Instance %d SSVID=0x%04x SSDID=0x%04x)!", static_cast<int>(instance),
                    SDGetVariableValue(h, d->DeviceCurrentNVRAM, NVRAMVarSubSystemVendorID1),
                    SDGetVariableValue(h, d->DeviceCurrentNVRAM, NVRAMVarSubSystemDeviceID1));
      break;
    }
    case 13: std::snprintf(message, n, "Selected file (%s) appears to be corrupted!", path); break;
    // A template item its field cannot hold names the template's line, as
    // an NVRAM file's does: the template is a file a user may edit.
    case 15:
      std::snprintf(message, n, "Selected file (%s) appears to have invalid data!%s", path,
                    zvtemplate::refusal_note().c_str());
      break;
    case 61:
      std::snprintf(message, n, "Option is unsupported with selected HBA (Instance %d - %s)!",
                    static_cast<int>(instance), model);
      break;
    case 81:
      std::snprintf(message, n, "Unable to retrieve HBA parameters of HBA instance %d!", static_cast<int>(instance));
      break;
    // 82 is also the answer when the adapter lock was not obtained, in which case nothing was
    // written.
    case 82:
    case 83:
      std::snprintf(message, n, "Failed to update HBA parameters of selected HBA (Instance %lu)!", instance);
      break;
    case 84: std::snprintf(message, n, "Unable to open NVRAM template file (%s)!", path); break;
    case 86:
      std::snprintf(message, n, "Incorrect OEM type. Option is unsupported with this HBA (Instance %lu - %s)",
                    instance, model);
      break;
    case 115: std::snprintf(message, n, "Unable to allocate memory!"); break;
    default: std::snprintf(message, n, "Failed to program HBA parameters (Instance %lu)!", instance); break;
  }
}

// In the walk over all ports the status sits inside the port's own XML element, and the caller
// opens and ends the document. For a single port this one status does both, hence the two flags of
// 1.
void port_report(SDMDevice* d, int rc, const char* message, bool wrapped) {
  if (bXmlOutPut) {
    if (wrapped) XML_EmitHBAHeaderFooter(d, 1, 0);
    XML_EmitStatusMessage(rc != 0 ? 1 : 0, rc != 0 ? message : nullptr, rc == 0 && IsNoRebootRequired() != 1 ? 1 : 0,
                          wrapped ? 0 : 1, wrapped ? 0 : 1);
    if (wrapped) XML_EmitHBAHeaderFooter(nullptr, 0, 1);
  } else {
    tcfxPrint(message);
  }
}

}  // namespace

extern "C" {

// Ignores case. A null or unlisted tag gives 6, the number file_tag maps to NETAPPS, so there is
// no separate error value; accepted decides whether the port takes it.
int FindOEMType(const char* tag) {
  for (int t = 0; t < 6; ++t)
    if (tag != nullptr && strcasecmp(tag, kTags[t]) == 0) return t;
  return 6;
}

// Returns 0 once a template opens, with its path filled in, and 1 when neither spelling does. Chip
// ID 0x2432 with type 1 gives nvramdefs/templates/KXC2432/HP2432.dat under the installation
// directory. After a failure path holds the last name tried, which the error message shows.
int GetNVRamTemplatesDir(SDMDevice* d, char* path, int type) {
  if (d == nullptr || path == nullptr) return 0;
  const unsigned id = d->DeviceChipProperty.DeviceID;
  const char* tag = file_tag(type);
  // Both spellings are tried because file names may be case-sensitive; the lower-case one wins if
  // both exist.
  for (const char* ext : {"dat", "DAT"}) {
    std::snprintf(path, kTemplatePath, "%s/%s/KXC%x/%s%x.%s", TCLIGetInstallationDir(), "nvramdefs/templates", id,
                  tag, id, ext);
    // Opened only to prove that the file can be read; the builder is given the path, not this
    // handle.
    if (std::FILE* f = zvcore::open_file(path, "r"); f != nullptr) {
      std::fclose(f);
      return 0;
    }
  }
  return 1;
}

}  // extern "C"

namespace {

// The template load of one port; *wrote is set once the image is handed to
// the write.
int load_template(SDMDevice* d, char* path, int type, bool* wrote) {
  if (d == nullptr) return kNoDevice;
  if (isAdapterSupported(d, nullptr) <= 0) return kUnsupported;
  if (GetNVRamTemplatesDir(d, path, type) != 0) {
    TCLILogMessage(100, "UpdateHBAParametersFromTemplateFile: Template file missing (%s)", path);
    return kNoTemplate;
  }
  int fileSize = 0;
  if (const int rc = zvcore::bounded_file_size(path, zvcore::kLargestNvramFile, &fileSize); rc != 0) return rc;
  char model[48] = "";
  zvtargets::shown_model(d, model);
  // Plain text would break into the XML document, so the progress line is left out there.
  if (!bXmlOutPut) {
    char line[128];
    std::snprintf(line, sizeof line, "Updating HBA Parameters on HBA instance %d - %8s. Please wait...",
                  static_cast<int>(d->DeviceNumber), model);
    tcfxPrint(line);
  }
  const int chip = CoreGetKXCType(d);
  const int size = image_size(chip);
  char serial[40] = "";
  GetAdapterSerialNoFromAPIs(d, serial);
  // Cuts the serial to at most 31 characters before the builder sees it.
  serial[31] = '\0';
  // The template is laid over the NVRAM as the port holds it now, and
  // nothing else may write it until this image is written.
  const zvsettings::AdapterLock lock(d);
  // The lock lasts until this function returns, so it covers the read, the build and the write.
  // *wrote is still false here, so the failure is not reported as saved.
  if (!lock.held()) return kWriteFailed;
  // Has to run under the lock and before the copy below, since DeviceCurrentNVRAM is the base the
  // template is laid over.
  if (PostVerifyHBAParameter(d) != 0) return kReadFailed;
  // The overlay works on a copy: a failed build or write must not leave
  // half a template in the port's working image.
  std::uint8_t image[512];
  // Copies 512 bytes even for a 256-byte chip; only the first size bytes are then built and
  // written.
  std::memcpy(image, d->DeviceCurrentNVRAM, sizeof image);
  const int rc = size == 256 ? updateRawNvramTemplateBufferFor2GbHBA(d, path, serial, image, size, 0, 1)
                             : updateRawNvramTemplateBufferFor4GbHBA(d, path, serial, image, size, 0, 1);
  if (rc != 0) return rc;
  const bool boots = IsConfigureToBootFromSAN(d) == 1;
  // 0 goes with a needed reboot and 1 with none, contrary to what the name suggests. The callers
  // ask IsNoRebootRequired after the load.
  SetRebootRequired(boots ? 0 : 1);
  // Set before the call, not after it: updateNVRam can fail once the data has reached the adapter,
  // and outcome must then be able to say so.
  if (wrote != nullptr) *wrote = true;
  return updateNVRam(d, image, size, 1, boots ? 1 : 0);
}

}  // namespace

extern "C" {

// Leaves out the OEM type check and the closing report, so the caller has to do both. path must be
// a buffer of kTemplatePath bytes and receives the name of the template.
int UpdateHBAParametersFromTemplateFile(SDMDevice* d, char* path, int type) {
  return load_template(d, path, type, nullptr);
}

// Refuses a virtual port first, then checks the type against the chip, and only then touches the
// adapter. Whatever those last two steps return goes through outcome, so a refused type is
// reported like a failed load.
int LoadHBAParametersFromTemplateFile(SDMDevice* d, int type) {
  char message[512];
  if (d == nullptr) {
    zvtargets::report(kNoHbas);
    return kNoDevice;
  }
  if (isVirtualPortHBA(d) > 0) {
    const std::uint8_t* w = d->DevicePortProperty.WWN;
    std::snprintf(message, sizeof message, "Ignored virtual HBA (%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X)!", w[0],
                  w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
    zvtargets::report(message);
    return kVirtualPort;
  }
  // Stays empty when accepted refuses the type; the texts for 61 and 86 do not use it.
  char path[kTemplatePath] = "";
  bool wrote = false;
  int rc = accepted(CoreGetKXCType(d), type, false);
  if (rc == 0) rc = load_template(d, path, type, &wrote);
  outcome(d, rc, path, false, wrote, message, sizeof message);
  port_report(d, rc, message, false);
  return rc;
}

// One port's failure does not stop the walk. The result is the code of the last port that failed,
// or 0 if none did.
int LoadHBAParametersFromTemplateFileAllHBAs(int type) {
  SDMDeviceList* list = GetMyDeviceList();
  if (list == nullptr || list->firstDevice == nullptr) {
    zvtargets::report(kNoHbas);
    return kNoDevice;
  }
  if (bXmlOutPut) XML_EmitMainHeader();
  int failed = 0;
  int ports = 0;
  int loaded = 0;
  bool rebootDue = false;
  char message[512];
  for (SDMDevice* d = list->firstDevice; d != nullptr; d = d->next) {
    // Checked between ports, before the next one's lock is taken, so this call does not interrupt
    // a port halfway through its update.
    zvcli::honour_interrupt();
    // The FCoE engine's entry stands for a port loaded already.
    if (isVirtualPortHBA(d) > 0 || isFCOeHBA(d) > 0) continue;
    char path[kTemplatePath] = "";
    // Fresh for each port, so that an earlier port's write cannot turn this one's failure into a
    // saved change.
    bool wrote = false;
    int rc = accepted(CoreGetKXCType(d), type, true);
    if (rc == 0) rc = load_template(d, path, type, &wrote);
    outcome(d, rc, path, true, wrote, message, sizeof message);
    port_report(d, rc, message, true);
    ++ports;
    if (rc != 0) failed = rc; else ++loaded;
    // Asked right after each load, because the next port's load sets the reboot flag anew. One
    // port that needs a reboot is enough for the final status.
    if (rc == 0 && IsNoRebootRequired() != 1) rebootDue = true;
  }
  if (bXmlOutPut) {
    // The document ends with the command's own outcome.
    std::snprintf(message, sizeof message, "Unable to update all adapter ports (%d out of %d)!", loaded, ports);
    XML_EmitStatusMessage(failed != 0 ? 1 : 0, failed != 0 ? message : nullptr, rebootDue ? 1 : 0, 0, 1);
  }
  // An earlier port's failure is not hidden by a later port's success.
  return failed;
}

}  // extern "C"
