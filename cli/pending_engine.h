#pragma once
// Stand-ins of the routines the command line calls in subsystems not built
// yet. Each row of the engine-routine table that points here is filled by the
// routine's owner, who deletes its stand-in. None of them reports success.
struct SDMDevice;

namespace zvcli::pending {

// The command line's own code for an operation nobody serves.
inline constexpr int kNotServed = 136;

int fabric_scanning_option();
int initialize_targets();
int diag_state();
void request_diag_stop();
void init_param_table();
void init_user_diag_table(int kind);
void init_feature_table();
void init_user_config_table();
void init_alder_param_table();
void free_target_items();
void free_lun_items();
void free_boot_devices();
void free_udev_items();
void free_feature_lists();
int process_help();
int display_usage();
int display_version();
int interactive();
int display_devices();
int menu_dynamic_init(const char* title, int entries);
int menu_top_level_display();
void menu_free_contents();
// Shows a standard menu: the title and the labels numbered from 1 (labels[0]
// is the entry never shown), then the selection prompt.
int menu_show_standard(const char* title, const char* const* labels, int count);
// 1 when the driver supports virtual ports.
int vport_supports_driver();

}  // namespace zvcli::pending
