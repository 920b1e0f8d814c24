/*
 * Looks up the targets that ports discovered and reports them as text or XML. A single-port
 * display finds its port, turns down one whose target list could not be read whole, then walks the
 * linked list, in the usual case re-reading records from the driver before they are matched or
 * printed. The driver is asked by list position, so a walk that refreshes has to keep its index in
 * step with its record. Lookups return pointers into the shared device list, which keeps
 * ownership. bXmlOutPut picks the output form, and bMenu adds pauses to the text form.
 */
#include "targets/targetinfo.h"

#include <cstdio>
#include <cstring>

#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/frontend.h"
#include "core/print.h"
#include "core/utils.h"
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

namespace {

using zvtargets::label_line;

// These codes are returned to callers as they stand. kNoTarget has two uses: no matching target,
// and a printed target that is not online, which is why the listings filter it out of their
// overall result.
constexpr int kNoDevice = 8;
constexpr int kNoTarget = 119;
constexpr int kNotSupported = 121;
// Compared with the whole control byte, not tested as a bit, so 0x41 would not count as
// unconfigured.
constexpr std::uint8_t kUnconfigured = 0x40;

// Both flags have to be set: agent flags 0x0002 with target flags 0x0 is still offline.
bool online(const SDMTarget* t) { return (t->TargetAgentFlags & 0x0002) != 0 && (t->TargetFlags & 0x1) != 0; }

// A missing device list gives null, so the loops over ports simply run zero times.
SDMDevice* first_port() {
  SDMDeviceList* list = GetMyDeviceList();
  return list != nullptr ? list->firstDevice : nullptr;
}

// The bound is fixed at 12, so out must have room for 12 bytes. The text itself takes nine, as in
// 01-0A-FF plus its terminator.
void port_id_text(const std::uint8_t* id, char* out) { std::snprintf(out, 12, "%02X-%02X-%02X", id[0], id[1], id[2]); }

// The flag also sets how much of key is read: a port name through wwn_text, or the three bytes of
// a port ID. A wrong flag would read past a short key.
void not_found(const std::uint8_t* key, bool wwpn) {
  char k[24];
  if (wwpn)
    zvtargets::wwn_text(key, k);
  else
    port_id_text(key, k);
  char text[128];
  std::snprintf(text, sizeof text, "Specified device not found (%s)!", k);
  zvtargets::report(text);
}

// A null result has already been reported, except when the WWPN pointer itself was null, which
// gives null silently. Callers turn either case into kNoDevice without a second message.
SDMDevice* port_by_wwpn(const std::uint8_t* wwpn) {
  SDMDevice* d = wwpn != nullptr ? FindDeviceInDeviceListByDeviceWWPN(wwpn) : nullptr;
  if (d == nullptr && wwpn != nullptr) {
    char w[24];
    zvtargets::wwn_text(wwpn, w);
    char text[128];
    std::snprintf(text, sizeof text, "Unable to locate the specified HBA (WWPN=%s)!", w);
    zvtargets::report(text);
  }
  return d;
}

// Reports the miss itself, so callers only have to pass on kNoDevice.
SDMDevice* port_by_number(int instance) {
  SDMDevice* d = FindDeviceInDeviceListByDeviceNumber(instance);
  if (d == nullptr) {
    char text[128];
    std::snprintf(text, sizeof text, "Unable to locate the specified HBA (Instance %d)!", instance);
    zvtargets::report(text);
  }
  return d;
}

// The single-target displays: the port's targets walked with refresh, the
// first of the first count that matches printed. A target found is shown
// with its state (an offline one as such): that is the display's success,
// in text as in XML; a driver's answer to the refresh is no exit code.
int show_single(SDMDevice* d, const std::uint8_t* key, bool wwpn) {
  // No message here, because the port lookup that produced the null has already dealt with it.
  if (d == nullptr) return kNoDevice;
  if (key == nullptr) return kNoTarget;
  // This comes before the empty-list check: a list that was not read whole cannot show that a
  // target is absent.
  if (const int rc = zvtargets::refuse_unread_targets(d)) return rc;
  if (d->TargetList.count == 0) {
    zvtargets::no_targets(d);
    return kNoTarget;
  }
  std::uint32_t i = 0;
  // The walk stops at the list's end or at count, whichever comes first. The continue below still
  // advances t and i together, which the refresh by position depends on.
  for (SDMTarget* t = d->TargetList.firstTarget; t != nullptr && i < d->TargetList.count; t = t->next, ++i) {
    // The refresh comes before the compare, so the key is held against what the driver reports
    // now; a port ID in particular can change after a fabric login.
    zvtargets::refresh_target(d, t, i);
    const bool match = wwpn ? std::memcmp(t->DiscTargetProperty.PortWWN, key, 8) == 0
                            : std::memcmp(t->DiscTargetProperty.PortID, key, 3) == 0;
    if (!match) continue;
    PrintATarget(d, t, 1);
    return 0;
  }
  not_found(key, wwpn);
  return kNoTarget;
}

// One port's targets in the information view: a port without targets is
// reported as such (119) in both forms.
int port_targets(SDMDevice* d, int view) {
  // The text report makes its own checks for an unread or empty list, so the checks below serve
  // the XML form. The empty-list check covers view 1 only; view 0 goes on to the XML emitter.
  if (!bXmlOutPut) return PrintTargetInformation(d, view);
  if (const int rc = zvtargets::refuse_unread_targets(d)) return rc;
  if (view == 1 && !zvtargets::has_targets(d)) {
    zvtargets::no_targets(d);
    return kNoTarget;
  }
  return XML_EmitDeviceTargetInfo(d, 0, 1, 1, 1, 1, view);
}

}  // namespace

namespace zvtargets {

// i must be t's zero-based position in d's list. The driver is asked by that index and answers
// straight into t's record, so an index out of step would put another target's properties there.
SDMGT_STATUS refresh_target(SDMDevice* d, SDMTarget* t, std::uint32_t i) {
  return SDGetDiscTargetProperty(static_cast<std::int32_t>(d->DeviceHandle), 0, i, 0, &t->DiscTargetProperty);
}

// out needs n + 1 bytes, since the terminator goes after the copied bytes; an 8-byte vendor field
// needs a char[9]. No trimming is done, so padding in the field stays.
void field_text(const void* field, std::size_t n, char* out) {
  std::memcpy(out, field, n);
  out[n] = '\0';
}

// Both the count and the head are tested because some walks are bounded by the count and others
// follow the links alone.
bool has_targets(const SDMDevice* d) { return d->TargetList.count != 0 && d->TargetList.firstTarget != nullptr; }

void no_targets(const SDMDevice* d) {
  char text[128];
  std::snprintf(text, sizeof text, "No fabric attached devices on selected HBA (Instance %lu)!",
                static_cast<unsigned long>(d->DeviceNumber));
  report(text);
}

bool device_id_known(const SDMTarget* t) { return online(t) && t->TargetLoopID != 0xFF; }

}  // namespace zvtargets

extern "C" {

// Compares the stored port IDs without asking the driver, and follows the links to the end
// whatever count says.
SDMTarget* FindTargetInTargetListByPortID(SDMDevice* d, const std::uint8_t* id) {
  if (d == nullptr || id == nullptr) return nullptr;
  for (SDMTarget* t = d->TargetList.firstTarget; t != nullptr; t = t->next)
    if (std::memcmp(t->DiscTargetProperty.PortID, id, 3) == 0) return t;
  return nullptr;
}

// A lookup with a side effect: each record up to and including the match is rewritten by the
// driver's answer, while those after the match keep their old properties.
SDMTarget* FindTargetInTargetListByWWPN(SDMDevice* d, const std::uint8_t* wwpn) {
  if (d == nullptr || wwpn == nullptr || d->TargetList.count == 0) return nullptr;
  std::uint32_t i = 0;
  for (SDMTarget* t = d->TargetList.firstTarget; t != nullptr && i < d->TargetList.count; t = t->next, ++i) {
    zvtargets::refresh_target(d, t, i);
    if (std::memcmp(t->DiscTargetProperty.PortWWN, wwpn, 8) == 0) return t;
  }
  return nullptr;
}

// A node with several ports appears as several targets sharing one node name; the first of them in
// list order is returned, from stored properties.
SDMTarget* FindTargetInTargetListByWWNN(SDMDevice* d, const std::uint8_t* wwnn) {
  if (d == nullptr || wwnn == nullptr) return nullptr;
  for (SDMTarget* t = d->TargetList.firstTarget; t != nullptr; t = t->next)
    if (std::memcmp(t->DiscTargetProperty.NodeWWN, wwnn, 8) == 0) return t;
  return nullptr;
}

// A miss costs a driver query for each counted target on every port, because each port is searched
// with the refreshing lookup.
SDMTarget* FindTargetInAllDeviceList(const std::uint8_t* wwpn) {
  for (SDMDevice* d = first_port(); d != nullptr; d = d->next)
    if (SDMTarget* t = FindTargetInTargetListByWWPN(d, wwpn)) return t;
  return nullptr;
}

SDMTarget* FindTarget(const std::uint8_t* wwnn, const std::uint8_t* wwpn) {
  if (wwnn == nullptr || wwpn == nullptr) return nullptr;
  SDMTarget* found = nullptr;
  for (SDMDevice* d = first_port(); d != nullptr; d = d->next)
    for (SDMTarget* t = d->TargetList.firstTarget; t != nullptr; t = t->next)
      if (std::memcmp(t->DiscTargetProperty.NodeWWN, wwnn, 8) == 0 &&
          std::memcmp(t->DiscTargetProperty.PortWWN, wwpn, 8) == 0) {
        // The break leaves only the inner loop, so a later port's match replaces this one. With
        // the target on the first and third ports, the third port's record is returned.
        found = t;
        break;
      }
  return found;
}

// One compare spans 8 + 8 + 3 bytes, so it relies on node name, port name and port ID lying
// together at the start of the structure. Later members, such as the target ID, may differ and
// still match.
SDMTarget* FindTargetInSpecificHBA(SDMDevice* d, const DISCTARGETPROPERTY* key) {
  if (d == nullptr || key == nullptr) return nullptr;
  for (SDMTarget* t = d->TargetList.firstTarget; t != nullptr; t = t->next)
    if (std::memcmp(&t->DiscTargetProperty, key, 19) == 0) return t;
  return nullptr;
}

// The same target can be seen through several ports, so finding it is not enough: the port's two
// names and its port ID must agree as well. The compare is by value, so port need not be a list
// record itself, but the result is one.
SDMDevice* FindWhichHBAConnected(const SDMDevice* port, const DISCTARGETPROPERTY* key) {
  if (key == nullptr || port == nullptr) return nullptr;
  for (SDMDevice* d = first_port(); d != nullptr; d = d->next) {
    const std::uint8_t* w = d->DevicePortProperty.WWN;
    TCLILogMessage(100, "FindWhichHBAConnected: HBA %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X\n", w[0], w[1], w[2],
                   w[3], w[4], w[5], w[6], w[7]);
    if (FindTargetInSpecificHBA(d, key) == nullptr) continue;
    if (std::memcmp(d->DeviceNodeProperty.WWN, port->DeviceNodeProperty.WWN, 8) == 0 &&
        std::memcmp(d->DevicePortProperty.WWN, port->DevicePortProperty.WWN, 8) == 0 &&
        std::memcmp(d->DevicePortProperty.PortID, port->DevicePortProperty.PortID, 3) == 0)
      return d;
  }
  return nullptr;
}

SDMTarget* FindFirstTargetFromDevice(SDMDevice* d) {
  if (d == nullptr) return nullptr;
  for (SDMTarget* t = d->TargetList.firstTarget; t != nullptr; t = t->next) {
    if (t->LunList.firstLun == nullptr) return nullptr;
    // Only the head of the LUN list is looked at; a target holding LUN 1 first and LUN 0 second is
    // passed over.
    if (t->LunList.firstLun->LunID == 0) return t;
  }
  return nullptr;
}

// A null target gives 0, which is also a valid target ID, so callers that need to tell them apart
// must check the pointer first.
int GetCurrentTargetID(SDMDevice*, SDMTarget* t) {
  if (t == nullptr) return 0;
  TCLILogMessage(100, "Target ID=%ld", static_cast<long>(t->DiscTargetProperty.TargetID));
  return t->DiscTargetProperty.TargetID;
}

int GetDiscTargetCount(SDMDevice* d) { return d != nullptr ? static_cast<int>(d->TargetList.count) : 0; }

int GetTotalTargetCount(void) {
  int n = 0;
  for (SDMDevice* d = first_port(); d != nullptr; d = d->next) n += static_cast<int>(d->TargetList.count);
  return n;
}

// Overwrites any pending selection with the current one, so it has to run before selections are
// edited.
int CoreInitializeTargets(void) {
  for (SDMDevice* d = first_port(); d != nullptr; d = d->next)
    for (SDMTarget* t = d->TargetList.firstTarget; t != nullptr; t = t->next)
      for (SDMLun* l = t->LunList.firstLun; l != nullptr; l = l->next) l->LunNewData = l->LunData;
  return 0;
}

// The name ends in a space, and types without a case of their own become "Device ". When an
// argument is refused the buffer is left untouched, so a caller that prints it regardless has to
// fill it beforehand.
void GetDeviceTypeStr(const SDMTarget* t, char* buffer, int size) {
  if (buffer == nullptr || size <= 0 || t == nullptr) return;
  const char* name = "Device";
  switch (t->TargetType) {
    case 0: name = "Disk"; break;
    case 1: name = "Tape"; break;
    case 4: name = "Optical"; break;
    case 5: name = "CDROM"; break;
    case 8: name = "Changer"; break;
    case 12: name = "Raid"; break;
    case 13: name = "SAF-TE"; break;
    default: break;
  }
  std::snprintf(buffer, static_cast<std::size_t>(size), "%s ", name);
}

// Prints one target block and returns its state: kNoTarget when offline, otherwise 0 or, in the
// link-speed view, the query's code. A null d is accepted and leaves out the interleave line.
int PrintSingleTargetInformation(SDMDevice* d, SDMTarget* t, int view) {
  if (t == nullptr) return 0;
  const DISCTARGETPROPERTY& p = t->DiscTargetProperty;
  const bool info = view == 1;
  const bool up = online(t);
  int result = up ? 0 : kNoTarget;
  if (info) {
    // Values outside the shown range fall back to 0, so a target ID of 300 prints as 0, and so
    // does the path of an offline target.
    label_line("Path", "%d", up && p.BusNumber <= 256 ? p.BusNumber : 0);
    label_line("Target", "%d", p.TargetID < 255 ? p.TargetID : 0);
    if (zvtargets::device_id_known(t))
      label_line("Device ID", "0x%02x", t->TargetLoopID);
    else
      label_line("Device ID", "N/A");
  }
  char vendor[9], product[17], revision[5];
  zvtargets::field_text(t->TargetVendorID, 8, vendor);
  zvtargets::field_text(t->TargetProductID, 16, product);
  zvtargets::field_text(t->TargetRevision, 4, revision);
  label_line("Product Vendor", "%s", vendor);
  label_line("Product ID", "%s", product);
  label_line("Product Revision", "%s", revision);
  if (up) {
    // A size beyond the field is cut to it.
    char serial[65];
    const std::uint32_t n = t->SerialSize < 64 ? t->SerialSize : 64;
    zvtargets::field_text(t->SerialNumber, n, serial);
    label_line("Serial Number", "%s", serial);
  }
  char w[24];
  zvtargets::wwn_text(p.NodeWWN, w);
  label_line("Node Name", "%s", w);
  zvtargets::wwn_text(p.PortWWN, w);
  label_line("Port Name", "%s", w);
  if (info) {
    char id[12];
    port_id_text(p.PortID, id);
    label_line("Port ID", "%s", id);
    // This preset is what an offline target shows, since its type is not looked up.
    char type[16] = "Device ";
    if (up) GetDeviceTypeStr(t, type, sizeof type);
    label_line("Product Type", "%s", type);
    label_line("LUN Count(s)", "%d", static_cast<int>(t->LunList.count));
  } else if (d != nullptr) {
    const int chip = CoreGetKXCType(d);
    TCLILogMessage(100, "PrintSingleTargetInformation: kxcType=%d", chip);
    // Three outcomes: an online target on chip type 11 or above is queried; an online target on an
    // older type, or an offline one on a newer type, shows N/A; an offline target on type 10 or
    // below gets no line at all.
    if (up && chip >= 11) {
      std::uint32_t speed = 0;
      // A failed query prints N/A yet its code is still returned. A good value is printed in
      // hexadecimal digits, so 0x16 reads as 16 Gbps.
      result = GetFCTargetLinkSpeed(d, t, &speed);
      if (result == 0)
        label_line("Intelligent Interleave Factor", "%x Gbps", speed);
      else
        label_line("Intelligent Interleave Factor", "N/A");
    } else if (up || chip > 10) {
      label_line("Intelligent Interleave Factor", "N/A");
    }
  }
  // The unconfigured mark matters only for a target that is not online; online wins when both
  // hold.
  label_line("Status", "%s", up ? "Online" : t->TargetMultipathControl == kUnconfigured ? "Unconfigured" : "Offline");
  zvtargets::dash_line(60);
  return result;
}

// In text form the result can be kNoTarget for an offline target that was printed in full.
// show_single drops that result, while DisplaySpecificTargetInfo passes it on.
int PrintATarget(SDMDevice* d, SDMTarget* t, int view) {
  if (d == nullptr || t == nullptr) return 0;
  if (bXmlOutPut) {
    return XML_EmitSingleTargetInfo(d, t, 1, 1, 1, view);
  }
  PrintHBAHeader(d);
  return PrintSingleTargetInformation(d, t, view);
}

int PrintTargetInformation(SDMDevice* d, int view) {
  if (d == nullptr) return kNoDevice;
  // Printed ahead of the checks, so that a refusal below appears under the port it concerns.
  PrintHBAHeader(d);
  if (view == 0) {
    const int chip = CoreGetKXCType(d);
    // Only the link-speed view is limited. Type 9 is refused, type 10 passes and shows N/A for its
    // targets, and types 17 and 26 are refused although they are above the limit.
    if (chip < 10 || chip == 17 || chip == 26) {
      char model[48];
      zvtargets::shown_model(d, model);
      zvtargets::print_line("This feature is not supported on this HBA (Instance %d - %s)!",
                            static_cast<int>(d->DeviceNumber), model);
      return kNotSupported;
    }
  }
  // A list the load could not read whole is no port's list of targets.
  if (zvfcmodel::targets_unread(d)) {
    char text[128];
    zvtargets::targets_unread_text(d, text);
    zvtargets::print_line("%s", text);
    return zvtargets::kTargetsUnread;
  }
  if (!zvtargets::has_targets(d)) {
    zvtargets::print_line("No fabric attached devices on selected HBA (Instance %lu)!",
                          static_cast<unsigned long>(d->DeviceNumber));
    return kNoTarget;
  }
  int total = 0;
  // Counts the records actually linked, which may not equal count; pause_after needs the real
  // number of blocks to come.
  for (SDMTarget* t = d->TargetList.firstTarget; t != nullptr; t = t->next) ++total;
  int result = 0;
  int shown = 0;
  for (SDMTarget* t = d->TargetList.firstTarget; t != nullptr; t = t->next) {
    // Records beyond count have no position the driver could be asked for, so they are printed
    // from stored properties. With a count of 2 and three records, the third is not refreshed.
    if (static_cast<std::uint32_t>(shown) < d->TargetList.count)
      zvtargets::refresh_target(d, t, static_cast<std::uint32_t>(shown));
    // A target's state is part of the listing, not a failure of it; a link
    // speed that could not be read stays the listing's failure, whatever the
    // targets after it answer.
    if (const int rc = PrintSingleTargetInformation(d, t, view); rc != kNoTarget && result == 0) result = rc;
    ++shown;
    // shown has already been raised, so pause_after sees the number of blocks printed, starting at
    // 1.
    if (bMenu && zvtargets::pause_after(shown, total)) zvtargets::enter_pause();
  }
  return result;
}

// Either argument may be null and its part is then left out; the closing dashes are printed
// regardless. XML output gets nothing from here.
void PrintTargetHeader(SDMDevice* d, SDMTarget* t) {
  if (bXmlOutPut) return;
  if (d != nullptr) PrintHBAHeader(d);
  if (t != nullptr) {
    char vendor[9], product[17], serial[65];
    zvtargets::field_text(t->TargetVendorID, 8, vendor);
    zvtargets::field_text(t->TargetProductID, 16, product);
    // The size is capped at 64 so that text and terminator fit the 65-byte buffer, whatever
    // SerialSize holds.
    zvtargets::field_text(t->SerialNumber, t->SerialSize < 64 ? t->SerialSize : 64, serial);
    Trim(vendor);
    Trim(product);
    Trim(serial);
    zvtargets::print_line("   Device Vendor ID : %s", vendor);
    zvtargets::print_line("   Device Product ID: %s", product);
    zvtargets::print_line("   Serial Number    : %s", serial);
    char w[24], id[12];
    zvtargets::wwn_text(t->DiscTargetProperty.PortWWN, w);
    port_id_text(t->DiscTargetProperty.PortID, id);
    zvtargets::print_line("   Device Port Name : %s ", w);
    zvtargets::print_line("   Device Port ID   : %s", id);
  }
  zvtargets::dash_line(80);
}

int DisplayAllHBATargetInfo(int view) {
  // The main header goes out once, before the loop; the single status message follows after the
  // last port.
  if (bXmlOutPut) XML_EmitMainHeader();
  int result = 0;
  // The status names the failure the report found, not a missing port: the
  // first port whose targets could not be read, else the refusal a port's
  // report made (the link-speed view on a chip without it).
  char failure[256] = "";
  for (SDMDevice* d = first_port(); d != nullptr; d = d->next) {
    // FCoE ports get no entry in this listing and cannot affect its result.
    if (isFCOeHBA(d)) continue;
    int rc = 0;
    if (bXmlOutPut) {
      if (zvfcmodel::targets_unread(d)) {
        // Its element would list fewer targets than it has.
        rc = zvtargets::kTargetsUnread;
        if (failure[0] == '\0') zvtargets::targets_unread_text(d, failure);
      } else {
        rc = XML_EmitDeviceTargetInfo(d, 0, 0, 1, 1, 0, view);
        // Only this refusal gets a text of its own here; other failing codes leave failure empty,
        // and the status then uses the general sentence.
        if (rc == kNotSupported && failure[0] == '\0') {
          char model[48];
          zvtargets::shown_model(d, model);
          std::snprintf(failure, sizeof failure, "This feature is not supported on this HBA (Instance %d - %s)!",
                        static_cast<int>(d->DeviceNumber), model);
        }
      }
    } else {
      rc = PrintTargetInformation(d, view);
      if (bMenu) zvtargets::enter_pause();
    }
    // A port without targets is listed as such, no failure of the whole; a
    // later port's success does not hide an earlier port's failure.
    if (rc != 0 && rc != kNoTarget) result = rc;
  }
  if (bXmlOutPut) {
    if (result == 0)
      XML_EmitStatusMessage(0, nullptr, 0, 0, 1);
    else
      XML_EmitStatusMessage(1, failure[0] != '\0' ? failure : "Unable to display the targets of every HBA!", 0, 0, 1);
  }
  return result;
}

int DisplayHBATargetInfoByDevWWPN(const std::uint8_t* wwpn, int view) {
  SDMDevice* d = port_by_wwpn(wwpn);
  if (d == nullptr) return kNoDevice;
  return port_targets(d, view);
}

int DisplayHBATargetInfoByDevNum(int instance, int view) {
  SDMDevice* d = port_by_number(instance);
  if (d == nullptr) return kNoDevice;
  return port_targets(d, view);
}

// The last argument tells show_single to read the key as a three-byte port ID; the WWPN variants
// pass true for eight bytes.
int DisplaySingleTargetInformationByDevNumAndTargetPortID(int instance, const std::uint8_t* portId) {
  return show_single(port_by_number(instance), portId, false);
}

int DisplaySingleTargetInformationByDevNumAndTargetWWPN(int instance, const std::uint8_t* wwpn) {
  return show_single(port_by_number(instance), wwpn, true);
}

int DisplaySingleTargetInformationByDevWWPNAndTargetPortID(const std::uint8_t* portWwpn, const std::uint8_t* portId) {
  return show_single(port_by_wwpn(portWwpn), portId, false);
}

int DisplaySingleTargetInformationByDevWWPNAndTargetWWPN(const std::uint8_t* portWwpn, const std::uint8_t* wwpn) {
  return show_single(port_by_wwpn(portWwpn), wwpn, true);
}

// Unlike the DisplaySingle calls, this takes a port already found, honours view and returns the
// print's own result.
int DisplaySpecificTargetInfo(SDMDevice* d, const std::uint8_t* key, int keyIsWwpn, int view) {
  if (d == nullptr) {
    zvtargets::report("Unable to locate the specified HBA!");
    return kNoDevice;
  }
  if (key == nullptr) return kNoTarget;
  if (const int rc = zvtargets::refuse_unread_targets(d)) return rc;
  // The WWPN search refreshes records as it goes, whereas the port ID search trusts the stored
  // ones.
  SDMTarget* t = keyIsWwpn ? FindTargetInTargetListByWWPN(d, key) : FindTargetInTargetListByPortID(d, key);
  if (t == nullptr) {
    not_found(key, keyIsWwpn != 0);
    return kNoTarget;
  }
  return PrintATarget(d, t, view);
}

}  // extern "C"
