/*
 * Keeps a global tree of records for Fibre Channel ports: a device list, each device's targets,
 * and each target's LUNs, built on one shared chain template. An add call first searches for a
 * record with the same identity and appends only when there is none, after which the list owns the
 * record. Deletion runs the other way, from the LUNs up to the device, whose driver handle is
 * closed before its memory goes. The file also asks the driver whether targets are bound by port
 * name, which decides the key of one target lookup, and makes flat snapshot copies of the device
 * list.
 */
#include "fcmodel/devicedb.h"

#include <utility>
#include <climits>
#include <cstring>

#include "core/corelog.h"
#include "core/corestruc.h"
#include "core/pending_fcmodel.h"

namespace {

// The head that GetDeviceList hands out by address, so callers work on the live list and not on a
// copy.
SDMDeviceList g_DeviceList = {0, nullptr, nullptr};

// Null selects SDGetHbaSupportedFeatureList; query_features makes that choice on each call.
zvfcmodel::FeatureListQuery g_featureListQuery = nullptr;

// The Feature value of the entry whose Current field becomes the port name flag.
constexpr std::uint32_t kFeatureBindByWwpn = 4;

// The three lists share one shape: a count and the first and last record of
// a chain linked through next and prev; records are appended at the tail.
template <typename Rec, typename Head, Rec* Head::*First, Rec* Head::*Last>
struct Chain {
  // Does no duplicate check; the Add functions do that beforehand. The old tail has to be read
  // into prev before last is overwritten. On an empty head both first and last end up at rec, with
  // null links on either side.
  static void append(Head& head, Rec* rec) {
    rec->next = nullptr;
    rec->prev = head.*Last;
    if (head.*Last != nullptr)
      (head.*Last)->next = rec;
    else
      head.*First = rec;
    head.*Last = rec;
    ++head.count;
  }
  // Walks from the oldest record to the newest, so when several match, the one added first is
  // returned.
  template <typename Match>
  static Rec* find(const Head& head, Match match) {
    for (Rec* rec = head.*First; rec != nullptr; rec = rec->next)
      if (match(*rec)) return rec;
    return nullptr;
  }
  // Deletes every record from the first to the last, then empties the head.
  template <typename Delete>
  static void clear(Head& head, Delete del) {
    Rec* rec = head.*First;
    while (rec != nullptr) {
      // The link is saved first because del frees rec, and reading rec->next afterwards would
      // touch released memory.
      Rec* next = rec->next;
      del(rec);
      rec = next;
    }
    // Until here the head still points at freed records, so a del callback must not walk or change
    // this same list.
    head = Head{};
  }
};

using Devices = Chain<SDMDevice, SDMDeviceList, &SDMDeviceList::firstDevice, &SDMDeviceList::lastDevice>;
using Targets = Chain<SDMTarget, SDMTargetList, &SDMTargetList::firstTarget, &SDMTargetList::lastTarget>;
using Luns = Chain<SDMLun, SDMLunList, &SDMLunList::firstLun, &SDMLunList::lastLun>;

bool same(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) { return std::memcmp(a, b, n) == 0; }

// Node name, port name and port ID: the first 19 bytes of the record.
constexpr std::size_t kTargetIdentity = 19;
// 8 bytes of node name, 8 of port name and 3 of port ID make 19 with no gap between them, which
// lets FindTargetInTargetList compare the whole identity in one memcmp.
static_assert(offsetof(DISCTARGETPROPERTY, PortWWN) == 8 && offsetof(DISCTARGETPROPERTY, PortID) == 16,
              "a target's identity is its first 19 bytes");

// All three parts must agree. Two ports of one adapter that share a node name stay distinct
// through their port names, and a port whose PortID has changed no longer matches its earlier
// record.
bool same_identity(const SDMDevice& a, const SDMDevice& b) {
  return same(a.DeviceNodeProperty.WWN, b.DeviceNodeProperty.WWN, 8) &&
         same(a.DevicePortProperty.WWN, b.DevicePortProperty.WWN, 8) &&
         same(a.DevicePortProperty.PortID, b.DevicePortProperty.PortID, 3);
}

// The node and port name of a target, or the port name alone when no node
// name is given.
bool target_named(const SDMTarget& t, const std::uint8_t* nodeName, const std::uint8_t* portName) {
  return (nodeName == nullptr || same(t.DiscTargetProperty.NodeWWN, nodeName, 8)) &&
         same(t.DiscTargetProperty.PortWWN, portName, 8);
}

// A failed allocation comes back as null, so callers must check before they fill the record.
template <typename T>
T* new_record() {
  return static_cast<T*>(CoreZMalloc(static_cast<int>(sizeof(T))));
}

std::uint32_t query_features(std::uint32_t handle, FEATURE_GET_LIST* list) {
  return g_featureListQuery != nullptr ? g_featureListQuery(handle, list) : SDGetHbaSupportedFeatureList(handle, list);
}

// The list is a header followed by a variable number of entries, so the start is computed from the
// offset of Entry and can be indexed up to the count that was allocated.
FEATURE_GET_ENTRY* entries_of(FEATURE_GET_LIST* list) {
  return reinterpret_cast<FEATURE_GET_ENTRY*>(reinterpret_cast<unsigned char*>(list) +
                                              offsetof(FEATURE_GET_LIST, Entry));
}

// Asks again with room for the count the first call stored; writes the
// binding feature's value when the list holds it.
std::uint32_t query_all_features(std::uint32_t handle, std::uint32_t count, int* portNameFlag) {
  constexpr std::size_t kEntry = sizeof(FEATURE_GET_ENTRY);
  constexpr std::size_t kHead = offsetof(FEATURE_GET_LIST, Entry);
  // The count comes from the callee: a size beyond what the allocator takes
  // is a shortage like any other.
  FEATURE_GET_LIST* list = nullptr;
  // Dividing the limit avoids overflow in the product and keeps the size within the allocator's
  // int. If an entry took 8 bytes and the header 4, the largest count would be 268435455, giving
  // 2147483644 bytes, just under INT_MAX.
  if (count <= (INT_MAX - kHead) / kEntry)
    list = static_cast<FEATURE_GET_LIST*>(CoreZMalloc(static_cast<int>(count * kEntry + kHead)));
  if (list == nullptr) {
    CoreLogMessage(3, "GetFeatures: Unable to allocate memory for SDGetHbaSupportedFeatureList call.\n");
    return SDMGT_OUT_OF_MEMORY;
  }
  // Tells the callee how many entries fit; the same field comes back holding its own count.
  list->NoOfEntries = count;
  std::uint32_t status = query_features(handle, list);
  if (status == SDMGT_NONE) {
    // The count may have changed between the two calls. With room for 5, an answer of 7 reads 5
    // entries and an answer of 3 reads 3, so the loop stays inside the allocation.
    std::uint32_t filled = list->NoOfEntries < count ? list->NoOfEntries : count;
    const FEATURE_GET_ENTRY* entry = entries_of(list);
    for (std::uint32_t i = 0; i < filled; ++i) {
      if (entry[i].Feature == kFeatureBindByWwpn) {
        if (portNameFlag != nullptr) *portNameFlag = static_cast<int>(entry[i].Current);
        break;
      }
    }
  } else {
    CoreLogMessage(100, "GetFeatures: Second call to SDGetHbaSupportedFeatureList failed with error:  %d.\n",
                   static_cast<int>(status));
  }
  CoreFree(list);
  return status;
}

}  // namespace

namespace zvfcmodel {

// Returning the previous query lets a caller put it back when done.
FeatureListQuery set_feature_list_query(FeatureListQuery query) {
  return std::exchange(g_featureListQuery, query);
}

std::uint32_t query_feature_list(std::uint32_t handle, FEATURE_GET_LIST* list) { return query_features(handle, list); }

}  // namespace zvfcmodel

extern "C" {

// ---- the core device list

SDMDeviceList* GetDeviceList(void) { return &g_DeviceList; }

// Only resets the head and frees nothing; RemoveAllDevicesFromDeviceList is the call that releases
// listed records.
void InitDeviceList(void) { g_DeviceList = SDMDeviceList{}; }

SDMDevice* CreateNewDevice(void) { return new_record<SDMDevice>(); }

// Frees the device but does not unlink it from a list, which suits Chain::clear, as that drops the
// whole chain. Driver failures are logged and do not stop the deletion, so the result is 0 for
// every non-null device.
int DeleteDevice(SDMDevice* device) {
  if (device == nullptr) return -1;
  RemoveAllTargetsFromTargetList(device);
  const auto handle = static_cast<std::int32_t>(device->DeviceHandle);
  // Event notification is switched off while the handle is still open, hence before SDCloseDevice.
  if (device->DeviceControlFlags & kSdmControlAenEnabled) {
    SDMGT_STATUS status = SDDisableAen(handle);
    if (status != SDMGT_NONE)
      CoreLogMessage(3, "SDDisableAen: Failed on device[%d]: (0x%x) (%s)", static_cast<int>(device->DeviceNumber),
                     status, SDGetErrorString(status));
  }
  SDMGT_STATUS status = SDCloseDevice(handle);
  if (status != SDMGT_NONE)
    CoreLogMessage(3, "SDCloseDevice: Unable to close device[%d]: (0x%x) (%s)", static_cast<int>(device->DeviceNumber),
                   status, SDGetErrorString(status));
  CoreFree(device);
  return 0;
}

// Returns 8 for null and -1 for a device already listed; in both cases nothing is linked and the
// record stays with the caller.
int AddDeviceToDeviceList(SDMDevice* device) {
  if (device == nullptr) return 8;
  if (FindDeviceInDeviceList(device) != nullptr) return -1;
  Devices::append(g_DeviceList, device);
  return 0;
}

int RemoveAllDevicesFromDeviceList(void) {
  Devices::clear(g_DeviceList, DeleteDevice);
  return 0;
}

// Matches by names and port ID, not by address, so a snapshot copy or a partly filled record finds
// the listed device.
SDMDevice* FindDeviceInDeviceList(const SDMDevice* device) {
  if (device == nullptr) return nullptr;
  return Devices::find(g_DeviceList, [device](const SDMDevice& d) { return same_identity(d, *device); });
}

SDMDevice* FindSDMAPIAdapterByWWPN(const std::uint8_t* wwpn) {
  if (wwpn == nullptr) return nullptr;
  SDMDevice* found =
      Devices::find(g_DeviceList, [wwpn](const SDMDevice& d) { return same(d.DevicePortProperty.WWN, wwpn, 8); });
  if (found != nullptr) {
    const std::uint8_t* f = found->DevicePortProperty.WWN;
    CoreLogMessage(100, "Found HBA WWPN 0x%02x%02x%02x%02x%02x%02x%02x%02x\n", f[0], f[1], f[2], f[3], f[4], f[5],
                   f[6], f[7]);
    CoreLogMessage(100, "Matching HBA WWPN 0x%02x%02x%02x%02x%02x%02x%02x%02x\n", wwpn[0], wwpn[1], wwpn[2], wwpn[3],
                   wwpn[4], wwpn[5], wwpn[6], wwpn[7]);
  }
  return found;
}

// Searches the targets of every listed device in list order. A target reached through two ports
// has a record under each, and the one under the earlier device is returned.
SDMTarget* FindTargetInTargetListPrim(const std::uint8_t* nodeName, const std::uint8_t* portName) {
  if (portName == nullptr) return nullptr;
  for (SDMDevice* d = g_DeviceList.firstDevice; d != nullptr; d = d->next) {
    SDMTarget* t =
        Targets::find(d->TargetList, [&](const SDMTarget& t) { return target_named(t, nodeName, portName); });
    if (t != nullptr) return t;
  }
  return nullptr;
}

// ---- the targets of one device

SDMDevice* InitTargetList(SDMDevice* device) {
  if (device != nullptr) device->TargetList = SDMTargetList{};
  return device;
}

SDMTarget* CreateNewTarget(void) {
  SDMTarget* target = new_record<SDMTarget>();
  if (target != nullptr) target->TargetType = kSdmTargetTypeUnknown;
  return target;
}

// The LUN chain hangs off the target's own head, so it must be released before the target.
int DeleteTarget(SDMTarget* target) {
  if (target == nullptr) return -1;
  RemoveAllLunsFromLunList(target);
  CoreFree(target);
  return 0;
}

// Duplicates are checked within this device only, so the same remote port may be listed under
// several devices.
int AddTargetToTargetList(SDMDevice* device, SDMTarget* target) {
  if (device == nullptr || target == nullptr) return 8;
  if (FindTargetInTargetList(device, target) != nullptr) return -1;
  Targets::append(device->TargetList, target);
  return 0;
}

int RemoveAllTargetsFromTargetList(SDMDevice* device) {
  if (device == nullptr) return 8;
  Targets::clear(device->TargetList, DeleteTarget);
  return 0;
}

SDMTarget* FindTargetInTargetList(SDMDevice* device, const SDMTarget* target) {
  if (device == nullptr || target == nullptr) return nullptr;
  const auto* key = reinterpret_cast<const std::uint8_t*>(&target->DiscTargetProperty);
  return Targets::find(device->TargetList, [key](const SDMTarget& t) {
    return same(reinterpret_cast<const std::uint8_t*>(&t.DiscTargetProperty), key, kTargetIdentity);
  });
}

// Several ports of one node can share its name; the first one added is returned.
SDMTarget* FindTargetByWWNNInTargetList(SDMDevice* device, const std::uint8_t* nodeName) {
  if (device == nullptr || nodeName == nullptr) return nullptr;
  return Targets::find(device->TargetList,
                       [nodeName](const SDMTarget& t) { return same(t.DiscTargetProperty.NodeWWN, nodeName, 8); });
}

SDMTarget* FindTargetByWWNNAndWWPNInTargetList(SDMDevice* device, const std::uint8_t* nodeName,
                                               const std::uint8_t* portName) {
  if (device == nullptr || nodeName == nullptr || portName == nullptr) return nullptr;
  return Targets::find(device->TargetList,
                       [&](const SDMTarget& t) { return target_named(t, nodeName, portName); });
}

SDMTarget* FindTargetByWWNNAndWWPNOrPortIdInTargetList(SDMDevice* device, const std::uint8_t* nodeName,
                                                       const std::uint8_t* portName, const std::uint8_t* portId) {
  int byPortName = 0;
  // A failed query counts as binding by port name, while a successful one without the feature
  // leaves 0 and selects the port ID. A null device also fails the query, and the name lookup then
  // returns null.
  if (isBindByPortName(device, &byPortName) != SDMGT_NONE) byPortName = 1;
  if (byPortName) return FindTargetByWWNNAndWWPNInTargetList(device, nodeName, portName);
  if (device == nullptr || portId == nullptr) return nullptr;
  return Targets::find(device->TargetList,
                       [portId](const SDMTarget& t) { return same(t.DiscTargetProperty.PortID, portId, 3); });
}

// Tries with room for one entry first. If the driver has, say, 5 features and answers that the
// buffer is too small, NoOfEntries now holds 5 and query_all_features repeats the call with that
// much room.
SDMGT_STATUS isBindByPortName(SDMDevice* device, int* portNameFlag) {
  if (device == nullptr) {
    CoreLogMessage(3, "GetFeatures: Adapter not found.\n");
    return SDMGT_INVALID_PARAMETER;
  }
  FEATURE_GET_LIST one{};
  one.NoOfEntries = 1;
  std::uint32_t status = query_features(device->DeviceHandle, &one);
  if (status == SDMGT_NONE) {
    if (one.Entry[0].Feature == kFeatureBindByWwpn && portNameFlag != nullptr)
      *portNameFlag = static_cast<int>(one.Entry[0].Current);
  } else if (status == SDMGT_BUFFER_TOO_SMALL) {
    status = query_all_features(device->DeviceHandle, one.NoOfEntries, portNameFlag);
  } else {
    CoreLogMessage(100, "GetFeatures: SDGetHbaSupportedFeatureList failed with error:  %d.\n",
                   static_cast<int>(status));
  }
  return status;
}

// ---- the LUNs of one target

SDMTarget* InitLunList(SDMTarget* target) {
  if (target != nullptr) target->LunList = SDMLunList{};
  return target;
}

SDMLun* CreateNewLun(void) { return new_record<SDMLun>(); }

int DeleteLun(SDMLun* lun) {
  if (lun == nullptr) return -1;
  CoreFree(lun);
  return 0;
}

int AddLunToLunList(SDMTarget* target, SDMLun* lun) {
  if (target == nullptr || lun == nullptr) return 8;
  if (FindLunInLunList(target, lun) != nullptr) return -1;
  Luns::append(target->LunList, lun);
  return 0;
}

int RemoveAllLunsFromLunList(SDMTarget* target) {
  if (target == nullptr) return 8;
  Luns::clear(target->LunList, DeleteLun);
  return 0;
}

// Only LunID is read from the argument, so the other fields need not be filled in.
SDMLun* FindLunInLunList(SDMTarget* target, const SDMLun* lun) {
  if (target == nullptr || lun == nullptr) return nullptr;
  const std::uint16_t id = lun->LunID;
  return Luns::find(target->LunList, [id](const SDMLun& l) { return l.LunID == id; });
}

// ---- PCI location and snapshot copies

int CoreGetAdapterPCIProperty(SDMDevice* device, AdapterPCIProperty* property) {
  if (device == nullptr) return -1;
  // The fresh answer only tells whether the port still answers; the values
  // come from the record.
  CHIPPROPERTY fresh{};
  SDMGT_STATUS status = SDGetHbaDeviceChipProperty(static_cast<std::int32_t>(device->DeviceHandle), &fresh);
  if (status != SDMGT_NONE)
    CoreLogMessage(100, "CoreGetAdapterPCIProperty: SDGetHbaDeviceChipProperty failed (0x%x) (%s)", status,
                   SDGetErrorString(status));
  const CHIPPROPERTY& chip = device->DeviceChipProperty;
  const std::uint16_t bus = chip.PciBusNumber;
  // Slot number 29 is 00011 101 in binary, which gives PCI device 3 and function 5.
  const std::uint16_t slot = pci_device_of(chip);
  const std::uint16_t function = pci_function_of(chip);
  CoreLogMessage(100, "CoreGetAdapterPCIProperty: Device ID=0x%04x", chip.DeviceID);
  CoreLogMessage(100, "CoreGetAdapterPCIProperty: Chip Type=0x%04x", chip.ChipType);
  CoreLogMessage(100, "CoreGetAdapterPCIProperty: PCI Bus Number=%d", bus);
  CoreLogMessage(100, "CoreGetAdapterPCIProperty: PCI Device Number=%d", slot);
  CoreLogMessage(100, "CoreGetAdapterPCIProperty: PCI Function Number=%d", function);
  // Without a property record the call serves as a probe and returns the driver's status; with one
  // it returns 0 once the fields are filled.
  if (property == nullptr) return static_cast<int>(status);
  property->DeviceID = chip.DeviceID;
  property->ChipType = chip.ChipType;
  property->PairPosition = (function == 0 || function == 2 || function == 6) ? 1 : 2;
  property->PCIDevice = slot;
  property->PCIBus = bus;
  property->PCIFunction = function;
  return 0;
}

// An empty list and a failed allocation both give null. The copies carry the listed devices'
// handles and target pointers, so release them with CloneFreeSDMDeviceList; DeleteDevice would
// close the handle and free targets the list still owns.
SDMDevice* CloneCopySDMDeviceList(const SDMDeviceList* list) {
  if (list == nullptr) return nullptr;
  SDMDevice* first = nullptr;
  SDMDevice* last = nullptr;
  for (const SDMDevice* d = list->firstDevice; d != nullptr; d = d->next) {
    auto* copy = static_cast<SDMDevice*>(CoreMalloc(static_cast<int>(sizeof(SDMDevice))));
    if (copy == nullptr) {
      // A chain cut short would lose devices' states: none at all instead.
      CloneFreeSDMDeviceList(first);
      return nullptr;
    }
    std::memcpy(copy, d, sizeof(SDMDevice));
    copy->prev = last;
    // Ending the chain at every step keeps it walkable, so the failure path can free what has been
    // built so far.
    copy->next = nullptr;
    if (last != nullptr)
      last->next = copy;
    else
      first = copy;
    last = copy;
  }
  return first;
}

// Frees the device copies alone and leaves targets and driver handles untouched.
int CloneFreeSDMDeviceList(SDMDevice* first) {
  while (first != nullptr) {
    SDMDevice* next = first->next;
    CoreFree(first);
    first = next;
  }
  return 0;
}

}  // extern "C"
