// The diagnostics menu tree (see diagmenu.h).
#include "diag/menus/diagmenu.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/diagoptions.h"
#include "cli/interactive.h"
#include "cli/request.h"
#include "cna/board_predicates.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/prefs.h"
#include "core/utils.h"
#include "core/utils_adapter.h"
#include "diag/menus/menukit.h"
#include "diag/params/diagparams.h"
#include "diag/params/exclusion.h"
#include "diag/services.h"
#include "diag/tests/loopback.h"
#include "diag/tests/rwbuffer.h"
#include "fcdrv/sdmapi.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/drivertests.h"
#include "menus/hbaparams.h"
#include "menus/menuutil.h"
#include "targets/dmi.h"

namespace {

using zvdiagmenu::choose;
using zvdiagmenu::Frame;
using zvdiagmenu::Option;
using zvdiagmenu::pause_for_enter;

// Takes the user from choosing an HBA port to configuring and starting a loopback or read/write
// buffer test. LoopBackTest and ReadWriteBufferTest raise a global flag around SelectVariables,
// and the prompts, the display and RunDiagTest read these flags to pick limits, menus and the test
// to start. Prompts write text values into one shared parameter table under short aliases, and
// SelectVariables resets that table on entry. The TCFX_RETURN_TO_ codes tell each caller whether
// to show its own menu again or to unwind further.
constexpr const char* kUnit = "common/src/diagmenu.c";
constexpr const char* kLoopbackTest = "Loopback Test";
constexpr const char* kRWBufferTest = "Read/Write Buffer Test";
constexpr const char* kExtendedKey = "node.hba.diagnostics.extended.enable";
constexpr const char* kK7xLoopbackKey = "node.fcoe.k7x.loopback.enable";
constexpr const char* kMaxioKey = "node.hba.diagnostics.maxio.enable";
constexpr const char* kIntLoopbackKey = "node.cna.diag.intloopback.enable";

// Menu rows hold handlers that take a device, so these wrappers adapt prompts that need none and
// turn the plain navigation rows into handlers.
int prompt_count(SDMDevice*) { return PromptTestCount(); }
int prompt_increment(SDMDevice*) { return PromptTestIncrement(); }
int back_main(SDMDevice*) { return TCFX_RETURN_TO_MAIN_MENU; }
int back_previous(SDMDevice*) { return TCFX_RETURN_TO_PREV_MENU; }
int back_second(SDMDevice*) { return TCFX_RETURN_TO_SECOND_LEVEL_MENU; }

// Row 0 must stay the main menu entry, because SelectVariables acts on choice 0 by position before
// any handler runs.
MenuItem g_testItems[] = {
    {"Return to Main Menu", back_main, 0},
    {"Display Test Parameters", DisplayCurrentVariables, 0},
    {"Reset Test Parameters", RestoreVariablesToDefault, 0},
    {"Configure Test Parameters", CustomizeVariables, 0},
    {"Start Diagnostics Test", StartDiagnosticsMenuTest, 0},
    {"Return to Previous Menu", back_previous, 0},
};

// The seven leading rows shared by the three option menus. Adding or removing one here means
// changing the counts in MENU_DiagLoopbackShort, MENU_DiagLoopbackLong and MENU_DiagRWBuffer too.
#define ZV_DIAG_OPTION_ROWS                                                                              \
  {"Return to Main Menu", back_main, 0}, {"Data Pattern", PromptDataPattern, 0},                         \
      {"Data Size", PromptDataSize, 0}, {"Number of Test(s)", prompt_count, 0},                          \
      {"Test Increment(s)", prompt_increment, 0}, {"On Error Policy", PromptOnErrorPolicy, 0},           \
  {                                                                                                      \
    "Enable/Disable Test Continuously", EnableDisableTestContinuousMode, 0                               \
  }

// In both loopback tables the return row must stay last, as CustomizeVariables recognises it by
// its position.
MenuItem g_loopShortItems[] = {ZV_DIAG_OPTION_ROWS, {"Return to Previous Menu", back_second, 0}};
MenuItem g_loopLongItems[] = {ZV_DIAG_OPTION_ROWS,
                              {"Loopback Type", SelectLoopbackTypeMenu, 0},
                              {"Return to Previous Menu", back_second, 0}};
// The return row yields the previous-menu code here, not the second-level one: CustomizeVariables
// answers that code by calling ApplyChanges.
MenuItem g_rwItems[] = {ZV_DIAG_OPTION_ROWS,
                        {"Enable/Disable Device(s)", SelectDevicesForReadWriteBufferTest, 0},
                        {"Return to Previous Menu", back_previous, 0}};
#undef ZV_DIAG_OPTION_ROWS

constexpr const char* kWarning =
    "Warning: The Diagnostic Loopback and Read/Write Buffer Tests require\n\tthat the HBA has no outstanding input "
    "and output operations.\n\tPlease make sure there is no active I/O before starting the test(s).\n\n\tDo you "
    "want to proceed with the test(s) ?";

// Yes and No have no handlers. StartDiagnosticsMenuTest reads the row number itself, so the order
// of these rows decides what a choice does.
MenuItem g_confirmItems[] = {
    {"Return to Main Menu", back_main, 0},
    {"Yes", nullptr, 1},
    {"No", nullptr, 2},
};

// True just while LoopBackTest is running its menu; the prompts use it to choose between the
// loopback limits and those of the buffer test.
bool loopback() { return bLoopBackTest != 0; }

// The port's connection mode, refreshed from the driver: 1 point to point,
// 2 loop; 2 when there is no port or the query fails.
int connection_mode(SDMDevice* device) {
  if (device == nullptr) return 2;
  DEVICEPORTPROPERTY port{};
  // The query fills a local copy, so a failure leaves the device's earlier record untouched.
  const SDMGT_STATUS rc = SDGetHbaDevicePortProperty(static_cast<std::int32_t>(device->DeviceHandle), 0, &port);
  if (rc != SDMGT_NONE) return 2;
  // PromptDataSize later reads the mode from this record without asking the driver, so the refresh
  // also affects which sizes it offers.
  device->DevicePortProperty = port;
  return port.ConnectionMode;
}

// The default loopback type depends on the chip and, for some chips, on the connection mode, so it
// is worked out anew at each reset.
void reset_table(SDMDevice* device) { InitializeUserDiagnosticsTable(zvdiagmenu::menu_default_loopback_type(device)); }

// The length is bounded by the array, so a version that fills the field without a terminator is
// still read correctly.
std::string driver_version(const SDMDevice* device) {
  const char* v = device->DeviceNodeProperty.DriverVersion;
  return std::string(v, strnlen(v, sizeof device->DeviceNodeProperty.DriverVersion));
}

// Whether the loaded driver lets the menus run the loopback test.
bool loopback_driver_allowed(SDMDevice* device) {
  const std::string version = driver_version(device);
  // The ioctl module is looked for first, and the first kind of driver detected decides alone by
  // its version. If neither is detected, the test is allowed.
  if (DetectLinuxIOCTLModuleDriver() != 0) return isLinuxIOCTLModuleOnlyDriverVersion(version.c_str()) != 0;
  if (DetectLinuxSysFSDriver() != 0) return isImprovedInboxPhase2DriverVersion(version.c_str()) != 0;
  return true;
}

// Accepts row numbers from 0 to count - 1. With 6 rows, 5 is accepted and 6 is refused with a
// message; callers then show their menu again.
int read_menu_choice(std::int32_t* choice, int count) {
  const int rc = TCFX_GetMenuUserInput(choice);
  if (rc == -1 || *choice < 0 || *choice >= count) {
    zvmenus::invalid_selection();
    return -1;
  }
  return 0;
}

// The buffer is zeroed and one byte longer than a table value, leaving room for a terminator after
// a value of full width.
std::string current_value(const char* alias) {
  char value[sizeof UserDiagnosticsParam[0].value + 1] = {};
  GetUserDiagParamValueStr(alias, value);
  return value;
}

void store(const char* alias, const char* value) { AddUserDiagnosticsData(alias, value); }

// The count and increment prompts differ only in their texts and rows.
struct NumberPrompt {
  // The table row that the prompt reads and writes. In the paired texts below, index 0 is for
  // loopback and index 1 for the other tests.
  const char* alias;
  const char* question[2];  // loopback, other tests
  const char* range[2];
  const char* done;
};

// Asks until a value passes the range check, the parser and the comparison of count with
// increment, then returns 0. When ask_number reports that no answer can be had, the main menu code
// is returned instead. The flag picks the message for an entry that could not be read as a number.
int number_prompt(const NumberPrompt& p, bool failedReadIsRange) {
  const bool lb = loopback();
  // This limit must agree with the ranges written in the question and range texts of both prompts.
  const int top = lb ? 65535 : 10000;
  for (;;) {
    std::int32_t number = 0;
    bool ok = false;
    if (!zvdiagmenu::ask_number(p.question[lb ? 0 : 1], GetUserDiagParamValue(p.alias), 6, &number, &ok))
      return TCFX_RETURN_TO_MAIN_MENU;
    if (!ok) {
      std::printf("%s", failedReadIsRange ? p.range[lb ? 0 : 1] : "Invalid input!\n");
      continue;
    }
    if (number < 1 || number > top) {
      std::printf("%s", p.range[lb ? 0 : 1]);
      continue;
    }
    char text[16];
    std::snprintf(text, sizeof text, "%d", number);
    char message[ZV_STATUS_MSG_SIZE] = {};
    if (ParseDiagnosticsParameters(p.alias, text, message) != 0) {
      std::printf("%s\n", message);
      continue;
    }
    // The comparison works on the table, so the new value has to be stored first. With a count of
    // 100, an increment of 200 is stored, reported as too large and asked for again, now with 200
    // as the current value.
    store(p.alias, text);
    const int order = CompareUserDiagParamValue("tc", "ti");
    if (order == 1 || order == 2) {
      std::printf("Test increment (%ld) must be lesser than or equal to the test count (%ld)!\n",
                  static_cast<long>(GetUserDiagParamValue("TI")), static_cast<long>(GetUserDiagParamValue("TC")));
      continue;
    }
    std::printf("%s", p.done);
    return 0;
  }
}

}  // namespace

namespace zvdiagmenu {

// Gives the type in the numbering SelectLoopbackTypeMenu stores under "LT": 0 is 10 bit internal,
// 2 external, 3 the special echo and 4 internal. Chips 17 and 26 query the driver, since point to
// point takes 3 and other modes take 2; without a device the result is 2.
unsigned menu_default_loopback_type(SDMDevice* device) {
  if (device == nullptr) return 2;
  const int chip = CoreGetKXCType(device);
  if (chip <= 11) return 2;
  if (chip == 12) return 0;
  if (chip == 17 || chip == 26) return connection_mode(device) == 1 ? 3 : 2;
  return 4;
}

}  // namespace zvdiagmenu

extern "C" {

// The first number of each entry must equal the rows in its table, because it is the bound for
// accepted choices. For the long loopback menu that is the 7 shared rows plus 2.
MenuInfo MENU_DiagTest = {6, "Loopback Test Menu", g_testItems};
MenuInfo MENU_DiagLoopbackShort = {8, "Diagnostic Menu (Loopback)", g_loopShortItems};
MenuInfo MENU_DiagLoopbackLong = {9, "Diagnostic Menu (Loopback)", g_loopLongItems};
MenuInfo MENU_DiagRWBuffer = {9, "Diagnostic Menu (R/W Buffer)", g_rwItems};
MenuInfo MENU_DiagConfirm = {3, kWarning, g_confirmItems};

int DIAG_MENU_Init(void) {
  HBA_DMI_MENU_Init();
  return 0;
}

// Repeats the port selection until the user goes to the main or previous menu. A second-level code
// from below therefore leads back to choosing a port.
int DIAG_MENU_Display(void) {
  TCLIMenuLogMessage(100, "DIAG_MENU_Display: <entry>\n");
  int rc = 0;
  do rc = MENU_HBA_Diagnostics_Display();
  while (rc != TCFX_RETURN_TO_MAIN_MENU && rc != TCFX_RETURN_TO_PREV_MENU);
  TCLIMenuLogMessage(100, "DIAG_MENU_Display: <exit> %d\n", rc);
  return rc;
}

int MENU_HBA_Diagnostics_Display(void) {
  SDMDevice* device = nullptr;
  // An FCoE engine line is no Fibre Channel port to test.
  const int chosen = MENU_Display_HBA_Optional(&device, "Diagnostics Menu", 11, 0, 0);
  if (chosen == TCFX_RETURN_TO_MAIN_MENU) {
    // The device may still be null here; the reset accepts that and skips its driver query.
    RestoreVariablesToDefault(device);
    return TCFX_RETURN_TO_MAIN_MENU;
  }
  if (chosen == TCFX_RETURN_TO_PREV_MENU) return TCFX_RETURN_TO_PREV_MENU;
  // Without its working memory the selection chose nothing; offering it
  // again would meet the same failure.
  if (device == nullptr) return TCFX_RETURN_TO_PREV_MENU;
  // The menu is rebuilt on each pass, so its rows reflect the current driver and preferences.
  for (;;) {
    int rc = MENU_Build_DiagnosticsMenu(device);
    switch (rc) {
      case 1:
        if (!loopback_driver_allowed(device)) {
          std::printf("%s", "Diagnostic loopback test is currently disabled (Driver unsupported).\n");
          pause_for_enter();
          return TCFX_RETURN_TO_SECOND_LEVEL_MENU;
        }
        // From here rc holds the submenu's result in place of the choice. The test below the
        // switch therefore sees navigation codes, and a previous-menu code shows this menu again.
        rc = LoopBackTest(device);
        break;
      case 2:
        rc = ReadWriteBufferTest(device);
        break;
      case 3:
        if (Get4GbAnd8GbKXCType(device) > 0) {
          rc = HBA_DMI_MENU_Display(device);
        } else {
          DeleteAllDeviceFromDisableDiagList();
          return TCFX_RETURN_TO_SECOND_LEVEL_MENU;
        }
        break;
      case TCFX_RETURN_TO_MAIN_MENU:
        DeleteAllDeviceFromDisableDiagList();
        return TCFX_RETURN_TO_MAIN_MENU;
      case TCFX_RETURN_TO_SECOND_LEVEL_MENU:
        return TCFX_RETURN_TO_SECOND_LEVEL_MENU;
      default:
        continue;
    }
    if (rc == TCFX_RETURN_TO_MAIN_MENU || rc == TCFX_RETURN_TO_SECOND_LEVEL_MENU) return rc;
    // With no more input the menu would be built and refused without end.
    if (zvdiagmenu::input_gone()) return TCFX_RETURN_TO_MAIN_MENU;
  }
}

// Builds the test menu for the port's chip and returns the value of the chosen row, not its
// position. On chip 17 with the loopback preference off, the rows are main menu, buffer test,
// transceiver and return: choosing position 1 returns 2, the buffer test.
int MENU_Build_DiagnosticsMenu(SDMDevice* device) {
  // Without a device no chip branch is taken, leaving just the buffer test and the navigation
  // rows.
  const int chip = device != nullptr ? CoreGetKXCType(device) : -1;
  bool loop = false;
  bool transceiver = false;
  if (device != nullptr) {
    const bool ioctl = isCurrDriverType(device, "ioctl") != 0;
    if (chip <= 9) {
      loop = true;
    } else if (chip == 10 || chip == 11 || chip == 12) {
      loop = true;
      // The mezzanine check is read differently by chip: on 10, 11 and 12 a result above 0 hides
      // the transceiver row, while on 15 just the result 5 does. An ioctl driver hides it on these
      // four chips.
      transceiver = !ioctl && isIBM8GMezzHBA(device) <= 0;
    } else if (chip == 15) {
      loop = true;
      transceiver = !ioctl && isIBM8GMezzHBA(device) != 5;
    } else if (chip == 17) {
      loop = TCLIPreferenceGetKeyValue(kK7xLoopbackKey, 0) != 0;
      transceiver = true;
    } else if (chip == 21 || chip == 24 || chip == 25 || chip == 26) {
      loop = transceiver = true;
    }
  }
  struct Row {
    const char* label;
    int value;
  };
  std::vector<Row> rows;
  if (loop) rows.push_back({kLoopbackTest, 1});
  rows.push_back({kRWBufferTest, 2});
  if (transceiver) rows.push_back({"Transceiver Details", 3});
  rows.push_back({"Return to Previous Menu", TCFX_RETURN_TO_SECOND_LEVEL_MENU});

  // One entry more than rows, because entry 0 is the main menu item; hence the i - 1 when labels
  // and values are copied.
  const int entries = static_cast<int>(rows.size()) + 1;
  zvmenus::OwnedMenu menu("MENU_Build_DiagnosticsMenu");
  if (!menu.allocate(entries, 100, kUnit)) return TCFX_FAILURE;
  for (int i = 0; i < entries; ++i) {
    char* label = menu.text();
    if (label == nullptr) {
      TCLIMenuLogMessage(100, "%s:  %d:  ERROR:  malloc failed!\n", kUnit, __LINE__);
      return TCFX_RETURN_TO_MAIN_MENU;
    }
    zvmenus::append(label, zvmenus::kText, "%s", i == 0 ? "NULL Menu Item" : rows[i - 1].label);
    menu.items()[i].label = label;
    menu.items()[i].value = i == 0 ? TCFX_RETURN_TO_MAIN_MENU : rows[i - 1].value;
  }
  MenuInfo info{};
  MENU_Init(&info, entries, "Diagnostics Menu", menu.items());
  for (;;) {
    MENU_DisplayMenuWithHBA(device, &info);
    std::int32_t choice = 0;
    // A refused entry shows the same menu again without rebuilding it.
    if (read_menu_choice(&choice, entries) != 0) continue;
    return static_cast<int>(menu.items()[choice].value);
  }
}

// The flag must be up for the whole of SelectVariables and down afterwards, since later menus
// would otherwise take the loopback limits. An early return added between the two assignments
// would break this.
int LoopBackTest(SDMDevice* device) {
  bLoopBackTest = 1;
  const int rc = SelectVariables(device, kLoopbackTest);
  bLoopBackTest = 0;
  return rc;
}

// Works like LoopBackTest with the other flag. CustomizeVariables relies on it to offer the device
// selection.
int ReadWriteBufferTest(SDMDevice* device) {
  bReadWriteBufferTest = 1;
  const int rc = SelectVariables(device, kRWBufferTest);
  bReadWriteBufferTest = 0;
  return rc;
}

int SelectVariables(SDMDevice* device, const char* testName) {
  // Each visit starts from defaults, so settings from one test do not reach the other, whose
  // limits differ.
  reset_table(device);
  char title[64];
  std::snprintf(title, sizeof title, "%s Menu", testName != nullptr ? testName : "");
  // The title points to a local buffer, so it goes into a copy; in the shared MENU_DiagTest the
  // pointer would dangle after the return.
  MenuInfo menu = MENU_DiagTest;
  menu.title = title;
  for (;;) {
    MENU_DisplayMenuWithHBA(device, &menu);
    std::int32_t choice = 0;
    if (read_menu_choice(&choice, menu.count) != 0) continue;
    if (choice == 0) return TCFX_RETURN_TO_MAIN_MENU;
    const int rc = HandleSelection(&menu, choice, device);
    // Other results stay in this loop with the table untouched. That is how the second-level code
    // from StartDiagnosticsMenuTest or CustomizeVariables returns here with the user's settings
    // kept.
    if (rc == TCFX_RETURN_TO_MAIN_MENU || rc == TCFX_RETURN_TO_PREV_MENU) {
      TCLIMenuLogMessage(100, "SelectVariables: returnVal=%d\n", rc);
      reset_table(device);
      return rc;
    }
  }
}

// Shows the settings as the test would receive them, by converting the text table into a parameter
// block for the kind of test whose flag is up. The buffer test is assumed when no flag is set, and
// 115 is returned when memory runs out.
int DisplayCurrentVariables(SDMDevice* device) {
  unsigned code = kDiagRWBuffer;
  if (bLoopBackTest != 0)
    code = kDiagLoopback;
  else if (bReadWriteBufferTest != 0)
    code = kDiagRWBuffer;
  else if (bFCPingTest != 0)
    code = kDiagFCPing;
  auto* params = static_cast<DiagTestParams*>(CoreZMalloc(sizeof(DiagTestParams)));
  if (params == nullptr) return 115;
  CopyUserDiagnosticsDataToDiagTable(device, params, code);
  PrintDiagnosticsDataParams(device, params, code);
  CoreFree(params);
  pause_for_enter();
  return 0;
}

int RestoreVariablesToDefault(SDMDevice* device) {
  reset_table(device);
  TCLIMenuLogMessage(100, "RestoreVariablesToDefault: table reset\n");
  std::printf("%s", "\nRestoring default settings ..., done.\n");
  if (device == nullptr) return 0;
  DEVICEPORTPROPERTY port{};
  // The port data read here is dropped; the status of the query becomes the result.
  return static_cast<int>(SDGetHbaDevicePortProperty(static_cast<std::int32_t>(device->DeviceHandle), 0, &port));
}

int CustomizeVariables(SDMDevice* device) {
  const bool rw = bReadWriteBufferTest != 0;
  // The buffer test has its own menu. For loopback, the longer menu with the type selection
  // appears from a board result of 4 upward.
  MenuInfo* menu = rw ? &MENU_DiagRWBuffer
                      : (Get4GbAnd8GbKXCType(device) >= 4 ? &MENU_DiagLoopbackLong : &MENU_DiagLoopbackShort);
  for (;;) {
    MENU_DisplayMenuWithHBA(device, menu);
    std::int32_t choice = 0;
    if (read_menu_choice(&choice, menu->count) != 0) continue;
    if (choice == 0) return TCFX_RETURN_TO_MAIN_MENU;
    // In the loopback menus the last row is caught here, before its handler. In the buffer menu
    // the last row is handled and comes back as the previous-menu code.
    if (!rw && choice == menu->count - 1) return TCFX_RETURN_TO_SECOND_LEVEL_MENU;
    const int rc = HandleSelection(menu, choice, device);
    // ApplyChanges returns 0, so SelectVariables shows its menu again. A second-level code from a
    // prompt, such as backing out of a list, matches neither test and stays in this menu.
    if (rc == TCFX_RETURN_TO_PREV_MENU) return ApplyChanges(device);
    if (rc == TCFX_RETURN_TO_MAIN_MENU) return TCFX_RETURN_TO_MAIN_MENU;
    if (zvdiagmenu::input_gone()) return TCFX_RETURN_TO_MAIN_MENU;
  }
}

// The prompts have already stored their values in the table, so nothing is left to commit here;
// the log records the settings in force.
int ApplyChanges(SDMDevice* device) {
  for (const UserDiagParamEntry& row : UserDiagnosticsParam)
    TCLIMenuLogMessage(100, "ApplyChanges: %.3s=%.20s\n", row.alias, row.value);
  DiagTestParams params{};
  CopyUserDiagnosticsDataToDiagTable(device, &params, bLoopBackTest != 0 ? kDiagLoopback : kDiagRWBuffer);
  return 0;
}

int StartDiagnosticsMenuTest(SDMDevice* device) {
  for (;;) {
    MENU_Display_Simple(&MENU_DiagConfirm);
    // Starting at -1 keeps an unanswered prompt from being taken for row 0, the main menu.
    std::int32_t choice = -1;
    const int rc = TCFX_GetMenuUserInput(&choice);
    if (rc == -1) continue;
    if (choice == 0) return TCFX_RETURN_TO_MAIN_MENU;
    if (choice == 1) {
      // The result is not passed on: a started, aborted or declined test leads back to the
      // SelectVariables menu with the settings kept.
      RunDiagTest(device);
      return TCFX_RETURN_TO_SECOND_LEVEL_MENU;
    }
    if (choice == 2) {
      TCLIMenuLogMessage(100, "StartDiagnosticsMenuTest: the user declined the test\n");
      return TCFX_RETURN_TO_SECOND_LEVEL_MENU;
    }
  }
}

// Loopback starts without looking for targets. The buffer test needs at least one discovered
// target that the user has not disabled, and otherwise prints why it stops and waits for Enter.
int RunDiagTest(SDMDevice* device) {
  if (bLoopBackTest != 0) {
    CreateLoopbackThreadTest(device);
    return 0;
  }
  const int targets = GetDiscTargetCount(device);
  if (targets <= 0) {
    std::printf("%s", "Diagnostics R/W buffer test aborted. No device found on selected HBA!\n");
    pause_for_enter();
    return TCFX_NO_TARGETS;
  }
  // With 3 targets, 3 disabled ones abort the test and 2 let it run. The cast relies on the check
  // above having already turned away zero and negative counts.
  if (zvdiag::distinct_disabled_devices() >= static_cast<std::uint32_t>(targets)) {
    std::printf("%s", "Read/Write buffer test aborted (Devices not found)!\n");
    pause_for_enter();
    return -15;
  }
  CreateReadWriteBufferThreadTest(device);
  return 0;
}

int PromptDataPattern(SDMDevice* device) {
  const bool lb = loopback();
  const int chip = device != nullptr ? CoreGetKXCType(device) : -1;
  std::vector<Option> options;
  // The three named patterns are offered for loopback alone, and not on chips 21 and 24.
  if (lb && chip != 21 && chip != 24)
    for (const char* p : {"CRPAT", "CJTPAT", "CSPAT"}) options.push_back({p, p});
  options.push_back({"55 - 01010101", "55"});
  options.push_back({"5A - 01011010", "5A"});
  options.push_back({"A5 - 10100101", "A5"});
  options.push_back({"AA - 10101010", "AA"});
  options.push_back({"FF - 11111111", "FF"});
  options.push_back({"User Defined Pattern", "Custom"});
  options.push_back({"Random Pattern", "Random"});
  const std::string current = current_value("DP");
  // Rows are matched by their stored text, so a table value of "Custom" marks the user-defined
  // row.
  for (Option& o : options) o.current = o.value == current;
  for (;;) {
    const int choice =
        choose(kUnit, "Diagnostics Data Pattern", options, TCFX_RETURN_TO_SECOND_LEVEL_MENU, Frame::simple);
    // Values below 1 are navigation or failure codes and go to CustomizeVariables unchanged; the
    // table keeps its old pattern.
    if (choice < 1) return choice;
    std::string value = options[static_cast<std::size_t>(choice - 1)].value;
    char message[ZV_STATUS_MSG_SIZE] = {};
    if (value == "Custom") {
      // The flag follows the pattern: only an accepted pattern sets it (the
      // parser does), so a refused entry leaves the test as it was.
      std::printf("%s: ", "Enter Hex Pattern (xx-xx-xx-xx-xx-xx-xx-xx) ");
      std::fflush(stdout);
      // Eight pairs and seven dashes make 23 characters, which fit here with their terminator.
      char typed[25] = {};
      if (TCFX_GetStandardUserInput(typed, sizeof typed) != 0) {
        std::printf("%s\n", "Unrecognized data pattern!\n");
        continue;
      }
      if (ParseDataPattern(typed, message) != 0) {
        std::printf("%s\n", message);
        continue;
      }
      // A named pattern typed here ("AA", "CJTPAT", "random") is stored by
      // its name: "Custom" would stand for eight bytes nobody entered.
      if (bCustomPattern == 0) value = striscmp(typed, "RPAT") == 0 ? "Random" : typed;
    } else if (value == "Random") {
      bCustomPattern = 0;
    } else {
      // The custom flag is cleared after the parser accepts the pattern, so a refusal changes
      // nothing and the list is shown again.
      if (ParseDiagnosticsParameters("DP", value.c_str(), message) != 0) continue;
      bCustomPattern = 0;
    }
    store("DP", value.c_str());
    return 0;
  }
}

// Offers sizes by test, connection mode and chip. The buffer test stops at 128 bytes; loopback
// reaches 2048, and in loop mode, or point to point on chips 21 and 24, 65535. The extended
// preference adds larger sizes in loop mode. Without a device, the mode counts as loop.
int PromptDataSize(SDMDevice* device) {
  const bool lb = loopback();
  const int chip = device != nullptr ? CoreGetKXCType(device) : -1;
  // The record's mode as it stands: this prompt asks no driver.
  const int mode = device != nullptr ? device->DevicePortProperty.ConnectionMode : 2;
  std::vector<int> sizes = {8, 16, 32, 64, 128};
  if (lb) {
    for (int s : {256, 512, 1024, 2048}) sizes.push_back(s);
    if ((mode == 1 && (chip == 21 || chip == 24)) || mode == 2)
      for (int s : {4096, 8192, 16384, 32768, 65535}) sizes.push_back(s);
    if (mode == 2 && TCLIPreferenceGetKeyValue(kExtendedKey, 0) != 0)
      for (int s : {131072, 262144, 524287, 1048576, 2097512}) sizes.push_back(s);
  }
  const int current = GetUserDiagParamValue("DS");
  std::vector<Option> options;
  // Label, stored text and current mark come from the same number. If the table holds a size not
  // offered here, no row is marked.
  for (int s : sizes) options.push_back({std::to_string(s) + " bytes", std::to_string(s), s == current});
  const int choice = choose(kUnit, "Diagnostics Data Size", options, TCFX_RETURN_TO_SECOND_LEVEL_MENU, Frame::simple);
  if (choice < 1) return choice;
  store("DS", options[static_cast<std::size_t>(choice - 1)].value.c_str());
  return 0;
}

int PromptTestCount(void) {
  // A count of 0 is how continuous mode is stored, so a number entered here would silently switch
  // that mode off.
  if (GetUserDiagParamValue("TC") == 0) {
    TCLIMenuLogMessage(100, "Cannot set the number of iterations when continuously mode is currently enable!");
    return TCFX_RETURN_TO_PREV_MENU;
  }
  static const NumberPrompt kCount = {
      "TC",
      {"Enter Number of Test(s) [1-65535]", "Enter Number of Test(s) [1-10000]"},
      {"Test count must be from 1 to 65535!\n", "Test count must be from 1 to 10000!\n"},
      "Test count updated successfully.\n"};
  return number_prompt(kCount, false);
}

int PromptTestIncrement(void) {
  if (GetUserDiagParamValue("TI") == 0) {
    std::printf("%s\n", "Test increment(s) must be from 1 to 65535!\n");
    return TCFX_RETURN_TO_PREV_MENU;
  }
  static const NumberPrompt kIncrement = {
      "TI",
      {"Enter Number of Test Increment(s) [1-65535]", "Enter Number of Test Increment(s) [1-10000]"},
      {"Test increment(s) must be from 1 to 65535!\n", "Test increment(s) must be from 1 to 10000!\n"},
      "Test increment updated successfully.\n"};
  // Here an entry that cannot be read gets the range message, whereas the count prompt prints
  // "Invalid input!".
  return number_prompt(kIncrement, true);
}

int PromptOnErrorPolicy(SDMDevice*) {
  std::vector<Option> options = {{"Ignore on Error", "0"}, {"Stop on Error", "1"}, {"Loop on Error", "2"}};
  const std::string current = current_value("OE");
  for (Option& o : options) o.current = o.value == current;
  const int choice =
      choose(kUnit, "Diagnostics On Error Handler", options, TCFX_RETURN_TO_SECOND_LEVEL_MENU, Frame::simple);
  if (choice < 1) return choice;
  // The stored digit is one less than the row number: row 2, "Stop on Error", stores "1".
  store("OE", options[static_cast<std::size_t>(choice - 1)].value.c_str());
  return 0;
}

int EnableDisableTestContinuousMode(SDMDevice*) {
  const bool lb = loopback();
  // No separate flag exists for continuous mode; a test count of 0 is the mark.
  const bool continuous = GetUserDiagParamValue("TC") == 0;
  const std::vector<Option> options = {{"Enable Continuous Mode", "1", continuous},
                                       {"Disable Continuous Mode", "0", !continuous}};
  const int choice = choose(kUnit, "Diagnostics Start Mode", options, TCFX_RETURN_TO_SECOND_LEVEL_MENU, Frame::simple);
  if (choice < 1) return choice;
  if (choice == 1) {
    store("TC", "0");
    // The increment is set along with the count: 1000 for loopback, 1 for the buffer test.
    store("TI", lb ? "1000" : "1");
    std::printf("%s\n\n", "Continuous Mode has been enabled.");
  } else {
    // Leaving continuous mode needs a real count again, and takes the highest that PromptTestCount
    // accepts for this test.
    store("TC", lb ? "65535" : "10000");
    const int order = CompareUserDiagParamValue("tc", "ti");
    if (order == 1 || order == 2) {
      std::printf("Error: Test count must be greater than or equal to the test increment (%d) !\n",
                  GetUserDiagParamValue("TI"));
      // Runs after the message, which still prints the increment that was too large.
      store("TI", "1");
    }
    std::printf("%s\n\n", "Continuous Mode has been disabled.");
  }
  return 0;
}

int SelectLoopbackTypeMenu(SDMDevice* device) {
  const int chip = device != nullptr ? CoreGetKXCType(device) : -1;
  // Asks the driver afresh, since the mode decides between the echo and external rows.
  const bool p2p = connection_mode(device) == 1;
  const bool maxio = TCLIPreferenceGetKeyValue(kMaxioKey, 0) != 0;
  const bool k7xKey = TCLIPreferenceGetKeyValue(kK7xLoopbackKey, 0) == 1;
  const bool intKey = TCLIPreferenceGetKeyValue(kIntLoopbackKey, 0) == 1;
  bool tenBit = false, serial = false, internal = false, external = false, echo = false, bidi = false;
  // Point to point offers the echo loopback, other modes the external one.
  const auto echo_or_external = [&] { (p2p ? echo : external) = true; };
  switch (chip) {
    case 12:
      tenBit = serial = external = true;
      bidi = maxio;
      break;
    case 15:
    case 26:
      internal = true;
      echo_or_external();
      break;
    case 17:
      // Without the preference, chip 17 offers no loopback type at all, and the internal one needs
      // a second preference as well.
      if (k7xKey) {
        echo_or_external();
        internal = intKey;
      }
      break;
    case 21:
      if (k7xKey) echo_or_external();
      internal = true;
      break;
    case 24:
      internal = external = true;
      bidi = maxio;
      break;
    default:
      external = true;
      break;
  }
  std::vector<Option> options;
  if (tenBit) options.push_back({"10 bit Internal Loopback", "0"});
  if (serial) options.push_back({"1 bit Serial Internal Loopback", "1"});
  if (internal) options.push_back({"Internal Loopback", "4"});
  if (external) options.push_back({"External Loopback", "2"});
  if (echo) options.push_back({"Special Echo FCoE Loopback", "3"});
  if (bidi) options.push_back({"Max BiDi Loopback", "5", current_value("LT") == "5"});
  const int choice = choose(kUnit, "Diagnostics Start Mode", options, TCFX_RETURN_TO_SECOND_LEVEL_MENU, Frame::simple);
  if (choice < 1) return choice;
  // The stored value comes from the row, not its number. On chip 15 in point to point the rows are
  // internal (4) and echo (3), so choosing 2 stores "3".
  store("LT", options[static_cast<std::size_t>(choice - 1)].value.c_str());
  return 0;
}

// Toggles targets in or out of the buffer test, showing the selection again after each change
// until the user leaves it.
int SelectDevicesForReadWriteBufferTest(SDMDevice* device) {
  for (;;) {
    SDMTarget* target = nullptr;
    const int rc = MENU_Display_Select_Targets_to_Diagnostics_For_HBA(device, &target);
    if (rc == TCFX_RETURN_TO_MAIN_MENU) return TCFX_RETURN_TO_MAIN_MENU;
    // Backing out and having no targets both become the second-level code, which brings
    // CustomizeVariables back to its own menu.
    if (rc == TCFX_RETURN_TO_PREV_MENU || rc == TCFX_RETURN_TO_SECOND_LEVEL_MENU || rc == TCFX_NO_TARGETS)
      return TCFX_RETURN_TO_SECOND_LEVEL_MENU;
    if (target == nullptr) {
      // Nothing chosen and nothing more will be typed.
      if (zvdiagmenu::input_gone()) return TCFX_RETURN_TO_MAIN_MENU;
      continue;
    }
    const std::uint8_t* wwpn = target->DiscTargetProperty.PortWWN;
    // The port name is the key: a listed target is removed and an unlisted one added, so choosing
    // a target twice restores it. An added entry is given the list's length before the addition,
    // for example 2 when two are already listed.
    if (FindDeviceInDisableDiagList(wwpn) != nullptr)
      DeleteDeviceFromDisableDiagList(wwpn);
    else
      AddDeviceToDisableList(wwpn, static_cast<std::uint32_t>(CountDisableDiagDeviceList()), 0);
  }
}

}  // extern "C"
