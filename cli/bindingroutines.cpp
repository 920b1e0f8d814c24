#include "cli/bindingroutines.h"

#include "cli/pending_engine.h"
#include "core/utils_adapter.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/list/adapterstatus.h"
#include "fcmodel/list/modelpred.h"
#include "settings/bootdevice.h"
#include "targets/targetinfo.h"

namespace zvcli {
namespace {

int bind_by_port_name(SDMDevice* device, int* port_name) {
  return static_cast<int>(isBindByPortName(device, port_name));
}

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
    .get_feature_list = pending::port,
    .set_feature_list = pending::port,
    .get_feature_config = pending::port_with,
    .requested_feature = pending::feature_name,
    .load_persistent_devices = pending::persistent_device_count,
    .free_persistent_devices = pending::free_persistent_devices,
    .display_beacon = pending::port,
    .set_beacon = pending::port,
    .update_target_beacon_flag = pending::port,
    .start_target_beacon = pending::port,
    .display_alias = DisplayAdapterAlias,
    .update_alias = UpdateAdapterAlias,
    .is_k7x = isK7XHBA,
    .is_cedar = isCedarHBA,
    .display_all_target_info = DisplayAllHBATargetInfo,
    .display_targets_by_number = DisplayHBATargetInfoByDevNum,
    .display_specific_target = DisplaySpecificTargetInfo,
    .set_speed_all_targets_all = pending::no_port,
    .set_speed_all_targets = pending::port,
    .set_speed_selected_targets = pending::port,
    .display_udev_names = pending::port,
    .display_udev_name = pending::port_two,
    .set_udev_names = pending::port,
    .delete_udev_name = pending::port_file,
};

BindingRoutines g_routines = kBuiltIn;

}  // namespace

const BindingRoutines& binding_routines() { return g_routines; }

BindingRoutines set_binding_routines(const BindingRoutines* routines) {
  const BindingRoutines previous = g_routines;
  g_routines = routines != nullptr ? *routines : kBuiltIn;
  return previous;
}

}  // namespace zvcli
