// The DCE statistics menus (see cnastatsmenu.h).
#include "diag/menus/cnastatsmenu.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "cli/diagoptions.h"
#include "core/logmessage.h"
#include "core/print.h"
#include "diag/cna/dcestats.h"
#include "diag/menus/menukit.h"
#include "menus/buildmenu.h"

namespace {

using zvdiagmenu::choose;
using zvdiagmenu::Frame;
using zvdiagmenu::Option;

// Lets the user view and change the DCE statistics settings and start the monitor.
// CnaDiagnosticsMenu drives the rest: it shows the configuration menu, acts on the chosen number
// and repeats until a code for the main or second-level menu comes back. The settings live in a
// shared user table, read as text through setting() and written by store() or
// AddUserDataForCNAStatistics, so a change made in one menu shows up the next time another reads
// it.
constexpr const char* kUnit = "common/src/cnamonitoringmenu.c";

// Reads a numeric option out of the text table. An alias the lookup refuses gives 0, the same
// result as a stored "0", so callers cannot tell the two apart.
int setting(const char* alias) {
  char value[sizeof UserDceStatConfig[0].value] = {};
  if (GetCNAStatisticsUserConfig(alias, value) < 0) return 0;
  return std::atoi(value);
}

// Drops the table call's result so the function fits the store slot of a NumberSetting.
void store(const char* alias, const char* value) { AddUserDataForCNAStatistics(alias, value); }

}  // namespace

extern "C" {

int CnaDiagnosticsMenu(SDMDevice* device) {
  TCLIMenuLogMessage(100, "CnaDiagnosticsMenu: Enter..\n");
  int rc = 0;
  // rc carries both the chosen item and the code that ends the loop. Items 1, 3 and 5 leave it at
  // the item number, so the menu is shown again.
  do {
    rc = BuildCnaStatisticsConfigMenu(device);
    switch (rc) {
      case 1:
        DisplayCurrentStatSettingsMenu();
        break;
      case 2:
        // The submenu's result replaces the choice here, so a return to the main menu from the
        // polling menu also ends this loop.
        rc = StatisticsAutoPollSettingsMenu();
        break;
      case 3:
        StatisticsSamplingRateSettingsMenu(device);
        break;
      case 4:
        // The type menu comes back after a change, rebuilt so that the current mark follows the
        // new setting. The breaks inside this loop leave the loop, not the switch.
        for (;;) {
          const int type = BuildCnaStatisticDetailsMenu(device);
          if (type == TCFX_RETURN_TO_MAIN_MENU || type == TCFX_RETURN_TO_PREV_MENU) {
            // Leaving the display-type menu for the main menu leaves these
            // menus too.
            if (type == TCFX_RETURN_TO_MAIN_MENU) rc = type;
            break;
          }
          static const char* const kValues[] = {"0", "1", "2"};
          static const char* const kNames[] = {"Absolute", "Rate Per Seconds", "Baseline"};
          if (type >= 1 && type <= 3) {
            // Items count from 1 and stored types from 0: choosing 2 stores "1" and prints "Rate
            // Per Seconds".
            AddUserDataForCNAStatistics("Details", kValues[type - 1]);
            std::printf("Details display has been set to %s\n", kNames[type - 1]);
          }
          // Without further input the type menu would be offered endlessly, so both loops end
          // here.
          if (zvdiagmenu::input_gone()) {
            rc = TCFX_RETURN_TO_MAIN_MENU;
            break;
          }
        }
        break;
      case 5:
        CreateThreadForCnaStatistics(device);
        zvdiagmenu::pause_for_enter();
        break;
      default:
        break;
    }
    TCLIMenuLogMessage(100, "CnaDiagnosticsMenu: result %d\n", rc);
  } while (rc != TCFX_RETURN_TO_MAIN_MENU && rc != TCFX_RETURN_TO_SECOND_LEVEL_MENU);
  return rc;
}

int BuildCnaStatisticsConfigMenu(SDMDevice* device) {
  std::vector<Option> options = {{"Display Settings", "1"}, {"Auto Polling", "2"}, {"Set Rate", "3"},
                                 {"Set Details ", "4"}};
  // choose() returns the position in this list, which must match the case labels in
  // CnaDiagnosticsMenu. Start has to stay fifth; without a device it is left out.
  if (device != nullptr) options.push_back({"Start", "5"});
  TCLIMenuLogMessage(100, "BuildCnaStatisticsConfigMenu: %d items\n", static_cast<int>(options.size()) + 2);
  const int rc =
      choose(kUnit, "DCE Statistics Menu", options, TCFX_RETURN_TO_SECOND_LEVEL_MENU, Frame::port, device);
  TCLIMenuLogMessage(100, "BuildCnaStatisticsConfigMenu: returnVal=%d\n", rc);
  return rc;
}

int DisplayCurrentStatSettingsMenu(void) {
  PrintUserDataForCNAStatistics();
  zvdiagmenu::pause_for_enter();
  return 0;
}

int StatisticsAutoPollSettingsMenu(void) {
  static const zvdiagmenu::NumberSetting kManual = {"Manual Poll iteration [1-256]",
                                                    1,
                                                    256,
                                                    6,
                                                    "Invalid/Unsupported value!\n",
                                                    "AP",
                                                    setting,
                                                    ParseCNAStatisticsParameters,
                                                    false,
                                                    store,
                                                    "Successfully updated to manual polling mode.\n",
                                                    TCFX_RETURN_TO_CURR_MENU};
  // The current value is read at each call, while the static description holds just the limits,
  // texts and callbacks. An accepted count from 1 to 256 yields TCFX_RETURN_TO_CURR_MENU, which
  // keeps CnaDiagnosticsMenu running.
  return zvdiagmenu::poll_setting(kUnit, "Statisctics Poll Menu", setting("AP"), true, kManual,
                                  "StatisticsAutoPollSettingsMenu");
}

int StatisticsSamplingRateSettingsMenu(SDMDevice*) {
  static const zvdiagmenu::NumberSetting kRate = {"Sampling Rate (Seconds) [5-30]",
                                                  5,
                                                  30,
                                                  6,
                                                  "Sampling rate must be from 5 to 30!\n\n",
                                                  "SR",
                                                  setting,
                                                  ParseCNAStatisticsParameters,
                                                  true,
                                                  store,
                                                  "Successfully updated Sampling Rate value.\n",
                                                  0};
  return zvdiagmenu::ask_setting(kRate);
}

int BuildCnaStatisticDetailsMenu(SDMDevice* device) {
  // Selects the row marked as current: a stored 1 marks the rate row, and a failed lookup reads as
  // 0 and marks Absolute.
  const int type = setting("DT");
  const std::vector<Option> options = {
      {"Absolute", "1", type == 0}, {"Rate (Per Second)", "2", type == 1}, {"Baseline", "3", type == 2}};
  const int rc =
      choose(kUnit, "DCE Statistics Details Menu", options, TCFX_RETURN_TO_PREV_MENU, Frame::port, device);
  TCLIMenuLogMessage(100, "BuildCnaStatisticDetailsMenu: returnVal=%d\n", rc);
  return rc;
}

}  // extern "C"
