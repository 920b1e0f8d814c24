// The boot commands of one port (set, clear, automatic choice, selectable
// boot) and the boot settings views.
#include <cstdio>
#include <cstring>

#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/frontend.h"
#include "core/print.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/list/adapterstatus.h"
#include "fcmodel/list/modelpred.h"
#include "settings/adapterlock.h"
#include "settings/bootdevice.h"
#include "settings/updatenvram.h"
#include "targets/hbaparams.h"
#include "targets/report.h"

namespace {

// Results of the commands below, with 0 for success. 81 covers two outcomes, a read that failed
// before anything was written and a write whose read-back failed, so only the message tells them
// apart.
constexpr int kNoDevice = 8;
constexpr int kUnsupported = 7;
constexpr int kVirtualPort = 286;
// A port whose boot settings cannot be read: the command line's code for
// unreadable parameters, not the driver's status (whose low byte an exit
// code would keep).
constexpr int kUnreadable = 81;
// Also returned when the adapter lock cannot be had, in which case nothing was written.
constexpr int kWriteFailed = 82;
// A write made whose read-back failed.
constexpr int kWrittenUnread = 81;
constexpr char kNoHba[] = "Unable to locate the specified HBA!";

using zvtargets::print_line;
using zvtargets::report;

// fmt must hold exactly eight integer conversions and w must point to at least eight bytes;
// neither is checked here. Text longer than n is cut but still terminated.
void wwn_message(char* out, std::size_t n, const char* fmt, const std::uint8_t* w) {
  std::snprintf(out, n, fmt, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
}

// The checks every boot command makes first: 0 or the reported refusal.
int common_checks(SDMDevice* d) {
  char message[160];
  if (d == nullptr) {
    report(kNoHba);
    return kNoDevice;
  }
  // Null is refused first because the messages below read d. A negative answer passes this test as
  // not virtual, but fails the next one as not supported.
  if (isVirtualPortHBA(d) > 0) {
    wwn_message(message, sizeof message,
                "Option is not available with virtual port HBA (%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X)!",
                d->DevicePortProperty.WWN);
    report(message);
    return kVirtualPort;
  }
  if (isAdapterSupported(d, nullptr) <= 0) {
    char model[48] = "";
    zvtargets::shown_model(d, model);
    std::snprintf(message, sizeof message, "Unsupported HBA (Instance %lu - %s)!",
                  static_cast<unsigned long>(d->DeviceNumber), model);
    report(message);
    return kUnsupported;
  }
  return 0;
}

// A boot command's read of the settings that failed: nothing was written.
int unreadable(SDMDevice* d) {
  char message[96];
  std::snprintf(message, sizeof message, "Unable to retrieve HBA parameters of HBA instance %d!",
                static_cast<int>(d->DeviceNumber));
  report(message);
  return kUnreadable;
}

// A write of the boot settings that failed (SetBootDeviceInfo's result):
// what was done and why.
int write_failed(SDMDevice* d, int rc) {
  char message[192];
  const unsigned long instance = d->DeviceNumber;
  // A nonzero answer means message is already filled, and the empty branch keeps that text.
  // Otherwise rc selects the text; in each case rc goes back to the caller unchanged.
  if (NvramSavedMessage(rc, static_cast<long>(instance), message, sizeof message) != 0) {
    // Written, not confirmed.
  } else if (rc == kNvramUnreadable)
    std::snprintf(message, sizeof message, "Unable to read the current NVRAM of HBA instance %lu!", instance);
  else
    std::snprintf(message, sizeof message, "Unable to update HBA Parameters of this HBA (Instance %lu)!", instance);
  report(message);
  return rc;
}

void completed(SDMDevice* d) {
  const int noReboot = IsNoRebootRequired();
  if (bXmlOutPut) {
    XML_EmitStatusMessage(0, nullptr, noReboot ? 0 : 1, 1, 1);
    return;
  }
  char message[160];
  std::snprintf(message, sizeof message,
                noReboot ? "HBA Parameters update complete. Changes have been saved to HBA instance %lu."
                         : "HBA Parameters update complete. Changes have been saved to HBA instance %lu and a "
                           "reboot is required.",
                static_cast<unsigned long>(d->DeviceNumber));
  tcfxPrint(message);
}

// Verifies the write by reading the NVRAM back, and reports.
int verified(SDMDevice* d) {
  // A failed read-back is turned into kWrittenUnread rather than passed on as the driver's status,
  // so that write_failed can speak of data that was written but not confirmed.
  if (PostVerifyHBAParameter(d) != 0) return write_failed(d, kWrittenUnread);
  completed(d);
  return 0;
}

// Whether the port's adapter is held for a boot command from its read of
// the NVRAM to the read-back, so another process's change in between is not
// written over; reported when the lock cannot be had.
bool locked(SDMDevice* d, const zvsettings::AdapterLock& lock) {
  // The lock lives in the caller's scope and lasts until the command returns; here it is only
  // tested. On false the callers return kWriteFailed without a further message.
  if (lock.held()) return true;
  char message[96];
  std::snprintf(message, sizeof message, "Unable to update HBA Parameters of this HBA (Instance %d)!",
                static_cast<int>(d->DeviceNumber));
  report(message);
  return false;
}

// A name is eight int32 elements with one WWN byte in each. All zero means that the slot has no
// boot device.
bool zero_name(const std::int32_t* n) {
  for (int i = 0; i < 8; ++i)
    if (n[i] != 0) return false;
  return true;
}

// Classifies each request against the current settings, for the debug log.
void classify(const HBAParameters& p, const SDMBootDevice* list) {
  // Indexed by the results 0 to 3 of SearchBootDeviceEntries, so the order must match the values
  // that function returns.
  static const char* const kKinds[] = {"disables", "sets a default", "duplicates", "modifies"};
  for (const SDMBootDevice* e = list; e != nullptr; e = e->next) {
    const int kind = SearchBootDeviceEntries(&p, e);
    // -1 stands for an entry number outside 0 to 3; it has no slot to compare with and would index
    // before the array.
    if (kind >= 0) TCLILogMessage(100, "SearchBootDeviceEntryList: entry %d %s", e->Entry, kKinds[kind]);
  }
}

// The same condition under which GetBootDeviceInfo reads the field. On other boards the field
// keeps the caller's 0 and would print as a misleading "Disabled".
bool fabric_lun_shown(const SDMDevice* d) {
  return isMezzHBA(d) <= 0 && isBrocadeFeatureUnSupportedAdapters(d) <= 0;
}

void entry_lines(const char* title, const std::int32_t* name, std::int32_t lun) {
  print_line("(%s) Boot Port Name        LUN", title);
  print_line("----------------------------     ------");
  // The masks keep a negative or wide element to one byte: -1 prints as FF instead of FFFFFFFF,
  // and a LUN of 0x105 would print as 5.
  print_line("%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X            %4d", name[0] & 0xFF, name[1] & 0xFF,
             name[2] & 0xFF, name[3] & 0xFF, name[4] & 0xFF, name[5] & 0xFF, name[6] & 0xFF, name[7] & 0xFF,
             lun & 0xFF);
}

void PrintBootDeviceInfo(SDMDevice* d, const HBAParameters& p) {
  PrintHBAHeader(d);
  print_line("Boot Device Settings:");
  zvtargets::dash_line(39);
  const bool primary = !zero_name(p.BootPortName);
  // On an IA64 host GetBootDeviceInfo reads neither the alternates nor the selectable boot flag,
  // so this branch returns before they could be printed as zeros.
  if (g_bIsIA64Host) {
    if (!primary)
      print_line("Enable Selective LUN    : %s", p.EnableSelectiveLUN ? "Enabled" : "Disabled");
    print_line("Enable Selective Logging: %s", p.EnableSelectiveLogin ? "Enabled" : "Disabled");
    if (primary && fabric_lun_shown(d))
      print_line("Enable Fabric Assigned LUN: %s", p.EnableFabricAssignBootLun ? "Enabled" : "Disabled");
    zvtargets::dash_line(39);
    entry_lines("Primary    ", p.BootPortName, p.BootLunNumber);
    return;
  }
  print_line("Selectable Boot: %s", p.EnableSelectableBoot ? "Enabled" : "Disabled");
  if (fabric_lun_shown(d))
    print_line("Enable Fabric Assigned LUN: %s", p.EnableFabricAssignBootLun ? "Enabled" : "Disabled");
  zvtargets::dash_line(39);
  // The titles are padded to 11 characters to keep the columns aligned: "Primary" gets four blanks
  // to match "Alternate 1".
  const struct {
    const char* title;
    const std::int32_t* name;
    std::int32_t lun;
  } entries[4] = {{"Primary    ", p.BootPortName, p.BootLunNumber},
                  {"Alternate 1", p.Alt1BootPortName, p.Alt1BootLunNumber},
                  {"Alternate 2", p.Alt2BootPortName, p.Alt2BootLunNumber},
                  {"Alternate 3", p.Alt3BootPortName, p.Alt3BootLunNumber}};
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      if (primary)
        zvtargets::dash_line(39);
      else
        print_line("----------------------------     ------");
    }
    entry_lines(entries[i].title, entries[i].name, entries[i].lun);
  }
}

}  // namespace

extern "C" {

// Applies the queued requests to the port. All changes are made in the local p, so a failure
// before SetBootDeviceInfo leaves the NVRAM as it was. The list is only read here; freeing it is
// left to others.
int SetAdapterBootDevices(SDMDevice* d) {
  if (const int rc = common_checks(d); rc != 0) return rc;
  // SetBootDeviceInfo opens a second AdapterLock on the same port while this one is held, so the
  // command depends on the lock allowing that nesting.
  const zvsettings::AdapterLock lock(d);
  if (!locked(d, lock)) return kWriteFailed;
  HBAParameters p{};
  if (GetBootDeviceInfo(d, &p, 1) != 0) return unreadable(d);
  // Must come before the update: afterwards p already holds the requests, and new entries would be
  // logged as duplicates.
  classify(p, g_SDMBootDeviceList);
  if (const int rc = UpdateBootDeviceEntryList(d, &p, g_SDMBootDeviceList); rc != 0) {
    // The refusal that can arrive here is an invalid LUN, for which MsgStr has just been filled.
    // Earlier entries may already be in p, which is dropped unwritten.
    report(MsgStr);
    return rc;
  }
  if (const int rc = SetBootDeviceInfo(d, &p); rc != 0) return write_failed(d, rc);
  return verified(d);
}

// The clearing is done by the requests themselves: entries with an all-zero port name make
// UpdateBootDeviceEntryList blank their slots. With an empty list the settings are written back as
// read. The checks run again inside the call, but a refusal returns here first and is reported
// once.
int ClearBootDevices(SDMDevice* d) {
  if (const int rc = common_checks(d); rc != 0) return rc;
  return SetAdapterBootDevices(d);
}

// Removes the primary boot device and turns selectable boot on, so that no fixed primary is named.
// The alternate slots in p stay as read.
int SetAutoBootDevices(SDMDevice* d) {
  if (const int rc = common_checks(d); rc != 0) return rc;
  const zvsettings::AdapterLock lock(d);
  if (!locked(d, lock)) return kWriteFailed;
  HBAParameters p{};
  // Settings it could not read are no base for a change.
  if (GetBootDeviceInfo(d, &p, 1) != 0) return unreadable(d);
  char message[128];
  const unsigned long instance = d->DeviceNumber;
  // A port already in this state is left alone, which spares an NVRAM write. On an IA64 host
  // EnableSelectableBoot stays 0 after the read, so the shortcut is not taken there.
  if (zero_name(p.BootPortName) && p.DisableBIOS == 0 && p.EnableSelectableBoot == 1) {
    std::snprintf(message, sizeof message, "Current HBA already configured with BIOS boot default (HBA instance %lu).",
                  instance);
    if (bXmlOutPut)
      XML_EmitStatusMessage(0, message, 0, 1, 1);
    else
      tcfxPrint(message);
    return 0;
  }
  std::memset(p.BootPortName, 0, sizeof p.BootPortName);
  std::memset(p.BootNodeName, 0, sizeof p.BootNodeName);
  p.BootLunNumber = 0;
  p.BootTargetID = 0;
  p.EnableSelectableBoot = 1;
  if (const int rc = SetBootDeviceInfo(d, &p); rc != 0) {
    // These three results are explained by write_failed, which tells an unconfirmed write from an
    // unreadable NVRAM. Others, such as 82 for a refused lock, get the text of this command.
    if (rc != kWrittenUnread && rc != kNvramSavedNotReset && rc != kNvramUnreadable) {
      std::snprintf(message, sizeof message, "Unable to set the BIOS boot default on HBA instance %lu!", instance);
      report(message);
      return rc;
    }
    return write_failed(d, rc);
  }
  return verified(d);
}

// The change comes from UpdateUserNVRAMConfig instead of the boot list. If that refuses, its code
// is returned before SetBootDeviceInfo is reached, and no message is printed here; a null port is
// likewise answered by the code alone.
int SetSelectableBootOption(SDMDevice* d) {
  if (d == nullptr) return kNoDevice;
  const zvsettings::AdapterLock lock(d);
  if (!locked(d, lock)) return kWriteFailed;
  HBAParameters p{};
  if (GetBootDeviceInfo(d, &p, 1) != 0) return unreadable(d);
  if (const int rc = UpdateUserNVRAMConfig(d, &p, ZV_USER_NVRAM_ENTRIES); rc != 0) return rc;
  if (const int rc = SetBootDeviceInfo(d, &p); rc != 0) return write_failed(d, rc);
  return verified(d);
}

// Writes nothing to the port and so takes no lock, but mode 1 of GetBootDeviceInfo does refresh
// the working image DeviceCurrentNVRAM.
int ViewSingleAdapterBootDevices(SDMDevice* d) {
  char message[160];
  if (d == nullptr) {
    report(kNoHba);
    return kNoDevice;
  }
  if (isAdapterSupported(d, nullptr) <= 0) {
    std::snprintf(message, sizeof message, "Boot device feature is disabled on this OS (Instance %d)!",
                  static_cast<int>(d->DeviceNumber));
    if (bXmlOutPut)
      XML_PrintBootDeviceUnsupport(d, 1, 1, message, 1);
    else
      tcfxPrint(message);
    return kUnsupported;
  }
  HBAParameters p{};
  if (const int rc = GetBootDeviceInfo(d, &p, 1); rc != 0) {
    wwn_message(message, sizeof message,
                "Unable to retrieve HBA parameters of HBA WWPN %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X!",
                d->DevicePortProperty.WWN);
    report(message);
    TCLILogMessage(100, "ViewSingleAdapterBootDevices: read status 0x%x", static_cast<unsigned>(rc));
    return kUnreadable;
  }
  if (bXmlOutPut)
    XML_PrintBootDeviceInfo(d, &p, 1, 1, 1);
  else
    PrintBootDeviceInfo(d, p);
  return 0;
}

int ViewAllAdaptersAllBootDevices(void) {
  SDMDeviceList* list = GetMyDeviceList();
  if (bXmlOutPut) XML_EmitMainHeader();
  // Goes to 81 at the first unreadable port and is not reset by later successes. shown counts
  // supported physical ports, readable or not: with two ports of which the first cannot be read,
  // shown ends at 2 and status at 81.
  int status = 0;
  int shown = 0;
  char message[160];
  // Replaced by the text of the latest unreadable port. That happens only after shown was raised,
  // so the test for shown == 0 still finds this first text.
  char failure[160] = "No compatible HBA(s) found in current system !";
  for (SDMDevice* d = list != nullptr ? list->firstDevice : nullptr; d != nullptr; d = d->next) {
    // The FCoE engine's entry is a function of a port listed already.
    if (isFCOeHBA(d) > 0) continue;
    if (isVirtualPortHBA(d) > 0) {
      wwn_message(message, sizeof message, "Ignored virtual HBA (%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X)!",
                  d->DevicePortProperty.WWN);
      if (bXmlOutPut)
        XML_PrintBootDeviceUnsupport(d, 0, 1, message, 0);
      else
        tcfxPrint(message);
      continue;
    }
    if (isAdapterSupported(d, nullptr) <= 0) {
      char model[48] = "";
      zvtargets::shown_model(d, model);
      std::snprintf(message, sizeof message, "Unsupported HBA (Instance %lu - %s)!",
                    static_cast<unsigned long>(d->DeviceNumber), model);
      if (bXmlOutPut)
        XML_PrintBootDeviceUnsupport(d, 0, 1, message, 0);
      else
        tcfxPrint(message);
      continue;
    }
    ++shown;
    HBAParameters p{};
    // A port that cannot be read is named in both forms, and a later port's
    // success does not hide it.
    if (const int rc = GetBootDeviceInfo(d, &p, 1); rc != 0) {
      TCLILogMessage(100, "ViewAllAdaptersAllBootDevices: read status 0x%x", static_cast<unsigned>(rc));
      status = kUnreadable;
      std::snprintf(message, sizeof message, "Unable to retrieve HBA parameters of HBA instance %d!",
                    static_cast<int>(d->DeviceNumber));
      std::snprintf(failure, sizeof failure, "%s", message);
      if (bXmlOutPut) {
        XML_EmitHBAHeaderFooter(d, 1, 0);
        XML_EmitStatusMessage(1, message, 0, 0, 0);
        XML_EmitHBAHeaderFooter(nullptr, 0, 1);
      } else {
        tcfxPrint(message);
      }
    } else if (bXmlOutPut) {
      XML_PrintBootDeviceInfo(d, &p, 1, 0, 1);
    } else {
      PrintBootDeviceInfo(d, p);
    }
    // Reached after an unreadable port as well as a displayed one, while skipped ports continue
    // past it. XML output must not stop for a key.
    if (bMenu && !bXmlOutPut) zvtargets::enter_pause();
  }
  // No port whose settings could be shown: nothing was done.
  if (shown == 0) {
    status = kNoDevice;
    if (!bXmlOutPut) tcfxPrint(failure);
  }
  // Sent on every path, even for a null list, because the header was already emitted at the start.
  if (bXmlOutPut) XML_EmitStatusMessage(status != 0 ? 1 : 0, status != 0 ? failure : nullptr, 0, 0, 1);
  return status;
}

}  // extern "C"
