/*
 * Ties virtual ports to physical ports in the shared adapter list, and sorts and words port data
 * for display. Two links are used: a common serial number leads from a virtual entry to its
 * physical one, and the physical entry's slot table of port names leads back.
 * UpdatePhysicalAdapterEntryVportArray fills that table, so it has to run before the functions
 * that walk the slots can find anything. Those walkers read or set ConfigStatus on the listed
 * virtual entries. The list is used without locking here, so callers must keep it from changing
 * meanwhile.
 */
#include "fcmodel/list/vport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/utils.h"
#include "fcmodel/list/services.h"

namespace {

bool same8(const std::uint8_t* a, const std::uint8_t* b) { return std::memcmp(a, b, 8) == 0; }

// Bounded by the field size, so a serial number that fills its field without a terminator still
// compares correctly.
bool same_serial(const char* a, const char* b) { return std::strncmp(a, b, sizeof AdapterEntry::SerialNumber) == 0; }

AdapterEntry* first_entry() { return GetAdapterList()->firstDevice; }

// The used slots of the physical port's entry, in slot order; the callback
// gets the slot number and the listed entry the slot names (null when none).
template <typename Visit>
void for_each_used_slot(const AdapterEntry& physical, Visit visit) {
  for (int slot = 0; slot < kAdapterVPortSlots; ++slot) {
    const std::uint8_t* name = physical.WindowsVPortArray[slot];
    if (name == nullptr || !zvfcmodel::IsWwpnValid(name)) continue;
    // The visitor returns true to go on and false to stop. The entry is looked up by name each
    // time, so a slot naming a port that has left the list yields null, which visitors must
    // expect.
    if (!visit(slot, name, FindAdapterInAdapterListByWWN(name))) return;
  }
}

// The entry of a physical port's device, or null for a device that is not one.
AdapterEntry* physical_entry(const SDMDevice* device) {
  if (device == nullptr || device->DeviceNodeProperty.InterfaceType != kPortTypePhysical) return nullptr;
  return FindAdapterInAdapterListBySDMDevice(device);
}

template <typename T>
const T& rec(const void* p) {
  return *static_cast<const T*>(p);
}

// Orders by the text GetStringWWN produces, so a sorted list follows the form in which names are
// shown.
int wwn_order(const std::uint8_t* a, const std::uint8_t* b) {
  char ta[24] = "";
  char tb[24] = "";
  GetStringWWN(a, ta, sizeof ta);
  GetStringWWN(b, tb, sizeof tb);
  return std::strcmp(ta, tb);
}

// Subtracts modulo 2^32 and reads the result as signed: 5 and 7 give 0xFFFFFFFE, which is -2. The
// order holds while the two values lie less than 2^31 apart.
int difference(std::uint32_t a, std::uint32_t b) { return static_cast<int>(static_cast<std::int32_t>(a - b)); }

// Zeroes the whole buffer and writes the text within it.
char* put(char* buffer, int size, const char* text) {
  if (buffer == nullptr) return nullptr;
  // Without room nothing is written, not even a terminator, yet the buffer is still returned.
  // Otherwise long text is cut: size 5 turns "[Low]" into "[Low".
  if (size <= 0) return buffer;
  const auto room = static_cast<std::size_t>(size);
  std::memset(buffer, 0, room);
  std::snprintf(buffer, room, "%s", text);
  return buffer;
}

}  // namespace

extern "C" {

// ---- virtual and physical ports

AdapterEntry* FindVirtualPortInAdapterListByVPortID(int vPortId) {
  for (AdapterEntry* cur = first_entry(); cur != nullptr; cur = cur->next) {
    // The ID alone is compared, not the owning port, so if several virtual ports carry the same ID
    // the first in list order is returned.
    if (cur->InterfaceType != kPortTypeVirtual || cur->vPortId != vPortId) continue;
    const std::uint8_t* p = cur->WWPN;
    TCLILogMessage(100, "FindVirtualPortInAdapterListByVPortID: Found vPort Id %d %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X",
                   vPortId, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
    return cur;
  }
  return nullptr;
}

AdapterEntry* FindPhysicalAdapterEntryByVirtualPortInAdapterList(const AdapterEntry* entry) {
  if (entry == nullptr) return nullptr;
  TCLILogMessage(100, "Instance=%d vPort SN=%.32s interface=%d", static_cast<int>(entry->Number), entry->SerialNumber,
                 entry->InterfaceType);
  for (AdapterEntry* cur = first_entry(); cur != nullptr; cur = cur->next) {
    const std::uint8_t* p = cur->WWPN;
    TCLILogMessage(100, "%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X", p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
    TCLILogMessage(100, "Instance=%d List  SN=%.32s interface=%d", static_cast<int>(cur->Number), cur->SerialNumber,
                   cur->InterfaceType);
    // Accepts whatever is not virtual, and does not compare port IDs: when several ports share a
    // serial number, the first one listed wins.
    if (same_serial(cur->SerialNumber, entry->SerialNumber) && cur->InterfaceType != kPortTypeVirtual) return cur;
  }
  return nullptr;
}

SDMDevice* FindPhysicalPortByVirtualPortInAdapterList(const AdapterEntry* entry) {
  const AdapterEntry* physical = FindPhysicalAdapterEntryByVirtualPortInAdapterList(entry);
  // Goes from the list entry to the device record by port name; the two are separate objects.
  return physical != nullptr ? FindSDMAPIAdapterByWWPN(physical->WWPN) : nullptr;
}

// Stricter than the search above: the entry must be of the physical type and agree in the first
// two PortID bytes, which tells apart ports sharing a serial number. Further PortID bytes may
// differ.
AdapterEntry* UpdatePhysicalAdapterEntryByVirtualPortInAdapterList(const AdapterEntry* entry) {
  TCLILogMessage(100, "UpdatePhysicalAdapterEntryByVirtualPortInAdapterList: Enter...");
  if (entry == nullptr) return nullptr;
  for (AdapterEntry* cur = first_entry(); cur != nullptr; cur = cur->next) {
    if (!same_serial(cur->SerialNumber, entry->SerialNumber) || cur->InterfaceType != kPortTypePhysical ||
        cur->PortID[0] != entry->PortID[0] || cur->PortID[1] != entry->PortID[1])
      continue;
    cur->QoSType = entry->QoSType;
    cur->QoSBwType = entry->QoSBwType;
    // The virtual port's own value is not copied. Bandwidth (type 1) resets to 0, and other types
    // get 1, which GetAdapterQoSValue words as "[Low]" for priority.
    cur->QoSVal = entry->QoSType == 1 ? 0 : 1;
    TCLILogMessage(100, "UpdatePhysicalAdapterEntryByVirtualPortInAdapterList: Updating PhyPort %.24s QoS type=%d Val=%d",
                   cur->cPortName, cur->QoSType, cur->QoSVal);
    return cur;
  }
  return nullptr;
}

int UpdateAdapterEntryNodeInAdapterList(const AdapterEntry* entry, int value, int useValue) {
  if (entry == nullptr) return 8;
  for (AdapterEntry* cur = first_entry(); cur != nullptr; cur = cur->next) {
    if (!same_serial(cur->SerialNumber, entry->SerialNumber) || !same8(cur->WWPN, entry->WWPN) ||
        !same8(cur->WWNN, entry->WWNN))
      continue;
    // The caller may pass the listed entry itself, as UpdateAllAdapterEntryNodesInAdapterList
    // does; then there is nothing to copy.
    if (cur != entry) {
      // The listed entry keeps its links and its own slot buffers: taking the
      // caller's pointers would lose the listed buffers and leave one buffer
      // owned by two entries.
      AdapterEntry* next = cur->next;
      AdapterEntry* prev = cur->prev;
      std::uint8_t* slots[kAdapterVPortSlots];
      // Saves the slot pointers, not the names they point to.
      std::memcpy(slots, cur->WindowsVPortArray, sizeof slots);
      *cur = *entry;
      std::memcpy(cur->WindowsVPortArray, slots, sizeof slots);
      cur->next = next;
      cur->prev = prev;
    }
    // Runs after the copy, so without useValue the toggle starts from the caller's ConfigStatus,
    // not the listed one: 0 becomes 1 and anything else becomes 0. With useValue, just the low 8
    // bits are kept.
    if (useValue != 0)
      cur->ConfigStatus = static_cast<std::uint8_t>(value);
    else
      cur->ConfigStatus = cur->ConfigStatus == 0 ? 1 : 0;
    return 0;
  }
  // No matching entry also gives 0, so 0 does not prove that something was updated.
  return 0;
}

// ---- the slot table of a physical port

int UpdatePhysicalAdapterEntryVportArray(const SDMDevice* device, AdapterEntry* entry) {
  TCLILogMessage(100, "UpdatePhysicalAdapterEntryVportArray: Enter...");
  if (device == nullptr) return 8;
  if (device->DeviceNodeProperty.InterfaceType == kPortTypeVirtual) return 286;
  if (entry == nullptr) return 8;
  for (int slot = 0; slot < kAdapterVPortSlots; ++slot) {
    // The slot number doubles as the virtual port ID: slot 3 asks for port 3. The record returned
    // is a copy this loop must free.
    VPORT_INFO* info = zvfcmodel::FindVPortByVPortID(device->DeviceNumber, static_cast<std::uint32_t>(slot));
    if (info == nullptr) continue;
    // Only slots that have a buffer take a name.
    if (zvfcmodel::IsWwpnValid(info->wwpn) && entry->WindowsVPortArray[slot] != nullptr) {
      std::memcpy(entry->WindowsVPortArray[slot], info->wwpn, kAdapterVPortNameSize);
      // Overwritten for each slot filled, so the physical entry ends up with the ID of the last
      // one.
      entry->vPortId = static_cast<std::uint16_t>(info->id);
      const std::uint8_t* p = info->wwpn;
      TCLILogMessage(100,
                     "UpdatePhysicalAdapterEntryVportArray: Updating adapter entry VPort Array[%d] with WWPN "
                     "%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X",
                     slot, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
      TCLILogMessage(100, "UpdatePhysicalAdapterEntryVportArray: vPort id=%d", static_cast<int>(info->id));
    }
    // Reached whether or not the name was stored; an early continue added above would leak the
    // record.
    CoreFree(info);
  }
  TCLILogMessage(100, "UpdatePhysicalAdapterEntryVportArray: return...");
  return 0;
}

int UpdateAllAdapterEntryNodesInAdapterList(const SDMDevice* device, int value) {
  if (device == nullptr) return 8;
  const AdapterEntry* physical = physical_entry(device);
  if (physical == nullptr) return 0;
  int result = 0;
  for_each_used_slot(*physical, [&](int slot, const std::uint8_t* p, AdapterEntry* vport) {
    if (vport == nullptr) return true;
    TCLILogMessage(100,
                   "UpdateAllAdapterEntryNodesInAdapterList: vport %d wwpn=%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X "
                   "ival=%d",
                   slot, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], value);
    // The visitor keeps returning true, so every listed virtual port of the device is updated.
    result = UpdateAdapterEntryNodeInAdapterList(vport, value & 0xFF, 1);
    return true;
  });
  return result;
}

int CheckAdapterEntryConfigStatusInAdapterList(const SDMDevice* device) {
  const AdapterEntry* physical = physical_entry(device);
  if (physical == nullptr) return 0;
  int marked = 0;
  for_each_used_slot(*physical, [&](int slot, const std::uint8_t* p, AdapterEntry* vport) {
    if (vport == nullptr) return true;
    TCLILogMessage(100, "CheckAdapterEntryConfigStatusInAdapterList: vport %d wwpn=%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X",
                   slot, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
    if (vport->ConfigStatus == 1) marked = 1;
    // Stops at the first marked port; one is enough for the answer.
    return marked == 0;
  });
  return marked;
}

// A missing device gives 8, which is also non-zero, so test for it before reading the result as
// "differs". A port with no listed virtual ports gives 0.
int CheckvPortConfigStatusInAdapterList(const SDMDevice* device, int state) {
  if (device == nullptr) return 8;
  TCLILogMessage(100, "CheckvPortConfigStatusInAdapterList: iCfgState=%d", state);
  const AdapterEntry* physical = physical_entry(device);
  if (physical == nullptr) return 0;
  int differs = 0;
  for_each_used_slot(*physical, [&](int slot, const std::uint8_t* p, AdapterEntry* vport) {
    if (vport == nullptr) return true;
    TCLILogMessage(100, "CheckvPortConfigStatusInAdapterList: vport %d %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X (%d)",
                   slot, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], vport->ConfigStatus);
    if (vport->ConfigStatus != state) differs = 1;
    return differs == 0;
  });
  return differs;
}

int UpdateAdapterEntryVportList(AdapterEntry*) { return 0; }

// ---- sort and comparisons

void SortVirtualPortArray(VPortSummary* array, int count, int key) {
  if (array == nullptr || count <= 1) return;
  // The default for key 0 and for unknown keys. qsort is not stable, so records with equal keys
  // may come out in either order.
  int (*compare)(const void*, const void*) = CompareInstanceNumber;
  if (key == 1)
    compare = ComparePortName;
  else if (key == 2)
    compare = ComparePortID;
  else if (key == 3)
    compare = CompareVportId;
  std::qsort(array, static_cast<std::size_t>(count), sizeof(VPortSummary), compare);
}

int ComparePortName(const void* a, const void* b) {
  return wwn_order(rec<VPortSummary>(a).PortName, rec<VPortSummary>(b).PortName);
}

int ComparePortID(const void* a, const void* b) {
  char ta[8] = "";
  char tb[8] = "";
  GetStringPortID(rec<VPortSummary>(a).PortId, ta, sizeof ta);
  GetStringPortID(rec<VPortSummary>(b).PortId, tb, sizeof tb);
  return std::strcmp(ta, tb);
}

int CompareVportId(const void* a, const void* b) {
  return difference(rec<VPortSummary>(a).VPortId, rec<VPortSummary>(b).VPortId);
}

int CompareInstanceNumber(const void* a, const void* b) {
  return difference(rec<VPortSummary>(a).Instance, rec<VPortSummary>(b).Instance);
}

// Takes pointers to AdapterEntry records, not to VPortSummary, so it suits an array of entries and
// must not be used in SortVirtualPortArray.
int CompareAdapterEntryWWPN(const void* a, const void* b) {
  return wwn_order(rec<AdapterEntry>(a).WWPN, rec<AdapterEntry>(b).WWPN);
}

// ---- QoS texts

char* GetAdapterQoSType(int type, char* buffer, int size) {
  // Types are judged by their low 16 bits: 0xFFFF becomes -1 and reads "[Unspecified]".
  const auto t = static_cast<std::int16_t>(type);
  return put(buffer, size, t == 0 ? "[Priority]" : t == 1 ? "[Bandwidth]" : "[Unspecified]");
}

char* GetAdapterQoSValue(int type, int bandwidthForm, int value, std::uint32_t portSpeed, char* buffer, int size) {
  const auto t = static_cast<std::int16_t>(type);
  const auto v = static_cast<std::int16_t>(value);
  char text[64];
  // Just 1 and 3 have words of their own; other values, 0 included, read "[High]".
  if (t == 0) {
    std::snprintf(text, sizeof text, "%s", v == 1 ? "[Low]" : v == 3 ? "[Medium]" : "[High]");
  } else if (t == 1 && static_cast<std::int16_t>(bandwidthForm) == 2) {
    // Form 2 shows the share as a rate, in Mbps below 1 Gbps: 0.4 gives "[400.00 Mbps]" and 2.5
    // gives "[2.50 Gbps]". Zero is tested separately so that it reads "[0.00 Gbps]".
    const float rate = zvfcmodel::PercentageToSpeed(static_cast<std::uint16_t>(v), portSpeed);
    if (rate == 0.0f || rate >= 1.0f)
      std::snprintf(text, sizeof text, "[%01.02f Gbps]", static_cast<double>(rate));
    else
      std::snprintf(text, sizeof text, "[%01.02f Mbps]", static_cast<double>(rate) * 1000.0);
  } else if (t == 1) {
    // Other forms show the stored percentage itself: 25 gives "[25%]".
    std::snprintf(text, sizeof text, "[%d%%]", v);
  } else {
    std::snprintf(text, sizeof text, "%s", "[Unspecified]");
  }
  return put(buffer, size, text);
}

char* GetAdapterLock(int flag, char* buffer, int size) {
  // The cast drops the upper bits, so 0x10000 counts as 0 and reads "[Unlocked]"; GetAdapterEnable
  // treats its flag the same way.
  return put(buffer, size, static_cast<std::int16_t>(flag) != 0 ? "[Locked]" : "[Unlocked]");
}

char* GetAdapterEnable(int flag, char* buffer, int size) {
  return put(buffer, size, static_cast<std::int16_t>(flag) != 0 ? "[Enabled]" : "[Disabled]");
}

}  // extern "C"
