// The pending option-ROM request and the dispatch of a port, or of every
// port, to the update flow of its chip family.
#include "optrom/request.h"

#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "cli/interruption.h"
#include "cli/request.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/frontend.h"
#include "core/prefs.h"
#include "core/print.h"
#include "core/utils.h"
#include "fcmodel/devicedbinit.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/engine/drivertests.h"
#include "fcmodel/engine/multiport.h"
#include "fcmodel/list/adapterstatus.h"
#include "fcmodel/list/modelpred.h"
#include "optrom/bootimage.h"
#include "optrom/flowsupport.h"
#include "optrom/multiboot.h"
#include "optrom/regionio.h"
#include "optrom/reports.h"
#include "settings/bootdevice.h"
#include "zv/maker.h"

namespace zv::optrom {

// Turns a recorded flash request into writes on adapters: keywords fill one global request record,
// and each port is sorted by chip code into an update class that picks the flow to run.
// updateOptionROMAllHBAs walks the device list and calls updateOptionROMSingleHBA, which chooses
// the port to write through, settles reset handling and update type, and hands a Run to the flow.
// Before the image is written, flows call shared_flash_refusal, because the ports of an adapter
// share one flash. Flows leave their refusal text in Run::message, and the single-port function
// reports it once at its end. The region and activation flag come from the global record, so it
// must be filled before an update and freed only afterwards.
std::int32_t request_region(std::int32_t fallback) {
  return g_ptrOptionROMRequest != nullptr ? g_ptrOptionROMRequest->Region : fallback;
}

namespace {

const char kR1[] = "Flash update/save is unsupported on this OS!";
const char kR2[] = "Flash update is not supported with this HBA (Instance %lu - %s)!";
const char kR3All[] = "HBA instance %d - %s does not need to be upgraded (Already at latest version).";
const char kR3One[] = "Flash update is not supported with selected HBA port instance %d (%s)!";
const char kUnsupported[] = "Flash update/save option is unsupported with this HBA (Instance %lu - %s)!";

}  // namespace

// Called once the update type has ruled out flashing; the class decides how type 5 reads. Type 5
// on class 2 gives status 21, but on class 11 it gives 19. A type such as 10 on class 11 falls
// through to status 16, which a walk over every adapter does not count as a failure.
Refusal refusal_for(int updateClass, int updateType, bool allHbas) {
  const Refusal r1{kNotOnThisOs, kR1};
  const Refusal r2{kNotSupported, kR2};
  const Refusal r3{kNothingToDo, allHbas ? kR3All : kR3One};
  const bool refused_type = updateType == 6 || updateType == 7 || updateType == 19;
  switch (updateClass) {
    case 1: return r3;
    case 2:
    case 3:
    case 4:
    case 8: return updateType == 5 ? r1 : r2;
    default: return updateType == 5 || refused_type ? r2 : r3;
  }
}

}  // namespace zv::optrom

namespace {

using namespace zv::optrom;

constexpr int kUpdateFileTooLarge = 30;
constexpr int kBootFileTooLarge = 31;

// One keyword that carries an image path: the region it selects, the largest file accepted in
// bytes, and the status returned when the file is larger.
struct PathKeyword {
  const char* keyword;
  std::int32_t region;
  std::int64_t limit;  // 0: none
  int too_large;
};
// A file of exactly the limit passes. For "fw", 0x40000 (262144) bytes are accepted and one byte
// more returns 30; an oversized "boot" file returns 31 instead.
constexpr PathKeyword kPathKeywords[] = {
    {"fw", 0x01, 0x40000, kUpdateFileTooLarge},         {"fw2700", 0x01, 0x80000, kUpdateFileTooLarge},
    {"fw8300fc", 0x01, 0x80000, kUpdateFileTooLarge},   {"fw8300fcoe", 0xA4, 0x80000, kUpdateFileTooLarge},
    {"boot", 0x07, 0x40000, kBootFileTooLarge},
};

// The record is created on first use and then reused, so successive keywords add to the same
// request: "fw" followed by "act" leaves both a region and an activation flag. Returns null when
// the allocation fails, which callers must check.
OptionROMRequest* request_record() {
  if (g_ptrOptionROMRequest == nullptr)
    g_ptrOptionROMRequest = static_cast<OptionROMRequest*>(CoreZMalloc(static_cast<int>(sizeof(OptionROMRequest))));
  return g_ptrOptionROMRequest;
}

// Sizes the file and records its size and path: 0, or the sizing's failure.
int record_file(OptionROMRequest* r, const char* path, int& size) {
  // A null path is not an error: the size stays 0 and the recorded path and size are left as they
  // were.
  size = 0;
  if (path == nullptr) return 0;
  // The record keeps 255 characters: a cut path would name another file.
  // Refused as a file that cannot be opened; the caller reports it.
  if (std::strlen(path) >= sizeof r->optROMFile) return kFileOpen;
  // Sizing comes before any field is touched, so a file that cannot be sized leaves the earlier
  // path and size in place.
  if (int rc = getFileSize(path, &size); rc != 0) return rc;
  r->iFileSize = size;
  // The record may still hold a longer path from an earlier keyword. Clearing the whole field
  // removes its tail and supplies the terminator, since the copy below does not bring one.
  std::memset(r->optROMFile, 0, sizeof r->optROMFile);
  std::memcpy(r->optROMFile, path, std::strlen(path));
  return 0;
}

// The buffer starts as an empty string, so a read that stores nothing yields an empty serial
// number rather than stack contents.
std::string serial_of(SDMDevice* d) {
  char serial[64] = "";
  GetAdapterSerialNo(d, serial);
  return serial;
}

bool is_inbox_driver(SDMDevice* d) {
  // One byte larger than the driver version field, leaving room for a terminator when the field is
  // completely filled.
  char driver[sizeof d->DeviceNodeProperty.DriverVersion + 1] = "";
  CleanStr(d->DeviceNodeProperty.DriverVersion, driver);
  return isVMwareSpecificInboxDriver(driver) == 1;
}

// A flash that still needs a reboot (201) was written, so it counts as done here, not as an error.
bool success(int status) { return status == 0 || status == kRebootNeeded; }

// What one call of updateOptionROMSingleHBA works on and counts.
struct Run {
  SDMDevice* target = nullptr;
  // Another port of the same adapter that needs its own pass with the same image; null unless the
  // adapter has more than two ports and a matching one was found.
  SDMDevice* second = nullptr;
  const char* path = nullptr;
  std::uint16_t disable_reset = 0;
  // Result of CheckAdapterFlashUpdateStatus, possibly remapped by updateOptionROMSingleHBA; only 1
  // and 3 let may_flash pass.
  int update_type = 0;
  int chip = 0;
  std::string model;
  // What the caller adds to its total. Most flows set it to 1 for the whole adapter, while
  // flow_std_bios can count two ports separately.
  unsigned count = 0;
  std::string message;  // a refusal this call reports itself

  // The integer cast must match the placeholder in the chosen text: the status 16 texts print the
  // instance with %d, the kR2 text with %lu. kR1 takes no arguments. Comparing pointers is enough
  // to recognise it, because refusal_for hands back the address of that same array.
  void refuse(int update_class) {
    const Refusal r = refusal_for(update_class, update_type, bAllHBA != 0);
    if (r.text == kR1)
      message = r.text;
    else if (r.status == kNothingToDo)
      message = format(r.text, static_cast<int>(target->DeviceNumber), model.c_str());
    else
      message = format(r.text, static_cast<unsigned long>(target->DeviceNumber), model.c_str());
  }
  // Leaves the text in message and returns the matching status, so a flow can refuse in a single
  // return statement.
  int refused(int update_class) {
    refuse(update_class);
    return refusal_for(update_class, update_type, bAllHBA != 0).status;
  }
  bool may_flash() const { return update_type == 1 || update_type == 3; }
};

// Whether a port the load left out is, or may be, a port of the adapter
// whose flash is written: one of its serial number, or of its PCI device;
// one of which nothing was read may be any adapter's whose ports it sits
// among in the instance order (the driver numbers an adapter's ports one
// after another), past other ports left out that nothing was read of.
enum class Sharing { no, may, does };
// Uses the strongest evidence available: a known serial number settles the question, then a known
// PCI position, and only then the neighbours in instance order. The first two give a definite
// answer; the last can give no more than "may".
Sharing shares_flash(const zvfcmodel::LeftOutPort& port, SDMDevice* target, const std::string& serial) {
  if (!port.serial.empty()) return strcasecmp(port.serial.c_str(), serial.c_str()) == 0 ? Sharing::does : Sharing::no;
  if (port.pci_known) {
    const CHIPPROPERTY& chip = target->DeviceChipProperty;
    return port.pci_domain == chip.DomainNr && port.pci_bus == chip.PciBusNumber &&
                   port.pci_device == pci_device_of(chip)
               ? Sharing::does
               : Sharing::no;
  }
  const std::vector<zvfcmodel::LeftOutPort>& out = zvfcmodel::ports_left_out();
  // True for a left-out port of which neither serial number nor PCI position is known. Such a port
  // says nothing about where an adapter's ports end, so the searches below step over it.
  auto unread = [&](long instance) {
    for (const zvfcmodel::LeftOutPort& p : out)
      if (static_cast<long>(p.instance) == instance) return p.serial.empty() && !p.pci_known;
    return false;
  };
  // A virtual port takes its physical port's serial number, not a place
  // among the adapter's ports.
  auto ours = [&](SDMDevice* d) { return !is_virtual(d) && strcasecmp(serial_of(d).c_str(), serial.c_str()) == 0; };
  auto ours_at = [&](long instance) {
    for (SDMDevice* d = GetMyDeviceList()->firstDevice; d != nullptr; d = d->next)
      if (static_cast<long>(d->DeviceNumber) == instance) return ours(d);
    return false;
  };
  // With instances 2 and 3 both unread, the check for 3 steps down past 2 and looks at 1, then
  // looks up at 4. The downward search can end at -1, which ours_at answers with false.
  long below = static_cast<long>(port.instance) - 1;
  while (below >= 0 && unread(below)) --below;
  long above = static_cast<long>(port.instance) + 1;
  while (unread(above)) ++above;
  if (!ours_at(below) && !ours_at(above)) return Sharing::no;
  // An adapter whose ports fill every function its flash keeps a VPD for
  // has none left out.
  int loaded = 0;
  for (SDMDevice* d = GetMyDeviceList()->firstDevice; d != nullptr; d = d->next)
    if (ours(d)) ++loaded;
  // Counts the flash's VPD regions as the number of ports the adapter can have. With two such rows
  // and two loaded ports nothing is missing; with four rows and two loaded ports the unread port
  // may belong here. When no row is found the count proves nothing, so the answer stays "may".
  int functions = 0;
  for (const LayoutRow& row : read_layout_rows(target, "shared_flash_refusal").rows)
    if (row.region == SDM_OPT_ROM_REGION_VPD_0 || row.region == SDM_OPT_ROM_REGION_VPD_1 ||
        row.region == SDM_OPT_ROM_REGION_FC_VPD_2 || row.region == SDM_OPT_ROM_REGION_FC_VPD_3)
      ++functions;
  return functions != 0 && loaded >= functions ? Sharing::no : Sharing::may;
}

// Every flow here writes the adapter's one flash, which all its ports run:
// boot code, firmware and the versions each port's VPD keeps of them. A port
// of it the load left out would keep its part old while the update said it
// was complete, so nothing is written: 0, or the refusal, in the words the
// load said it with.
int shared_flash_refusal(Run& r) {
  const std::string serial = serial_of(r.target);
  // The first port that shares, or may share, the flash ends the search, so the message names one
  // instance even if several were left out. Callers must run this before their first write.
  for (const zvfcmodel::LeftOutPort& port : zvfcmodel::ports_left_out()) {
    const Sharing sharing = shares_flash(port, r.target, serial);
    if (sharing == Sharing::no) continue;
    r.message = format(
        "Flash update refused on this HBA (Instance %lu - %s): HBA instance %u could not be loaded and %s a port of "
        "this adapter; the flash they share would be left partly updated!",
        static_cast<unsigned long>(r.target->DeviceNumber), r.model.c_str(), port.instance,
        sharing == Sharing::does ? "is" : "may be");
    return kUpdateFailed;
  }
  return 0;
}

// Writes the target, then the second port if there is one, and stops at the first nonzero status.
// Device properties are refreshed once, through the last port written, and the adapter counts as
// one update.
int flow_class1(Run& r) {
  if (int rc = shared_flash_refusal(r); rc != 0) return rc;
  SDMDevice* last = r.target;
  if (int rc = static_cast<int>(OptionROMRegionUpdate(r.target, r.path)); rc != 0) return rc;
  if (r.second != nullptr) {
    if (int rc = static_cast<int>(OptionROMRegionUpdate(r.second, r.path)); rc != 0) return rc;
    last = r.second;
  }
  UpdateHBADeviceNodeProperty(last);
  r.count = 1;
  return 0;
}

// The class decides what counts as an update. For class 2 each port is refreshed and counted as
// soon as it is written, so two ports give 2. For class 3 the refresh waits until both writes are
// done and the pair counts as 1.
int flow_std_bios(Run& r, int update_class) {
  if (int rc = shared_flash_refusal(r); rc != 0) return rc;
  if (int rc = DoStdBiosUpdate(r.target, r.path); rc != 0) return rc;
  if (update_class != 3) {
    UpdateHBADeviceNodeProperty(r.target);
    ++r.count;
  }
  if (r.second != nullptr) {
    if (int rc = DoStdBiosUpdate(r.second, r.path); rc != 0) return rc;
    if (update_class == 2) UpdateHBADeviceNodeProperty(r.second);
    if (update_class != 3) ++r.count;
  }
  if (update_class == 3) {
    UpdateHBADeviceNodeProperty(r.second != nullptr ? r.second : r.target);
    r.count = 1;
  }
  return 0;
}

// Shared by the two converged classes, which differ only in the function passed in. The second
// port is written only after the first succeeded, and the count stays 0 if either write fails.
int flow_converged(Run& r, int (*flow)(SDMDevice*, const char*, std::uint16_t)) {
  if (int rc = shared_flash_refusal(r); rc != 0) return rc;
  SDMDevice* last = r.target;
  if (int rc = flow(r.target, r.path, r.disable_reset); !success(rc)) return rc;
  if (r.second != nullptr) {
    if (int rc = flow(r.second, r.path, r.disable_reset); !success(rc)) return rc;
    last = r.second;
  }
  UpdateHBADeviceNodeProperty(last);
  r.count = 1;
  return 0;
}

// The firmware-region path of the Birch and Dorrit classes.
int firmware_region(Run& r, std::uint32_t region) {
  // Progress text is kept out of XML mode, where it would land in the middle of the document.
  if (!bXmlOutPut) tcfxDiagnosticsPrint("Updating Adapter FC FW... ");
  const int rc = ZMFGFlashRegionUpdate(r.target, r.path, region);
  const unsigned long instance = r.target->DeviceNumber;
  if (!success(rc)) {
    // Reported here with message left empty, so finish in updateOptionROMSingleHBA does not report
    // the same failure again.
    port_failure_report(r.target, format("Unable to update firmware on selected HBA (Instance %lu - %s)!", instance,
                                         r.model.c_str()));
    return rc;
  }
  print_text(format("Firmware update completed successfully (Instance %lu - %s)", instance, r.model.c_str()));
  r.count = 1;
  return rc;
}

int flow_birch(Run& r) {
  if (!r.may_flash()) return r.refused(11);
  if (int rc = shared_flash_refusal(r); rc != 0) return rc;
  // A recorded request for 0x01 or 0xA4 writes just that firmware region through the target port.
  // Other regions, and no request at all (0), go on to the full image flow below.
  const std::int32_t region = request_region(0);
  if (region == 0x01 || region == 0xA4) return firmware_region(r, static_cast<std::uint32_t>(region));
  int status = kUpdateFailed;
  status = CNABirchOptionROMRegionUpdate(r.target, r.path, r.disable_reset);
  if (!success(status)) return status;
  // With two ports, the refresh and the count depend on the second write, so an adapter whose
  // second port failed is not counted even though its first was written.
  if (r.second != nullptr) {
    status = CNABirchOptionROMRegionUpdate(r.second, r.path, r.disable_reset);
    if (success(status)) {
      UpdateHBADeviceNodeProperty(r.second);
      r.count = 1;
    }
    return status;
  }
  UpdateHBADeviceNodeProperty(r.target);
  r.count = 1;
  return status;
}

int flow_cedar(Run& r) {
  // The preference defaults to 0, so this family is refused with status 19 unless the setting is
  // present and equal to 1.
  if (TCLIPreferenceGetKeyValue("node.hba.utility.flash.enable", 0) != 1) {
    r.message = format(kR2, static_cast<unsigned long>(r.target->DeviceNumber), r.model.c_str());
    return kNotSupported;
  }
  if (!r.may_flash()) return r.refused(12);
  if (int rc = shared_flash_refusal(r); rc != 0) return rc;
  int status = CNACedarOptionROMRegionUpdate(r.target, r.path, r.disable_reset);
  if (status != 0) return status;
  if (r.second != nullptr) {
    status = CNACedarOptionROMRegionUpdate(r.second, r.path, r.disable_reset);
    if (success(status)) {
      UpdateHBADeviceNodeProperty(r.second);
      r.count = 1;
    }
    return status;
  }
  UpdateHBADeviceNodeProperty(r.target);
  r.count = 1;
  return status;
}

int flow_dorrit(Run& r) {
  if (request_region(0) == 0x01) {
    // Firmware written to the set the board does not run changes nothing.
    std::uint32_t region = 0;
    // The running region is looked up first because it becomes the region written. If the lookup
    // fails nothing is written and its status is returned.
    if (const int rc = GetAdapterRunningFirmwareRegion(r.target, &region); rc != 0) {
      r.message = "Unable to determin which region is active!";
      return rc;
    }
    if (int rc = shared_flash_refusal(r); rc != 0) return rc;
    return firmware_region(r, region);
  }
  if (!r.may_flash()) return r.refused(13);
  if (int rc = shared_flash_refusal(r); rc != 0) return rc;
  // The online flow needs three things: API support, a capability query that returns 0, and at
  // least one nonzero capability word. Otherwise the offline flow runs. Zero initial values keep a
  // query that fills nothing from selecting the online flow.
  std::uint32_t caps[2] = {0, 0};
  const bool online = CoreIsOnlineFlashUpdateSupportedSDMAPI() != 0 &&
                      CheckFlashUpdateCapabilities(r.target, caps) == 0 && (caps[0] != 0 || caps[1] != 0);
  const int status = online ? DorritOnlineFlashUpdate(r.target, r.path, r.disable_reset)
                            : DorritFlashUpdate(r.target, r.path, r.disable_reset);
  if (success(status)) {
    r.count = 1;
    if (r.second != nullptr) UpdateHBADeviceNodeProperty(r.target);
  }
  return status;
}

}  // namespace

extern "C" {

// Keywords are matched without regard to case. An unknown keyword returns 0 and changes no field,
// though the record exists afterwards. Statuses from sizing the file are passed through unchanged.
int addUserOptionROMRequest(const char* keyword, const char* value) {
  if (keyword == nullptr) return 0;
  OptionROMRequest* r = request_record();
  if (r == nullptr) return kNoMemory;
  TCLILogMessage(100, "addUserOptionROMRequest: keyword=%s value=%s", keyword, value != nullptr ? value : "(null)");
  if (strcasecmp(keyword, "all") == 0) {
    int size = 0;
    if (int rc = record_file(r, value, size); rc != 0) return rc;
    // The file size picks the region: an image of exactly 64 KiB (0x10000) or 128 KiB (0x20000)
    // records 0x00; every other size, or no path, records 0xFF.
    r->Region = value != nullptr && (size == 0x10000 || size == 0x20000) ? 0x00 : 0xFF;
    return 0;
  }
  for (const PathKeyword& k : kPathKeywords) {
    // A keyword given without a value still selects its region: record_file returns 0 with size 0,
    // which passes the limit check.
    if (strcasecmp(keyword, k.keyword) != 0) continue;
    int size = 0;
    if (int rc = record_file(r, value, size); rc != 0) return rc;
    if (size > k.limit) return k.too_large;
    r->Region = k.region;
    return 0;
  }
  if (strcasecmp(keyword, "sp") == 0) {
    r->Region = 0x2B;
  } else if (strcasecmp(keyword, "edc") == 0) {
    r->Region = 0xFE;
  } else if (strcasecmp(keyword, "act") == 0) {
    // Only the exact text "0" clears the flag; any other value sets it. Without a value the flag
    // keeps its earlier state.
    if (value != nullptr) r->ActivateFw = std::strcmp(value, "0") == 0 ? 0 : 1;
  } else if (strcasecmp(keyword, "region") == 0) {
    if (value != nullptr) r->Region = static_cast<std::int32_t>(TrimHexString(value));
  }
  return 0;
}

// Hands out the live record, not a copy. It is null before the first keyword, and the pointer must
// not be used after freeUserOptionROMReq.
OptionROMUserRequest* getUserOptionROMReq(void) { return g_ptrOptionROMRequest; }

void freeUserOptionROMReq(void) {
  if (g_ptrOptionROMRequest == nullptr) return;
  TCLILogMessage(100, "freeUserOptionROMReq: Freeing allocated memory...");
  CoreFree(g_ptrOptionROMRequest);
  // Resetting the pointer makes a second call harmless, returns request_region to its fallback and
  // lets the next keyword start a new record.
  g_ptrOptionROMRequest = nullptr;
}

// A null or unsupported adapter gives 19; otherwise the result is the raw update status, queried
// with 1 where the update itself queries with 0.
int disableOptionROMCmdOnHBA(SDMDevice* device) {
  std::uint16_t revision = 0;
  if (device == nullptr || !isAdapterSupported(device, &revision)) return 19;
  return CheckAdapterFlashUpdateStatus(device, 1);
}

// Maps a chip code to the update class that updateOptionROMSingleHBA switches on. The two
// numberings are unrelated: chip 5 is class 8 and chip 25 is class 13. Classes 5, 6 and 7 run no
// flow, they only select a refusal.
int doKXCCheckForOptionROM(SDMDevice* device) {
  std::uint16_t revision = 0;
  if (device == nullptr || !isAdapterSupported(device, &revision)) return 7;
  const std::uint16_t ssvid = device->DeviceChipProperty.SubVendorID;
  const std::uint16_t ssdid = device->DeviceChipProperty.SubSystemID;
  switch (const int chip = CoreGetKXCType(device)) {
    case 0:
    case 14: return 7;
    case 1: return 4;
    case 2:
    case 3:
    case 4: {
      // The host check comes first: on an ia64 host these chips are refused whatever the board is.
      if (ia64_host()) return 5;
      // Two OEM boards whose boot code their maker keeps.
      const bool oem = (ssvid == zv::kMakerPciVendorId && ssdid == 0x0131) || (ssvid == 0x103C && ssdid == 0x12BA);
      if (oem) {
        TCLILogMessage(100, "doKXCCheckForOptionROM: OEM board SSVID=0x%04x SSDID=0x%04x", ssvid, ssdid);
        return 5;
      }
      return 2;
    }
    case 5: return 8;
    case 6:
    case 7: return ia64_host() ? 5 : 3;
    case 8:
    case 9:
    case 10:
    case 11:
    case 13: return 1;
    // The one case that returns a status, 120, in place of a class. updateOptionROMSingleHBA
    // already stops chips above 11 on an inbox driver, so this serves callers that ask for the
    // class directly.
    case 12: return is_inbox_driver(device) ? kDisabledDriver : 1;
    case 15: return 9;
    case 17: return 10;
    case 21:
    case 24: return 11;
    case 26: return 12;
    case 25: return 13;
    default:
      TCLILogMessage(100, "doKXCCheckForOptionROM: chip code %d is not updated here", chip);
      return 6;
  }
}

// Order matters here: the target port is settled first, since the model, chip, reset flag and
// update type are all read from it. Every exit goes through finish, so logging and reporting
// happen once per call.
int updateOptionROMSingleHBA(SDMDevice* device, const char* path, std::uint16_t* updated, int allPorts,
                             std::uint16_t disableReset) {
  Run r;
  r.path = path;
  int status = 0;
  bool counted = false;
  // A second port of the adapter reads the same file.
  ImageFileScope once;
  // A failure is reported only when a message was left. Status 16 during a walk over every adapter
  // is passed on as not failed. The caller's counter is written only once counted is set, so early
  // refusals leave it untouched and callers should initialise it.
  auto finish = [&](SDMDevice* target) {
    if (status != 0 && !r.message.empty())
      port_failure_report(target, r.message, !(status == kNothingToDo && bAllHBA));
    if (counted && updated != nullptr) *updated = static_cast<std::uint16_t>(r.count);
    TCLILogMessage(100, "updateOptionROMSingleHBA: retVal=%d NoHBAUpdated=%d", status, static_cast<int>(r.count));
    return status;
  };
  if (device == nullptr) {
    r.message = "Unable to locate the specified HBA!";
    status = kNoAdapter;
    return finish(nullptr);
  }
  if (is_virtual(device)) {
    r.message = virtual_port_text(
        "Option is not available with virtual port HBA (%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X)!", device);
    status = kVirtualPort;
    return finish(device);
  }
  SDMDevice* target = device;
  // With allPorts the write may move to another port of the adapter, so the instance and model in
  // later messages are those of that port, not of the one the caller named.
  if (allPorts)
    if (SDMDevice* flash_port = FindSDMDeviceToUpdateFlash(device)) target = flash_port;
  r.target = target;
  r.model = model_of(target);
  r.chip = CoreGetKXCType(target);
  const unsigned long instance = target->DeviceNumber;
  if (r.chip > 11 && is_inbox_driver(target)) {
    r.message = "Option is currently disabled with this OS/driver!";
    status = kDisabledDriver;
    return finish(target);
  }
  r.disable_reset = disableReset;
  // For chips above 14, an adapter set up to boot from SAN has its reset disabled even when the
  // caller did not ask for that.
  if (r.disable_reset == 0 && r.chip > 14 && IsConfigureToBootFromSAN(target)) r.disable_reset = 1;
  TCLILogMessage(100, "updateOptionROMSingleHBA: disable reset for boot from SAN=%d", r.disable_reset);
  // An explicit activation request is applied last and wins over both the caller's flag and the
  // boot-from-SAN rule: disableReset 1 with ActivateFw 1 ends as 0.
  if (g_ptrOptionROMRequest != nullptr && g_ptrOptionROMRequest->ActivateFw == 1) r.disable_reset = 0;
  TCLILogMessage(100, "updateOptionROMSingleHBA: disable reset after activation request=%d", r.disable_reset);

  // Only adapters with more than two ports need a second pass. The first port in list order with
  // the same serial number, a different port name and an odd index above 2 is taken, which on a
  // four-port adapter is index 3.
  if (GetNumberOfPortsOnThisHBA(target) > 2) {
    const std::string serial = serial_of(target);
    for (SDMDevice* d = GetMyDeviceList()->firstDevice; d != nullptr; d = d->next) {
      if (d == target || serial_of(d) != serial) continue;
      if (std::memcmp(d->DevicePortProperty.WWN, target->DevicePortProperty.WWN, 8) == 0) continue;
      const int index = GetPortIndex(d);
      if (index > 2 && index % 2 == 1) {
        r.second = d;
        break;
      }
    }
  }

  r.update_type = CheckAdapterFlashUpdateStatus(target, 0);
  // Outside the menus, types 2 and 4 become flashable only when all ports were asked for, turning
  // into 1 and 3. Chip 25 goes the other way: type 3 without allPorts becomes 10, which may_flash
  // rejects. In menu mode the type is used as read.
  if (!bMenu) {
    switch (r.update_type) {
      case 2:
        if (allPorts) r.update_type = 1;
        break;
      case 3:
        if (r.chip == 25 && !allPorts) r.update_type = 10;
        break;
      case 4:
        if (allPorts) r.update_type = 3;
        break;
      case 5:
      case 6:
      case 7:
      case 19:
        r.message = format(kUnsupported, instance, r.model.c_str());
        status = kUnsupportedAdapter;
        return finish(target);
      default: break;
    }
  }

  // From here on the caller's counter is overwritten, with 0 if the flow refuses or fails before
  // counting.
  counted = true;
  const int update_class = doKXCCheckForOptionROM(target);
  switch (update_class) {
    case 1:
      status = r.may_flash() ? flow_class1(r) : r.refused(1);
      break;
    case 8:
      // The type is read again, which drops the remapping above. A type 2 port promoted to 1 by
      // allPorts is 2 again here and is refused.
      r.update_type = CheckAdapterFlashUpdateStatus(target, 0);
      status = r.may_flash() ? flow_class1(r) : r.refused(8);
      break;
    case 2:
    case 3:
    case 4:
      status = r.may_flash() ? flow_std_bios(r, update_class) : r.refused(update_class);
      break;
    case 5:
      r.message = "Option is currently disabled with this OS/driver!";
      status = kNotOnThisOs;
      break;
    case 6: {
      const SubsystemIds ids = nvram_ids(target);
      r.message = format("Unknown HBA type (Instance %d SSVID=0x%04x SSDID=0x%04x)!", static_cast<int>(instance),
                         ids.ssvid, ids.ssdid);
      status = kUnknownAdapter;
      break;
    }
    case 7:
      r.message = format(kR2, instance, r.model.c_str());
      status = kNotSupported;
      break;
    case 9:
      status = r.may_flash() ? flow_converged(r, CNAOptionROMRegionUpdate) : r.refused(9);
      break;
    case 10:
      status = r.may_flash() ? flow_converged(r, CNAK7ORevA0ptionROMRegionUpdate) : r.refused(10);
      break;
    case 11: status = flow_birch(r); break;
    case 12: status = flow_cedar(r); break;
    case 13: status = flow_dorrit(r); break;
    default:
      r.message = format(kUnsupported, instance, r.model.c_str());
      status = kUnsupportedAdapter;
      break;
  }
  if (status == 0) r.message.clear();
  return finish(target);
}

// Returns 8 when the device list is empty, 34 when any port failed, and 0 otherwise. One failure
// does not stop the walk; the remaining ports are still tried.
int updateOptionROMAllHBAs(const char* path, int allPorts, std::uint16_t disableReset) {
  SDMDeviceList* list = GetMyDeviceList();
  if (list == nullptr || list->firstDevice == nullptr) {
    status_report(1, "No compatible HBA(s) found in current system !", 0, 1, 1);
    return kNoAdapter;
  }
  // The document is opened once for the whole walk; close_all_adapters_report ends it after the
  // loop.
  if (bXmlOutPut) zvcli::xml_emitters().main_header();
  ImageFileScope once;
  unsigned long completed = 0;
  int eligible = 0;
  bool failed = false;
  for (SDMDevice* d = list->firstDevice; d != nullptr; d = d->next) {
    // Checked between ports, before the next update starts.
    zvcli::honour_interrupt();
    if (is_virtual(d) || is_fcoe(d)) continue;
    ++eligible;
    // Chips above 7 are flashed through their odd hardware port only, which keeps an adapter from
    // being written once per port. The port is already counted as eligible: a two-port board adds
    // 2 to eligible but gets one update call.
    if (!(CoreGetKXCType(d) <= 7 || hardware_port(d) % 2 == 1)) continue;
    std::uint16_t count = 0;
    const int rc = updateOptionROMSingleHBA(d, path, &count, allPorts, disableReset);
    if (success(rc))
      completed += count;
    else if (rc != kNothingToDo)
      failed = true;
  }
  close_all_adapters_report(failed, completed, eligible);
  // A failed port is a failed command, also when others were flashed.
  return failed ? kUpdateFailed : 0;
}

// Chips up to 7 and odd hardware ports are used as they are. For an even port the partner numbered
// one lower is searched for, so port 2 leads to port 1. If no partner is loaded the original
// device comes back, so the result may still be an even port.
SDMDevice* FindSDMDeviceToUpdateFlash(SDMDevice* device) {
  if (device == nullptr) return nullptr;
  const int port = hardware_port(device);
  if (CoreGetKXCType(device) <= 7) return device;
  if (port % 2 == 1) {
    TCLILogMessage(100, "FindSDMDeviceToUpdateFlash: Current HBA physical port is OK.");
    return device;
  }
  const std::string serial = serial_of(device);
  // For this board a matching serial number and port number are not enough; the partner must also
  // sit at the same PCI bus and device.
  const bool same_slot_board =
      device->DeviceChipProperty.SubVendorID == 0x1137 && device->DeviceChipProperty.SubSystemID == 0x004A;
  for (SDMDevice* d = GetMyDeviceList()->firstDevice; d != nullptr; d = d->next) {
    if (is_virtual(d)) continue;
    if (strcasecmp(serial_of(d).c_str(), serial.c_str()) != 0) continue;
    if (std::memcmp(d->DevicePortProperty.WWN, device->DevicePortProperty.WWN, 8) == 0) continue;
    if (d->DeviceNumber == device->DeviceNumber || hardware_port(d) != port - 1) continue;
    if (same_slot_board && IsReallyTheSameDevice(d, device) != 0) continue;
    TCLILogMessage(100, "FindSDMDeviceToUpdateFlash: Found other port of this adapter.");
    return d;
  }
  return device;
}

// Returns 0 for a match and -1 otherwise, so it must not be read as a boolean. The order of
// arguments matters: functions 0 and 1 of one PCI device match as (0, 1) but not as (1, 0).
int IsReallyTheSameDevice(SDMDevice* a, SDMDevice* b) {
  if (a == nullptr || b == nullptr) return -1;
  int bus_a = 0, dev_a = 0, fn_a = 0, bus_b = 0, dev_b = 0, fn_b = 0;
  GetPCIBusDevFuncNumbers(a, &bus_a, &dev_a, &fn_a);
  GetPCIBusDevFuncNumbers(b, &bus_b, &dev_b, &fn_b);
  return bus_a == bus_b && dev_a == dev_b && fn_a <= fn_b ? 0 : -1;
}

// Any output pointer may be null. A null device leaves the outputs untouched, so callers should
// set them beforehand.
void GetPCIBusDevFuncNumbers(SDMDevice* device, int* bus, int* dev, int* function) {
  if (device == nullptr) return;
  if (bus != nullptr) *bus = device->DeviceChipProperty.PciBusNumber;
  if (dev != nullptr) *dev = pci_device_of(device->DeviceChipProperty);
  if (function != nullptr) *function = pci_function_of(device->DeviceChipProperty);
}

int UpdateFlashtoAdapterOtherPorts(SDMDevice* device, const char* path) {
  if (device == nullptr) return kNoAdapter;
  if (path == nullptr) return kFileOpen;
  // Chips above 8 return 0 without writing anything.
  if (CoreGetKXCType(device) > 8) return 0;
  const std::string serial = serial_of(device);
  const bool ia64 = ia64_host();
  // Stays at 16 when no other port of the adapter qualifies for a write.
  int status = kNothingToDo;
  for (SDMDevice* d = GetMyDeviceList()->firstDevice; d != nullptr; d = d->next) {
    if (is_virtual(d) || serial_of(d) != serial) continue;
    // Skips the port that was passed in, recognised by node name, port name or instance number; a
    // match on any one of them is enough.
    if (std::memcmp(d->DeviceNodeProperty.WWN, device->DeviceNodeProperty.WWN, 8) == 0 ||
        std::memcmp(d->DevicePortProperty.WWN, device->DevicePortProperty.WWN, 8) == 0 ||
        d->DeviceNumber == device->DeviceNumber)
      continue;
    if (ia64 && CoreGetKXCType(d) <= 7) continue;
    status = DoStdBiosUpdate(d, path);
    if (status == 0) UpdateHBADeviceNodeProperty(d);
  }
  return status;
}

}  // extern "C"
