/*
 * Keeps the adapter ports in one process-wide doubly linked list and provides its insertion,
 * removal, lookups and field updates. Node and port name together identify an entry, and both ways
 * of adding refuse a pair that is already listed. The ordered insert links the caller's record
 * itself, while the other one appends a copy at the tail whatever its name. Removal unlinks an
 * entry and then frees it together with its slot buffers. The functions work directly on the
 * shared head, so its count and both end pointers have to change together.
 */
#include "fcmodel/list/adapterlist.h"

#include <cstring>

#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/pending_engine.h"
#include "core/utils.h"
#include "fcmodel/list/adapterstatus.h"

namespace {

// While the list is empty both pointers are null and the count is 0. Otherwise the first entry has
// a null prev and the last a null next.
AdapterEntryList g_AdapterList = {0, nullptr, nullptr};

bool same8(const std::uint8_t* a, const std::uint8_t* b) { return std::memcmp(a, b, 8) == 0; }

bool same_names(const AdapterEntry& e, const std::uint8_t* node, const std::uint8_t* port) {
  return same8(e.WWNN, node) && same8(e.WWPN, port);
}

// The two names sit in different parts of a device record: the node name in the node property, the
// port name in the port property.
bool same_names(const AdapterEntry& e, const SDMDevice& d) {
  return same_names(e, d.DeviceNodeProperty.WWN, d.DevicePortProperty.WWN);
}

// Serial numbers are fixed fields that a full text leaves unterminated.
bool same_serial(const char* a, const char* b) { return std::strncmp(a, b, sizeof AdapterEntry::SerialNumber) == 0; }

// Returns the node inside the list, whereas FindAdapterInAdapterList hands back the caller's own
// pointer. Code that unlinks or frees needs this one.
AdapterEntry* listed(const AdapterEntry& e) {
  for (AdapterEntry* cur = g_AdapterList.firstDevice; cur != nullptr; cur = cur->next)
    if (same_names(*cur, e.WWNN, e.WWPN)) return cur;
  return nullptr;
}

}  // namespace

extern "C" {

// ---- the list

AdapterEntryList* GetAdapterList(void) { return &g_AdapterList; }

int GetCountOfEntryInAdapterList(void) { return static_cast<int>(g_AdapterList.count); }

// Entries still linked would become unreachable, which is why RemoveAllAdaptersFromAdapterList
// frees them before calling this.
void InitAdapterList(void) {
  TCLILogMessage(100, "InitAdapterList: Enter...");
  g_AdapterList = AdapterEntryList{0, nullptr, nullptr};
  TCLILogMessage(100, "InitAdapterList: Exit...");
}

AdapterEntry* CreateNewAdapter(void) {
  return static_cast<AdapterEntry*>(CoreZMalloc(static_cast<int>(sizeof(AdapterEntry))));
}

// Does not touch the list, so a listed entry has to be unlinked first, as
// DeleteAdapterNodeFromAdapterList does.
int DeleteAdapter(AdapterEntry* entry) {
  if (entry == nullptr) return 8;
  // The slot buffers go before the entry because the entry holds the pointers to them. Null slots
  // are normal and are skipped.
  for (std::uint8_t*& slot : entry->WindowsVPortArray) {
    if (slot != nullptr) CoreFree(slot);
    slot = nullptr;
  }
  CoreFree(entry);
  return 0;
}

// Port-name texts in ascending order, except that two K7X or two Birch
// physical ports compare the other way round.
int FindLocationInAdapterEntryList(const AdapterEntry* a, const AdapterEntry* b) {
  // A missing entry compares as equal.
  if (a == nullptr || b == nullptr) return 0;
  char ta[24] = "";
  char tb[24] = "";
  GetStringWWN(a->WWPN, ta, sizeof ta);
  GetStringWWN(b->WWPN, tb, sizeof tb);
  int result;
  const bool physical = a->InterfaceType != kPortTypeVirtual && b->InterfaceType != kPortTypeVirtual;
  // Both ports must belong to the same family; a K7X next to a Birch port keeps the ascending
  // order. For two Birch ports whose texts differ only in the last digit, 1 for a and 2 for b,
  // strcmp(tb, ta) is positive, so b is placed first. FCoE ports count as physical here, since
  // only the virtual type is excluded.
  if (physical && ((isK7XAdapter(a) && isK7XAdapter(b)) || (isBirchAdapter(a) && isBirchAdapter(b))))
    result = std::strcmp(tb, ta);
  else
    result = std::strcmp(ta, tb);
  TCLILogMessage(100, "FindLocationInAdapterEntryList: returns %d", result);
  return result;
}

int AddAdapterToAdapterList(AdapterEntry* entry) {
  TCLILogMessage(100, "AddAdapterToAdapterList: Enter...");
  if (entry != nullptr) {
    const std::uint8_t* p = entry->WWPN;
    TCLILogMessage(100,
                   "AddAdapterToAdapterList: instance=%d model=%.32s interface=%d "
                   "wwpn=%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X",
                   static_cast<int>(entry->Number), entry->Model, entry->InterfaceType, p[0], p[1], p[2], p[3], p[4],
                   p[5], p[6], p[7]);
  }
  // The name check also catches a record that is already linked, whose next and prev would
  // otherwise be overwritten.
  if (entry == nullptr || FindAdapterInAdapterList(entry) != nullptr) {
    TCLILogMessage(100, "AddAdapterToAdapterList:  exit %d", -1);
    return -1;
  }
  AdapterEntryList& list = g_AdapterList;
  if (list.firstDevice == nullptr) {
    entry->next = nullptr;
    entry->prev = nullptr;
    list.firstDevice = entry;
    list.lastDevice = entry;
  } else if (FindLocationInAdapterEntryList(list.firstDevice, entry) > 0) {
    // Reached only when the present head sorts after the new entry; a tie goes to the walk below.
    entry->prev = nullptr;
    entry->next = list.firstDevice;
    list.firstDevice->prev = entry;
    list.firstDevice = entry;
  } else {
    // Equal texts go after the entries already there.
    AdapterEntry* before = nullptr;
    AdapterEntry* cur = list.firstDevice;
    // Passes each entry that sorts before the new one or equal to it: with texts 10, 20, 30 and a
    // new 20, it stops at 30 and the new entry lands behind the old 20. The head has already
    // compared as not greater, so the loop runs at least once and before is set when its next
    // pointer is written.
    while (cur != nullptr && FindLocationInAdapterEntryList(cur, entry) <= 0) {
      before = cur;
      cur = cur->next;
    }
    entry->prev = before;
    entry->next = cur;
    before->next = entry;
    if (cur != nullptr)
      cur->prev = entry;
    else
      list.lastDevice = entry;
  }
  ++list.count;
  TCLILogMessage(100, "AddAdapterToAdapterList:  exit %d", 0);
  return 0;
}

// Leaves the caller's record unlinked and does no ordering. After success the slot buffers belong
// to the copy, so passing the caller's record to DeleteAdapter would free them under the listed
// entry.
int AddNewAdapterToAdapterList(const AdapterEntry* entry) {
  TCLILogMessage(100, "AddNewAdapterToAdapterList: Enter...");
  if (entry == nullptr || listed(*entry) != nullptr) return -1;
  TCLILogMessage(100, "AddNewAdapterToAdapterList: instance=%d model=%.32s interface=%d",
                 static_cast<int>(entry->Number), entry->Model, entry->InterfaceType);
  AdapterEntry* copy = CreateNewAdapter();
  if (copy == nullptr) return -1;
  // The copy takes the slot buffers over with their pointers.
  *copy = *entry;
  AdapterEntryList& list = g_AdapterList;
  // The structure copy also brought the caller's links along, so both are replaced before the copy
  // joins the list.
  copy->next = nullptr;
  copy->prev = list.lastDevice;
  if (list.lastDevice != nullptr)
    list.lastDevice->next = copy;
  else
    list.firstDevice = copy;
  list.lastDevice = copy;
  ++list.count;
  TCLILogMessage(100, "AddNewAdapterToAdapterList: Exit %d", 0);
  return 0;
}

// The argument only supplies the names and may be a record outside the list. If it is the listed
// entry itself, it is freed here and must not be used afterwards.
int DeleteAdapterNodeFromAdapterList(const AdapterEntry* entry) {
  if (entry == nullptr) return -1;
  AdapterEntryList& list = g_AdapterList;
  AdapterEntry* found = listed(*entry);
  if (found == nullptr) return -1;
  const std::uint8_t* p = found->WWPN;
  TCLILogMessage(100, "DeleteAdapterNodeFromAdapterList: Found %02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x instance %d vid %d",
                 p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], static_cast<int>(found->Number), found->vPortId);
  // An entry without a neighbour on one side is at that end of the list, so the head's own pointer
  // moves instead. Removing the sole entry sets both to null.
  if (found->prev != nullptr)
    found->prev->next = found->next;
  else
    list.firstDevice = found->next;
  if (found->next != nullptr)
    found->next->prev = found->prev;
  else
    list.lastDevice = found->prev;
  --list.count;
  return DeleteAdapter(found);
}

int RemoveAllAdaptersFromAdapterList(void) {
  AdapterEntry* cur = g_AdapterList.firstDevice;
  while (cur != nullptr) {
    // Read before the entry is freed, because the link lies in the freed memory.
    AdapterEntry* next = cur->next;
    TCLILogMessage(100, "RemoveAllAdaptersFromAdapterList: Freeing HBA %d", static_cast<int>(cur->Number));
    DeleteAdapter(cur);
    cur = next;
  }
  InitAdapterList();
  return 0;
}

// ---- lookups

AdapterEntry* FindAdapterInAdapterList(AdapterEntry* entry) {
  if (entry == nullptr) return nullptr;
  // Serves as a membership test: the result is the caller's pointer, so writing through it changes
  // the list only if the caller passed a listed entry.
  return listed(*entry) != nullptr ? entry : nullptr;
}

AdapterEntry* FindAdapterInAdapterListBySDMDevice(const SDMDevice* device) {
  if (device == nullptr) return nullptr;
  for (AdapterEntry* cur = g_AdapterList.firstDevice; cur != nullptr; cur = cur->next)
    if (same_names(*cur, *device)) return cur;
  return nullptr;
}

// Compares the port name alone, for callers that have no node name.
AdapterEntry* FindAdapterInAdapterListByWWN(const std::uint8_t* wwpn) {
  if (wwpn == nullptr) return nullptr;
  for (AdapterEntry* cur = g_AdapterList.firstDevice; cur != nullptr; cur = cur->next) {
    if (same8(cur->WWPN, wwpn)) {
      const std::uint8_t* p = cur->WWPN;
      TCLILogMessage(100, "FindAdapterInAdapterListByWWN: Found HBA %d %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X",
                     static_cast<int>(cur->Number), p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
      return cur;
    }
  }
  return nullptr;
}

// Wants the serial number to match as well as both names, and takes it from GetAdapterSerialNo,
// which prefers the listed entry's text. A match gets its port number refreshed, and its virtual
// port ID only when the device is a virtual port.
AdapterEntry* FindAndUpdateAdapterInAdapterListBySDMDevice(SDMDevice* device) {
  if (device == nullptr) return nullptr;
  char serial[32] = "";
  GetAdapterSerialNo(device, serial);
  for (AdapterEntry* cur = g_AdapterList.firstDevice; cur != nullptr; cur = cur->next) {
    if (!same_serial(cur->SerialNumber, serial) || !same_names(*cur, *device)) continue;
    if (device->DeviceNodeProperty.InterfaceType == kPortTypeVirtual)
      cur->vPortId = static_cast<std::uint16_t>(GetVirtualPortID(device));
    cur->PortNumber = static_cast<std::uint32_t>(GetPortIndex(device));
    return cur;
  }
  return nullptr;
}

// The opposite direction of FindAdapterInAdapterListBySDMDevice: it starts from an entry and walks
// the engine's device list.
SDMDevice* FindDeviceInDeviceListByAdapterEntry(const AdapterEntry* entry) {
  if (entry == nullptr) return nullptr;
  for (SDMDevice* d = GetMyDeviceList()->firstDevice; d != nullptr; d = d->next)
    if (same_names(*entry, *d)) return d;
  return nullptr;
}

int DetectSupportedAdapter(void) {
  for (const AdapterEntry* cur = g_AdapterList.firstDevice; cur != nullptr; cur = cur->next)
    if (cur->EnableStatus != 0) return 1;
  return 0;
}

// ---- updates

AdapterEntry* UpdateAdapterEntryInAdapterList(const AdapterEntry* entry) {
  if (entry == nullptr) return nullptr;
  for (AdapterEntry* cur = g_AdapterList.firstDevice; cur != nullptr; cur = cur->next) {
    if (!same_serial(cur->SerialNumber, entry->SerialNumber) || !same8(cur->WWPN, entry->WWPN) ||
        !same8(cur->WWNN, entry->WWNN))
      continue;
    // Only the QoS settings and the two port numbers are taken over. The links and slot pointers
    // must stay, since they belong to the listed entry.
    cur->QoSSettingEnable = entry->QoSSettingEnable;
    cur->QoSSettingLock = entry->QoSSettingLock;
    cur->QoSType = entry->QoSType;
    cur->QoSBwType = entry->QoSBwType;
    cur->QoSVal = entry->QoSVal;
    cur->PortNumber = entry->PortNumber;
    cur->vPortId = entry->vPortId;
    return cur;
  }
  return nullptr;
}

int UpdateAdapterEntryList(SDMDevice* device) {
  if (device == nullptr) return 8;
  AdapterEntry* entry = FindAdapterInAdapterListBySDMDevice(device);
  if (entry == nullptr) return 8;
  // The entry found is the listed one, so the new ID is in the list at once. Other port types keep
  // the value they have.
  if (entry->InterfaceType == kPortTypeVirtual) entry->vPortId = static_cast<std::uint16_t>(GetVirtualPortID(device));
  UpdateAdapterEntryInAdapterList(entry);
  return 0;
}

// Accepts type 1 only; virtual ports (3) and FCoE ports (4) get 8, the same code as a missing or
// unlisted device.
int UpdateFlashAccessAdapterEntry(const SDMDevice* device, std::uint32_t value) {
  if (device == nullptr || device->DeviceNodeProperty.InterfaceType != kPortTypePhysical) return 8;
  AdapterEntry* entry = FindAdapterInAdapterListBySDMDevice(device);
  if (entry == nullptr) return 8;
  entry->FlashAccess = value;
  return 0;
}

// ---- chip families of an entry

int isK7XAdapter(const AdapterEntry* entry) {
  if (entry == nullptr) return 0;
  const std::uint16_t id = entry->DeviceID;
  return id == 0x8020 || id == 0x8021 || id == 0x8022 || id == 0x8023 ? 1 : 0;
}

// FindLocationInAdapterEntryList reverses the order for two ports of this family, so a device ID
// added here also changes where such ports are inserted.
int isBirchAdapter(const AdapterEntry* entry) {
  if (entry == nullptr) return 0;
  switch (entry->DeviceID) {
    case 0x8030:
    case 0x8031:
    case 0x8831:
    case 0x8032:
    case 0x8033:
    case 0x2031:
    case 0x2831:
      return 1;
    default:
      return 0;
  }
}

}  // extern "C"
