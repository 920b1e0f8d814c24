// The failover configuration of each port: the edits of the binding
// commands turned into the driver's LUN and target lists and saved to the
// persistent store, then the lists updated from the driver's current data.
#include "fcmodel/stores/fosave.h"

#include <cstring>
#include <memory>
#include <new>

#include "cli/interruption.h"
#include "core/corelog.h"
#include "fcmodel/devicedbinit.h"
#include "fcmodel/failover.h"

namespace {

constexpr int kWarning = 2;
constexpr int kError = 3;
constexpr int kDebug = 100;
constexpr std::uint8_t kUnconfigured = 0x40;
// This value has the kUnconfigured bit set as well, so a plain mask test on an unset new control
// succeeds.
constexpr std::uint8_t kControlUnset = 0xFF;
constexpr std::uint16_t kLunsEdited = 0x40;
constexpr std::uint32_t kUnbound = 1;
constexpr int kLunBytes = 4096;
constexpr int kEntries = 256;

#define WWN_FORMAT FO_WWN_FORMAT
#define WWN_ARGS FO_WWN_ARGS

using zvfcmodel::all_zero;
constexpr auto hba_data = zvfcmodel::fo_hba_data;
constexpr auto instance_of = zvfcmodel::fo_instance_of;

// Decides whether save_luns leaves a target out. It isn't interchangeable with
// unconfigured_for_targets: for a bound target whose old and new controls are both 0x40, this one
// answers false and the other true.
bool unconfigured_for_luns(const SDMTarget& t) {
  const bool was = (t.TargetMultipathControl & kUnconfigured) != 0;
  return (was && t.TargetNewMultipathControl == kControlUnset) ||
         (!was && (t.TargetNewMultipathControl & kUnconfigured)) || t.TargetBindFlags == kUnbound;
}

bool unconfigured_for_targets(const SDMTarget& t) {
  return ((t.TargetMultipathControl & kUnconfigured) && t.TargetNewMultipathControl == kControlUnset) ||
         (t.TargetNewMultipathControl & kUnconfigured) || t.TargetBindFlags == kUnbound;
}

// The edited LUN bytes of a target; LUN numbers past the list have none.
void put_edited_luns(const SDMTarget& t, std::uint8_t* data, bool clear) {
  // With clear set, the bytes of the listed LUNs become 0 instead of their edited values; bytes of
  // LUNs not in the target's list are left alone.
  for (const SDMLun* l = t.LunList.firstLun; l != nullptr; l = l->next)
    if (l->LunID < kLunBytes) data[l->LunID] = clear ? 0 : l->LunNewData;
}

// The LUN lists run to 256 entries of 4096 LUN bytes, over a megabyte each, so they go on the
// heap. The result is null when memory is short, and callers must test it.
template <typename T>
std::unique_ptr<T> zeroed() {
  return std::unique_ptr<T>(new (std::nothrow) T{});
}

// The format must take exactly the status and then its error string, in that order, because the
// arguments are fixed here.
void log_status(int level, const char* format, std::uint32_t status) {
  CoreLogMessage(level, format, status, SDGetErrorString(status));
}

// Builds the LUN list for the store in two passes: first the driver's own entries for targets that
// are still configured, then targets of the device that the driver didn't list. Nothing is stored
// until both passes are complete.
int save_luns(SDMDevice& d, FOHBADATA& hba) {
  auto current = zeroed<FOLUNDATALIST>();
  auto saved = zeroed<FOLUNDATALIST>();
  if (!current || !saved) {
    CoreLogMessage(kError, "SaveLinuxDeviceConfiguration: Unable to allocate memory for Lun data");
    return -1;
  }
  // The last argument chooses the source: 0 reads the driver's current data, 1 the persistent
  // store.
  std::uint32_t status = ISDFoGetLunData(d.DeviceHandle, instance_of(d), &hba, current.get(), 0);
  if (status != 0) {
    log_status(kError, "SaveLinuxDeviceConfiguration: Unable to get lun data (0x%x) (%s)", status);
    return -1;
  }
  auto append = [&](const FOEXTERNALLUNDATAENTRY& e) {
    if (saved->EntryCount >= kEntries) return false;
    saved->DataEntry[saved->EntryCount++] = e;
    return true;
  };
  auto skip_log = [](const SDMTarget& t) {
    const std::uint8_t* p = t.DiscTargetProperty.PortWWN;
    CoreLogMessage(kDebug,
                   "Not adding unconfigured/unbound target (" WWN_FORMAT ") to FOLunDataList [mp=%02x, nmp=%02x]",
                   WWN_ARGS(p), t.TargetMultipathControl, t.TargetNewMultipathControl);
  };
  bool full = false;
  for (FOEXTERNALLUNDATAENTRY& e : current->DataEntry) {
    // An all-zero port name marks an unused entry. The loop walks the entire array and skips such
    // entries instead of relying on EntryCount.
    if (all_zero(e.PortName, 8)) continue;
    SDMTarget* t = FindTargetByWWNNAndWWPNInTargetList(&d, e.NodeName, e.PortName);
    // A driver entry whose target is not in the device's list is left out of the saved list.
    if (t == nullptr) continue;
    if (unconfigured_for_luns(*t)) {
      skip_log(*t);
      continue;
    }
    if (t->TargetAgentFlags & kLunsEdited) put_edited_luns(*t, e.Data, false);
    // Once set, full stays set and append is no longer called; the check after both passes then
    // gives up.
    full = full || !append(e);
  }
  for (SDMTarget* t = d.TargetList.firstTarget; t != nullptr; t = t->next) {
    bool listed = false;
    // The search covers saved, not current, and so includes entries added by this same pass. A
    // target left out by the first pass comes through here again and is turned away by the same
    // test.
    for (int i = 0; i < saved->EntryCount && !listed; ++i)
      listed = std::memcmp(saved->DataEntry[i].NodeName, t->DiscTargetProperty.NodeWWN, 8) == 0 &&
               std::memcmp(saved->DataEntry[i].PortName, t->DiscTargetProperty.PortWWN, 8) == 0;
    if (listed) continue;
    if (unconfigured_for_luns(*t)) {
      skip_log(*t);
      continue;
    }
    const std::uint8_t* p = t->DiscTargetProperty.PortWWN;
    CoreLogMessage(kDebug, "Adding newly configured target (" WWN_FORMAT ") to FOLunDataList", WWN_ARGS(p));
    auto e = zeroed<FOEXTERNALLUNDATAENTRY>();
    if (!e) return -1;
    std::memcpy(e->NodeName, t->DiscTargetProperty.NodeWWN, 8);
    std::memcpy(e->PortName, t->DiscTargetProperty.PortWWN, 8);
    e->TargetId = static_cast<std::uint8_t>(t->DiscTargetProperty.TargetID);
    // The default fill must come before the edited bytes, which would otherwise be overwritten.
    std::memset(e->Data, 0x80, sizeof e->Data);
    if (t->TargetAgentFlags & kLunsEdited) put_edited_luns(*t, e->Data, false);
    full = full || !append(*e);
  }
  // A list cut to fit would drop a target from the store: nothing is saved.
  if (full) {
    log_status(kError, "SaveLinuxDeviceConfiguration: Unable to update lun data - (0x%x) (%s)",
               SDMGT_BUFFER_TOO_SMALL);
    return -1;
  }
  status = ISDFoSetLunData(d.DeviceHandle, instance_of(d), &hba, saved.get(), 1);
  if (status != 0) {
    log_status(kError, "SaveLinuxDeviceConfiguration: Unable to update lun data - (0x%x) (%s)", status);
    return -1;
  }
  return 0;
}

// The counterpart of save_luns for target entries, with the same two passes. Driver entries keep
// their other fields and take on only the new multipath control and the target number.
int save_targets(SDMDevice& d, FOHBADATA& hba) {
  auto current = zeroed<FOPORTSUMMARYLISTBUFFER>();
  auto saved = zeroed<FOPORTSUMMARYLISTBUFFER>();
  if (!current || !saved) return -1;
  std::uint32_t status = ISDFoGetTargetData(d.DeviceHandle, instance_of(d), &hba, current.get(), 0);
  if (status != 0) {
    log_status(kWarning, "SaveLinuxDeviceConfiguration: Unable to get target data (0x%x) (%s)", status);
    return -1;
  }
  auto skip_log = [](const SDMTarget& t) {
    const std::uint8_t* p = t.DiscTargetProperty.PortWWN;
    CoreLogMessage(kDebug,
                   "Not adding unconfigured/unbound target (" WWN_FORMAT
                   ") to FOPortSummaryList [mp=%02x, nmp=%02x]",
                   WWN_ARGS(p), t.TargetMultipathControl, t.TargetNewMultipathControl);
  };
  bool full = false;
  auto append = [&](const FOPORTSUMMARYENTRY& e) {
    if (saved->EntryCount >= kEntries) {
      full = true;
      return;
    }
    saved->Entry[saved->EntryCount++] = e;
  };
  // The entry is taken by value, so the changes below reach the saved list and not the driver's
  // copy.
  for (FOPORTSUMMARYENTRY e : current->Entry) {
    if (all_zero(e.PortName, 8)) continue;
    SDMTarget* t = FindTargetByWWNNAndWWPNOrPortIdInTargetList(&d, e.NodeName, e.PortName, e.PortId);
    if (t == nullptr) continue;
    if (unconfigured_for_targets(*t)) {
      skip_log(*t);
      continue;
    }
    e.MultipathControl = t->TargetNewMultipathControl;
    e.TargetId = static_cast<std::uint8_t>(t->DiscTargetProperty.TargetID);
    append(e);
  }
  int byPortName = 0;
  // Either a nonzero answer or a nonzero flag means binding by port name. The call stands on the
  // left of the || so that the flag is filled in before it is read.
  const bool byName = isBindByPortName(&d, &byPortName) != 0 || byPortName != 0;
  for (SDMTarget* t = d.TargetList.firstTarget; t != nullptr; t = t->next) {
    const DISCTARGETPROPERTY& p = t->DiscTargetProperty;
    bool listed = false;
    for (int i = 0; i < saved->EntryCount && !listed; ++i) {
      const FOPORTSUMMARYENTRY& e = saved->Entry[i];
      // What makes two targets the same depends on the binding. By name, both the node and port
      // names must agree; otherwise only the three port ID bytes count, so one port name seen
      // under two port IDs gives two entries.
      listed = byName ? std::memcmp(e.NodeName, p.NodeWWN, 8) == 0 && std::memcmp(e.PortName, p.PortWWN, 8) == 0
                      : std::memcmp(e.PortId, p.PortID, 3) == 0;
    }
    if (listed) continue;
    if (unconfigured_for_targets(*t)) {
      skip_log(*t);
      continue;
    }
    CoreLogMessage(kDebug, "Adding newly configured target (" WWN_FORMAT ") with target 0x%x  to FOPortSummaryList",
                   WWN_ARGS(p.PortWWN), p.TargetID);
    // Fields not assigned below stay zero in a new entry.
    FOPORTSUMMARYENTRY e{};
    e.LoopId = 0xFFFF;
    e.PathId = static_cast<std::uint8_t>(p.BusNumber);
    e.TargetId = static_cast<std::uint8_t>(p.TargetID);
    e.DeviceFlags = t->TargetFlags;
    e.BaseLunNumber = t->TargetBaseLunNumber;
    e.MultipathControl = t->TargetNewMultipathControl;
    std::memcpy(e.NodeName, p.NodeWWN, 8);
    std::memcpy(e.PortName, p.PortWWN, 8);
    std::memcpy(e.PortId, p.PortID, 3);
    append(e);
  }
  // A full list becomes an error status without calling the setter, so a shortened target list is
  // never stored.
  status = full ? SDMGT_BUFFER_TOO_SMALL : ISDFoSetTargetData(d.DeviceHandle, instance_of(d), &hba, saved.get(), 1);
  if (status != 0) {
    log_status(kError, "SaveLinuxDeviceConfiguration: Unable to update target data - (0x%x) (%s)", status);
    return -1;
  }
  return 0;
}

}  // namespace

extern "C" {

int SaveDeviceConfiguration(SDMDevice* device) { return SaveLinuxDeviceConfiguration(device); }

// LUN data is stored before target data, and there is no rollback: if save_targets fails, the new
// LUN data is already in the store.
int SaveLinuxDeviceConfiguration(SDMDevice* device) {
  if (device == nullptr) return -1;
  FOHBADATA hba = hba_data(*device);
  if (save_luns(*device, hba) != 0) return -1;
  return save_targets(*device, hba);
}

// Takes the driver's current lists, puts the edits into them and sets them again; persistent is
// handed to both setters as the destination. Unlike the save functions it removes no entries: an
// unbound target stays listed and is marked unconfigured. A device without targets succeeds
// without a call to the driver.
int UpdateDeviceConfiguration(SDMDevice* device, std::uint16_t persistent) {
  if (device == nullptr) return -1;
  SDMDevice& d = *device;
  if (d.TargetList.firstTarget == nullptr) return 0;
  FOHBADATA hba = hba_data(d);
  // The result stays -1 until the LUN half has been set. The inner block frees its two large lists
  // before the target list is allocated.
  int result = -1;
  {
    auto driver = zeroed<FOLUNDATALIST>();
    auto stored = zeroed<FOLUNDATALIST>();
    if (!driver || !stored) {
      CoreLogMessage(kError, "UpdateDeviceConfiguration: Unable to allocate memory for Lun data");
    } else {
      std::uint32_t status = ISDFoGetLunData(d.DeviceHandle, instance_of(d), &hba, driver.get(), 0);
      if (status == 0) status = ISDFoGetLunData(d.DeviceHandle, instance_of(d), &hba, stored.get(), 1);
      // Having nothing stored yet is no failure; the cleared list simply matches no port below.
      if (zvfcmodel::fo_no_stored_data(status)) {
        std::memset(stored.get(), 0, sizeof *stored);
        status = 0;
      }
      if (status != 0) {
        log_status(kError, "UpdateDeviceConfiguration: Unable to get lun data (0x%x) (%s)", status);
      } else {
        for (FOEXTERNALLUNDATAENTRY& e : driver->DataEntry) {
          if (all_zero(e.PortName, 8)) continue;
          SDMTarget* t = FindTargetByWWNNAndWWPNInTargetList(&d, e.NodeName, e.PortName);
          if (t == nullptr) continue;
          const std::uint8_t* p = t->DiscTargetProperty.PortWWN;
          if (t->TargetBindFlags == kUnbound) {
            // This changes the target itself, and must happen before the LUN bytes are handled.
            // For an unbound target with an old control of 0 the new one is now 0x40, so becoming
            // is true below and its edited LUN bytes are set to 0.
            t->TargetNewMultipathControl = kUnconfigured;
            CoreLogMessage(kDebug,
                           "LUN Not adding unbound target (" WWN_FORMAT
                           ") to FOPortSummaryList [mp=%02x, nmp=%02x]",
                           WWN_ARGS(p), t->TargetMultipathControl, t->TargetNewMultipathControl);
          }
          // The stored list serves only this debug message and has no effect on the data that is
          // set.
          for (const FOEXTERNALLUNDATAENTRY& s : stored->DataEntry)
            if (!all_zero(s.PortName, 8) && std::memcmp(s.PortName, p, 8) == 0) {
              CoreLogMessage(kDebug, "Port (" WWN_FORMAT ") has previous persistent data...", WWN_ARGS(p));
              break;
            }
          // The entry is a reference, so this and the LUN edits change the list that is handed
          // back to the driver.
          e.TargetId = static_cast<std::uint8_t>(t->DiscTargetProperty.TargetID);
          if (t->TargetAgentFlags & kLunsEdited) {
            const bool becoming = !(t->TargetMultipathControl & kUnconfigured) &&
                                  (t->TargetNewMultipathControl & kUnconfigured);
            put_edited_luns(*t, e.Data, becoming);
          }
        }
        status = ISDFoSetLunData(d.DeviceHandle, instance_of(d), &hba, driver.get(), persistent);
        if (status != 0)
          log_status(kError, "UpdateDeviceConfiguration: Unable to update lun data - (0x%x) (%s)", status);
        else
          result = 0;
      }
    }
  }
  // Target data is touched only after the LUN data was accepted.
  if (result != 0) return result;
  auto list = zeroed<FOPORTSUMMARYLISTBUFFER>();
  if (!list) return -1;
  std::uint32_t status = ISDFoGetTargetData(d.DeviceHandle, instance_of(d), &hba, list.get(), 0);
  if (status != 0) {
    log_status(kWarning, "UpdateDeviceConfiguration: Unable to get target data (0x%x) (%s)", status);
    return -1;
  }
  for (FOPORTSUMMARYENTRY& e : list->Entry) {
    if (all_zero(e.PortName, 8)) continue;
    SDMTarget* t = FindTargetByWWNNAndWWPNOrPortIdInTargetList(&d, e.NodeName, e.PortName, e.PortId);
    if (t == nullptr) {
      CoreLogMessage(kDebug, "Target Not found from FO data WWPN (" WWN_FORMAT "), PID (%02x-%02x-%02x)",
                     WWN_ARGS(e.PortName), e.PortId[0], e.PortId[1], e.PortId[2]);
      // An entry without a matching target goes back to the driver just as it was read.
      continue;
    }
    if (t->TargetBindFlags == kUnbound) {
      e.MultipathControl = kUnconfigured;
      CoreLogMessage(kDebug,
                     "Target Not adding unbound target (" WWN_FORMAT ") to FOPortSummaryList [mp=%02x, nmp=%02x]",
                     WWN_ARGS(t->DiscTargetProperty.PortWWN), t->TargetMultipathControl,
                     t->TargetNewMultipathControl);
    } else {
      e.MultipathControl = t->TargetNewMultipathControl;
    }
    e.TargetId = static_cast<std::uint8_t>(t->DiscTargetProperty.TargetID);
  }
  status = ISDFoSetTargetData(d.DeviceHandle, instance_of(d), &hba, list.get(), persistent);
  if (status != 0) {
    log_status(kError, "UpdateDeviceConfiguration: Unable to update target data - (0x%x) (%s)", status);
    return -1;
  }
  return 0;
}

// Does nothing and reports success; its one caller ignores the result.
int CheckAndAddNewTargets(SDMDevice*) { return 0; }

int ApplyDeviceConfiguration(void) {
  // With no device list, or an empty one, the function returns this -1.
  int result = -1;
  SDMDeviceList* list = GetDeviceList();
  for (SDMDevice* d = list != nullptr ? list->firstDevice : nullptr; d != nullptr; d = d->next) {
    CheckAndAddNewTargets(d);
    result = SaveDeviceConfiguration(d);
    // The save has already written the store, so the update passes 0 and changes only the driver's
    // current data.
    if (result == 0) result = UpdateDeviceConfiguration(d, 0);
    // The first failure ends the loop. Devices handled before it keep their new configuration, and
    // later ones are not touched.
    if (result != 0) break;
  }
  // Runs after a failure as well, since some devices may already have changed.
  CoreReinitializeDevices(1);
  return result;
}

// Swaps one target for another, both of which must be in the device's list. The driver call gets
// data from the targets found, not from the arguments, so a target found by its port ID is still
// passed on with its full names.
int CoreTargetDeviceReplacement(SDMDevice* device, const std::uint8_t* oldNode, const std::uint8_t* oldPort,
                                const std::uint8_t* oldPortId, const std::uint8_t* newNode,
                                const std::uint8_t* newPort, const std::uint8_t* newPortId) {
  if (device == nullptr) return -1;
  SDMTarget* old = FindTargetByWWNNAndWWPNOrPortIdInTargetList(device, oldNode, oldPort, oldPortId);
  if (old == nullptr) {
    CoreLogMessage(kWarning, "CoreTargetDeviceReplacement: Unable to find old device");
    return -1;
  }
  SDMTarget* replacement = FindTargetByWWNNAndWWPNOrPortIdInTargetList(device, newNode, newPort, newPortId);
  if (replacement == nullptr) {
    CoreLogMessage(kWarning, "CoreTargetDeviceReplacement: Unable to find new device");
    return -1;
  }
  auto entry = [](const SDMTarget& t) {
    DEVICEINFOENTRY e{};
    const DISCTARGETPROPERTY& p = t.DiscTargetProperty;
    std::memcpy(e.NodeWWN, p.NodeWWN, 8);
    std::memcpy(e.PortWWN, p.PortWWN, 8);
    std::memcpy(e.PortID, p.PortID, 3);
    // This is the control in force, not the edited TargetNewMultipathControl, so pending edits
    // don't enter the swap.
    e.ControlFlags = t.TargetMultipathControl;
    e.TargetAddress.BusNumber = p.BusNumber;
    e.TargetAddress.TargetID = p.TargetID;
    e.DeviceFlags = t.TargetFlags;
    e.LoopID = t.TargetLoopID;
    e.BaseLunNumber = t.TargetBaseLunNumber;
    return e;
  };
  DEVICEINFOENTRY current = entry(*old);
  DEVICEINFOENTRY wanted = entry(*replacement);
  // Comes after both lookups, so a target that isn't found ends the function before any change is
  // announced.
  zvcli::begin_change();
  const SDMGT_STATUS status = SDSwapTargetDevice(static_cast<std::int32_t>(device->DeviceHandle), &current, &wanted);
  if (status != SDMGT_NONE) {
    log_status(kError, "CoreTargetDeviceReplacement: Failed to perform device replacement (0x%x) (%s)", status);
    return -1;
  }
  CoreReinitializeDevices(1);
  return 0;
}

}  // extern "C"
