#pragma once
// The menu control list: which rows of the interactive main menu are offered,
// decided by the adapters and the driver found and by "menu.properties".
#include <cstdint>

extern "C" {

typedef struct MenuControlEntry {
  const char* key;
  std::int32_t enabled;  // 1: the row is offered
  std::int32_t allowed;  // 1: the row may be switched on
  const char* description;
} MenuControlEntry;

#define ZV_MENU_CONTROL_ENTRIES 20
// Paired by position with the rows of the main menu.
extern MenuControlEntry MenuControlList[ZV_MENU_CONTROL_ENTRIES];

// Applies the adapter and driver rules, then the file; 0, or -1 when the
// file cannot be opened (then no rule is applied either).
int MC_ParseConfigFile(const char* path);

}  // extern "C"

namespace zvcli {

// What the rules ask of the device model and the driver, replaceable so tests
// describe a host; null puts the built-in table back. Returns the previous.
struct MenuControlHost {
  int (*detect_4gb)();
  int (*detect_8gb)();
  int (*detect_16gb)();
  int (*supported_adapter)();
  int (*ioctl_driver)();
  int (*vmware_driver)();
  int (*inbox_driver)();
  int (*vport_driver)();
};
MenuControlHost set_menu_control_host(const MenuControlHost* host);

// The list as it is when the library is loaded.
void reset_menu_control_list();

}  // namespace zvcli
