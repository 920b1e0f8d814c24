/*
 * Polls the adapters of the device list and turns what it finds into each adapter's DeviceStatus
 * word, host notifications and requests to rebuild the list. CorePollingLoop drives this: it
 * initializes the devices, then on a normal pass reads events, port states and LUN paths in that
 * order, and rebuilds when a handler answers -2. A pending single refresh replaces those handlers
 * with a forced rebuild. Library, device-model and notification calls go through the g_calls
 * table, and the loop does its device work inside the critical section but sleeps outside it.
 */
#include "core/core.h"

#include <cstdio>
#include <cstring>

#include "core/corelog.h"
#include "core/corestruc.h"
#include "core/coreutil.h"
#include "core/fabrictopo.h"
#include "core/ossimpl.h"
#include "fcmodel/devicedb.h"
#include "zv/clock.h"

namespace {

// The adapter status word (DeviceStatus), sent with every notification.
constexpr std::uint32_t kLinkDown = 0x1;
constexpr std::uint32_t kLipOccurred = 0x4;
constexpr std::uint32_t kLinkUp = 0x8;
constexpr std::uint32_t kFabricUpdate = 0x10;
constexpr std::uint32_t kDownCode1 = 0x20;
constexpr std::uint32_t kDownCode4 = 0x40;
constexpr std::uint32_t kDownCode5 = 0x80;
constexpr std::uint32_t kDownCode6 = 0x100;
constexpr std::uint32_t kDportDiagnosis = 0x200;
// Set once an outage has been handled; while it stays set, handle_port_state asks for no further
// rebuild for that outage.
constexpr std::uint32_t kDownNotified = 0x1000;
constexpr std::uint32_t kNotifiedWhileUp = 0x8000;
constexpr std::uint32_t kFecActive = 0x10000;
constexpr std::uint32_t kDownCodes = kDownCode1 | kDownCode4 | kDownCode5 | kDownCode6;

// What each asynchronous event does to the status word of its batch.
struct EventEffect {
  std::uint32_t code;
  const char* text;
  std::uint32_t set;
  std::uint32_t clear;
  bool rebuild;
};
constexpr EventEffect kEvents[] = {
    {1, "Lip Occurred", kLipOccurred, 0, false},
    {2, "Link Up", kLinkUp, kLinkDown, false},
    {3, "Link Down", kLinkDown, 0, true},
    {4, "Lip Reset Occurred", 0, 0, false},
    {5, "SCR Update", kFabricUpdate, 0, true},
    {6, "Device Update", kFabricUpdate, 0, true},
    {7, "Firmware Restart Done", 0, 0, false},
    {8, "Dport Diagnosis", kDportDiagnosis, 0, false},
    {9, "FEC Active", kFecActive, 0, false},
};
constexpr EventEffect kUnknownEvent = {0, "**Unknown**", 0, 0, false};

// Codes outside the table get kUnknownEvent, which is logged but changes no bit and asks for no
// rebuild.
const EventEffect& effect_of(std::uint32_t code) {
  for (const EventEffect& e : kEvents)
    if (e.code == code) return e;
  return kUnknownEvent;
}

// Port states of DEVICEPORTPROPERTY and the link-state code of a port down.
constexpr std::uint8_t kPortUp = 1;
constexpr std::uint8_t kPortSuspended = 2;
constexpr std::uint8_t kPortLoopDown = 3;

// Other codes give 0, so the port is then reported down with none of the kDownCodes bits.
std::uint32_t down_code_bit(std::uint16_t linkState2) {
  switch (linkState2) {
    case 1: return kDownCode1;
    case 4: return kDownCode4;
    case 5: return kDownCode5;
    case 6: return kDownCode6;
    default: return 0;
  }
}

constexpr std::uint32_t kMaxEvents = 64;
constexpr std::uint8_t kNoPath = 255;
constexpr std::uint16_t kLookupByNodeName = 1;
constexpr std::uint16_t kLookupByPortName = 2;
constexpr std::uint8_t kTargetByPortName = 0x10;
constexpr int kLunPathChanged = 5;

zvcore::CoreEventCalls real_calls() {
  // The entries are matched to the fields by position. ISDFoGetSysParams and ISDFoSetSysParams
  // have the same signature, so swapping them would still compile.
  return zvcore::CoreEventCalls{SDGetAen,
                                SDGetHbaDevicePortProperty,
                                ISDFoGetPaths,
                                ISDFoGetSysParams,
                                ISDFoSetSysParams,
                                CoreInitializeDevices,
                                CoreReinitializeDevices,
                                CoreHandleTargetBeacon,
                                CoreGenerateHostNotificationAlarm};
}

zvcore::CoreEventCalls g_calls = real_calls();

int notify(const SDMDevice& device, int event, int detail, const char* text) {
  return g_calls.notify(static_cast<int>(device.DeviceNumber), event, detail, text);
}

int notify_status(const SDMDevice& device) { return notify(device, 0, static_cast<int>(device.DeviceStatus), nullptr); }

// In single-user mode a rebuild of the device list is only noted, to be done
// when the mode ends; false then.
bool rebuild_allowed() {
  if (!g_inUserMode) return true;
  g_configChange = 1;
  return false;
}

// What a handler answers when one of its adapters asks for a rebuild.
int rebuild_result(const char* message) {
  // In single-user mode the answer stays 0, so the polling loop sees no request; it survives only
  // in g_configChange.
  if (!rebuild_allowed()) return 0;
  CoreLogMessage(1, "%s", message);
  return -2;
}

// Drains one adapter's events into its status word; true when an event asks
// for a rebuild.
bool handle_events(SDMDevice& device) {
  const int number = static_cast<int>(device.DeviceNumber);
  ASYNCEVENT events[kMaxEvents] = {};
  std::uint32_t count = 0;
  SDMGT_STATUS status =
      g_calls.get_aen(static_cast<std::int32_t>(device.DeviceHandle), events, sizeof events, &count);
  if (status != SDMGT_NONE) {
    CoreLogMessage(1, "SDGetAen: Unable to complete query on device[%d]: (0x%x) (%s)", number, status,
                   SDGetErrorString(status));
    return false;
  }
  // The loop below indexes events up to count, so a larger answer must be cut to the size of the
  // array.
  if (count > kMaxEvents) {
    count = kMaxEvents;
    CoreLogMessage(100, "CoreHandleAEN: Device [%d] ajusted count to 64", number);
  }
  if (count > 0) CoreLogMessage(100, "CoreHandleAEN: Device [%d] has (%d) events", number, static_cast<int>(count));
  bool rebuild = false;
  // Built from this batch alone, not from the old status. Link Down then Link Up gives 0x1, then
  // (0x1 | 0x8) & ~0x1 = 0x8, yet rebuild stays true because of the Link Down.
  std::uint32_t word = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const EventEffect& e = effect_of(events[i].EventCode);
    word = (word | e.set) & ~e.clear;
    rebuild = rebuild || e.rebuild;
    CoreLogMessage(1, "CoreHandleAEN: Device[%d].Event[%d]: (%s)", number, static_cast<int>(i), e.text);
  }
  // A batch that sets no bit or repeats the stored word sends nothing. Link Up gives 0x8: 0x8008
  // is sent but 0x8 is kept, so another Link Up right after it stays silent.
  if (word != 0 && word != device.DeviceStatus) {
    device.DeviceStatus = word | ((word & kLinkDown) ? kDownNotified : kNotifiedWhileUp);
    CoreLogMessage(100, "CoreHandleAEN: Notification status Device[%d] = [%04x]", number, device.DeviceStatus);
    notify_status(device);
    // The mark of a notification while up goes with that notification only.
    if (!(device.DeviceStatus & kLinkDown)) device.DeviceStatus &= ~kNotifiedWhileUp;
  }
  return rebuild;
}

// One adapter's port state into its status word; true when the link changed
// in a way that asks for a rebuild.
bool handle_port_state(SDMDevice& device) {
  const long number = static_cast<long>(device.DeviceNumber);
  DEVICEPORTPROPERTY port{};
  if (g_calls.get_port_property(static_cast<std::int32_t>(device.DeviceHandle), 0, &port) != SDMGT_NONE) {
    CoreLogMessage(3, "CoreHandlePortStateChange: Cannot retrieve port status for device (%ld)", number);
    return false;
  }
  std::uint32_t& status = device.DeviceStatus;
  bool rebuild = false;
  // With g_coreSkipAen set the request is dropped, not postponed; the status bits still change and
  // notifications still go out.
  auto ask_rebuild = [&] {
    if (g_coreSkipAen)
      CoreLogMessage(100, "CoreHandlePortStateChange: Skipping Rebuild due to disabled AEN");
    else
      rebuild = true;
  };
  if (port.PortState == kPortUp) {
    if (status & kLinkDown) {
      status &= ~kLinkDown;
      if (status & kDownNotified) {
        status &= ~kDownNotified;
        CoreLogMessage(100, "CoreHandlePortStateChange: Device (%ld) - Notification status [%04x]", number, status);
        notify_status(device);
      }
      ask_rebuild();
    }
    status &= ~(kDownCodes | kDportDiagnosis);
    // Taken after the down bits are cleared, so only a change of kFecActive sends this
    // notification: 0x8 becoming 0x10008 is sent once, and later polls find the two equal.
    const std::uint32_t before = status;
    if (port.LinkState1 == 3 && (port.LinkState3 & 0x8000))
      status |= kFecActive;
    else
      status &= ~kFecActive;
    if (status != before) notify_status(device);
  } else if (port.PortState == kPortSuspended || port.PortState == kPortLoopDown) {
    status |= kLinkDown;
    CoreLogMessage(100, "CoreHandlePortStateChange: Device (%ld) - Notification status [%04x]", number, status);
    // After a Link Down event, handle_events has already set kDownNotified and asked for the
    // rebuild. The request is made here only when the polled state is the first sign of the
    // outage.
    if (!(status & kDownNotified)) {
      status |= kDownNotified;
      ask_rebuild();
    }
    CoreLogMessage(100, "CoreHandlePortStateChange: Device (%ld) - Link State [%04x]", number, port.LinkState2);
    // The old code is removed first, so at most one is set: 0x1021 with LinkState2 now 4 becomes
    // 0x1041. The word is sent at every poll that finds the port down, changed or not.
    status = (status & ~kDownCodes) | down_code_bit(port.LinkState2);
    if (port.LinkState1 == 2)
      status |= kDportDiagnosis;
    else
      status &= ~kDportDiagnosis;
    notify_status(device);
  }
  return rebuild;
}

// Eight bytes give 23 characters, so out needs 24 with the terminator.
void format_wwn(char* out, std::size_t size, const std::uint8_t* w) {
  std::snprintf(out, size, "%02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x", w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
}

// The current path of every LUN of one target, as the failover layer reports it.
void handle_target_paths(SDMDevice& device, SDMTarget& target, FOPATHSINFO& paths) {
  const DISCTARGETPROPERTY& disc = target.DiscTargetProperty;
  const bool by_port_name = target.TargetMultipathControl & kTargetByPortName;
  const auto adapter = static_cast<std::uint8_t>(device.DeviceNumber);
  FOGETPATHS request{};
  request.HbaInstance = adapter;
  request.HbaAddr.AddressType = by_port_name ? kLookupByPortName : kLookupByNodeName;
  std::memcpy(request.HbaAddr.AddressUsing.NodeWWN, by_port_name ? disc.PortWWN : disc.NodeWWN, 8);
  // One buffer serves all targets, so the previous target's answer is wiped before the query.
  paths = FOPATHSINFO{};
  std::uint32_t status = g_calls.fo_get_paths(device.DeviceHandle, &request, &paths, 0);
  if (status != 0) {
    const std::uint8_t* n = disc.NodeWWN;
    CoreLogMessage(1,
                   "Unable to query target (%02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x) for path information (0x%x) "
                   "(%s)",
                   n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7], status, SDGetErrorString(status));
    return;
  }
  for (SDMLun* lun = target.LunList.firstLun; lun != nullptr; lun = lun->next) {
    // The answer has a path index for LUN numbers below its table's size
    // only; a LUN beyond it has no answer and keeps what it had.
    if (lun->LunID >= sizeof paths.CurrentPathIndex) continue;
    const std::uint8_t index = paths.CurrentPathIndex[lun->LunID];
    // Without a reported path the LUN counts as current here, and no notification is sent.
    if (index == kNoPath) {
      lun->LunIsCurrentPath = 1;
      continue;
    }
    const FOPATHENTRY& path = paths.PathEntry[index];
    const bool same_port = std::memcmp(path.PortName, disc.PortWWN, 8) == 0;
    // The current path uses another adapter. After a lookup by node name this LUN is then not
    // current; after one by port name that holds only if the path names this same target port,
    // otherwise the mark stays.
    if (path.HbaInstance != adapter) {
      if (!by_port_name || same_port) lun->LunIsCurrentPath = 0;
    } else if (same_port) {
      // Clients are told only when the mark changes to current, not at every poll that confirms
      // it.
      if (lun->LunIsCurrentPath != 1) {
        char node[24];
        char port[24];
        format_wwn(node, sizeof node, disc.NodeWWN);
        format_wwn(port, sizeof port, disc.PortWWN);
        char text[64];
        std::snprintf(text, sizeof text, "%s,%s,%d,1", node, port, lun->LunID);
        CoreLogMessage(100, "CoreHandleLunPathChange: Updating path %s to clients...", text);
        notify(device, kLunPathChanged, 0, text);
        lun->LunIsCurrentPath = 1;
      }
    } else if (!by_port_name) {
      // Same adapter but a different target port. After a lookup by port name the mark is left
      // alone instead.
      lun->LunIsCurrentPath = 0;
    }
  }
}

// A lock the core polling loop holds around device work: the operating-system
// layer's critical section.
class CriticalSection {
 public:
  CriticalSection() { OSSEnterCriticalSection(); }
  ~CriticalSection() { OSSLeaveCriticalSection(); }
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;
};

void rebuild_devices(const char* message) {
  if (!rebuild_allowed()) return;
  CoreLogMessage(1, "%s", message);
  g_calls.reinitialize_devices(1);
}

}  // namespace

namespace zvcore {

// The old table is returned by value, so a caller can pass it back later to restore it.
CoreEventCalls set_core_event_calls(const CoreEventCalls* calls) {
  CoreEventCalls previous = g_calls;
  g_calls = calls != nullptr ? *calls : real_calls();
  return previous;
}

}  // namespace zvcore

extern "C" {

char g_configurationFileName[512] = "";
int g_ForceSingleRefresh = 0;
int g_coreSkipAen = 0;
// Stays 1 until the polling loop ends its first pass, and holds back the empty-list check and the
// handlers' rebuild requests during that pass.
int firstTimeThroughLoop = 1;

int CoreHandleAEN(void) {
  bool rebuild = false;
  for (SDMDevice* d = GetDeviceList()->firstDevice; d != nullptr; d = d->next) {
    if (!(d->DeviceControlFlags & kSdmControlAenEnabled)) {
      CoreLogMessage(100, "CoreHandleAEN: Skipping Device [%d] (AEN Unsupported)", static_cast<int>(d->DeviceNumber));
      continue;
    }
    // handle_events stands first so that it runs for every enabled adapter; the other way round,
    // || would skip the adapters after the first request and leave their events unread.
    rebuild = handle_events(*d) || rebuild;
  }
  return rebuild ? rebuild_result("CoreHandleAEN: Flagging rebuilding of CoreDB...") : 0;
}

int CoreHandlePortStateChange(void) {
  bool rebuild = false;
  for (SDMDevice* d = GetDeviceList()->firstDevice; d != nullptr; d = d->next)
    rebuild = handle_port_state(*d) || rebuild;
  return rebuild ? rebuild_result("CoreHandlePortStateChange: Rebuilding CoreDB...") : 0;
}

int CoreHandleLunPathChange(void) {
  // The answer is large: one buffer serves every target. Without memory the
  // paths stay as they were until the next poll.
  FOPATHSINFO* paths = nullptr;
  for (SDMDevice* d = GetDeviceList()->firstDevice; d != nullptr; d = d->next) {
    if (!(d->DeviceControlFlags & kSdmControlLunFailover)) continue;
    for (SDMTarget* t = d->TargetList.firstTarget; t != nullptr; t = t->next) {
      if (!(t->TargetAgentFlags & 0x2) || !(t->TargetFlags & 0x1)) continue;
      // Allocated at the first target that needs it; if that fails, the next target tries again.
      if (paths == nullptr) paths = static_cast<FOPATHSINFO*>(CoreZMalloc(static_cast<int>(sizeof(FOPATHSINFO))));
      if (paths != nullptr) handle_target_paths(*d, *t, *paths);
    }
  }
  if (paths != nullptr) CoreFree(paths);
  return 0;
}

int CoreFOSetParameters(int mode) {
  // Only the first adapter is queried and set. An empty list, or a first adapter with neither
  // failover flag, gives -1.
  SDMDevice* first = GetDeviceList()->firstDevice;
  if (first == nullptr || !(first->DeviceControlFlags & (kSdmControlTargetFailover | kSdmControlLunFailover)))
    return -1;
  FOPARAMS params{};
  std::uint32_t status = g_calls.fo_get_sys_params(first->DeviceHandle, &params, 0);
  if (status != 0) {
    CoreLogMessage(1, "ISDFoGetSysParams: Unable to query system paramters (0x%x) (%s)", status,
                   SDGetErrorString(status));
    return -1;
  }
  // The statistics switch: 0 stops them, 2 collects them.
  const std::uint32_t wanted = mode == 1 ? 0 : 2;
  // The polling loop comes here on each normal pass, so the write is skipped when the switch
  // already stands as wanted.
  if (params.Flags == wanted) return 0;
  params.Flags = wanted;
  status = g_calls.fo_set_sys_params(first->DeviceHandle, &params, 0);
  if (status != 0) {
    CoreLogMessage(3, "ISDFoSetSysParams: Unable to update system paramters (0x%x) (%s)", status,
                   SDGetErrorString(status));
    return -1;
  }
  return 0;
}

int CoreFOStartStatistics(void) { return CoreFOSetParameters(0); }

int CoreFOStopStatistics(void) { return CoreFOSetParameters(1); }

int CorePreInitialize(void) {
  std::snprintf(g_configurationFileName, sizeof g_configurationFileName, "%s%s", OSSGetConfigPath(),
                "agent.properties");
  g_ForceSingleRefresh = 0;
  CoreLoadPollingInterval();
  return 0;
}

int CoreInitialize(void) {
  CorePreInitialize();
  CoreLogMessage(100, "CoreInitialize: g_configurationFileName is '%s' \n", g_configurationFileName);
  CoreLoadPollingInterval();
  CoreGetFlashUpdateConfig();
  InitDeviceList();
  return 0;
}

int CoreUninitialize(void) {
  CoreLogMessage(100, "Deallocating Core resources...");
  RemoveAllDevicesFromDeviceList();
  return 0;
}

char* CoreGetConfigFileName(void) { return g_configurationFileName; }

int CoreDoSingleRefresh(void) {
  CriticalSection section;
  return g_ForceSingleRefresh;
}

int CoreRequiresSingleRefresh(void) {
  CriticalSection section;
  // An empty list sets the flag, so after its first pass the loop tries a rebuild about once a
  // second until an adapter appears.
  if (GetDeviceList()->firstDevice != nullptr) return 0;
  g_ForceSingleRefresh = 1;
  CoreLogMessage(100, "No Fibre Channel Adapters found need refresh.");
  return 1;
}

int CoreClearSingleRefresh(void) {
  // Takes no lock itself; the polling loop calls it while holding the critical section.
  g_ForceSingleRefresh = 0;
  return 0;
}

int CoreForceSingleRefresh(void) {
  // -1 means a refresh was already pending; either way the flag ends at 1.
  if (g_ForceSingleRefresh) return -1;
  g_ForceSingleRefresh = 1;
  return 0;
}

int CorePollingLoop(void) {
  CoreLogMessage(100, "CorePollingLoop() starting...");
  {
    // This section covers the first filling of the device list and ends before the loop, which
    // enters it anew for each piece of work.
    CriticalSection section;
    OSSPreInitializeDevices();
    g_calls.initialize_devices();
    OSSPostInitializeDevices();
    OSSUpdateCoreDevices();
  }
  OSSPreCorePollingLoop();
  // Zero makes the first pass due at once, as the wall clock is far beyond any ordinary interval.
  std::int64_t last_poll = 0;
  while (OSSContinueCorePollingLoop()) {
    const std::int64_t now = zv::wall_seconds();
    int refresh = CoreDoSingleRefresh();
    if (refresh == 0 && !firstTimeThroughLoop) refresh = CoreRequiresSingleRefresh();
    // last_poll moves only when a poll runs. With an interval of 30, the beacon call is made on
    // each pass from second 6 through second 31, when the next poll is due.
    if (now - last_poll > 5) {
      CriticalSection section;
      g_calls.handle_target_beacon();
    }
    if (refresh || now - last_poll > CoreGetPollingInterval()) {
      CriticalSection section;
      OSSInnerCorePollingLoop();
      last_poll = now;
      if (refresh) {
        rebuild_devices("CorePollingLoop: Forcing rebuild of CoreDB - Notifying clients of change");
      } else {
        // With g_coreSkipAen set, events stays 0 and the port states ask for nothing, so a normal
        // pass then causes no rebuild.
        int events = 0;
        if (g_coreSkipAen)
          CoreLogMessage(100, "CorePollingLoop: Skipping AEN");
        else
          events = CoreHandleAEN();
        const int ports = CoreHandlePortStateChange();
        CoreHandleLunPathChange();
        CoreFOStopStatistics();
        OSSOuterCorePollingLoop();
        // The list was filled just before the loop, so requests from the first pass are ignored.
        // Requests from both handlers lead to one rebuild.
        if (!firstTimeThroughLoop && (events == -2 || ports == -2))
          rebuild_devices("CorePollingLoop:  Rebuilding CoreDB - Notifying clients of change");
      }
      // Done after either branch, so the flag is cleared even when single-user mode only noted the
      // forced rebuild.
      CoreClearSingleRefresh();
    }
    // The section is released by now, so other threads can enter it during the sleep.
    OSSSleep(1);
    firstTimeThroughLoop = 0;
  }
  OSSPostCorePollingLoop();
  CoreLogMessage(100, "CorePollingLoop() ending...");
  return 0;
}

int CoreSetSkipAen(int skip) {
  // Returns the new value, not the one it replaces.
  g_coreSkipAen = skip;
  return skip;
}

int CoreGetSkipAen(void) { return g_coreSkipAen; }

}  // extern "C"
