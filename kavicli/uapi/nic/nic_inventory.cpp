// The NIC layer of the inventory: what the converged-adapter library reports
// of NIC and converged adapters becomes adapter, port and NIC protocol
// entries, joined with the other layers' entries by serial number, and each
// adapter entry's NPAR block.
#include "uapi/nic/nic_inventory.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/corestruc.h"
#include "core/logmessage2.h"
#include "uapi/fchelper.h"
#include "uapi/zuapi.h"

// Builds and refreshes the NIC part of a shared adapter list. BuildAdapterInfoForNIC walks the
// library's adapters and hands each port to add_port, which finds or creates the adapter entry by
// serial number, the port entry by port number and the protocol entry by MAC address, and then
// fills them. The NPAR block of an adapter entry owns heap buffers, and its ValidFlags tell which
// parts hold data. RefreshNPARInfo and RefreshNPARStats replace those buffers later, while
// OpenEntryAdapter and OpenEntryPort check that a stored index still leads to the same hardware.
#define NIC_DEBUG(...) LogDebug("NICHelper", __LINE__, __VA_ARGS__)
#define NIC_ERROR(...) LogError("NICHelper", __LINE__, __VA_ARGS__)

namespace nic {

// One hex digit per PCI function: function k has bit 4*k, so function 2 gives 0x100 and functions
// 0 and 2 together give 0x101.
const std::uint32_t NPARPortMasks[8] = {0x1, 0x10, 0x100, 0x1000, 0x10000, 0x100000, 0x1000000, 0x10000000};

namespace {

// Appends at the tail of a list with Count, Head and Tail.
template <typename List, typename Entry>
void append(List* list, Entry* entry) {
  // The link is cleared first because a walk of the list stops at a null Next, and this entry
  // becomes the last one.
  entry->Next = nullptr;
  if (list->Head == nullptr) {
    list->Head = entry;
  } else if (list->Tail != nullptr) {
    list->Tail->Next = entry;
  }
  list->Tail = entry;
  ++list->Count;
}

// The precision for a "%.*s" print. The library's text fields may be full with no terminator, and
// this keeps the print inside the field.
template <std::size_t N>
int text_len(const char (&field)[N]) {
  return static_cast<int>(strnlen(field, N));
}

// Resetting the whole record clears the count along with the pointer, so a second call frees
// nothing and a loop over Count finds no elements.
void free_buffer(ZUAPI_NPARBuffer& b) {
  if (b.Data != nullptr) CoreFree(b.Data);
  b = ZUAPI_NPARBuffer{};
}

// The version-2 NPAR reads: ask for the size, then read into a zeroed
// buffer of that size. The sizes come from the driver, so the elements
// prepared and handed on are bounded by the bytes actually allocated.
template <typename T, typename Prepare>
bool read_list(const char* caller, const char* name,
               CNA_STATUS (*read)(const char*, std::uint32_t*, std::uint32_t*, T*), const char* ifName,
               ZUAPI_NPARBuffer* out, Prepare prepare, bool with_line_end = true) {
  const char* end = with_line_end ? "\n" : "";
  std::uint32_t count = 0;
  std::uint32_t size = 0;
  // With no buffer passed, success and "buffer too small" both count as an answer, and the size is
  // judged on its own below.
  CNA_STATUS s = read(ifName, &count, &size, nullptr);
  if (s != CNA_STATUS_OK && s != CNA_STATUS_BUFFER_TOO_SMALL) {
    NIC_ERROR("%s: ***FAILURE*** 1.%s call failed with error code = %d%s", caller, name, static_cast<int>(s), end);
    return false;
  }
  // CoreZMalloc takes an int, so a size above INT_MAX would not convert to the same value. A size
  // of zero leaves nothing to read.
  if (size == 0 || size > static_cast<std::uint32_t>(INT_MAX)) {
    NIC_ERROR("%s: ***FAILURE*** 1.%s reported a buffer size of %u%s", caller, name, size, end);
    return false;
  }
  auto* data = static_cast<T*>(CoreZMalloc(static_cast<int>(size)));
  if (data == nullptr) {
    NIC_ERROR("%s: ***FAILURE*** memory for %s failed%s", caller, name, end);
    return false;
  }
  // Whole elements that fit the allocation. With a 40-byte T and a size of 100 there is room for
  // 2, so a reported count of 3 prepares only two.
  const std::uint32_t room = size / sizeof(T);
  const std::uint32_t prepared = count < room ? count : room;
  // This must run before the second read, because the callback sets element fields that the
  // library is to find in the buffer.
  for (std::uint32_t i = 0; i < prepared; ++i) prepare(data[i]);
  // The second call gets copies it may change, so size keeps the number of bytes really allocated
  // for the checks after it.
  std::uint32_t count2 = count;
  std::uint32_t size2 = size;
  s = read(ifName, &count2, &size2, data);
  if (s != CNA_STATUS_OK) {
    NIC_ERROR("%s: ***FAILURE*** 2.%s call failed with error code = %d%s", caller, name, static_cast<int>(s), end);
    // The output is not yet assigned on this path, so the buffer is still owned here and has to be
    // freed here.
    CoreFree(data);
    return false;
  }
  // The host walks Count elements of Size bytes: never more than we hold.
  if (size2 > size) size2 = size;
  // With a 40-byte T and size2 at 80, a count of 3 is cut to 2.
  if (count2 > size2 / sizeof(T)) count2 = size2 / static_cast<std::uint32_t>(sizeof(T));
  // Ownership passes to the output record, whose old pointer is overwritten without being freed.
  // Callers therefore run free_buffer on it before they call.
  out->Count = count2;
  out->Size = size2;
  out->Data = data;
  return true;
}

// For record types with no field to set before the second read.
template <typename T>
void no_prepare(T&) {}

// The cast must name the type read_list filled this block with. Count is already limited to whole
// elements in the buffer, so the loop needs no check of its own.
void log_pci_config(const ZUAPI_NPARBuffer& b) {
  const auto* e = static_cast<const CNA_NPAR_PCI_CFG_V2*>(b.Data);
  for (std::uint32_t i = 0; i < b.Count; ++i)
    NIC_DEBUG("PciFunctionConfig[%u]: pci_func = %u, port_num = %u, func_type = %u, min_bw = %u, max_bw = %u, mac = %s",
              i, e[i].pci_func, e[i].port_num, e[i].func_type, e[i].min_bw, e[i].max_bw,
              MACAddressToString2(e[i].mac));
}

void log_npar_config(const ZUAPI_NPARBuffer& b) {
  const auto* e = static_cast<const CNA_NPAR_CFG_V2*>(b.Data);
  for (std::uint32_t i = 0; i < b.Count; ++i)
    NIC_DEBUG("NparConfig[%u]: map = %u, pci_func = %u, port_num = %u, func_type = %u, min_bw = %u, max_bw = %u, "
              "mac = %s, vlan_id = %u",
              i, e[i].map, e[i].pci_func, e[i].port_num, e[i].func_type, e[i].min_bw, e[i].max_bw,
              MACAddressToString2(e[i].mac), e[i].vlan_id);
}

void log_eswitch_config(const ZUAPI_NPARBuffer& b) {
  const auto* e = static_cast<const CNA_NPAR_ESW_CFG_T_V2*>(b.Data);
  for (std::uint32_t i = 0; i < b.Count; ++i)
    NIC_DEBUG("ESwitchConfig[%u]: map = %u, pci_func = %u, port_num = %u, promiscuous = %u, mac_learning = %u, "
              "default_vlan = %u, allow_tagged = %u, mac_anti_spoof = %u, offload_flags = 0x%x",
              i, e[i].map, e[i].pci_func, e[i].port_num, e[i].promiscuous, e[i].mac_learning, e[i].default_vlan,
              e[i].allow_tagged, e[i].mac_anti_spoof, e[i].offload_flags);
}

void log_region(const ZUAPI_NPARBuffer& b) {
  const auto* e = static_cast<const CNA_NPAR_ROM_SETTINGS_T*>(b.Data);
  for (std::uint32_t i = 0; i < b.Count; ++i)
    NIC_DEBUG("ActiveNparRegion[%u]: pci_func = %u, port_num = %u, func_type = %u, flags = 0x%x, min_bw = %u, "
              "max_bw = %u, mac = %s",
              i, e[i].pci_func, e[i].port_num, e[i].func_type, e[i].flags, e[i].min_bw, e[i].max_bw,
              MACAddressToString2(e[i].mac));
}

// Serves both statistics blocks, which share one element type; the first argument tells them apart
// in the log.
void log_stats(const char* what, const ZUAPI_NPARBuffer& b) {
  const auto* e = static_cast<const CNA_NPAR_STATS_V2*>(b.Data);
  for (std::uint32_t i = 0; i < b.Count; ++i)
    NIC_DEBUG("%s[%u]: port = %u, unicast = %llu, multicast = %llu, broadcast = %llu, dropped = %llu, errors = %llu, "
              "local = %llu, bytes = %llu",
              what, i, e[i].port, static_cast<unsigned long long>(e[i].unicast_frames),
              static_cast<unsigned long long>(e[i].multicast_frames),
              static_cast<unsigned long long>(e[i].broadcast_frames),
              static_cast<unsigned long long>(e[i].dropped_frames), static_cast<unsigned long long>(e[i].errors),
              static_cast<unsigned long long>(e[i].local_frames), static_cast<unsigned long long>(e[i].numbytes));
}

// A terminated copy of an interface name that may fill its field.
struct IfNameText {
  // One byte more than the longest name, and zeroed, so a name that fills its field is still
  // terminated here.
  char text[kMgmtNameSize + 1] = {};
  // The copy stops at the first zero, at the end of the source field or at kMgmtNameSize,
  // whichever comes first. A null name gives an empty text. Pass the field size when the source is
  // not a kMgmtNameSize field.
  explicit IfNameText(const char* name, std::size_t field = kMgmtNameSize) {
    if (name != nullptr) std::memcpy(text, name, strnlen(name, field < kMgmtNameSize ? field : kMgmtNameSize));
  }
};

}  // namespace

// The text lives in one static buffer and holds until the next call. Two calls within one print
// would show the same address twice.
const char* MACAddressToString(CNA_MACADDR mac) {
  static char text[32];
  std::snprintf(text, sizeof text, "%2.2X:%2.2X:%2.2X:%2.2X:%2.2X:%2.2X", mac.addr[0], mac.addr[1], mac.addr[2],
                mac.addr[3], mac.addr[4], mac.addr[5]);
  return text;
}

// Reads six bytes from the pointer and, like MACAddressToString, answers with a static buffer that
// the next call overwrites. The buffer is separate from the one used there.
const char* MACAddressToString2(const std::uint8_t* mac) {
  static char text[32];
  std::snprintf(text, sizeof text, "%2.2X:%2.2X:%2.2X:%2.2X:%2.2X:%2.2X", mac[0], mac[1], mac[2], mac[3], mac[4],
                mac[5]);
  return text;
}

// This range and the two below include both ends and do not overlap, so one device ID matches at
// most one of them.
int Nic_IsCedarAdapter(std::uint16_t deviceId) { return deviceId >= 0x8040 && deviceId <= 0x8043 ? 1 : 0; }
int Nic_IsBirchAdapter(std::uint16_t deviceId) { return deviceId >= 0x8030 && deviceId <= 0x8033 ? 1 : 0; }
int Nic_IsK7XAdapter(std::uint16_t deviceId) { return deviceId >= 0x8020 && deviceId <= 0x8023 ? 1 : 0; }
// These devices differ in three places here: the source of the BIOS version, the chip revision
// rows, and the NPAR read, which is skipped for them.
int IsEbbardDevice(std::uint16_t deviceId) { return deviceId == 0x8000 || deviceId == 0x8001 ? 1 : 0; }

// The return value tells whether the test could be made: 0 done, 1 no place for the answer, 5
// properties not readable. The answer itself goes to result, which is set to 2 before the read and
// so stays 2 after a failure.
int Nic_IsK7Adapter(CNA_HANDLE adapter, int* result) {
  if (result == nullptr) return 1;
  *result = 2;
  CNA_ADAPTER_PROPERTIES props{};
  if (cnaGetAdapterProperties(adapter, &props) != CNA_STATUS_OK) return 5;
  // Only two exact IDs change the answer. Any other, 0x8021 for example, leaves it at 2 with a
  // return of 0, so callers must compare with 1 rather than test for nonzero.
  if (props.DeviceID == 0x0100) {
    *result = 1;
    NIC_DEBUG("Identified K7 adapter DeviceId 0x%0x", props.DeviceID);
  } else if (props.DeviceID == 0x8020) {
    *result = 0;
    NIC_DEBUG(" K7X adapter DeviceId 0x%0x", props.DeviceID);
  }
  return 0;
}

// The ID ranges come first because they need no call to the library. Only an ID outside all three
// has its properties read through the handle, and a failed read there ends as kNicOther.
int GetNicAdapterType(CNA_HANDLE adapter, std::uint16_t deviceId) {
  if (Nic_IsCedarAdapter(deviceId)) return kNicCedar;
  if (Nic_IsBirchAdapter(deviceId)) return kNicBirch;
  if (Nic_IsK7XAdapter(deviceId)) return kNicK7X;
  int k7 = 0;
  if (Nic_IsK7Adapter(adapter, &k7) == 0 && k7 == 1) return kNicK7;
  return kNicOther;
}

// Turns the chip version text into a number by adapter kind, since the same text means different
// revisions: "B0" is 0x54 on a K7X but 2 on a Birch. A text neither the table nor the hex form
// covers leaves ChipRevision as it was.
void SetChipRevision(ZUAPI_AdapterEntry* entry, int nicType, const CNA_ADAPTER_PROPERTIES* props) {
  struct Row {
    int type;  // -1: an Ebbard device
    const char* version;
    std::uint32_t revision;
  };
  static constexpr Row kRows[] = {
      {kNicK7, "B2", 0x42},    {kNicK7X, "A0", 0x50},   {kNicK7X, "B0", 0x54}, {kNicK7X, "B1", 0x55},
      {kNicK7X, "C0", 0x58},   {kNicK7X, "D0", 0x5C},   {kNicBirch, "A0", 1},  {kNicBirch, "B0", 2},
      {kNicCedar, "A0", 1},    {kNicCedar, "B0", 2},    {-1, "A0", 1},         {-1, "A1", 2},
  };
  // The library's field may be full without a terminator, and strcmp and sscanf below both need
  // one.
  char version[sizeof props->ChipVersion + 1] = {};
  std::memcpy(version, props->ChipVersion, strnlen(props->ChipVersion, sizeof props->ChipVersion));
  const bool ebbard = IsEbbardDevice(props->DeviceID) != 0;
  for (const Row& r : kRows) {
    // A row of type -1 goes by the device ID alone, whatever nicType says.
    const bool kind = r.type == -1 ? ebbard : r.type == nicType;
    if (kind && std::strcmp(version, r.version) == 0) {
      entry->ChipRevision = r.revision;
      return;
    }
  }
  unsigned int parsed = 0;
  // Takes a version written as hex: "0x12" gives 18. A text such as "B7" does not match the "0x"
  // and stores nothing.
  if (std::sscanf(version, "0x%x", &parsed) == 1) entry->ChipRevision = parsed;
}

// Copies the texts a flash update can change and leaves the serial number alone, so the entry can
// still be found by it afterwards.
void RefreshAdapterProps(ZUAPI_AdapterEntry* entry, const CNA_ADAPTER_PROPERTIES* props) {
  if (entry == nullptr || props == nullptr) return;
  copy_text(entry->Model, props->Model);
  copy_text(entry->FirmwareVersion, props->MPIFirmwareVersion);
  copy_text(entry->FlashFirmwareVersion, props->FlashFWVersion);
  copy_text(entry->FlashMultiBootVersion, props->FlashVersion);
  // The first source with text wins, in the order of this chain, and only that branch stores its
  // version. With PXE "1.2" and EFI "3.4", FlashBIOSVersion and PXEVersion become "1.2" and
  // EFIVersion is not touched.
  if (IsEbbardDevice(props->DeviceID) && props->OptionRomVersion[0] != '\0') {
    copy_text(entry->FlashBIOSVersion, props->OptionRomVersion);
    NIC_DEBUG("NIC RefreshAdapterProps() OptionRomVersion = %.*s", text_len(props->OptionRomVersion),
              props->OptionRomVersion);
  } else if (props->PXEVersion[0] != '\0') {
    copy_text(entry->FlashBIOSVersion, props->PXEVersion);
    copy_text(entry->PXEVersion, props->PXEVersion);
    NIC_DEBUG("NIC RefreshAdapterProps() PXEVersion = %.*s", text_len(props->PXEVersion), props->PXEVersion);
  } else if (props->FCodeVersion[0] != '\0') {
    copy_text(entry->FlashBIOSVersion, props->FCodeVersion);
    copy_text(entry->FCodeVersion, props->FCodeVersion);
    NIC_DEBUG("NIC RefreshAdapterProps() FCodeVersion = %.*s", text_len(props->FCodeVersion), props->FCodeVersion);
  } else if (props->EFIVersion[0] != '\0') {
    copy_text(entry->FlashBIOSVersion, props->EFIVersion);
    copy_text(entry->EFIVersion, props->EFIVersion);
    NIC_DEBUG("NIC RefreshAdapterProps() EFIVersion = %.*s", text_len(props->EFIVersion), props->EFIVersion);
  } else {
    copy_text(entry->FlashBIOSVersion, "N/A");
  }
  NIC_DEBUG("NIC RefreshAdapterProps() FlashBIOSVersion = %.*s", text_len(entry->FlashBIOSVersion),
            entry->FlashBIOSVersion);
}

// Sets just the serial number, the key for later lookups; PopulateAdapterEntryInfo fills the rest.
// The entry is in no list yet, so the caller must append it or free it.
ZUAPI_AdapterEntry* CreateAdapterEntry(const CNA_ADAPTER_PROPERTIES* props) {
  if (props == nullptr) return nullptr;
  ZUAPI_AdapterEntry* entry = core_CreateAdapterEntry();
  if (entry != nullptr) copy_text(entry->SerialNumber, props->SerialNumber);
  return entry;
}

// The serial number joins the layers: an entry made elsewhere for the same adapter is found here
// and extended rather than doubled. The comparison stops at the first zero or at the end of the
// entry's field.
ZUAPI_AdapterEntry* FindAdapterEntryUsingSerialNo(ZUAPI_AdapterEntryList* list, const CNA_ADAPTER_PROPERTIES* props) {
  if (list == nullptr || props == nullptr) return nullptr;
  for (ZUAPI_AdapterEntry* e = list->Head; e != nullptr; e = e->Next) {
    if (std::strncmp(e->SerialNumber, props->SerialNumber, sizeof e->SerialNumber) == 0) return e;
  }
  return nullptr;
}

ZUAPI_PhyPortEntry* CreatePhyPortEntry(const CNA_PORT_PROPERTIES* portProps, const CNA_IF_RESOURCES* resources) {
  if (portProps == nullptr || resources == nullptr) return nullptr;
  ZUAPI_PhyPortEntry* port = core_CreatePhyPortEntry();
  if (port == nullptr) return nullptr;
  // The library counts ports from 0 and the inventory from 1, so PhysPortNo 0 becomes port 1.
  port->PortNumber = static_cast<std::uint8_t>(portProps->PhysPortNo + 1);
  // The inventory keeps one byte of each number: bus 0x105 is stored as 0x05.
  port->BusNumber = static_cast<std::uint8_t>(resources->BusNo & 0xFF);
  port->DeviceNumber = static_cast<std::uint8_t>(resources->DeviceNo & 0xFF);
  return port;
}

ZUAPI_PhyPortEntry* FindPhyPortEntry(ZUAPI_PhyPortList* list, const CNA_PORT_PROPERTIES* portProps) {
  if (list == nullptr || portProps == nullptr) return nullptr;
  // The same plus one and narrowing as in CreatePhyPortEntry. If the two differed, a stored port
  // would not be found and would be added again.
  const auto number = static_cast<std::uint8_t>(portProps->PhysPortNo + 1);
  for (ZUAPI_PhyPortEntry* p = list->Head; p != nullptr; p = p->Next) {
    if (p->PortNumber == number) return p;
  }
  return nullptr;
}

// Sets the two things FindProtocolEntry looks at, the MAC address and the type. The remaining
// records come from PopulateProtocolEntryInfo.
ZUAPI_ProtocolEntry* CreateProtocolEntry(const CNA_PORT_PROPERTIES* portProps) {
  if (portProps == nullptr) return nullptr;
  ZUAPI_ProtocolEntry* entry = core_CreateProtocol();
  if (entry == nullptr) return nullptr;
  std::memcpy(entry->Info.NICInfo.PortProperties.PhysicalAddr, portProps->PhysicalAddr,
              sizeof portProps->PhysicalAddr);
  entry->ProtocolType = ZUAPI_PROTOCOL_NIC;
  return entry;
}

// Only NIC entries hold a port record where the key is compared; the same
// bytes of an FC entry are a name, not a MAC address.
ZUAPI_ProtocolEntry* FindProtocolEntry(ZUAPI_ProtocolList* list, const CNA_PORT_PROPERTIES* portProps) {
  if (list == nullptr || portProps == nullptr) return nullptr;
  for (ZUAPI_ProtocolEntry* e = list->Head; e != nullptr; e = e->Next) {
    if (e->ProtocolType == ZUAPI_PROTOCOL_NIC &&
        std::memcmp(e->Info.NICInfo.PortProperties.PhysicalAddr, portProps->PhysicalAddr,
                    sizeof portProps->PhysicalAddr) == 0)
      return e;
  }
  return nullptr;
}

// Probes whether an interface answers NPAR calls by asking for its interface version. The name is
// stored in the block even when the probe fails, but the version and its flag only on success.
CNA_STATUS CheckNPARMgmtFunc(const char* ifName, ZUAPI_NPARInfo* npar) {
  const IfNameText name(ifName);
  copy_text(npar->IfName, name.text);
  CNA_NPAR_IFVERS_T version{};
  const CNA_STATUS s = cnaNparGetInterfaceVersion(name.text, &version);
  if (s == CNA_STATUS_OK) {
    npar->InterfaceVersion = version;
    // This flag also makes ValidFlags nonzero, which keeps PopulateAdapterEntryInfo from starting
    // the full NPAR read.
    npar->ValidFlags |= kNparInterfaceVersion;
    NIC_DEBUG("Interface Version = %u", version.major);
  }
  return s;
}

// Needs the capability masks, so it must run after they are read. Without them the answer is 0.
void FillNparCapable(ZUAPI_NPARInfo* npar) {
  npar->NparCapable = 0;
  if ((npar->ValidFlags & kNparCapabilityMasks) == 0 || npar->CapabilityMasks == nullptr) return;
  for (std::uint32_t i = 0; i < npar->CapabilityMaskCount; ++i) {
    // Both bits must be set in the same mask: 0x80000006 passes, while 0x80000000 in one mask and
    // 0x00000002 in another do not.
    if ((npar->CapabilityMasks[i] & 0x80000002u) == 0x80000002u) {
      npar->NparCapable = 1;
      return;
    }
  }
}

// Replaces the two statistics blocks and leaves the rest of the NPAR block as it is. Both old
// buffers are freed before the reads, so after a failed read the block is empty rather than old.
void RefreshESwitchStatistics(const char* ifName, ZUAPI_NPARInfo* npar) {
  const IfNameText name(ifName);
  free_buffer(npar->ESwitchGlobalStats);
  free_buffer(npar->ESwitchVPortStats);
  // read_list applies this to the zeroed elements before the second library call.
  auto map = [](CNA_NPAR_STATS_V2& e) { e.map = 1; };
  if (read_list("RefreshESwitchStatistics", "cnaNparGetESwitchGLBStats_V2", cnaNparGetESwitchGLBStats_V2, name.text,
                &npar->ESwitchGlobalStats, map, false)) {
    npar->ValidFlags |= kNparESwitchGlobalStats;
    log_stats("ESwitchGlobalStats", npar->ESwitchGlobalStats);
  } else {
    // The flag may still be set from an earlier refresh, and its buffer is now gone.
    npar->ValidFlags &= ~kNparESwitchGlobalStats;
  }
  if (read_list("RefreshESwitchStatistics", "cnaNparGetESwitchVPortStats_V2", cnaNparGetESwitchVPortStats_V2,
                name.text, &npar->ESwitchVPortStats, map, false)) {
    npar->ValidFlags |= kNparESwitchVPortStats;
    log_stats("ESwitchVPortStats", npar->ESwitchVPortStats);
  } else {
    npar->ValidFlags &= ~kNparESwitchVPortStats;
  }
}

// Reads the whole NPAR block anew. The reads do not depend on one another: one that fails leaves
// its flag clear and the next still runs. There is no return value, so callers have to look at
// ValidFlags before using a part.
void GetNPARInformation(const char* ifName, ZUAPI_NPARInfo* npar) {
  // The name may be the block's own IfName, which is rewritten below.
  const IfNameText name(ifName);
  const char* n = name.text;
  // What the previous read left goes first, so a re-read leaks nothing.
  for (ZUAPI_NPARBuffer* b : {&npar->NparConfig, &npar->PciFunctionConfig, &npar->ESwitchConfig,
                              &npar->ActiveNparRegion})
    free_buffer(*b);
  // The masks are a plain array rather than a ZUAPI_NPARBuffer, so the loop above does not cover
  // them.
  if (npar->CapabilityMasks != nullptr) CoreFree(npar->CapabilityMasks);
  npar->CapabilityMasks = nullptr;
  npar->CapabilityMaskCount = 0;

  // Each flag has to be earned again by a read below. The old statistics buffers still exist at
  // this point and are freed by RefreshESwitchStatistics near the end.
  npar->ValidFlags = 0;
  copy_text(npar->IfName, name.text);
  NIC_DEBUG("GetNPARInformation(): Getting NPAR information for ifName = %s\n", n);

  // The serial number is read for the log alone, so a failure changes nothing in the block.
  char serial[64] = {};
  if (cnaNparGetSerialID(n, serial) == CNA_STATUS_OK)
    NIC_DEBUG("Serial Number = %.*s, ifName = %s", static_cast<int>(strnlen(serial, sizeof serial)), serial, n);

  // The library writes straight into the block, so only the flag tells whether the version can be
  // used.
  CNA_STATUS s = cnaNparGetInterfaceVersion(n, &npar->InterfaceVersion);
  if (s == CNA_STATUS_OK) {
    npar->ValidFlags |= kNparInterfaceVersion;
    NIC_DEBUG("InterfaceVersion: major = %u, minor = %u, subminor = %u, build = %u", npar->InterfaceVersion.major,
              npar->InterfaceVersion.minor, npar->InterfaceVersion.subminor, npar->InterfaceVersion.build);
  } else {
    NIC_ERROR("GetNPARInformation: ***FAILURE*** cnaNparGetInterfaceVersion call failed with error code = %d\n",
              static_cast<int>(s));
  }

  s = cnaNparGetPortMirrorConfig(n, &npar->PortMirror);
  if (s == CNA_STATUS_OK) {
    npar->ValidFlags |= kNparPortMirror;
    NIC_DEBUG("PortMirror: enabled = %u, src_pci_func = %u, dst_pci_func = %u, direction = %u",
              npar->PortMirror.enabled, npar->PortMirror.src_pci_func, npar->PortMirror.dst_pci_func,
              npar->PortMirror.direction);
  } else {
    NIC_ERROR("GetNPARInformation: ***FAILURE*** cnaNparGetPortMirrorConfig call failed with error code = %d\n",
              static_cast<int>(s));
  }

  if (read_list("GetNPARInformation", "cnaNparGetPCIFunctionConfig_V2", cnaNparGetPCIFunctionConfig_V2, n,
                &npar->PciFunctionConfig, no_prepare<CNA_NPAR_PCI_CFG_V2>)) {
    npar->ValidFlags |= kNparPciFunctionConfig;
    log_pci_config(npar->PciFunctionConfig);
  }

  // Unlike the PCI function read above, this one wants map set to 1 in the elements before the
  // second call.
  if (read_list("GetNPARInformation", "cnaNparGetNparConfig_V2", cnaNparGetNparConfig_V2, n, &npar->NparConfig,
                [](CNA_NPAR_CFG_V2& e) { e.map = 1; })) {
    npar->ValidFlags |= kNparConfig;
    log_npar_config(npar->NparConfig);
  }

  // A local buffer takes the answer, and the block gets it only on success. PciBusId must not be
  // larger than these 32 bytes, since the copy takes its length from the destination.
  char busId[32] = {};
  s = cnaNparGetPCIBusID(n, busId);
  if (s == CNA_STATUS_OK) {
    std::memcpy(npar->PciBusId, busId, sizeof npar->PciBusId);
    npar->ValidFlags |= kNparPciBusId;
    NIC_DEBUG("PciBusId = %.*s", text_len(npar->PciBusId), npar->PciBusId);
  } else {
    NIC_ERROR("GetNPARInformation: ***FAILURE*** cnaNparGetPCIBusID call failed with error code = %d\n",
              static_cast<int>(s));
  }

  if (read_list("GetNPARInformation", "cnaNparK7XReadActiveNparRegion_V2", cnaNparK7XReadActiveNparRegion_V2, n,
                &npar->ActiveNparRegion, no_prepare<CNA_NPAR_ROM_SETTINGS_T>)) {
    npar->ValidFlags |= kNparActiveRegion;
    log_region(npar->ActiveNparRegion);
  }

  if (read_list("GetNPARInformation", "cnaNparGetESwitchConfig_V2", cnaNparGetESwitchConfig_V2, n,
                &npar->ESwitchConfig, no_prepare<CNA_NPAR_ESW_CFG_T_V2>)) {
    npar->ValidFlags |= kNparESwitchConfig;
    log_eswitch_config(npar->ESwitchConfig);
  }

  std::uint8_t macs[96] = {};
  s = cnaNparGetCamRamMacAddr(n, macs);
  if (s == CNA_STATUS_OK) {
    // Eight addresses of six bytes, 48 in all, are kept from the 96-byte buffer. Address i starts
    // at byte 6*i, so address 3 starts at byte 18.
    std::memcpy(npar->CamRamMacAddr, macs, 8 * 6);
    npar->ValidFlags |= kNparCamRamMacAddr;
    for (int i = 0; i < 8; ++i) NIC_DEBUG("CamRamMacAddr[%d] = %s", i, MACAddressToString2(macs + 6 * i));
  } else {
    NIC_ERROR("GetNPARInformation: ***FAILURE*** cnaNparGetCamRamMacAddr call failed with error code = %d\n",
              static_cast<int>(s));
  }

  // Only a first call that asks for room counts: one that succeeds outright
  // has told nothing.
  std::uint32_t size = 0;
  s = cnaNparGetPCIFunctionCapabilityMasks(n, nullptr, &size);
  // The size limit matches read_list, but the status test does not: there a successful first call
  // is accepted, here it is not.
  if (s != CNA_STATUS_OK && size != 0 && size <= static_cast<std::uint32_t>(INT_MAX)) {
    auto* masks = static_cast<std::uint32_t*>(CoreZMalloc(static_cast<int>(size)));
    std::uint32_t size2 = size;
    // If the allocation failed, the second call is not made and the log line below shows the
    // status of the first.
    if (masks != nullptr && (s = cnaNparGetPCIFunctionCapabilityMasks(n, masks, &size2)) == CNA_STATUS_OK) {
      npar->CapabilityMasks = masks;
      // Bytes become 32-bit masks, bounded by the allocation: 16 bytes asked for and 12 returned
      // give 3 masks.
      npar->CapabilityMaskCount = (size2 < size ? size2 : size) / 4;
      npar->ValidFlags |= kNparCapabilityMasks;
      for (std::uint32_t i = 0; i < npar->CapabilityMaskCount; ++i)
        NIC_DEBUG("CapabilityMasks[%u] = 0x%08X", i, masks[i]);
    } else {
      NIC_ERROR("GetNPARInformation: ***FAILURE*** 2.cnaNparGetPCIFunctionCapabilityMasks call failed with error "
                "code = %d\n",
                static_cast<int>(s));
      // The block takes the array only on success, so here it still has to be freed.
      if (masks != nullptr) CoreFree(masks);
    }
  } else {
    NIC_ERROR("GetNPARInformation: ***FAILURE*** 1.cnaNparGetPCIFunctionCapabilityMasks call failed with error code "
              "= %d\n",
              static_cast<int>(s));
  }

  // A failure of this read or the next is not logged; the clear flag is the only sign of it.
  s = cnaNparGetFeatureExclusivityMask(n, &npar->FeatureExclusivityMask);
  if (s == CNA_STATUS_OK) {
    npar->ValidFlags |= kNparFeatureExclusivityMask;
    NIC_DEBUG("[%s] ExclusivityMask is [0x%08X]\n", n, npar->FeatureExclusivityMask);
  }
  s = cnaNparGetFeatureMask(n, &npar->FeatureMask);
  if (s == CNA_STATUS_OK) {
    npar->ValidFlags |= kNparFeatureMask;
    NIC_DEBUG("[%s] FeatureMask is [0x%08X]\n", n, npar->FeatureMask);
  }

  // This also frees the statistics of an earlier read, whose flags were cleared above.
  RefreshESwitchStatistics(n, npar);
  // Has to follow the capability mask read, whose flag and array it examines.
  FillNparCapable(npar);
  NIC_DEBUG("GetNPARInformation(): End of getting NPAR information for ifName = %s\n", n);
}

namespace {

// Compares addresses, not contents. Equal pointers throughout mean that one record is a by-value
// copy of the other and uses the same buffers.
bool same_blocks(const ZUAPI_NPARInfo& a, const ZUAPI_NPARInfo& b) {
  return a.NparConfig.Data == b.NparConfig.Data && a.PciFunctionConfig.Data == b.PciFunctionConfig.Data &&
         a.ESwitchConfig.Data == b.ESwitchConfig.Data && a.ActiveNparRegion.Data == b.ActiveNparRegion.Data &&
         a.ESwitchGlobalStats.Data == b.ESwitchGlobalStats.Data &&
         a.ESwitchVPortStats.Data == b.ESwitchVPortStats.Data && a.CapabilityMasks == b.CapabilityMasks;
}

// Refreshes the NPAR block of the inventory's entry the record names; only
// the inventory's blocks are the library's to replace. A host's by-value
// copy, which shares them, takes the new block as it took the first; a
// record with blocks of its own is left alone. 2 when the inventory holds no
// such entry.
template <typename Read>
int refresh_npar(ZUAPI_AdapterEntry* entry, Read read) {
  // The entry passed in may be a host's copy, so the work is done on the entry the inventory
  // itself holds.
  ZUAPI_AdapterEntry* live = FindInventoryAdapterEntry(entry);
  if (live == nullptr) return 2;
  // This has to be decided before the read, which frees the old buffers and changes the pointers
  // compared.
  const bool shares = live != entry && same_blocks(live->NparInfo, entry->NparInfo);
  // A copy of the name, because GetNPARInformation rewrites the IfName it would otherwise be
  // reading from.
  const IfNameText name(live->NparInfo.IfName);
  read(name.text, &live->NparInfo);
  // After the read, the pointers in the host's copy name freed memory. Taking the whole block
  // gives it the new ones.
  if (shares) entry->NparInfo = live->NparInfo;
  return 0;
}

}  // namespace

// Reads the whole block again, statistics included.
int RefreshNPARInfo(ZUAPI_AdapterEntry* entry) { return refresh_npar(entry, GetNPARInformation); }

// Reads the two statistics blocks alone, which leaves the configuration buffers and their flags as
// they are.
int RefreshNPARStats(ZUAPI_AdapterEntry* entry) { return refresh_npar(entry, RefreshESwitchStatistics); }

// Finds which port is shared by two or more NIC functions. If only one port is, its number and
// function bits are the answer. If both are, or neither, or there is no configuration, the answer
// is port number 2 with all bits set.
void GetPortNumAndPortMap(const CNA_NPAR_PCI_CFG_T* pciCfg, std::uint32_t* portMap, std::uint32_t* portNum) {
  std::uint32_t map[2] = {0, 0};
  int functions[2] = {0, 0};
  if (pciCfg != nullptr) {
    for (int k = 0; k < 8; ++k) {
      const CNA_NPAR_PCI_FUNC_T& f = pciCfg->func_cfg[k];
      // Ports above 1 are skipped because port_num indexes the two-element arrays below.
      if (f.func_type != CNA_NPAR_FUNC_NIC || f.port_num > 1) continue;
      ++functions[f.port_num];
      map[f.port_num] |= NPARPortMasks[k];
    }
  }
  // Functions 0 and 2 on port 0 with function 1 on port 1 give counts of 2 and 1, so the result is
  // port 0 with map 0x101. One more function on port 1 makes it port 2 with map 0xFFFFFFFF.
  if (functions[0] >= 2 && functions[1] >= 2) {
    *portMap = 0xFFFFFFFFu;
    *portNum = 2;
  } else if (functions[0] >= 2) {
    *portMap = map[0];
    *portNum = 0;
  } else if (functions[1] >= 2) {
    *portMap = map[1];
    *portNum = 1;
  } else {
    *portMap = 0xFFFFFFFFu;
    *portNum = 2;
  }
  NIC_DEBUG("GetPortNumAndPortMap: *port_num = [%d]", static_cast<int>(*portNum));
  NIC_DEBUG("GetPortNumAndPortMap: *port_map = [0x%08X]", *portMap);
}

// Runs once for each port of an adapter, on the same entry, so a later port writes the adapter
// fields again. The entry must already have its serial number, which the search below compares.
void PopulateAdapterEntryInfo(CNA_HANDLE adapter, CNA_HANDLE /*port*/, ZUAPI_AdapterEntry* entry,
                              const CNA_ADAPTER_PROPERTIES* props, const CNA_PORT_PROPERTIES* portProps,
                              const char (*mgmtNames)[kMgmtNameSize], const char (*mgmtSerials)[kMgmtSerialSize],
                              std::uint32_t mgmtCount) {
  entry->FunctionType = GetAdapterFunctionType(props->DeviceID);
  copy_text(entry->Manufacturer, props->Manufacturer);
  entry->VendorID = props->VendorID;
  entry->SubVendorID = props->SubVendorID;
  entry->SubSystemID = props->SubSystemID;
  const IfNameText portName(portProps->IfName, sizeof portProps->IfName);
  CNA_IF_RESOURCES resources{};
  // If the resources cannot be read, the bus number keeps the value it had.
  if (cnaGetIfResources(portName.text, &resources) == CNA_STATUS_OK)
    entry->PciBusNumber = static_cast<std::uint16_t>(resources.BusNo & 0xFFFF);

  RefreshAdapterProps(entry, props);
  SetChipRevision(entry, GetNicAdapterType(adapter, props->DeviceID), props);
  NIC_DEBUG("NIC PopulateAdapterEntryInfo() ChipVersion = 0x%x", entry->ChipRevision);

  for (std::uint32_t i = 0; i < mgmtCount; ++i) {
    NIC_DEBUG("Comparing pAdapterEntry->SerialNumber = %.*s, to serial_number[%d] = %.*s",
              text_len(entry->SerialNumber), entry->SerialNumber, static_cast<int>(i),
              static_cast<int>(strnlen(mgmtSerials[i], kMgmtSerialSize)), mgmtSerials[i]);
    // Looks for the management function that belongs to this adapter. One whose check fails is
    // logged, and the search goes on with the next.
    if (std::strncmp(entry->SerialNumber, mgmtSerials[i], kMgmtSerialSize) != 0) continue;
    // A copy, because the call below writes the IfName of the very block this name comes from.
    const IfNameText current(entry->NparInfo.IfName);
    const CNA_STATUS s = CheckNPARMgmtFunc(current.text, &entry->NparInfo);
    if (s == CNA_STATUS_OK) {
      // The management name is kept for later, as RefreshNPARInfo reads the block under the name
      // stored here.
      std::memcpy(entry->NparInfo.IfName, mgmtNames[i], kMgmtNameSize);
      break;
    }
    NIC_ERROR("***FAILURE*** CheckNPARMgmtFunc call failed with error code = %d\n", static_cast<int>(s));
  }

  // A nonzero value means that the check above succeeded or an earlier port has already filled the
  // block, so the long read is not repeated for each port.
  if (entry->NparInfo.ValidFlags == 0 && !IsEbbardDevice(props->DeviceID))
    GetNPARInformation(portName.text, &entry->NparInfo);
}

// Overwrites every record of the entry, for a new entry and a found one alike. None of the
// pointers is tested for null; add_port passes cleared records where a statistics, link or VPD
// read failed.
void PopulateProtocolEntryInfo(ZUAPI_ProtocolEntry* entry, std::uint32_t adapterIndex,
                               const CNA_ADAPTER_PROPERTIES* props, const CNA_PORT_PROPERTIES* portProps,
                               const CNA_VPD_INFO* vpd, const CNA_LINK_PROPERTIES* link,
                               const CNA_XGMAC_STATISTICS* xgmac, const CNA_ZV_NIC_STATISTICS* stats,
                               const CNA_IF_RESOURCES* resources) {
  ZUAPI_NICInfo& info = entry->Info.NICInfo;
  // The low byte is kept, and this is the index OpenEntryAdapter later opens the adapter with.
  info.AdapterIndex = adapterIndex & 0xFF;
  info.AdapterProperties = *props;
  info.VPDInfo = *vpd;
  info.PortProperties = *portProps;
  info.LinkProperties = *link;
  info.XGMACStatistics = *xgmac;
  info.NICStatistics = *stats;
  info.IfResources = *resources;
  entry->BusNumber = static_cast<std::uint8_t>(resources->BusNo & 0xFF);
  entry->DeviceNumber = static_cast<std::uint8_t>(resources->DeviceNo & 0xFF);
  entry->FunctionNumber = static_cast<std::uint8_t>(resources->FunctionNo & 0xFF);
  entry->ProtocolType = ZUAPI_PROTOCOL_NIC;
}

// The index can come to name another adapter after a new discovery, so the serial number decides
// whether it is the same one.
bool IsEntryAdapter(const ZUAPI_NICInfo& info, const CNA_ADAPTER_PROPERTIES& now) {
  return std::strncmp(now.SerialNumber, info.AdapterProperties.SerialNumber, sizeof now.SerialNumber) == 0;
}

// Opens by the stored index and then compares serial numbers. The caller owns the handle, and must
// close it, only when the result is CNA_STATUS_OK.
CNA_STATUS OpenEntryAdapter(const ZUAPI_NICInfo& info, CNA_HANDLE* adapter) {
  const CNA_STATUS s = cnaOpenAdapter(info.AdapterIndex, adapter);
  if (s != CNA_STATUS_OK) return s;
  CNA_ADAPTER_PROPERTIES now{};
  // Properties that cannot be read count as a mismatch, since nothing then shows which adapter was
  // opened.
  if (cnaGetAdapterProperties(*adapter, &now) == CNA_STATUS_OK && IsEntryAdapter(info, now)) return CNA_STATUS_OK;
  const char* listed = info.AdapterProperties.SerialNumber;
  NIC_ERROR("adapter %u is no longer the adapter %.*s listed there", info.AdapterIndex,
            static_cast<int>(strnlen(listed, sizeof info.AdapterProperties.SerialNumber)), listed);
  // Closed and set to 0 here, so a caller can return on failure without cleaning up.
  cnaCloseAdapter(*adapter);
  *adapter = 0;
  return CNA_STATUS_INVALID_INDEX;
}

// The same check for a port, by MAC address. The adapter handle must be open already and remains
// the caller's, on failure too.
CNA_STATUS OpenEntryPort(const ZUAPI_NICInfo& info, CNA_HANDLE adapter, CNA_HANDLE* port) {
  const CNA_STATUS s = cnaOpenPortByAdapter(adapter, info.PortProperties.PortIndex, port);
  if (s != CNA_STATUS_OK) return s;
  CNA_PORT_PROPERTIES now{};
  if (cnaGetPortProperties(*port, &now) == CNA_STATUS_OK &&
      std::memcmp(now.PhysicalAddr, info.PortProperties.PhysicalAddr, sizeof now.PhysicalAddr) == 0)
    return CNA_STATUS_OK;
  NIC_ERROR("port %u of adapter %u is no longer the port listed there", info.PortProperties.PortIndex,
            info.AdapterIndex);
  cnaClosePort(*port);
  *port = 0;
  return CNA_STATUS_INVALID_INDEX;
}

namespace {

// One port of an adapter into the list (nothing when it cannot be read);
// answers the status of the port's open.
CNA_STATUS add_port(ZUAPI_AdapterEntryList* list, std::uint32_t index, CNA_HANDLE adapter,
                    const CNA_ADAPTER_PROPERTIES& props, const CNA_VPD_INFO& vpd, std::uint32_t portIndex) {
  CNA_HANDLE port = 0;
  const CNA_STATUS opened = cnaOpenPortByAdapter(adapter, portIndex, &port);
  if (opened != CNA_STATUS_OK) {
    NIC_ERROR("cnaOpenPortByAdapter call failed = %u", opened);
    // The one failure passed on, because the caller stops counting ports at
    // CNA_STATUS_INVALID_INDEX. Later failures answer CNA_STATUS_OK, so the remaining ports are
    // still tried.
    return opened;
  }
  CNA_STATUS s = CNA_STATUS_OK;
  // Closes the port on each return below. It is declared after the open has succeeded, so a handle
  // that was never opened is not closed.
  struct ClosePort {
    CNA_HANDLE h;
    ~ClosePort() { cnaClosePort(h); }
  } closer{port};

  CNA_PORT_PROPERTIES portProps{};
  if ((s = cnaGetPortProperties(port, &portProps)) != CNA_STATUS_OK) {
    NIC_ERROR("cnaGetPortProperties call failed = %u", s);
    // Without its properties a port has neither a number nor a MAC address to file it under, so it
    // is left out.
    return CNA_STATUS_OK;
  }
  // A record that cannot be read is stored cleared rather than stale.
  CNA_XGMAC_STATISTICS xgmac{};
  if ((s = cnaGetXGMACStatistics(port, &xgmac)) != CNA_STATUS_OK) {
    NIC_ERROR("cnaGetXGMACStatistics call failed = %u", s);
    xgmac = CNA_XGMAC_STATISTICS{};
  }
  CNA_ZV_NIC_STATISTICS stats{};
  if ((s = cnaGetNICStatistics(port, &stats)) != CNA_STATUS_OK) {
    NIC_ERROR("cnaGetNICStatistics call failed = %u", s);
    stats = CNA_ZV_NIC_STATISTICS{};
  }
  const IfNameText name(portProps.IfName, sizeof portProps.IfName);
  CNA_IF_RESOURCES resources{};
  if ((s = cnaGetIfResources(name.text, &resources)) != CNA_STATUS_OK) {
    NIC_ERROR("cnaGetIfResources call failed = %u", s);
    // The bus and device numbers come from this record, so a failure drops the port, while failed
    // statistics or link reads only leave cleared records.
    return CNA_STATUS_OK;
  }
  CNA_LINK_PROPERTIES link{};
  if ((s = cnaGetLinkProperties(port, &link)) != CNA_STATUS_OK) {
    NIC_ERROR("cnaGetLinkProperties call failed = %u", s);
    link = CNA_LINK_PROPERTIES{};
  }

  // The reads that can drop a port are done by now, so such a port leaves no empty adapter entry
  // behind. For a second port of the same adapter this finds the entry the first one made.
  ZUAPI_AdapterEntry* entry = FindAdapterEntryUsingSerialNo(list, &props);
  if (entry == nullptr) {
    entry = CreateAdapterEntry(&props);
    if (entry == nullptr) return CNA_STATUS_OK;
    append(list, entry);
  }

  // The management functions of the host; the serial table holds 64.
  static char names[kMgmtNames][kMgmtNameSize];
  static char serials[kMgmtSerials][kMgmtSerialSize];
  // Both tables are static and still hold what the previous port left in them.
  std::memset(names, 0, sizeof names);
  std::memset(serials, 0, sizeof serials);
  std::uint32_t mgmtPort = 0;
  std::uint32_t mgmtCount = 0;
  // The status is not examined: the count starts at 0, and if it stays there no management
  // function is compared.
  cnaNparGetMgmtFunc(&names[0][0], &mgmtPort, &mgmtCount);
  // The count comes from the library and drives this loop and the one in PopulateAdapterEntryInfo,
  // so it is cut to the size of the serial table.
  if (mgmtCount > kMgmtSerials) mgmtCount = kMgmtSerials;
  for (std::uint32_t i = 0; i < mgmtCount; ++i) {
    const IfNameText mgmtName(names[i]);
    char serial[64] = {};
    cnaNparGetSerialID(mgmtName.text, serial);
    // Copies a full table slot, so kMgmtSerialSize must not be larger than the 64-byte local
    // buffer.
    std::memcpy(serials[i], serial, kMgmtSerialSize);
  }

  PopulateAdapterEntryInfo(adapter, port, entry, &props, &portProps, names, serials, mgmtCount);

  ZUAPI_PhyPortEntry* phy = FindPhyPortEntry(entry->PhyPortList, &portProps);
  if (phy != nullptr) {
    // The port may come from an earlier build or another layer, so its location is brought up to
    // date instead of adding a second entry.
    phy->BusNumber = static_cast<std::uint8_t>(resources.BusNo & 0xFF);
    phy->DeviceNumber = static_cast<std::uint8_t>(resources.DeviceNo & 0xFF);
  } else {
    phy = CreatePhyPortEntry(&portProps, &resources);
    if (phy == nullptr) return CNA_STATUS_OK;
    // The list is created with the first port. One that already exists, with its entries, is kept.
    if (entry->PhyPortList == nullptr) entry->PhyPortList = core_CreatePhyPortList();
    if (entry->PhyPortList == nullptr) {
      // The new port is not in a list yet, so nothing else would free it.
      CoreFree(phy);
      return CNA_STATUS_OK;
    }
    append(entry->PhyPortList, phy);
  }

  // The key is the MAC address, so two NIC functions on one physical port with different addresses
  // get an entry each, and a repeated build updates them in place.
  ZUAPI_ProtocolEntry* protocol = FindProtocolEntry(phy->ProtocolList, &portProps);
  if (protocol == nullptr) {
    protocol = CreateProtocolEntry(&portProps);
    if (protocol == nullptr) return CNA_STATUS_OK;
    if (phy->ProtocolList == nullptr) phy->ProtocolList = core_CreateProtocolList();
    if (phy->ProtocolList == nullptr) {
      // As with the port above, an entry that no list holds yet is freed here.
      CoreFree(protocol);
      return CNA_STATUS_OK;
    }
    append(phy->ProtocolList, protocol);
  }
  PopulateProtocolEntryInfo(protocol, index, &props, &portProps, &vpd, &link, &xgmac, &stats, &resources);
  return CNA_STATUS_OK;
}

}  // namespace

}  // namespace nic

extern "C" {

// Answers -1 only when the number of adapters cannot be read. A single adapter that fails is
// logged and skipped and the result is still 0, as it is for a null list, for which no adapter is
// opened.
int BuildAdapterInfoForNIC(ZUAPI_AdapterEntryList* list) {
  ProfilerEnterFunction("BuildAdapterInfoForNIC");
  static CNA_VPD_INFO vpd;  // 6 KiB: kept off the host's stack
  // The buffer is static and keeps the data of the previous call.
  std::memset(&vpd, 0, sizeof vpd);
  std::uint32_t count = 0;
  CNA_STATUS s = cnaGetNumberOfAdapters(&count);
  if (s != CNA_STATUS_OK) {
    NIC_ERROR("cnaGetNumberOfAdapters call failed = %u", s);
    ProfilerExitFunction2("BuildAdapterInfoForNIC", -1);
    return -1;
  }
  for (std::uint32_t index = 0; index < count && list != nullptr; ++index) {
    CNA_HANDLE adapter = 0;
    if ((s = cnaOpenAdapter(index, &adapter)) != CNA_STATUS_OK) {
      NIC_ERROR("cnaOpenAdapter call failed = %u", s);
      // Nothing was opened, so there is nothing to close, unlike in the failure path below.
      continue;
    }
    CNA_ADAPTER_PROPERTIES props{};
    if ((s = cnaGetAdapterProperties(adapter, &props)) != CNA_STATUS_OK) {
      NIC_ERROR("cnaGetAdapterProperties call failed = %u", s);
      cnaCloseAdapter(adapter);
      continue;
    }
    if ((s = cnaGetAdapterVPDInfo(adapter, &vpd)) != CNA_STATUS_OK) {
      NIC_ERROR("cnaGetAdapterVPDInfo call failed = %u", s);
      // One buffer serves all adapters, so without this the entries of this adapter could show the
      // VPD of the one before. The adapter itself is kept.
      std::memset(&vpd, 0, sizeof vpd);
    }
    // The count is the driver's: the ports end at the first the library
    // does not list.
    for (std::uint32_t p = 0; p < props.PhysicalPortIDCount; ++p)
      if (nic::add_port(list, index, adapter, props, vpd, p) == CNA_STATUS_INVALID_INDEX) break;
    // Each add_port call has closed its own port by now, so the adapter is closed last.
    cnaCloseAdapter(adapter);
  }
  // Pairs with the enter call at the top, as does the one on the early return.
  ProfilerExitFunction2("BuildAdapterInfoForNIC", 0);
  return 0;
}

// The NIC records have no host-visible layout beyond what the compiler pins.
int CheckNICStructureSizes(void) { return 0; }

// The NIC side raises no events of its own.
int NIC_CorePollForAEN(void) { return 0; }

}  // extern "C"
