#pragma once
// The routines of the other subsystems that the command line's entry,
// start-up, parser and dispatcher call, through one table: the built-in one
// holds the real routines (with a one-line adapter where a routine's integer
// widths differ from its row's). Tests install a table that records the
// calls.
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
  // Whether the engine's device list holds any port.
  int (*has_ports)();
  int (*is_virtual_port)(const SDMDevice* device);
  int (*is_sun_hba)(const SDMDevice* device);
  int (*detect_sysfs_driver)();
  int (*detect_ioctl_module_driver)();
  int (*detect_vmware_driver)();

  // ---- the lists the parser fills (targets, LUNs and binding; boot devices)
  int (*add_target_item)(const unsigned char* wwnn, const unsigned char* wwpn, const unsigned char* portId,
                         int targetId, int type);
  int (*add_lun_item)(const unsigned char* wwnn, const unsigned char* wwpn, int lun, int state, int unused);
  int (*add_boot_device)(const unsigned char* wwnn, const unsigned char* wwpn, short target, short lun, int type,
                         int option, int unused);
  int (*add_beacon_target)(SDMDevice* device, const unsigned char* wwpn, const char* word, int index, int unused);
  // Non-null when the target is already in the beacon list.
  const void* (*find_beacon_target)(SDMDevice* device, const unsigned char* wwpn);
  int (*create_udev_item)(short target, short lun, const char* name);

  // ---- reports of adapters, targets and LUNs
  int (*display_all_params)();
  int (*display_params_by_wwpn)(const unsigned char* wwpn);
  int (*display_params_by_number)(int number);
  int (*display_all_general)();
  int (*display_general_by_wwpn)(const unsigned char* wwpn);
  int (*display_general_by_number)(int number);
  int (*xml_all_vpd)();
  int (*text_all_vpd)();
  int (*xml_port_vpd)(SDMDevice* device, int header, int footer);
  int (*text_port_vpd)(SDMDevice* device);
  int (*xml_all_pci_function)();
  int (*text_all_pci_function)();
  int (*xml_port_pci_function)(SDMDevice* device, int header, int footer);
  int (*text_port_pci_function)(SDMDevice* device);
  int (*display_all_targets)(int info);
  int (*target_by_wwpn_and_target_wwpn)(const unsigned char* wwpn, const unsigned char* target);
  int (*target_by_wwpn_and_port_id)(const unsigned char* wwpn, const unsigned char* portId);
  int (*targets_by_wwpn)(const unsigned char* wwpn, int info);
  int (*target_by_number_and_target_wwpn)(int number, const unsigned char* target);
  int (*target_by_number_and_port_id)(int number, const unsigned char* portId);
  int (*targets_by_number)(int number, int info);
  int (*display_all_information)();
  int (*all_information_by_wwpn)(const unsigned char* wwpn);
  int (*all_information_by_number)(int number);
  // LUN reports: every LUN of the port; every LUN of one target (by port id
  // or by WWPN); one LUN of one target.
  int (*luns_by_wwpn)(const unsigned char* wwpn);
  int (*luns_by_number)(int number);
  int (*target_luns_by_wwpn_and_port_id)(const unsigned char* wwpn, const unsigned char* portId);
  int (*target_luns_by_number_and_port_id)(int number, const unsigned char* portId);
  int (*target_luns_by_wwpn_and_target_wwpn)(const unsigned char* wwpn, const unsigned char* target);
  int (*target_luns_by_number_and_target_wwpn)(int number, const unsigned char* target);
  int (*lun_by_wwpn_and_port_id)(const unsigned char* wwpn, const unsigned char* portId, short lun);
  int (*lun_by_number_and_port_id)(int number, const unsigned char* portId, short lun);
  int (*lun_by_wwpn_and_target_wwpn)(const unsigned char* wwpn, const unsigned char* target, short lun);
  int (*lun_by_number_and_target_wwpn)(int number, const unsigned char* target, short lun);

  // ---- NVRAM updates and saves
  int (*set_all_nvram)(int save);
  int (*set_nvram)(SDMDevice* device, int save);
  int (*restore_all_nvram_defaults)();
  int (*restore_nvram_default)(SDMDevice* device);
  int (*load_all_nvram_templates)(int oem);
  int (*load_nvram_template)(SDMDevice* device, int oem);
  int (*raw_nvram_update_all)(const char* file);
  int (*nvram_update_from_file)(SDMDevice* device, const char* file);
  int (*global_nvram_update_all)(const char* file);
  int (*global_nvram_update)(SDMDevice* device, const char* file);
  int (*save_all_nvram)(const char* file);
  int (*save_nvram)(SDMDevice* device, const char* file);
  int (*program_novram)(SDMDevice* device, int option);

  // ---- flash images
  int (*flash_update_all)(const char* file, int mode, int family, int allPorts);
  int (*flash_update)(SDMDevice* device, const char* file, int mode, int family, int allPorts, int a, int b);
  int (*flash_wizard_all)();
  int (*flash_wizard)(SDMDevice* device);
  int (*save_flash)(SDMDevice* device, const char* file);
  int (*is_fcoe_cna)(const SDMDevice* device);
  // The OEM template type the parser recorded.
  int (*oem_type)();

  // ---- the driver settings and NOVRAM options the parameter parsers fill
  // The index 0 to 4 of a driver setting name or alias, or -1.
  int (*validate_feature_name)(const char* word);
  // 0 when the setting takes value, else -1.
  int (*validate_feature_value)(int index, int value);
  int (*add_user_feature_config)(const char* name, int value);
  // 100 when the requested settings contradict each other.
  int (*check_user_feature_config)();
  void (*set_driver_setting_state)(int state);
  // 0, or 60 when no NOVRAM option is named so.
  int (*add_novram_option)(const char* name, int value);
  // 0 accepted, 1 to 5 the refusals of the serial number check.
  int (*validate_serial_number)(char* serial);
  // The OEM template index of a word: 0 to 5, 6 for any other.
  int (*find_oem_type)(const char* word);

  // ---- option-ROM update requests: the request for a region ("all",
  // "boot", "fw", "act", "sp", "region", ...) and a file, checked against
  // the region's size limits: 0, 1 file missing, 30 firmware and 31 boot
  // code of the wrong size, 33 corrupted, 115 no memory, or another code.
  int (*add_option_rom_request)(const char* region, const char* file);
  // The flash region number of the queued request, or -1 when none.
  int (*queued_flash_region)();

  // ---- flash regions, versions and manufacturing (the flash-region family)
  int (*fw_table_update_all)(int kind, const char* file);
  int (*fw_table_update)(SDMDevice* device, const char* file);
  int (*fw_table_save)(SDMDevice* device, const char* file);
  int (*fw_table_version)(SDMDevice* device);
  int (*serdes_table_update_all)(const char* file);
  int (*serdes_region_update)(SDMDevice* device, const char* file);
  int (*serdes_region_save)(SDMDevice* device, const char* file);
  int (*serdes_table_version)(SDMDevice* device);
  int (*memo_block)(SDMDevice* device, int which);
  int (*mbi_version)(SDMDevice* device);
  int (*mbi_file_version)(const char* file);
  int (*crbinit_version)(SDMDevice* device);
  int (*flash_status_info)(SDMDevice* device);
  int (*pep_update_all)(const char* file, int family);
  int (*pep_update)(SDMDevice* device, const char* file, int flag, int family);
  int (*pep_version)(SDMDevice* device);
  // The multi-boot image of the manufacturing flash load.
  int (*mfg_flash_update_all)(const char* file, int family);
  int (*mfg_flash_update)(SDMDevice* device, const char* file, int family);
  int (*fix_all_boot_code)();
  int (*fix_boot_code)(SDMDevice* device);
  int (*save_all_flash_region)(int region, const char* file);
  int (*save_flash_region)(SDMDevice* device, int region, const char* file);
  int (*update_all_flash_region)(int region, const char* file, int family);
  int (*update_flash_region)(SDMDevice* device, int region, const char* file);

  // ---- the menu engine
  int (*menu_dynamic_init)(const char* title, int entries);
  int (*menu_top_level_display)();
  void (*menu_free_contents)();
};

// One manufacturing write or save of a flash area from or to a file, by its
// operation code: the routines for all adapters of the chosen family and for
// one port, each ending with the family code.
struct MfgOperation {
  int code;
  const char* sub_option;
  // What the debug log names ("Flashing FC NVRAM to all HBAs..").
  const char* verb;
  const char* what;
  int (*all)(const char* file, int family);
  int (*one)(SDMDevice* device, const char* file, int family);
};

inline constexpr int kMfgOperations = 28;
// The rows in use, in code order; null when code has no row.
const MfgOperation* find_mfg_operation(int code);
// The built-in rows.
const MfgOperation* builtin_mfg_operations();
// Installs kMfgOperations rows (null puts the built-in ones back).
void set_mfg_operations(const MfgOperation* rows);

// The table in use.
const EngineRoutines& engine_routines();
// The table of the real routines.
const EngineRoutines& builtin_engine_routines();
// Installs a table (null puts the built-in one back); returns the previous.
EngineRoutines set_engine_routines(const EngineRoutines* routines);

}  // namespace zvcli
