/*
 * Holds a replaceable table of routines for target binding, boot devices, features, beacons,
 * aliases, link speeds and udev names. The built-in table names an engine function directly where
 * the signature fits, goes through a small adapter where it does not, and uses the pending
 * namespace for the rest. Callers fetch the active table and call through its entries, so swapping
 * the table redirects them without any change on their side.
 */
#include "cli/bindingroutines.h"

#include "cli/pending_engine.h"
#include "core/utils_adapter.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/list/adapterstatus.h"
#include "fcmodel/list/modelpred.h"
#include "settings/bootdevice.h"
#include "settings/driverparameters.h"
#include "settings/iidma.h"
#include "targets/beacon.h"
#include "targets/targetinfo.h"
#include "targets/udevnames.h"

namespace zvcli {
namespace {

// Converts the engine's answer to the int that this entry returns; port_name is passed on
// untouched.
int bind_by_port_name(SDMDevice* device, int* port_name) {
  return static_cast<int>(isBindByPortName(device, port_name));
}

// The 0 says only that the call was made. It carries no word on whether the beacon started.
int start_target_beacon(SDMDevice* device) {
  CreateThreadForTargetBeacon(device);
  return 0;
}

// Designated initialisers must follow the order in which the struct declares its members, so a new
// entry has to go in at its matching place. The get_feature_config lambda only converts the
// feature number to the unsigned type the engine takes.
const BindingRoutines kBuiltIn = {
    .detect_failover_config = pending::failover_config,
    .is_bind_by_port_name = bind_by_port_name,
    .display_target_binding = pending::port,
    .unbind_all_targets_all = pending::all_with,
    .unbind_all_targets = pending::port_with,
    .unbind_single_target = pending::port_name,
    .auto_bind_all = pending::no_port,
    .auto_bind = pending::port,
    .update_binding_entries = pending::port_with,
    .save_target_data = pending::port_with,
    .lun_data_all = pending::port,
    .lun_data_one = pending::port_names_lun,
    .save_lun_list = pending::port,
    .save_lun_target = pending::port_names_with,
    .save_lun_all = pending::port_with,
    .set_boot_devices = SetAdapterBootDevices,
    .clear_boot_devices = ClearBootDevices,
    .set_auto_boot_devices = SetAutoBootDevices,
    .view_all_boot_devices = ViewAllAdaptersAllBootDevices,
    .view_boot_devices = ViewSingleAdapterBootDevices,
    .set_selectable_boot = SetSelectableBootOption,
    .get_feature_list = GetHBAFeatureList,
    .set_feature_list = SetHBAFeatureList,
    .get_feature_config = [](SDMDevice* d, int feature) { return GetFeatureConfig(d, static_cast<std::uint32_t>(feature)); },
    .requested_feature = RetrieveSpecificUserFeatureConfigData,
    .load_persistent_devices = pending::persistent_device_count,
    .free_persistent_devices = pending::free_persistent_devices,
    .display_beacon = pending::port,
    .set_beacon = pending::port,
    .update_target_beacon_flag = UpdateTargetBeaconControlFlag,
    .start_target_beacon = start_target_beacon,
    .display_alias = DisplayAdapterAlias,
    .update_alias = UpdateAdapterAlias,
    .is_k7x = isK7XHBA,
    .is_cedar = isCedarHBA,
    .display_all_target_info = DisplayAllHBATargetInfo,
    .display_targets_by_number = DisplayHBATargetInfoByDevNum,
    .display_specific_target = DisplaySpecificTargetInfo,
    .set_speed_all_targets_all = SetFCTargetLinkSpeedAllTargetsAllHBAs,
    .set_speed_all_targets = SetFCTargetLinkSpeedAllTargets,
    .set_speed_selected_targets = SetFCTargetLinkSpeedSelectedTargets,
    .display_udev_names = DisplayLinuxUDevLunNamePerHBA,
    // The ids come from the parsed name list.
    .display_udev_name = [](SDMDevice* d, int, int) { return DisplayUDevPersistentLunName(d); },
    .set_udev_names = SetUDevPersistentLunName,
    .delete_udev_name = DeleteUDevPersistentLunName,
};

// A copy, so replacing it leaves kBuiltIn intact. It must stay below kBuiltIn, because objects in
// one source file are initialised in the order they are defined.
BindingRoutines g_routines = kBuiltIn;

}  // namespace

// Refers to the active table itself: a caller that keeps the reference sees later replacements,
// while one that copies the table does not.
const BindingRoutines& binding_routines() { return g_routines; }

// Copies the given table, so the caller's object need not outlive the call; null brings the
// built-in one back. The returned table can be passed in again to undo the change.
BindingRoutines set_binding_routines(const BindingRoutines* routines) {
  const BindingRoutines previous = g_routines;
  g_routines = routines != nullptr ? *routines : kBuiltIn;
  return previous;
}

}  // namespace zvcli
