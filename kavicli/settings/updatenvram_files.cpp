// A port's NVRAM replaced from a user's template file, from the installed
// default template, or from the default NVRAM kept in the adapter's BIOS
// image.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/interruption.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/ossimpl.h"
#include "core/frontend.h"
#include "core/prefs.h"
#include "core/print.h"
#include "core/templatetext.h"
#include "core/textfiles.h"
#include "core/utils.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/engine/drivertests.h"
#include "fcmodel/list/adapterstatus.h"
#include "fcmodel/list/modelpred.h"
#include "optrom/regionio.h"
#include "sdmapi.h"
#include "settings/bootdevice.h"
#include "settings/savenvram.h"
#include "settings/updatenvram.h"
#include "targets/report.h"

namespace {

// These numbers are the results the header documents for each command, so changing one changes
// what callers see. kWriteFailed and kIdMismatch are also compared against codes coming back from
// the build and write steps, which ties them to values set elsewhere.
constexpr int kNoDevice = 8;
constexpr int kUnsupported = 7;
constexpr int kIdMismatch = 5;
// Separate from kIdMismatch: 5 is a template file whose IDs do not fit the port, 10 is the default
// image in the BIOS carrying other IDs.
constexpr int kDefaultsMismatch = 10;
constexpr int kReadFailed = 36;
constexpr int kRestoreFailed = 63;
constexpr int kWriteFailed = 82;
constexpr int kNoMemory = 115;
constexpr int kInboxDriver = 120;
constexpr int kNotSupported = 121;
constexpr int kVirtualPort = 286;
constexpr char kNoHbas[] = "No compatible HBA(s) found in current system !";

// Callers keep a 512-byte buffer for either chip generation and pass this size along, so for a
// chip below 8 only the first 256 bytes take part in the build and the write.
int image_size(const SDMDevice* d) { return CoreGetKXCType(d) < 8 ? 256 : 512; }

std::string model_of(const SDMDevice* d) {
  char model[48] = "";
  zvtargets::shown_model(d, model);
  return model;
}

// One port's outcome: in XML mode a status inside the adapter's element.
void port_report(SDMDevice* d, int status, const char* message, int reboot) {
  // The message goes into the XML only for a failure; a success is shown by status 0 alone. The
  // element opened for the port is closed here too, so a caller must not wrap this call in another
  // adapter element.
  if (bXmlOutPut) {
    XML_EmitHBAHeaderFooter(d, 1, 0);
    XML_EmitStatusMessage(status, status != 0 ? message : nullptr, reboot, 0, 0);
    XML_EmitHBAHeaderFooter(nullptr, 0, 1);
  } else {
    tcfxPrint(message);
  }
}

// The format must hold exactly eight integer conversions, one for each byte of the name. It
// arrives as a parameter, so the compiler cannot be relied on to check a call that gets this
// wrong.
void wwn_message(char* out, std::size_t n, const char* fmt, const std::uint8_t* w) {
  std::snprintf(out, n, fmt, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
}

// The message of a failed build; loops name the port they skip.
void build_message(char* out, std::size_t n, int rc, SDMDevice* d, const char* file, bool loop) {
  // The port must not be null: its instance, and in a loop its WWPN, are read from it.
  const std::string model = model_of(d);
  switch (rc) {
    case 1: std::snprintf(out, n, "Unable to open NVRAM file (%s)!", file); break;
    case 2: std::snprintf(out, n, "Unable to read file %s (Read error) !", file); break;
    case kIdMismatch:
      // In a loop a mismatch only skips this port and the walk goes on, so the text names the port
      // by instance, model and WWPN. For a single port the user is asked for another file instead.
      if (loop) {
        const std::uint8_t* w = d->DevicePortProperty.WWN;
        std::snprintf(out, n,
                      "Skipping HBA Parameters Update on HBA instance %lu - %s.\nIncorrect NVRAM file for this HBA "
                      "(WWPN %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X)!",
                      static_cast<unsigned long>(d->DeviceNumber), model.c_str(), w[0], w[1], w[2], w[3], w[4], w[5],
                      w[6], w[7]);
      } else {
        std::snprintf(out, n,
                      "Incorrect file detected. Please select different NVRAM file for this HBA (Instance %d - %s)!",
                      static_cast<int>(d->DeviceNumber), model.c_str());
      }
      break;
    case 6: std::snprintf(out, n, "NVRAM file must be 256 or 512 bytes!"); break;
    case 13: std::snprintf(out, n, "Selected file (%s) appears to be corrupted!", file); break;
    default:
      // Code 15 is the walk's invalid data, and only then is the template reader's note on the
      // refusal added. Any other code without a case of its own gets the bare sentence.
      std::snprintf(out, n, "Selected file (%s) appears to have invalid data!%s", file,
                    rc == 15 ? zvtemplate::refusal_note().c_str() : "");
      break;
  }
}

// Builds the port's image from the file and writes it: 0, the build's code
// (reported), or 82 (reported).
int load_file(SDMDevice* d, const char* file, int ignoreIds, bool loop) {
  char message[512];
  std::uint8_t image[512] = {};
  char serial[40] = "";
  GetAdapterSerialNoFromAPIs(d, serial);
  // Cuts the serial to at most 31 characters and a terminator, the 32 characters the image builder
  // takes, whatever the call above put into the larger buffer.
  serial[31] = '\0';
  const int size = image_size(d);
  // The image is built completely in local memory before anything is written, so a bad file
  // returns here with the port's NVRAM untouched. The 0 before ignoreIds is updateSerial.
  if (const int rc = updateNvramBuffer(d, file, serial, image, size, 0, ignoreIds); rc != 0) {
    build_message(message, sizeof message, rc, d, file, loop);
    port_report(d, 1, message, 0);
    return rc;
  }
  if (!bXmlOutPut) {
    std::snprintf(message, sizeof message, "Updating HBA Parameters on HBA instance %d - %8s. Please wait...",
                  static_cast<int>(d->DeviceNumber), model_of(d).c_str());
    tcfxPrint(message);
  }
  // A port that boots from the SAN is written with the reset disabled, so its new settings wait
  // for a reboot. One answer drives both the reboot flag and the last argument of updateNVRam, and
  // the two must stay in step, since the closing message is chosen from the flag.
  const bool boots = IsConfigureToBootFromSAN(d) == 1;
  SetRebootRequired(boots ? 0 : 1);
  const unsigned long instance = d->DeviceNumber;
  // Preserve option 0 keeps the port's boot settings as well as its identity, so a user's file
  // does not change how the port boots. The restores further down pass 1 and keep the identity
  // only.
  if (const int rc = updateNVRam(d, image, size, 0, boots ? 1 : 0); rc != 0) {
    // NvramSavedMessage answers 1 and fills the message when the image was written but not
    // confirmed (81 or 87). For other codes it answers 0 and the plain failure text is used. The
    // caller gets 82 either way, so only the message tells the two apart.
    if (NvramSavedMessage(rc, static_cast<long>(instance), message, sizeof message) == 0)
      std::snprintf(message, sizeof message, "Failed to update HBA parameters of selected HBA (Instance %lu)!",
                    instance);
    port_report(d, 1, message, 0);
    return kWriteFailed;
  }
  std::snprintf(message, sizeof message,
                IsNoRebootRequired() == 1 ? "HBA Parameters update complete. Changes have been saved to HBA instance %lu."
                                          : "HBA Parameters update complete. Changes have been saved to HBA instance "
                                            "%lu and a reboot is required.",
                instance);
  port_report(d, 0, message, 1);
  return 0;
}

// The BIOS image region holding the default NVRAM.
std::uint32_t bios_region(int chip) {
  // The tests run in order: chip 2 gives 0xFF, chip 26 gives 0xA2 and chip 10 gives 7. A new
  // family falls into the last group unless it is named here.
  if (chip < 8) return 0xFF;
  return chip == 21 || chip == 26 ? 0xA2 : 7;
}

// The default NVRAM after the first "ME" + "KXC " mark whose image lies
// wholly inside the BIOS image; zero when there is none.
void default_image(const std::vector<std::uint8_t>& bios, int size, std::uint8_t* out) {
  // The image starts at the "KXC " part, two bytes into the mark, which is why the copy begins at
  // i + 2 and need adds 2 to the size.
  static constexpr std::uint8_t kMark[6] = {'M', 'E', 'K', 'X', 'C', ' '};
  const std::size_t need = 2 + static_cast<std::size_t>(size);
  // The bound is written as a sum because the sizes are unsigned: with 100 bytes of BIOS and a
  // need of 258, a subtraction would wrap to a huge limit, while 0 + 258 <= 100 simply ends the
  // loop. It also keeps both the compare and the copy inside the buffer.
  for (std::size_t i = 0; i + std::max<std::size_t>(need, sizeof kMark) <= bios.size(); ++i)
    if (std::memcmp(bios.data() + i, kMark, sizeof kMark) == 0) {
      // Only the first match counts. Without one, out is not touched, so the zeros come from the
      // caller, which must clear the buffer beforehand.
      std::memcpy(out, bios.data() + i + 2, static_cast<std::size_t>(size));
      return;
    }
}

}  // namespace

extern "C" {

// The checks run from the most basic on, as the later ones read the port. Each refusal reports
// itself, so a caller only passes the code on.
int AdapterNVRAMPortRefusal(SDMDevice* d) {
  char message[160];
  if (d == nullptr) {
    zvtargets::report("Unable to locate the specified HBA!");
    return kNoDevice;
  }
  if (isVirtualPortHBA(d) > 0) {
    wwn_message(message, sizeof message,
                "Option is not available with virtual port HBA (%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X)!",
                d->DevicePortProperty.WWN);
    zvtargets::report(message);
    return kVirtualPort;
  }
  // The force flag lifts only this support check; a missing device or a virtual port is refused
  // even when forced.
  if (bLoadHBANVRAMForce == 0 && isAdapterSupported(d, nullptr) <= 0) {
    std::snprintf(message, sizeof message, "Parameters update not supported with selected HBA (Instance %d)!",
                  static_cast<int>(d->DeviceNumber));
    zvtargets::report(message);
    return kUnsupported;
  }
  return 0;
}

int UpdateAdapterNVRAMFromFile(SDMDevice* d, const char* file) {
  // A refused port returns before the main header is emitted, so the header and footer below
  // enclose only the outcome of load_file.
  if (const int rc = AdapterNVRAMPortRefusal(d); rc != 0) return rc;
  // One port's report is a document of its own.
  if (bXmlOutPut) XML_EmitMainHeader();
  // The force flag doubles as ignoreIds, so a forced load also accepts a template whose subsystem
  // IDs are not the port's.
  const int rc = load_file(d, file != nullptr ? file : "", bLoadHBANVRAMForce, false);
  if (bXmlOutPut) XML_EmitMainFooter();
  return rc;
}

int RefuseAdapterNVRAMFile(SDMDevice* d, const char* file) {
  if (const int rc = AdapterNVRAMPortRefusal(d); rc != 0) return rc;
  const char* path = file != nullptr ? file : "";
  char serial[40] = "";
  GetAdapterSerialNoFromAPIs(d, serial);
  serial[31] = '\0';
  std::uint8_t image[512] = {};
  // A trial run of the build load_file makes, with the same serial, size and force flag, into an
  // image that is then dropped. Keep the two calls alike, or this check and the real update could
  // disagree about a file.
  const int rc = updateNvramBuffer(d, path, serial, image, image_size(d), 0, bLoadHBANVRAMForce);
  if (rc == 0) return 0;
  char message[512];
  build_message(message, sizeof message, rc, d, path, false);
  if (bXmlOutPut) XML_EmitMainHeader();
  port_report(d, 1, message, 0);
  if (bXmlOutPut) XML_EmitMainFooter();
  return rc;
}

int DoRawNVRAMUpdateAll(const char* file) {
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
  for (SDMDevice* d = list->firstDevice; d != nullptr; d = d->next) {
    zvcli::honour_interrupt();
    // These entries leave the result flags alone, so a list holding nothing else ends with 0.
    if (isVirtualPortHBA(d) > 0 || isFCOeHBA(d) > 0) continue;
    if (isAdapterSupported(d, nullptr) <= 0) {
      char message[96];
      std::snprintf(message, sizeof message, "Parameters update not supported with selected HBA (Instance %d)!",
                    static_cast<int>(d->DeviceNumber));
      port_report(d, 1, message, 0);
      last = kUnsupported;
      // A refused port is not updated: were every port refused, nothing was.
      buildFailed = true;
      continue;
    }
    // Passes 0 for ignoreIds, not the force flag: one file is offered to every port, and the ID
    // check keeps it off boards of another model.
    last = load_file(d, file != nullptr ? file : "", 0, true);
    updated = updated || last == 0;
    // load_file turns every write failure into 82, so any other nonzero code means that the build
    // failed and nothing was written to that port.
    writeFailed = writeFailed || last == kWriteFailed;
    buildFailed = buildFailed || (last != 0 && last != kWriteFailed);
  }
  // A port whose write failed keeps its old NVRAM: that is never success.
  const int result = writeFailed ? kWriteFailed : buildFailed && !updated ? last : 0;
  // The document ends with the command's own outcome.
  if (bXmlOutPut)
    XML_EmitStatusMessage(result != 0 ? 1 : 0, result != 0 ? "Unable to update the NVRAM of all adapter ports!" : nullptr,
                          updated ? 1 : 0, 0, 1);
  // Any 82 wins, and a build failure counts only when no port was updated. Port codes 0, 82, 0
  // give 82; 5, 0 give 0, the mismatch having been reported for its port; 5, 15 give 15, the last
  // one.
  return result;
}

int RestoreNVRAMDefault(SDMDevice* d) {
  if (d == nullptr) return kNoDevice;
  const int chip = CoreGetKXCType(d);
  const int handle = static_cast<int>(d->DeviceHandle);
  // The IDs the port holds now are the reference that the default image has to match before it may
  // be written.
  const std::uint32_t vendor = SDGetVariableValue(handle, d->DeviceCurrentNVRAM, NVRAMVarSubSystemVendorID1);
  const std::uint32_t product = SDGetVariableValue(handle, d->DeviceCurrentNVRAM, NVRAMVarSubSystemDeviceID1);
  // Chips below 8 and the adapters isLumbrelAdapter picks out restore only when this preference is
  // set to something other than 0. Other adapters skip the preference.
  if ((chip < 8 || isLumbrelAdapter(d) > 0) && TCLIPreferenceGetKeyValue("node.hba.nvram.setdefault.enable", 0) == 0)
    return kNotSupported;
  if (chip > 11) {
    char version[40] = "";
    // The precision limits the read to 32 characters, so a version field filled to its end without
    // a terminator is not read beyond that.
    std::snprintf(version, sizeof version, "%.32s",
                  reinterpret_cast<const char*>(d->DeviceDriverProperty.Version));
    if (isVMwareSpecificInboxDriver(version) == 1) return kInboxDriver;
  }
  const std::uint32_t region = bios_region(chip);
  std::uint32_t biosSize = 0;
  // The call with no buffer only asks for the region's size. Apart from the no-device status the
  // size decides, and 0 ends the restore as an unreadable BIOS.
  if (GetOptionROMRegionData(d, nullptr, region, &biosSize) == kNoDevice || biosSize == 0) return kReadFailed;
  std::vector<std::uint8_t> bios;
  // Running out of memory must become a result code here, because this function has C linkage and
  // its callers expect a number, not an exception.
  try {
    bios.assign(biosSize, 0);
  } catch (...) {
    return kNoMemory;
  }
  if (zv::optrom::region_data(d, bios.data(), biosSize, region, &biosSize) != 0) return kReadFailed;
  // The read may report a length other than the one asked for. If 65536 bytes were allocated and
  // 40000 arrived, only 40000 are searched; the minimum stops a larger report from growing the
  // buffer with bytes that were not read.
  bios.resize(std::min<std::size_t>(bios.size(), biosSize));
  const int size = image_size(d);
  std::uint8_t image[512] = {};
  // A BIOS without a usable mark leaves the image zeroed and gives no error of its own. The ID
  // comparison that follows is what keeps such an image from the port.
  default_image(bios, size, image);
  // The IDs through the driver's own layout, right for either image size.
  if (SDGetVariableValue(handle, image, NVRAMVarSubSystemVendorID1) != vendor ||
      SDGetVariableValue(handle, image, NVRAMVarSubSystemDeviceID1) != product)
    return kDefaultsMismatch;
  if (!bXmlOutPut) {
    char message[128];
    std::snprintf(message, sizeof message, "Restoring default settings on HBA instance  %d - %s. Please wait...",
                  static_cast<int>(d->DeviceNumber), model_of(d).c_str());
    tcfxPrint(message);
  }
  // Asked before the write, while the port still has its old boot settings; with preserve option 1
  // below, the write can replace them.
  const bool boots = IsConfigureToBootFromSAN(d) == 1;
  SetRebootRequired(boots ? 0 : 1);
  return updateNVRam(d, image, size, 1, boots ? 1 : 0);
}

}  // extern "C"

namespace {

// The message and result of a restore.
int restore_outcome(SDMDevice* d, int rc, char* message, std::size_t n) {
  // A null port is allowed, since RestoreNVRAMDefault answers 8 for it and that code still needs
  // its message. Reading the instance or model without this test would crash.
  const unsigned long instance = d != nullptr ? d->DeviceNumber : 0;
  const std::string model = d != nullptr ? model_of(d) : std::string();
  switch (rc) {
    case 0:
      // The wording depends on the reboot flag as the restore left it, so this must run before
      // anything sets the flag again for another port.
      std::snprintf(message, n,
                    IsNoRebootRequired() == 1
                        ? "HBA Parameters Restore Defaults Complete. Changes have been saved to HBA instance %lu."
                        : "HBA Parameters Restore Defaults Complete. Changes have been saved to HBA instance %lu and "
                          "a reboot is required.",
                    instance);
      return 0;
    case kNoDevice: std::snprintf(message, n, "Unable to locate the specified HBA!"); return rc;
    case kDefaultsMismatch:
      std::snprintf(message, n, "Adapter subsystem vendor/device id mismatched (HBA instance %lu - %s)!", instance,
                    model.c_str());
      return rc;
    case 81:
    case kNvramSavedNotReset:
      // Written, not confirmed: said as such.
      NvramSavedMessage(rc, static_cast<long>(instance), message, static_cast<int>(n));
      return rc;
    case kNoMemory: std::snprintf(message, n, "Unable to allocate memory!"); return rc;
    case kInboxDriver: std::snprintf(message, n, "Option is currently disabled with this OS/driver!"); return rc;
    case kNotSupported:
      std::snprintf(message, n, "Option is unsupported with selected HBA (Instance %d - %s)!",
                    static_cast<int>(instance), model.c_str());
      return rc;
    // Codes without a case of their own, such as 36 for an unreadable BIOS or 82 for a failed
    // write, are folded into 63. The cases above return their own code.
    default:
      std::snprintf(message, n, "Unable to restore defaults settings on this HBA (Instance %lu)!", instance);
      return kRestoreFailed;
  }
}

}  // namespace

extern "C" {

int RestoreDefaultNVRAM(SDMDevice* d) {
  char message[160];
  // A null port passes this test on purpose and gets its message through restore_outcome.
  if (d != nullptr && isVirtualPortHBA(d) > 0) {
    wwn_message(message, sizeof message,
                "Option is not available with virtual port HBA (%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X)!",
                d->DevicePortProperty.WWN);
    zvtargets::report(message);
    return kVirtualPort;
  }
  // The restore is an argument, so it has finished before restore_outcome looks at the reboot
  // flag.
  const int result = restore_outcome(d, RestoreNVRAMDefault(d), message, sizeof message);
  if (bXmlOutPut) {
    // Only a restore that wrote asks for a reboot.
    const int reboot = result == 0 && IsNoRebootRequired() != 1 ? 1 : 0;
    XML_EmitStatusMessage(result != 0 ? 1 : 0, result != 0 ? message : nullptr, reboot, 1, 1);
    // Cleared only after the reboot value has been worked out and emitted; done earlier, a restore
    // that needs no reboot would be reported as needing one.
    SetRebootRequired(0);
  } else {
    tcfxPrint(message);
  }
  return result;
}

int RestoreNVRAMDefaultAllHBAs(void) {
  SDMDeviceList* list = GetMyDeviceList();
  if (list == nullptr || list->firstDevice == nullptr) {
    zvtargets::report(kNoHbas);
    return kNoDevice;
  }
  if (bXmlOutPut) XML_EmitMainHeader();
  int ports = 0;
  int restored = 0;
  char message[160];
  for (SDMDevice* d = list->firstDevice; d != nullptr; d = d->next) {
    zvcli::honour_interrupt();
    // The FCoE engine's entry stands for a port restored already.
    if (isFCOeHBA(d) > 0) continue;
    if (isVirtualPortHBA(d) > 0) {
      wwn_message(message, sizeof message, "Ignored virtual HBA (%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X)!",
                  d->DevicePortProperty.WWN);
      if (!bXmlOutPut) tcfxPrint(message);
      continue;
    }
    // Cleared for each port because a restore can return before it sets the flag, and the value of
    // the previous port would then carry over.
    SetRebootRequired(0);
    const int outcome = restore_outcome(d, RestoreNVRAMDefault(d), message, sizeof message);
    // Counts only the ports a restore was tried on. With four entries, one of them virtual, and
    // two good restores, this ends at 3 against 2 and the command returns 63. If every entry is
    // skipped, 0 against 0 is no failure.
    ++ports;
    if (outcome == 0) ++restored;
    // Only a restore that wrote asks for a reboot.
    port_report(d, outcome != 0 ? 1 : 0, message, outcome == 0 ? 1 : 0);
  }
  const bool failed = restored < ports;
  if (bXmlOutPut) {
    // The document ends with the command's own outcome.
    std::snprintf(message, sizeof message, "Unable to restore default settings on all adapter ports (%d out of %d)!",
                  restored, ports);
    XML_EmitStatusMessage(failed ? 1 : 0, failed ? message : nullptr, restored > 0 ? 1 : 0, 0, 1);
  }
  return failed ? kRestoreFailed : 0;
}

int LoadNVRAMDefaultToSpecificHBA(SDMDevice* d, char* path, int pathSize) {
  if (d == nullptr) return kNoDevice;
  if (isAdapterSupported(d, nullptr) <= 0) return kUnsupported;
  char own[zvcore::kPathMax];
  // A caller that does not want the path may pass null or a size of 0; the local buffer then
  // stands in, and its size must replace the caller's along with the pointer.
  if (path == nullptr || pathSize <= 0) {
    path = own;
    pathSize = sizeof own;
  }
  const int handle = static_cast<int>(d->DeviceHandle);
  const auto vendor =
      static_cast<std::uint16_t>(SDGetVariableValue(handle, d->DeviceCurrentNVRAM, NVRAMVarSubSystemVendorID1));
  const auto product =
      static_cast<std::uint16_t>(SDGetVariableValue(handle, d->DeviceCurrentNVRAM, NVRAMVarSubSystemDeviceID1));
  // The answer is handed to the build as ignoreIds: when it is not 0, the template is used even if
  // its IDs are not this port's.
  const int fallback = FindNVRAMDir(d, path, pathSize, product, vendor);
  int fileSize = 0;
  // Only the status matters, and the size itself is not used again. A missing or oversized file
  // ends here with the helper's code, before the template is parsed.
  if (const int rc = zvcore::bounded_file_size(path, zvcore::kLargestNvramFile, &fileSize); rc != 0) return rc;
  std::uint8_t image[512] = {};
  char serial[32] = "";
  const int size = image_size(d);
  // The serial is left blank and updateSerial is 0, so unlike load_file this path does not ask the
  // adapter for its serial number.
  if (const int rc = updateNvramBuffer(d, path, serial, image, size, 0, fallback); rc != 0) return rc;
  if (!bXmlOutPut) {
    char message[128];
    std::snprintf(message, sizeof message, "Restoring default settings on HBA instance  %d - %s. Please wait...",
                  static_cast<int>(d->DeviceNumber), model_of(d).c_str());
    tcfxPrint(message);
  }
  const bool boots = IsConfigureToBootFromSAN(d) == 1;
  SetRebootRequired(boots ? 0 : 1);
  // The write's code goes back unchanged, 81 and 87 included, and no outcome is printed here, so
  // the caller has to tell written but unconfirmed from failed.
  return updateNVRam(d, image, size, 1, boots ? 1 : 0);
}

}  // extern "C"
