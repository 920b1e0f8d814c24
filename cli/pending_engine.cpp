// Stand-ins of the routines the command line calls in subsystems not built
// yet (see pending_engine.h).
#include "cli/pending_engine.h"

namespace zvcli::pending {

// TODO(pending): the fabric-scanning option of the virtual-port subsystem.
int fabric_scanning_option() { return kNotServed; }
// TODO(pending): the target and LUN build of the targets subsystem.
int initialize_targets() { return kNotServed; }

// TODO(pending): the diagnostics worker's state; no test runs until then.
int diag_state() { return 0; }
void request_diag_stop() {}

// TODO(pending): the parameter tables of the HBA parameter, diagnostics,
// driver setting and FCoE engine subsystems; nothing fills them until then.
void init_param_table() {}
void init_user_diag_table(int) {}
void init_feature_table() {}
void init_user_config_table() {}
void init_alder_param_table() {}

// TODO(pending): the target, LUN, boot device, udev and driver-setting lists
// of their parsers; nothing builds them until then.
void free_target_items() {}
void free_lun_items() {}
void free_boot_devices() {}
void free_udev_items() {}
void free_feature_lists() {}

// TODO(pending): the help and usage texts.
int process_help() { return kNotServed; }
int display_usage() { return kNotServed; }
// TODO(pending): the version banner of the interactive menus' services.
int display_version() { return kNotServed; }
// TODO(pending): the interactive shell.
int interactive() { return kNotServed; }
// TODO(pending): the adapter listing of the device model's displays.
int display_devices() { return kNotServed; }

// TODO(pending): the menu engine; -1 is its failed build or display.
int menu_dynamic_init(const char*, int) { return -1; }
int menu_top_level_display() { return -1; }
void menu_free_contents() {}
// TODO(pending): the menu engine's standard display; nothing is shown until
// then and the prompt below it still reads the choice.
int menu_show_standard(const char*, const char* const*, int) { return -1; }

// TODO(pending): the virtual-port support test of the virtual port subsystem;
// 0 is "no support", so the Virtual row stays off.
int vport_supports_driver() { return 0; }

}  // namespace zvcli::pending
