// What the driver's multipath function keeps for a port's targets and LUNs:
// the LUN enable bytes, the targets' multipath control and IDs, and which
// LUNs use this port as their current path.
#include <cstring>
#include <memory>
#include <new>

#include "core/corelog.h"
#include "fcmodel/discovery.h"
#include "fcmodel/failover.h"

namespace {

constexpr int kInfo = 1;
constexpr int kWarning = 2;
constexpr int kDebug = 100;

// Failover bytes and path slots exist for LUN numbers below this.
constexpr std::uint16_t kLunSlots = 4096;
// RetrievePathInfoForTargets treats a LUN with this index as current on this port without looking
// at the path entries.
constexpr std::uint8_t kNoAlternatePath = 255;
// RetrieveTargetDataForTargets tests this bit in the LunData byte that RetrieveLunDataForTargets
// stored, so the LUN pass has to run first for device names to be looked up.
constexpr std::uint8_t kLunEnabled = 0x80;
constexpr std::uint16_t kAgentHasLunData = 0x10;

#define WWN_FORMAT FO_WWN_FORMAT
#define WWN_ARGS FO_WWN_ARGS

using zvfcmodel::all_zero;
constexpr auto hba_data = zvfcmodel::fo_hba_data;
constexpr auto instance_of = zvfcmodel::fo_instance_of;

// Both names have to match, because several ports of one node can share the node name. A null
// result makes the caller report -1 for the whole pass.
SDMTarget* find_by_names(SDMDevice& d, const std::uint8_t* node, const std::uint8_t* port) {
  for (SDMTarget* t = d.TargetList.firstTarget; t != nullptr; t = t->next)
    if (std::memcmp(t->DiscTargetProperty.NodeWWN, node, 8) == 0 &&
        std::memcmp(t->DiscTargetProperty.PortWWN, port, 8) == 0)
      return t;
  return nullptr;
}

// One list per thread, cleared for each port: every port's discovery reads
// its LUN data, and 1 MiB of fresh pages for each cost more than the read.
FOLUNDATALIST* cleared_lun_list() {
  // The buffer stays with the thread and is handed out again by the next call, so a caller must
  // not free it and must be done with the list before asking again on the same thread.
  thread_local std::unique_ptr<FOLUNDATALIST> kept;
  if (kept == nullptr) {
    // The braces zero a new list, so only a reused one needs the memset. A failed allocation
    // leaves the pointer null, and the next call tries again.
    kept.reset(new (std::nothrow) FOLUNDATALIST{});
  } else {
    std::memset(kept.get(), 0, sizeof(FOLUNDATALIST));
  }
  return kept.get();
}

}  // namespace

extern "C" {

// Asks the driver once for the port's whole LUN table and spreads the bytes over the LUN records
// already linked to the targets. Returns -1 when the query fails, and also when an entry names a
// target that is not listed; in that second case the other entries are still applied.
int RetrieveLunDataForTargets(SDMDevice* device) {
  CoreLogMessage(kDebug, "RetrieveLunDataForTargets: Enter");
  if (device == nullptr) return -1;
  const std::uint8_t* n = device->DeviceNodeProperty.WWN;
  const std::uint8_t* p = device->DevicePortProperty.WWN;
  CoreLogMessage(kDebug,
                 "RetrieveLunDataForTargets:: Copying Device WWN to foHbaData (" WWN_FORMAT " " WWN_FORMAT ")",
                 WWN_ARGS(n), WWN_ARGS(p));
  FOHBADATA hba = hba_data(*device);
  FOLUNDATALIST* list = cleared_lun_list();
  if (list == nullptr) return -1;
  const std::uint32_t status = ISDFoGetLunData(device->DeviceHandle, instance_of(*device), &hba, list, 0);
  if (status != 0) {
    CoreLogMessage(kWarning, "RetrieveLunDataForTargets: Unable to get lun data (0x%x) (%s)", status,
                   SDGetErrorString(status));
    return -1;
  }
  const int count = list->EntryCount;
  CoreLogMessage(kDebug, "RetrieveLunDataForTargets:: Total Entry Count from FoLunDataList (%d)", count);
  int result = 0;
  // The count comes from the driver and is capped: a count of 300 still reads only entries 0 to
  // 255.
  for (int i = 0; i < count && i < 256; ++i) {
    CoreLogMessage(kDebug, "RetrieveLunDataForTargets:: Iter %d of %d", i, count);
    const FOEXTERNALLUNDATAENTRY& e = list->DataEntry[i];
    // An entry without a port name is passed over and does not turn the result into -1.
    if (all_zero(e.PortName, 8)) {
      CoreLogMessage(kDebug, "RetrieveLunDataForTargets:: Invalid LUN data entry (Entry %d: " WWN_FORMAT ")", i,
                     WWN_ARGS(e.PortName));
      continue;
    }
    SDMTarget* t = find_by_names(*device, e.NodeName, e.PortName);
    if (t == nullptr) {
      result = -1;
      CoreLogMessage(kInfo, "Unable to find target (" WWN_FORMAT ") for lun data", WWN_ARGS(e.PortName));
      continue;
    }
    // LUN numbers past the table have no byte.
    for (SDMLun* l = t->LunList.firstLun; l != nullptr; l = l->next)
      if (l->LunID < kLunSlots) l->LunData = e.Data[l->LunID];
    // Set by OR so that the target's other agent flags survive; a target with no LUN records gets
    // it too.
    t->TargetAgentFlags |= kAgentHasLunData;
  }
  return result;
}

// Fills in each reported target's multipath control and ID, refreshes its bus number, type and
// state, and then settles the device names of its LUNs. An unknown target gives -1 at the end but
// does not stop the loop.
int RetrieveTargetDataForTargets(SDMDevice* device) {
  if (device == nullptr) return -1;
  FOHBADATA hba = hba_data(*device);
  // Zeroed at the start, so entries the driver does not fill have an all-zero port name and are
  // skipped below.
  std::unique_ptr<FOPORTSUMMARYLISTBUFFER> list(new (std::nothrow) FOPORTSUMMARYLISTBUFFER{});
  if (list == nullptr) return -1;
  const std::uint32_t status = ISDFoGetTargetData(device->DeviceHandle, instance_of(*device), &hba, list.get(), 0);
  if (status != 0) {
    CoreLogMessage(kWarning, "RetrieveTargetDataForTargets: Unable to get target data (0x%x) (%s)", status,
                   SDGetErrorString(status));
    return -1;
  }
  int result = 0;
  // Entries are not compacted: an empty one may come before used ones.
  for (const FOPORTSUMMARYENTRY& e : list->Entry) {
    if (all_zero(e.PortName, 8)) continue;
    SDMTarget* t = FindTargetByWWNNAndWWPNOrPortIdInTargetList(device, e.NodeName, e.PortName, e.PortId);
    if (t == nullptr) {
      result = -1;
      CoreLogMessage(kInfo, "Unable to find target (" WWN_FORMAT ") for target data", WWN_ARGS(e.PortName));
      continue;
    }
    // Stored before the LUN loop, which tests the 0xC0 bits of the new value.
    // RetrievePathInfoForTargets later reads bit 0x10 of it.
    t->TargetMultipathControl = e.MultipathControl;
    t->TargetNewMultipathControl = 0;
    t->DiscTargetProperty.TargetID = e.TargetId;
    DISCTARGETPROPERTY scratch{};
    // Queries discovery by the target ID just received. Only the bus number, type and state are
    // taken over, the names are merely logged, and a failed query keeps the old three values
    // without changing the result.
    if (zvfcmodel::discovery_calls().disc_target(static_cast<std::int32_t>(device->DeviceHandle), 0, e.TargetId, 0,
                                                 &scratch) == SDMGT_NONE) {
      CoreLogMessage(kDebug, "Node WWN = %02x %02x %02x %02x %02x %02x %02x %02x", WWN_ARGS(scratch.NodeWWN));
      CoreLogMessage(kDebug, "Port WWN = %02x %02x %02x %02x %02x %02x %02x %02x", WWN_ARGS(scratch.PortWWN));
      CoreLogMessage(kDebug, "PortID = %02x %02x %02x", scratch.PortID[0], scratch.PortID[1], scratch.PortID[2]);
      CoreLogMessage(kDebug, "Bus Number = %d", scratch.BusNumber);
      CoreLogMessage(kDebug, "Target ID = %d", scratch.TargetID);
      CoreLogMessage(kDebug, "Target Type = %d", scratch.PortType);
      CoreLogMessage(kDebug, "Target State = %d", scratch.PortState);
      t->DiscTargetProperty.BusNumber = scratch.BusNumber;
      t->DiscTargetProperty.PortType = scratch.PortType;
      t->DiscTargetProperty.PortState = scratch.PortState;
    }
    for (SDMLun* l = t->LunList.firstLun; l != nullptr; l = l->next) {
      // A device name is looked up only for an enabled LUN on a target with both 0xC0 bits clear.
      // With LunData 0x80, control 0x10 gives 0x10 & 0xC0 = 0 and leads to a lookup, while control
      // 0x40 does not. Every other case, a failed lookup included, clears the name so that none
      // from an earlier pass remains.
      if ((l->LunData & kLunEnabled) && !(t->TargetMultipathControl & 0xC0)) {
        CoreLogMessage(kDebug,
                       "RetrieveLunDataForTargets:: getting GetSingleTargetsOSMapping for lun (" WWN_FORMAT
                       ") for LUN id %d, 0x%x, 0x%x",
                       WWN_ARGS(t->DiscTargetProperty.PortWWN), l->LunID, t->TargetMultipathControl, l->LunData);
        if (GetSingleTargetsOSMapping(device, t, l->LunID, l->LunOSSDeviceName) != 0)
          std::memset(l->LunOSSDeviceName, 0, sizeof l->LunOSSDeviceName);
      } else {
        std::memset(l->LunOSSDeviceName, 0, sizeof l->LunOSSDeviceName);
      }
    }
  }
  return result;
}

int RetrievePathInfoForTargets(SDMDevice* device) {
  if (device == nullptr) return -1;
  // One buffer serves all targets and is reset before each query, so no target is judged by the
  // paths of the one before it.
  std::unique_ptr<FOPATHSINFO> paths(new (std::nothrow) FOPATHSINFO{});
  if (paths == nullptr) return -1;
  int result = 0;
  for (SDMTarget* t = device->TargetList.firstTarget; t != nullptr; t = t->next) {
    // A target needs both bits, 0x2 in its agent flags and 0x1 in its own flags, to be queried;
    // the others are skipped without affecting the result.
    if (!(t->TargetAgentFlags & 0x2) || !(t->TargetFlags & 0x1)) continue;
    FOGETPATHS request{};
    request.HbaInstance = static_cast<std::uint8_t>(device->DeviceNumber);
    // Bit 0x10 chooses the name that identifies the target: set, the port name goes out with
    // address type 2; clear, the node name goes out with type 1. Either one travels in the same
    // eight bytes.
    const bool byPort = (t->TargetMultipathControl & 0x10) != 0;
    request.HbaAddr.AddressType = byPort ? 2 : 1;
    std::memcpy(request.HbaAddr.AddressUsing.NodeWWN,
                byPort ? t->DiscTargetProperty.PortWWN : t->DiscTargetProperty.NodeWWN, 8);
    *paths = FOPATHSINFO{};
    const std::uint32_t status = ISDFoGetPaths(device->DeviceHandle, &request, paths.get(), 0);
    if (status != 0) {
      result = -1;
      CoreLogMessage(kInfo,
                     "ISDFoGetPaths: Unable to query target (" WWN_FORMAT ") for path information (0x%x) (%s)",
                     WWN_ARGS(t->DiscTargetProperty.NodeWWN), status, SDGetErrorString(status));
      continue;
    }
    for (SDMLun* l = t->LunList.firstLun; l != nullptr; l = l->next) {
      if (l->LunID >= kLunSlots) continue;
      // The LUN number selects the index and the index selects the path entry: if LUN 5 holds
      // index 2, PathEntry[2] is compared. The LUN is current here when that entry has both this
      // HBA instance and this target's port name.
      const std::uint8_t index = paths->CurrentPathIndex[l->LunID];
      if (index == kNoAlternatePath) {
        l->LunIsCurrentPath = 1;
        continue;
      }
      const FOPATHENTRY& p = paths->PathEntry[index];
      if (p.HbaInstance == paths->HbaInstance && std::memcmp(p.PortName, t->DiscTargetProperty.PortWWN, 8) == 0)
        l->LunIsCurrentPath = 1;
    }
  }
  return result;
}

}  // extern "C"
