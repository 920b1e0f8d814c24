/*
 * Holds a replaceable table through which the command line drives the engine: start-up and
 * shutdown, the polling loop, device lookup, the reports on adapters, targets and LUNs, the NVRAM
 * and flash operations, and the menus. Most reports come in variants that pick the adapter by port
 * name or by device number, and the target by port name or port id, each with an entry of its own.
 * Callers reach the engine through the active table, which can be swapped whole, while the
 * built-in table stays readable beside it.
 */
#include "cli/engineroutines.h"

#include "cli/pending_engine.h"
#include "cli/request.h"
#include "cli/startup.h"
#include "cli/usage.h"
#include "diag/diagstate.h"
#include "targets/geninfo.h"
#include "targets/hbaparams.h"
#include "targets/luninfo.h"
#include "targets/targetinfo.h"
#include "core/core.h"
#include "core/fabrictopo.h"
#include "core/ossimpl.h"
#include "core/pending_cli.h"
#include "core/utils_adapter.h"
#include "fcmodel/devicedbinit.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/engine/drivertests.h"
#include "fcmodel/engine/enginecalls.h"
#include "menus/buildmenu.h"
#include "fcmodel/engine/maintenance.h"
#include "fcmodel/engine/hostinfo.h"
#include "fcmodel/engine/poller.h"
#include "fcmodel/list/adapterlist.h"
#include "fcmodel/list/modelpred.h"

namespace zvcli {
namespace {

// Asks engine_calls() at the moment of the call, not when the table is built, so the entry follows
// whatever that function returns by then. The two functions below work the same way.
void free_beacon_targets() { zvengine::engine_calls().free_beacon_targets(); }
// The engine's name for this operation says delete where the table's entry says free; both mean
// the same call.
void free_disable_diag_list() { zvengine::engine_calls().delete_disable_diag_list(); }
void free_option_rom_requests() { zvengine::engine_calls().free_user_option_rom_requests(); }

// Entries must keep the struct's declaration order, so a new one goes in at its matching place.
// The two diagnostics lambdas share g_DiagState between threads: the release store in
// request_diag_stop pairs with the load in diag_state, so a thread that reads kDiagStop from that
// store also sees what was written before it. Weakening either side would lose that ordering.
// Lambdas that capture nothing are used where a call needs a conversion or a value has to be read
// afresh on each call.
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
    .core_initialize_targets = CoreInitializeTargets,
    .oss_init_core_polling_loop = OSSInitCorePollingLoop,
    .oss_stop_core_polling_loop = OSSStopCorePollingLoop,
    .core_uninitialize = CoreUninitialize,
    .oss_uninitialize = OSSUninitialize,
    .free_device_list = FreeMyDeviceList,
    .start_aen_events = startGetAenEvents,
    .get_terminfo = get_terminfo,
    .restore_terminfo = restore_terminfo,
    .diag_state = [] { return g_DiagState.load(); },
    // A lock-free store: this runs in the termination handler.
    .request_diag_stop = [] { g_DiagState.store(kDiagStop, std::memory_order_release); },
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
    .process_help = ProcessHelpArg,
    .display_usage = DisplayUsage,
    .display_version = pending::display_version,
    .interactive = pending::interactive,
    .show_host_info = ShowHostInfo,
    .display_devices = DisplayZelvorDevices,
    .find_by_wwpn = FindDeviceInDeviceListByDeviceWWPN,
    .find_by_number = FindDeviceInDeviceListByDeviceNumber,
    .is_virtual_port = isVirtualPortHBA,
    .is_sun_hba = isSUNHBA,
    .detect_sysfs_driver = DetectLinuxSysFSDriver,
    .detect_ioctl_module_driver = DetectLinuxIOCTLModuleDriver,
    .detect_vmware_driver = DetectLinuxVmWareDriver,
    .add_target_item = pending::add_target_item,
    .add_lun_item = pending::add_lun_item,
    .add_boot_device = pending::add_boot_device,
    .add_beacon_target = pending::add_beacon_target,
    .find_beacon_target = pending::find_beacon_target,
    .create_udev_item = pending::create_udev_item,
    .display_all_params = DisplayAllHBAParamsInfo,
    .display_params_by_wwpn = DisplayHBAParamsInfoByDevWWPN,
    .display_params_by_number = DisplayHBAParamsInfoByDevNum,
    .display_all_general = DisplayAllHBAGeneralInfo,
    .display_general_by_wwpn = DisplayHBAGeneralInfoByDevWWPN,
    .display_general_by_number = DisplayHBAGeneralInfoByDevNum,
    .xml_all_vpd = pending::no_port,
    .text_all_vpd = pending::no_port,
    .xml_port_vpd = pending::port_report,
    .text_port_vpd = pending::port,
    .xml_all_pci_function = pending::no_port,
    .text_all_pci_function = DisplayAllAdaptersPCIFunction,
    .xml_port_pci_function = pending::port_report,
    .text_port_pci_function = DisplayAdapterPCIFunctionNumber,
    .display_all_targets = DisplayAllHBATargetInfo,
    .target_by_wwpn_and_target_wwpn = DisplaySingleTargetInformationByDevWWPNAndTargetWWPN,
    .target_by_wwpn_and_port_id = DisplaySingleTargetInformationByDevWWPNAndTargetPortID,
    .targets_by_wwpn = DisplayHBATargetInfoByDevWWPN,
    .target_by_number_and_target_wwpn = DisplaySingleTargetInformationByDevNumAndTargetWWPN,
    .target_by_number_and_port_id = DisplaySingleTargetInformationByDevNumAndTargetPortID,
    .targets_by_number = DisplayHBATargetInfoByDevNum,
    .display_all_information = pending::no_port,
    .all_information_by_wwpn = pending::by_wwpn,
    .all_information_by_number = pending::by_number,
    .luns_by_wwpn = DisplaySingleHBAAllLunsByWWPN,
    .luns_by_number = DisplaySingleHBAAllLunsByDevNum,
    .target_luns_by_wwpn_and_port_id = DisplaySingleHBASingleTargetAllLunsByWWPNAndTargetPortID,
    .target_luns_by_number_and_port_id = DisplaySingleHBASingleTargetAllLunsByDevNumAndTargetPortID,
    .target_luns_by_wwpn_and_target_wwpn = DisplaySingleHBASingleTargetAllLunsByWWPNAndTargetWWPN,
    .target_luns_by_number_and_target_wwpn = DisplaySingleHBASingleTargetAllLunsByDevNumAndTargetWWPN,
    .lun_by_wwpn_and_port_id = [](const unsigned char* w, const unsigned char* id, short lun) {
      // The LUN travels as a signed short, and the cast restores the unsigned number: 40000 is
      // held as -25536 in the short and becomes 40000 again here. Without the cast to 16 bits, a
      // wider unsigned parameter would receive a huge number for the upper half of the range. The
      // adapter's name comes first, then the target's port id; both are plain byte pointers, so
      // the compiler would not notice an exchange.
      return DisplaySingleHBASingleTargetSingleLunsByDevWWPNAndTargetPortID(w, id, static_cast<std::uint16_t>(lun));
    },
    .lun_by_number_and_port_id = [](int n, const unsigned char* id, short lun) {
      // The device number stays a plain int, since only the LUN needs its sign removed. The bytes
      // behind id are a Fibre Channel port id, three bytes long, not an eight-byte port name.
      return DisplaySingleHBASingleTargetSingleLunsByDevNumAndTargetPortID(n, id, static_cast<std::uint16_t>(lun));
    },
    .lun_by_wwpn_and_target_wwpn = [](const unsigned char* w, const unsigned char* t, short lun) {
      // Both pointers are port names here, the adapter's first and the target's second. Exchanging
      // them would compile and simply look for the wrong pair.
      return DisplaySingleHBASingleTargetSingleLunsByDevWWPNAndTargetWWPN(w, t, static_cast<std::uint16_t>(lun));
    },
    .lun_by_number_and_target_wwpn = [](int n, const unsigned char* t, short lun) {
      // Has the same parameter types as the port id variant by number, so only the entry's name
      // tells which kind of bytes t must hold. Wiring it to the wrong function would compile, and
      // a port name lookup given a port id would read past its three bytes.
      return DisplaySingleHBASingleTargetSingleLunsByDevNumAndTargetWWPN(n, t, static_cast<std::uint16_t>(lun));
    },
    .set_all_nvram = pending::all_with,
    .set_nvram = pending::port_with,
    .restore_all_nvram_defaults = pending::no_port,
    .restore_nvram_default = pending::port,
    .load_all_nvram_templates = pending::all_with,
    .load_nvram_template = pending::port_with,
    .raw_nvram_update_all = pending::file,
    .nvram_update_from_file = pending::port_file,
    .global_nvram_update_all = pending::file,
    .global_nvram_update = pending::port_file,
    .save_all_nvram = pending::file,
    .save_nvram = pending::port_file,
    .program_novram = pending::port_with,
    .flash_update_all = pending::flash_update_all,
    .flash_update = pending::flash_update,
    .flash_wizard_all = pending::no_port,
    .flash_wizard = pending::port,
    .save_flash = pending::port_file,
    .is_fcoe_cna = isFCoECNA,
    .oem_type = GetOEMType,
    .menu_dynamic_init = zvmenus::main_menu_init,
    .menu_top_level_display = zvmenus::main_menu_display,
    .menu_free_contents = zvmenus::main_menu_free,
};

// The active table, a separate copy that can change while kBuiltIn stays constant. It has to be
// defined after kBuiltIn, from which it is initialised.
EngineRoutines g_routines = kBuiltIn;

}  // namespace

// Returns a reference to the active table, not a snapshot, so an entry looked up through it after
// a swap is the new one.
const EngineRoutines& engine_routines() { return g_routines; }
// Unaffected by any replacement. A caller that wants to change only a few entries can copy this
// table, set those entries and pass the copy to set_engine_routines; the others then keep their
// built-in routines.
const EngineRoutines& builtin_engine_routines() { return kBuiltIn; }

// Replaces every entry at once, so a table passed in must have all the entries its users will
// call. The assignment is a plain copy without a lock, which means no other thread, such as a
// polling or diagnostics worker, may be reading the table meanwhile. Null restores the built-in
// table, and the returned copy lets the caller put back exactly what was active before, even if
// that was itself a replacement.
EngineRoutines set_engine_routines(const EngineRoutines* routines) {
  const EngineRoutines previous = g_routines;
  g_routines = routines != nullptr ? *routines : kBuiltIn;
  return previous;
}

}  // namespace zvcli
