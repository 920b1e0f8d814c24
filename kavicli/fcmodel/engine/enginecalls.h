#pragma once
// What the engine device list and the unified API's Fibre Channel layer call
// in other subsystems: the side lists it frees, the targets pass after a
// rebuild, the virtual-port, QoS and virtual SAN services, the command line's
// family switches and the engine routines of the layer's port operations.
// Each call goes through one table so that a test can put its own in place.
// The port-name check and the virtual-port lookup by id are the adapter-port
// list's (fcmodel/list/services.h).
#include <atomic>
#include <cstdint>

#include "sdmapi.h"

struct SDMDevice;
struct ZUAPI_HBAParameters;
struct ZUAPI_BoardThermalTemp;
struct ZUAPI_ReadWriteBufferTestResult;
struct ZUAPI_LinkStat;

namespace zvengine {

struct EngineCalls {
  // The side lists of the diagnostics, binding, feature and virtual-port
  // code, in the order FreeMyDeviceList frees them.
  void (*delete_disable_diag_list)();
  void (*free_persistent_device_list)();
  void (*free_set_feature_results)();
  void (*free_get_feature_results)();
  void (*free_beacon_targets)();
  void (*free_hba_statistics)();
  void (*delete_link_status_list)();
  void (*free_diag_loopback_list)();
  void (*free_diag_rw_buffer_list)();
  void (*free_board_temp_list)();
  void (*free_user_vport_options)();
  void (*free_user_vsans)();
  void (*free_user_option_rom_requests)();

  // Copies each LUN's discovered flag into its new flag after a rebuild.
  int (*initialize_targets)();
  // 0 and six bytes, or a failure status.
  int (*device_mac_address)(SDMDevice* device, std::uint8_t* mac);
  // The device-database virtual port number n of a physical port under the
  // VMware driver; null when none.
  SDMDevice* (*find_vmware_virtual_port)(SDMDevice* physical, const char* serial, int n);
  void (*set_max_vports_by_driver)(SDMDevice* device, const char* driverVersion);
  int (*max_vports_with_qos)(SDMDevice* device);
  int (*qos_type_inconsistent)(SDMDevice* physical);
  void (*adjust_vports_qos)(SDMDevice* port);
  int (*create_user_vsans)();
  // Re-reads the user's fabric-scanning option.
  int (*read_fabric_scanning_option)();
  // The command line's switches that enable the Birch and K7X families.
  int (*birch_enabled)();
  int (*k7x_enabled)();

  // The engine routines the unified API's Fibre Channel layer calls on a
  // port: 0 or the routine's own status (8 no device, 286 virtual port).
  // Flash regions and NVRAM files.
  int (*update_adapter_nvram_from_file)(SDMDevice* device, const char* file);
  int (*update_adapter_firmware_table_from_file)(SDMDevice* device, const char* file);
  int (*update_adapter_serdes_region_from_file)(SDMDevice* device, const char* file);
  int (*update_adapter_mpi_cfg_from_dat_file)(SDMDevice* device, const char* file);
  int (*save_adapter_serdes_region_to_file)(SDMDevice* device, const char* file);
  int (*save_adapter_firmware_table_to_file)(SDMDevice* device, const char* file);
  int (*save_adapter_mpi_cfg_to_dat_file)(SDMDevice* device, const char* file);
  int (*save_single_adapter_nvram_to_file)(SDMDevice* device, const char* file);
  // HBA parameters and boot devices; selector 0 the initial NVRAM image, 1
  // the current one. The parameter read ignores its third argument.
  int (*get_hba_params_info)(SDMDevice* device, ZUAPI_HBAParameters* params, void* unused, int selector);
  int (*get_boot_device_info)(SDMDevice* device, ZUAPI_HBAParameters* params, int selector);
  int (*load_hba_parameters_from_template_file)(SDMDevice* device, int templateSelector);
  int (*update_hba_parameters)(SDMDevice* device, ZUAPI_HBAParameters* params);
  int (*set_boot_device_info)(SDMDevice* device, ZUAPI_HBAParameters* params);
  int (*post_verify_hba_parameter)(SDMDevice* device);
  int (*restore_default_nvram)(SDMDevice* device);
  // Every adapter's NVRAM from one template, while bUpdateGlobalNVRAM is set.
  int (*do_global_nvram_update_all)(const char* templatePath);
  // Statistics and link counters; the statistics read refreshes the
  // device's DeviceStatistics (its sample answer is not used).
  void* (*get_hba_statistics)(SDMDevice* device);
  int (*reset_link_status_counters)(SDMDevice* device);
  // The diagnostics' result lists: the read/write buffer list's free also
  // forgets it as the engine's current list.
  void (*free_rw_buffer_test_result_list)(ZUAPI_ReadWriteBufferTestResult* list);
  void (*free_link_status_result_list)(ZUAPI_LinkStat* list);
  // The diagnostics' state word: 1 stop asked, 2 running, 3 ended. Other
  // threads write it, so it is atomic.
  std::atomic<int>& (*diag_state)();
  // Option-ROM update of one port: the request for a region ("all" for
  // every one), then the update, adding the updated ports to *count; 0, 201
  // success with a reboot needed, 522 the image's components failed.
  int (*add_user_option_rom_request)(const char* region, const char* file);
  int (*update_option_rom_single_hba)(SDMDevice* device, const char* file, std::uint16_t* count, int allPorts,
                                      int disableReset);
  // The firmware preload tables: read from the adapter, then the parsed
  // version (null when none), released after use.
  int (*get_fw_preload_version_from_adapter)(SDMDevice* device);
  const std::uint8_t* (*get_fw_preload_version)();  // major, minor, sub-minor
  void (*free_fw_preload_version)();
  // Beacon values: 0x1ED0017 on, 0x1ED00FF off, 0x1ED0000 no change.
  int (*update_adapter_beacon)(SDMDevice* device, std::uint32_t value);
  int (*get_adapter_beacon_status)(SDMDevice* device, std::uint32_t* value);
  int (*get_adapter_asic_board_temperature)(SDMDevice* device, ZUAPI_BoardThermalTemp* temperature);
  int (*get_adapter_edc_settings)(SDMDevice* device, void* settings);
  // 1 when the port's NVRAM boots from SAN, else 0.
  int (*is_configure_to_boot_from_san)(SDMDevice* device, int unused);
};

// The table in use.
const EngineCalls& engine_calls();
// Installs a table (null puts the built-in one back); returns the previous.
EngineCalls set_engine_calls(const EngineCalls* calls);

}  // namespace zvengine
