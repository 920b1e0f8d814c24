/*
 * Lets a user choose how a port's driver presents and binds its targets, keeps the choices in the
 * user feature table, and writes them with SetHBAFeatureList only on a commit.
 * FEATURE_MENU_Display gets a port and hands it to settings_of_port, which loads the table,
 * rebuilds the menu for each round and passes the commit item on to commit. The Configure Features
 * tree, entered through SetHBAFeatureListFromMenu, edits the table through its Enable/Disable
 * screens. The built menu lives in MENU_ThisMenu and currMenuContents, which are filled and freed
 * together; bNewDrvBindOpt remembers a picked binding mode until the commit.
 */
#include "settings/featuremenu.h"

#include <cstdio>
#include <cstring>

#include "cli/interactive.h"
#include "cli/request.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/print.h"
#include "core/utils_adapter.h"
#include "fcmodel/devicedb.h"
#include "menus/hbaparams.h"
#include "menus/menuutil.h"
#include "settings/driverparameters.h"
#include "targets/binding.h"
#include "targets/bindlists.h"

namespace {

using zvmenus::input_ended;
using zvmenus::invalid_selection;
using zvmenus::read_choice;

constexpr const char* kUnit = "settings/featuremenu";
constexpr const char kEnter[] = "\n\tPress <Enter> to continue: ";
constexpr const char kNoChanges[] = "Save configuration aborted (No changes)!\n";
constexpr int kLabel = 512;

// The line break and the spaces after it belong to the label, so the item runs over two lines in
// both menus that use it.
constexpr const char* kTextPN = "Present persistently bound target(s) plus\n       any new target(s) with driver default";
constexpr const char* kTextPO = "Present persistently bound target(s) Only";
constexpr const char* kTextNO = "Present targets with driver default";
constexpr const char* kTextBW = "Bind by World Wide Port Name";
constexpr const char* kTextBP = "Bind by Port ID";

constexpr const char* kCommitWarning =
    "Warning:\n\n\tYou have requested to commit driver setting changes\n\tof the adapter. All adapters dependant on "
    "the same\n\tdriver will be affected by the change.\n\n\tDo you want to proceed with the operation? ";
constexpr const char* kPortIdWarning =
    "Warning:\n\n\tYou have requested to change from bind by world wide port name\n\tto bind by port id. All existing "
    "persistent binding information\n\twill be deleted from the current host. To avoid the LUN being disabled\n\t"
    "without a way to enable them, the 'Present targets that are persistently\n\tbound plus any new target(s) found' "
    "settings will be enabled.\n\tAlso after this option is set, Selective LUN will be disabled.\n\n\tDo you want to "
    "proceed with the operation?\n";

void pause_for_enter() {
  std::printf("%s", kEnter);
  // The prompt has no line end, so without the flush it could still sit in the buffer while the
  // next call waits for the key.
  std::fflush(stdout);
  TCFX_GetEnterKeystroke();
}

// One feature row of the Driver Settings Menu.
struct FeatureRow {
  // Key into the user feature table, used both to mark the current row and to store a choice.
  const char* alias;
  const char* text;
  // True for the two rows that pick the binding mode. Choosing one sets bNewDrvBindOpt, without
  // which commit does not ask about the switch to port IDs.
  bool binding;
};
// Table order is menu order: item n of the built menu is entry n - 1. Item 3 is "NO" here but "BW"
// in the shorter table below, so the table and the length given by rows_of must belong together.
constexpr FeatureRow kRowsFailover[] = {{"PN", kTextPN, false}, {"PO", kTextPO, false}, {"NO", kTextNO, false},
                                        {"BW", kTextBW, true},  {"BP", kTextBP, true}};
constexpr FeatureRow kRowsOther[] = {{"PN", kTextPN, false}, {"PO", kTextPO, false}, {"BW", kTextBW, true},
                                     {"BP", kTextBP, true}};

bool failover_driver(const SDMDevice* d) { return isCurrDriverType(d, "-fo") > 0; }

// The feature rows of the port's driver; their count in *n.
const FeatureRow* rows_of(const SDMDevice* d, int* n) {
  if (failover_driver(d)) {
    *n = 5;
    return kRowsFailover;
  }
  *n = 4;
  return kRowsOther;
}

// The labels of the menu's items and the array, built by
// Build_HBA_Feature_Menu.
void free_feature_menu() {
  // A null array means that no menu is built, so calling this twice in a row does no harm.
  if (currMenuContents == nullptr) return;
  // Item 0 carries a string literal and must not be freed, so the loop starts at 1. The count
  // comes from MENU_ThisMenu, which is why that is reset last.
  for (int i = 1; i < MENU_ThisMenu.count; ++i) CoreFree(const_cast<char*>(currMenuContents[i].label));
  CoreFree(currMenuContents);
  currMenuContents = nullptr;
  MENU_ThisMenu = MenuInfo{};
}

// The driver's values of the three features the commit compares.
struct DriverValues {
  int bp = 0, pn = 0, no = 0;
};
DriverValues read_driver(SDMDevice* d) {
  DriverValues v;
  v.bp = GetFeatureConfig(d, 8);
  v.pn = GetFeatureConfig(d, 2);
  v.no = GetFeatureConfig(d, 16);
  return v;
}

void no_changes() {
  // Forgets a picked binding mode too, so a later commit does not ask about port IDs because of an
  // old choice.
  bNewDrvBindOpt = 0;
  std::printf("%s", kNoChanges);
  pause_for_enter();
}

// Commit Changes of the Driver Settings Menu; pending is cleared when the
// changes were written or thrown away.
void commit(SDMDevice* d, const DriverValues& shown, bool* pending) {
  if (!*pending) {
    no_changes();
    return;
  }
  if (GetConfirmation(kCommitWarning) != 1) {
    // Filling the table again with the call that opened the menu throws the user's edits away. Any
    // answer other than 1 ends here.
    PopulateUserFeaturesTable(d, 1);
    bNewDrvBindOpt = 0;
    *pending = false;
    return;
  }
  int bindPortIdNow = 0;
  if (zvsettings::driver_feature_value(d, 8, &bindPortIdNow) != 0) {
    // Without the driver's binding mode nothing is decided: read as "off",
    // a switch to port IDs would drop every binding and then fail to commit.
    // The changes stay pending for another try.
    std::printf("Unable to retrieve current driver feature settings of this HBA (Instance %lu)!\n",
                static_cast<unsigned long>(d->DeviceNumber));
    pause_for_enter();
    return;
  }
  const int userBP = RetrieveSpecificUserFeatureConfigData("BP");
  const int userPN = RetrieveSpecificUserFeatureConfigData("PN");
  const bool failover = failover_driver(d);
  // "NO" has a row only for failover drivers; for the others it is set to 0 and left out of the
  // comparison below.
  const int userNO = failover ? RetrieveSpecificUserFeatureConfigData("NO") : 0;
  // Picking a row that was already current sets pending without a real change, and this catches
  // it. With BP 0 and PN 1 both in the table and in shown, a non-failover port ends here and
  // nothing is written.
  if (userBP == shown.bp && userPN == shown.pn && (!failover || userNO == shown.no)) {
    no_changes();
    return;
  }
  bool yes = true;
  // Asks only for a switch from names to port IDs: the table wants BP, the driver reports 0 for
  // it, and a binding row was picked. The opposite switch goes straight to the write.
  if (userBP != 0 && bindPortIdNow == 0 && bNewDrvBindOpt != 0) {
    if (GetConfirmation(kPortIdWarning) == 1) {
      // The list is loaded just to learn whether there are bindings at all, and is freed in both
      // cases. The bindings are removed before the new mode is written below.
      GetPersistentDeviceList();
      if (PersistentDeviceListCount() > 0) UnbindAllTargetsAllHBAs(0);
      FreePersistentDeviceList();
      // Nothing may be left hidden once the bindings are gone.
      AddUserFeatureConfig("PN", 1);
    } else {
      // Refusing the switch drops every pending edit, those to the target rows included.
      PopulateUserFeaturesTable(d, 1);
      *pending = false;
      yes = false;
    }
    bNewDrvBindOpt = 0;
  }
  if (yes) {
    SetHBAFeatureList(d);
    *pending = false;
    pause_for_enter();
  } else {
    bNewDrvBindOpt = 0;
  }
}

// The Driver Settings Menu of one port: -3 for the main menu, -5 back to the
// port choice, or a build failure.
int settings_of_port(SDMDevice* d) {
  // Loaded once per visit and not once per round, so edits survive each redraw until they are
  // committed or thrown away.
  PopulateUserFeaturesTable(d, 1);
  bool pending = false;
  for (;;) {
    // Read afresh for every round, so commit compares the table with what the driver held when
    // this menu was shown.
    const DriverValues shown = read_driver(d);
    const int built = Build_HBA_Feature_Menu(d);
    // A failed build ends the visit with its own code. The -3 for a label that could not be
    // allocated therefore acts as a return to the main menu.
    if (built != 0) return built;
    int nRows = 0;
    const FeatureRow* rows = rows_of(d, &nRows);
    MENU_Display_DriverSettings(&MENU_ThisMenu, failover_driver(d) ? 1 : 0);
    std::int32_t choice = 0;
    const int rc = read_choice(&choice);
    // Must be taken before free_feature_menu, which resets MENU_ThisMenu and its count.
    const int count = MENU_ThisMenu.count;
    if (rc == -1 || choice < 0 || choice >= count) {
      invalid_selection();
      free_feature_menu();
      continue;
    }
    free_feature_menu();
    if (choice == 0) return TCFX_RETURN_TO_MAIN_MENU;
    if (choice == count - 1) return TCFX_RETURN_TO_PREV_MENU;
    // For a failover driver count is 8: items 1 to 5 are rows, 6 is Commit Changes and 7 goes
    // back. Otherwise count is 7, with rows 1 to 4, then 5 and 6.
    if (choice <= nRows) {
      // Refers to the constant table, not to the menu items that were just freed.
      const FeatureRow& row = rows[choice - 1];
      AddUserFeatureConfig(row.alias, 1);
      pending = true;
      if (row.binding) bNewDrvBindOpt = 1;
      continue;
    }
    commit(d, shown, &pending);
  }
}

// ---- the Configure Features tree

int end_menu(SDMDevice*) { return TCFX_RETURN_TO_MAIN_MENU; }

// Items with a null handler are dispatched by position in the switch of SelectAndSetFeatures, so a
// change of order here needs the same change there.
MenuItem FeaturesSelectVariables_MenuContents[] = {
    {"Return to Main Menu", MENU_HandleBackToMainMenu, 0},
    {"Display Current Configuration", nullptr, 0},
    {"Restore Features to Default", nullptr, 0},
    {"Configure Features", nullptr, 0},
    {"Commit Changes", nullptr, 0},
    {"Return to Previous Menu", MENU_HandleBackToPreviousMenu, 0},
};

// Both ways out use end_menu. ConfigureFeatureOptions repeats for as long as it gets the
// previous-menu code, which the Enable/Disable screens return, so leaving needs a different one.
MenuItem SET_FEATURES_CONFIG_MenuContents[] = {
    {"Return to Main Menu", end_menu, 0},
    {kTextPN, EnableDisablePersistentPlusNew, 0},
    {kTextPO, EnableDisablePersistentOnly, 0},
    {kTextNO, EnableDisableNewOnly, 0},
    {kTextBW, EnableDisableBindByWorldWidePortName, 0},
    {kTextBP, EnableDisableBindByPortID, 0},
    {"Return to Previous Menu", end_menu, 0},
};

MenuItem CONFIRM_TO_SET_HBA_Features[] = {
    {"Return to Main Menu", MENU_HandleBackToMainMenu, 0},
    {"Yes", nullptr, 0},
    {"No", nullptr, 0},
};

struct Setting {
  const char* alias;
  int value;
};

// One Enable/Disable screen: the calls of each answer in order and the
// message after it.
struct Toggle {
  const char* title;
  // Stored in the order given; a null alias ends the list early, as in the two binding screens,
  // which need only two settings.
  Setting enable[3];
  Setting disable[3];
  const char* enabled;
  const char* disabled;
};

// Stores the settings of the chosen answer and goes back one level. SetHBAFeatureList is not
// called here; that is left to Commit Changes.
int run_toggle(const Toggle& t) {
  MenuItem items[] = {{"NULL Menu Item", nullptr, 0},
                      {"Enable", nullptr, 0},
                      {"Disable", nullptr, 0},
                      {"Return to Set Features Configuration Menu", nullptr, 0}};
  MenuInfo menu{};
  MENU_Init(&menu, 4, t.title, items);
  for (;;) {
    MENU_Display_Simple(&menu);
    std::int32_t choice = 0;
    const int rc = read_choice(&choice);
    // 0 is refused here; at the end of input nobody can answer otherwise.
    if (rc == 0 && choice == 0 && input_ended()) return TCFX_RETURN_TO_PREV_MENU;
    if (rc == -1 || choice < 1 || choice >= 4) {
      invalid_selection();
      continue;
    }
    if (choice == 3) return TCFX_RETURN_TO_PREV_MENU;
    const Setting* calls = choice == 1 ? t.enable : t.disable;
    for (int i = 0; i < 3 && calls[i].alias != nullptr; ++i) AddUserFeatureConfig(calls[i].alias, calls[i].value);
    std::printf("%s\n\n", choice == 1 ? t.enabled : t.disabled);
    return TCFX_RETURN_TO_PREV_MENU;
  }
}

}  // namespace

extern "C" {

MenuInfo MENU_ThisMenu = {0, nullptr, nullptr};
MenuItem* currMenuContents = nullptr;

int FEATURES_MENU_Init(void) { return 0; }

// Builds the menu in local variables and publishes it in the two globals only at the end, so any
// failure after the device check leaves them empty. The labels are allocated because they carry
// the "(Current)" mark, and the next free_feature_menu releases them.
int Build_HBA_Feature_Menu(SDMDevice* device) {
  if (device == nullptr) return TCFX_FAILURE;
  free_feature_menu();
  int nRows = 0;
  const FeatureRow* rows = rows_of(device, &nRows);
  // Three more than the rows: item 0, Commit Changes and Return to Previous Menu.
  const int count = nRows + 3;
  auto* items = static_cast<MenuItem*>(CoreZMalloc(static_cast<int>(sizeof(MenuItem)) * count));
  if (items == nullptr) {
    TCLIMenuLogMessage(100, "%s:  %d:  ERROR:  malloc failed!\n", kUnit, __LINE__);
    return TCFX_FAILURE;
  }
  items[0].label = "NULL Menu Item";
  items[0].handler = MENU_HandleBackToMainMenu;
  for (int i = 1; i < count; ++i) {
    auto* label = static_cast<char*>(CoreZMalloc(kLabel));
    if (label == nullptr) {
      // Entry i has no label yet, so only those before it are freed, again without the literal of
      // item 0.
      for (int j = 1; j < i; ++j) CoreFree(const_cast<char*>(items[j].label));
      CoreFree(items);
      return TCFX_RETURN_TO_MAIN_MENU;
    }
    items[i].label = label;
    if (i <= nRows) {
      const FeatureRow& row = rows[i - 1];
      // Marks what the user table holds, not what the driver uses, so a choice shows as current
      // before it is committed.
      const bool current = RetrieveSpecificUserFeatureConfigData(row.alias) == 1;
      std::snprintf(label, kLabel, "%s%s", row.text, current ? " (Current)" : "");
    } else {
      std::snprintf(label, kLabel, "%s", i == count - 2 ? "Commit Changes" : "Return to Previous Menu");
    }
  }
  currMenuContents = items;
  MENU_Init(&MENU_ThisMenu, count, "Driver Settings Menu", items);
  return 0;
}

int FEATURE_MENU_Display(void) {
  for (;;) {
    SDMDevice* d = nullptr;
    const int r = MENU_Display_HBA_Optional(&d, "Driver Settings Menu", 11, 0, 1);
    if (r == TCFX_RETURN_TO_MAIN_MENU || r == TCFX_RETURN_TO_PREV_MENU) return r;
    // Without a usable port the choice is offered again; only the two return codes above leave
    // from here.
    if (r != 0 || d == nullptr) continue;
    const int s = settings_of_port(d);
    // Going back from a port's menu means choosing another port. The main-menu code and build
    // failures go up to the caller.
    if (s == TCFX_RETURN_TO_PREV_MENU) continue;
    return s;
  }
}

int SetHBAFeatureListFromMenu(SDMDevice* device) {
  const int r = SelectAndSetFeatures(device);
  pause_for_enter();
  return r;
}

int SelectAndSetFeatures(SDMDevice* device) {
  MenuInfo menu{};
  MENU_Init(&menu, 6, "Configure Features", FeaturesSelectVariables_MenuContents);
  for (;;) {
    MENU_Display_Simple(&menu);
    std::int32_t choice = 0;
    if (read_choice(&choice) == -1 || choice < 0 || choice >= 6) {
      invalid_selection();
      continue;
    }
    switch (choice) {
      case 0: return TCFX_RETURN_TO_MAIN_MENU;
      case 1: DisplayCurrentConfigVariables(device); break;
      case 2: RestoreConfigVariablesToDefault(device); break;
      case 3: ConfigureFeatureOptions(device); break;
      case 4: StartSetFeaturesFromMenu(device); break;
      // Item 5 opens the port choice of the Driver Settings Menu, and what that returns ends this
      // menu as well.
      default: return FEATURE_MENU_Display();
    }
  }
}

// Prints the request only when UpdateFeatureFromUser gives 0, but frees the result list and the
// request either way. Returns 115 without memory.
int DisplayCurrentConfigVariables(SDMDevice* device) {
  auto* request = static_cast<SetFeatureRequest*>(CoreZMalloc(static_cast<int>(sizeof(SetFeatureRequest))));
  if (request == nullptr) return 115;
  for (const UserFeatureEntry& e : User_Feature_Entry)
    TCLIMenuLogMessage(100, "DisplayCurrentConfigVariables: %s=%d\n", e.Alias, static_cast<int>(e.Value));
  const int r = UpdateFeatureFromUser(device, request);
  if (r == 0) PrintFeatureConfigTable(device, request);
  FreeSetFeatureResultList();
  CoreFree(request);
  return r;
}

// Changes the user table and reports success, but does not call SetHBAFeatureList; the defaults
// still need Commit Changes.
int RestoreConfigVariablesToDefault(SDMDevice* device) {
  InitializeFeatureTable();
  PopulateUserFeaturesTable(device, 0);
  for (const UserFeatureEntry& e : User_Feature_Entry)
    TCLIMenuLogMessage(100, "RestoreConfigVariablesToDefault: %s=%d\n", e.Alias, static_cast<int>(e.Value));
  std::printf("\nRestoring default settings ..., done.\n");
  return 0;
}

int ConfigureFeatureOptions(SDMDevice* device) {
  MenuInfo menu{};
  MENU_Init(&menu, 7, "Features Configuration Menu", SET_FEATURES_CONFIG_MenuContents);
  int r = 0;
  do {
    MENU_Display_Simple(&menu);
    std::int32_t choice = 0;
    if (read_choice(&choice) == -1 || choice < 0 || choice >= 7) {
      invalid_selection();
      // In a do-while loop, continue jumps to the condition, so r must hold the repeating code or
      // a wrong entry would leave the menu.
      r = TCFX_RETURN_TO_PREV_MENU;
      continue;
    }
    r = HandleSelection(&menu, choice, device);
  } while (r == TCFX_RETURN_TO_PREV_MENU);
  return r;
}

int StartSetFeaturesFromMenu(SDMDevice* device) {
  MenuInfo menu{};
  MENU_Init(&menu, 3, "Do you want to commit the driver setting changes?", CONFIRM_TO_SET_HBA_Features);
  for (;;) {
    MENU_Display_Simple(&menu);
    std::int32_t choice = 0;
    const int rc = read_choice(&choice);
    // End of input reads as choice 0, which is otherwise refused. Without this exit the loop would
    // redraw the menu forever.
    if (rc == 0 && choice == 0 && input_ended()) return TCFX_RETURN_TO_MAIN_MENU;
    if (rc == -1 || (choice != 1 && choice != 2)) continue;
    if (choice == 1) {
      SetHBAFeatureList(device);
      return TCFX_RETURN_TO_SECOND_LEVEL_MENU;
    }
    TCLIMenuLogMessage(100, "Selected Return to Adapter Menu!\n");
    return MENU_HandleBackToPreviousMenu(device);
  }
}

int ApplyChangesToConfiguration(SDMDevice* device) { return StartSetFeaturesFromMenu(device); }

int EnableDisablePersistentPlusNew(SDMDevice*) {
  // Disabling a mode turns another one on, so that one stays selected: Disable here stores PN 0,
  // PO 1 and NO 0, and the two screens below fall back to PN.
  static const Toggle t = {"Set Features: Enable/Disable Persistently Bind Plus Any New Target",
                           {{"PN", 1}, {"PO", 0}, {"NO", 0}},
                           {{"PN", 0}, {"PO", 1}, {"NO", 0}},
                           "Persistent Plus New Enabled.",
                           "Persistent Plus New Disabled."};
  return run_toggle(t);
}

int EnableDisablePersistentOnly(SDMDevice*) {
  static const Toggle t = {"Set Features: Enable/Disable Persistently Bind Only",
                           {{"PO", 1}, {"PN", 0}, {"NO", 0}},
                           {{"PO", 0}, {"PN", 1}, {"NO", 0}},
                           "Persistent Only Enabled.",
                           "Persistent Only Disabled."};
  return run_toggle(t);
}

int EnableDisableNewOnly(SDMDevice*) {
  static const Toggle t = {"Set Features: Enable/Disable New Only",
                           {{"NO", 1}, {"PO", 0}, {"PN", 0}},
                           {{"NO", 0}, {"PO", 0}, {"PN", 1}},
                           "New Only Enabled.",
                           "New Only Disabled."};
  return run_toggle(t);
}

int EnableDisableBindByWorldWidePortName(SDMDevice*) {
  // The binding modes are a pair, so each answer sets both: Disable stores BW 0 and then BP 1. The
  // port ID screen is the mirror image.
  static const Toggle t = {"Set Features: Enable/Disable Bind by World Wide Port Name",
                           {{"BW", 1}, {"BP", 0}, {nullptr, 0}},
                           {{"BW", 0}, {"BP", 1}, {nullptr, 0}},
                           "Bind by World Wide Port Name Enabled.",
                           "Bind by World Wide Port Name Disabled."};
  return run_toggle(t);
}

int EnableDisableBindByPortID(SDMDevice*) {
  static const Toggle t = {"Set Features Configuration: Enable/Disable Bind by Port ID",
                           {{"BP", 1}, {"BW", 0}, {nullptr, 0}},
                           {{"BP", 0}, {"BW", 1}, {nullptr, 0}},
                           "Bind by Port ID Enabled.",
                           "Bind by Port ID Disabled."};
  return run_toggle(t);
}

}  // extern "C"
