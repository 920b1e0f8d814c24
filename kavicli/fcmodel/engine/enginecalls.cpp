#include "fcmodel/engine/enginecalls.h"

#include "cli/request.h"
#include "cnaflash/fwarea/versions.h"
#include "cnaflash/fwtable/fwtable.h"
#include "diag/diagstate.h"
#include "diag/monitor/hbastats.h"
#include "diag/monitor/linkstatus.h"
#include "diag/monitor/temperature.h"
#include "diag/params/exclusion.h"
#include "diag/tests/rwbuffer.h"
#include "fabric/capabilities.h"
#include "fabric/qos_bandwidth.h"
#include "fabric/qos_model.h"
#include "fabric/vfabric.h"
#include "fabric/vport_ops.h"
#include "fabric/vport_options.h"
#include "mfgcfg/mpi/table.h"
#include "optrom/request.h"
#include "settings/adapterbeacon.h"
#include "settings/bootdevice.h"
#include "settings/driverparameters.h"
#include "settings/edc.h"
#include "settings/savenvram.h"
#include "settings/updatenvram.h"
#include "targets/beacon.h"
#include "targets/bindlists.h"
#include "targets/geninfo.h"
#include "targets/hbaparams.h"
#include "targets/targetinfo.h"

namespace zvengine {
namespace {

// The virtual port operations' lookup for the list build.
SDMDevice* find_vmware_virtual_port(SDMDevice* physical, const char* serial, int vPortId) {
  return FindVMwareVirtualPort(physical, serial, vPortId);
}
// The virtual-port options' limit and record.
void set_max_vports_by_driver(SDMDevice* device, const char* version) { SetMaxSupportedVPortsByDriver(device, version); }
// The QoS model's limit and type scan.
int max_vports_with_qos(SDMDevice* device) { return GetDeviceMaxVportsSupportQOS(device); }
int qos_type_inconsistent(SDMDevice* device) { return DetectQoSTypeInconsistenciesPerHBA(device); }
// The QoS arithmetic's bandwidth adjustment at device scan.
void adjust_vports_qos(SDMDevice* device) { AddjustVirtualPortsQoS(device); }
int read_fabric_scanning_option() { return TCLIGetFabricScanningOption(); }
// The command line's family switches.
int birch_enabled() { return bEnableBirch; }
int k7x_enabled() { return bEnableK7X; }

// The unified API's parameter record is the engine's twin.
HBAParameters* twin(ZUAPI_HBAParameters* params) { return reinterpret_cast<HBAParameters*>(params); }
int boot_read(SDMDevice* device, ZUAPI_HBAParameters* params, int selector) {
  return GetBootDeviceInfo(device, twin(params), selector);
}
int params_write(SDMDevice* device, ZUAPI_HBAParameters* params) { return UpdateHBAParameters(device, twin(params)); }
int boot_write(SDMDevice* device, ZUAPI_HBAParameters* params) { return SetBootDeviceInfo(device, twin(params)); }
int edc_settings(SDMDevice* device, void* settings) {
  return GetAdapterEDCSettings(device, static_cast<AdapterEDCSettings*>(settings));
}
int boot_from_san(SDMDevice* device, int) { return IsConfigureToBootFromSAN(device); }
// The adapter's preload table version: major, minor, sub-minor in a row.
const std::uint8_t* preload_version() {
  const FwPreloadVersion* v = GetFwPreloadVersion();
  return v != nullptr ? &v->hbaMajor : nullptr;
}
// The statistics read refreshes the device's counters; its sample is the
// monitor's own.
void* statistics(SDMDevice* device) { return GetHBAStatistics(device); }
// The host frees the engine's current read/write buffer list. Any other
// list it names was already released by the engine when a later test
// started, so freeing it again would free twice.
void rw_results(ZUAPI_ReadWriteBufferTestResult* list) {
  if (list == nullptr || reinterpret_cast<DiagRWBufferTestResult*>(list) != gDiagRWBufferTestResultList) return;
  FreeRWBufferTestResultList(gDiagRWBufferTestResultList);
  gDiagRWBufferTestResultList = nullptr;
}
// The link status list is the host's alone; the unified API's record is the
// engine's twin.
void link_results(ZUAPI_LinkStat* list) { FreeLinkStatusResultList(reinterpret_cast<LinkStatusEntry*>(list)); }
// The board temperature read; the unified API's record is the engine's twin.
int board_temperature(SDMDevice* device, ZUAPI_BoardThermalTemp* temperature) {
  return GetAdapterAsicBoardTemperature(device, reinterpret_cast<BoardThermalTemp*>(temperature));
}
// The diagnostics core's state word.
std::atomic<int>& diag_state() { return g_DiagState; }
// The port's HBA parameters; the unified API's record is the engine's twin.
int params_read(SDMDevice* device, ZUAPI_HBAParameters* params, void* errorFlags, int selector) {
  return GetHBAParamsInfo(device, reinterpret_cast<HBAParameters*>(params),
                          static_cast<HBAParamsStructErrorFlags*>(errorFlags), selector);
}
// The option-ROM subsystem's single-port update.
int option_rom_update(SDMDevice* device, const char* path, std::uint16_t* updated, int allPorts, int disableReset) {
  return updateOptionROMSingleHBA(device, path, updated, allPorts, static_cast<std::uint16_t>(disableReset));
}

constexpr EngineCalls kBuiltIn = {
    .delete_disable_diag_list = DeleteAllDeviceFromDisableDiagList,
    .free_persistent_device_list = FreePersistentDeviceList,
    .free_set_feature_results = FreeSetFeatureResultList,
    .free_get_feature_results = FreeGetFeatureResultList,
    .free_beacon_targets = FreeBeaconTargetList,
    .free_hba_statistics = FreeHBAStatisticList,
    .delete_link_status_list = DeleteAllDevicesInLinkStatusList,
    .free_diag_loopback_list = FreeDiagLoopBackList,
    .free_diag_rw_buffer_list = FreeDiagRWBufferList,
    .free_board_temp_list = FreeHBABoardTempList,
    .free_user_vport_options = FreeUserVportOptions,
    .free_user_vsans = FreeUservSANList,
    .free_user_option_rom_requests = freeUserOptionROMReq,
    .initialize_targets = CoreInitializeTargets,
    .device_mac_address = GetDeviceMacAddress,
    .find_vmware_virtual_port = find_vmware_virtual_port,
    .set_max_vports_by_driver = set_max_vports_by_driver,
    .max_vports_with_qos = max_vports_with_qos,
    .qos_type_inconsistent = qos_type_inconsistent,
    .adjust_vports_qos = adjust_vports_qos,
    .create_user_vsans = CreateUservSANs,
    .read_fabric_scanning_option = read_fabric_scanning_option,
    .birch_enabled = birch_enabled,
    .k7x_enabled = k7x_enabled,
    .update_adapter_nvram_from_file = UpdateAdapterNVRAMFromFile,
    .update_adapter_firmware_table_from_file = UpdateAdapterFirmwareTableFromFile,
    .update_adapter_serdes_region_from_file = UpdateAdapterSerdesRegionFromFile,
    .update_adapter_mpi_cfg_from_dat_file = UpdateAdapterMpiCfgFromDatFile,
    .save_adapter_serdes_region_to_file = SaveAdapterSerdesRegionToFile,
    .save_adapter_firmware_table_to_file = SaveAdapterFirmwareTableToFile,
    .save_adapter_mpi_cfg_to_dat_file = SaveAdapterMpiCfgToDatFile,
    .save_single_adapter_nvram_to_file = SaveSingleAdapterNVRAMToFile,
    .get_hba_params_info = params_read,
    .get_boot_device_info = boot_read,
    .load_hba_parameters_from_template_file = LoadHBAParametersFromTemplateFile,
    .update_hba_parameters = params_write,
    .set_boot_device_info = boot_write,
    .post_verify_hba_parameter = PostVerifyHBAParameter,
    .restore_default_nvram = RestoreDefaultNVRAM,
    .do_global_nvram_update_all = DoGlobalNVRAMUpdateAll,
    .get_hba_statistics = statistics,
    .reset_link_status_counters = ResetLinkStatusCounters,
    .free_rw_buffer_test_result_list = rw_results,
    .free_link_status_result_list = link_results,
    .diag_state = diag_state,
    .add_user_option_rom_request = addUserOptionROMRequest,
    .update_option_rom_single_hba = option_rom_update,
    .get_fw_preload_version_from_adapter = GetFwPreloadVersionFromAdapter,
    .get_fw_preload_version = preload_version,
    .free_fw_preload_version = FreeFwPreloadVersion,
    .update_adapter_beacon = UpdateAdapterBeacon,
    .get_adapter_beacon_status = GetAdapterBeaconStatus,
    .get_adapter_asic_board_temperature = board_temperature,
    .get_adapter_edc_settings = edc_settings,
    .is_configure_to_boot_from_san = boot_from_san,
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
