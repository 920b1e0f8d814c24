// The "HBA Parameters" dialogue: the port's parameters menu, the configure
// menu of its chip family and "Commit Changes". The editors only record
// pending keyword values; nothing reaches the adapter before the commit.
#include "menus/hbaparams.h"

#include <cstdio>

#include "cli/interactive.h"
#include "cli/nvramparams.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/list/modelpred.h"
#include "menus/menuutil.h"
#include "settings/updatenvram.h"
#include "targets/hbaparams.h"

namespace {

using namespace zvmenus;

// Tag that MENU_HBA_Parameters hands to the allocation of its menu. The configure menus don't need
// it, as their tables are static.
constexpr char kParamsUnit[] = "common/src/sethbaparamsmenu";

// The value stays 0 in these rows because ConfigParamsMenu dispatches through HandleSelection,
// which uses only the handler. The rows must stay above the tables, which copy them during
// initialization in order of definition.
#define ROW(label, handler) {label, handler, 0}
// Has to be entry 0 of every table: ConfigParamsMenu takes choice 0 as the way to the main menu
// before any dispatch, so this handler isn't called from there.
const MenuItem kRowReturn = ROW("Return to Main Menu", MENU_HandleBackToMainMenu);
const MenuItem kRowConnection = ROW("Connection Options", ConnectionOptionsMenu);
const MenuItem kRowDataRate = ROW("Data Rate", DataRateMenu);
const MenuItem kRowFrame = ROW("Frame Size", FrameSizeMenu);
const MenuItem kRowEnableHardLoop = ROW("Enable HBA Hard Loop ID", EnableHardLoopIDMenu);
const MenuItem kRowHardLoop = ROW("Hard Loop ID", HardLoopIDMenu);
const MenuItem kRowResetDelay = ROW("Loop Reset Delay (seconds)", ResetDelayMenu);
const MenuItem kRowBios = ROW("Enable BIOS", EnableHostAdapterBIOSMenu);
const MenuItem kRowTape = ROW("Enable Fibre Channel Tape Support", EnableFCTapeSupportMenu);
const MenuItem kRowOpMode = ROW("Operation Mode", OperationModeMenu);
const MenuItem kRowIntDelay = ROW("Interrupt Delay Timer (100 microseconds)", InterruptDelayTimerMenu);
const MenuItem kRowThrottle = ROW("Execution Throttle", ExecutionThrottleMenu);
const MenuItem kRowExtLog = ROW("Enable Extended Error Logging", EnableExtendedLoggingMenu);
const MenuItem kRowLoginRetry = ROW("Login Retry Count", LoginRetryCountMenu);
const MenuItem kRowLipReset = ROW("Enable LIP Reset", EnableLipResetMenu);
const MenuItem kRowPortDown = ROW("Port Down Retry Count", PortDownRetryCountMenu);
const MenuItem kRowLipFull = ROW("Enable LIP Full Login", EnableLIPFullLoginMenu);
const MenuItem kRowLinkDown = ROW("Link Down Timeout (seconds)", LinkDownTimeoutMenu);
const MenuItem kRowTargetReset = ROW("Enable Target Reset", EnableTargetResetMenu);
const MenuItem kRowLuns = ROW("LUNs per Target", MaxLunsPerTargetMenu);
const MenuItem kRowOutOfOrder = ROW("Enable Receive Out Of Order Frame", EnableReceiveOutOfOrderFrameMenu);
const MenuItem kRowLR = ROW("Enable LR Ext. Credits", EnableLRMenu);
// CommitChangesMenu always answers with the previous-menu code, so picking this row also closes
// the configure menu, whatever the outcome of the commit.
const MenuItem kRowCommit = ROW("Commit Changes", CommitChangesMenu);
const MenuItem kRowAbort = ROW("Abort Changes", MENU_HandleBackToPreviousMenu);
#undef ROW

// The configure menus of the chip families, each in the order every table
// lists its entries.
MenuItem SET_HBA_PARAMS_CONFIG_2200_MenuContents[] = {
    kRowReturn,   kRowConnection, kRowFrame,     kRowEnableHardLoop, kRowHardLoop, kRowResetDelay,  kRowBios,
    kRowTape,     kRowThrottle,   kRowExtLog,    kRowLoginRetry,     kRowLipReset, kRowPortDown,    kRowLipFull,
    kRowLinkDown, kRowTargetReset, kRowLuns,     kRowCommit,         kRowAbort};
// Has the 2200 rows plus Data Rate, Operation Mode and Interrupt Delay Timer: 19 + 3 = 22.
MenuItem SET_HBA_PARAMS_CONFIG_2300_MenuContents[] = {
    kRowReturn,    kRowConnection, kRowDataRate, kRowFrame,    kRowEnableHardLoop, kRowHardLoop, kRowResetDelay, kRowBios,
    kRowTape,      kRowOpMode,     kRowIntDelay, kRowThrottle, kRowExtLog,         kRowLoginRetry, kRowLipReset, kRowPortDown,
    kRowLipFull,   kRowLinkDown,   kRowTargetReset, kRowLuns,  kRowCommit,         kRowAbort};
// The 2300 rows without the two hard loop rows, Operation Mode and Interrupt Delay Timer: 22 - 4 =
// 18.
MenuItem SET_HBA_PARAMS_CONFIG_200_MenuContents[] = {
    kRowReturn,   kRowConnection, kRowDataRate, kRowFrame,       kRowResetDelay, kRowBios,   kRowTape,  kRowThrottle, kRowExtLog,
    kRowLoginRetry, kRowLipReset, kRowPortDown, kRowLipFull,     kRowLinkDown,   kRowTargetReset, kRowLuns, kRowCommit, kRowAbort};
// Against the 2300 table, extended error logging and LIP Reset drop out and Receive Out Of Order
// Frame comes in: 22 - 2 + 1 = 21.
MenuItem SET_HBA_PARAMS_CONFIG_2400_MenuContents[] = {
    kRowReturn,  kRowConnection, kRowDataRate,   kRowFrame, kRowEnableHardLoop, kRowHardLoop,   kRowResetDelay,
    kRowBios,    kRowTape,       kRowOpMode,     kRowIntDelay, kRowThrottle,    kRowLoginRetry, kRowPortDown,
    kRowLipFull, kRowLinkDown,   kRowTargetReset, kRowLuns, kRowOutOfOrder,     kRowCommit,     kRowAbort};
// The 2400 rows plus LR Ext. Credits just before Commit Changes, hence 22.
MenuItem SET_HBA_PARAMS_CONFIG_2500_MenuContents[] = {
    kRowReturn,  kRowConnection, kRowDataRate,   kRowFrame, kRowEnableHardLoop, kRowHardLoop,   kRowResetDelay, kRowBios,
    kRowTape,    kRowOpMode,     kRowIntDelay,   kRowThrottle, kRowLoginRetry,  kRowPortDown,   kRowLipFull,    kRowLinkDown,
    kRowTargetReset, kRowLuns,   kRowOutOfOrder, kRowLR,    kRowCommit,         kRowAbort};
// The 2500 rows without the two hard loop rows and LIP Full Login: 22 - 3 = 19.
MenuItem SET_HBA_PARAMS_CONFIG_814X_MenuContents[] = {
    kRowReturn,    kRowConnection, kRowDataRate, kRowFrame,   kRowResetDelay,  kRowBios, kRowTape,       kRowOpMode, kRowIntDelay, kRowThrottle,
    kRowLoginRetry, kRowPortDown,  kRowLinkDown, kRowTargetReset, kRowLuns,    kRowOutOfOrder, kRowLR,   kRowCommit, kRowAbort};
// Also the fallback for chip types that config_table_of doesn't name. It is the 814X list without
// Operation Mode, Interrupt Delay Timer and LR Ext. Credits: 19 - 3 = 16.
MenuItem SET_HBA_PARAMS_CONFIG_K7X_MenuContents[] = {
    kRowReturn,   kRowConnection, kRowDataRate, kRowFrame, kRowResetDelay, kRowBios, kRowTape,       kRowThrottle,
    kRowLoginRetry, kRowPortDown, kRowLinkDown, kRowTargetReset, kRowLuns, kRowOutOfOrder, kRowCommit, kRowAbort};
// Same rows in the same order as the 2500 table, but kept as a separate array, so a change to one
// doesn't reach the other.
MenuItem SET_HBA_PARAMS_CONFIG_Birch_FC_MenuContents[] = {
    kRowReturn,  kRowConnection, kRowDataRate,   kRowFrame, kRowEnableHardLoop, kRowHardLoop,   kRowResetDelay, kRowBios,
    kRowTape,    kRowOpMode,     kRowIntDelay,   kRowThrottle, kRowLoginRetry,  kRowPortDown,   kRowLipFull,    kRowLinkDown,
    kRowTargetReset, kRowLuns,   kRowOutOfOrder, kRowLR,    kRowCommit,         kRowAbort};
// The 814X rows without Execution Throttle, hence 18.
MenuItem SET_HBA_PARAMS_CONFIG_Birch_CNA_MenuContents[] = {
    kRowReturn,    kRowConnection, kRowDataRate, kRowFrame,       kRowResetDelay, kRowBios,   kRowTape,       kRowOpMode, kRowIntDelay,
    kRowLoginRetry, kRowPortDown,  kRowLinkDown, kRowTargetReset, kRowLuns,       kRowOutOfOrder, kRowLR,     kRowCommit, kRowAbort};
// Row for row the same as the K7X table.
MenuItem SET_HBA_PARAMS_CONFIG_CEDAR_MenuContents[] = {
    kRowReturn,   kRowConnection, kRowDataRate, kRowFrame, kRowResetDelay, kRowBios, kRowTape,       kRowThrottle,
    kRowLoginRetry, kRowPortDown, kRowLinkDown, kRowTargetReset, kRowLuns, kRowOutOfOrder, kRowCommit, kRowAbort};
// Row for row the same as the 2400 table, so it has no LR Ext. Credits entry.
MenuItem SET_HBA_PARAMS_CONFIG_Dorrit_MenuContents[] = {
    kRowReturn,  kRowConnection, kRowDataRate,   kRowFrame, kRowEnableHardLoop, kRowHardLoop,   kRowResetDelay,
    kRowBios,    kRowTape,       kRowOpMode,     kRowIntDelay, kRowThrottle,    kRowLoginRetry, kRowPortDown,
    kRowLipFull, kRowLinkDown,   kRowTargetReset, kRowLuns, kRowOutOfOrder,     kRowCommit,     kRowAbort};

// Taking the array by reference lets the compiler deduce N. Passed as a pointer, the table would
// lose its length and the checks below could not be made at compile time.
template <std::size_t N>
constexpr int config_count(const MenuItem (&)[N]) {
  return static_cast<int>(N);
}
// These checks pin the number of entries of each table, so a row added or dropped by accident
// stops the build. They don't see a wrong order or a swapped row; a deliberate change has to
// update the number here as well.
static_assert(config_count(SET_HBA_PARAMS_CONFIG_2200_MenuContents) == 19);
static_assert(config_count(SET_HBA_PARAMS_CONFIG_2300_MenuContents) == 22);
static_assert(config_count(SET_HBA_PARAMS_CONFIG_200_MenuContents) == 18);
static_assert(config_count(SET_HBA_PARAMS_CONFIG_2400_MenuContents) == 21);
static_assert(config_count(SET_HBA_PARAMS_CONFIG_2500_MenuContents) == 22);
static_assert(config_count(SET_HBA_PARAMS_CONFIG_814X_MenuContents) == 19);
static_assert(config_count(SET_HBA_PARAMS_CONFIG_Birch_CNA_MenuContents) == 18);
static_assert(config_count(SET_HBA_PARAMS_CONFIG_Birch_FC_MenuContents) == 22);
static_assert(config_count(SET_HBA_PARAMS_CONFIG_Dorrit_MenuContents) == 21);
static_assert(config_count(SET_HBA_PARAMS_CONFIG_CEDAR_MenuContents) == 16);
static_assert(config_count(SET_HBA_PARAMS_CONFIG_K7X_MenuContents) == 16);

// A table together with its length, since the tables differ in size and a bare pointer could not
// tell ConfigParamsMenu where the valid choices end.
struct ConfigTable {
  MenuItem* items;
  int count;
};

// Pairs a table with its deduced length, so the count can't drift from the array. The result
// points at the static table itself and copies no rows.
template <std::size_t N>
ConfigTable config_table(MenuItem (&items)[N]) {
  return {items, static_cast<int>(N)};
}

// Maps the chip type from CoreGetKXCType to its configure table. It never fails: a number without
// a case, such as 14 or 22, gets the K7X table from the default branch.
ConfigTable config_table_of(int kxc) {
  switch (kxc) {
    case 0: case 1: return config_table(SET_HBA_PARAMS_CONFIG_2200_MenuContents);
    case 2: case 3: case 4: case 5: return config_table(SET_HBA_PARAMS_CONFIG_2300_MenuContents);
    case 6: case 7: case 8: case 9: return config_table(SET_HBA_PARAMS_CONFIG_200_MenuContents);
    case 10: case 11: case 13: return config_table(SET_HBA_PARAMS_CONFIG_2400_MenuContents);
    case 12: return config_table(SET_HBA_PARAMS_CONFIG_2500_MenuContents);
    case 15: return config_table(SET_HBA_PARAMS_CONFIG_814X_MenuContents);
    case 21: return config_table(SET_HBA_PARAMS_CONFIG_Birch_CNA_MenuContents);
    case 24: return config_table(SET_HBA_PARAMS_CONFIG_Birch_FC_MenuContents);
    case 25: return config_table(SET_HBA_PARAMS_CONFIG_Dorrit_MenuContents);
    case 26: return config_table(SET_HBA_PARAMS_CONFIG_CEDAR_MenuContents);
    default: return config_table(SET_HBA_PARAMS_CONFIG_K7X_MenuContents);
  }
}

// The prompt ends without a newline, so buffered output could hold it back; the flush makes it
// visible before the program blocks on the key.
void params_pause() {
  std::printf("%s", "\n\tPress <Enter> to continue: ");
  std::fflush(stdout);
  TCFX_GetEnterKeystroke();
}

// Loads the port's settings into the shared HbaParameters and its error flags, replacing those of
// the port read before. Callers treat any result other than 0 as a failure.
int read_port_params(SDMDevice* d) { return GetHBAParamsInfo(d, &HbaParameters, &hbaParamsErrorFlags, 1); }

// The parameters could not be read: said before the way back to the main
// menu, which would otherwise come without a word.
int unreadable_params(SDMDevice* d) {
  std::printf("Unable to retrieve HBA parameters of HBA instance %d!\n", static_cast<int>(d->DeviceNumber));
  params_pause();
  return TCFX_RETURN_TO_MAIN_MENU;
}

}  // namespace

extern "C" {

// The one record behind the whole dialogue: read_port_params fills it, and CommitChangesMenu
// compares pending values with it and passes it to both update calls. It holds a single port at a
// time, so it must be read again when the port changes.
HBAParameters HbaParameters{};
HBAParamsStructErrorFlags hbaParamsErrorFlags{};
// Cleared before each read that opens the configure menu. CommitChangesMenu doesn't rely on what
// the editors left here but computes it anew.
std::int32_t bConfigUpdate = 0;
// Filled again on each entry to ConfigParamsMenu, because the table and its count depend on the
// chip type of the chosen port.
MenuInfo MENU_HbaConfigure = {0, nullptr, nullptr};

// Shows the parameters menu and returns the value of the chosen row without calling any handler: 1
// to display, 2 to configure, 3 to restore defaults, or a navigation code. The caller has to act
// on that result.
int MENU_HBA_Parameters(SDMDevice* d) {
  if (d == nullptr) {
    TCLIMenuLogMessage(100, "MENU_HBA_Parameters: No adapter found!\n");
    return TCFX_RETURN_TO_MAIN_MENU;
  }
  // An unsupported adapter gets 3 rows, a supported one with a chip type below 10 gets 4, and the
  // others get 5. The count must agree with the rows appended below, because it also limits the
  // valid choices.
  const int count = isAdapterSupported(d, nullptr) <= 0 ? 3 : CoreGetKXCType(d) < 10 ? 4 : 5;
  struct Row {
    const char* label;
    MenuHandler handler;
    int value;
  };
  // Choice 0 is accepted although its label is only a placeholder, and it leads to the main menu.
  // Array slots that stay unfilled are zeroed and lie beyond count, so they are never read.
  Row rows[5] = {{"NULL Menu Item", MENU_HandleBackToMainMenu, TCFX_RETURN_TO_MAIN_MENU},
                 {"Display HBA Parameters", nullptr, 1}};
  int n = 2;
  if (count >= 4) rows[n++] = {"Configure HBA Parameters", nullptr, 2};
  if (count == 5) rows[n++] = {"Restore Defaults", nullptr, 3};
  // The return row moves with the count: index 2, 3 or 4 for 3, 4 or 5 rows. That is why the row's
  // value is returned and not the number typed: with 4 rows, choice 3 means going back, not
  // restoring defaults.
  rows[n++] = {"Return to Previous Menu", MENU_HandleBackToSecondLevelMenu, TCFX_RETURN_TO_SECOND_LEVEL_MENU};

  OwnedMenu menu("MENU_HBA_Parameters");
  if (!menu.allocate(count, 3, kParamsUnit)) return TCFX_RETURN_TO_MAIN_MENU;
  for (int i = 0; i < count; ++i) {
    char* label = menu.text();
    if (label == nullptr) return TCFX_RETURN_TO_MAIN_MENU;
    append(label, kText, "%s", rows[i].label);
    menu.items()[i] = {label, rows[i].handler, rows[i].value};
    TCLIMenuLogMessage(100, "Added: %d %s %d\n", i, label, rows[i].value);
  }
  MenuInfo info{};
  MENU_Init(&info, count, "HBA Parameters Menu", menu.items());
  std::int32_t choice = 0;
  for (;;) {
    MENU_DisplayMenuWithHBA(d, &info);
    // Both a failed read and a number outside 0 to count - 1 show the menu again; the index used
    // after the loop is therefore always valid.
    if (read_choice(&choice) == 0 && choice >= 0 && choice < count) break;
    std::printf("%s", "Error: Invalid selection!");
  }
  for (int i = 0; i < count; ++i) TCLIMenuLogMessage(100, "Freeing allocated memory.\n");
  // The value is read while the menu object still exists; its destructor runs only after the
  // return value has been computed.
  return static_cast<int>(menu.items()[choice].value);
}

// Opens the configure menu for a port the caller has already chosen. For a non-null port
// ConfigParamsMenu returns only the main-menu or previous-menu code, and either ends the loop.
int ConfigHBAParameters(SDMDevice* d) {
  int rc = 0;
  while (rc != TCFX_RETURN_TO_MAIN_MENU && rc != TCFX_RETURN_TO_PREV_MENU) {
    if (isAdapterSupported(d, nullptr) <= 0) {
      std::printf("%s", "Current HBA is not supported!\n");
      return TCFX_RETURN_TO_PREV_MENU;
    }
    // The flag and the record are renewed before the menu opens, so that the later comparison in
    // CommitChangesMenu runs against the port's current settings and not those of an earlier
    // session.
    bConfigUpdate = 0;
    if (read_port_params(d) != 0) return unreadable_params(d);
    rc = ConfigParamsMenu(d);
  }
  return rc;
}

// Runs the configure menu until a row answers with the main-menu or previous-menu code.
// HbaParameters must already hold this port's settings, since nothing is read here.
int ConfigParamsMenu(SDMDevice* d) {
  if (d == nullptr) return TCFX_RETURN_TO_SECOND_LEVEL_MENU;
  const ConfigTable t = config_table_of(CoreGetKXCType(d));
  MENU_Init(&MENU_HbaConfigure, t.count, "Configure Parameters Menu", t.items);
  for (;;) {
    MENU_DisplayMenuWithHBA(d, &MENU_HbaConfigure);
    std::int32_t choice = 0;
    // The limit is the table's own count: with the 16 rows of the K7X table, 15 is the last valid
    // choice. HandleSelection does no range check, so this test is what protects its array access.
    if (read_choice(&choice) != 0 || choice < 0 || choice >= t.count) {
      std::printf("%s", "Error: Invalid selection!");
      continue;
    }
    if (choice == 0) {
      // Leaving by either exit resets the parameter table, so values that were entered but not
      // committed don't carry over to the next port.
      SET_HBA_PARAMS_InitializeParamTable();
      return TCFX_RETURN_TO_MAIN_MENU;
    }
    const int rc = HandleSelection(&MENU_HbaConfigure, choice, d);
    TCLIMenuLogMessage(100, "SelStatus=%d\n", rc);
    // Any other result, such as that of an editor or a failure, keeps the menu open with the
    // pending values intact. Several parameters can so be edited before one commit.
    if (rc == TCFX_RETURN_TO_MAIN_MENU || rc == TCFX_RETURN_TO_PREV_MENU) {
      SET_HBA_PARAMS_InitializeParamTable();
      return rc;
    }
  }
}

// The index must be within the menu's item count. A row without a handler gives TCFX_FAILURE
// instead of a call through a null pointer.
int HandleSelection(MenuInfo* menu, int index, SDMDevice* d) {
  const MenuHandler handler = menu->items[index].handler;
  return handler != nullptr ? handler(d) : TCFX_FAILURE;
}

// Works in fixed stages: compare, write the NVRAM configuration, apply the parameters, read back.
// Each stage runs only if the one before it succeeded. The port must not be null, and
// HbaParameters must hold its record.
int CommitChangesMenu(SDMDevice* d) {
  TCLIMenuLogMessage(100, "CommitChangesMenu: <entry>\n");
  // Only a pending value that differs from the record counts; the editors'
  // flag also rises for a value chosen again.
  bConfigUpdate = IsConfigChanged(d, &HbaParameters) != 0 ? 1 : 0;
  if (bConfigUpdate == 0) {
    std::printf("%s", "Save configuration aborted (No changes)!\n");
  } else {
    const long instance = static_cast<long>(d->DeviceNumber);
    TCLIMenuLogMessage(100, "CommitChangesMenu: Updating NVRAM...\n");
    if (UpdateUserNVRAMConfig(d, &HbaParameters, 30) != 0) {
      TCLIMenuLogMessage(100, "CommitChangesMenu: UpdateUserNVRAMConfig FAILED!\n");
    } else {
      TCLIMenuLogMessage(100, "CommitChangesMenu: UpdateUserNVRAMConfig succeeded.\n");
      if (const int rc = UpdateHBAParameters(d, &HbaParameters); rc != 0) {
        // Written but not applied is said as such, not as a change not made.
        if (char saved[160]; NvramSavedMessage(rc, instance, saved, sizeof saved) != 0)
          std::printf("%s\n", saved);
        else
          std::printf("Unable to modify HBA Parameters settings on selected HBA (Instance %ld)!\n", instance);
      } else {
        TCLIMenuLogMessage(100, "CommitChangesMenu: UpdateHBAParameters Succeeded.\n");
        if (PostVerifyHBAParameter(d) != 0) {
          TCLIMenuLogMessage(100, "CommitChangesMenu: PostVerifyHBAParameter FAILED!\n");
          // Written but not read back: no "Update Complete", and not silence either.
          std::printf("Changes have been saved to HBA instance %ld, but reading them back failed!\n", instance);
        } else {
          TCLIMenuLogMessage(100, "CommitChangesMenu: PostVerifyHBAParameter Succeeded.\n");
          // Reached only after the read-back succeeded. If no reboot is needed, the reboot mark is
          // also cleared; otherwise the message tells the user to reboot and the mark is left
          // alone.
          if (IsNoRebootRequired() != 0) {
            std::printf("HBA Parameters Update Complete. Changes have been saved to HBA instance %ld.\n", instance);
            SetRebootRequired(0);
          } else {
            std::printf(
                "HBA Parameters Update Complete. Changes have been saved to HBA instance %ld and a reboot is "
                "required.\n",
                instance);
          }
        }
      }
    }
    bConfigUpdate = 0;
  }
  // Done on every path, including an unchanged or failed commit: pending values are dropped, and
  // another attempt means entering them again.
  SET_HBA_PARAMS_InitializeParamTable();
  TCLIMenuLogMessage(100, "CommitChangesMenu:  <exit>\n");
  // Holds the outcome on the screen until Enter is pressed, before control goes back and another
  // menu is drawn.
  params_pause();
  return TCFX_RETURN_TO_PREV_MENU;
}

// Full path from picking a port to its configure menu. A previous-menu result from
// ConfigParamsMenu, as after a commit, returns to the port selection; the same code from the
// selection itself leaves this function.
int SET_HBA_PARAMS_MENU_Display(void) {
  int rc = 0;
  while (rc != TCFX_RETURN_TO_MAIN_MENU) {
    SDMDevice* d = nullptr;
    const int pick = MENU_Display_Select_PhysicalHBA_Or_ALL(&d, "HBA Parameters Menu", 0);
    if (pick == TCFX_RETURN_TO_MAIN_MENU || pick == TCFX_RETURN_TO_PREV_MENU) return pick;
    // Everything below needs one particular port, so a selection that yields none just asks again.
    if (d == nullptr) continue;
    if (isAdapterSupported(d, nullptr) <= 0) {
      std::printf("%s", "Current HBA is not supported!\n");
      return TCFX_RETURN_TO_PREV_MENU;
    }
    bConfigUpdate = 0;
    // Resets the table before the new port is read, so edits left from elsewhere can't be
    // committed to this port.
    SET_HBA_PARAMS_InitializeParamTable();
    if (read_port_params(d) != 0) return unreadable_params(d);
    rc = ConfigParamsMenu(d);
  }
  return rc;
}

void SET_HBA_PARAMS_InitializeParamTable(void) { InitializeParamTable(); }

// Reads a port's settings without opening a menu. It overwrites the shared HbaParameters, so
// pending edits would afterwards be compared with the port read here. A null port gives 8, which
// counts as a failure like any other nonzero result.
int GetAdapterNVRAMParameters(SDMDevice* d) {
  if (d == nullptr) return 8;
  return read_port_params(d);
}

// Nothing has to be prepared in advance: the tables are static, and ConfigParamsMenu sets up its
// menu on each entry.
int SET_HBA_PARAMS_MENU_Init(void) { return 0; }
int HBA_SETTINGS_MENU_Display(void) { return 0; }

}  // extern "C"
