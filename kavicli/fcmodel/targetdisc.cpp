// The targets of a port: the driver's discovered targets, its port database
// in three modes and, for ports that bind by port ID, the persistent target
// data; and the beacon of every target, refreshed on each poll.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>

#include "core/corelog.h"
#include "core/coreutil.h"
#include "fcmodel/discovery.h"
#include "fcmodel/failover.h"
#include "fcmodel/scsi.h"

namespace {

using namespace zvfcmodel::scsi;

constexpr int kInfo = 1;
constexpr int kWarning = 2;
constexpr int kError = 3;
constexpr int kDebug = 100;

// Bits of TargetAbilityFlags. The first is set on each target this code adds. The second starts
// out set on a discovered or persistent target, and UpdateTargetWithOEMParameters takes it away
// again for one storage model.
constexpr std::uint32_t kAbilityQueried = 0x80000000;
constexpr std::uint32_t kAbilityWwuln = 0x40000000;
constexpr std::uint32_t kTargetReady = 0x1;
constexpr std::uint16_t kAgentConfigured = 2;
constexpr std::uint16_t kAgentUnconfigured = 1;
constexpr std::size_t kEntrySize = sizeof(DEVICEINFOENTRY);
// Bytes in front of the first entry. port_summary_mode subtracts them from the buffer size to find
// how many entries really fit.
constexpr std::size_t kHeaderSize = offsetof(DEVICEINFO, EntryList);
// More devices than any port database holds; a larger count is refused
// rather than trusted for an allocation.
constexpr std::uint32_t kMostDevices = 0x10000;

struct Mode {
  std::uint16_t mode;
  const char* name;
};
// The order matters. Mode 7 runs first and adds its targets as configured; modes 8 and 16 then
// find those in the target list and pass over them, so only ports that no earlier step listed
// become unconfigured targets.
constexpr Mode kModes[] = {{7, "Known/Visible/Hidden"}, {8, "Fabric"}, {16, "Loop"}};

std::int32_t handle_of(const SDMDevice* d) { return static_cast<std::int32_t>(d->DeviceHandle); }

// The text must be shorter than the field. The terminator is not copied but comes from the zero
// fill, which also removes any older, longer text.
void set_text(char* to, std::size_t size, const char* text) {
  std::memset(to, 0, size);
  std::memcpy(to, text, std::strlen(text));
}

// Run before an inquiry is tried, so that a target that never answers still shows readable texts.
void not_available(SDMTarget& t) {
  set_text(t.TargetVendorID, sizeof t.TargetVendorID, "N/A");
  set_text(t.TargetProductID, sizeof t.TargetProductID, "N/A");
  set_text(t.TargetRevision, sizeof t.TargetRevision, "N/A");
}

bool zero(const std::uint8_t* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (b[i] != 0) return false;
  return true;
}

// The key is built from the device number and the port name, so PortWWN must be filled in before
// this is called. On failure the flags keep the value they had, and -1 is returned.
int read_beacon(const SDMDevice& d, SDMTarget& t) {
  char key[256];
  CoreBuildTargetBeaconKey(key, static_cast<int>(d.DeviceNumber), t.DiscTargetProperty.PortWWN);
  int state = static_cast<int>(t.BeaconControlFlags);
  if (CoreGetTargetBeaconState(key, &state) != 0) return -1;
  t.BeaconControlFlags = static_cast<std::uint32_t>(state);
  return 0;
}

// The inquiry of LUN 0 into the target's texts, when it answers.
void take_target_inquiry(SDMDevice* d, SDMTarget& t) {
  std::uint8_t inq[kInquirySize];
  Sense sense;
  // A failed inquiry leaves the "N/A" texts in place and is not reported, so the target still
  // counts as queried.
  if (standard_inquiry(handle_of(d), t, 0, inq, sense) != SDMGT_NONE) return;
  std::memcpy(t.TargetInquiryHeader, inq, 8);
  // Standard inquiry layout: vendor in bytes 8 to 15, product in 16 to 31, revision in 32 to 35.
  // These texts are padded and carry no terminator; whatever follows them in a field is the zero
  // fill left by not_available.
  std::memcpy(t.TargetVendorID, inq + 8, 8);
  std::memcpy(t.TargetProductID, inq + 16, 16);
  std::memcpy(t.TargetRevision, inq + 32, 4);
}

// A ready target gets its inquiry data and its LUNs.
bool query_target(SDMDevice* d, SDMTarget& t) {
  // A target that is not ready gets no ready bit, texts or LUNs. The callers treat false as
  // something to log, and still add the target to the list.
  if (CheckTargetReady(d, &t) != 0) return false;
  t.TargetFlags |= kTargetReady;
  take_target_inquiry(d, t);
  // Must follow the inquiry, because it decides by the vendor and product texts. If the inquiry
  // failed, these read "N/A", match no special model, and the ability bit stays set.
  UpdateTargetWithOEMParameters(d, &t);
  RetrieveLunsForTarget(d, &t);
  return true;
}

#define WWN_FORMAT "%02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x"
#define WWN_ARGS(n) n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7]

// Takes over the target: either the list accepts it or it is deleted here, so the caller must not
// touch it afterwards. The duplicate text is a log format that consumes exactly one int.
void add_target(SDMDevice* d, SDMTarget* t, const char* duplicate, int number) {
  if (AddTargetToTargetList(d, t) == 0) return;
  CoreLogMessage(kDebug, duplicate, number);
  DeleteTarget(t);
}

struct Free {
  void operator()(void* p) const { std::free(p); }
};

// One mode of the port summary.
int port_summary_mode(SDMDevice* d, const Mode& m) {
  // Asks the driver twice: first with a buffer of minimal size to learn the count, then with one
  // sized for that count. Entries not yet in the target list become new targets.
  CoreLogMessage(kDebug, "Querying **%s** port-summary devices (Mode = 0x%x)", m.name, m.mode);
  const auto& calls = zvfcmodel::discovery_calls();
  std::unique_ptr<DEVICEINFO, Free> count(static_cast<DEVICEINFO*>(std::calloc(1, sizeof(DEVICEINFO))));
  if (count == nullptr) return -1;
  SDMGT_STATUS status = calls.port_database(handle_of(d), m.mode, count.get(), sizeof(DEVICEINFO));
  // Too small a buffer is an expected answer here, since only TotalDevices is wanted from this
  // first call.
  if (status != SDMGT_NONE && status != SDMGT_BUFFER_TOO_SMALL) {
    CoreLogMessage(kWarning, "SDGetPortDatabase: Returned non-standard error while querying count (0x%x) (%s)", status,
                   SDGetErrorString(status));
    return -1;
  }
  const std::uint32_t total = count->TotalDevices;
  if (total == 0) {
    CoreLogMessage(kDebug, "Query of **%s** port-summary yields none - skipping...", m.name);
    return 0;
  }
  // Size 0 marks a refused count and leads to the same error exit as a failed allocation: 65536
  // devices are accepted, 65537 are not. Adding the whole DEVICEINFO covers the header, so there
  // is room for at least the counted entries.
  const std::size_t size = total <= kMostDevices ? std::size_t{total} * kEntrySize + sizeof(DEVICEINFO) : 0;
  std::unique_ptr<DEVICEINFO, Free> info(size != 0 ? static_cast<DEVICEINFO*>(std::calloc(1, size)) : nullptr);
  if (info == nullptr) {
    CoreLogMessage(kError, "Unable to allocate memory for port database information");
    return -1;
  }
  status = calls.port_database(handle_of(d), m.mode, info.get(), static_cast<std::uint32_t>(size));
  // The database no longer fits the buffer sized from the first call. This mode then adds nothing,
  // and that is not reported as a failure.
  if (status == SDMGT_BUFFER_TOO_SMALL) {
    CoreLogMessage(kDebug, "SDGetPortDatabase: Count yields (%d) ret (%d) : query yields (%d) ret (%d)",
                   static_cast<int>(total), static_cast<int>(count->ReturnListEntryCount),
                   static_cast<int>(info->TotalDevices), static_cast<int>(info->ReturnListEntryCount));
    return 0;
  }
  if (status != SDMGT_NONE) {
    CoreLogMessage(kInfo, "SDGetPortDatabase: Failed while querying information (0x%x) (%s)", status,
                   SDGetErrorString(status));
    return -1;
  }
  // Never more entries than the buffer holds, whatever the count says.
  std::size_t entries = info->ReturnListEntryCount;
  const std::size_t room = (size - kHeaderSize) / kEntrySize;
  if (entries > room) entries = room;
  int byPortName = 0;
  // If the binding cannot be read, binding by port name is assumed, so entries without a port ID
  // are not dropped.
  if (isBindByPortName(d, &byPortName) != SDMGT_NONE) byPortName = 1;
  int result = 0;
  for (std::size_t i = 0; i < entries; ++i) {
    const DEVICEINFOENTRY& e = info->EntryList[i];
    // Where targets are not bound by port name the port ID has to identify them, so an entry with
    // an all-zero ID is of no use.
    if (!byPortName && zero(e.PortID, 3)) continue;
    SDMTarget* found = FindTargetByWWNNAndWWPNOrPortIdInTargetList(d, e.NodeWWN, e.PortWWN, e.PortID);
    if (found != nullptr) {
      // Only mode 7 refreshes a target already listed, for instance one found by discovery. The
      // other modes leave it as it is.
      if (m.mode == 7) {
        found->TargetLoopID = e.LoopID;
        found->TargetBaseLunNumber = e.BaseLunNumber;
        found->TargetMultipathControl = e.ControlFlags;
        found->DiscTargetProperty.TargetID = e.TargetAddress.TargetID;
      }
      continue;
    }
    if (e.NodeWWN[0] == 0 && e.NodeWWN[4] == 0) {
      CoreLogMessage(kDebug, "Skipping null port-summary recognized target [Node=(" WWN_FORMAT ")]",
                     WWN_ARGS(e.NodeWWN));
      continue;
    }
    SDMTarget* t = CreateNewTarget();
    if (t == nullptr) {
      CoreLogMessage(kError, "Unable to allocate memory for new target");
      // The failure is remembered, but the remaining entries are still tried.
      result = -1;
      continue;
    }
    t->TargetAgentFlags = kAgentConfigured;
    t->TargetMultipathControl = e.ControlFlags;
    t->DiscTargetProperty.BusNumber = e.TargetAddress.BusNumber;
    t->DiscTargetProperty.TargetID = e.TargetAddress.TargetID;
    t->TargetLoopID = e.LoopID;
    // The driver's own ready bit is dropped; for a configured target, query_target sets it again
    // only after its own check.
    t->TargetFlags = e.DeviceFlags & ~kTargetReady;
    t->TargetAbilityFlags |= kAbilityQueried;
    // Overrides the values just set: a port seen only in mode 8 or 16 has no bus or target number
    // to keep. The loop ID survives in mode 16 and is blanked in mode 8.
    if (m.mode != 7) {
      t->TargetAgentFlags = kAgentUnconfigured;
      t->TargetMultipathControl = 0x40;
      t->TargetNewMultipathControl = 0x40;
      t->TargetFlags = 1;
      t->DiscTargetProperty.BusNumber = 0xFFFF;
      t->DiscTargetProperty.TargetID = 0xFFFF;
      if (m.mode == 8) t->TargetLoopID = 0xFFFF;
    }
    std::memcpy(t->DiscTargetProperty.NodeWWN, e.NodeWWN, 8);
    std::memcpy(t->DiscTargetProperty.PortWWN, e.PortWWN, 8);
    std::memcpy(t->DiscTargetProperty.PortID, e.PortID, 3);
    t->TargetBaseLunNumber = e.BaseLunNumber;
    // Has to come after the port name is copied, since the beacon key contains it. A failure is
    // only logged.
    if (read_beacon(*d, *t) != 0)
      CoreLogMessage(kWarning, "RetrievePortSummaryForDevice: Unable to read persist target beacon, may not exist");
    not_available(*t);
    const std::uint8_t* port = t->DiscTargetProperty.PortWWN;
    if (t->TargetAgentFlags == kAgentConfigured) {
      if (!query_target(d, *t))
        CoreLogMessage(kInfo, "Unable to query port (" WWN_FORMAT ") for inquiry/lun data", WWN_ARGS(port));
    } else {
      CoreLogMessage(kDebug, "Port-summary target (" WWN_FORMAT ") - UNCONFIGURED", WWN_ARGS(port));
    }
    // Logged before the add, because port points into the target, which may be deleted just below.
    CoreLogMessage(kInfo, "Adding port-summary recognized target [Port=(" WWN_FORMAT ")]", WWN_ARGS(port));
    if (AddTargetToTargetList(d, t) != 0) {
      CoreLogMessage(kDebug, "*Not* adding duplicate target - shouldn't occur");
      DeleteTarget(t);
    }
  }
  return result;
}

// The instances whose last load could not read their targets.
std::set<std::uint32_t>& unread_ports() {
  // Created on first use and kept until the process ends. Marks are held by device number, so they
  // do not depend on the SDMDevice object staying alive.
  static std::set<std::uint32_t> ports;
  return ports;
}

}  // namespace

namespace zvfcmodel {

bool targets_unread(const SDMDevice* device) {
  return device != nullptr && unread_ports().count(device->DeviceNumber) != 0;
}

// The retrieve functions below only return their result and do not record it here themselves.
// Repeating the same mark changes nothing.
void note_targets_unread(const SDMDevice* device, bool unread) {
  if (device == nullptr) return;
  if (unread)
    unread_ports().insert(device->DeviceNumber);
  else
    unread_ports().erase(device->DeviceNumber);
}

}  // namespace zvfcmodel

extern "C" {

// The bit is set first and then cleared for the exception. Both texts are compared by prefix, four
// and five characters long, so a longer product text that begins the same way matches too.
int UpdateTargetWithOEMParameters(SDMDevice*, SDMTarget* target) {
  if (target == nullptr) return 0;
  target->TargetWWULNOffset = 8;
  target->TargetAbilityFlags |= kAbilityWwuln;
  // This storage model answers the identification page badly.
  if (std::strncmp(target->TargetVendorID, "VURA", 4) == 0 && std::strncmp(target->TargetProductID, "PV660", 5) == 0)
    target->TargetAbilityFlags &= ~kAbilityWwuln;
  return 0;
}

int RetrieveTargetSummaryForDevice(SDMDevice* device) {
  if (device == nullptr) return -1;
  // Of the three retrieve functions only this one initialises the list. The other two look up what
  // is already listed and add to it, so they belong after this one.
  InitTargetList(device);
  const std::uint32_t targets = device->DevicePortProperty.DiscTargetCount;
  const auto& calls = zvfcmodel::discovery_calls();
  // The walk reads every target it can; one it could not read makes the
  // list partial, which the result (-1) says.
  int result = 0;
  for (std::uint32_t number = 0; number < targets; ++number) {
    const int n = static_cast<int>(number);
    SDMTarget* t = CreateNewTarget();
    // Running out of memory ends the walk at once; targets added so far stay in the list.
    if (t == nullptr) return -1;
    // With a count of 5, if number 3 has gone meanwhile, the other four are listed and the result
    // stays 0. If number 3 fails for another reason, the same four are listed but the result is
    // -1.
    const SDMGT_STATUS status = calls.disc_target(handle_of(device), 0, number, 0, &t->DiscTargetProperty);
    if (status != SDMGT_NONE) {
      DeleteTarget(t);
      CoreLogMessage(kInfo, "Unable to query target (%d) - (0x%x) (%s)", n, status, SDGetErrorString(status));
      // A target gone since the count was read is none of the port's; any
      // other failure leaves one unread.
      if (status != SDMGT_DEV_NOT_FOUND) result = -1;
      continue;
    }
    const std::uint8_t* node = t->DiscTargetProperty.NodeWWN;
    if (node[0] == 0 && node[4] == 0) {
      CoreLogMessage(kDebug, "Skipping null Target (%d) [Node=(" WWN_FORMAT ")]", n, WWN_ARGS(node));
      DeleteTarget(t);
      continue;
    }
    t->TargetAgentFlags = kAgentConfigured;
    t->TargetFlags &= ~kTargetReady;
    not_available(*t);
    t->TargetAbilityFlags |= kAbilityQueried | kAbilityWwuln;
    const std::uint8_t* port = t->DiscTargetProperty.PortWWN;
    // The beacon is read only for a target that could be queried. One that could not is still
    // added, and CoreHandleTargetBeacon reads its beacon on the next poll.
    if (!query_target(device, *t)) {
      CoreLogMessage(kInfo, "Unable to query target (" WWN_FORMAT ") for inquiry/lun data", WWN_ARGS(port));
    } else if (read_beacon(*device, *t) != 0) {
      CoreLogMessage(kWarning, "RetrieveTargetSummaryForDevice: Unable to read persist target beacon");
    }
    CoreLogMessage(kInfo, "Adding Target (%d) [Port=(" WWN_FORMAT ")]", n, WWN_ARGS(port));
    add_target(device, t, "*Not* adding duplicate target (%d)", n);
  }
  return result;
}

int RetrievePortSummaryForDevice(SDMDevice* device) {
  if (device == nullptr) return -1;
  int result = 0;
  // A failing mode does not stop the later ones; the result is -1 if at least one failed, and the
  // targets gathered stay listed.
  for (const Mode& m : kModes)
    if (port_summary_mode(device, m) != 0) result = -1;
  return result;
}

// Persistent data that cannot be read counts as having none and gives 0. Only a null device or a
// target that cannot be created gives -1.
int RetrieveTargetPersistForDevice(SDMDevice* device) {
  if (device == nullptr) return -1;
  FOHBADATA hba{};
  std::memcpy(hba.NodeName, device->DeviceNodeProperty.WWN, 8);
  std::memcpy(hba.PortName, device->DevicePortProperty.WWN, 8);
  std::unique_ptr<FOPORTSUMMARYLISTBUFFER> list(new (std::nothrow) FOPORTSUMMARYLISTBUFFER{});
  if (list == nullptr) return 0;
  if (ISDFoGetTargetData(device->DeviceHandle, static_cast<std::uint16_t>(device->DeviceNumber), &hba, list.get(),
                         1) != 0)
    return 0;
  // The list is not compacted: every slot is looked at.
  for (const FOPORTSUMMARYENTRY& e : list->Entry) {
    // A zero name marks an unused slot. Used slots may follow it, so it is skipped rather than
    // taken as the end.
    if (zero(e.NodeName, 8) || zero(e.PortName, 8)) continue;
    // A target already listed by an earlier step wins over its stored entry.
    if (FindTargetByWWNNAndWWPNOrPortIdInTargetList(device, e.NodeName, e.PortName, e.PortId) != nullptr) continue;
    SDMTarget* t = CreateNewTarget();
    if (t == nullptr) return -1;
    t->DiscTargetProperty = DISCTARGETPROPERTY{};
    std::memcpy(t->DiscTargetProperty.NodeWWN, e.NodeName, 8);
    std::memcpy(t->DiscTargetProperty.PortWWN, e.PortName, 8);
    std::memcpy(t->DiscTargetProperty.PortID, e.PortId, 3);
    if (read_beacon(*device, *t) != 0)
      CoreLogMessage(kWarning, "RetrieveTargetPersistForDevice: Unable to read persist target beacon");
    t->DiscTargetProperty.TargetID = e.TargetId;
    t->TargetMultipathControl = e.MultipathControl;
    // Configured, but never queried here: the ready bit stays clear, the texts stay "N/A" and no
    // LUNs are read.
    t->TargetAgentFlags = kAgentConfigured;
    t->TargetFlags &= ~kTargetReady;
    not_available(*t);
    t->TargetAbilityFlags |= kAbilityQueried | kAbilityWwuln;
    const int id = e.TargetId;
    CoreLogMessage(kInfo, "Adding Target (%d) [Node=(" WWN_FORMAT ")]", id, WWN_ARGS(e.NodeName));
    CoreLogMessage(kInfo, "Adding Target (%d) [Port=(" WWN_FORMAT ")]", id, WWN_ARGS(e.PortName));
    CoreLogMessage(kInfo, "Adding Target (%d) [Port ID=(%02x-%02x-%02x)]", id, e.PortId[0], e.PortId[1],
                   e.PortId[2]);
    add_target(device, t, "*Not* adding duplicate target (%d)", id);
  }
  return 0;
}

// The result is the status of the last inquiry sent, or 0 if none was; a later target's success
// replaces an earlier one's failure.
int CoreHandleTargetBeacon(void) {
  int last = 0;
  for (SDMDevice* d = GetDeviceList()->firstDevice; d != nullptr; d = d->next) {
    for (SDMTarget* t = d->TargetList.firstTarget; t != nullptr; t = t->next) {
      // After a failed read the flags keep their former value, so a beacon that was on goes on
      // blinking.
      if (read_beacon(*d, *t) != 0) CoreLogMessage(kError, "CoreHandleTargetBeacon: Unable to read persist target beacon");
      if (t->BeaconControlFlags != 1) continue;
      // Steady traffic keeps the target's activity light blinking.
      for (int i = 0; i < 3; ++i) {
        std::uint8_t inq[kInquirySize];
        Sense sense;
        // The first failure ends the tries for this target only; the walk goes on with the next
        // one.
        last = static_cast<int>(standard_inquiry(handle_of(d), *t, t->lunNumberForInquiry, inq, sense));
        if (last != 0) {
          CoreLogMessage(kError, "CoreHandleTargetBeacon: Error retrieving SCSI inquiry data");
          break;
        }
      }
    }
  }
  return last;
}

}  // extern "C"
