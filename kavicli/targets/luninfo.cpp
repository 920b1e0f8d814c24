/*
 * Reports LUN details for one LUN, one target, one port or every non-FCoE port, as console text or
 * as XML when bXmlOutPut is set. The single-port selectors differ in how they name the port and
 * target: each resolves the port first, then hands over to port_luns, target_luns or single_lun.
 * Those helpers refuse a port whose targets could not be read, before they search its lists or
 * choose an output form. Text then runs down through DisplayTargetLunList and DisplayLunList to
 * DisplayLunInfo, which prints a single LUN. The device lists are only walked here, not changed.
 */
#include "targets/luninfo.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/frontend.h"
#include "core/print.h"
#include "core/utils_adapter.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/discovery.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/list/adapterstatus.h"
#include "fcmodel/list/modelpred.h"
#include "diag/monitor/temperature.h"
#include "fabric/capabilities.h"
#include "optrom/fwcheck.h"
#include "optrom/memo.h"
#include "settings/iidma.h"
#include "targets/report.h"
#include "targets/targetinfo.h"

namespace {

using zvtargets::label_line;

constexpr int kNoDevice = 8;
constexpr int kNoLun = 118;
constexpr int kNoTarget = 119;
// Peripheral device type 12, the array controller entry of kTypeText. DisplayLunInfo calculates no
// size for it, so its size line reads Unknown.
constexpr int kStorageArray = 12;

// Indexed by the 5-bit peripheral device type. All 32 slots are filled, codes 18 to 31 with
// Unknown, so a masked type can index it without a range check.
constexpr const char* kTypeText[32] = {
    "SBC-2 Direct access block device (e.g. magnetic disk)",
    "SSC-2 Sequential-access device (e.g. magnetic tape)",
    "SSC Printer device",
    "PC-2 Processor device",
    "SBC Write-once device (e.g. some optical disks)",
    "MMC-4 CD/DVD device",
    "Scanner device (obsolete)",
    "SBC Optical memory device (e.g. some optical disks)",
    "SMC-2 Medium changer device  (e.g. jukeboxes)",
    "Communications device (obsolete)",
    "Obsolete",
    "Obsolete",
    "SCC-2 Storage array controller device (e.g. RAID)",
    "SES Enclosure services device",
    "RBC Simplified direct-access device (e.g. magnetic disk)",
    "OCRW Optical card reader/writer device",
    "BCC Bridge Controller Commands",
    "OSD Object-based Storage Device",
    "Unknown", "Unknown", "Unknown", "Unknown", "Unknown", "Unknown", "Unknown",
    "Unknown", "Unknown", "Unknown", "Unknown", "Unknown", "Unknown", "Unknown",
};

// n picks the form of the key: 8 means a world-wide name, anything else a 3-byte port ID, so 01 0A
// 00 reads 01-0A-00. The format must hold exactly one %s, because the key text is the sole
// argument.
void message(const char* format, const std::uint8_t* key, int n) {
  char k[24];
  if (n == 8)
    zvtargets::wwn_text(key, k);
  else
    std::snprintf(k, sizeof k, "%02X-%02X-%02X", key[0], key[1], key[2]);
  char text[160];
  std::snprintf(text, sizeof text, format, k);
  zvtargets::report(text);
}

// A null name gives null without a message, while an unknown name is reported here. Callers
// therefore only turn null into their result code.
SDMDevice* port_by_wwpn(const std::uint8_t* wwpn) {
  if (wwpn == nullptr) return nullptr;
  SDMDevice* d = FindDeviceInDeviceListByDeviceWWPN(wwpn);
  if (d == nullptr) message("Unable to locate the specified HBA (WWPN=%s)!", wwpn, 8);
  return d;
}

SDMDevice* port_by_number(int instance) {
  SDMDevice* d = FindDeviceInDeviceListByDeviceNumber(instance);
  if (d == nullptr) {
    char text[96];
    std::snprintf(text, sizeof text, "Unable to locate the specified HBA (Instance %d)!", instance);
    zvtargets::report(text);
  }
  return d;
}

// The key is an 8-byte port name when wwpn is set, otherwise a 3-byte port ID. A failed lookup is
// reported here; a null key yields null silently.
SDMTarget* target_of(SDMDevice* d, const std::uint8_t* key, bool wwpn) {
  if (key == nullptr) return nullptr;
  SDMTarget* t = wwpn ? FindTargetInTargetListByWWPN(d, key) : FindTargetInTargetListByPortID(d, key);
  if (t == nullptr) message("Specified device not found (%s)!", key, wwpn ? 8 : 3);
  return t;
}

// Takes the port lookup's result as it comes, so a null port is an expected input. In text form
// the result of DisplayTargetLunList is not passed on: a target without LUNs prints its message
// and the command still answers 0.
int target_luns(SDMDevice* d, const std::uint8_t* key, bool wwpn, bool closingLine) {
  if (d == nullptr) return kNoDevice;
  // Comes before the target lookup, since a target absent from an incomplete list would otherwise
  // be reported as not found.
  if (const int rc = zvtargets::refuse_unread_targets(d)) return rc;
  SDMTarget* t = target_of(d, key, wwpn);
  if (t == nullptr) return kNoTarget;
  if (bXmlOutPut) {
    XML_EmitLunInfo(d, t, nullptr, 1, 1, 1);
  } else {
    DisplayTargetLunList(d, t);
    if (closingLine) zvtargets::dash_line(80);
  }
  return 0;
}

// Stops at the first LUN with the wanted ID. Text output answers 0, XML output answers whatever
// the emitter returns, and running off the end of the list is reported as an unknown LUN.
int single_lun(SDMDevice* d, const std::uint8_t* key, bool wwpn, std::uint16_t lunId) {
  if (d == nullptr) return kNoDevice;
  if (const int rc = zvtargets::refuse_unread_targets(d)) return rc;
  SDMTarget* t = target_of(d, key, wwpn);
  if (t == nullptr) return kNoTarget;
  for (SDMLun* l = t->LunList.firstLun; l != nullptr; l = l->next) {
    if (l->LunID != lunId) continue;
    if (bXmlOutPut) return XML_EmitSpecificLunInfo(d, t, l, 1, 1, 1);
    DisplayLunList(d, t, l);
    return 0;
  }
  char text[64];
  std::snprintf(text, sizeof text, "Unable to find the specified LUN (ID=%d)!", lunId);
  zvtargets::report(text);
  return kNoLun;
}

// A port's LUNs: a port without targets is reported as such (118) in both
// forms; a target without LUNs is shown as such, no failure of the list.
int port_luns(SDMDevice* d, const std::uint8_t* givenWwpn) {
  if (const int rc = zvtargets::refuse_unread_targets(d)) return rc;
  if (!zvtargets::has_targets(d)) {
    // The message names the port the way the caller did: by its WWPN if one was given, otherwise
    // through the shared no_targets text.
    if (givenWwpn != nullptr)
      message("LUN(s) not available or offline (HBA WWPN=%s)!", givenWwpn, 8);
    else
      zvtargets::no_targets(d);
    return kNoLun;
  }
  // XML output replaces both the header and the loop below, and the emitter's result becomes the
  // command's.
  if (bXmlOutPut) return XML_EmitLunInfo(d, nullptr, nullptr, 1, 1, 1);
  PrintHBAHeader(d);
  for (SDMTarget* t = d->TargetList.firstTarget; t != nullptr; t = t->next) DisplayTargetLunList(d, t);
  return 0;
}

}  // namespace

extern "C" {

// The first inquiry byte holds two values: the device type in the low five bits and the peripheral
// qualifier in the top three. 0x2C splits into type 12 and qualifier 1.
int getDeviceType(std::uint8_t inquiry) { return inquiry & 0x1F; }

int getPerQualType(std::uint8_t inquiry) { return (inquiry & 0xE0) >> 5; }

// The mask keeps every int inside the table; 33, for example, reads entry 1.
const char* getLUNTypeString(int type) { return kTypeText[type & 0x1F]; }

void DisplayLunInfo(SDMLun* l, int brief) {
  if (l == nullptr) return;
  // Each buffer is one byte longer than its fixed-width field, which leaves room for the
  // terminator.
  char vendor[9], product[17], revision[5];
  zvtargets::field_text(l->LunVendorID, 8, vendor);
  zvtargets::field_text(l->LunProductID, 16, product);
  zvtargets::field_text(l->LunRevision, 4, revision);
  label_line("Product Vendor", "%s", vendor);
  label_line("Product ID", "%s", product);
  label_line("Product Revision", "%s", revision);
  label_line("LUN", "%d", l->LunID);
  const int type = getDeviceType(l->LunInquiryHeader[0]);
  TCLILogMessage(100, "%-31s: %d", "LUN Has Physical Path", l->LunHasPhysicalPath);
  TCLILogMessage(100, "%-31s: %d", "LUN Physical Path", l->LunPhysicalPath);
  TCLILogMessage(100, "%-31s: %d", "LUN is Current Path", l->LunIsCurrentPath);
  TCLILogMessage(100, "%-31s: %u", "LUN Max logical block", static_cast<unsigned>(l->LunMaxLogicalBlockAddress));
  TCLILogMessage(100, "%-31s: %d", "Block Size", static_cast<int>(l->LunBytesPerBlock));
  TCLILogMessage(100, "%-31s: %s", "Device Type", GetSCSIPeripheralType(l->LunInquiryHeader[0]));
  if (brief == 0) {
    TCLILogMessage(100, "DisplayLunInfo: pLunIter->LunWWULNSize=%d", l->LunWWULNSize);
    // Seen as signed, a block size with its top bit set turns negative and is treated like zero:
    // no size is calculated and mb stays 0.
    const std::int32_t blockSize = static_cast<std::int32_t>(l->LunBytesPerBlock);
    std::uint32_t mb = 0;
    if (type != kStorageArray && blockSize > 0) {
      // READ CAPACITY names the last block: the count is one more.
      mb = CoreCalcLunSize(l->LunMaxLogicalBlockAddress + 1, l->LunBytesPerBlock);
      TCLILogMessage(100, "DisplayLunInfo: Lun Size = %d", static_cast<int>(mb));
    }
    // The unit changes at 1000 but the divisor is 1024: 999 prints as 999.00 MB, 1000 as 0.98 GB
    // and 2048 as 2.00 GB. Zero stands for a size that was not calculated as well as for a
    // calculated zero.
    if (mb == 0)
      label_line("Size", "Unknown");
    else if (mb < 1000)
      label_line("Size", "%.2f MB", static_cast<double>(mb));
    else
      label_line("Size", "%.2f GB", static_cast<double>(mb) / 1024.0);
    label_line("Type", "%s", getLUNTypeString(type));
  }
  // A size beyond the field is cut to it.
  const int n = l->LunWWULNSize < 32 ? l->LunWWULNSize : 32;
  // A zero or negative length leaves nothing to print and falls through to N/A.
  if (n > 0) {
    std::string text;
    char pair[4];
    for (int i = 0; i < n; ++i) {
      // Every byte but the last carries a dash, so 60 06 01 becomes 60-06-01. The four bytes of
      // pair hold two digits, the dash and the terminator; 32 bytes make 95 characters, which fits
      // label_line's buffer.
      std::snprintf(pair, sizeof pair, i + 1 < n ? "%02X-" : "%02X", l->WWULN[i]);
      text += pair;
    }
    label_line("WWULN", "%s", text.c_str());
  } else {
    label_line("WWULN", "N/A");
  }
  // The device name line is left out on a 2.4 kernel. The label and separator take 33 of the 255
  // characters in a line, so at most 222 characters of the name are shown.
  if (!isLinux24Kernel()) {
    char name[256];
    zvtargets::field_text(l->LunOSSDeviceName, 255, name);
    label_line("OS LUN Name", "%s", name);
  }
}

// Prints the one LUN it is given, in full form with size and type, and closes it with a dash line.
// A null LUN leaves just the dashes.
void DisplayLunList(SDMDevice*, SDMTarget*, SDMLun* l) {
  DisplayLunInfo(l, 0);
  zvtargets::dash_line(60);
}

void DisplayTargetLUNHeader(SDMTarget* t) {
  if (t == nullptr) return;
  char w[24];
  zvtargets::wwn_text(t->DiscTargetProperty.PortWWN, w);
  const std::uint8_t* id = t->DiscTargetProperty.PortID;
  zvtargets::print_line("Target WWPN %s PortID %02X-%02X-%02X", w, id[0], id[1], id[2]);
  zvtargets::dash_line(60);
}

// Can be called with a null port or target; each case prints its own message and has its own code.
int DisplayTargetLunList(SDMDevice* d, SDMTarget* t) {
  if (d == nullptr) {
    tcfxPrint("No compatible HBA(s) found in current system !");
    return kNoDevice;
  }
  if (t == nullptr) {
    zvtargets::print_line("No fabric attached devices on selected HBA (Instance %lu)!",
                          static_cast<unsigned long>(d->DeviceNumber));
    return kNoTarget;
  }
  // Either a zero count or a missing first node is taken as no LUNs.
  if (t->LunList.count == 0 || t->LunList.firstLun == nullptr) {
    char w[24];
    zvtargets::wwn_text(t->DiscTargetProperty.PortWWN, w);
    zvtargets::print_line("Current target (%s) has no LUN(s)!", w);
    return kNoLun;
  }
  DisplayTargetLUNHeader(t);
  int total = 0;
  // Counted by walking the list, not taken from LunList.count, so the total matches exactly what
  // the loop below shows and no pause follows the last LUN.
  for (SDMLun* l = t->LunList.firstLun; l != nullptr; l = l->next) ++total;
  int shown = 0;
  for (SDMLun* l = t->LunList.firstLun; l != nullptr; l = l->next) {
    DisplayLunList(d, t, l);
    ++shown;
    // Waits in menu mode only. With 12 LUNs it stops after the 6th and the 11th.
    if (bMenu && zvtargets::pause_after(shown, total)) zvtargets::enter_pause();
  }
  return 0;
}

int DisplaySingleHBAAllLunsByWWPN(const std::uint8_t* wwpn) {
  SDMDevice* d = port_by_wwpn(wwpn);
  return d == nullptr ? kNoDevice : port_luns(d, wwpn);
}

// The null name makes port_luns fall back to the no_targets message.
int DisplaySingleHBAAllLunsByDevNum(int instance) {
  SDMDevice* d = port_by_number(instance);
  return d == nullptr ? kNoDevice : port_luns(d, nullptr);
}

// The two flags say that the target key is a port ID and that no closing dash line follows the
// list.
int DisplaySingleHBASingleTargetAllLunsByWWPNAndTargetPortID(const std::uint8_t* wwpn, const std::uint8_t* portId) {
  return target_luns(port_by_wwpn(wwpn), portId, false, false);
}

int DisplaySingleHBASingleTargetAllLunsByWWPNAndTargetWWPN(const std::uint8_t* wwpn, const std::uint8_t* targetWwpn) {
  return target_luns(port_by_wwpn(wwpn), targetWwpn, true, true);
}

int DisplaySingleHBASingleTargetAllLunsByDevNumAndTargetPortID(int instance, const std::uint8_t* portId) {
  return target_luns(port_by_number(instance), portId, false, true);
}

int DisplaySingleHBASingleTargetAllLunsByDevNumAndTargetWWPN(int instance, const std::uint8_t* targetWwpn) {
  return target_luns(port_by_number(instance), targetWwpn, true, false);
}

int DisplaySingleHBASingleTargetSingleLunsByDevWWPNAndTargetPortID(const std::uint8_t* wwpn, const std::uint8_t* portId,
                                                                   std::uint16_t lunId) {
  return single_lun(port_by_wwpn(wwpn), portId, false, lunId);
}

int DisplaySingleHBASingleTargetSingleLunsByDevWWPNAndTargetWWPN(const std::uint8_t* wwpn,
                                                                 const std::uint8_t* targetWwpn, std::uint16_t lunId) {
  return single_lun(port_by_wwpn(wwpn), targetWwpn, true, lunId);
}

int DisplaySingleHBASingleTargetSingleLunsByDevNumAndTargetPortID(int instance, const std::uint8_t* portId,
                                                                  std::uint16_t lunId) {
  return single_lun(port_by_number(instance), portId, false, lunId);
}

int DisplaySingleHBASingleTargetSingleLunsByDevNumAndTargetWWPN(int instance, const std::uint8_t* targetWwpn,
                                                                std::uint16_t lunId) {
  return single_lun(port_by_number(instance), targetWwpn, true, lunId);
}

int DisplayALLHBAsAllTargetsAllLuns(void) {
  TCLILogMessage(100, "HBA_LUN_LIST_Display_SelectedALLHBAsLuns: <entry>\n");
  SDMDeviceList* list = GetMyDeviceList();
  for (SDMDevice* d = list != nullptr ? list->firstDevice : nullptr; d != nullptr; d = d->next) {
    if (isFCOeHBA(d)) continue;
    // Goes through the lookup by number, so every port gets the same checks as a single-port
    // command. The result is ignored, and a port that fails does not end the report.
    DisplaySingleHBAAllLunsByDevNum(static_cast<int>(d->DeviceNumber));
    // Waits after every port shown, the last one included, whether or not bMenu is set.
    zvtargets::enter_pause();
  }
  TCLILogMessage(100, "HBA_LUN_LIST_Display_SelectedALLHBAsLuns: <exit>\n");
  return -8;
}

// Takes the head of the list as it stands; no search for the lowest ID is made.
int RetrieveFirstLUNOfTarget(SDMTarget* t) {
  if (t == nullptr) return kNoTarget;
  if (t->LunList.firstLun == nullptr) return kNoLun;
  return t->LunList.firstLun->LunID;
}

}  // extern "C"
