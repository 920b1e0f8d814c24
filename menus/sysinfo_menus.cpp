/*
 * Builds the statistics menu anew on each display and runs the loops of the menus below it.
 * Control passes from MENU_Display to a row's handler, whose return code travels back up and
 * decides which loop ends. The main-menu code ends the loops at each level here, while the
 * second-level code ends only a submenu, so the statistics menu appears again. The submenus are
 * reached through small adapters that drop the port argument.
 */
#include "menus/sysinfo_menus.h"

#include <cstdio>
#include <cstdlib>

#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/prefs.h"
#include "diag/menus/linkmenu.h"
#include "diag/menus/statsmenu.h"
#include "fabric/capabilities.h"
#include "fcmodel/engine/drivertests.h"
#include "menus/buildmenu.h"

namespace {

constexpr int kLabelBytes = 512;
constexpr int kMaxEntries = 5;

using Selection = int (*)(void);

// The entries' handlers take a port; the statistics entries take none.
int hba_monitoring(SDMDevice*) { return HBA_STATISTICS_Selection(); }
int link_status(SDMDevice*) { return LINK_STATUS_Selection(); }
int temperature(SDMDevice*) { return OnChipTemperatureMonitor_Selection(); }

// Tells a loop whether to end: the main-menu code does so at any level, other is the code that
// leaves the caller's own level. Any further status, such as a failure, shows the menu again.
bool left(int status, int other) { return status == TCFX_RETURN_TO_MAIN_MENU || status == other; }

int repeat_until_left(Selection menu) {
  int status = 0;
  do {
    status = menu();
  } while (!left(status, TCFX_RETURN_TO_SECOND_LEVEL_MENU));
  return status;
}

// The first test that decides wins. A nonzero IOCTL module result hides the entry, then a VMware
// driver shows it, and otherwise a sysfs driver shows it only if it supports statistics. With
// neither VMware nor sysfs detected it is shown.
bool hba_monitoring_shown() {
  if (DetectLinuxIOCTLModuleDriver() != 0) return false;
  const int vmware = DetectLinuxVmWareDriver();
  TCLILogMessage(100, "MC_ParseConfigFile: bIsVMwareDriver=%d", vmware);
  if (vmware != 0) return true;
  const int inbox = DetectLinuxSysFSDriver();
  TCLILogMessage(100, "MC_ParseConfigFile: bIsInboxDriver=%d", inbox);
  return inbox == 0 || IsLinuxSysfsWithStatsSupportsDriver() != 0;
}

}  // namespace

extern "C" {

int STATISTICS_MENU_Init(void) { return 0; }

int STATISTICS_MENU_Display(void) {
  TCLIMenuLogMessage(100, "STATISTICS_MENU_Display: <entry>\n");
  const bool temperatureShown = TCLIPreferenceGetKeyValue("node.hba.stats.temperature.enable", 0) != 0;
  const bool monitoringShown = hba_monitoring_shown();
  // Holds 3 to 5 rows, and the numbers shift with what is present: with both optional entries
  // missing, Link Status is 1 and the return row is 2.
  struct Entry {
    const char* label;
    MenuHandler handler;
  } entries[kMaxEntries];
  int count = 0;
  entries[count++] = {"Return to Main Menu", MENU_HandleBackToMainMenu};
  if (monitoringShown) {
    HBA_STATISTICS_MENU_Init();
    entries[count++] = {"HBA Monitoring", hba_monitoring};
  }
  LINK_STATUS_MENU_Init();
  entries[count++] = {"Link Status", link_status};
  if (temperatureShown) entries[count++] = {"Temperature Monitoring", temperature};
  entries[count++] = {"Return to Previous Menu", MENU_HandleBackToPreviousMenu};

  auto* items = static_cast<MenuItem*>(CoreZMalloc(static_cast<int>(sizeof(MenuItem)) * count));
  if (items == nullptr) {
    TCLIMenuLogMessage(3, "%s:  %d:  ERROR:  malloc failed!\n", "common/src/sysgeninfomenu", __LINE__);
    return TCFX_FAILURE;
  }
  // Counts the finished labels, so that after a failed allocation the menu is skipped and the
  // cleanup below frees just the labels that exist.
  int made = 0;
  for (; made < count; ++made) {
    auto* label = static_cast<char*>(CoreZMalloc(kLabelBytes));
    if (label == nullptr) break;
    std::snprintf(label, kLabelBytes, "%s", entries[made].label);
    items[made] = {label, entries[made].handler, made};
  }
  int status = TCFX_FAILURE;
  if (made == count) {
    MenuInfo menu{};
    MENU_Init(&menu, count, "Statistics Menu", items);
    // Handlers that return the second-level code do not match here, which is what brings this menu
    // back after a submenu.
    do {
      status = MENU_Display(&menu);
    } while (!left(status, TCFX_RETURN_TO_PREV_MENU));
  }
  for (int i = 0; i < made; ++i) {
    TCLIMenuLogMessage(100, "Freeing allocated memory %i.\n", i);
    std::free(const_cast<char*>(items[i].label));
  }
  std::free(items);
  TCLIMenuLogMessage(100, "STATISTICS_MENU_Display: <exit %d>\n", status);
  return status;
}

int HBA_STATISTICS_Selection(void) { return repeat_until_left(HBA_STATISTICS_MENU_Display); }

int LINK_STATUS_Selection(void) { return repeat_until_left(Link_Status_Menu_Display); }

int OnChipTemperatureMonitor_Selection(void) {
  TCLIMenuLogMessage(100, "OnChipTemperatureMonitor_Selection: Enter...");
  // The menu called here already loops until one of the same two codes, so this outer loop ends
  // after one pass.
  const int status = repeat_until_left(HBA_TemperatureMonitor_MENU_Display);
  TCLIMenuLogMessage(100, "OnChipTemperatureMonitor_Selection: Exit %d", status);
  return status;
}

// The return row hands back the second-level code instead of the previous-menu code, because the
// loops around this menu wait for that one.
int HBA_TemperatureMonitor_MENU_Display(void) {
  TCLIMenuLogMessage(100, "HBA_TemperatureMonitor_MENU_Display: <entry>\n");
  MenuItem items[] = {{"Return to Main Menu", MENU_HandleBackToMainMenu, 0},
                      {"Configuration", HBA_OnChipThermalTemperatureSettings, 1},
                      {"Monitor Temperature", HBA_DisplayOnChipThermalTemperatureInfo, 2},
                      {"Return to Previous Menu", MENU_HandleBackToSecondLevelMenu, 3}};
  MenuInfo menu{};
  MENU_Init(&menu, 4, "Temperature Monitoring", items);
  int status = 0;
  do {
    status = MENU_Display(&menu);
  } while (!left(status, TCFX_RETURN_TO_SECOND_LEVEL_MENU));
  TCLIMenuLogMessage(100, "HBA_TemperatureMonitor_MENU_Display: <exit> with status %d\n", status);
  return status;
}

}  // extern "C"
