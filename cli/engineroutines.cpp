#include "cli/engineroutines.h"

#include "cli/pending_engine.h"
#include "cli/startup.h"
#include "core/core.h"
#include "core/fabrictopo.h"
#include "core/ossimpl.h"
#include "core/pending_cli.h"
#include "core/utils_adapter.h"
#include "fcmodel/devicedbinit.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/engine/drivertests.h"
#include "fcmodel/engine/enginecalls.h"
#include "fcmodel/engine/hostinfo.h"
#include "fcmodel/engine/poller.h"
#include "fcmodel/list/adapterlist.h"
#include "fcmodel/list/modelpred.h"

namespace zvcli {
namespace {

void free_beacon_targets() { zvengine::engine_calls().free_beacon_targets(); }
void free_disable_diag_list() { zvengine::engine_calls().delete_disable_diag_list(); }
void free_option_rom_requests() { zvengine::engine_calls().free_user_option_rom_requests(); }

const EngineRoutines kBuiltIn = {
    .oss_initialize = OSSInitialize,
    .core_initialize = CoreInitialize,
    .core_initialize_devices = CoreInitializeDevices,
    .oss_post_initialize_devices = OSSPostInitializeDevices,
    .oss_update_core_devices = OSSUpdateCoreDevices,
    .get_host_system_type = getHostSystemType,
    .is_host_system_type = isHostSystemType,
    .get_fabric_scanning_option = pending::fabric_scanning_option,
    .build_devices = BuildTCLIDevices,
    .core_initialize_targets = pending::initialize_targets,
    .oss_init_core_polling_loop = OSSInitCorePollingLoop,
    .oss_stop_core_polling_loop = OSSStopCorePollingLoop,
    .core_uninitialize = CoreUninitialize,
    .oss_uninitialize = OSSUninitialize,
    .free_device_list = FreeMyDeviceList,
    .start_aen_events = startGetAenEvents,
    .get_terminfo = get_terminfo,
    .restore_terminfo = restore_terminfo,
    .diag_state = pending::diag_state,
    .request_diag_stop = pending::request_diag_stop,
    .join_worker = join_engine_worker,
    .init_param_table = pending::init_param_table,
    .init_user_diag_table = pending::init_user_diag_table,
    .init_feature_table = pending::init_feature_table,
    .init_user_config_table = pending::init_user_config_table,
    .init_alder_param_table = pending::init_alder_param_table,
    .init_adapter_list = InitAdapterList,
    .free_target_items = pending::free_target_items,
    .free_lun_items = pending::free_lun_items,
    .free_boot_devices = pending::free_boot_devices,
    .free_beacon_targets = free_beacon_targets,
    .free_udev_items = pending::free_udev_items,
    .free_disable_diag_list = free_disable_diag_list,
    .free_feature_lists = pending::free_feature_lists,
    .free_option_rom_requests = free_option_rom_requests,
    .process_help = pending::process_help,
    .display_usage = pending::display_usage,
    .display_version = pending::display_version,
    .interactive = pending::interactive,
    .show_host_info = ShowHostInfo,
    .display_devices = pending::display_devices,
    .find_by_wwpn = FindDeviceInDeviceListByDeviceWWPN,
    .find_by_number = FindDeviceInDeviceListByDeviceNumber,
    .is_virtual_port = isVirtualPortHBA,
    .is_sun_hba = isSUNHBA,
    .detect_sysfs_driver = DetectLinuxSysFSDriver,
    .detect_ioctl_module_driver = DetectLinuxIOCTLModuleDriver,
    .detect_vmware_driver = DetectLinuxVmWareDriver,
    .menu_dynamic_init = pending::menu_dynamic_init,
    .menu_top_level_display = pending::menu_top_level_display,
    .menu_free_contents = pending::menu_free_contents,
};

EngineRoutines g_routines = kBuiltIn;

}  // namespace

const EngineRoutines& engine_routines() { return g_routines; }
const EngineRoutines& builtin_engine_routines() { return kBuiltIn; }

EngineRoutines set_engine_routines(const EngineRoutines* routines) {
  const EngineRoutines previous = g_routines;
  g_routines = routines != nullptr ? *routines : kBuiltIn;
  return previous;
}

}  // namespace zvcli
