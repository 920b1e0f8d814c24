// The target and LUN reports of a port. Both formats share one body; the
// second differs in the target id's base, the model of the link-speed
// refusal and the LUN's OS name.
#include "xml/targetreports.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/print.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/devicelist.h"
#include "sdmapi.h"
#include "targets/luninfo.h"
#include "diag/monitor/temperature.h"
#include "fabric/capabilities.h"
#include "optrom/fwcheck.h"
#include "optrom/memo.h"
#include "settings/iidma.h"
#include "targets/targetinfo.h"
#include "xml/xml.h"

namespace zvxml {
namespace {

// Writes XML for the targets and LUNs behind an HBA port, one attribute per line. The exported
// functions at the end choose a format: an XML_ entry forwards to its XML_2_ twin when the global
// bXmlOutPut2 is set, and each pair ends in one shared body that takes the choice as the flag
// second. The bodies write optional header and wrapper elements around single_target for targets
// or only_this_lun for LUNs, then close them in reverse order. The device target report also
// refreshes each record from the driver before printing it, so that call changes the shared device
// list.
constexpr const char* kNoPorts = "No compatible HBA(s) found in current system !";
// The largest WWULN and serial number the records hold.
constexpr std::size_t kWwulnMax = 32;
// Also sizes the buffer in Field, so a field longer than 64 bytes is cut there.
constexpr std::size_t kSerialMax = 64;

// A fixed field of an INQUIRY answer: no terminator is promised. Read to the
// field's end or its first zero and shown as stored, the device's padding
// blanks included.
struct Field {
  char text[kSerialMax + 1] = "";
  // Copies at most n bytes and adds its own terminator. With n of 8 and eight non-zero bytes, all
  // 8 are kept and text[8] becomes the zero; with n of 0 the text is empty.
  Field(const void* field, std::size_t n) {
    if (n > kSerialMax) n = kSerialMax;
    std::size_t len = 0;
    const char* src = static_cast<const char*>(field);
    while (len < n && src[len] != '\0') ++len;
    std::memcpy(text, src, len);
    text[len] = '\0';
  }
};

// Device text goes through value and the template's own text through markup; keep that split when
// adding attributes.
void text_attribute(const char* name, const char* text) {
  Line().markupf("\t\t%s=\"", name).value(text).markup("\"").emit();
}

// Needs bit 1 of TargetAgentFlags set and bit 0 of TargetFlags clear. Agent flags 0x2 with target
// flags 0x1 therefore still count as not online.
bool online(const SDMTarget* t) { return (t->TargetAgentFlags & 0x2) != 0 && (t->TargetFlags & 0x1) != 0; }

// Adds attributes to the Info element that single_target has opened, so it must run before the
// closing DeviceStatus line.
void detail_lines(SDMTarget* t) {
  const DISCTARGETPROPERTY& p = t->DiscTargetProperty;
  if (zvtargets::device_id_known(t))
    Line().markupf("\t\tDeviceID=\"0x%02x\"", t->TargetLoopID).emit();
  else
    line("\t\tDeviceID=\"N/A\"");
  Line().markupf("\t\tPortID=\"%02X-%02X-%02X\"", p.PortID[0], p.PortID[1], p.PortID[2]).emit();
  // The count stored in the list is printed; the LUNs themselves are not walked.
  Line().markupf("\t\tLunCount=\"%d\"", static_cast<int>(t->LunList.count)).emit();
  char type[32] = "";
  GetDeviceTypeStr(t, type, sizeof type);
  text_attribute("Type", type);
}

// Writes one Info element in pieces: the first line opens it and only the DeviceStatus line closes
// it. A return between the two would leave broken XML, so the null checks come before any output.
void single_target(SDMDevice* device, SDMTarget* t, int detail, bool second) {
  if (device == nullptr || t == nullptr) return;
  const DISCTARGETPROPERTY& p = t->DiscTargetProperty;
  // Taken once, so that the id format, serial number, speed and status lines all agree.
  const bool on = online(t);
  const Field vendor(t->TargetVendorID, sizeof t->TargetVendorID);
  const Field product(t->TargetProductID, sizeof t->TargetProductID);
  const Field revision(t->TargetRevision, sizeof t->TargetRevision);
  if (detail != 0) {
    // An online target's bus number is printed as bare hex, any other with a 0x prefix; bus 10
    // gives "a" or "0xa".
    Line().markupf(on ? "\t\t<Info Path=\"%x\"" : "\t\t<Info Path=\"0x%x\"", p.BusNumber).emit();
    // Ids of 255 and above are shown as 0. Below that the base depends on state and format: id 16
    // prints as "10" for an online target in the first format, and as "16" when it is offline or
    // in the second format.
    if (p.TargetID >= 255)
      line("\t\tID=\"0\"");
    else if (on && !second)
      Line().markupf("\t\tID=\"%x\"", p.TargetID).emit();
    else
      Line().markupf("\t\tID=\"%d\"", p.TargetID).emit();
    text_attribute("Vendor", vendor.text);
  } else {
    Line().markup("\t\t<Info Vendor=\"").value(vendor.text).markup("\"").emit();
  }
  text_attribute("ProductID", product.text);
  text_attribute("Revision", revision.text);
  if (on) {
    // SerialSize is a stored length, so it is capped at 64 before it bounds the read. A size of 0
    // still writes the attribute, with an empty value.
    const std::size_t n = t->SerialSize < kSerialMax ? t->SerialSize : kSerialMax;
    text_attribute("SerialNumber", Field(t->SerialNumber, n).text);
  }
  if (detail != 0) detail_lines(t);
  // Only the short form has this line. This test admits every type above 9, while
  // device_target_info applies the narrower link_speed_chip test first.
  if (detail == 0 && CoreGetKXCType(device) > 9) {
    if (!on) {
      line("\t\tMaxTargetLinkSpeed=\"N/A\"");
    } else {
      // Preset to 0 and printed only when the query returns 0; any other result prints N/A.
      std::uint32_t speed = 0;
      if (GetFCTargetLinkSpeed(device, t, &speed) == 0)
        Line().markupf("\t\tIntelligentInterleaveFactor=\"%x\"", speed).emit();
      else
        line("\t\tIntelligentInterleaveFactor=\"N/A\"");
    }
  }
  // Online wins over the multipath value: 0x40 yields Unconfigured only for a target that is not
  // online.
  const char* state = on ? "Online" : t->TargetMultipathControl == 0x40 ? "Unconfigured" : "Offline";
  Line().markupf("\t\tDeviceStatus=\"%s\" />", state).emit();
}

// A null device returns 8 before anything is written. A null target is accepted: the requested
// wrappers are still written, with no Info element from here.
int single_target_info(SDMDevice* device, SDMTarget* target, int complete, int hbaWrapper, int targetWrapper,
                       int detail, bool second) {
  if (device == nullptr) return 8;
  if (complete != 0) XML_EmitMainHeader();
  if (hbaWrapper != 0) XML_EmitHBAHeaderFooter(device, 1, 0);
  if (targetWrapper != 0) XML_EmitTargetHeader(target);
  if (target != nullptr) single_target(device, target, detail, second);
  if (targetWrapper != 0) XML_EmitTargetFooter();
  if (hbaWrapper != 0) line("\t</HBA>");
  // No separate footer call follows here, unlike the reports that end with XML_EmitMainFooter.
  if (complete != 0) XML_EmitStatusMessage(0, nullptr, 0, 0, 1);
  return 0;
}

// An explicit list, not a range: types 13 and 14 are refused although 12 and 15 pass.
bool link_speed_chip(const SDMDevice* device) {
  const int code = CoreGetKXCType(device);
  return code == 10 || code == 11 || code == 12 || code == 15;
}

// Returns 0, 8 for a null device or 121 for a refused chip. The refusal applies only to the short
// form, and its message is written even when status is 0; the null device message needs status
// set.
int device_target_info(SDMDevice* device, int complete, int hbaWrapper, int targetWrapper, int status, int detail,
                       bool second) {
  if (complete != 0) XML_EmitMainHeader();
  // The closing tag is tested with the same flag, so a null device gets neither end of the HBA
  // element.
  const bool wrapped = hbaWrapper != 0 && device != nullptr;
  if (wrapped) XML_EmitHBAHeaderFooter(device, 1, 0);
  int result = 0;
  char message[256] = "";
  if (device == nullptr) {
    std::snprintf(message, sizeof message, "%s", kNoPorts);
    result = 8;
  } else if (detail == 0 && !link_speed_chip(device)) {
    // The precision in the first format stops the read at the end of the Model field, so the field
    // needs no terminator.
    char model[64] = "";
    if (second)
      display_model(device, model, sizeof model);
    else
      std::snprintf(model, sizeof model, "%.*s", static_cast<int>(sizeof device->DeviceNodeProperty.Model),
                    device->DeviceNodeProperty.Model);
    std::snprintf(message, sizeof message, "This feature is not supported on this HBA (Instance %d - %s)!",
                  static_cast<int>(device->DeviceNumber), model);
    // This path returns early, so it closes the HBA element itself before writing the message and
    // the footer.
    if (wrapped) line("\t</HBA>");
    XML_EmitStatusMessage(1, message, 0, 0, 0);
    if (complete != 0) XML_EmitMainFooter();
    return 121;
  } else {
    // Read once before the walk; it bounds both the targets printed and the driver indexes that
    // refresh_target tries.
    const std::uint32_t count = device->TargetList.count;
    std::uint32_t index = 0;
    // The position in the list serves as the driver index tried first, so index must advance with
    // every node.
    for (SDMTarget* t = device->TargetList.firstTarget; t != nullptr; t = t->next, ++index) {
      if (targetWrapper != 0) XML_EmitTargetHeader(t);
      // Should the list be longer than its count, the extra nodes get their wrappers but are
      // neither refreshed nor printed.
      if (index < count) {
        // Must precede single_target, which prints the bus number, target id and port id from the
        // property block replaced here.
        refresh_target(device, t, index, count);
        single_target(device, t, detail, second);
      }
      if (targetWrapper != 0) XML_EmitTargetFooter();
    }
  }
  if (wrapped) line("\t</HBA>");
  if (status != 0) XML_EmitStatusMessage(result != 0 ? 1 : 0, result != 0 ? message : nullptr, 0, 0, 0);
  if (complete != 0) XML_EmitMainFooter();
  return result;
}

// Prints the records as they stand, without asking the driver as device_target_info does, and puts
// no target wrappers around them.
int target_info(SDMDevice* device, int complete, int hbaWrapper, int detail, bool second) {
  if (device == nullptr) {
    // No header has been written on this path, so complete is passed on to the message call
    // instead.
    XML_EmitStatusMessage(1, kNoPorts, 0, complete, complete);
    return 8;
  }
  if (complete != 0) XML_EmitMainHeader();
  if (hbaWrapper != 0) XML_EmitHBAHeaderFooter(device, 1, 0);
  for (SDMTarget* t = device->TargetList.firstTarget; t != nullptr; t = t->next) single_target(device, t, detail, second);
  if (hbaWrapper != 0) line("\t</HBA>");
  if (complete != 0) XML_EmitMainFooter();
  return 0;
}

// Writes one LUN element across several lines. A null LUN writes nothing, so callers may already
// have opened their wrappers.
void only_this_lun(SDMLun* lun, bool second) {
  if (lun == nullptr) return;
  Line().markupf("\t<LUN ID=\"%d\"", lun->LunID).emit();
  const std::size_t size = lun->LunWWULNSize < kWwulnMax ? lun->LunWWULNSize : kWwulnMax;
  if (size != 0) {
    // Composed first: the pairs are the template's own markup.
    char pairs[kWwulnMax * 3 + 1] = "";
    // Each byte takes three places, two digits and a dash, except the last, which has no dash:
    // bytes 50 and 06 give "50-06". Each write starts on the previous terminator, and 32 bytes fit
    // the 97-character buffer.
    for (std::size_t i = 0; i < size; ++i)
      std::snprintf(pairs + i * 3, sizeof pairs - i * 3, i + 1 < size ? "%02X-" : "%02X", lun->WWULN[i]);
    Line().markup("\t\tWWULN=\"").markup(pairs).markup("\"").emit();
  } else {
    line("\t\tWWULN=\"Unknown\"");
  }
  text_attribute("Vendor", Field(lun->LunVendorID, sizeof lun->LunVendorID).text);
  text_attribute("Product", Field(lun->LunProductID, sizeof lun->LunProductID).text);
  text_attribute("Revision", Field(lun->LunRevision, sizeof lun->LunRevision).text);
  // The size is worked out only for a LUN that has a WWULN; without one it is reported as unknown,
  // whatever the capacity fields hold.
  if (lun->LunWWULNSize == 0) {
    line("\t\tSize= \"Unknown\"");
  } else {
    // READ CAPACITY names the last block: the count is one more.
    const auto mb =
        static_cast<std::uint32_t>(CoreCalcLunSize(lun->LunMaxLogicalBlockAddress + 1, lun->LunBytesPerBlock));
    // The switch is at 1000 but the divisor is 1024, so 999 prints as "999.00 MB", 1000 as "0.98
    // GB" and 2048 as "2.00 GB".
    if (mb < 1000)
      Line().markupf("\t\tSize=\"%.2f MB\"", static_cast<double>(mb)).emit();
    else
      Line().markupf("\t\tSize=\"%.2f GB\"", static_cast<double>(mb) / 1024.0).emit();
  }
  // The low five bits of the first INQUIRY byte are the device type; the upper three are the
  // qualifier and are masked off. A byte of 0x25 gives type 5.
  const char* type = getLUNTypeString(lun->LunInquiryHeader[0] & 0x1F);
  // Exactly one of the two endings closes the element: Type here, or OS_LUN_Name below for the
  // second format on other kernels.
  if (!second || isLinux24Kernel()) {
    Line().markup("\t\tType=\"").value(type).markup("\" />").emit();
    return;
  }
  text_attribute("Type", type);
  Line()
      .markup("\t\tOS_LUN_Name=\"")
      .value(lun->LunOSSDeviceName, sizeof lun->LunOSSDeviceName)
      .markup("\"/>")
      .emit();
}

// The wrapper is written even for a target with no LUNs.
void target_luns(SDMTarget* t, bool wrapper, bool second) {
  if (wrapper) XML_EmitTargetHeader(t);
  for (SDMLun* l = t->LunList.firstLun; l != nullptr; l = l->next) only_this_lun(l, second);
  if (wrapper) XML_EmitTargetFooter();
}

void device_luns(SDMDevice* d, bool second) {
  for (SDMTarget* t = d->TargetList.firstTarget; t != nullptr; t = t->next) target_luns(t, true, second);
}

// Which pointers are set decides the scope. Target with LUN comes first and works without a
// device; a device with a LUN but no target reports the whole device and ignores the LUN. A target
// or LUN alone returns 1 before anything is written.
int lun_info(SDMDevice* device, SDMTarget* target, SDMLun* lun, int complete, int hbaWrapper, int targetWrapper,
             bool second) {
  enum { All, Device, DeviceTarget, TargetLun } form;
  if (device == nullptr && target == nullptr && lun == nullptr)
    form = All;
  else if (target != nullptr && lun != nullptr)
    form = TargetLun;
  else if (device != nullptr && target != nullptr)
    form = DeviceTarget;
  else if (device != nullptr)
    form = Device;
  else
    return 1;
  if (complete != 0) XML_EmitMainHeader();
  switch (form) {
    case All:
      // Walks every device in the global list. Both wrappers are always written here, whatever the
      // arguments say, since they tell the devices and targets apart.
      for (SDMDevice* d = GetMyDeviceList()->firstDevice; d != nullptr; d = d->next) {
        XML_EmitHBAHeader(d);
        device_luns(d, second);
        XML_EmitHBAFooter(d);
      }
      break;
    case Device:
      if (hbaWrapper != 0) XML_EmitHBAHeader(device);
      // Target wrappers are always written in this form too; targetWrapper is not consulted.
      device_luns(device, second);
      if (hbaWrapper != 0) XML_EmitHBAFooter(device);
      break;
    case DeviceTarget:
      // Here hbaWrapper is not consulted, so the output has no HBA element.
      target_luns(target, targetWrapper != 0, second);
      break;
    case TargetLun: {
      const bool hba = hbaWrapper != 0 && device != nullptr;
      if (hba) XML_EmitHBAHeader(device);
      if (targetWrapper != 0) XML_EmitTargetHeader(target);
      only_this_lun(lun, second);
      if (targetWrapper != 0) XML_EmitTargetFooter();
      if (hba) XML_EmitHBAFooter(device);
      break;
    }
  }
  if (complete != 0) XML_EmitStatusMessage(0, nullptr, 0, 0, 1);
  return 0;
}

// Unlike lun_info it never picks a scope from the pointers: it writes at most the one LUN and
// always returns 0. With a null LUN only the requested wrappers appear.
int specific_lun(SDMDevice* device, SDMTarget* target, SDMLun* lun, int complete, int hbaWrapper,
                 int targetWrapper, bool second) {
  if (complete != 0) XML_EmitMainHeader();
  const bool hba = hbaWrapper != 0 && device != nullptr;
  if (hba) XML_EmitHBAHeader(device);
  if (targetWrapper != 0) XML_EmitTargetHeader(target);
  only_this_lun(lun, second);
  if (targetWrapper != 0) XML_EmitTargetFooter();
  if (hba) XML_EmitHBAFooter(device);
  if (complete != 0) XML_EmitStatusMessage(0, nullptr, 0, 0, 1);
  return 0;
}

}  // namespace

// The driver's current view of target i of the port, put into the record:
// the entry at the target's own index when it is the same port, else the
// entry with the target's port name, else none (the record stays).
void refresh_target(SDMDevice* device, SDMTarget* t, std::uint32_t index, std::uint32_t count) {
  const auto handle = static_cast<std::int32_t>(device->DeviceHandle);
  DISCTARGETPROPERTY p;
  // Cleared before each query, so nothing from an earlier entry can be left in the record.
  std::memset(&p, 0, sizeof p);
  // The index alone is not proof, as the driver's order may differ from the list's; the 8-byte
  // port name must match too.
  if (SDGetDiscTargetProperty(handle, 0, index, 0, &p) == SDMGT_NONE &&
      std::memcmp(p.PortWWN, t->DiscTargetProperty.PortWWN, 8) == 0) {
    // The whole property block is replaced; the other fields of the target, such as its flags and
    // INQUIRY text, are left alone.
    t->DiscTargetProperty = p;
    return;
  }
  // Runs only when the direct try failed, and stops at the first match. Failed queries are
  // skipped, so a gap in the driver's entries does not end the search. With count 4 and index 2 it
  // tries 0, 1 and 3.
  for (std::uint32_t i = 0; i < count; ++i) {
    if (i == index) continue;
    std::memset(&p, 0, sizeof p);
    if (SDGetDiscTargetProperty(handle, 0, i, 0, &p) != SDMGT_NONE) continue;
    if (std::memcmp(p.PortWWN, t->DiscTargetProperty.PortWWN, 8) != 0) continue;
    t->DiscTargetProperty = p;
    return;
  }
  TCLILogMessage(100, "XML_EmitDeviceTargetInfo: target %u not refreshed", index);
}

}  // namespace zvxml

extern "C" {

// The global switch is read on every call. Calling the XML_2_ function directly gives the second
// format whatever the switch says; the pairs below work the same way.
void XML_EmitPrintSingleTargetInfo(SDMDevice* device, SDMTarget* target, int detail) {
  if (bXmlOutPut2) return XML_2_EmitPrintSingleTargetInfo(device, target, detail);
  zvxml::single_target(device, target, detail, false);
}
void XML_2_EmitPrintSingleTargetInfo(SDMDevice* device, SDMTarget* target, int detail) {
  zvxml::single_target(device, target, detail, true);
}

int XML_EmitSingleTargetInfo(SDMDevice* device, SDMTarget* target, int complete, int hbaWrapper, int targetWrapper,
                             int detail) {
  if (bXmlOutPut2) return XML_2_EmitSingleTargetInfo(device, target, complete, hbaWrapper, targetWrapper, detail);
  return zvxml::single_target_info(device, target, complete, hbaWrapper, targetWrapper, detail, false);
}
int XML_2_EmitSingleTargetInfo(SDMDevice* device, SDMTarget* target, int complete, int hbaWrapper,
                               int targetWrapper, int detail) {
  return zvxml::single_target_info(device, target, complete, hbaWrapper, targetWrapper, detail, true);
}

// The unused argument is only handed on to the twin; neither format reads it.
int XML_EmitDeviceTargetInfo(SDMDevice* device, int unused, int complete, int hbaWrapper, int targetWrapper,
                             int status, int detail) {
  if (bXmlOutPut2)
    return XML_2_EmitDeviceTargetInfo(device, unused, complete, hbaWrapper, targetWrapper, status, detail);
  return zvxml::device_target_info(device, complete, hbaWrapper, targetWrapper, status, detail, false);
}
int XML_2_EmitDeviceTargetInfo(SDMDevice* device, int, int complete, int hbaWrapper, int targetWrapper, int status,
                               int detail) {
  return zvxml::device_target_info(device, complete, hbaWrapper, targetWrapper, status, detail, true);
}

// Neither unused argument affects the output, so asking for target wrappers here has no effect.
int XML_EmitTargetInfo(SDMDevice* device, int unused, int complete, int hbaWrapper, int unused2, int detail) {
  if (bXmlOutPut2) return XML_2_EmitTargetInfo(device, unused, complete, hbaWrapper, unused2, detail);
  return zvxml::target_info(device, complete, hbaWrapper, detail, false);
}
int XML_2_EmitTargetInfo(SDMDevice* device, int, int complete, int hbaWrapper, int, int detail) {
  return zvxml::target_info(device, complete, hbaWrapper, detail, true);
}

// Only the LUN is read; device and target merely complete the signature.
void XML_EmitOnlyThisLunInfo(SDMDevice* device, SDMTarget* target, SDMLun* lun) {
  if (bXmlOutPut2) return XML_2_EmitOnlyThisLunInfo(device, target, lun);
  zvxml::only_this_lun(lun, false);
}
void XML_2_EmitOnlyThisLunInfo(SDMDevice*, SDMTarget*, SDMLun* lun) { zvxml::only_this_lun(lun, true); }

int XML_EmitLunInfo(SDMDevice* device, SDMTarget* target, SDMLun* lun, int complete, int hbaWrapper,
                    int targetWrapper) {
  if (bXmlOutPut2) return XML_2_EmitLunInfo(device, target, lun, complete, hbaWrapper, targetWrapper);
  return zvxml::lun_info(device, target, lun, complete, hbaWrapper, targetWrapper, false);
}
int XML_2_EmitLunInfo(SDMDevice* device, SDMTarget* target, SDMLun* lun, int complete, int hbaWrapper,
                      int targetWrapper) {
  return zvxml::lun_info(device, target, lun, complete, hbaWrapper, targetWrapper, true);
}

int XML_EmitSpecificLunInfo(SDMDevice* device, SDMTarget* target, SDMLun* lun, int complete, int hbaWrapper,
                            int targetWrapper) {
  if (bXmlOutPut2) return XML_2_EmitSpecificLunInfo(device, target, lun, complete, hbaWrapper, targetWrapper);
  return zvxml::specific_lun(device, target, lun, complete, hbaWrapper, targetWrapper, false);
}
int XML_2_EmitSpecificLunInfo(SDMDevice* device, SDMTarget* target, SDMLun* lun, int complete, int hbaWrapper,
                              int targetWrapper) {
  return zvxml::specific_lun(device, target, lun, complete, hbaWrapper, targetWrapper, true);
}

}  // extern "C"
