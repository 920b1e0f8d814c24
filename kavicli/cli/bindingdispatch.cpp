// Dispatch of the binding, LUN, boot and port-setting requests: -p -m -e -fg
// -fs -a -tb -ha -pa -q -pl.
#include <cstdio>

#include "cli/bindingroutines.h"
#include "cli/clprocessor.h"
#include "cli/engineroutines.h"
#include "cli/families.h"
#include "cli/request.h"
#include "cli/startup.h"
#include "core/logmessage.h"
#include "fcmodel/devicedb.h"
#include "targets/bindlists.h"

namespace zvcli {
namespace {

// Carries out the binding, LUN, boot and port-setting requests that the parsers have left in
// global flags. dispatch_binding matches a request's flag to a handler. The handler finds the
// adapter, turns away unsuitable drivers, ports or models, and then calls the routine from the
// BindingRoutines table that does the work. Parsed target, LUN and boot lists reach those routines
// through shared state and are released after the routine has run. A handler that finds no action
// to take returns 134 or a refusal.
int physical_port(SDMDevice** device) {
  if (const int rc = lookup_adapter(device)) return rc;
  return refuse_virtual_port(*device);
}

// Nothing changes while a failover driver owns the configuration, nor when
// its configuration cannot be read.
int failover_check(const BindingRoutines& b) {
  const int rc = b.detect_failover_config();
  // 0 lets the change go on and 1 means a failover driver is in charge (126). Any other value is
  // treated as an unreadable configuration (114).
  if (rc == 0) return 0;
  if (rc == 1) {
    report_message("Option is unsupported with failover driver!");
    return 126;
  }
  report_message("Unable to read persistent data from persistent storage!");
  return 114;
}

// 1 when the port binds by port name; a query that fails counts as such.
int binding_mode(const BindingRoutines& b, SDMDevice* device) {
  int port_name = 0;
  // Because of this fallback a failed query does not stop selective_luns, which refuses only a
  // mode of 0.
  if (b.is_bind_by_port_name(device, &port_name) != 0) port_name = 1;
  return port_name;
}

int save_bindings(const BindingRoutines& b, SDMDevice* device) {
  // Two steps: the entries are updated first and saved only if that gives 0, so a duplicate or
  // invalid target id is never written by save_target_data.
  const int rc = b.update_binding_entries(device, binding_mode(b, device));
  // The codes are the binding update's own.
  switch (rc) {
    case 0: return b.save_target_data(device, 1);
    case zvtargets::kNoPort: report_message("No compatible HBA(s) found in current system !"); return rc;
    case zvtargets::kInvalidId: report_message("Configuration aborted. Invalid target id!"); return rc;
    case zvtargets::kDuplicateId: report_message("Configuration aborted. Duplicate target id!"); return rc;
    case zvtargets::kNothingFound: report_message("Unable to find selected target(s)!"); return rc;
    default: break;
  }
  static const std::uint8_t kNone[8] = {};
  // A null device is reported as instance 0 with a port name of zeros instead of being
  // dereferenced.
  const std::uint8_t* w = device != nullptr ? device->DevicePortProperty.WWN : kNone;
  char message[256];
  std::snprintf(message, sizeof message,
                "Unable to save persistent binding configuration on HBA instance %lu (WWPN "
                "%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X)!",
                static_cast<unsigned long>(device != nullptr ? device->DeviceNumber : 0), w[0], w[1], w[2], w[3],
                w[4], w[5], w[6], w[7]);
  report_message(message);
  return rc;
}

int persistent_binding(const BindingRoutines& b) {
  if (const int rc = refuse_driver(false)) return rc;
  SDMDevice* device = nullptr;
  // With all adapters chosen no single one is looked up and device stays null; refuse_no_port
  // takes the place of that check.
  if (!bAllHBA)
    if (const int rc = require_adapter(&device)) return rc;
  if (bAllHBA)
    if (const int rc = refuse_no_port()) return rc;
  // Null tells the display routine to cover every adapter.
  SDMDevice* port = bAllHBA ? nullptr : device;
  // Stays 134 when none of the four action flags is set.
  int rc = 134;
  // Viewing comes first and skips the failover check, since it changes nothing; the three changing
  // branches each make it.
  if (bViewPersistentBinding) {
    rc = b.display_target_binding(port);
  } else if (bRemovePersistentBinding == 1) {
    if (const int check = failover_check(b)) return check;
    if (bAllTarget)
      rc = bAllHBA ? b.unbind_all_targets_all(1) : b.unbind_all_targets(device, 1);
    else
      rc = b.unbind_single_target(device, targetWWNodeName);
  } else if (bAutoSetPersistentBinding) {
    if (const int check = failover_check(b)) return check;
    rc = bAllHBA ? b.auto_bind_all() : b.auto_bind(device);
  } else if (bSetPersistentBinding) {
    if (const int check = failover_check(b)) return check;
    rc = save_bindings(b, device);
  }
  engine_routines().free_target_items();
  // The pointer is cleared right after the items are freed, so nothing later can follow it into
  // released memory.
  g_headtargetitemlist = nullptr;
  return rc;
}

int selective_lun_request(const BindingRoutines& b, SDMDevice* device) {
  // Both views are answered before the failover check, so LUN data can still be read while a
  // failover driver owns the configuration.
  if (bViewSelectiveAllLUN == 1) return b.lun_data_all(device);
  if (bViewSelectiveOneLUN == 1)
    return b.lun_data_one(device, targetWWNodeName, targetWWPortName, static_cast<std::uint16_t>(lunID));
  if (const int check = failover_check(b)) return check;
  if (bSelectiveLUNByList) return b.save_lun_list(device);
  // The last argument is the wanted state: 1 selects and 0 unselects, here and in the calls for
  // the whole adapter.
  if (bSelectiveTargetLUN == 1) return b.save_lun_target(device, targetWWNodeName, targetWWPortName, 1);
  if (bUnSelectiveTargetLUN) return b.save_lun_target(device, targetWWNodeName, targetWWPortName, 0);
  if (bSelectiveAllLUN == 1) return b.save_lun_all(device, 1);
  if (bUnSelectiveAllLUN == 1) return b.save_lun_all(device, 0);
  return 134;
}

int selective_luns(const BindingRoutines& b) {
  if (const int rc = refuse_driver(false)) return rc;
  SDMDevice* device = nullptr;
  if (const int rc = require_adapter(&device)) return rc;
  // Selective LUNs need binding by port name, so a port bound by port ID is refused with 124
  // before any flag is looked at.
  if (!binding_mode(b, device)) {
    report_message("\nCurrent driver settings (bind by port ID) does not support selective\nLUN feature.");
    return 124;
  }
  const int rc = selective_lun_request(b, device);
  // Runs for success and failure alike, because the result is held in rc instead of being returned
  // directly.
  if (g_headlunitemlist != nullptr) {
    engine_routines().free_lun_items();
    g_headlunitemlist = nullptr;
  }
  return rc;
}

int boot_device_request(const BindingRoutines& b, SDMDevice* device) {
  const int code = g_CmdOperation;
  // Code 39, the view, is the only one allowed for all adapters; the others stop at the next line
  // with 134.
  if (code == 39) return bAllHBA ? b.view_all_boot_devices() : b.view_boot_devices(device);
  if (bAllHBA) return 134;
  switch (code) {
    case 36: return b.set_boot_devices(device);
    case 37: return b.clear_boot_devices(device);
    case 38:
      // Automatic boot is refused by host type, before the adapter is touched.
      if (g_bIsIA64Host || g_MacOSXi386) {
        report_message("Option is unsupported with selected HBA!");
        return 96;
      }
      return b.set_auto_boot_devices(device);
    case 40:
    case 41:
    // One routine serves all three codes, because the parser has already queued the setting and
    // its value: "ES" 1 for code 40, "ES" 0 for 41, and "FB" for 121.
    case 121: return b.set_selectable_boot(device);
    default: return 134;
  }
}

int boot_devices(const BindingRoutines& b) {
  SDMDevice* device = nullptr;
  int rc = lookup_adapter(&device);
  // Skipped when the look-up fails, yet control still reaches the release below, as the parser may
  // have built a list before the adapter proved missing.
  if (rc == 0) rc = boot_device_request(b, device);
  // The parsed list never outlives the request, whatever became of it.
  engine_routines().free_boot_devices();
  return rc;
}

// Turning bind-by-port-ID on drops every binding made by port name, which the
// new mode could not honour, and queues binding by port name off. A driver
// whose settings cannot be read (-1) is left to the commit, which says so.
void bind_by_port_id_switch(const BindingRoutines& b, SDMDevice* device) {
  const int current = b.get_feature_config(device, 8);
  const int requested = b.requested_feature("BP");
  TCLILogMessage(100, "BindByPortID=%d.", current);
  TCLILogMessage(100, "bNewDrvBindOpt %d.", bNewDrvBindOpt);
  TCLILogMessage(100, "ModBindByPortID %d.", requested);
  // All three conditions must hold: the mode is requested, it is currently off, and the switch is
  // still pending. With requested 1 and current 1 there is nothing to switch, and a current of -1
  // leaves the bindings alone.
  if (requested != 1 || current != 0 || !bNewDrvBindOpt) return;
  const int bound = b.load_persistent_devices();
  TCLILogMessage(100, "iBoundTargets=%d", bound);
  if (bound > 0) b.unbind_all_targets_all(0);
  // Called even when nothing was bound, to pair with the load above. It must come after the
  // unbinding, which takes place while the list is loaded.
  b.free_persistent_devices();
  engine_routines().add_user_feature_config("PN", 1);
  // Marks the switch as done, so another call returns at the test above and does not unbind or
  // queue again.
  bNewDrvBindOpt = 0;
}

int driver_settings(const BindingRoutines& b, bool set) {
  if (const int rc = refuse_driver(false)) return rc;
  SDMDevice* device = nullptr;
  // Driver settings are read and set through a physical port only; a virtual one is refused for
  // both.
  if (const int rc = physical_port(&device)) return rc;
  if (!set) return b.get_feature_list(device);
  // Must come before set_feature_list, so that the "PN" setting it queues is there when the
  // settings are written.
  bind_by_port_id_switch(b, device);
  return b.set_feature_list(device);
}

int adapter_led(const BindingRoutines& b) {
  SDMDevice* device = nullptr;
  if (const int rc = require_adapter(&device)) return rc;
  // Applies to reading the LED state as well as setting it.
  if (const int rc = refuse_virtual_port(device)) return rc;
  if (bGetAdapterLEDState) return b.display_beacon(device);
  if (bSetAdapterLEDState) return b.set_beacon(device);
  return 134;
}

int target_beacon(const BindingRoutines& b) {
  SDMDevice* device = nullptr;
  if (const int rc = lookup_adapter(&device)) return rc;
  // The flag has to be updated first; if that fails, the beacon is not started and its code is
  // returned.
  if (const int rc = b.update_target_beacon_flag(device)) return rc;
  return b.start_target_beacon(device);
}

int alias(const BindingRoutines& b, bool port_alias, bool set) {
  SDMDevice* device = nullptr;
  if (const int rc = require_adapter(&device)) return rc;
  // Type 1 addresses the port's alias and 0 the adapter's, for both display and update. The value
  // to write comes from the global FileName.
  const int type = port_alias ? 1 : 0;
  return set ? b.update_alias(device, FileName, type) : b.display_alias(device, type);
}

// K7X and Cedar adapters have no per-target link speed.
int refuse_link_speed(const BindingRoutines& b, const SDMDevice* device) {
  // A null device passes, so the model routines are never called without an adapter.
  if (device == nullptr || (!b.is_k7x(device) && !b.is_cedar(device))) return 0;
  char model[32];
  model_name(device, model);
  char message[256];
  std::snprintf(message, sizeof message, "This feature is not supported on this HBA (Instance %d - %s)!",
                static_cast<int>(device->DeviceNumber), model);
  report_message(message);
  return 121;
}

int link_speed(const BindingRoutines& b, bool set) {
  // Comes before any adapter look-up: under the VMware driver, reading and setting are both
  // refused.
  if (engine_routines().detect_vmware_driver()) return refuse_platform();
  if (bAllHBA) {
    if (const int rc = refuse_no_port()) return rc;
    if (!set) return b.display_all_target_info(0);
    // Setting across all adapters needs all targets as well; a single target there gives 134.
    return bAllTarget ? b.set_speed_all_targets_all() : 134;
  }
  SDMDevice* device = nullptr;
  if (const int rc = lookup_adapter(&device)) return rc;
  if (const int rc = refuse_link_speed(b, device)) return rc;
  if (!set) {
    // Reading takes all targets or one port name; without either the request ends in 134.
    if (bAllTarget) return b.display_targets_by_number(device != nullptr ? device->DeviceNumber : 0, 0);
    if (bSearchByTargetWWPN) return b.display_specific_target(device, targetWWPortName, 1, 0);
    return 134;
  }
  // Placed after the reading branch, so a virtual port may show link speeds but not change them.
  if (const int rc = refuse_virtual_port(device)) return rc;
  return bAllTarget ? b.set_speed_all_targets(device) : b.set_speed_selected_targets(device);
}

int udev_names(const BindingRoutines& b) {
  SDMDevice* device = nullptr;
  if (const int rc = lookup_adapter(&device)) return rc;
  // The codes come from the -pl parser: 0 lists every name, 1 shows chosen ones, 2 sets and 3
  // deletes.
  switch (g_CmdOperation) {
    case 0: return b.display_udev_names(device);
    case 1: return b.display_udev_name(device, 0, 0);
    case 2: return b.set_udev_names(device);
    case 3: return b.delete_udev_name(device, UdevName);
    default: return refuse_platform();
  }
}

}  // namespace

int dispatch_binding(int order) {
  const BindingRoutines& b = binding_routines();
  // order indexes kRequests without a range check, so the caller must pass a valid position. The
  // comparisons below are between addresses: they tell which flag the entry points to, not whether
  // it is set.
  const int* flag = kRequests[order].flag;
  if (flag == &bPersistentBinding) return persistent_binding(b);
  if (flag == &bSelectiveLUN) return selective_luns(b);
  if (flag == &bBootDeviceSelection) return boot_devices(b);
  if (flag == &bGetFeatures) return driver_settings(b, false);
  if (flag == &bSetFeatures) return driver_settings(b, true);
  if (flag == &bAdapterLED) return adapter_led(b);
  if (flag == &bTargetBeacon) return target_beacon(b);
  // The first argument after the table picks the port alias over the adapter alias, and the second
  // picks setting over display.
  if (flag == &bGetHBAAlias) return alias(b, false, false);
  if (flag == &bSetHBAAlias) return alias(b, false, true);
  if (flag == &bGetHBAPortAlias) return alias(b, true, false);
  if (flag == &bSetHBAPortAlias) return alias(b, true, true);
  if (flag == &bGetTargetLinkSpeed) return link_speed(b, false);
  if (flag == &bSetTargetLinkSpeed) return link_speed(b, true);
  if (flag == &bUdevDeviceName) return udev_names(b);
  // Reached when the entry's flag belongs to none of the handlers above, for example after a
  // request was added to kRequests but not here.
  return unserved_operation(false);
}

}  // namespace zvcli
