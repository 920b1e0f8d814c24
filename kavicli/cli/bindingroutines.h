#pragma once
// The routines the binding family's dispatch reaches in other subsystems
// (target binding, selective LUNs, boot devices, driver settings, beacons,
// aliases, target link speeds and persistent LUN names), through one table
// as the engine routines are: the built-in table holds the real routines;
// tests install recorders.
#include <cstdint>

struct SDMDevice;

namespace zvcli {

struct BindingRoutines {
  // ---- failover configuration: 1 a failover driver, 0 none, else unreadable
  int (*detect_failover_config)();
  // The driver's binding mode: its status; *port_name set when it tells.
  int (*is_bind_by_port_name)(SDMDevice* device, int* port_name);

  // ---- persistent target binding (null device: every adapter)
  int (*display_target_binding)(SDMDevice* device);
  int (*unbind_all_targets_all)(int save);
  int (*unbind_all_targets)(SDMDevice* device, int save);
  int (*unbind_single_target)(SDMDevice* device, const std::uint8_t* node);
  int (*auto_bind_all)();
  int (*auto_bind)(SDMDevice* device);
  // Checks the parsed entries against the discovered targets: 0, 8, 111,
  // 112, 116 or another failure.
  int (*update_binding_entries)(SDMDevice* device, int port_name);
  int (*save_target_data)(SDMDevice* device, int save);

  // ---- selective LUNs
  int (*lun_data_all)(SDMDevice* device);
  int (*lun_data_one)(SDMDevice* device, const std::uint8_t* node, const std::uint8_t* port, std::uint16_t lun);
  int (*save_lun_list)(SDMDevice* device);
  int (*save_lun_target)(SDMDevice* device, const std::uint8_t* node, const std::uint8_t* port, int select);
  int (*save_lun_all)(SDMDevice* device, int select);

  // ---- boot devices
  int (*set_boot_devices)(SDMDevice* device);
  int (*clear_boot_devices)(SDMDevice* device);
  int (*set_auto_boot_devices)(SDMDevice* device);
  int (*view_all_boot_devices)();
  int (*view_boot_devices)(SDMDevice* device);
  int (*set_selectable_boot)(SDMDevice* device);

  // ---- driver settings
  int (*get_feature_list)(SDMDevice* device);
  int (*set_feature_list)(SDMDevice* device);
  // The port's current value of a feature bit (PO 1, PN 2, BW 4, BP 8), or
  // -1 when the driver's settings cannot be read.
  int (*get_feature_config)(SDMDevice* device, int feature);
  // The value the command line asked for a feature name, or -1.
  int (*requested_feature)(const char* name);
  // Loads the persistent device list and answers its count.
  int (*load_persistent_devices)();
  void (*free_persistent_devices)();

  // ---- port LED and target beacon
  int (*display_beacon)(SDMDevice* device);
  int (*set_beacon)(SDMDevice* device);
  int (*update_target_beacon_flag)(SDMDevice* device);
  int (*start_target_beacon)(SDMDevice* device);

  // ---- aliases (0 adapter alias, 1 port alias)
  int (*display_alias)(SDMDevice* device, int port_alias);
  int (*update_alias)(SDMDevice* device, const char* alias, int port_alias);

  // ---- target link speeds
  int (*is_k7x)(const SDMDevice* device);
  int (*is_cedar)(const SDMDevice* device);
  int (*display_all_target_info)(int view);
  int (*display_targets_by_number)(int instance, int view);
  int (*display_specific_target)(SDMDevice* device, const std::uint8_t* wwpn, int key_is_wwpn, int view);
  int (*set_speed_all_targets_all)();
  int (*set_speed_all_targets)(SDMDevice* device);
  int (*set_speed_selected_targets)(SDMDevice* device);

  // ---- persistent LUN names
  int (*display_udev_names)(SDMDevice* device);
  int (*display_udev_name)(SDMDevice* device, int target, int lun);
  int (*set_udev_names)(SDMDevice* device);
  int (*delete_udev_name)(SDMDevice* device, const char* name);
};

const BindingRoutines& binding_routines();
// Installs a table (null puts the built-in one back); returns the previous.
BindingRoutines set_binding_routines(const BindingRoutines* routines);

// Dispatch of the binding family's requests.
int dispatch_binding(int order);

}  // namespace zvcli
