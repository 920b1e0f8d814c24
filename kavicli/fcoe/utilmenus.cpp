// The FCoE engine's utility and monitoring menus. Which optional entries
// show is read from the preferences each time a menu is built.
#include "fcoe/utilmenus.h"

#include <cstdio>

#include "cli/interactive.h"
#include "core/logmessage.h"
#include "core/print.h"
#include "diag/cna/cna_common.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/list/modelpred.h"
#include "fcoe/commands.h"
#include "fcoe/logs.h"
#include "fcoe/memdiag.h"
#include "fcoe/menukit.h"
#include "fcoe/paniclog.h"
#include "fcoe/statistics.h"
#include "menus/buildmenu.h"

namespace {

// Runs the console dialogue for one FCoE engine port: a port is picked, its utilities menu is
// shown, and the chosen action or submenu runs until a navigation code ends the loop. The
// functions steer each other through return values: positive numbers name a chosen entry, negative
// TCFX codes say how far back to go, and 0 from an action shows the utilities menu again. The
// builders turn the entry tables into menus, and the loops around them dispatch on the result.
constexpr const char* kUnit = "common/src/alderutilsmenu";

// The numbers are the case labels in Alder_Utility_Menu_Display, so a new or renumbered entry
// needs a matching case there. An entry with nullptr has no preference that could hide it.
constexpr zvfcoe::Entry kUtility[] = {
    {"Update Firmware", 1, nullptr},
    {"Stats", 2, nullptr},
    {"Logs", 3, nullptr},
    {"Reset FCoE Engine", 4, "node.alder.reset.fcoe.enable"},
    {"Diagnostics", 5, "node.alder.diag.memory.enable"},
    {"Panic Log", 6, "node.alder.logs.panic.enable"},
};

constexpr zvfcoe::Entry kStats[] = {
    {"ASIC Stats", 1, "node.alder.mon.asic.enable"},
    {"CPU Stats", 2, "node.alder.mon.cpu.enable"},
    {"Ethernet Stats", 3, "node.alder.mon.ethernet.enable"},
    {"FC Stats", 4, "node.alder.mon.fc.enable"},
    {"Network Interface Stats", 5, "node.alder.mon.nsl.enable"},
};

constexpr const char* kWarning =
    "Warning:\n\n\tThe FCoE Engine FW Update/Reset operations requires\n\tthat the HBA port has no outstanding I/O "
    "operations. All active and\n\tpending I/Os on the updated HBA port will fail.\n\n\tPlease make sure there is no "
    "active I/O before starting the operation.\n\n\tAlso after the update operation the HBA port will be reset.\n\tThis "
    "may adversely affect your SAN.\n\n\tDo you want to proceed with the operation?";

// The Ethernet and FC submenus: port and LIF counters of both ports until
// "Return to Previous Menu" (-10) or item 0 (-3).
int counters_menu(SDMDevice* device, const char* title, int (*read)(SDMDevice*, int, int)) {
  // The order carries meaning: items 1 and 2 are port counters, 3 and 4 are LIF counters, and
  // value is the port number. Moving a row means changing the tests on choice below.
  MenuItem items[6] = {{"Return to Main Menu", MENU_HandleBackToMainMenu, 0},
                       {"Port Statistics (Port 0)", nullptr, 0},
                       {"Port Statistics (Port 1)", nullptr, 1},
                       {"LIF Statistics (Port 0)", nullptr, 0},
                       {"LIF Statistics (Port 1)", nullptr, 1},
                       {"Return to Previous Menu", MENU_HandleBackToPreviousMenu, 0}};
  MenuInfo menu{};
  MENU_Init(&menu, 6, title, items);
  for (;;) {
    const int choice = zvfcoe::choose(device, &menu);
    if (choice == 0) return TCFX_RETURN_TO_MAIN_MENU;
    if (choice == 5) return TCFX_RETURN_TO_SECOND_LEVEL_MENU;
    // Item 2 reads lif 0 on port 1, item 3 reads lif 1 on port 0. The lif goes before the port
    // here, the reverse of the AlderPrint functions for the same families.
    read(device, choice >= 3 ? 1 : 0, static_cast<int>(items[choice].value));
    zvfcoe::wait_for_enter();
  }
}

// The same loop as counters_menu without the LIF choice, since GetAlderStatisticsNSL takes only a
// port. The way back is therefore item 3 instead of 5.
int nsl_menu(SDMDevice* device) {
  MenuItem items[4] = {{"Return to Main Menu", MENU_HandleBackToMainMenu, 0},
                       {"Port Statistics (Port 0)", nullptr, 0},
                       {"Port Statistics (Port 1)", nullptr, 1},
                       {"Return to Previous Menu", MENU_HandleBackToPreviousMenu, 0}};
  MenuInfo menu{};
  MENU_Init(&menu, 4, "Network Interface Stats Menu", items);
  for (;;) {
    const int choice = zvfcoe::choose(device, &menu);
    if (choice == 0) return TCFX_RETURN_TO_MAIN_MENU;
    if (choice == 3) return TCFX_RETURN_TO_SECOND_LEVEL_MENU;
    GetAlderStatisticsNSL(device, static_cast<int>(items[choice].value));
    zvfcoe::wait_for_enter();
  }
}

}  // namespace

extern "C" {

int BuildAlderUtilityMenu(SDMDevice* device, int* count, int* size) {
  int chosen = 0;
  int shown = 0;
  if (zvfcoe::run_built(device, "FCoE Utilities Menu", kUtility, 6, TCFX_RETURN_TO_CURR_MENU, kUnit, &chosen,
                        &shown) != 0)
    return TCFX_FAILURE;
  if (count != nullptr) *count = shown;
  // For a navigation code size keeps the caller's value, so the caller must initialise it. count
  // is written after each menu that could be built.
  if (size != nullptr && chosen > 0) *size = shown;
  return chosen;
}

int BuildAlderMonitoringMenu(SDMDevice* device) {
  int chosen = 0;
  if (zvfcoe::run_built(device, "Stats Menu", kStats, 5, TCFX_RETURN_TO_SECOND_LEVEL_MENU, kUnit, &chosen) != 0)
    return TCFX_FAILURE;
  return chosen;
}

// After an action rc still holds the entry number, 1 to 5, which matches neither exit code at the
// bottom, so the menu is built again. A submenu changes rc only when the user asked for the main
// menu.
int AlderMonitoringMenu(SDMDevice* device) {
  for (;;) {
    int rc = BuildAlderMonitoringMenu(device);
    switch (rc) {
      case 1:
        GetAlderStatisticsASIC(device);
        zvfcoe::wait_for_enter();
        break;
      case 2:
        GetAlderStatisticsCPU(device);
        zvfcoe::wait_for_enter();
        break;
      case 3:
        // Back from a submenu shows the Stats Menu again.
        if (counters_menu(device, "Ethernet Stats Menu", GetAlderStatisticsEthernet) == TCFX_RETURN_TO_MAIN_MENU)
          rc = TCFX_RETURN_TO_MAIN_MENU;
        break;
      case 4:
        if (counters_menu(device, "FC Stats Menu", GetAlderStatisticsFC) == TCFX_RETURN_TO_MAIN_MENU)
          rc = TCFX_RETURN_TO_MAIN_MENU;
        break;
      case 5:
        if (nsl_menu(device) == TCFX_RETURN_TO_MAIN_MENU) rc = TCFX_RETURN_TO_MAIN_MENU;
        break;
      // Without a menu there is nothing to choose, and staying in the loop could repeat the
      // failure without end.
      case TCFX_FAILURE: return TCFX_RETURN_TO_MAIN_MENU;
      default: break;
    }
    if (rc == TCFX_RETURN_TO_MAIN_MENU || rc == TCFX_RETURN_TO_SECOND_LEVEL_MENU) return rc;
  }
}

// The entry layout must be loaded before the log menu is built. Once the load has been tried, each
// way out calls FreeAlderLogTableList, even when the load failed.
int AlderLogsMenu(SDMDevice* device) {
  if (device == nullptr) return TCFX_RETURN_TO_SECOND_LEVEL_MENU;
  if (GetAlderLogEntryLayout(device) != 0) {
    FreeAlderLogTableList();
    return TCFX_RETURN_TO_SECOND_LEVEL_MENU;
  }
  int rc = 0;
  for (;;) {
    rc = BuildAlderLogsMenu(device);
    // 0 counts as a log ID here, so only negative results leave the loop.
    if (rc < 0) break;
    TCLILogMessage(100, "AlderLogsMenu: logID selected=%d\n", rc);
    PrintAlderLogDataPerLogID(device, rc);
    zvfcoe::wait_for_enter();
  }
  FreeAlderLogTableList();
  // A menu that could not be built would fail again: leave as for item 0.
  return rc == TCFX_FAILURE ? TCFX_RETURN_TO_MAIN_MENU : rc;
}

// The reset runs only if GetConfirmation returns 1. A refusal returns 0, which makes the utilities
// dialogue show its menu again.
int AlderResetChipMenu(SDMDevice* device) {
  if (device == nullptr) return 0;
  if (GetConfirmation(kWarning) == 1) {
    const int rc = ResetAlderChip(device);
    zvfcoe::wait_for_enter();
    return rc;
  }
  std::printf("Command aborted by user!\n");
  return 0;
}

// The return code decides where the user lands. TCFX_RETURN_TO_PREV_MENU, for an unsupported
// adapter or a refused warning, leads back to the port selection;
// TCFX_RETURN_TO_SECOND_LEVEL_MENU, for no file name, ends the dialogue; 0 shows the utilities
// menu again, whatever the update itself returned.
int AlderFirmwareUpdateMenu(SDMDevice* device) {
  if (isAdapterSupported(device, nullptr) == 0) {
    char model[64] = "";
    zvcna::display_model(device, model, sizeof model);
    std::printf("Option is not supported with selected adapter (%ld - %s)!\n",
                device != nullptr ? static_cast<long>(device->DeviceNumber) : -1L, model);
    zvfcoe::wait_for_enter();
    return TCFX_RETURN_TO_PREV_MENU;
  }
  if (GetConfirmation(kWarning) != 1) {
    std::printf("Command aborted by user!\n");
    return TCFX_RETURN_TO_PREV_MENU;
  }
  char file[512] = "";
  int rc = -1;
  // -1 asks for the name again, but not once the input has ended, because no further answer can
  // come. Any other nonzero result gives up before the update starts.
  do rc = TCFX_GetFilename(file, sizeof file);
  while (rc == -1 && !zvfcoe::input_ended());
  if (rc != 0) return TCFX_RETURN_TO_SECOND_LEVEL_MENU;
  AlderFirmwareUpdate(device, file);
  zvfcoe::wait_for_enter();
  return 0;
}

int Alder_Utility_Menu_Init(void) { return 0; }

// The outer loop picks a port and the inner one repeats the utilities menu for it.
// TCFX_RETURN_TO_PREV_MENU ends just the inner loop, so a port is picked afresh; the main menu and
// second level codes end both loops and are returned.
int Alder_Utility_Menu_Display(void) {
  int rc = 0;
  while (rc != TCFX_RETURN_TO_MAIN_MENU && rc != TCFX_RETURN_TO_SECOND_LEVEL_MENU) {
    SDMDevice* device = nullptr;
    const int pick = MENU_Display_HBA_Optional(&device, "FCoE Utilities Menu", 13, 0, 1);
    if (pick == TCFX_RETURN_TO_MAIN_MENU || pick == TCFX_FAILURE) return TCFX_RETURN_TO_MAIN_MENU;
    if (pick == TCFX_RETURN_TO_PREV_MENU) return TCFX_RETURN_TO_SECOND_LEVEL_MENU;
    if (pick == TCFX_ALL_SELECTED) return TCFX_ALL_SELECTED;
    if (device == nullptr || isFCOeHBA(device) == 0) {
      std::printf("Selected port is not a FCoE Engine port!\n");
      zvfcoe::wait_for_enter();
      return TCFX_RETURN_TO_SECOND_LEVEL_MENU;
    }
    do {
      int count = 0;
      int size = 0;
      switch (BuildAlderUtilityMenu(device, &count, &size)) {
        case TCFX_RETURN_TO_MAIN_MENU: rc = TCFX_RETURN_TO_MAIN_MENU; break;
        case TCFX_RETURN_TO_PREV_MENU: rc = TCFX_RETURN_TO_PREV_MENU; break;
        case 1: rc = AlderFirmwareUpdateMenu(device); break;
        // This returns only the main menu or second level code, so leaving the Stats Menu also
        // ends the inner and outer loops.
        case 2: rc = AlderMonitoringMenu(device); break;
        case 3: rc = AlderLogsMenu(device); break;
        case 4: rc = AlderResetChipMenu(device); break;
        case 5: rc = AlderDiagnosticsMenu(device); break;
        case 6: rc = AlderPanicLogMenu(device); break;
        // "Return to Previous Menu" (-8) among them: the dialogue ends.
        default: rc = TCFX_RETURN_TO_SECOND_LEVEL_MENU; break;
      }
      // This overrides the action's own code: with no input left, an action that returned 0 would
      // bring the menu back again and again.
      if (zvfcoe::input_ended()) rc = TCFX_RETURN_TO_MAIN_MENU;
    } while (rc != TCFX_RETURN_TO_MAIN_MENU && rc != TCFX_RETURN_TO_SECOND_LEVEL_MENU &&
             rc != TCFX_RETURN_TO_PREV_MENU);
  }
  return rc;
}

}  // extern "C"
