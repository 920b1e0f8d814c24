#pragma once
// The routines of the other subsystems that the command line's entry,
// start-up, parser and dispatcher call, through one table: the built-in one
// holds the real routines, and each routine not built yet points at its one
// stand-in (cli/pending_engine.cpp) until its owner fills the row. Tests
// install a table that records the calls.
struct SDMDevice;

namespace zvcli {

struct EngineRoutines {
  // ---- start-up and shut-down of the device layer
  int (*oss_initialize)(int argc, char** argv);
  int (*core_initialize)();
  int (*core_initialize_devices)();
  int (*oss_post_initialize_devices)();
  int (*oss_update_core_devices)();
  int (*get_host_system_type)();
  int (*is_host_system_type)(const char* word);
  int (*get_fabric_scanning_option)();
  int (*build_devices)();
  int (*core_initialize_targets)();
  int (*oss_init_core_polling_loop)();
  int (*oss_stop_core_polling_loop)();
  int (*core_uninitialize)();
  int (*oss_uninitialize)();
  void (*free_device_list)(int freeUserVportOptions);
  int (*start_aen_events)();

  // ---- terminal attributes of standard input; 0 on success
  int (*get_terminfo)();
  int (*restore_terminfo)();

  // ---- the diagnostics worker: its state (0 idle, 2 running, 1 stop
  // requested, 3 ended) and the stop request, which must be safe to call
  // from a signal handler; the join of the engine's worker thread.
  int (*diag_state)();
  void (*request_diag_stop)();
  int (*join_worker)();

  // ---- the parameter tables reset with the request state
  void (*init_param_table)();
  void (*init_user_diag_table)(int kind);
  void (*init_feature_table)();
  void (*init_user_config_table)();
  void (*init_alder_param_table)();
  void (*init_adapter_list)();

  // ---- the lists the parser builds
  void (*free_target_items)();
  void (*free_lun_items)();
  void (*free_boot_devices)();
  void (*free_beacon_targets)();
  void (*free_udev_items)();
  void (*free_disable_diag_list)();
  void (*free_feature_lists)();
  void (*free_option_rom_requests)();

  // ---- help, version, shell and host information
  int (*process_help)();
  int (*display_usage)();
  int (*display_version)();
  int (*interactive)();
  void (*show_host_info)();
  int (*display_devices)();

  // ---- adapter ports
  SDMDevice* (*find_by_wwpn)(const unsigned char* wwpn);
  SDMDevice* (*find_by_number)(int number);
  int (*is_virtual_port)(const SDMDevice* device);
  int (*is_sun_hba)(const SDMDevice* device);
  int (*detect_sysfs_driver)();
  int (*detect_ioctl_module_driver)();
  int (*detect_vmware_driver)();

  // ---- the menu engine
  int (*menu_dynamic_init)(const char* title, int entries);
  int (*menu_top_level_display)();
  void (*menu_free_contents)();
};

// The table in use.
const EngineRoutines& engine_routines();
// The table of the real routines and stand-ins.
const EngineRoutines& builtin_engine_routines();
// Installs a table (null puts the built-in one back); returns the previous.
EngineRoutines set_engine_routines(const EngineRoutines* routines);

}  // namespace zvcli
