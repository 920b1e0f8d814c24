#pragma once
// What the engine device list calls in subsystems that come later: the side
// lists it frees, the targets pass after a rebuild, the virtual-port, QoS and
// virtual SAN services and the command line's family switches. Each call
// goes through one table so that its owner (or a test) can put the real one
// in place. The port-name check and the virtual-port lookup by id are the
// adapter-port list's (fcmodel/list/services.h).
#include <cstdint>

#include "sdmapi.h"

struct SDMDevice;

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
};

// The table in use.
const EngineCalls& engine_calls();
// Installs a table (null puts the built-in one back); returns the previous.
EngineCalls set_engine_calls(const EngineCalls* calls);

}  // namespace zvengine
