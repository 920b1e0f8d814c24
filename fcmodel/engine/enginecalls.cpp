#include "fcmodel/engine/enginecalls.h"

#include "diag/monitor/hbastats.h"
#include "diag/monitor/linkstatus.h"
#include "diag/monitor/temperature.h"
#include "diag/params/exclusion.h"

namespace zvengine {
namespace {

// TODO(pending): the persistent binding and target beacon lists.
void no_binding_list() {}
// TODO(pending): the driver feature set and get result lists.
void no_feature_list() {}
// TODO(pending): the user's virtual-port options, virtual SANs and option-ROM
// requests.
void no_user_request() {}

// TODO(pending): the targets pass of the targets and LUNs subsystem.
int initialize_targets() { return -1; }
// TODO(pending): the port's MAC address from the targets and LUNs subsystem.
int device_mac_address(SDMDevice*, std::uint8_t*) { return -1; }
// TODO(pending): the virtual-port lookups of the virtual-port subsystem.
SDMDevice* find_vmware_virtual_port(SDMDevice*, const char*, int) { return nullptr; }
// TODO(pending): the virtual-port limits and QoS of the virtual-port subsystem.
void set_max_vports_by_driver(SDMDevice*, const char*) {}
int max_vports_with_qos(SDMDevice*) { return 15; }
int qos_type_inconsistent(SDMDevice*) { return 0; }
void adjust_vports_qos(SDMDevice*) {}
// TODO(pending): the virtual SANs of the virtual-port subsystem.
int create_user_vsans() { return -1; }
// TODO(pending): the fabric-scanning option of the virtual-port subsystem.
int read_fabric_scanning_option() { return -1; }
// TODO(pending): the command line's family switches; off until it is built.
int switch_off() { return 0; }

constexpr EngineCalls kBuiltIn = {
    .delete_disable_diag_list = DeleteAllDeviceFromDisableDiagList,
    .free_persistent_device_list = no_binding_list,
    .free_set_feature_results = no_feature_list,
    .free_get_feature_results = no_feature_list,
    .free_beacon_targets = no_binding_list,
    .free_hba_statistics = FreeHBAStatisticList,
    .delete_link_status_list = DeleteAllDevicesInLinkStatusList,
    .free_diag_loopback_list = FreeDiagLoopBackList,
    .free_diag_rw_buffer_list = FreeDiagRWBufferList,
    .free_board_temp_list = FreeHBABoardTempList,
    .free_user_vport_options = no_user_request,
    .free_user_vsans = no_user_request,
    .free_user_option_rom_requests = no_user_request,
    .initialize_targets = initialize_targets,
    .device_mac_address = device_mac_address,
    .find_vmware_virtual_port = find_vmware_virtual_port,
    .set_max_vports_by_driver = set_max_vports_by_driver,
    .max_vports_with_qos = max_vports_with_qos,
    .qos_type_inconsistent = qos_type_inconsistent,
    .adjust_vports_qos = adjust_vports_qos,
    .create_user_vsans = create_user_vsans,
    .read_fabric_scanning_option = read_fabric_scanning_option,
    .birch_enabled = switch_off,
    .k7x_enabled = switch_off,
};

EngineCalls g_calls = kBuiltIn;

}  // namespace

const EngineCalls& engine_calls() { return g_calls; }

EngineCalls set_engine_calls(const EngineCalls* calls) {
  const EngineCalls previous = g_calls;
  g_calls = calls != nullptr ? *calls : kBuiltIn;
  return previous;
}

}  // namespace zvengine
