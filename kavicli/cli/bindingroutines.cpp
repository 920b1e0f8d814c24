/*
 * Connects the binding commands to the functions that do their work, through a table of function
 * pointers. Callers get the active table from binding_routines() and call through its slots, while
 * set_binding_routines() puts another table in place and hands back the one it replaced. The
 * built-in table is constant and the active one starts as a copy of it, so the real functions can
 * be restored at any time. The active table is shared by the whole process and swapped without a
 * lock, so a swap must not overlap with calls through it.
 */
#include "cli/bindingroutines.h"

#include "core/utils_adapter.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/list/adapterstatus.h"
#include "fcmodel/list/modelpred.h"
#include "settings/adapterbeacon.h"
#include "settings/bootdevice.h"
#include "settings/driverparameters.h"
#include "settings/iidma.h"
#include "targets/beacon.h"
#include "targets/binding.h"
#include "targets/bindlists.h"
#include "targets/selectlun.h"
#include "targets/targetids.h"
#include "targets/targetinfo.h"
#include "targets/udevnames.h"

namespace zvcli {
namespace {

// Gives isBindByPortName the int result its slot's pointer type demands; port_name is handed on
// untouched.
int bind_by_port_name(SDMDevice* device, int* port_name) {
  return static_cast<int>(isBindByPortName(device, port_name));
}

const BindingRoutines kBuiltIn = {
    .detect_failover_config = DetectFailOverConfigBySBMAllHBAs,
    .is_bind_by_port_name = bind_by_port_name,
    .display_target_binding = DisplayTargetPersistBinding,
    .unbind_all_targets_all = UnbindAllTargetsAllHBAs,
    .unbind_all_targets = UnbindAllTargetsSpecificHBA,
    .unbind_single_target = UnbindSingleTarget,
    .auto_bind_all = AutoConfigureTargetPersistentBindingAllHBAs,
    .auto_bind = AutoConfigureTargetPersistentBinding,
    .update_binding_entries = updateBindingEntriesFromCmdLine,
    .save_target_data = saveTargetData,
    .lun_data_all = retrieveLunDataAll,
    .lun_data_one = retrieveLunDataSpecificTargetSpecificLun,
    .save_lun_list = saveLunDataSpecificTargetSpecificLun,
    .save_lun_target = saveLunDataSpecificTarget,
    .save_lun_all = saveLunDataAll,
    .set_boot_devices = SetAdapterBootDevices,
    .clear_boot_devices = ClearBootDevices,
    .set_auto_boot_devices = SetAutoBootDevices,
    .view_all_boot_devices = ViewAllAdaptersAllBootDevices,
    .view_boot_devices = ViewSingleAdapterBootDevices,
    .set_selectable_boot = SetSelectableBootOption,
    .get_feature_list = GetHBAFeatureList,
    .set_feature_list = SetHBAFeatureList,
    .get_feature_config =
        [](SDMDevice* d, int feature) {
          // Settings the driver would not give are no "off": a switch decided
          // on them would drop every binding for nothing.
          int value = 0;
          // The status decides, not the value: status 0 with value 0 answers 0 (off), while a
          // nonzero status answers -1 whatever value holds.
          return zvsettings::driver_feature_value(d, static_cast<std::uint32_t>(feature), &value) == 0 ? value : -1;
        },
    .requested_feature = RetrieveSpecificUserFeatureConfigData,
    .load_persistent_devices =
        [] {
          // The load has to come before the count, which is the only thing the caller gets back.
          GetPersistentDeviceList();
          return PersistentDeviceListCount();
        },
    .free_persistent_devices = FreePersistentDeviceList,
    .display_beacon = DisplayBeaconStatusOfSingleHBA,
    .set_beacon = SetAdapterBeacon,
    .update_target_beacon_flag = UpdateTargetBeaconControlFlag,
    .start_target_beacon = zvtargets::run_target_beacon,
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

// Defined after kBuiltIn because it copies it, and objects in one source file are initialized in
// order of definition.
BindingRoutines g_routines = kBuiltIn;

}  // namespace

const BindingRoutines& binding_routines() { return g_routines; }

// The old table is copied before the overwrite and returned by value, so a caller can later pass
// its address back to restore it. The new table replaces the old one whole, without merging: a
// slot left null in *routines is null afterwards, not the built-in routine.
BindingRoutines set_binding_routines(const BindingRoutines* routines) {
  const BindingRoutines previous = g_routines;
  g_routines = routines != nullptr ? *routines : kBuiltIn;
  return previous;
}

}  // namespace zvcli
