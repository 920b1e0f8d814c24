/*
 * Prints the fabric elements in g_ptrIEList, either as labelled text or as XML, and turns numeric
 * fabric codes into words. PrintInterConnectElementList walks the list and hands each element to
 * PrintElement or XML_PrintElement, which choose an adapter or a switch printer; those go through
 * the element's ports and then the devices attached to each port. On the way the fabric data is
 * enriched: ports of this host from the adapter records, targets from the engine's target records,
 * and switches that have a management address by logging into them. The list must therefore be
 * built before printing, and printing a switch may involve a live query.
 */
#include "fabric/topology_print.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/corestruc.h"
#include "core/ossimpl.h"
#include "core/print.h"
#include "core/utils.h"
#include "core/utils_adapter.h"
#include "fabric/topology.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/list/adapterstatus.h"
#include "fcmodel/list/modelpred.h"
#include "targets/targetinfo.h"
#include "xml/xml.h"
#include "zv/secret.h"

namespace {

// The two 99s in these constants belong to different fields: kAdapterElement is compared with an
// element's Type, kInitiator with an attached device's DeviceType.
constexpr std::uint8_t kSwitch = 1, kHub = 2, kBridge = 3, kAdapterElement = 99;
// The same code that TopoPortTypeText spells as E_Port.
constexpr std::uint8_t kEPort = 0x84;
// A DeviceType that is neither of these two is printed as a plain target.
constexpr std::uint8_t kTape = 1, kInitiator = 99;
// Bytes 2 and 3 of the adapter maker's port names.
constexpr std::uint8_t kMakerOui[2] = {0x02, 0x5A};

// WWN_ARGS evaluates its argument eight times, so pass a plain array or pointer without side
// effects. The two macros go together: the format takes exactly the eight bytes the argument list
// supplies.
#define WWN_FMT "%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X"
#define WWN_ARGS(n) (n)[0], (n)[1], (n)[2], (n)[3], (n)[4], (n)[5], (n)[6], (n)[7]

// Every line is one console write of at most 256 characters.
void line(const char* format, ...) __attribute__((format(printf, 1, 2)));
// vsnprintf cuts the result to 255 characters plus the terminator, so a long value loses its tail,
// and with it whatever the format puts after the value. In XML that tail would include the closing
// quote, which is one more reason to send outside values through xml_attr.
void line(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  tcfxPrint(text);
}

// An XML line of markup with one value from outside (a switch, an adapter,
// a target) escaped between its two halves.
void xml_attr(const char* before, const char* value, std::size_t n, const char* after) {
  // Only the value goes through the escaping call. The two halves are written as markup, so they
  // must be literals from this code and not data.
  zvxml::Line l;
  l.markup(before).value(value, n).markup(after).emit();
}
// Needs a terminated value, as the LocalPort and TargetTexts fields are. Fixed fields that may
// fill their whole array go through the overload with a length, measured by strnlen.
void xml_attr(const char* before, const char* value, const char* after) {
  xml_attr(before, value, std::strlen(value), after);
}

// The result serves both as displayed text and as an XML tag name in xml_switch, so each name must
// stay a valid tag without spaces.
const char* type_name(std::uint8_t type) {
  switch (type) {
    case kSwitch: return "Switch";
    case kHub: return "Hub";
    case kBridge: return "Bridge";
    default: return "HBA";
  }
}

// A fixed field that may lack its terminator, as a string.
template <std::size_t N>
void fixed(char* out, const char (&field)[N]) {
  // Up to N characters are copied and one terminator added, so out needs room for N + 1 bytes. An
  // 8-byte field without a terminator, for example, fills 9 bytes.
  std::size_t n = strnlen(field, N);
  std::memcpy(out, field, n);
  out[n] = '\0';
}

// What the host knows of one of its own ports.
struct LocalPort {
  std::uint8_t node[8];
  std::uint8_t port[8];
  char vendor[81];
  char model[40];
  char serial[64];
  char alias[256];
  char port_alias[256];
  char driver[64];
  char firmware[64];
  char host[256];
  int devices;
};

// Looks a port name up among the adapters this host manages and gathers their texts into out. On
// false, out has not been touched, so callers must not read it; on true, every field is set or
// still zero from the memset.
bool find_local(const std::uint8_t* wwpn, LocalPort& out) {
  SDMDevice* d = FindSDMAPIAdapterByWWPN(wwpn);
  if (d == nullptr) return false;
  std::memset(&out, 0, sizeof out);
  const DEVICENODEPROPERTY& node = d->DeviceNodeProperty;
  std::memcpy(out.node, node.WWN, 8);
  std::memcpy(out.port, d->DevicePortProperty.WWN, 8);
  fixed(out.vendor, node.Manufacturer);
  // Scratch space for three fields in turn: each is first terminated here, because the cleaning
  // helpers receive a plain pointer and cannot know the field's size.
  char raw[64];
  fixed(raw, node.Model);
  StripEndWhiteSpace(raw, out.model);
  // Adds the suffix just once: a model that already contains it is left alone. The strncat limit
  // keeps one byte for the terminator, so with 39 characters in the 40-byte field the limit is 40
  // - 39 - 1 = 0 and nothing is appended.
  if (isSUNHBA(d) && std::strstr(out.model, "-S") == nullptr)
    std::strncat(out.model, "-S", sizeof out.model - std::strlen(out.model) - 1);
  GetAdapterSerialNo(d, out.serial);
  // The alias read answers the alias's length, or 1 with the buffer left as
  // it was when the alias file cannot be read: the zeroed buffer is no alias.
  GetAdapterAlias(d, out.alias, 0);
  // The last argument selects which alias is read: 0 for the adapter's, 1 for the port's.
  GetAdapterAlias(d, out.port_alias, 1);
  fixed(raw, node.DriverVersion);
  CleanStr(raw, out.driver);
  fixed(raw, node.FirmwareVersion);
  CleanStr(raw, out.firmware);
  // With no host name available, the host stays the empty string left by the memset.
  if (const char* h = OSSGetHostName(); h != nullptr) std::snprintf(out.host, sizeof out.host, "%s", h);
  out.devices = static_cast<int>(d->TargetList.count);
  return true;
}

// The inquiry texts of an attached target: the engine's record when it has
// one, else what the fabric reported.
struct TargetTexts {
  char vendor[9];
  char product[17];
  char revision[5];
  char serial[65];
};

// The lookup uses node name and port name together. The whole set of texts comes from one source,
// so values of the engine and of the fabric are not mixed for one target.
TargetTexts target_texts(const AttachedPortDevice& dev) {
  TargetTexts t{};
  if (SDMTarget* target = FindTarget(dev.NodeName, dev.PortName); target != nullptr) {
    fixed(t.vendor, target->TargetVendorID);
    fixed(t.product, target->TargetProductID);
    fixed(t.revision, target->TargetRevision);
    // The serial length comes from the device: never past the field.
    std::size_t n = target->SerialSize < sizeof target->SerialNumber ? target->SerialSize : sizeof target->SerialNumber;
    std::memcpy(t.serial, target->SerialNumber, n);
    t.serial[n] = '\0';
  } else {
    fixed(t.vendor, dev.VendorId);
    fixed(t.product, dev.ProductId);
    fixed(t.revision, dev.ProductRevision);
    fixed(t.serial, dev.SerialNumber);
  }
  return t;
}

// Names an initiator-class device that find_local did not recognise, judging by the switch port
// first and the device's name second. Behind a port of type 0x84 the answer is "ISL" whatever the
// name is. Otherwise a port name such as 10-00-02-5A-... has the maker's bytes at index 2 and 3
// and gives "Initiator"; other names give "Target".
const char* unknown_initiator_kind(const InterConnectPort& port, const AttachedPortDevice& dev) {
  if (port.PortType == kEPort) return "ISL";
  if (dev.PortName[2] == kMakerOui[0] && dev.PortName[3] == kMakerOui[1]) return "Initiator";
  return "Target";
}

// The switch read with the topology login; null when the login record
// cannot be had or nothing came back. The caller frees the result.
SwitchInfoResult* read_switch(const char* ip, bool& no_memory) {
  // The command record is larger than a kilobyte and carries a password, so it lives on the heap
  // only for the length of this call and is wiped before it is released.
  auto* command = static_cast<SwitchCommandInfo*>(CoreZMalloc(sizeof(SwitchCommandInfo)));
  no_memory = command == nullptr;
  if (command == nullptr) return nullptr;
  std::snprintf(command->IPAddress, sizeof command->IPAddress, "%s", ip);
  std::snprintf(command->UserName, sizeof command->UserName, "admin");
  CoreGetSwitchLogin(nullptr, 0, command->Password, sizeof command->Password);
  // GetSwitchAttributes answers the address of the global result pointer. Taking the pointer out
  // and then clearing the global moves ownership to the caller; without the clearing, the global
  // would keep pointing at memory the caller frees.
  SwitchInfoResult* r = *GetSwitchAttributes(nullptr, command);
  g_ptrSwitchGetAttributesResult = nullptr;
  // Must come before the free, while the memory still belongs to this function, so that the
  // password does not linger in the heap.
  zv::wipe(command, sizeof *command);
  std::free(command);
  return r;
}

// ---------------------------------------------------------------- text form

void print_local_lines(const LocalPort& l, const char* indent) {
  // The padding keeps the colons aligned in both uses. Labels are 23 characters wide: indented by
  // a tab they match the other attached-port lines, and with an empty indent two spaces are added
  // to reach the 25 columns of the adapter lines, such as "World Wide Node Name     : ".
  line("%sVendor Id              %s: %s", indent, *indent ? "" : "  ", l.vendor);
  line("%sHBA Model              %s: %s", indent, *indent ? "" : "  ", l.model);
  line("%sHBA Serial Number      %s: %s", indent, *indent ? "" : "  ", l.serial);
  line("%sHBA Alias              %s: %s", indent, *indent ? "" : "  ", l.alias);
  line("%sPort Alias             %s: %s", indent, *indent ? "" : "  ", l.port_alias);
  line("%sDriver Version         %s: %s", indent, *indent ? "" : "  ", l.driver);
  line("%sFirmware Version       %s: %s", indent, *indent ? "" : "  ", l.firmware);
  line("%sTotal Number of Devices%s: %d", indent, *indent ? "" : "  ", l.devices);
  line("%sHost                   %s: %s", indent, *indent ? "" : "  ", l.host);
}

// Targets and tapes are finished in the first branch; the rest deals with initiators, for which a
// local adapter is looked up. in_adapter tells whether the port belongs to an adapter element or
// to a switch, which changes the wording for an initiator this host does not know.
void print_device(InterConnectPort& port, AttachedPortDevice& dev, bool in_adapter) {
  if (dev.DeviceType != kInitiator) {
    line("\tTarget/Initiator       : %s", dev.DeviceType == kTape ? "Tape" : "Target");
    line("\tNode Name              : " WWN_FMT, WWN_ARGS(dev.NodeName));
    line("\tPort Name              : " WWN_FMT, WWN_ARGS(dev.PortName));
    const TargetTexts t = target_texts(dev);
    line("\tVendor Id              : %s", t.vendor);
    line("\tProduct Id             : %s", t.product);
    line("\tProduct Revision       : %s", t.revision);
    line("\tProduct Serial Number  : %s\n", t.serial);
    return;
  }
  LocalPort l;
  // From here on, l may be read only when found is true.
  const bool found = find_local(dev.PortName, l);
  if (in_adapter) {
    line("\tTarget/Initiator       : Initiator");
  } else {
    line("\tTarget/Initiator       : %s", found ? "Initiator" : unknown_initiator_kind(port, dev));
  }
  if (!found) {
    line("\tPort Name              : " WWN_FMT, WWN_ARGS(dev.PortName));
    line("\tHost                   : %s", in_adapter ? "External Host" : "Data Unvailable");
    return;
  }
  // This writes the adapter's node name into the topology record itself, not into a copy. The
  // sub-records are shared with g_topoArray, so the change remains visible there after printing.
  std::memcpy(dev.NodeName, l.node, 8);
  line("\tNode Name              : " WWN_FMT, WWN_ARGS(dev.NodeName));
  line("\tPort Name              : " WWN_FMT, WWN_ARGS(dev.PortName));
  print_local_lines(l, "\t");
}

void print_devices(InterConnectPort& port, bool in_adapter) {
  // Returning before the heading keeps a port with nothing attached from showing an empty section.
  if (port.AttachedPortList == nullptr) return;
  line("  ========================");
  line("  =  Attached Port       =");
  line("  ========================");
  for (AttachedPortDevice* d = port.AttachedPortList; d != nullptr; d = d->next) print_device(port, *d, in_adapter);
}

void print_banner() {
  line("=================================");
  line("= InterConnect Element          =");
  line("=================================");
}

// Handles switches, hubs and bridges alike. What the fabric reported is printed in any case; the
// model, names and firmware need a management address and a successful read_switch, and are left
// out otherwise.
void print_switch(InterConnectElement& e) {
  print_banner();
  line("Type                     : %s", type_name(e.Type));
  line("World Wide Name          : " WWN_FMT, WWN_ARGS(e.Name));
  line("Domain ID                : %d (0x%x)", e.DomainID, e.DomainID);
  line("Management ID            : %d", e.ManagementID);
  if (e.MgmtAddressList != nullptr) {
    // Starts as an empty string so that it can be printed and passed on even if GetSwitchIP writes
    // nothing.
    char ip[256] = "";
    GetSwitchIP(&e, ip);
    line("IP Address               : %s", ip);
    bool no_memory = false;
    if (SwitchInfoResult* r = read_switch(ip, no_memory); r != nullptr) {
      // The precision from strnlen bounds the read to the field, since these 256-byte arrays may
      // come back without a terminator.
      line("Model                    : %.*s", static_cast<int>(strnlen(r->Model, sizeof r->Model)), r->Model);
      line("Symbolic Name            : %.*s", static_cast<int>(strnlen(r->SymbolicName, sizeof r->SymbolicName)),
           r->SymbolicName);
      line("Serial Number            : %.*s", static_cast<int>(strnlen(r->SerialNo, sizeof r->SerialNo)), r->SerialNo);
      line("MAC Address              : %.*s", static_cast<int>(strnlen(r->MacAddress, sizeof r->MacAddress)),
           r->MacAddress);
      line("Firmware Version         : %.*s",
           static_cast<int>(strnlen(r->FirmwareImageVersion, sizeof r->FirmwareImageVersion)), r->FirmwareImageVersion);
      line("Port Count               : %d", static_cast<int>(e.PortCount));
      // read_switch gave up the result, so each successful read has to be freed here once.
      std::free(r);
    }
  }
  line("Beacon Status            : %s", TopoBeaconText(e.BeaconState));
  line("=============================");
  line("= Port Information        =");
  line("=============================");
  for (InterConnectPort* p = e.PortList; p != nullptr; p = p->next) {
    line("=============================");
    line("Physical Port Number     : %d", static_cast<int>(p->PhysicalPortNumber));
    line("=============================");
    line("  Port Name              : " WWN_FMT, WWN_ARGS(p->PortName));
    line("  Port state             : %s", TopoPortStateText(p->PortState));
    line("  Port Type              : %s", TopoPortTypeText(p->PortType));
    line("  TX Port Type           : %s", TopoTxTypeText(p->TxType));
    line("  Port Module Type       : %s", TopoModuleTypeText(p->ModuleType));
    print_devices(*p, false);
  }
}

// Prints one block per port, so the element's port count and beacon state repeat for each port. A
// port that find_local knows gets the full adapter details; for others only the names and serial
// number held in the fabric picture are shown.
void print_adapter(InterConnectElement& e) {
  print_banner();
  line("Type                     : HBA");
  for (InterConnectPort* p = e.PortList; p != nullptr; p = p->next) {
    LocalPort l;
    if (find_local(p->PortName, l)) {
      line("World Wide Node Name     : " WWN_FMT, WWN_ARGS(l.node));
      line("World Wide Port Name     : " WWN_FMT, WWN_ARGS(l.port));
      print_local_lines(l, "");
    } else {
      line("World Wide Node Name     : " WWN_FMT, WWN_ARGS(p->NodeName));
      line("World Wide Port Name     : " WWN_FMT, WWN_ARGS(p->PortName));
      line("Serial Number            : %.*s", static_cast<int>(strnlen(e.SerialNumber, sizeof e.SerialNumber)),
           e.SerialNumber);
    }
    line("Number of Port           : %d", static_cast<int>(e.PortCount));
    switch (e.BeaconState) {
      case 0: line("Beacon status            : Off"); break;
      case 1: line("Beacon status            : On"); break;
      case 100: line("Beacon status            : Unsupported"); break;
      default: line("Beacon status           : Unknown"); break;
    }
    line("Port Type                : %s", TopoHbaPortTypeText(p->PortType));
    line("Port State               : %s", TopoHbaPortStateText(p->PortState));
    print_devices(*p, true);
  }
}

// ----------------------------------------------------------------- XML form

void xml_local_attrs(const LocalPort& l) {
  // Writes attributes only and leaves the tag open: the caller must have started an element before
  // and must close it afterwards, which it does at a different attribute depending on the place.
  xml_attr("\tVendorId=\"", l.vendor, "\"");
  xml_attr("\tModel=\"", l.model, "\"");
  xml_attr("\tSerialNumber=\"", l.serial, "\"");
  // An unset alias still yields its attribute, with an empty value, so local ports carry the same
  // set of attributes.
  if (l.alias[0] == '\0')
    line("\tAlias=\"\"");
  else
    xml_attr("\tAlias=\"", l.alias, "\"");
  if (l.port_alias[0] == '\0')
    line("\tPortAlias=\"\"");
  else
    xml_attr("\tPortAlias=\"", l.port_alias, "\"");
  xml_attr("\tDriverVersion=\"", l.driver, "\"");
  xml_attr("\tFirmwareVersion=\"", l.firmware, "\"");
}

// Each path writes an AttachedPort wrapper holding one self-closing child, whose attributes are
// spread over several lines. The "/>" sits on the last attribute, so a new attribute must go
// before that line. The choice between target, local initiator and unknown initiator follows
// print_device.
void xml_device(InterConnectPort& port, AttachedPortDevice& dev, bool in_adapter) {
  if (dev.DeviceType != kInitiator) {
    const char* kind = dev.DeviceType == kTape ? "Tape" : "Target";
    line("\t<AttachedPort Type=\"%s\">", kind);
    line("\t<%s NodeName=\"" WWN_FMT "\"", kind, WWN_ARGS(dev.NodeName));
    line("\tPortName=\"" WWN_FMT "\"", WWN_ARGS(dev.PortName));
    const TargetTexts t = target_texts(dev);
    xml_attr("\tVendorId=\"", t.vendor, "\"");
    xml_attr("\tProductId=\"", t.product, "\"");
    xml_attr("\tProductRevision=\"", t.revision, "\"");
    xml_attr("\tProductSerialNumber=\"", t.serial, "\"/>");
    line("\t</AttachedPort>");
    return;
  }
  LocalPort l;
  const bool found = find_local(dev.PortName, l);
  if (in_adapter) {
    line("\t<AttachedPort Type=\"Initiator\">");
    if (!found) {
      line("\t<HBA PortName=\"" WWN_FMT "\"", WWN_ARGS(dev.PortName));
      line("\tHost=\"External Host\"/>");
      line("</AttachedPort>");
      return;
    }
    // As in the text form, the node name is stored back into the shared topology record before it
    // is printed.
    std::memcpy(dev.NodeName, l.node, 8);
    line("\t<HBA NodeName=\"" WWN_FMT "\"", WWN_ARGS(dev.NodeName));
    line("\tPortName=\"" WWN_FMT "\"", WWN_ARGS(dev.PortName));
    xml_local_attrs(l);
    xml_attr("\tHost=\"", l.host, "\"/>");
    line("</AttachedPort>");
    return;
  }
  // Only switch ports get this far, because the adapter case has returned in both of its branches.
  if (!found) {
    line("\t<AttachedPort Type=\"%s\">", unknown_initiator_kind(port, dev));
    line("\t<HBA PortName=\"" WWN_FMT "\"", WWN_ARGS(dev.PortName));
    line("\tHost=\"DataUnavailable\"/>");
    line("\t</AttachedPort>");
    return;
  }
  line("\t<AttachedPort Type=\"Initiator\">");
  std::memcpy(dev.NodeName, l.node, 8);
  line("\t<HBA NodeName=\"" WWN_FMT "\"", WWN_ARGS(dev.NodeName));
  line("\tPortName=\"" WWN_FMT "\"", WWN_ARGS(dev.PortName));
  xml_local_attrs(l);
  line("\tTotalNumberOfDevices=\"%d\"", l.devices);
  xml_attr("\tHost=\"", l.host, "\"/>");
  line("\t</AttachedPort>");
}

// The tag opened with the WWPN stays open until BeaconStatus closes it. The attributes between
// them that depend on an address or a switch read can drop out without breaking the markup. The
// ports follow in an element of their own, beside the closed tag and not inside it.
void xml_switch(InterConnectElement& e) {
  const char* kind = type_name(e.Type);
  line("<InterConnectElement Type=\"%s\">", kind);
  line("<%s WWPN=\"" WWN_FMT "\"", kind, WWN_ARGS(e.Name));
  line("DomainID=\"%d (0x%x)\"", e.DomainID, e.DomainID);
  line("ManagementID=\"%d\"", e.ManagementID);
  if (e.MgmtAddressList != nullptr) {
    char ip[256] = "";
    GetSwitchIP(&e, ip);
    xml_attr("IPAddress=\"", ip, "\"");
    bool no_memory = false;
    if (SwitchInfoResult* r = read_switch(ip, no_memory); r != nullptr) {
      // The length is measured within the field, because the overload without a length would run
      // strlen past an unterminated array.
      xml_attr("Model=\"", r->Model, strnlen(r->Model, sizeof r->Model), "\"");
      xml_attr("SymbolicName=\"", r->SymbolicName, strnlen(r->SymbolicName, sizeof r->SymbolicName), "\"");
      xml_attr("SerialNumber=\"", r->SerialNo, strnlen(r->SerialNo, sizeof r->SerialNo), "\"");
      xml_attr("MACAddress=\"", r->MacAddress, strnlen(r->MacAddress, sizeof r->MacAddress), "\"");
      xml_attr("FirmwareVersion=\"", r->FirmwareImageVersion,
               strnlen(r->FirmwareImageVersion, sizeof r->FirmwareImageVersion), "\"");
      std::free(r);
    }
  }
  line("PortCount=\"%d\"", static_cast<int>(e.PortCount));
  line("BeaconStatus=\"%s\"/>", TopoBeaconText(e.BeaconState));
  line("\t<PhysicalPortInformation>");
  for (InterConnectPort* p = e.PortList; p != nullptr; p = p->next) {
    line("\t<PhysicalPort Number=\"%d\">", static_cast<int>(p->PhysicalPortNumber));
    line("\t<Port WWPN=\"" WWN_FMT "\"", WWN_ARGS(p->PortName));
    line("\tState=\"%s\"", TopoPortStateText(p->PortState));
    line("\tType=\"%s\"", TopoPortTypeText(p->PortType));
    line("\tTXPortType=\"%s\"", TopoTxTypeText(p->TxType));
    line("\tModuleType=\"%s\"/>", TopoModuleTypeText(p->ModuleType));
    for (AttachedPortDevice* d = p->AttachedPortList; d != nullptr; d = d->next) xml_device(*p, *d, false);
    line("\t</PhysicalPort>");
  }
  line("\t</PhysicalPortInformation>");
  line("\t</InterConnectElement>");
}

// Both branches open an HBA tag and leave it open; the shared lines below add the last attributes
// and close it with PortState. Attached devices come after that, as siblings of the HBA tag inside
// the same InterConnectElement.
void xml_adapter(InterConnectElement& e) {
  line("<InterConnectElement Type=\"HBA\">");
  for (InterConnectPort* p = e.PortList; p != nullptr; p = p->next) {
    LocalPort l;
    if (find_local(p->PortName, l)) {
      line("\t<HBA WWNN=\"" WWN_FMT "\"", WWN_ARGS(l.node));
      line("\tWWPN=\"" WWN_FMT "\"", WWN_ARGS(l.port));
      xml_local_attrs(l);
      xml_attr("\tHost=\"", l.host, "\"");
      line("\tTotalNumberOfDevices=\"%d\"", l.devices);
    } else {
      line("<HBA WWNN=\"" WWN_FMT "\"", WWN_ARGS(p->NodeName));
      line("WWPN=\"" WWN_FMT "\"", WWN_ARGS(p->PortName));
      xml_attr("SerialNumber=\"", e.SerialNumber, strnlen(e.SerialNumber, sizeof e.SerialNumber), "\"");
    }
    line("NumberofPort=\"%d\"", static_cast<int>(e.PortCount));
    line("BeaconStatus=\"%s\"", TopoBeaconText(e.BeaconState));
    line("PortType=\"%s\"", TopoHbaPortTypeText(p->PortType));
    line("PortState=\"%s\"/>", TopoHbaPortStateText(p->PortState));
    for (AttachedPortDevice* d = p->AttachedPortList; d != nullptr; d = d->next) xml_device(*p, *d, true);
  }
  line("\t</InterConnectElement>");
}

// Accepts null and answers false for it. Elements of other types are skipped silently by both
// printers, so type_name's default is not reached for an unknown element type.
bool printable(const InterConnectElement* e) {
  return e != nullptr &&
         (e->Type == kSwitch || e->Type == kHub || e->Type == kBridge || e->Type == kAdapterElement);
}

}  // namespace

extern "C" {

// Codes count from 0 here, unlike the module type and adapter port state tables, which start at 1.
// The argument is unsigned, so a negative value becomes a large one and falls into the reserved
// text instead of indexing the table.
const char* TopoPortStateText(unsigned code) {
  static const char* const kText[] = {"Unknown", "Online", "Offline", "Testing", "Fault"};
  return code < 5 ? kText[code] : "Vendor specific/Reserved state";
}

// Port types as switches report them. Adapter ports use the different numbering of
// TopoHbaPortTypeText: an N_Port is 1 here and 5 there, so the two functions are not
// interchangeable.
const char* TopoPortTypeText(unsigned code) {
  switch (code) {
    case 0: return "Unknown";
    case 1: return "N_Port";
    case 2: return "NL_Port";
    case 3: return "F_NL Port";
    case 0x7F: return "NX_Port";
    case 0x81: return "F_Port";
    case 0x82: return "FL_Port";
    case 0x84: return "E_Port";
    case 0x85: return "B_Port";
    default: return "Vendor Specific/Reserved Port Type.";
  }
}

const char* TopoTxTypeText(unsigned code) {
  switch (code) {
    case 1: return "Unknown";
    case 2: return "Long wave laser - LL (1550nm)";
    case 3: return "Short wave laser - SN (850nm)";
    case 4: return "Long wave laser Cost reduced - LC (1310nm)";
    case 5: return "Electrical - EL";
    default: return "Reserved TX Port Type";
  }
}

const char* TopoModuleTypeText(unsigned code) {
  static const char* const kText[] = {"Unknown",  "Other", "GBIC", "Embedded", "GLM", "GBIC with serial number",
                                      "GBIC without serial number", "SFP", "SFP without serial number"};
  // Codes start at 1, so 1 reads kText[0] and 9 reads kText[8], the last entry. 0 is tested out
  // first, since subtracting 1 from an unsigned 0 would give a huge index. A new entry needs the
  // upper bound raised too.
  return code >= 1 && code <= 9 ? kText[code - 1] : "Reserved Module Type";
}

const char* TopoHbaPortTypeText(unsigned code) {
  switch (code) {
    case 2: return "Other";
    case 3: return "Not Present";
    case 5: return "N_Port";
    case 6: return "NL_Port";
    case 7: return "FL_Port";
    case 8: return "F_Port";
    case 9: return "E_Port";
    case 10: return "G_Port";
    case 20: return "L_Port";
    case 21: return "PTP";
    default: return "Unknown";
  }
}

const char* TopoHbaPortStateText(unsigned code) {
  static const char* const kText[] = {"Unknown",     "Online",   "Offline", "ByPassed",
                                      "Diagnostics", "LinkDown", "Error",   "Loopback"};
  // The same 1-based lookup over eight entries: 2 gives kText[1], "Online". Here 0 and codes above
  // 8 share the text of code 1.
  return code >= 1 && code <= 8 ? kText[code - 1] : "Unknown";
}

const char* TopoBeaconText(int state) {
  switch (state) {
    case 0: return "Off";
    case 1: return "On";
    case 100: return "Unsupported";
    default: return "Unknown";
  }
}

// Takes a non-const element because printing may fill in node names of attached devices.
void PrintElement(InterConnectElement* element) {
  if (!printable(element)) return;
  if (element->Type == kAdapterElement)
    print_adapter(*element);
  else
    print_switch(*element);
}

// A nonzero wrap makes the element a complete document with header and closing status; 0 is for a
// caller that writes those itself. With wrap set, the header and status appear even when the
// element is null or of a type that is not printed.
void XML_PrintElement(InterConnectElement* element, int wrap) {
  if (wrap) XML_EmitMainHeader();
  if (printable(element)) {
    if (element->Type == kAdapterElement)
      xml_adapter(*element);
    else
      xml_switch(*element);
  }
  if (wrap) XML_EmitStatusMessage(0, nullptr, 0, 0, 1);
}

// Modes 1 and 2 give XML, other values give text. An empty list prints nothing as text, but still
// a header and status as XML.
void PrintInterConnectElementList(int mode) {
  if (mode == 1 || mode == 2) {
    // Set before the header so that the whole document is written under the flag. It is not reset
    // here, so it stays set for later output.
    if (mode == 2) bXmlOutPut2 = 1;
    XML_EmitMainHeader();
    // wrap is 0 so that the elements share the single header above and the single status below.
    for (InterConnectElement* e = g_ptrIEList; e != nullptr; e = e->next) XML_PrintElement(e, 0);
    XML_EmitStatusMessage(0, nullptr, 0, 0, 1);
    return;
  }
  for (InterConnectElement* e = g_ptrIEList; e != nullptr; e = e->next) PrintElement(e);
}

}  // extern "C"
