/*
 * Keeps a picture of the Fibre Channel fabric as linked lists of elements, their ports and the
 * devices attached to them, one list per SNIA adapter index. OSSUpdateCoreFabricDevices drops the
 * old picture, opens each adapter and hands it to a Walk, which fills the lists from CT answers
 * or, when no element list comes back, from the adapter's own attributes. The ct_ functions in
 * zvcore decode the raw answers within their bounds. Beacon updates and address lookups work on
 * the finished lists, whose records last until the next OSSCleanupTopo.
 */
#include "core/fabrictopo.h"

#include <ctime>  // hbaapi.h uses struct tm without including it
#include <hbaapi.h>

#include <cstdlib>
#include <algorithm>
#include <cstring>

#include "core/corelog.h"
#include "core/corestruc.h"
#include "core/coreutil.h"
#include "core/utils_adapter.h"
#include "fabric/ctrequests.h"
#include "fabric/switch_ops.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/list/modelpred.h"
#include "zv/bytes.h"
#include "zv/secret.h"

extern "C" {
// Indexed by SNIA adapter number. A null slot is an adapter that is not pictured; a slot that is
// set owns a separately allocated head pointer, which may itself be null when the list is empty.
InterConnectElement** g_topoArray[ZV_TOPO_SLOTS] = {};
}

namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr int kError = 3;
constexpr int kDebug = 100;

// Decoded values start after this header. In the counted lists a 32-bit big-endian count stands
// here, which puts the first entry at 16 + 4 = 20.
constexpr std::size_t kCtHeader = 16;
constexpr std::size_t kListEntries = 20;  // the first entry of a counted list
constexpr std::size_t kListEntry = 12;
// Management address entries start 255 bytes apart, each a length byte and
// up to 255 bytes of text: the last text byte of one is the next one's
// length byte, as the fabric lays the list out.
constexpr std::size_t kAddressStride = 255;

// The two values of 99 live in different fields, this one in an element's Type and the next in an
// attached port's DeviceType. An inquiry yields a device type of 31 at most, so it cannot be
// mistaken for kNotIdentified.
constexpr std::uint8_t kAdapterElement = 99;
constexpr std::uint8_t kNotIdentified = 99;
constexpr std::uint8_t kExpansionPort = 0x84;
constexpr std::int32_t kBeaconUnknown = 100;
constexpr std::uint32_t kBeaconFlashing = 0x1ED0017;
constexpr std::uint32_t kBeaconOff = 0x1ED00FF;

// Used for the allocation, the clearing and the request alike; the shared scratch buffers overrun
// if these drift apart.
constexpr std::size_t kInquiryBytes = 180;
constexpr std::size_t kSenseBytes = 162;
constexpr std::size_t kAdapterNameBytes = 256;  // what the SNIA library may write

template <std::size_t N>
void copy_bytes(std::uint8_t (&to)[N], const std::uint8_t* from) {
  // The count comes from the destination, so the source must hold at least N bytes.
  std::memcpy(to, from, N);
}

// A text field of the records: at most its width, not terminated when full.
template <std::size_t N>
void copy_text(char (&to)[N], const char* from, std::size_t available) {
  // The zero fill clears what a shorter text leaves over: "AB" in a field of four gives two
  // letters and two zeros, while "ABCDE" gives "ABCD" with no terminator. Readers must therefore
  // bound the field by its width.
  std::memset(to, 0, N);
  std::size_t n = 0;
  while (n < N && n < available && from[n] != '\0') ++n;
  std::memcpy(to, from, n);
}

// Only the two exact flag values count as on or off. Any other value, like a missing device, gives
// 100, which callers can tell from 0 and 1.
std::int32_t beacon_of(const SDMDevice* d) {
  if (d == nullptr) return kBeaconUnknown;
  if (d->BeaconControlFlags == kBeaconFlashing) return 1;
  if (d->BeaconControlFlags == kBeaconOff) return 0;
  return kBeaconUnknown;
}

// Limits the count the answer claims to the entries that really fit, so the decoders can index
// without running off the end. In 56 bytes with 12-byte entries there is room for (56 - 20) / 12 =
// 3, so a claimed 10 becomes 3. An answer too short for its count gives 0.
std::uint32_t count_at(Bytes rsp, std::size_t entry, std::size_t first = kListEntries) {
  std::uint32_t n = 0;
  if (!zv::read_u32_be(rsp, kCtHeader, n) || rsp.size() < first) return 0;
  const std::size_t room = (rsp.size() - first) / entry;
  return n < room ? n : static_cast<std::uint32_t>(room);
}

// Callers rely on zeroed memory: append needs a null next, and fields without an answer are meant
// to read as 0. Null means the allocation failed.
template <typename T>
T* new_record() {
  return static_cast<T*>(CoreZMalloc(static_cast<int>(sizeof(T))));
}

// Walks the links themselves, so an empty list needs no special case and arrival order is kept.
// The record's own next must be null, or the walk would later run into whatever it points to.
template <typename T>
void append(T*& head, T* record) {
  T** at = &head;
  while (*at != nullptr) at = &(*at)->next;
  *at = record;
}

void free_attached(AttachedPortDevice* a) {
  while (a != nullptr) {
    AttachedPortDevice* next = a->next;
    CoreFree(a);
    a = next;
  }
}

// Frees from the inside out: addresses, then each port's attached devices and the port, then the
// element. Each next is read before its record is freed.
void free_elements(InterConnectElement* e) {
  while (e != nullptr) {
    for (ManagementAddress* m = e->MgmtAddressList; m != nullptr;) {
      ManagementAddress* next = m->next;
      CoreFree(m);
      m = next;
    }
    for (InterConnectPort* p = e->PortList; p != nullptr;) {
      InterConnectPort* next = p->next;
      free_attached(p->AttachedPortList);
      CoreFree(p);
      p = next;
    }
    InterConnectElement* next = e->next;
    CoreFree(e);
    e = next;
  }
}

// A response of the CT requests, freed with the system's free.
class Response {
 public:
  // Takes ownership of the answer. The size is the fixed one of the request, not a measured
  // length, so rsp must really hold that many bytes whenever it is not null.
  Response(std::uint8_t* rsp, std::size_t size) : rsp_(rsp), size_(size) {}
  ~Response() { std::free(rsp_); }
  Response(const Response&) = delete;
  Response& operator=(const Response&) = delete;
  explicit operator bool() const { return rsp_ != nullptr; }
  Bytes bytes() const { return rsp_ != nullptr ? Bytes(rsp_, size_) : Bytes(); }

 private:
  std::uint8_t* rsp_;
  std::size_t size_;
};

// An adapter opened by SNIA index, closed at the end of the scope.
class OpenAdapter {
 public:
  // Logs why the adapter could not be named or opened.
  explicit OpenAdapter(std::uint32_t index) : index_(index) {
    if (HBA_GetAdapterName(index, name_) != HBA_STATUS_OK) {
      CoreLogMessage(kDebug, "Unable to get the adapter name from the specified adapter number:  %d.",
                     static_cast<int>(index));
      // handle_ stays 0, so ok() is false and the destructor closes nothing.
      return;
    }
    // The name is passed on as a C string, so a terminator is forced in case the library filled
    // the buffer.
    name_[sizeof name_ - 1] = '\0';
    CoreLogMessage(kDebug, "Processing %s\r", name_);
    handle_ = HBA_OpenAdapter(name_);
    if (handle_ == 0)
      CoreLogMessage(kError, "Unable to open the specified adapter:  %s, number:  %d.", name_, static_cast<int>(index));
  }
  ~OpenAdapter() {
    if (handle_ != 0) HBA_CloseAdapter(handle_);
  }
  OpenAdapter(const OpenAdapter&) = delete;
  OpenAdapter& operator=(const OpenAdapter&) = delete;
  bool ok() const { return handle_ != 0; }
  HBA_HANDLE handle() const { return handle_; }
  const char* name() const { return name_; }
  int index() const { return static_cast<int>(index_); }

 private:
  std::uint32_t index_;
  char name_[kAdapterNameBytes] = "";
  HBA_HANDLE handle_ = 0;
};

std::uint32_t adapter_count() {
  const HBA_UINT32 n = HBA_GetNumberOfAdapters();
  return n < ZV_TOPO_SLOTS ? n : ZV_TOPO_SLOTS;
}

#define ZV_WWPN_FORMAT "0x%02x%02x%02x%02x%02x%02x%02x%02x"
// Expands its argument eight times, so pass a plain array and no expression with side effects.
#define ZV_WWPN_ARGS(n) n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7]

// One rebuild's walk of one adapter.
class Walk {
 public:
  // Everything is borrowed: the caller closes the handle and frees the scratch buffers, and the
  // records hung on head belong to the topology table.
  Walk(HBA_HANDLE handle, std::uint8_t* inquiry, std::uint8_t* sense, InterConnectElement** head)
      : h_(handle), inquiry_(inquiry), sense_(sense), head_(head) {}

  void fabric(Bytes elementList) {
    for (Bytes name : zvcore::ct_name_list(elementList)) {
      InterConnectElement* e = new_record<InterConnectElement>();
      if (e == nullptr) return;
      std::memcpy(e->Name, name.data(), sizeof e->Name);
      // Linked before it is filled in, so an element cut short by a failed allocation can still be
      // reached and freed by OSSCleanupTopo.
      append(*head_, e);
      if (!element(*e)) return;
    }
  }

  // Pictures an adapter that returned no element list: one element of type 99 with a single port,
  // and the ports the adapter discovered hung directly on it.
  void adapter_element() {
    InterConnectElement* e = new_record<InterConnectElement>();
    if (e == nullptr) return;
    e->Type = kAdapterElement;
    e->PortCount = 1;
    append(*head_, e);
    HBA_ADAPTERATTRIBUTES attrs;
    std::memset(&attrs, 0, sizeof attrs);
    if (HBA_GetAdapterAttributes(h_, &attrs) == HBA_STATUS_OK)
      copy_text(e->SerialNumber, attrs.SerialNumber, sizeof attrs.SerialNumber);
    HBA_PORTATTRIBUTES port;
    std::memset(&port, 0, sizeof port);
    // On failure the element stays in the list without a port, although its PortCount is 1.
    if (HBA_GetAdapterPortAttributes(h_, 0, &port) != HBA_STATUS_OK) return;
    const SDMDevice* device = FindSDMAPIAdapterByWWPN(port.PortWWN.wwn);
    if (device == nullptr) CoreLogMessage(kError, "Unable to Find an Adapter based on the WWN.");
    e->BeaconState = beacon_of(device);
    InterConnectPort* p = new_record<InterConnectPort>();
    if (p == nullptr) return;
    copy_bytes(p->NodeName, port.NodeWWN.wwn);
    copy_bytes(p->PortName, port.PortWWN.wwn);
    p->PortType = static_cast<std::uint8_t>(port.PortType & 0xFF);
    p->PortState = static_cast<std::uint8_t>(port.PortState & 0xFF);
    append(e->PortList, p);
    for (HBA_UINT32 i = 0; i < port.NumberofDiscoveredPorts; ++i) {
      HBA_PORTATTRIBUTES disc;
      std::memset(&disc, 0, sizeof disc);
      // A discovered port that cannot be read is skipped and the rest are still listed.
      if (HBA_GetDiscoveredPortAttributes(h_, 0, i, &disc) != HBA_STATUS_OK) continue;
      AttachedPortDevice* a = new_record<AttachedPortDevice>();
      if (a == nullptr) return;
      copy_bytes(a->PortName, disc.PortWWN.wwn);
      copy_bytes(a->NodeName, disc.NodeWWN.wwn);
      append(p->AttachedPortList, a);
      inquire(*a, false);
    }
  }

 private:
  // False when a record could not be allocated: the picture ends there.
  bool element(InterConnectElement& e) {
    // Each answer lives only for its if statement and is freed there. A request without an answer
    // leaves the field at its zeroed value, and an answer too short to decode gives 0.
    if (Response r{GetInterconnectElementType(h_, e.Name), zvcore::kElementTypeResponse})
      e.Type = zvcore::ct_element_type(r.bytes()).value_or(0);
    if (Response r{GetInterconnectElementDomainID(h_, e.Name), zvcore::kDomainIdResponse})
      e.DomainID = zvcore::ct_domain_id(r.bytes()).value_or(0);
    if (Response r{GetInterconnectElementManagementAddressList(h_, e.Name), zvcore::kAddressListResponse}) {
      for (const zvcore::CtAddress& a : zvcore::ct_management_addresses(r.bytes())) {
        ManagementAddress* m = new_record<ManagementAddress>();
        if (m == nullptr) return false;
        m->Length = a.length;
        std::memcpy(m->Address, a.text, sizeof m->Address);
        append(e.MgmtAddressList, m);
      }
    }
    e.BeaconState = kBeaconUnknown;
    // The switch is asked through its management address, so the address list must be complete by
    // now. Without one the state stays at unknown.
    if (e.MgmtAddressList != nullptr) switch_beacon(e);
    Response ports{GetInterconnectElementPortType(h_, e.Name), zvcore::kPortListResponse};
    if (!ports) return true;
    const std::vector<zvcore::CtPort> list = zvcore::ct_port_list(ports.bytes());
    // Counts the decoded entries, not the number the switch claimed. It is set before the records
    // are made, so it can exceed the list when memory runs out.
    e.PortCount = static_cast<std::uint32_t>(list.size());
    for (const zvcore::CtPort& entry : list) {
      InterConnectPort* p = new_record<InterConnectPort>();
      if (p == nullptr) return false;
      copy_bytes(p->PortName, entry.name);
      p->ModuleType = entry.module_type;
      p->TxType = entry.tx_type;
      p->PortType = entry.port_type;
      append(e.PortList, p);
      if (!switch_port(*p)) return false;
    }
    return true;
  }

  void switch_beacon(InterConnectElement& e) {
    SwitchLoginInfo login;
    std::memset(&login, 0, sizeof login);
    // Wide enough for a whole management address, as GetSwitchIPFromMA takes no buffer size. The
    // shorter login field is then filled up to its last byte, which keeps the zero from the
    // memset.
    char ip[256] = "";
    GetSwitchIPFromMA(e.MgmtAddressList, ip);
    std::memcpy(login.IPAddress, ip, sizeof login.IPAddress - 1);
    // The login comes from the root-only switch login setting.
    CoreGetSwitchLogin(login.UserName, sizeof login.UserName, login.Password, sizeof login.Password);
    CoreLogMessage(kDebug, "Calling GetBeacon.");
    std::uint32_t status = 0;
    const int rc = SwitchGetBeacon(&login, &status);
    // Wiped before the result is looked at, so the password leaves the stack on success and on
    // failure.
    zv::wipe(login.Password, sizeof login.Password);
    if (rc != 0)
      CoreLogMessage(kDebug, "Unable to get the Beacon State.");
    else
      e.BeaconState = MapBeaconState(status);
  }

  bool switch_port(InterConnectPort& p) {
    if (Response r{GetInterconnectElementPhyscalPortNumber(h_, p.PortName), zvcore::kPortNumberResponse})
      p.PhysicalPortNumber = zvcore::ct_physical_port_number(r.bytes()).value_or(0);
    if (Response r{GetInterconnectElementPortState(h_, p.PortName), zvcore::kPortStateResponse}) {
      // The type given here replaces the one from the port list. It has to be settled before the
      // attached ports are handled, because identify uses it to recognise an E_Port.
      if (const auto s = zvcore::ct_port_state(r.bytes())) {
        p.PortType = s->first;
        p.PortState = s->second;
      }
    }
    Response attached{GetInterconnectElementAttachedPorts(h_, p.PortName), zvcore::kAttachedPortsResponse};
    if (!attached) return true;
    for (Bytes name : zvcore::ct_name_list(attached.bytes())) {
      AttachedPortDevice* a = new_record<AttachedPortDevice>();
      if (a == nullptr) return false;
      std::memcpy(a->PortName, name.data(), sizeof a->PortName);
      // Set before identify runs, which takes an unchanged 99 to mean that neither the inquiry nor
      // the target list recognised the port.
      a->DeviceType = kNotIdentified;
      append(p.AttachedPortList, a);
      identify(*a, p.PortType);
    }
    return true;
  }

  // A port attached to a switch port: by inquiry, else as a target of the
  // device database, else (not behind an E_Port) as one of the host's own
  // adapter ports.
  void identify(AttachedPortDevice& a, std::uint8_t switchPortType) {
    HBA_PORTATTRIBUTES attrs;
    std::memset(&attrs, 0, sizeof attrs);
    HBA_WWN wwn;
    std::memcpy(wwn.wwn, a.PortName, 8);
    if (HBA_GetPortAttributesByWWN(h_, wwn, &attrs) != HBA_STATUS_OK) {
      CoreLogMessage(kDebug, "Unable to find port attributes for WWPN " ZV_WWPN_FORMAT "  Type:  %d\n",
                     ZV_WWPN_ARGS(a.PortName), a.DeviceType);
      // Only the port name is known at this point, so the search goes without a node name.
      if (const SDMTarget* t = FindTargetInTargetListPrim(nullptr, a.PortName)) as_target(a, *t);
    } else {
      // Both names must be in place before inquire, whose fallback searches the target list by
      // node and port name.
      copy_bytes(a.PortName, attrs.PortWWN.wwn);
      copy_bytes(a.NodeName, attrs.NodeWWN.wwn);
      inquire(a, true);
    }
    // An expansion port leads to another switch, so the host's adapters are not searched for it.
    if (a.DeviceType == kNotIdentified && switchPortType != kExpansionPort) own_adapter(a);
  }

  static void as_target(AttachedPortDevice& a, const SDMTarget& t) {
    a.DeviceType = 0;
    // Takes the leading bytes of the property structure as the node name, so it depends on that
    // name coming first there.
    std::memcpy(a.NodeName, &t.DiscTargetProperty, sizeof a.NodeName);
  }

  // When no target matches either, DeviceType keeps its earlier value: 99 for a switch-attached
  // port, 0 for a discovered one.
  void target_fallback(AttachedPortDevice& a) {
    if (const SDMTarget* t = FindTargetInTargetListPrim(a.NodeName, a.PortName)) as_target(a, *t);
  }

  // The standard inquiry to LUN 0 of the port; a switch-attached port logs a
  // failure in more detail than a discovered port of an adapter without a
  // fabric.
  void inquire(AttachedPortDevice& a, bool switchAttached) {
    // The buffers serve one port after another. Without the clearing, a short answer would mix
    // with the previous port's data, or an old sense key would look like a new failure.
    std::memset(inquiry_, 0, kInquiryBytes);
    std::memset(sense_, 0, kSenseBytes);
    HBA_WWN wwn;
    std::memcpy(wwn.wwn, a.PortName, 8);
    const HBA_STATUS st = HBA_SendScsiInquiry(h_, wwn, 0, 0, 0, inquiry_, kInquiryBytes, sense_, kSenseBytes);
    if (st != HBA_STATUS_OK) {
      if (switchAttached) {
        CoreLogMessage(kDebug, "\tHBA_SendScsiInquiry: Status Error %x.", static_cast<unsigned>(st));
        CoreLogMessage(kDebug, "Unable to complete HBA_SendScsiInquiry for WWPN " ZV_WWPN_FORMAT "  Type:  %d",
                       ZV_WWPN_ARGS(a.PortName), a.DeviceType);
      } else {
        CoreLogMessage(kError, "\tHBA_SendScsiInquiry: Status Error %x.", static_cast<unsigned>(st));
      }
      target_fallback(a);
      return;
    }
    // The key is the low half of byte 2: 0x25 gives 5. A key other than 0 rejects the inquiry data
    // even though the call itself reported success.
    const unsigned senseKey = sense_[2] & 0x0F;
    if (senseKey != 0) {
      CoreLogMessage(kDebug, "\t SenseKey value from SenseBuffer returned : %x \r ", senseKey);
      target_fallback(a);
      return;
    }
    zvcore::copy_inquiry(Bytes(inquiry_, kInquiryBytes), a);
    static const char kStars[] = "************************************************************";
    CoreLogMessage(kDebug, "%s", kStars);
    CoreLogMessage(kDebug, "\t Device Type                  : %x ", a.DeviceType);
    CoreLogMessage(kDebug, "\t DeviceTypeQualifier          : %x ", a.DeviceTypeQualifier);
    CoreLogMessage(kDebug, "\t DeviceTypeModifier           : %x ", a.DeviceTypeModifier);
    // These fields need not be terminated, so the precision in each format keeps the log from
    // reading past their width.
    CoreLogMessage(kDebug, "\t Vendor Id                    : %.8s ", a.VendorId);
    CoreLogMessage(kDebug, "\t Product Id                   : %.16s ", a.ProductId);
    CoreLogMessage(kDebug, "\t Product Revision level       : %.4s ", a.ProductRevision);
    CoreLogMessage(kDebug, "\t Product Serial Number        : %.64s ", a.SerialNumber);
    CoreLogMessage(kDebug, "%s", kStars);
  }

  // Whether the attached port is one of the host's own adapter ports.
  static void own_adapter(AttachedPortDevice& a) {
    // Set before the search, so a port that belongs to none of the host's adapters reads as
    // unknown rather than off.
    a.BeaconState = kBeaconUnknown;
    const std::uint32_t n = adapter_count();
    for (std::uint32_t i = 0; i < n; ++i) {
      // Lives for one round of the loop, so each continue below also closes the adapter.
      OpenAdapter adapter(i);
      if (!adapter.ok()) continue;
      HBA_PORTATTRIBUTES port;
      std::memset(&port, 0, sizeof port);
      if (HBA_GetAdapterPortAttributes(adapter.handle(), 0, &port) != HBA_STATUS_OK) {
        CoreLogMessage(kError, "Unable to get adapter port attributes:  %s, number:  %d.", adapter.name(),
                       adapter.index());
        continue;
      }
      HBA_ADAPTERATTRIBUTES attrs;
      std::memset(&attrs, 0, sizeof attrs);
      if (HBA_GetAdapterAttributes(adapter.handle(), &attrs) != HBA_STATUS_OK) {
        CoreLogMessage(kError, "Unable to get adapter attributes:  %s, number:  %d.", adapter.name(), adapter.index());
        continue;
      }
      if (std::memcmp(port.PortWWN.wwn, a.PortName, 8) != 0) continue;
      // One byte longer than the library's field, so a serial number that fills the field still
      // ends in a zero for the log.
      char serial[sizeof attrs.SerialNumber + 1] = "";
      std::memcpy(serial, attrs.SerialNumber, sizeof attrs.SerialNumber);
      CoreLogMessage(kDebug, "Got adapter serial number:  %s, number:  %d.", serial, adapter.index());
      CoreLogMessage(kDebug, "For attached WWPN " ZV_WWPN_FORMAT "\n", ZV_WWPN_ARGS(a.PortName));
      copy_text(a.SerialNumber, attrs.SerialNumber, sizeof attrs.SerialNumber);
      const SDMDevice* device = FindSDMAPIAdapterByWWPN(a.PortName);
      if (device == nullptr) CoreLogMessage(kError, "Unable to Find an Adapter based on the WWN.");
      a.BeaconState = beacon_of(device);
      return;
    }
  }

  HBA_HANDLE h_;
  std::uint8_t* inquiry_;
  std::uint8_t* sense_;
  InterConnectElement** head_;
};

}  // namespace

namespace zvcore {

// Each name is a view of 8 bytes into rsp, not a copy, so the answer must outlive the list.
// Entries are 12 bytes apart: the third name starts at 20 + 2 * 12 = 44.
std::vector<Bytes> ct_name_list(Bytes rsp) {
  std::vector<Bytes> out;
  const std::uint32_t n = count_at(rsp, kListEntry);
  for (std::uint32_t i = 0; i < n; ++i) out.push_back(zv::sub(rsp, kListEntries + i * kListEntry, 8));
  return out;
}

std::optional<std::uint8_t> ct_element_type(Bytes rsp) {
  std::uint8_t v = 0;
  if (!zv::read_u8(rsp, kCtHeader + 3, v)) return std::nullopt;
  return v;
}

std::optional<std::uint8_t> ct_domain_id(Bytes rsp) {
  std::uint8_t v = 0;
  if (!zv::read_u8(rsp, kCtHeader + 1, v)) return std::nullopt;
  return v;
}

// Each entry is copied out, so the result does not depend on the answer's lifetime. An entry spans
// up to 256 bytes, one more than the stride, because its last text byte is shared with the next
// entry.
std::vector<CtAddress> ct_management_addresses(Bytes rsp) {
  std::vector<CtAddress> out;
  const std::uint32_t n = count_at(rsp, kAddressStride);
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::size_t at = kListEntries + i * kAddressStride;
    // The last entry's text may end where the answer does.
    const Bytes entry = zv::sub(rsp, at, std::min(rsp.size() - at, kAddressStride + 1));
    if (entry.empty()) break;
    CtAddress a{};
    a.length = entry[0];
    // Copies only what is there; the rest of the text stays zero. An answer of 275 bytes holds one
    // entry of 255, which is a length byte and 254 bytes of text.
    std::memcpy(a.text, entry.data() + 1, entry.size() - 1);
    out.push_back(a);
  }
  return out;
}

std::vector<CtPort> ct_port_list(Bytes rsp) {
  std::vector<CtPort> out;
  const std::uint32_t n = count_at(rsp, kListEntry);
  for (std::uint32_t i = 0; i < n; ++i) {
    // count_at admits only whole entries, so the fixed indexes up to 11 below are in range.
    const Bytes entry = zv::sub(rsp, kListEntries + i * kListEntry, kListEntry);
    CtPort p{};
    std::memcpy(p.name, entry.data(), sizeof p.name);
    p.module_type = entry[9];
    p.tx_type = entry[10];
    p.port_type = entry[11];
    out.push_back(p);
  }
  return out;
}

std::optional<std::uint32_t> ct_physical_port_number(Bytes rsp) {
  std::uint32_t v = 0;
  if (!zv::read_u32_be(rsp, kCtHeader, v)) return std::nullopt;
  return v;
}

// Type first, state second, the order in which switch_port unpacks them. If either byte is missing
// neither is given, so the port keeps the type from the port list.
std::optional<std::pair<std::uint8_t, std::uint8_t>> ct_port_state(Bytes rsp) {
  std::uint8_t type = 0, state = 0;
  if (!zv::read_u8(rsp, kCtHeader + 3, type) || !zv::read_u8(rsp, kCtHeader + 7, state)) return std::nullopt;
  return std::make_pair(type, state);
}

// Splits the first byte into a 5-bit type and a 3-bit qualifier: 0x65 gives type 5 and qualifier
// 3. The mask on the second byte drops bit 4 alone, turning 0x90 into 0x80.
void copy_inquiry(Bytes inquiry, AttachedPortDevice& a) {
  std::uint8_t b0 = 0, b1 = 0;
  if (!zv::read_u8(inquiry, 0, b0) || !zv::read_u8(inquiry, 1, b1)) return;
  a.DeviceType = b0 & 0x1F;
  a.DeviceTypeQualifier = static_cast<std::uint8_t>(b0 >> 5);
  a.DeviceTypeModifier = b1 & 0xEF;
  // Copies a field whole or not at all, so an inquiry that is too short leaves the record's text
  // as it was.
  const auto field = [&](char* to, std::size_t off, std::size_t n) {
    const Bytes s = zv::sub(inquiry, off, n);
    if (s.size() == n) std::memcpy(to, s.data(), n);
  };
  field(a.VendorId, 8, sizeof a.VendorId);
  field(a.ProductId, 16, sizeof a.ProductId);
  field(a.ProductRevision, 32, sizeof a.ProductRevision);
}

}  // namespace zvcore

extern "C" {

int OSSUpdateCoreDevices(void) {
  // Only a setting of exactly 1 triggers a rebuild. Otherwise the existing picture stays in place,
  // and the rebuild's own result is not passed on.
  if (CoreGetFabricScanning() == 1) OSSUpdateCoreFabricDevices();
  return 0;
}

int OSSUpdateCoreFabricDevices(void) {
  // Runs before anything else, so the slots are empty when they are filled again. The old picture
  // is gone even when no adapter is found.
  OSSCleanupTopo();
  CoreLogMessage(kDebug, "***Rebuilding Device List.");
  const HBA_UINT32 n = HBA_GetNumberOfAdapters();
  if (n == 0) {
    CoreLogMessage(kError, "No Fibre Channel Adapters found ");
    return 1;
  }
  auto* sense = static_cast<std::uint8_t*>(CoreZMalloc(static_cast<int>(kSenseBytes)));
  auto* inquiry = static_cast<std::uint8_t*>(CoreZMalloc(static_cast<int>(kInquiryBytes)));
  // SNIA adapter indexes past the table's slots are not pictured.
  const std::uint32_t slots = n < ZV_TOPO_SLOTS ? n : ZV_TOPO_SLOTS;
  // If either scratch buffer could not be had, no adapter is walked and the function still returns
  // 0 with an empty table.
  for (std::uint32_t i = 0; sense != nullptr && inquiry != nullptr && i < slots; ++i) {
    OpenAdapter adapter(i);
    if (!adapter.ok()) continue;
    CoreLogMessage(kDebug, "Trying to determine if the specified adapter (name: %s, number: %d) is a virtual adapter...",
                   adapter.name(), adapter.index());
    HBA_PORTATTRIBUTES port;
    std::memset(&port, 0, sizeof port);
    if (HBA_GetAdapterPortAttributes(adapter.handle(), 0, &port) != HBA_STATUS_OK) {
      CoreLogMessage(kError, "HBA_GetAdapterPortAttributes failed on the specified adapter: %s, number: %d.",
                     adapter.name(), adapter.index());
    } else {
      // Only a device known to be a virtual port is left out. An adapter whose attributes or
      // device cannot be found is still pictured.
      const SDMDevice* device = FindSDMAPIAdapterByWWPN(port.PortWWN.wwn);
      if (device == nullptr)
        CoreLogMessage(kError, "Could not locate a pDeviceIter using the portAttributes from HBA_GetAdapterPortAttributes!");
      else if (isVirtualPortHBA(device))
        continue;
    }
    auto** head = static_cast<InterConnectElement**>(CoreZMalloc(static_cast<int>(sizeof(InterConnectElement*))));
    if (head == nullptr) continue;
    // Stored before the walk, so whatever the walk manages to build is owned by the table and
    // freed by the next cleanup.
    g_topoArray[i] = head;
    Walk walk(adapter.handle(), inquiry, sense, head);
    // The presence of an answer decides, not its content: a list without names goes to fabric and
    // leaves the slot with an empty list.
    if (Response list{GetInterconnectElementList(adapter.handle()), zvcore::kElementListResponse})
      walk.fabric(list.bytes());
    else
      walk.adapter_element();
  }
  if (sense != nullptr) CoreFree(sense);
  if (inquiry != nullptr) CoreFree(inquiry);
  return 0;
}

int OSSCleanupTopo(void) {
  // Taken by reference, so the null written below reaches the table and a second cleanup finds
  // nothing to free.
  for (InterConnectElement**& slot : g_topoArray) {
    if (slot == nullptr) continue;
    free_elements(*slot);
    CoreFree(slot);
    slot = nullptr;
  }
  return 0;
}

// Goes through the whole table without stopping at a match, since the same switch or device can
// appear under several adapters. Both element names and attached port names are compared; the
// switch ports' own names are not.
int OSSUpdateBeaconTopo(const std::uint8_t* name, std::int32_t beaconState) {
  if (name == nullptr) return 0;
  for (InterConnectElement** slot : g_topoArray) {
    if (slot == nullptr) continue;
    for (InterConnectElement* e = *slot; e != nullptr; e = e->next) {
      if (std::memcmp(e->Name, name, 8) == 0) e->BeaconState = beaconState;
      for (InterConnectPort* p = e->PortList; p != nullptr; p = p->next)
        for (AttachedPortDevice* a = p->AttachedPortList; a != nullptr; a = a->next)
          if (std::memcmp(a->PortName, name, 8) == 0) a->BeaconState = beaconState;
    }
  }
  return 0;
}

int FindZSWAPISwitchIPByWWN(const std::uint8_t* name, char* ipText) {
  if (name == nullptr) return 1;
  // A slot left empty (a virtual port's, or an adapter that did not open)
  // does not end the table: the adapters after it keep their slots.
  for (InterConnectElement** slot : g_topoArray) {
    if (slot == nullptr) continue;
    const InterConnectElement* first = *slot;
    // Only the first element of each slot is compared, so a switch further down a list is not
    // found.
    if (first == nullptr || std::memcmp(first->Name, name, 8) != 0) continue;
    // ipText is left untouched when the element has no address, though the result is still 0 for
    // found.
    if (first->MgmtAddressList != nullptr && ipText != nullptr) GetSwitchIPFromMA(first->MgmtAddressList, ipText);
    return 0;
  }
  return 1;
}

int GetSwitchIPFromMA(const ManagementAddress* address, char* ipText) {
  if (address == nullptr) return 1;
  if (ipText == nullptr) return 0;
  // The length byte comes from the switch, so it is held to the width of the stored text.
  const std::size_t length = address->Length < sizeof address->Address ? address->Length : sizeof address->Address;
  std::size_t start = length;
  for (std::size_t i = 0; i < length; ++i) {
    if (address->Address[i] == '/') {
      // Past the "//" of a URL.
      start = i + 2 < length ? i + 2 : length;
      break;
    }
  }
  const std::size_t n = length - start;
  std::memcpy(ipText, address->Address + start, n);
  ipText[n] = '\0';
  return 0;
}

// Finds the SNIA index by comparing the name with port 0 of each adapter; the first parameter is
// not used. It goes through all adapters, not just those with a slot in the table. On failure
// *index is left as it was.
int SDGetHBAAPIIndexUsingSDMIndex(int, std::uint32_t* index, const std::uint8_t* w) {
  if (w == nullptr) return -1;
  CoreLogMessage(kDebug, "SDGetHBAAPIIndexUsingSDMIndex: WWPN passed in: %02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x\n",
                 w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
  const HBA_UINT32 n = HBA_GetNumberOfAdapters();
  for (HBA_UINT32 i = 0; i < n; ++i) {
    OpenAdapter adapter(i);
    if (!adapter.ok()) continue;
    HBA_PORTATTRIBUTES port;
    std::memset(&port, 0, sizeof port);
    if (HBA_GetAdapterPortAttributes(adapter.handle(), 0, &port) != HBA_STATUS_OK) continue;
    const std::uint8_t* p = port.PortWWN.wwn;
    CoreLogMessage(kDebug,
                   "SDGetHBAAPIIndexUsingSDMIndex: Comparing: %02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x with "
                   "%02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x",
                   w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
    if (std::memcmp(p, w, 8) == 0) {
      if (index != nullptr) *index = i;
      return 0;
    }
  }
  CoreLogMessage(kError, "SDGetHBAAPIIndexUsingSDMIndex: Could not find a match using the wwpn passed.");
  return -1;
}

}  // extern "C"
