/*
 * Builds, refreshes and frees the engine's own list of ports, held in one file-wide list.
 * BuildTCLIDevices sorts the device database's ports, adds the virtual ports, orders copies by
 * adapter serial number and moves those copies into the list, then adjusts each node.
 * TCLIReinitializeDevices wraps that build in a teardown and a new start of the core. The free
 * functions release nodes without resetting the list head, so InitMyDeviceList has to follow a
 * removal before the list is walked again.
 */
#include "fcmodel/engine/devicelist.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "core/coreutil.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/ossimpl.h"
#include "core/fabrictopo.h"
#include "core/prefs.h"
#include "core/print.h"
#include "core/utils_adapter.h"
#include "fcmodel/devicedbinit.h"
#include "fcmodel/engine/enginecalls.h"
#include "fcmodel/engine/entrybuild.h"
#include "fcmodel/engine/hostinfo.h"
#include "fcmodel/list/adapterlist.h"
#include "fcmodel/list/adapterstatus.h"
#include "fcmodel/list/modelpred.h"
#include "fcmodel/list/services.h"
#include "fcmodel/engine/multiport.h"

namespace {

SDMDeviceList g_MyDeviceList{};

// Eight two-digit bytes and seven dashes take 23 characters plus the terminator, so 32 is enough.
// Used as a temporary inside a log call, the text lives until that call has returned; a pointer to
// it must not be kept longer.
struct WwnText {
  char text[32];
  explicit WwnText(const std::uint8_t* w) {
    std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X", w[0], w[1], w[2], w[3], w[4], w[5],
                  w[6], w[7]);
  }
};

// The build calls this twice for each port, around the step that may change its versions, so the
// log shows both states. The %.32s limits how much of the firmware text is read should it have no
// terminator.
void log_versions(const char* when, const SDMDevice* d) {
  const std::uint8_t* v = d->DeviceNodeProperty.BIFwVersion;
  TCLILogMessage(100, "BuildTCLIDevices: %s HBA %d running firmware %.32s flash firmware %d.%02d.%02d", when,
                 d->DeviceNumber, d->DeviceNodeProperty.FirmwareVersion, v[0], v[1], v[2]);
}

// The side lists of the engine, then both port lists.
void free_lists(int freeUserVportOptions) {
  // The side lists are released before the port list, and the adapter list goes after both. The
  // user's virtual-port options survive when the flag is zero, which lets a caller drop the
  // devices and keep what the user asked for.
  const zvengine::EngineCalls& calls = zvengine::engine_calls();
  TCLILogMessage(100, "FreeMyDeviceList: Calling DeleteAllDeviceFromDisableDiagList()...");
  calls.delete_disable_diag_list();
  TCLILogMessage(100, "FreeMyDeviceList: Calling FreePersistentDeviceList()...");
  calls.free_persistent_device_list();
  calls.free_set_feature_results();
  calls.free_get_feature_results();
  TCLILogMessage(100, "FreeMyDeviceList: Calling FreeBeaconTargetList()...");
  calls.free_beacon_targets();
  TCLILogMessage(100, "FreeMyDeviceList: Calling FreeHBAStatisticList()...");
  calls.free_hba_statistics();
  TCLILogMessage(100, "FreeMyDeviceList: Calling DeleteAllDevicesInLinkStatusList()...");
  calls.delete_link_status_list();
  TCLILogMessage(100, "FreeMyDeviceList: Calling FreeDiagLoopBackList()...");
  calls.free_diag_loopback_list();
  TCLILogMessage(100, "FreeMyDeviceList: Calling FreeDiagRWBufferList()...");
  calls.free_diag_rw_buffer_list();
  TCLILogMessage(100, "FreeMyDeviceList: Calling FreeHBABoardTempList()...");
  calls.free_board_temp_list();
  TCLILogMessage(100, "FreeMyDeviceList: Calling RemoveAllDevicesFromMyDeviceList()...");
  RemoveAllDevicesFromMyDeviceList();
  InitMyDeviceList();
  TCLILogMessage(100, "FreeMyDeviceList: Calling RemoveAllAdaptersFromAdapterList()...");
  RemoveAllAdaptersFromAdapterList();
  if (freeUserVportOptions != 0) {
    TCLILogMessage(100, "FreeMyDeviceList: Calling FreeUserVportOptions()...");
    calls.free_user_vport_options();
  }
  calls.free_user_vsans();
  TCLILogMessage(100, "FreeMyDeviceList: Calling freeUserOptionROMReq()...");
  calls.free_user_option_rom_requests();
}

}  // namespace

extern "C" {

int g_ResourcesDeallocated = 0;

// Only overwrites the head, tail and count; it frees nothing. Called on a list that still owns
// nodes, it would leak them, so RemoveAllDevicesFromMyDeviceList comes first.
void InitMyDeviceList(void) { g_MyDeviceList = SDMDeviceList{}; }

SDMDeviceList* GetMyDeviceList(void) { return &g_MyDeviceList; }

// Leaves firstDevice, lastDevice and count as they were, now pointing at freed nodes. The callers
// here run InitMyDeviceList directly afterwards.
int RemoveAllDevicesFromMyDeviceList(void) {
  SDMDevice* d = g_MyDeviceList.firstDevice;
  while (d != nullptr) {
    // The link is read before the node is freed, since it is gone afterwards.
    SDMDevice* next = d->next;
    CoreFree(d);
    d = next;
  }
  return 0;
}

// Frees a chain that is not the engine list, such as the intermediate chains of BuildTCLIDevices.
// A null chain is accepted; the caller's pointer is dangling on return.
int CloneFreeTCLIDeviceList(SDMDevice* first) {
  while (first != nullptr) {
    SDMDevice* next = first->next;
    TCLILogMessage(100, "CloneFreeTCLIDeviceList: Deallocating HBA port %d...", first->DeviceNumber);
    CoreFree(first);
    first = next;
  }
  return 0;
}

// A match needs the node name, the port name and the three-byte port ID to agree, so a port whose
// ID has changed since the build is not found. The result is the list's own node, not a copy, and
// dies with the next build or free.
SDMDevice* FindDeviceInTCLIDeviceList(const SDMDevice* device) {
  if (device == nullptr) return nullptr;
  for (SDMDevice* d = g_MyDeviceList.firstDevice; d != nullptr; d = d->next)
    if (std::memcmp(d->DeviceNodeProperty.WWN, device->DeviceNodeProperty.WWN, 8) == 0 &&
        std::memcmp(d->DevicePortProperty.WWN, device->DevicePortProperty.WWN, 8) == 0 &&
        std::memcmp(d->DevicePortProperty.PortID, device->DevicePortProperty.PortID, 3) == 0)
      return d;
  return nullptr;
}

// Returns a new chain owned by the caller and leaves the input chain untouched. Null means an
// empty input or a failed allocation; in the latter case the copies made so far are freed and the
// adapter list is not rebuilt.
SDMDevice* BuildTCLIDeviceList(SDMDevice* first) {
  // Each copy with its serial number, read once: the insertion below
  // compares them many times.
  std::vector<SDMDevice*> order;
  std::vector<std::string> serials;
  for (SDMDevice* p = first; p != nullptr; p = p->next) {
    auto* c = static_cast<SDMDevice*>(CoreZMalloc(sizeof(SDMDevice)));
    if (c == nullptr) {
      TCLILogMessage(3, "BuildTCLIDeviceList: Unable to allocate memory!");
      for (SDMDevice* made : order) CoreFree(made);
      return nullptr;
    }
    std::memcpy(c, p, sizeof(SDMDevice));
    // The byte copy also brought the links of the input chain, which must not leak into the new
    // one.
    c->next = c->prev = nullptr;
    char serial[64] = "";
    GetAdapterSerialNo(c, serial);
    // Before the first node whose serial number orders after it; equal
    // serial numbers keep their input order.
    std::size_t at = 0;
    while (at < order.size() && std::strcmp(serials[at].c_str(), serial) <= 0) ++at;
    // Both vectors get the same position, so serials[i] stays the serial number of order[i]. Input
    // serials B, A, B give A, B, B with the two B ports in their input order. The comparison is by
    // character, so "10" sorts before "9".
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(at), c);
    serials.insert(serials.begin() + static_cast<std::ptrdiff_t>(at), serial);
  }
  for (std::size_t i = 0; i < order.size(); ++i) {
    order[i]->prev = i > 0 ? order[i - 1] : nullptr;
    order[i]->next = i + 1 < order.size() ? order[i + 1] : nullptr;
    const SDMDevice* d = order[i];
    TCLILogMessage(100, "BuildTCLIDeviceList: Adapter instance %d port %d (%d) (%.32s) %s", d->DeviceNumber,
                   d->DeviceChipProperty.PortNumber, d->DeviceFlashSequenceNumber, d->DeviceNodeProperty.Model,
                   WwnText(d->DevicePortProperty.WWN).text);
  }
  SDMDevice* head = order.empty() ? nullptr : order.front();
  // The adapter entries are rebuilt from the new order, so they follow the same sequence as the
  // ports.
  RemoveAllAdaptersFromAdapterList();
  InitAdapterList();
  BuildAdapterEntryList(head);
  return head;
}

// Three chains exist for a while: the sorted one, the one with virtual ports and the
// serial-ordered one. The first two are freed here; the nodes of the third become the engine list.
// The result is 0 unless the virtual fabric preference is set, when it is that of
// create_user_vsans.
int BuildTCLIDevices(void) {
  SDMDevice* sorted = SortAdapterList(GetDeviceList());
  SDMDevice* ports = AddVirtualPortsToAdapterList(sorted);
  SDMDevice* serial = BuildTCLIDeviceList(ports);
  RemoveAllDevicesFromMyDeviceList();
  InitMyDeviceList();
  for (SDMDevice* d = serial; d != nullptr;) {
    // The node itself is moved to the tail of the engine list, not copied, so its old link is
    // saved before being cleared.
    SDMDevice* next = d->next;
    d->next = nullptr;
    d->prev = g_MyDeviceList.lastDevice;
    if (g_MyDeviceList.lastDevice != nullptr) g_MyDeviceList.lastDevice->next = d; else g_MyDeviceList.firstDevice = d;
    g_MyDeviceList.lastDevice = d;
    ++g_MyDeviceList.count;
    TCLILogMessage(100, "BuildTCLIDevices: Adding HBA %d Port %d (%.32s) %s) ...", d->DeviceNumber,
                   d->DeviceFlashSequenceNumber, d->DeviceNodeProperty.Model, WwnText(d->DevicePortProperty.WWN).text);
    d = next;
  }
  CloneFreeTCLIDeviceList(sorted);
  CloneFreeTCLIDeviceList(ports);
  const zvengine::EngineCalls& calls = zvengine::engine_calls();
  for (SDMDevice* d = g_MyDeviceList.firstDevice; d != nullptr; d = d->next) {
    log_versions("before", d);
    // Virtual ports skip the model text and adapter entry updates.
    if (!isVirtualPortHBA(d)) {
      updateModelStrForSingleBIOSHBA(d);
      UpdateAdapterEntryList(d);
    }
    if (isSingleBIOSChipOEM(d) == 12) UpdateHBAVersionForOEM(d);
    calls.adjust_vports_qos(d);
    log_versions("after", d);
  }
  if (TCLIPreferenceGetKeyValue("node.hba.virtual.vf.enable", 0) != 0) return calls.create_user_vsans();
  return 0;
}

void FreeMyDeviceList(int freeUserVportOptions) { free_lists(freeUserVportOptions); }

// The teardown runs on the first call only, guarded by g_ResourcesDeallocated; later calls just
// empty the lists and build again. The result is 0 whatever the build returned.
int TCLIReinitializeDevices(void) {
  tcfxDiagnosticsPrint("Refreshing...\n");
  TCLILogMessage(100, "TCLIReinitializeDevices: Enter...");
  if (g_ResourcesDeallocated == 0) {
    TCLILogMessage(100, "TCLIReinitializeDevices: Shutting Down...");
    OSSStopCorePollingLoop();
    CoreUninitialize();
    TCLILogMessage(100, "TCLIReinitializeDevices: CoreUnintialize done...");
    OSSUninitialize();
    // The teardown deletes the critical section, and flash region reads
    // refuse to run outside it: the rebuilt engine gets a new one.
    OSSInitCriticalSection();
    TCLILogMessage(100, "TCLIReinitializeDevices: OSSUninitialize done...");
    FreeMyDeviceList(1);
    TCLILogMessage(100, "TCLIReinitializeDevices: FreeMyDeviceList done...");
    TCLIUnInitializeLogFile();
    g_ResourcesDeallocated = 1;
    TCLILogMessage(100, "TCLIReinitializeDevices: g_ResourcesDeallocated = %d", g_ResourcesDeallocated);
  }
  // Every rebuild starts from empty lists: the device database's records and
  // open handles of an earlier build would otherwise be lost.
  RemoveAllDevicesFromMyDeviceList();
  InitMyDeviceList();
  RemoveAllAdaptersFromAdapterList();
  RemoveAllDevicesFromDeviceList();
  CoreInitialize();
  TCLILogMessage(100, "TCLIReinitializeDevices: CoreInitialize completed.");
  CoreInitializeDevices();
  TCLILogMessage(100, "TCLIReinitializeDevices: CoreInitializeDevices completed.");
  OSSPostInitializeDevices();
  TCLILogMessage(100, "TCLIReinitializeDevices: OSSPostInitializeDevices completed.");
  getHostSystemType();
  const zvengine::EngineCalls& calls = zvengine::engine_calls();
  calls.read_fabric_scanning_option();
  // Reads the device database, which was emptied above, so it has to come after the core has
  // initialized its devices.
  BuildTCLIDevices();
  TCLILogMessage(100, "TCLIReinitializeDevices: BuildTCLIDevices completed.");
  calls.initialize_targets();
  tcfxPrint("Done.");
  return 0;
}

// Returns 0 whether or not an update ran; only a scanning value of exactly 1 starts one.
int TCLIUpdateCoreDevices(void) {
  zvengine::engine_calls().read_fabric_scanning_option();
  if (CoreGetFabricScanning() == 1) {
    TCLILogMessage(100, "TCLIUpdateCoreDevices: Calling OSSUpdateCoreDevices with %d", 1);
    OSSUpdateCoreDevices();
  }
  return 0;
}

// Reads the properties once through the given port's handle and copies them to the nodes with the
// same node and port names. Returns 8 for null and 9 when the read fails, with the list unchanged;
// otherwise 0 or the last result of updating another port. A port that is not in the list gives 0.
int UpdateHBADeviceNodeProperty(SDMDevice* device) {
  if (device == nullptr) return 8;
  DEVICENODEPROPERTY fresh{};
  if (SDGetHbaDeviceNodeProperty(static_cast<std::int32_t>(device->DeviceHandle), &fresh) != SDMGT_NONE) {
    TCLILogMessage(3, "Failed retrieving device node property of HBA (%d)", device->DeviceNumber);
    return 9;
  }
  int result = 0;
  for (SDMDevice* d = g_MyDeviceList.firstDevice; d != nullptr; d = d->next) {
    if (std::memcmp(d->DeviceNodeProperty.WWN, device->DeviceNodeProperty.WWN, 8) != 0 ||
        std::memcmp(d->DevicePortProperty.WWN, device->DevicePortProperty.WWN, 8) != 0)
      continue;
    // Only the five version fields are refreshed; the rest of the stored record keeps what the
    // build left there.
    DEVICENODEPROPERTY& p = d->DeviceNodeProperty;
    std::memcpy(p.FirmwareVersion, fresh.FirmwareVersion, sizeof p.FirmwareVersion);
    std::memcpy(p.OptionRomVersion, fresh.OptionRomVersion, sizeof p.OptionRomVersion);
    std::memcpy(p.BIFwVersion, fresh.BIFwVersion, sizeof p.BIFwVersion);
    std::memcpy(p.BIEfiVersion, fresh.BIEfiVersion, sizeof p.BIEfiVersion);
    std::memcpy(p.BIFCodeVersion, fresh.BIFCodeVersion, sizeof p.BIFCodeVersion);
    // On a multi-port adapter of a nonzero speed class, ports with index 1 or 3 pass the fresh
    // versions on to another port.
    const int index = GetPortIndex(d);
    if (Get4GbAnd8GbKXCType(d) > 0 && GetNumberOfPortsOnThisHBA(d) > 1 && (index == 1 || index == 3))
      result = UpdateOtherPortDeviceNodeProperty(d, &fresh);
  }
  return result;
}

int ResyncAllAdaptersFlashVersion(void) { return 0; }

}  // extern "C"
