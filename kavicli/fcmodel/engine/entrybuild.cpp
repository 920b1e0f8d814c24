/*
 * Turns the device database into an ordered chain of port copies and a list of adapter entries, in
 * three passes. SortAdapterList copies the physical ports in key order and files lookup entries
 * whose slots hold the names of their virtual ports. AddVirtualPortsToAdapterList finds those
 * entries again and builds a second chain with virtual ports behind their physical port, so the
 * sort must have run first. BuildAdapterEntryList makes the final entries from a chain and sets
 * their enable flag and description. Device records are copied by block, so the targets they point
 * to stay shared with the database.
 */
#include "fcmodel/engine/entrybuild.h"

#include <cstdio>
#include <cstring>

#include "core/coreadapterssid.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/prefs.h"
#include "core/utils.h"
#include "core/utils_adapter.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/engine/drivertests.h"
#include "fcmodel/engine/enginecalls.h"
#include "fcmodel/list/adapterlist.h"
#include "fcmodel/list/adapterstatus.h"
#include "fcmodel/list/modelpred.h"
#include "fcmodel/list/services.h"
#include "fcmodel/engine/multiport.h"

namespace {

constexpr int kVirtualPortSlots = 126;
constexpr std::uint16_t kPhysicalPort = 1;
constexpr std::uint16_t kVirtualPort = 3;
constexpr std::uint16_t kFcoePort = 4;
// The SCSI peripheral type of a storage array controller.
constexpr std::uint32_t kArrayControllerType = 12;

// Eight bytes give 16 hex digits and 7 dashes, 23 characters plus the terminator, so 32 is enough.
struct WwnText {
  char text[32];
  explicit WwnText(const std::uint8_t* w) {
    std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X", w[0], w[1], w[2], w[3], w[4], w[5],
                  w[6], w[7]);
  }
};

// A block copy of the whole record with empty links: its targets stay the
// device database's.
SDMDevice* copy_port(const SDMDevice* d) {
  auto* c = static_cast<SDMDevice*>(CoreZMalloc(sizeof(SDMDevice)));
  if (c == nullptr) return nullptr;
  // The block copy also brings the links to the database's neighbours, which must be cleared
  // before the copy enters another chain.
  std::memcpy(c, d, sizeof(SDMDevice));
  c->next = nullptr;
  c->prev = nullptr;
  return c;
}

// Owns its nodes until release() hands them over. An early return in a builder therefore frees the
// partly built chain through the destructor.
struct Chain {
  SDMDevice* first = nullptr;
  SDMDevice* last = nullptr;

  void append(SDMDevice* d) {
    d->prev = last;
    d->next = nullptr;
    if (last != nullptr) last->next = d; else first = d;
    last = d;
  }
  // Before the first node that orders after d; equal keys keep their order.
  void insert_ordered(SDMDevice* d, int vmware) {
    // With keys 10, 20, 30, a new 20 passes 10 and the old 20 and goes in before 30; a new 40 runs
    // off the end and is appended.
    SDMDevice* at = first;
    while (at != nullptr && FindLocationInList(at, d, vmware) <= 0) at = at->next;
    if (at == nullptr) {
      append(d);
      return;
    }
    d->next = at;
    d->prev = at->prev;
    if (at->prev != nullptr) at->prev->next = d; else first = d;
    at->prev = d;
  }
  SDMDevice* release() {
    SDMDevice* head = first;
    // Both ends are cleared so that the destructor finds nothing to free once the caller owns the
    // chain.
    first = last = nullptr;
    return head;
  }
  ~Chain() {
    if (first != nullptr) CloneFreeTCLIDeviceList(first);
  }
};

bool all_zero(const std::uint8_t* bytes, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (bytes[i] != 0) return false;
  return true;
}

bool uses_vmware_driver(const SDMDevice* d) { return isCurrDriverType(d, "-vm") != 0 || isCurrDriverType(d, "vmw") != 0; }

// The target and its LUNs of an array whose controller reports a product
// beginning "MSA2" are shown as an array controller of direct-access LUNs.
void patch_msa2_targets(SDMDevice* d) {
  // The targets are reached through pointers the copies share, so this edits the database's own
  // records and the copies show the change too.
  for (SDMTarget* t = d->TargetList.firstTarget; t != nullptr; t = t->next) {
    if (std::strncmp(t->TargetProductID, "MSA2", 4) != 0) continue;
    t->TargetType = kArrayControllerType;
    for (SDMLun* l = t->LunList.firstLun; l != nullptr; l = l->next) l->LunInquiryHeader[0] = 0;
  }
}

// The model text of an entry: at most limit characters of the node
// property's model, "-S" added for a Sun board that lacks it while it fits.
void set_model(AdapterEntry* e, const SDMDevice* d, std::size_t limit) {
  // The zeroed array supplies the terminator, which holds as long as limit is below the size of
  // Model.
  char model[sizeof e->Model] = "";
  const std::size_t n = strnlen(d->DeviceNodeProperty.Model, sizeof d->DeviceNodeProperty.Model);
  std::memcpy(model, d->DeviceNodeProperty.Model, n < limit ? n : limit);
  if (isSUNHBA(const_cast<SDMDevice*>(d)) && std::strstr(model, "-S") == nullptr &&
      std::strlen(model) + 2 < sizeof model)
    std::strcat(model, "-S");
  std::memcpy(e->Model, model, sizeof e->Model);
}

// Slots that already exist are kept. On failure the ones made so far stay with the entry, whose
// owner must free them.
bool allocate_slots(AdapterEntry* e) {
  for (int i = 0; i < kVirtualPortSlots; ++i) {
    if (e->WindowsVPortArray[i] != nullptr) continue;
    e->WindowsVPortArray[i] = static_cast<std::uint8_t*>(CoreZMalloc(8));
    if (e->WindowsVPortArray[i] == nullptr) return false;
  }
  return true;
}

// The port names of a physical port's virtual ports into the entry's slots.
void fill_slots(AdapterEntry* e, SDMDevice* d, bool vmware, bool vmware_sets_id) {
  // Needs the entry's serial number and slots in place, so it runs after fill_entry and
  // allocate_slots. Slots without a valid port name are left as they were.
  const zvengine::EngineCalls& calls = zvengine::engine_calls();
  for (int i = 0; i < kVirtualPortSlots; ++i) {
    if (e->WindowsVPortArray[i] == nullptr) continue;
    if (vmware) {
      SDMDevice* v = calls.find_vmware_virtual_port(d, e->SerialNumber, i);
      if (v == nullptr || !zvfcmodel::IsWwpnValid(v->DevicePortProperty.WWN)) continue;
      std::memcpy(e->WindowsVPortArray[i], v->DevicePortProperty.WWN, 8);
      // Each valid port found overwrites the id, so the highest slot number wins: with ports at 2
      // and 5 the entry ends with 5.
      if (vmware_sets_id) e->vPortId = static_cast<std::uint16_t>(i);
    } else {
      VPORT_INFO* v = zvfcmodel::FindVPortByVPortID(d->DeviceNumber, static_cast<std::uint32_t>(i));
      if (v == nullptr) continue;
      if (zvfcmodel::IsWwpnValid(v->wwpn)) {
        std::memcpy(e->WindowsVPortArray[i], v->wwpn, 8);
        e->vPortId = static_cast<std::uint16_t>(v->id);
      }
      // The record returned by the id lookup belongs to this loop and is released on each round,
      // whether or not its name was valid.
      CoreFree(v);
    }
  }
}

enum class Fill { kLookup, kFinal };

// The fields both builders fill alike; the differences go by kind.
void fill_entry(AdapterEntry* e, SDMDevice* d, Fill kind) {
  const zvengine::EngineCalls& calls = zvengine::engine_calls();
  const CHIPPROPERTY& chip = d->DeviceChipProperty;
  e->Number = d->DeviceNumber;
  // A final entry starts disabled; BuildAdapterEntryList turns it on later from the properties
  // file or the family switches.
  e->EnableStatus = kind == Fill::kLookup ? 1 : 0;
  e->DeviceID = chip.DeviceID;
  e->ChipType = chip.ChipType;
  e->Handle = d->DeviceHandle;
  e->BeaconStatus = d->BeaconControlFlags;
  e->ConfigStatus = 0;
  e->NVRAMType = CoreGetKXCType(d) <= 7 ? 1 : 2;
  std::memcpy(e->WWNN, d->DeviceNodeProperty.WWN, 8);
  std::memcpy(e->WWPN, d->DevicePortProperty.WWN, 8);
  std::memcpy(e->PortID, d->DevicePortProperty.PortID, 3);
  GetStringWWN(e->WWNN, e->cNodeName, sizeof e->cNodeName);
  GetStringWWN(e->WWPN, e->cPortName, sizeof e->cPortName);
  set_model(e, d, kind == Fill::kLookup ? 29 : 31);
  e->InterfaceType = d->DeviceNodeProperty.InterfaceType;
  if (kind == Fill::kLookup) {
    if (e->InterfaceType == kPhysicalPort) {
      const int port = GetAdapterPciPhysicalPortNumber(d);
      e->PortNumber = static_cast<std::uint32_t>(port);
      // The number is also written back to the device, so a copy taken from it later carries the
      // number into its final entry without another lookup.
      d->DeviceFlashSequenceNumber = static_cast<std::uint32_t>(port);
      calls.set_max_vports_by_driver(d, d->DeviceNodeProperty.DriverVersion);
    }
  } else if (static_cast<std::int32_t>(d->DeviceFlashSequenceNumber) > 0) {
    // The signed test leaves PortNumber alone for zero and for values with the top bit set, such
    // as 0xFFFFFFFF.
    e->PortNumber = d->DeviceFlashSequenceNumber;
  }
  e->PciBusNumber = static_cast<std::uint8_t>(chip.PciBusNumber & 0xFF);
  e->PciDeviceNumber = static_cast<std::uint8_t>(pci_device_of(chip));
  e->PciFunctionNumber = static_cast<std::uint8_t>(pci_function_of(chip));
  GetSerialNo(d, e->SerialNumber);
  e->SubSystemID = chip.SubSystemID;
  e->SubVendorID = chip.SubVendorID;
  if (isVirtualPortHBA(d)) {
    e->PortSpeed = ConvertPortSpeedToDecimal(d->DevicePortProperty.PortSpeed);
    // Must be set before the QoS lines below, which compare this id with the driver's limit; at or
    // above the limit the value becomes 0.
    e->vPortId = d->DeviceNodeProperty.NumberOfPorts;
    if (kind == Fill::kLookup) e->InterfaceType = kVirtualPort;
    e->QoSType = static_cast<std::int16_t>(d->QoSType);
    e->QoSVal = e->vPortId < calls.max_vports_with_qos(d) ? static_cast<std::int16_t>(d->QoSVal) : 0;
    if (kind == Fill::kFinal) e->QoSSettingEnable = e->vPortId >= 15 && isFCOeHBA(d) ? 2 : 0;
  }
  if (isFCoECNA(d)) {
    calls.device_mac_address(d, e->MacAddress);
    bFoundFcoEDevice = 1;
  }
  // Comes after the virtual port case, so a port that passes both tests ends up as FCoE.
  if (isFCOeHBA(d) && kind == Fill::kLookup) e->InterfaceType = kFcoePort;
  GetAdapterStatus(d, e->cAdapterState, sizeof e->cAdapterState);
  e->vSANBound = -1;
  if (kind == Fill::kLookup) e->QoSSettingEnable = 0;
  e->QoSSettingLock = 0;
}

// The lookup entry of one port of the sort, and the entries of the virtual
// ports its slots name. Entries the list does not take are freed.
bool add_lookup_entries(SDMDevice* copy, bool vmware) {
  AdapterEntry* e = CreateNewAdapter();
  if (e == nullptr) return true;
  fill_entry(e, copy, Fill::kLookup);
  // Tests the copy's own type, since fill_entry may have changed the entry's to 3 or 4. A port
  // that is not physical is no failure; false is returned when slot allocation fails.
  if (copy->DeviceNodeProperty.InterfaceType != kPhysicalPort) {
    DeleteAdapter(e);
    return true;
  }
  if (CoreGetKXCType(copy) > 9) {
    if (!allocate_slots(e)) {
      DeleteAdapter(e);
      return false;
    }
    fill_slots(e, copy, vmware, true);
  }
  // The slots are read after the list owns the entry; copy them first.
  std::uint8_t used[kVirtualPortSlots][8] = {};
  int count = 0;
  for (int i = 0; i < kVirtualPortSlots; ++i)
    if (e->WindowsVPortArray[i] != nullptr && zvfcmodel::IsWwpnValid(e->WindowsVPortArray[i]))
      std::memcpy(used[count++], e->WindowsVPortArray[i], 8);
  if (AddAdapterToAdapterList(e) != 0) DeleteAdapter(e);
  for (int i = 0; i < count; ++i) {
    // A slot name the database does not know gets no entry of its own.
    SDMDevice* v = FindSDMAPIAdapterByWWPN(used[i]);
    if (v == nullptr) continue;
    AdapterEntry* ve = CreateNewAdapter();
    if (ve == nullptr) continue;
    CreateAdapterEntryFromSDMDevice(v, ve);
    if (AddAdapterToAdapterList(ve) != 0) DeleteAdapter(ve);
  }
  return true;
}

// Takes type and value from the database record, then forces type 1 if the physical port's types
// disagree. The type is settled first because it picks the limit: value 60 is cut to 5 under type
// 0 but kept under type 1, where 250 would become 100.
void clamp_qos(SDMDevice* copy, const SDMDevice* found, bool inconsistent) {
  copy->QoSType = found->QoSType;
  copy->QoSVal = found->QoSVal;
  if (inconsistent) copy->QoSType = 1;
  const std::uint32_t limit = copy->QoSType == 0 ? 5 : 100;
  if (copy->QoSVal > limit) copy->QoSVal = limit;
  const WwnText w(copy->DevicePortProperty.WWN);
  TCLILogMessage(100, "AddVirtualPortsToAdapterList: vPort %s QoS Type=%d, Val=%d", w.text, copy->QoSType,
                 copy->QoSVal);
}

}  // namespace

extern "C" {

// This flag and the next are raised here but not cleared, so they cover all passes since they were
// last reset elsewhere.
int bFoundFcoEDevice = 0;
int bHasAlderDevice = 0;

// Reads the code's hex digits as a decimal number: 0x16, which is 22, becomes 16. Other codes,
// such as 8, pass unchanged. Do not convert twice: a finished 16 equals 0x10 and would turn into
// 10.
std::uint32_t ConvertPortSpeedToDecimal(std::uint32_t code) {
  switch (code) {
    case 0x10: return 10;
    case 0x16: return 16;
    case 0x20: return 20;
    case 0x32: return 32;
    default: return code;
  }
}

// Negative when a goes before b, positive when after; a null device counts as equal.
int FindLocationInList(SDMDevice* a, SDMDevice* b, int vmwareDriver) {
  if (a == nullptr || b == nullptr) return 0;
  char ka[24];
  char kb[24];
  // One virtual port in the pair is enough to compare fabric port ids instead of port names.
  // Fixed-width hex makes the text order match the byte order.
  if (vmwareDriver != 0 && (isVirtualPortHBA(a) || isVirtualPortHBA(b))) {
    const std::uint8_t* x = a->DevicePortProperty.PortID;
    const std::uint8_t* y = b->DevicePortProperty.PortID;
    std::snprintf(ka, sizeof ka, "%02x%02x%02x", x[0], x[1], x[2]);
    std::snprintf(kb, sizeof kb, "%02x%02x%02x", y[0], y[1], y[2]);
  } else {
    GetStringWWN(a->DevicePortProperty.WWN, ka, sizeof ka);
    GetStringWWN(b->DevicePortProperty.WWN, kb, sizeof kb);
  }
  return std::strcmp(ka, kb);
}

// Returns a new chain the caller must free. Null also means that no port qualified, not just that
// allocation failed.
SDMDevice* SortAdapterList(SDMDeviceList* list) {
  if (list == nullptr) return nullptr;
  const int skip_oldest = TCLIPreferenceGetKeyValue("node.hba.zva22xx.support.disable", 0);
  const int vmware = DetectLinuxVmWareDriver();
  int engines_seen = 0;
  Chain sorted;
  for (SDMDevice* d = list->firstDevice; d != nullptr; d = d->next) {
    // Both names must be zero for a port to be skipped; one non-zero name keeps it.
    if (all_zero(d->DevicePortProperty.WWN, 8) && all_zero(d->DeviceNodeProperty.WWN, 8)) {
      TCLILogMessage(100, "SortAdapterList: Skipping HBA=%d WWNN=%s WWPN=%s", d->DeviceNumber,
                     WwnText(d->DeviceNodeProperty.WWN).text, WwnText(d->DevicePortProperty.WWN).text);
      continue;
    }
    const int kxc = CoreGetKXCType(d);
    if (skip_oldest != 0 && (kxc == 0 || kxc == 1)) continue;
    bool engine_copy = false;
    if (isOstrelHBA(d)) {
      // The first, third, fifth... engine adapter gets its FCoE copy.
      engine_copy = engines_seen % 2 == 0;
      // Counted after the skips above, so a port left out does not shift which adapters get the
      // extra copy.
      ++engines_seen;
    }
    patch_msa2_targets(d);
    SDMDevice* copy = copy_port(d);
    // Taken from d before add_lookup_entries writes the port number into copy, so the FCoE copy
    // keeps the database's number.
    SDMDevice* fcoe = engine_copy ? copy_port(d) : nullptr;
    if (copy == nullptr || (engine_copy && fcoe == nullptr) || !add_lookup_entries(copy, vmware != 0)) {
      CoreFree(copy);
      CoreFree(fcoe);
      TCLILogMessage(3, "SortAdapterList: Unable to allocate memory!");
      return nullptr;
    }
    if (copy->DeviceNodeProperty.InterfaceType == kPhysicalPort) sorted.insert_ordered(copy, vmware);
    else CoreFree(copy);
    if (fcoe != nullptr) {
      fcoe->DeviceNodeProperty.InterfaceType = kFcoePort;
      // It has the same names and port id as the physical copy, so it compares equal and lands
      // behind it.
      sorted.insert_ordered(fcoe, vmware);
      bHasAlderDevice = 1;
    }
  }
  return sorted.release();
}

// The input chain is left as it is and stays the caller's; the result is a separate chain of fresh
// copies.
SDMDevice* AddVirtualPortsToAdapterList(SDMDevice* first) {
  const zvengine::EngineCalls& calls = zvengine::engine_calls();
  const bool vmware = DetectLinuxVmWareDriver() != 0;
  Chain out;
  int ports = 0;
  for (SDMDevice* p = first; p != nullptr; p = p->next) {
    ++ports;
    SDMDevice* copy = copy_port(p);
    if (copy == nullptr) {
      TCLILogMessage(3, "AddVirtualPortsToAdapterList: Unable to allocate memory!");
      return nullptr;
    }
    char serial[64] = "";
    if (vmware) GetSerialNo(copy, serial);
    FindAndUpdateAdapterInAdapterListBySDMDevice(copy);
    out.append(copy);
    // Such ports are carried over by themselves, with no search for virtual ports beneath them.
    if (isFCOeHBA(p) || isVirtualPortHBA(p)) continue;
    const bool inconsistent = calls.qos_type_inconsistent(p) != 0;
    // This is the lookup entry filed by the sort; its slots drive the search below when the driver
    // is not VMware's. Without it, or for types up to 9, no virtual ports are attached.
    AdapterEntry* entry = FindAdapterInAdapterListBySDMDevice(p);
    const int kxc = CoreGetKXCType(p);
    if (kxc <= 9 || entry == nullptr) continue;
    if (vmware) {
      for (int i = 0; i < kVirtualPortSlots; ++i) {
        SDMDevice* v = calls.find_vmware_virtual_port(copy, serial, i);
        if (v == nullptr || !zvfcmodel::IsWwpnValid(v->DevicePortProperty.WWN)) continue;
        SDMDevice* vc = copy_port(v);
        if (vc == nullptr) {
          TCLILogMessage(3, "AddVirtualPortsToAdapterList: Unable to allocate memory!");
          return nullptr;
        }
        // The check comes before the append, so a copy that is not a virtual port can be freed
        // without unlinking it.
        if (!isVirtualPortHBA(vc)) {
          CoreFree(vc);
          continue;
        }
        out.append(vc);
        FindAndUpdateAdapterInAdapterListBySDMDevice(vc);
      }
      continue;
    }
    for (int i = 0; i < kVirtualPortSlots; ++i) {
      const std::uint8_t* slot = entry->WindowsVPortArray[i];
      if (slot == nullptr || !zvfcmodel::IsWwpnValid(slot)) continue;
      SDMDevice* found = FindSDMAPIAdapterByWWPN(slot);
      if (found == nullptr) continue;
      SDMDevice* vc = copy_port(found);
      if (vc == nullptr) {
        TCLILogMessage(3, "AddVirtualPortsToAdapterList: Unable to allocate memory!");
        return nullptr;
      }
      // Gives the virtual port its physical port's number, which the final fill then copies into
      // PortNumber when it is positive as a signed value.
      vc->DeviceFlashSequenceNumber = entry->PortNumber;
      const int vkxc = CoreGetKXCType(vc);
      if (vkxc > 11 && vkxc != 13) clamp_qos(vc, found, inconsistent);
      if (!isVirtualPortHBA(vc)) {
        CoreFree(vc);
        continue;
      }
      out.append(vc);
      FindAndUpdateAdapterInAdapterListBySDMDevice(vc);
    }
  }
  TCLILogMessage(100, "AddVirtualPortsToAdapterList: Total number of HBAs=%d", ports);
  return out.release();
}

// Returns 8 without a device and 0 otherwise, even when there is no entry to fill or the slots
// could not be allocated.
int CreateAdapterEntryFromSDMDevice(SDMDevice* device, AdapterEntry* entry) {
  if (device == nullptr) return 8;
  if (entry == nullptr) {
    TCLILogMessage(100, "CreateAdapterEntryFromSDMDevice: no entry to fill for HBA %d", device->DeviceNumber);
    return 0;
  }
  fill_entry(entry, device, Fill::kFinal);
  // Slots are allocated for any port of a type above 9, but filled for physical ports alone. The
  // last argument keeps the VMware branch from replacing the id fill_entry set.
  if (CoreGetKXCType(device) > 9 && allocate_slots(entry) &&
      device->DeviceNodeProperty.InterfaceType == kPhysicalPort)
    fill_slots(entry, device, uses_vmware_driver(device), false);
  return 0;
}

int BuildAdapterEntryList(SDMDevice* first) {
  const zvengine::EngineCalls& calls = zvengine::engine_calls();
  char path[256];
  SUBSYSTEM_ID_ENTRY* boards = nullptr;
  const int n = std::snprintf(path, sizeof path, "%s/%s", TCLIGetInstallationDir(), ZV_ADAPTERS_PROPERTIES_FILE);
  // A path that was cut short is not opened; boards then stays null, as if there were no table.
  if (n > 0 && static_cast<std::size_t>(n) < sizeof path) boards = BuildSubSystemListFromFile(path);
  const bool birch = calls.birch_enabled() != 0;
  const bool k7x = calls.k7x_enabled() != 0;
  for (SDMDevice* p = first; p != nullptr; p = p->next) {
    AdapterEntry* e = CreateNewAdapter();
    if (e == nullptr) continue;
    CreateAdapterEntryFromSDMDevice(p, e);
    const int kxc = CoreGetKXCType(p);
    // Type 21 or 24 needs the Birch switch and type 17 the K7X switch.
    const bool family_on = (birch && (kxc == 21 || kxc == 24)) || (k7x && kxc == 17);
    if (boards != nullptr) {
      const SUBSYSTEM_ID_ENTRY* row =
          FindSubSystemInSubSystemList(boards, p->DeviceChipProperty.SubSystemID, p->DeviceChipProperty.SubVendorID);
      // With a table loaded, a board without a row stays disabled even if its family switch is on.
      if (row != nullptr) {
        if (std::strstr(row->Supported, "TRUE") != nullptr) e->EnableStatus = 1;
        if (family_on) e->EnableStatus = 1;
        // Must stay last of the three: a type 21 port with Birch on is enabled by the line above,
        // yet ends at 0 if this test matches.
        if (isKXC2431(p)) e->EnableStatus = 0;
        // The precision stops the read at the end of Desc, so the field need not be terminated.
        std::snprintf(e->Description, sizeof e->Description, "%.*s", static_cast<int>(sizeof row->Desc), row->Desc);
      }
    } else if (family_on) {
      // With no table, the family switches are the one way to enable a port, and the description
      // is not set here.
      e->EnableStatus = 1;
    }
    TCLILogMessage(100, "BuildAdapterEntryList: Adding Instance=%d WWPN=%s Enable=%d", e->Number,
                   WwnText(e->WWPN).text, e->EnableStatus);
    // The list keeps a copy that takes over the slot buffers; a refused
    // entry keeps them and is freed whole.
    if (AddNewAdapterToAdapterList(e) == 0) CoreFree(e); else DeleteAdapter(e);
  }
  DeleteSubSystemIDList(&boards);
  return 0;
}

}  // extern "C"
