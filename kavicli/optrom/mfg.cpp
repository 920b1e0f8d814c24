// Manufacturing and file-driven flash commands.
#include "optrom/mfg.h"

#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "cli/request.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/frontend.h"
#include "core/prefs.h"
#include "core/print.h"
#include "core/utils.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/engine/multiport.h"
#include "fcmodel/list/adapterstatus.h"
#include "mfgcfg/zmfg.h"
#include "optrom/bootimage.h"
#include "optrom/flowsupport.h"
#include "optrom/policy.h"
#include "optrom/regionio.h"
#include "optrom/reports.h"
#include "optrom/request.h"
#include "settings/adapterlock.h"
#include "zv/safefile.h"

namespace zv::optrom {

bool family_accepts(int family, int chip) {
  switch (family) {
    case 2: return chip == 16 || chip == 17 || chip == 18;
    case 3: return chip == 21 || chip == 24;
    case 5: return chip == 12;
    case 6: return chip == 26;
    case 7: return chip == 25;
    default: return false;
  }
}

bool region_family_accepts(int family, int chip) {
  switch (family) {
    case 2: return chip == 17;
    case 3: return chip == 21 || chip == 24;
    case 7: return chip == 25;
    default: return false;
  }
}

bool series_accepts(int series, int chip) {
  switch (series) {
    case 0: return true;
    case 1: return chip == 15;
    case 2: return chip == 17;
    case 3: return chip == 21 || chip == 24;
    case 4: return chip == 11;
    case 5: return chip == 12;
    case 7:
    case 8: return chip == 25;
    default: return false;
  }
}

std::string region_file_name(const char* model, const char* serial, const char* path) {
  auto clean = [](const char* text) {
    std::string s = text == nullptr ? "" : text;
    for (char& c : s) {
      const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '_' || c == '-';
      if (!kept) c = '_';
    }
    return s;
  };
  const std::string p = path == nullptr ? "" : path;
  const std::size_t slash = p.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : p.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
  return dir + format("%s_%s_%s", clean(model).c_str(), clean(serial).c_str(), name.c_str());
}

}  // namespace zv::optrom

namespace {

using namespace zv::optrom;

constexpr int kPortNotServed = 360;
constexpr int kFileCorrupt = 13;
constexpr int kFileUnopened = 2;
constexpr int kShortRead = 6;
constexpr int kRegionUnread = 36;

const char kNoDevice[] = "Unable to locate the specified HBA!";
const char kNoAdapters[] = "No compatible HBA(s) found in current system !";
const char kNoFileRead[] = "Unable to open file '%s' for reading!";
const char kCorrupted[] = "Selected file (%s) appears to be corrupted!";
const char kVirtual[] = "Option is not available with virtual port HBA (%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X)!";

void say(const std::string& line) { tcfxPrint(line.c_str()); }

bool empty_list() {
  SDMDeviceList* list = GetMyDeviceList();
  return list == nullptr || list->firstDevice == nullptr;
}

std::string serial_of(SDMDevice* d) {
  char serial[64] = "";
  GetAdapterSerialNo(d, serial);
  return serial;
}

// 0, or 1 / 13 after printing why the file cannot be used.
// The size of one region of the adapter's flash; a region the layout lacks
// is said, with the lookup's own result.
int region_size(SDMDevice* device, std::uint32_t region, const std::string& model, std::uint32_t* size) {
  const int rc = GetOptionROMRegionSize(device, region, size);
  if (rc != 0 || *size == 0)
    say(format("Unable to find valid region of adapter %lu - %s)!", static_cast<unsigned long>(device->DeviceNumber),
               model.c_str()));
  return rc;
}

int check_file(const char* path) {
  int size = 0;
  const int rc = path == nullptr ? 1 : getFileSize(path, &size);
  if (rc == 1) say(format(kNoFileRead, path == nullptr ? "" : path));
  if (rc == kFileCorrupt) say(format(kCorrupted, path));
  return rc;
}

int port_operation(SDMDevice* device, const char* path, int family, int serves_family, int default_result) {
  if (device == nullptr) {
    say(kNoDevice);
    return default_result;
  }
  // A port the image is not for is refused with its reason: a virtual
  // port, no family chosen, a port of another family.
  const bool served = family == serves_family || (serves_family == 3 && family == 7);
  if (is_virtual(device) || !served || !family_accepts(family, CoreGetKXCType(device)))
    return zvzmfg::refuse_port(device, family, default_result);
  std::uint16_t count = 0;
  // Only this port's adapter, and no reset: the images take effect at the
  // next reboot.
  return updateOptionROMSingleHBA(device, path, &count, 0, 1);
}

using PortOperation = int (*)(SDMDevice*, const char*, int);

// The statuses of a command run on every adapter: the first failure is the
// command's (a later success does not hide it), then "written, reboot
// required" when an adapter answered it, then 0; 8 when none was run. The
// command's last line says its outcome when it is not a success, so that a
// document's message is never an adapter's success line.
class Outcomes {
 public:
  void add(int status) {
    ++runs_;
    if (status == kRebootNeeded)
      reboot_ = true;
    else if (status != 0 && ++failures_ == 1)
      failure_ = status;
  }
  int result() const {
    if (runs_ == 0) return kNoAdapter;
    if (failure_ != 0) return failure_;
    return reboot_ ? kRebootNeeded : 0;
  }
  // The result, said when nothing was run or a run failed; done names what
  // each adapter's run did ("saved", "updated").
  int finish(const char* verb, std::uint32_t region, const char* done) const {
    if (runs_ == 0) {
      say(kNoAdapters);
    } else if (failure_ != 0) {
      say(format("Unable to %s flash region 0x%x of every adapter (%d of %d %s)!", verb, region, runs_ - failures_,
                 runs_, done));
    }
    return result();
  }

 private:
  int runs_ = 0;
  int failures_ = 0;
  int failure_ = 0;
  bool reboot_ = false;
};

bool reboot_pending(int status) { return status == kRebootNeeded; }

// The adapters of the family, each through one port.
std::vector<SDMDevice*> family_ports(int family) {
  std::vector<SDMDevice*> ports;
  for (SDMDevice* d = GetMyDeviceList()->firstDevice; d != nullptr; d = d->next) {
    if (is_virtual(d) || !family_accepts(family, CoreGetKXCType(d))) continue;
    const int type = CheckAdapterFlashUpdateStatus(d, 0);
    if (type == 1 || type == 3) ports.push_back(d);
  }
  return ports;
}

int all_ports(const char* path, int family, PortOperation operation, bool reboot_is_success) {
  if (empty_list()) {
    say(kNoAdapters);
    return kNoAdapter;
  }
  if (int rc = check_file(path); rc != 0) return rc;
  ImageFileScope once;
  const std::vector<SDMDevice*> ports = family_ports(family);
  if (ports.empty()) {
    say(kNoAdapters);
    return kNoAdapter;
  }
  // Every adapter's update is rehearsed before the first is written: a file
  // one adapter cannot take writes none of them.
  const zvzmfg::Walk w = zvzmfg::planned_walk(
      ports, [&](SDMDevice* d) { return operation(d, path, family); }, reboot_is_success ? reboot_pending : nullptr);
  const bool failed = !zvzmfg::whole(w);
  // The last line is the walk's outcome, not the last adapter's own; the
  // walk's document ends with its own status, after the ports'.
  if (failed && bXmlOutPut == 0)
    say(format("Unable to update the flash of every adapter (%d of %d updated)!", static_cast<int>(w.done.size()),
               w.ports));
  // In XML a walk refused before its first write keeps the refusal as its
  // document's error.
  if (w.refused == 0 || bXmlOutPut == 0)
    close_all_adapters_report(failed, static_cast<unsigned long>(w.done.size()), w.ports);
  return failed ? kUpdateFailed : w.last;
}

}  // namespace

extern "C" {

int ZMFGUpdateFlashFromFileToK7XHBAPort(SDMDevice* device, const char* path, int family) {
  return port_operation(device, path, family, 2, kPortNotServed);
}
int ZMFGUpdateFlashFromFileToBirchHBAPort(SDMDevice* device, const char* path, int family) {
  return port_operation(device, path, family, 3, kUpdateFailed);
}
int ZMFGUpdateFlashFromFileToCedarHBAPort(SDMDevice* device, const char* path, int family) {
  return port_operation(device, path, family, 6, kPortNotServed);
}
int ZMFGUpdateFlashFromFileToFCHBAPort(SDMDevice* device, const char* path, int family) {
  return port_operation(device, path, family, 5, kPortNotServed);
}

int ZMFGUpdateFlashFromFileToAllK7XHBAs(const char* path, int family) {
  return all_ports(path, family, ZMFGUpdateFlashFromFileToK7XHBAPort, false);
}
int ZMFGUpdateFlashFromFileToAllBirchHBAs(const char* path, int family) {
  return all_ports(path, family, ZMFGUpdateFlashFromFileToBirchHBAPort, true);
}
int ZMFGUpdateFlashFromFileToAllCedarHBAs(const char* path, int family) {
  return all_ports(path, family, ZMFGUpdateFlashFromFileToCedarHBAPort, false);
}
int ZMFGUpdateFlashFromFileToAllFCHBAs(const char* path, int family) {
  return all_ports(path, family, ZMFGUpdateFlashFromFileToFCHBAPort, false);
}

int ZMFGUpdateFlashFromFileToHBAPort(SDMDevice* device, const char* path, int family) {
  if (device == nullptr) {
    say(kNoDevice);
    return kNotSupported;
  }
  if (is_virtual(device)) return zvzmfg::refuse_port(device, family, kNotSupported);
  switch (family) {
    case 2: return ZMFGUpdateFlashFromFileToK7XHBAPort(device, path, family);
    case 3:
    case 7: return ZMFGUpdateFlashFromFileToBirchHBAPort(device, path, family);
    case 5: return ZMFGUpdateFlashFromFileToFCHBAPort(device, path, family);
    case 6: return ZMFGUpdateFlashFromFileToCedarHBAPort(device, path, family);
    default: return zvzmfg::refuse_port(device, family, kNotSupported);
  }
}

int ZMFGUpdateFlashFromFileToAllHBAs(const char* path, int family) {
  if (empty_list()) {
    say(kNoAdapters);
    return kNoAdapter;
  }
  if (int rc = check_file(path); rc != 0) return rc;
  switch (family) {
    case 2: return ZMFGUpdateFlashFromFileToAllK7XHBAs(path, family);
    case 3:
    case 7: return ZMFGUpdateFlashFromFileToAllBirchHBAs(path, family);
    case 5: return ZMFGUpdateFlashFromFileToAllFCHBAs(path, family);
    case 6: return ZMFGUpdateFlashFromFileToAllCedarHBAs(path, family);
    default:
      // No family chosen: no adapter is the image's.
      say(kNoAdapters);
      return kNoAdapter;
  }
}

int DoFlashUpdateAdapterPortFromFile(SDMDevice* device, const char* path, std::uint16_t disableReset, int series,
                                     int allPorts, int xmlHeader, int xmlFooter) {
  if (device == nullptr) {
    status_report(1, kNoDevice, 0, xmlHeader, xmlFooter);
    return kNoAdapter;
  }
  if (is_virtual(device)) return kNotSupported;
  if (series_accepts(series, CoreGetKXCType(device))) {
    std::uint16_t count = 0;
    return updateOptionROMSingleHBA(device, path, &count, allPorts, disableReset);
  }
  if (series != 0) {
    const std::string skipped =
        format("Skipping flash update on HBA %lu - %s. MBI file does not match with hardware type!",
               static_cast<unsigned long>(device->DeviceNumber), model_of(device).c_str());
    // Within a walk's document the refusal is the port's own block.
    if (bXmlOutPut && !xmlHeader && bAllHBA)
      port_failure_report(device, skipped);
    else
      status_report(1, skipped, 0, xmlHeader, xmlFooter);
  }
  return kNotSupported;
}

int DoFlashUpdateAllAdaptersFromFile(const char* path, std::uint16_t disableReset, int series, int allPorts) {
  if (empty_list()) {
    status_report(1, kNoAdapters, 0, 1, 1);
    return kNoAdapter;
  }
  if (int rc = check_file(path); rc != 0) return rc;
  if (bXmlOutPut) zvcli::xml_emitters().main_header();
  ImageFileScope once;
  FailedFlashPorts failed_ports;
  int succeeded = 0, eligible = 0;
  bool failed = false;
  for (SDMDevice* d = GetMyDeviceList()->firstDevice; d != nullptr; d = d->next) {
    // The FCoE engine's entry is a function of a port listed already.
    if (is_fcoe(d) || failed_ports.flashed_through_failed(d)) continue;
    if (!is_virtual(d)) ++eligible;
    // Each port's outcome is its own block of the document.
    const int flags = bXmlOutPut ? 0 : 1;
    const int rc = DoFlashUpdateAdapterPortFromFile(d, path, disableReset, series, allPorts, flags, flags);
    // A port passed over (virtual, another series, or flashed through its
    // adapter's other port) is no failure.
    if (rc == 0 || rc == kRebootNeeded) {
      ++succeeded;
    } else if (rc != kNotSupported && rc != kNothingToDo) {
      failed = true;
      failed_ports.add(d, allPorts);
    }
  }
  // A failed port is a failed command, also when others were flashed.
  const bool refused = succeeded == 0 || failed;
  close_all_adapters_report(refused, static_cast<unsigned long>(succeeded), eligible);
  return refused ? kUpdateFailed : 0;
}

int ZMFGSaveAdapterFlashRegionToFile(SDMDevice* device, std::uint32_t region, const char* path) {
  if (device == nullptr) {
    say(kNoAdapters);
    return kNoAdapter;
  }
  if (path == nullptr) {
    say(format(kNoFileRead, ""));
    return kFileOpen;
  }
  if (is_virtual(device)) {
    say(virtual_port_text(kVirtual, device));
    return kVirtualPort;
  }
  const std::string model = model_of(device);
  std::uint32_t size = 0;
  if (int rc = region_size(device, region, model, &size); rc != 0 || size == 0) return rc;
  say(format("Saving current adapter (%s) flash to '%s'..., please wait", model.c_str(), path));
  CoreBlock data = core_block(size);
  if (!data) {
    say("Unable to allocate memory!");
    return kNoMemory;
  }
  if (int read = region_data(device, data.get(), size, region, &size); read != 0) {
    say("Unable to complete request!");
    return read;
  }
  const int written = DumpToFile(device, data.get(), size, path);
  say(written == 0 ? "Command completed successfully." : "Unable to complete request!");
  return written;
}

int ZMFGSaveAllAdaptersFlashRegionToFile(std::uint32_t region, const char* path) {
  if (path == nullptr) {
    say(format(kNoFileRead, ""));
    return kFileOpen;
  }
  if (empty_list()) {
    say(kNoAdapters);
    return kNoAdapter;
  }
  Outcomes outcomes;
  std::string previous;
  for (SDMDevice* d = GetMyDeviceList()->firstDevice; d != nullptr; d = d->next) {
    if (is_virtual(d)) continue;
    const std::string serial = serial_of(d);
    const bool same = strcasecmp(serial.c_str(), previous.c_str()) == 0;
    previous = serial;
    if (same) continue;
    const std::string name = region_file_name(model_of(d).c_str(), serial.c_str(), path);
    outcomes.add(ZMFGSaveAdapterFlashRegionToFile(d, region, name.c_str()));
  }
  return outcomes.finish("save", region, "saved");
}

int ZMFGUpdateAdapterFlashRegionFromBinFile(SDMDevice* device, std::uint32_t region, const char* path) {
  if (device == nullptr) {
    say(kNoAdapters);
    return kNoAdapter;
  }
  if (path == nullptr) {
    say(format(kNoFileRead, ""));
    return kFileOpen;
  }
  if (is_virtual(device)) {
    say(virtual_port_text(kVirtual, device));
    return kVirtualPort;
  }
  int file_size = 0;
  if (int rc = getFileSize(path, &file_size); rc != 0) {
    say(rc == 1 ? format(kNoFileRead, path) : format(kCorrupted, path));
    return rc;
  }
  const std::string model = model_of(device);
  std::uint32_t size = 0;
  if (int rc = region_size(device, region, model, &size); rc != 0 || size == 0) return rc;
  // A file longer than the region is not the region's image: refused
  // before it is read.
  if (static_cast<std::uint32_t>(file_size) > size) {
    say(format(kCorrupted, path));
    return kFileCorrupt;
  }
  File f(zv::fopen_regular_read(path));
  if (!f) {
    say(format(kNoFileRead, path));
    return kFileUnopened;
  }
  CoreBlock file = core_block(file_size == 0 ? 1 : static_cast<std::size_t>(file_size));
  if (!file) {
    say("Unable to allocate memory!");
    return kNoMemory;
  }
  if (std::fread(file.get(), 1, static_cast<std::size_t>(file_size), f.get()) != static_cast<std::size_t>(file_size)) {
    say(format(kCorrupted, path));
    return kShortRead;
  }
  f.reset();
  say(format("Updating adapter (%s) flash from file '%s'..., please wait", model.c_str(), path));
  CoreBlock image = core_block(size);
  if (!image) {
    say("Unable to allocate memory!");
    return kNoMemory;
  }
  // The file replaces the region's start only: held from the read of the
  // rest to the write, so another process's change in between is not
  // written over.
  const zvsettings::AdapterLock lock(device);
  if (!lock.held()) {
    say("Unable to complete request!");
    return kRegionUnread;
  }
  if (int read = region_data(device, image.get(), size, region, &size); read != 0) {
    say("Unable to complete request!");
    return read;
  }
  std::memcpy(image.get(), file.get(), static_cast<std::size_t>(file_size));
  std::uint16_t reset = 0;
  const SDMGT_STATUS status = AppUpdateOptionRomEx3(device, image.get(), region, size, &reset);
  if (status == SDMGT_NONE) {
    say("Success.");
    return 0;
  }
  if (status == SDMGT_UPDATED_NOT_ACTIVATED) {
    say("Success (Reboot required).");
    return kRebootNeeded;
  }
  say(format("Unable to update region 0x%x!", region));
  return static_cast<int>(status);
}

int ZMFGUpdateAllAdaptersFlashRegionFromBinFile(std::uint32_t region, const char* path, int family) {
  if (path == nullptr) {
    say(format(kNoFileRead, ""));
    return kFileOpen;
  }
  if (empty_list()) {
    say(kNoAdapters);
    return kNoAdapter;
  }
  std::vector<SDMDevice*> ports;
  std::string previous;
  for (SDMDevice* d = GetMyDeviceList()->firstDevice; d != nullptr; d = d->next) {
    if (is_virtual(d)) continue;
    const std::string serial = serial_of(d);
    const bool same = strcasecmp(serial.c_str(), previous.c_str()) == 0;
    previous = serial;
    if (same || !region_family_accepts(family, CoreGetKXCType(d))) continue;
    ports.push_back(d);
  }
  // No family chosen, or one without an adapter here: nothing was written.
  if (ports.empty()) {
    say(kNoAdapters);
    return kNoAdapter;
  }
  // Every adapter is judged before the first is written: one that cannot
  // take the file (the region not in its layout, a file longer than it)
  // writes none of them, and its refusal is the answer.
  // A write that failed is the answer even when a later adapter took it.
  int failure = 0;
  const zvzmfg::Walk w = zvzmfg::planned_walk(
      ports,
      [&](SDMDevice* d) {
        const int rc = ZMFGUpdateAdapterFlashRegionFromBinFile(d, region, path);
        if (rc != 0 && rc != kRebootNeeded && failure == 0 && !writes_withheld()) failure = rc;
        return rc;
      },
      reboot_pending);
  if (zvzmfg::whole(w)) return w.last;
  // The last line is the walk's outcome, not the last adapter's own; in
  // XML a walk refused before its first write keeps the refusal as its
  // document's error.
  if (w.refused == 0 || bXmlOutPut == 0)
    say(format("Unable to update flash region 0x%x of every adapter (%d of %d updated)!", region,
               static_cast<int>(w.done.size()), w.ports));
  return w.refused != 0 ? w.last : failure;
}

int DUPupdateFlashWizard(std::uint16_t disableReset) {
  if (empty_list()) {
    TCLILogMessage(100, "DUPupdateFlashWizard: no adapters");
    return kNoAdapter;
  }
  addUserOptionROMRequest("all", nullptr);
  const int built = BuildFlashCtrListFromFile(g_FlashVersionCfgFileName);
  if (built != 0) {
    TCLILogMessage(3, "DUPupdateFlashWizard: version file %s: %d", g_FlashVersionCfgFileName, built);
    DeleteFlashCtrVersionList();
    return built;
  }
  ImageFileScope once;
  FailedFlashPorts failed_ports;
  WizardTally tally;
  for (SDMDevice* d = GetMyDeviceList()->firstDevice; d != nullptr; d = d->next) {
    if (is_virtual(d) || is_fcoe(d) || failed_ports.flashed_through_failed(d)) continue;
    FlashCtrEntry from_file{};
    GetVersionFromFlashCtrFile(d, &from_file);
    if (from_file.ssdid[0] == '\0') {
      TCLILogMessage(100, "DUPupdateFlashWizard: no entry for HBA %d", static_cast<int>(d->DeviceNumber));
      continue;
    }
    FlashCtrEntry from_adapter{};
    BuildFlashCtrListFromHBA(d, &from_adapter);
    g_iFlashMode = 1;
    if (!GetFlashUpdatePolicy(d, &from_adapter, &from_file)) {
      TCLILogMessage(100, "DUPupdateFlashWizard: HBA %d does not need to be upgraded", static_cast<int>(d->DeviceNumber));
      continue;
    }
    std::uint16_t count = 0;
    if (tally.add(updateOptionROMSingleHBA(d, from_file.image, &count, 0, disableReset), count))
      failed_ports.add(d, 0);
  }
  DeleteFlashCtrVersionList();
  const int status = tally.result();
  TCLILogMessage(100, "DUPupdateFlashWizard: %d of %d, %d failed, status %d", tally.ports, tally.adapters,
                 tally.failures, status);
  return status;
}

SDMDevice* GetAdapterMgmtPort(SDMDevice* device) {
  if (device == nullptr) return nullptr;
  auto management = [](SDMDevice* d) {
    const int index = GetPortIndex(d);
    return index == 1 || index == 3;
  };
  if (management(device)) return device;
  const std::string serial = serial_of(device);
  for (SDMDevice* d = GetMyDeviceList()->firstDevice; d != nullptr; d = d->next)
    if (serial_of(d) == serial && management(d)) return d;
  return nullptr;
}

}  // extern "C"
