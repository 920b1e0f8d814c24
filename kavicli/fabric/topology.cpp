/*
 * Turns the scanned fabric picture into flat lists for display, and reads or changes single
 * switches through the switch operations. The list builders walk the slots of g_topoArray and
 * append shallow copies to global lists, which are printed or counted and then freed apart from
 * the scanned elements they came from. Switch reads go through GetSwitchAttributes, which leaves
 * its result in a global cell that the caller must empty and free. Results go out as XML or as
 * text lines depending on bXmlOutPut, and local copies of passwords are wiped once the switch call
 * returns.
 */
#include "fabric/topology.h"

#include <strings.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/corelog.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/ossimpl.h"
#include "core/print.h"
#include "core/utils.h"
#include "core/utils_adapter.h"
#include "fabric/capabilities.h"
#include "fabric/topology_print.h"
#include "fcmodel/engine/devicelist.h"
#include "xml/xml.h"
#include "zv/secret.h"

extern "C" {
// Owns its nodes but not the port and management address lists they point to. ShowHostTopology
// fills it, prints it and empties it within one call, so the next call starts from an empty list.
InterConnectElement* g_ptrIEList = nullptr;
// Same kind of shallow copies as g_ptrIEList, limited to switches, hubs and bridges. It keeps its
// entries until FreeInterConnectElementSwitchList is called.
InterConnectElement* g_ptrIESwitchList = nullptr;
// Points to a heap cell holding the list head. CleanupTopology frees the cell as well as the
// elements, so it must not point to a static or stack variable.
InterConnectElement** g_ptrTopologyList = nullptr;
// Holds a result only between GetSwitchAttributes and its caller. The callers here take the
// pointer and set this back to null, since the next read overwrites it without looking at the old
// value.
SwitchInfoResult* g_ptrSwitchGetAttributesResult = nullptr;
// Names that GetConnectedSwitch leaves out of its output. Entries are matched there by Name alone.
LocalElementEntry* g_interConnectElementList = nullptr;
}

namespace {

constexpr int kDebug = 100;
// The views read the first 32 adapters of the fabric picture.
constexpr int kViewSlots = 32;
// Values of InterConnectElement::Type. kAdapterElement is assigned here to copies whose port name
// carries the maker's bytes, and it stays outside the switch-like group.
constexpr std::uint8_t kSwitch = 1, kHub = 2, kBridge = 3, kAdapterElement = 99;
// The first two bytes of the adapter maker's organisationally unique
// identifier, as bytes 2 and 3 of its port names carry them.
constexpr std::uint8_t kMakerOui[2] = {0x02, 0x5A};
constexpr int kNoInformation = 531;
constexpr int kAddressNotChanged = 532;
constexpr int kTopologyDisabled = 136;
// Status put into the XML error element. It is separate from what the functions return: a failed
// switch read reports 1 in XML but returns 531 to the caller.
constexpr int kXmlError = 1;

// Decides how an element is treated: a switch-like element keeps its own name and is listed once,
// while anything else is renamed from its ports and appended without a duplicate check.
bool is_switch_like(const InterConnectElement& e) { return e.Type == kSwitch || e.Type == kHub || e.Type == kBridge; }

void print_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
void print_line(const char* format, ...) {
  // The line is formatted into a fixed buffer, so anything past 1023 characters is cut. The format
  // attribute on the declaration lets the compiler check arguments against the format.
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  tcfxPrint(text);
}

// A status: an XML status element when XML output is on, else a line.
void report(int status, const char* message) {
  if (bXmlOutPut)
    XML_EmitStatusMessage(status, message, 0, 1, 1);
  else
    tcfxPrint(message);
}

void log_wwn(const char* what, const std::uint8_t* n) {
  CoreLogMessage(kDebug, "%s %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X", what, n[0], n[1], n[2], n[3], n[4], n[5], n[6],
                 n[7]);
}

// Appends at the tail, so the copies keep the order of the scan. Returns nullptr and leaves the
// list as it was when no memory is available.
InterConnectElement* append_copy(InterConnectElement*& head, const InterConnectElement& element) {
  auto* node = static_cast<InterConnectElement*>(CoreZMalloc(sizeof(InterConnectElement)));
  if (node == nullptr) return nullptr;
  *node = element;
  // The struct assignment also copied the source's next pointer, which leads into the scanned
  // list. Without this reset the new tail would pull the rest of that list in, and free_copies
  // would free nodes it does not own. PortList and MgmtAddressList stay shared on purpose of this
  // shallow copy.
  node->next = nullptr;
  InterConnectElement** at = &head;
  while (*at != nullptr) at = &(*at)->next;
  *at = node;
  return node;
}

// Frees the nodes alone. The port and management lists belong to the scanned elements and are
// released by CleanupTopologyList; freeing them here as well would free them twice.
void free_copies(InterConnectElement*& head) {
  while (head != nullptr) {
    InterConnectElement* next = head->next;
    log_wwn("Freeing element", head->Name);
    std::free(head);
    head = next;
  }
}

// Texts for the status of a failed switch read. Codes without a case of their own, such as
// SWITCH_CONNECT_FAILED (1), get the default text.
const char* error_text(int status) {
  switch (status) {
    case 6: return "Error: Supplied IP address is unusable !";
    case 7: return "Error: Value is not a valid WWN!";
    case 8: return "Error: Login values rejected by switch !";
    case 9: return "Error: No device found at this wwn!";
    case 10: return "Error: Supplied Connection Data is invalid!";
    case 11: return "Error: Timeout waiting for response from switch!";
    case 12: return "Error: Response from switch is garbled!";
    case 13: return "Error: Unable to open connection with switch!";
    case 14: return "Error: An existing connection is no longer valid!";
    default: return "Error: Unable to open TCP connection (Sockets error)!";
  }
}

template <std::size_t N>
void put_text(char (&field)[N], const char* text) {
  // Clearing the whole field first and copying at most N - 1 bytes guarantees a terminator: a
  // 16-byte field takes up to 15 characters. A null text leaves the field empty. The text must not
  // lie inside the field itself, because it would be erased before the copy.
  std::memset(field, 0, N);
  if (text != nullptr) std::memcpy(field, text, strnlen(text, N - 1));
}

// Returns the login by value with the password in it, so each caller has to wipe its own copy
// after the switch call.
SwitchLoginInfo login_of(const char* ip, const char* user, const char* password) {
  SwitchLoginInfo login;
  std::memset(&login, 0, sizeof login);
  put_text(login.IPAddress, ip);
  put_text(login.UserName, user);
  put_text(login.Password, password);
  return login;
}

// Copies field by field because the two structs are separate types. The sizes come from the
// destination, so a result field must not be made larger than its SwitchInfo counterpart, or the
// copy would read past it. Status and Message are left to GetSwitchAttributes.
void copy_info(const SwitchInfo& i, SwitchInfoResult& r) {
  std::memcpy(r.Model, i.Model, sizeof r.Model);
  std::memcpy(r.Name, i.Name, sizeof r.Name);
  r.SwitchState = i.SwitchState;
  r.DomainID = i.DomainID;
  std::memcpy(r.IPAddress, i.IPAddress, sizeof r.IPAddress);
  std::memcpy(r.ManagementID, i.ManagementID, sizeof r.ManagementID);
  std::memcpy(r.FirmwareImageVersion, i.FirmwareImageVersion, sizeof r.FirmwareImageVersion);
  std::memcpy(r.MacAddress, i.MacAddress, sizeof r.MacAddress);
  std::memcpy(r.SerialNo, i.SerialNo, sizeof r.SerialNo);
  r.PrincipalSwitch = i.PrincipalSwitch;
  r.FirmwareImageCode = i.FirmwareImageCode;
  std::memcpy(r.PendingImageVersion, i.PendingImageVersion, sizeof r.PendingImageVersion);
  r.PortCount = i.PortCount;
  r.AsicCount = i.AsicCount;
  r.ChassisCount = i.ChassisCount;
  r.BladeCount = i.BladeCount;
  r.SwitchStatus = i.SwitchStatus;
  r.LastReset = i.LastReset;
  std::memcpy(r.SymbolicName, i.SymbolicName, sizeof r.SymbolicName);
  r.DomainIDLocked = i.DomainIDLocked;
  r.RATimeout = i.RATimeout;
  r.RTTimeout = i.RTTimeout;
  r.EDTimeout = i.EDTimeout;
  r.FSTimeout = i.FSTimeout;
  r.DSTimeout = i.DSTimeout;
  r.PriPriority = i.PriPriority;
  r.BroadcastEnable = i.BroadcastEnable;
  r.MFSHardEnable = i.MFSHardEnable;
  r.FDMIEnable = i.FDMIEnable;
  std::memcpy(r.NetworkMask, i.NetworkMask, sizeof r.NetworkMask);
  std::memcpy(r.GatewayAddress, i.GatewayAddress, sizeof r.GatewayAddress);
  r.NetworkDiscovery = i.NetworkDiscovery;
  r.ARPTimeout = i.ARPTimeout;
  r.SecurityMode = i.SecurityMode;
  r.ZoneMergeMode = i.ZoneMergeMode;
}

// Returns nullptr for a state outside 0 to 4, because the text and XML outputs word that case
// differently.
const char* state_text(std::uint32_t state) {
  switch (state) {
    case 0: return "Unknown";
    case 1: return "Online";
    case 2: return "Offline";
    case 3: return "Testing";
    case 4: return "Fault";
    default: return nullptr;
  }
}

// One XML element whose text comes from the switch.
void xml_value(const char* tag, const char* text, std::size_t n) {
  zvxml::Line line;
  line.markupf("<%s>", tag).value(text, n).markupf("</%s>", tag).emit();
}

}  // namespace

extern "C" {

// Returns the head of the list, also when the element was skipped as a duplicate, and nullptr when
// the copy could not be allocated. The caller's element is not changed; renaming and retyping
// happen on a local copy.
InterConnectElement* AddElementToInterConnectElementList(const InterConnectElement* element) {
  if (element == nullptr) return g_ptrIEList;
  // The same switch can appear in the lists of several adapter slots, so a name already present is
  // not added again.
  if (is_switch_like(*element) && FindElementInInterConnectElementList(element, g_ptrIEList) != nullptr)
    return g_ptrIEList;
  InterConnectElement copy = *element;
  if (!is_switch_like(copy)) {
    // An adapter's element is named by its (last) port; the maker's own
    // ports make it an HBA of this host.
    for (const InterConnectPort* p = copy.PortList; p != nullptr; p = p->next) {
      // Runs for each port, so the last port's name wins, while one matching port is enough to set
      // the type. With two ports of which just the first has 02 5A in bytes 2 and 3, the element
      // carries the second port's name and type 99.
      std::memcpy(copy.Name, p->PortName, sizeof copy.Name);
      if (p->PortName[2] == kMakerOui[0] && p->PortName[3] == kMakerOui[1]) copy.Type = kAdapterElement;
    }
  }
  InterConnectElement* node = append_copy(g_ptrIEList, copy);
  if (node == nullptr) return nullptr;
  CoreLogMessage(kDebug, "Added element type %d", node->Type);
  log_wwn("Added element", node->Name);
  return g_ptrIEList;
}

// Walks the source list by its own next pointers, which stay intact because only copies are linked
// into g_ptrIEList. A null cell, as an unused slot has, is ignored.
void BuildHostTopology(InterConnectElement** listCell) {
  if (listCell == nullptr) return;
  for (const InterConnectElement* e = *listCell; e != nullptr; e = e->next) AddElementToInterConnectElementList(e);
}

void CopyHostTopology(void) {
  for (int slot = 0; slot < kViewSlots; ++slot) BuildHostTopology(g_topoArray[slot]);
}

// Anything that is not switch-like is ignored and the current head returned. A nullptr can mean a
// failed allocation or a list that is still empty.
InterConnectElement* AddSwitchElementToInterConnectSwitchList(const InterConnectElement* element) {
  if (element == nullptr || !is_switch_like(*element)) return g_ptrIESwitchList;
  if (FindElementInInterConnectElementList(element, g_ptrIESwitchList) != nullptr) return g_ptrIESwitchList;
  if (append_copy(g_ptrIESwitchList, *element) == nullptr) return nullptr;
  return g_ptrIESwitchList;
}

// Adds to whatever g_ptrIESwitchList already holds. Running it twice does not double the entries,
// since names already listed are skipped, but entries from an earlier picture stay until the list
// is freed.
void BuildSwitchOnlyTopology(void) {
  for (int slot = 0; slot < kViewSlots; ++slot) {
    // The cell is dereferenced right here, so an empty slot has to be skipped first;
    // CopyHostTopology can leave that check to BuildHostTopology.
    if (g_topoArray[slot] == nullptr) continue;
    for (const InterConnectElement* e = *g_topoArray[slot]; e != nullptr; e = e->next)
      AddSwitchElementToInterConnectSwitchList(e);
  }
}

InterConnectElement* FindElementInInterConnectElementList(const InterConnectElement* element,
                                                          InterConnectElement* list) {
  if (element == nullptr) return nullptr;
  // Names are binary and may contain zero bytes, so the full field is compared with memcmp and not
  // as a string. The first match is returned, and it still belongs to the list.
  for (InterConnectElement* e = list; e != nullptr; e = e->next)
    if (std::memcmp(e->Name, element->Name, sizeof e->Name) == 0) return e;
  return nullptr;
}

// Counts the nodes of g_ptrIESwitchList, so the answer is 0 until BuildSwitchOnlyTopology has
// filled it.
int GetNumberOfConnectSwitch(void) {
  int n = 0;
  for (const InterConnectElement* e = g_ptrIESwitchList; e != nullptr; e = e->next) ++n;
  return n;
}

// Works from the first management address of the element and returns 1 when there is none or it
// cannot be converted. No buffer size is passed, so ipText must have room for whatever
// GetSwitchIPFromMA writes.
int GetSwitchIP(const InterConnectElement* element, char* ipText) {
  if (element == nullptr || element->MgmtAddressList == nullptr || ipText == nullptr) return 1;
  const ManagementAddress* a = element->MgmtAddressList;
  // The precision limits the print to the Address field, which need not end in a terminator.
  CoreLogMessage(kDebug, "GetSwitchIP: %.*s (%d)", static_cast<int>(strnlen(a->Address, sizeof a->Address)),
                 a->Address, a->Length);
  const int rc = GetSwitchIPFromMA(a, ipText);
  if (rc == 1) {
    CoreLogMessage(kDebug, "GetSwitchIP: Unable to get IP address of the switch!");
    return rc;
  }
  TrimBuf(ipText, '/');
  return rc;
}

void FreeInterConnectElementList(void) { free_copies(g_ptrIEList); }

void FreeInterConnectElementSwitchList(void) { free_copies(g_ptrIESwitchList); }

// Releases a scanned list completely: management addresses, attached devices, ports, elements and
// finally the cell itself. The caller must drop its pointer to the cell afterwards. Shallow copies
// made from this list have dangling port and address pointers from then on.
void CleanupTopologyList(InterConnectElement** listCell) {
  if (listCell == nullptr) return;
  InterConnectElement* e = *listCell;
  while (e != nullptr) {
    for (ManagementAddress* a = e->MgmtAddressList; a != nullptr;) {
      // The link is read before the node is freed; the loops below follow the same order, and
      // children go before the parent that leads to them.
      ManagementAddress* next = a->next;
      std::free(a);
      a = next;
    }
    for (InterConnectPort* p = e->PortList; p != nullptr;) {
      for (AttachedPortDevice* d = p->AttachedPortList; d != nullptr;) {
        AttachedPortDevice* next = d->next;
        std::free(d);
        d = next;
      }
      InterConnectPort* next = p->next;
      std::free(p);
      p = next;
    }
    InterConnectElement* next = e->next;
    std::free(e);
    e = next;
  }
  std::free(listCell);
}

void CleanupTopology(void) {
  if (g_ptrTopologyList == nullptr) return;
  CleanupTopologyList(g_ptrTopologyList);
  // Makes a second call harmless, which ShowHostTopology depends on when it cleans up both before
  // and after a scan.
  g_ptrTopologyList = nullptr;
}

// Returns the address of the global cell, never null itself, though the cell holds null when
// allocation failed. The caller owns the result: it must free it and set
// g_ptrSwitchGetAttributesResult to null. A null command gives a login with empty fields.
SwitchInfoResult** GetSwitchAttributes(void*, const SwitchCommandInfo* command) {
  // Remembers whether the section was really entered, so that it is left at the end just in that
  // case.
  const bool locked = OSSEnterCriticalSection() == 0;
  g_ptrSwitchGetAttributesResult = static_cast<SwitchInfoResult*>(CoreZMalloc(sizeof(SwitchInfoResult)));
  SwitchInfoResult* r = g_ptrSwitchGetAttributesResult;
  if (r != nullptr) {
    SwitchLoginInfo login = command != nullptr ? login_of(command->IPAddress, command->UserName, command->Password)
                                               : login_of(nullptr, nullptr, nullptr);
    SwitchInfo info;
    std::memset(&info, 0, sizeof info);
    r->Status = SwitchGetAttributes(login, &info);
    zv::wipe(login.Password, sizeof login.Password);
    // The switch's data is copied over on success alone. After a failure the caller finds the
    // reason in Status and Message.
    if (r->Status == 0) {
      copy_info(info, *r);
    } else {
      put_text(r->Message, error_text(r->Status));
      CoreLogMessage(kDebug, "GetSwitchAttributes: status %d, %s", r->Status, r->Message);
    }
  }
  if (locked) OSSLeaveCriticalSection();
  return &g_ptrSwitchGetAttributesResult;
}

// Returns a result with Status 0 that the caller must free, or nullptr. Length, allocation of the
// result and switch errors have been reported to the user by then, so callers just return their
// failure code.
SwitchInfoResult* QuerySwitchInfo(const char* ipText, const char* user, const char* password) {
  // A text the login cannot hold whole is refused: cut, it would log in
  // with a name or password the user did not type.
  const auto too_long = [](const char* text, std::size_t size) {
    // strnlen reaches size when no terminator lies within the field's length. For a 16-byte field,
    // 15 characters pass and 16 are refused, since the terminator needs the last byte.
    return text != nullptr && strnlen(text, size) == size;
  };
  if (too_long(ipText, sizeof(SwitchCommandInfo::IPAddress)) || too_long(user, sizeof(SwitchCommandInfo::UserName)) ||
      too_long(password, sizeof(SwitchCommandInfo::Password))) {
    report(kXmlError, "Error: Switch address, user name or password is too long!");
    return nullptr;
  }
  auto* command = static_cast<SwitchCommandInfo*>(CoreZMalloc(sizeof(SwitchCommandInfo)));
  if (command == nullptr) {
    CoreLogMessage(kDebug, "Unable to allocate memory for return!");
    return nullptr;
  }
  put_text(command->IPAddress, ipText);
  put_text(command->UserName, user);
  put_text(command->Password, password);
  SwitchInfoResult* r = *GetSwitchAttributes(nullptr, command);
  // The command holds the password, so it is wiped before its memory goes back to the heap. The
  // result does not point into it.
  zv::wipe(command, sizeof *command);
  std::free(command);
  if (r == nullptr) {
    report(kXmlError, "Error: !!!Unable to get switch information!");
    return nullptr;
  }
  if (r->Status != 0) {
    // Message lies inside the result, so it has to be reported before the free.
    report(kXmlError, r->Message);
    std::free(r);
    g_ptrSwitchGetAttributesResult = nullptr;
    return nullptr;
  }
  // Ownership passes to the caller here. Left set, the global would point to freed memory once the
  // caller releases the result.
  g_ptrSwitchGetAttributesResult = nullptr;
  return r;
}

int DisplaySwitchInformation(const char* ipText, const char* user, const char* password) {
  SwitchInfoResult* r = QuerySwitchInfo(ipText, user, password);
  if (r == nullptr) return kNoInformation;
  const std::uint8_t* n = r->Name;
  print_line("Symbolic Name            : %s", r->SymbolicName);
  print_line("Model                    : %s", r->Model);
  print_line("World-wide Name          : %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X", n[0], n[1], n[2], n[3], n[4], n[5],
             n[6], n[7]);
  print_line("Serial Number            : %s", r->SerialNo);
  print_line("MAC Address              : %s", r->MacAddress);
  print_line("Firmware Version         : %s", r->FirmwareImageVersion);
  print_line("IP Address               : %s", r->IPAddress);
  print_line("Domain ID                : 0x%x", r->DomainID);
  print_line("Port Count               : %d", static_cast<int>(r->PortCount));
  const char* state = state_text(r->SwitchState);
  print_line("Operational State        : %s", state != nullptr ? state : "Vendor specific/Reserved state");
  tcfxPrint("Operational Status       : Good");
  // Read before the result is freed. QuerySwitchInfo hands out results with Status 0 alone, so
  // this returns 0.
  const int status = r->Status;
  std::free(r);
  return status;
}

// A wrap of 0 leaves out the main header and the closing status message, so the Switch element can
// be placed inside a document the caller has already opened.
int XML_DisplaySwitchInformation(const char* ipText, const char* user, const char* password, int wrap) {
  // A failed read reports its own status with header and footer; the main
  // header goes out only when there is a switch to show, so the document
  // holds one header either way.
  SwitchInfoResult* r = QuerySwitchInfo(ipText, user, password);
  // As in text: a switch that could not be read is the command's failure.
  if (r == nullptr) return kNoInformation;
  if (wrap != 0) XML_EmitMainHeader();
  const std::uint8_t* n = r->Name;
  zvxml::line("<Switch>");
  // Text fields are passed with their size, which bounds the read for a field filled to its last
  // byte.
  xml_value("SymbolicName", r->SymbolicName, sizeof r->SymbolicName);
  xml_value("Model", r->Model, sizeof r->Model);
  zvxml::Line()
      .markupf("<WWPN>%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X</WWPN>", n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7])
      .emit();
  xml_value("SerialNumber", r->SerialNo, sizeof r->SerialNo);
  xml_value("MACAddress", r->MacAddress, sizeof r->MacAddress);
  xml_value("FirmwareVersion", r->FirmwareImageVersion, sizeof r->FirmwareImageVersion);
  xml_value("IPAddress", r->IPAddress, sizeof r->IPAddress);
  zvxml::Line().markupf("<DomainID>0x%x</DomainID>", r->DomainID).emit();
  zvxml::Line().markupf("<PortCount>%d</PortCount>", static_cast<int>(r->PortCount)).emit();
  const char* state = state_text(r->SwitchState);
  zvxml::Line()
      .markupf("<OperationalState>%s</OperationalState>", state != nullptr ? state : "VendorSpecific/ReservedState")
      .emit();
  zvxml::line("<OperationalStatus>Good</OperationalStatus>");
  zvxml::line("</Switch>");
  std::free(r);
  if (wrap != 0) XML_EmitStatusMessage(0, nullptr, 0, 0, 1);
  return 0;
}

// The switch is picked by SwitchWWN and no login is used. Whatever code the operation fails with,
// the caller gets 532.
int SetSwitchIPAddress(const SwitchCommandInfo* command) {
  if (command == nullptr) return kAddressNotChanged;
  CoreLogMessage(kDebug, "SetSwitchIPAddress: %.255s %.255s %.255s", command->IPAddress, command->NetMask,
                 command->Gateway);
  char ip[256], mask[256], gateway[256];
  put_text(ip, command->IPAddress);
  put_text(mask, command->NetMask);
  put_text(gateway, command->Gateway);
  if (SwitchSetIPAddress(command->SwitchWWN, ip, mask, gateway) != 0) {
    report(kXmlError, "Error: Unable to update the switch IP address!");
    return kAddressNotChanged;
  }
  if (bXmlOutPut)
    XML_EmitStatusMessage(0, "Switch IP address update complete.", 0, 1, 1);
  else
    tcfxPrint("Switch IP address update complete.");
  return 0;
}

// Two accounts are involved: UserName and Password open the connection, while PwdUserName with
// CurrentPassword and NewPassword says whose password changes. They may be the same account.
// Returns the switch operation's code unchanged.
int SwitchChangeUserPassword(const SwitchCommandInfo* command) {
  if (command == nullptr) return SWITCH_CONNECT_FAILED;
  SwitchLoginInfo login = login_of(command->IPAddress, command->UserName, command->Password);
  char user[16], current[21], fresh[21];
  put_text(user, command->PwdUserName);
  put_text(current, command->CurrentPassword);
  put_text(fresh, command->NewPassword);
  const int rc = SwitchChangePassword(login, user, current, fresh);
  // Wipes the three local copies on success and failure alike, before the result is looked at. The
  // passwords in command are left to its owner.
  zv::wipe(login.Password, sizeof login.Password);
  zv::wipe(current, sizeof current);
  zv::wipe(fresh, sizeof fresh);
  if (rc == 0) {
    if (bXmlOutPut)
      XML_EmitStatusMessage(0, "Switch admin password has been changed successfully.", 0, 1, 1);
    else
      tcfxPrint("Switch admin password has been changed successfully.");
  } else {
    // The address is limited to 255 characters, so the whole message fits in 512 bytes. The code
    // is shown in hex: SWITCH_CHANGE_PASSWORD_FAILED, 16, appears as 0x10.
    char text[512];
    std::snprintf(text, sizeof text, "Unable to change the switch admin password for switch %.255s (0x%x)!",
                  command->IPAddress, static_cast<unsigned>(rc));
    report(kXmlError, text);
  }
  return rc;
}

int ShowHostTopology(int) {
  const int scanning = TCLIGetFabricScanningOption();
  CoreLogMessage(kDebug, "ShowHostTopology: fabric scanning option %d", scanning);
  if (scanning == 0) {
    report(kXmlError, "Topology support is currently disabled!");
    // A refusal, with the command line's code for it: not a success.
    return kTopologyDisabled;
  }
  // Kept out of XML mode, where a plain line would end up in the middle of the document.
  if (!bXmlOutPut) tcfxPrint("Scanning FC/FCoE HBAs and Devices. This process may take several minutes...\n");
  // Drops the previous picture before TCLIUpdateCoreDevices gathers a new one.
  CleanupTopology();
  const int rc = TCLIUpdateCoreDevices();
  if (rc != 0) {
    report(kXmlError, "Unable to retrieve host topology information !");
    return rc;
  }
  CopyHostTopology();
  // Printing has to come before both cleanups, because the copies in g_ptrIEList still point to
  // the port and address lists of the scanned elements.
  PrintInterConnectElementList(bXmlOutPut ? 1 : 0);
  FreeInterConnectElementList();
  CleanupTopology();
  return rc;
}

SwitchInfo* RetrieveSwitchAttributes(void*, const SwitchCommandInfo* command) {
  auto* info = static_cast<SwitchInfo*>(CoreZMalloc(sizeof(SwitchInfo)));
  if (info == nullptr) {
    CoreLogMessage(kDebug, "GetSwitchAttributes: Unable to allocate memory for return status!");
    return nullptr;
  }
  SwitchLoginInfo login = command != nullptr ? login_of(command->IPAddress, command->UserName, command->Password)
                                             : login_of(nullptr, nullptr, nullptr);
  SwitchInfo read;
  std::memset(&read, 0, sizeof read);
  const int rc = SwitchGetAttributes(login, &read);
  zv::wipe(login.Password, sizeof login.Password);
  if (rc != 0) return info;
  auto text = [](const char* field, std::size_t n) { return static_cast<int>(strnlen(field, n)); };
// Expands to two arguments, length and pointer, to match each %.*s. The length is at most the
// field size, so a field without a terminator is not read past its end.
#define ZV_TEXT(f) text(read.f, sizeof read.f), read.f
  print_line("Symbolic Name:%.*s", ZV_TEXT(SymbolicName));
  print_line("Switch Model: %.*s", ZV_TEXT(Model));
  print_line("Switch WWN: %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X", read.Name[0], read.Name[1], read.Name[2],
             read.Name[3], read.Name[4], read.Name[5], read.Name[6], read.Name[7]);
  print_line("Serial Number: %.*s", ZV_TEXT(SerialNo));
  print_line("MAC Address: %.*s", ZV_TEXT(MacAddress));
  print_line("Firmware Version: %.*s", ZV_TEXT(FirmwareImageVersion));
  print_line("IP Address: %.*s", ZV_TEXT(IPAddress));
  print_line("Network Mask: %.*s", ZV_TEXT(NetworkMask));
  print_line("GatewayAddress: %.*s", ZV_TEXT(GatewayAddress));
  print_line("Domain ID: 0x%X", read.DomainID);
  print_line("Port Count: %d", static_cast<int>(read.PortCount));
  print_line("Operational State: %d", static_cast<int>(read.SwitchState));
  print_line("Operational Status: %d", static_cast<int>(read.SwitchStatus));
  print_line("FirstPortAddress: %02X-%02X-%02X", read.ManagementID[0], read.ManagementID[1], read.ManagementID[2]);
  print_line("Principal Switch: %d", static_cast<int>(read.PrincipalSwitch));
  print_line("Firmware Image Code: %d", static_cast<int>(read.FirmwareImageCode));
  print_line("Pending Image Version: %.*s", ZV_TEXT(PendingImageVersion));
#undef ZV_TEXT
  print_line("ASIC Count: %d", static_cast<int>(read.AsicCount));
  print_line("Chassis Count: %d", static_cast<int>(read.ChassisCount));
  print_line("Blade Count: %d", static_cast<int>(read.BladeCount));
  print_line("Switch Last Reset: %d", static_cast<int>(read.LastReset));
  print_line("Domain ID Locked: %d", static_cast<int>(read.DomainIDLocked));
  print_line("R_A_TOV: %d", static_cast<int>(read.RATimeout));
  print_line("R_T_TOV: %d", static_cast<int>(read.RTTimeout));
  print_line("E_D_TOV: %d", static_cast<int>(read.EDTimeout));
  print_line("F_S_TOV: %d", static_cast<int>(read.FSTimeout));
  print_line("D_S_TOV: %d", static_cast<int>(read.DSTimeout));
  print_line("Pri Priority: %d", read.PriPriority);
  print_line("Broadcast Support: %d", static_cast<int>(read.BroadcastEnable));
  print_line("ARP_TOV: %d", static_cast<int>(read.ARPTimeout));
  print_line("MFS Hard Enable: %d", static_cast<int>(read.MFSHardEnable));
  print_line("FDMI Enable: %d", static_cast<int>(read.FDMIEnable));
  print_line("Network Discovery: %d", static_cast<int>(read.NetworkDiscovery));
  print_line("Security Mode: %d", static_cast<int>(read.SecurityMode));
  print_line("FCSW2 Compliant: %d", static_cast<int>(read.ZoneMergeMode));
  return info;
}

// Frees the struct returned by RetrieveSwitchAttributes straight away, since the lines have been
// printed during the call. Freeing a null return does nothing.
int DisplaySwitchAttributes(const char* ipText, const char* user, const char* password) {
  auto* command = static_cast<SwitchCommandInfo*>(CoreZMalloc(sizeof(SwitchCommandInfo)));
  if (command == nullptr) return 0;
  put_text(command->IPAddress, ipText);
  put_text(command->UserName, user);
  put_text(command->Password, password);
  std::free(RetrieveSwitchAttributes(nullptr, command));
  zv::wipe(command, sizeof *command);
  std::free(command);
  return 0;
}

// Appends at the tail without looking for an existing entry, so the same tag and name can be
// listed more than once.
int InsertInterConnectElementToLocalList(const char* tagText, const std::uint8_t* wwn, std::uint8_t value) {
  auto* entry = static_cast<LocalElementEntry*>(CoreZMalloc(sizeof(LocalElementEntry)));
  if (entry == nullptr) {
    CoreLogMessage(kDebug, "Unable to allocate memory!");
    return 0;
  }
  // A tag may fill the field to its last byte with no terminator, so it must be compared by length
  // and not as a string. A shorter tag relies on CoreZMalloc having zeroed the rest, as does the
  // end of the list, because next is not set here.
  if (tagText != nullptr) std::memcpy(entry->Tag, tagText, strnlen(tagText, sizeof entry->Tag));
  if (wwn != nullptr) std::memcpy(entry->Name, wwn, sizeof entry->Name);
  entry->Value = value;
  LocalElementEntry** at = &g_interConnectElementList;
  while (*at != nullptr) at = &(*at)->next;
  *at = entry;
  return 0;
}

// Removes the first entry whose tag and name both match and returns its zero-based position, or -1
// when there is none. From entries A, B, C, removing B returns 1 and links A to C. A null wwn
// matches nothing.
int DeleteEntryFromInterConnectElementLocalList(const char* tagText, const std::uint8_t* wwn) {
  // Padded with zeros like the stored tags, so that comparing all eight bytes works for short tags
  // too.
  char tag[8] = {};
  if (tagText != nullptr) std::memcpy(tag, tagText, strnlen(tagText, sizeof tag));
  int position = 0;
  // Walks the links rather than the nodes, so removing the first entry updates
  // g_interConnectElementList without a special case.
  for (LocalElementEntry** at = &g_interConnectElementList; *at != nullptr; at = &(*at)->next, ++position) {
    LocalElementEntry* e = *at;
    if (std::memcmp(e->Tag, tag, sizeof tag) == 0 && wwn != nullptr && std::memcmp(e->Name, wwn, sizeof e->Name) == 0) {
      *at = e->next;
      std::free(e);
      return position;
    }
  }
  return -1;
}

// Looks at the name alone and ignores Tag and Value; the returned entry still belongs to the list.
LocalElementEntry* FindEntryFromInterConnectElementLocalList(const InterConnectElement* element) {
  if (element == nullptr) return nullptr;
  for (LocalElementEntry* e = g_interConnectElementList; e != nullptr; e = e->next)
    if (std::memcmp(e->Name, element->Name, sizeof e->Name) == 0) return e;
  return nullptr;
}

void FreeInterConnectElementLocalList(void) {
  // The head moves on before each free, so the global does not point to a freed entry and ends as
  // null.
  while (LocalElementEntry* e = g_interConnectElementList) {
    g_interConnectElementList = e->next;
    std::free(e);
  }
}

void DisplayConnectedSwitch(void) {}

void GetConnectedSwitch(InterConnectElement** listCell) {
  if (listCell == nullptr) return;
  int count = 0;
  for (const InterConnectElement* e = *listCell; e != nullptr; e = e->next) {
    if (!is_switch_like(*e)) continue;
    // Counted before the local list is consulted, so a number is the position among the
    // switch-like elements. With three switches and the second on the local list, the output shows
    // 1 and 3.
    ++count;
    if (FindEntryFromInterConnectElementLocalList(e) != nullptr) continue;
    print_line("=================================");
    print_line("= Connected Switch(es)          =");
    print_line("=================================");
    print_line("%d - %s", count, e->Type == kSwitch ? "Switch" : e->Type == kHub ? "Hub" : "Bridge");
    const std::uint8_t* n = e->Name;
    print_line("    World Wide Name          : %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X", n[0], n[1], n[2], n[3], n[4],
               n[5], n[6], n[7]);
    print_line("    Domain ID                : %d (0x%x)", e->DomainID, e->DomainID);
    print_line("    Management ID            : %d", e->ManagementID);
    // Without a management address there is nothing to connect to, so such a switch gets just its
    // identity lines.
    if (e->MgmtAddressList == nullptr) continue;
    auto* command = static_cast<SwitchCommandInfo*>(CoreZMalloc(sizeof(SwitchCommandInfo)));
    if (command == nullptr) continue;
    GetSwitchIP(e, command->IPAddress);
    print_line("    IP Address               : %s", command->IPAddress);
    put_text(command->UserName, "admin");
    CoreGetSwitchListPassword(command->Password, sizeof command->Password);
    // The returned cell may hold null, which free accepts. The global is cleared next so that it
    // does not keep the freed address.
    std::free(*GetSwitchAttributes(nullptr, command));
    g_ptrSwitchGetAttributesResult = nullptr;
    zv::wipe(command, sizeof *command);
    std::free(command);
  }
}

}  // extern "C"
