// Stand-ins of the routines the command line calls in subsystems not built
// yet (see pending_engine.h).
#include "cli/pending_engine.h"

namespace zvcli::pending {

// TODO(pending): the fabric-scanning option of the virtual-port subsystem.
int fabric_scanning_option() { return kNotServed; }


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

// TODO(pending): the version banner of the interactive menus' services.
int display_version() { return kNotServed; }
// TODO(pending): the interactive shell.
int interactive() { return kNotServed; }

// TODO(pending): the binding, selective-LUN, beacon and device-name lists of
// the targets subsystem and the boot-device list of the NVRAM subsystem.
int add_target_item(const unsigned char*, const unsigned char*, const unsigned char*, int, int) { return kNotServed; }
int add_lun_item(const unsigned char*, const unsigned char*, int, int, int) { return kNotServed; }
int add_boot_device(const unsigned char*, const unsigned char*, short, short, int, int, int) { return kNotServed; }
int add_beacon_target(SDMDevice*, const unsigned char*, const char*, int, int) { return kNotServed; }
const void* find_beacon_target(SDMDevice*, const unsigned char*) { return nullptr; }
int create_udev_item(short, short, const char*) { return kNotServed; }

// TODO(pending): the adapter, target and LUN reports, the VPD and full
// reports, the NVRAM updates and saves and the flash-image updates of their
// subsystems. Each shape below stands in for every routine of that shape.
int no_port() { return kNotServed; }
int by_wwpn(const unsigned char*) { return kNotServed; }
int by_number(int) { return kNotServed; }
int port(SDMDevice*) { return kNotServed; }
int port_report(SDMDevice*, int, int) { return kNotServed; }
int all_with(int) { return kNotServed; }
int port_with(SDMDevice*, int) { return kNotServed; }
int file(const char*) { return kNotServed; }
int port_file(SDMDevice*, const char*) { return kNotServed; }
int flash_update_all(const char*, int, int, int) { return kNotServed; }
int flash_update(SDMDevice*, const char*, int, int, int, int, int) { return kNotServed; }

// TODO(pending): the virtual-port support test of the virtual port subsystem;
// 0 is "no support", so the Virtual row stays off.
int vport_supports_driver() { return 0; }

}  // namespace zvcli::pending
