/*
 * Runs the interactive target list and LUN list menus, including the adding and deleting of
 * persistent LUN names. Both entry points ask for an adapter or all of them, then pass control to
 * a form that picks targets or LUNs and calls the report functions. Forms return negative
 * navigation codes: the main-menu code unwinds through the callers, while others bring back a
 * nearer menu. The menus are shared global MenuInfo records that must be initialised before a form
 * uses them, which the two entry points do on first use. Persistent names are read again on each
 * pass, so an edit shows in the next menu.
 */
#include "targets/listmenus.h"

#include <cstdio>
#include <cstring>

#include "cli/identifiers.h"
#include "cli/interactive.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "fabric/capabilities.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/drivertests.h"
#include "fcmodel/list/adapterstatus.h"
#include "fcmodel/list/modelpred.h"
#include "menus/menuutil.h"
#include "targets/luninfo.h"
#include "targets/targetinfo.h"
#include "targets/udevnames.h"

namespace {

using zvmenus::input_ended;
using zvmenus::invalid_selection;
using zvmenus::read_choice;

constexpr const char kEnter[] = "\n\tPress <Enter> to continue: ";
constexpr const char kNoFabric[] = "No fabric attached devices on selected HBA!\n";
constexpr const char kFcoeEngine[] = "FCoE Engine port selected!";
constexpr const char kTitle[] = "Target List Menu";
constexpr int kInformationView = 1;
// Counts the terminator: the longest name accepted by the prompt has 79 characters.
constexpr int kNameLimit = 80;
constexpr int kNamesBuffer = 253;

void pause_for_enter() {
  std::printf("%s", kEnter);
  std::fflush(stdout);
  TCFX_GetEnterKeystroke();
}

void dashes() { std::printf("%s\n", "------------------------------------------------------------"); }

// The forms act on the row number typed, not on the zero values here, so the order of the rows is
// tied to the comparisons in the code. The same holds for the LUN list table below.
MenuItem HBA_TARGET_INFO_MenuContents[] = {
    {"Return to Main Menu", MENU_HandleBackToMainMenu, 0},
    {"Individual Target", nullptr, 0},
    {"All Target(s)", nullptr, 0},
    {"Return to Previous Menu", MENU_HandleBackToPreviousMenu, 0},
};
MenuItem HBA_LUN_LIST_INFO_MenuContents[] = {
    {"Return to Main Menu", MENU_HandleBackToMainMenu, 0},
    {"Individual Target", nullptr, 0},
    {"Individual LUN", nullptr, 0},
    {"All Target(s)", nullptr, 0},
    {"All LUN(s)", nullptr, 0},
    {"Return to Previous Menu", MENU_HandleBackToPreviousMenu, 0},
};
MenuItem HBA_LUN_MenuContents[] = {
    {"Return to Main Menu", MENU_HandleBackToMainMenu, 0},
    {"Information", nullptr, 1},
    {"Persistent Names", nullptr, 2},
    {"Return to Previous Menu", MENU_HandleBackToSecondLevelMenu, 0},
};
// The third field tells the persistent-name actions apart, because the same row differs between
// this table and the shorter one: row 1 is Info (value 1) here and Add (value 2) there.
MenuItem HBA_LUN_Persistent_Names_MenuContents[] = {
    {"Return to Main Menu", MENU_HandleBackToMainMenu, 0}, {"Info", nullptr, 1}, {"Add", nullptr, 2},
    {"Delete", nullptr, 3}, {"Return to Previous Menu", MENU_HandleBackToCurrMenu, 0},
};
MenuItem HBA_LUN_Add_Persistent_Names_MenuContents[] = {
    {"Return to Main Menu", MENU_HandleBackToMainMenu, 0},
    {"Add", nullptr, 2},
    {"Return to Previous Menu", MENU_HandleBackToCurrMenu, 0},
};

// A choice of a plain menu, 0 to count - 1; -1 refused (told).
int simple_choice(MenuInfo* menu) {
  // The menu must be initialised first: with a count of 0 no choice passes the range check, and
  // the callers ask again on -1.
  MENU_Display_Simple(menu);
  std::int32_t c = 0;
  if (read_choice(&c) == -1 || c < 0 || c >= menu->count) {
    invalid_selection();
    return -1;
  }
  return c;
}

// The same, headed by the port.
int port_choice(SDMDevice* d, MenuInfo* menu) {
  MENU_DisplayMenuWithHBA(d, menu);
  std::int32_t c = 0;
  if (read_choice(&c) == -1 || c < 0 || c >= menu->count) {
    invalid_selection();
    return -1;
  }
  return c;
}

// The persistent names of one LUN until the user leaves: -3 main menu, -8
// back to the LUN menu, -10 when the names cannot be had.
int persistent_names(SDMDevice* d, SDMTarget* t, SDMLun* l) {
  const std::uint16_t tid = t->DiscTargetProperty.TargetID;
  const std::uint16_t lid = l->LunID;
  // The type is checked before the names are queried; an unsupported LUN sends the user back to
  // the LUN selection.
  if (IsSupportedUDevLunType(l) == 0) {
    std::printf("Unable to set udev device name for LUN ID %d (TID=%d). Unsupported LUN type!", lid, tid);
    pause_for_enter();
    return TCFX_RETURN_TO_SECOND_LEVEL_MENU;
  }
  int result = 0;
  // Actions leave the second-level code in result, which does not end this loop. The names are
  // then fetched and the menu chosen afresh, so a first name added turns the short menu into the
  // full one.
  while (result != TCFX_RETURN_TO_MAIN_MENU && result != TCFX_RETURN_TO_CURR_MENU) {
    auto* names = static_cast<char*>(CoreZMalloc(kNamesBuffer));
    if (names == nullptr) return TCFX_RETURN_TO_SECOND_LEVEL_MENU;
    if (GetUdevLunName(d, tid, lid, names) != 0) {
      std::printf("Unable to query persistent name!\n");
      pause_for_enter();
      CoreFree(names);
      return TCFX_RETURN_TO_SECOND_LEVEL_MENU;
    }
    // Two results are special: 115 means that there is no name to work with and leaves, and 347
    // selects the menu that offers Add without Info and Delete.
    const int built = BuildUDevNameList(tid, lid, names);
    if (built == 115) {
      CoreFree(names);
      TCLIMenuLogMessage(100, "HBA_LUN_LIST_Display_SelectedSingleHBAsLuns: No persistent name found!");
      return TCFX_RETURN_TO_SECOND_LEVEL_MENU;
    }
    MenuInfo* menu = built == 347 ? &MENU_HbaAddLunPersistentNamesMenu : &MENU_HbaLunPersistentNamesMenu;
    // Starts at -1 so that the menu is shown at least once and again after a refused choice.
    int c = -1;
    while (c < 0) c = port_choice(d, menu);
    // The return row is the last in both menus: 4 of the five rows, or 2 of the three. It is
    // tested by position because its value is 0, like that of the main-menu row.
    if (c == menu->count - 1) {
      result = TCFX_RETURN_TO_CURR_MENU;
    } else if (c == 0) {
      result = TCFX_RETURN_TO_MAIN_MENU;
    } else if (menu->items[c].value == 1) {
      DisplayLunInfo(l, 1);
      PrintUdevNameList();
      pause_for_enter();
      result = TCFX_RETURN_TO_SECOND_LEVEL_MENU;
    } else if (menu->items[c].value == 2) {
      dashes();
      DisplayLunInfo(l, 1);
      dashes();
      char name[kNameLimit] = {};
      // A 0 means that the name is already filed in the target and LUN list, and
      // SetUDevPersistentLunName follows for the device. An empty entry gives up here, since the
      // last argument is 1.
      if (PromptForPersistentNames(tid, lid, name, 1) == 0) {
        SetUDevPersistentLunName(d);
        pause_for_enter();
      }
      result = TCFX_RETURN_TO_SECOND_LEVEL_MENU;
    } else {
      char name[kNameLimit + 1] = {};
      const int p = MENU_Display_Select_Persistent_LUN_Name_For_HBA(d, t, l, name, "Persistent Names Menu");
      // These two codes mean that no name was picked, so nothing is deleted and there is no pause.
      if (p != TCFX_RETURN_TO_MAIN_MENU && p != TCFX_RETURN_TO_SECOND_LEVEL_MENU) {
        if (p == TCFX_NO_PERSISTENT_NAMES) {
          std::printf("No persistent name detected!\n");
        } else {
          dashes();
          DisplayLunInfo(l, 1);
          dashes();
          std::printf("Persistent LUN Name               : %s\n", name);
          // The name is filed with its target and LUN first, as in the add path, and the delete
          // call comes after it.
          if (CreateUDevTargetLunList(tid, lid, name) != 0) std::printf("Unable to delete selected persistent name!\n");
          DeleteUDevPersistentLunName(d, name);
        }
        pause_for_enter();
      }
      // The selection's code steers the loop: main menu leaves, second level reads the names
      // again.
      result = p;
    }
    // The list and the buffer belong to one pass and are released before the next one builds them
    // anew.
    FreeUdevNameList();
    CoreFree(names);
  }
  return result;
}

// The three checks must each give 0; one that does not is enough to limit the LUN form to plain
// information.
bool names_offered() { return DetectLinuxIOCTLModuleDriver() == 0 && DetectLinuxVmWareDriver() == 0 && isLinux24Kernel() == 0; }

}  // namespace

extern "C" {

// A null items pointer marks a menu as not yet initialised. The entry points test it, so a form
// called directly needs the matching init function first.
MenuInfo MENU_HbaTargetInfoMenu = {0, nullptr, nullptr};
MenuInfo MENU_HbaLunListInfoMenu = {0, nullptr, nullptr};
MenuInfo MENU_HbaLunMenu = {0, nullptr, nullptr};
MenuInfo MENU_HbaLunPersistentNamesMenu = {0, nullptr, nullptr};
MenuInfo MENU_HbaAddLunPersistentNamesMenu = {0, nullptr, nullptr};

int HBA_TARGETS_MENU_Init(void) {
  return MENU_Init(&MENU_HbaTargetInfoMenu, 4, kTitle, HBA_TARGET_INFO_MenuContents);
}

int HBA_TARGETS_MENU_Display(void) {
  if (MENU_HbaTargetInfoMenu.items == nullptr) HBA_TARGETS_MENU_Init();
  TCLIMenuLogMessage(100, "HBA_TARGETS_MENU_Display: <entry>\n");
  int r = 0;
  for (;;) {
    SDMDevice* d = nullptr;
    r = MENU_Display_Select_Top_Level_HBA_Or_ALL(&d, kTitle);
    if (r == TCFX_RETURN_TO_MAIN_MENU || r == TCFX_RETURN_TO_PREV_MENU) break;
    int s = 0;
    if (r == TCFX_ALL_SELECTED)
      s = HBA_TARGETS_Display_SelectAllHBAs();
    else if (d != nullptr)
      s = HBA_TARGETS_Display_SelectedSingleHBAsTargets(d);
    // The main-menu code from a form ends this loop too; with other results the adapter selection
    // is shown again.
    if (s == TCFX_RETURN_TO_MAIN_MENU) {
      r = s;
      break;
    }
  }
  TCLIMenuLogMessage(100, "HBA_TARGETS_MENU_Display: <exit> %d\n", r);
  return r;
}

int HBA_TARGETS_Display_SelectedSingleHBAsTargets(SDMDevice* device) {
  for (;;) {
    const int c = simple_choice(&MENU_HbaTargetInfoMenu);
    if (c < 0) continue;
    if (c == 0) return TCFX_RETURN_TO_MAIN_MENU;
    if (c == 3) return TCFX_RETURN_TO_PREV_MENU;
    if (c == 2) {
      HBA_TARGETS_PrintAllTargetsOnThisHBA(device);
      continue;
    }
    // Lets the user view one target after another until the selection is left.
    for (;;) {
      SDMTarget* t = nullptr;
      const int r = MENU_Display_Select_Targets_For_HBA(device, &t, kTitle);
      if (r == TCFX_NO_TARGETS) {
        std::printf("%s", kNoFabric);
        pause_for_enter();
        break;
      }
      if (r == TCFX_RETURN_TO_MAIN_MENU) return TCFX_RETURN_TO_MAIN_MENU;
      // Main menu was handled above, as its code is negative too. What remains goes back to the
      // four-row menu, and a null target is not printed.
      if (r < 0 || t == nullptr) break;
      PrintHBAHeader(device);
      HBA_TARGETS_PrintSingleTargetInformation(device, t);
    }
  }
}

// The variable last outlives the inner loop, because "All Target(s)" uses the latest selection
// code to decide whether to leave. Chosen first, it prints the report and returns the second-level
// code; chosen after a selection that found no targets, it prints and shows the menu again.
int HBA_TARGETS_Display_SelectAllHBAs(void) {
  // No target selection made yet counts as going back.
  int last = TCFX_RETURN_TO_SECOND_LEVEL_MENU;
  for (;;) {
    const int c = simple_choice(&MENU_HbaTargetInfoMenu);
    if (c < 0) continue;
    if (c == 3) return TCFX_RETURN_TO_PREV_MENU;
    if (c == 1) {
      for (;;) {
        SDMDevice* d = nullptr;
        SDMTarget* t = nullptr;
        last = MENU_Display_Select_Targets_From_ALL_HBAS(&d, &t, 1, kTitle);
        if (last == TCFX_NO_TARGETS) {
          std::printf("%s", kNoFabric);
          pause_for_enter();
          break;
        }
        if (last == TCFX_RETURN_TO_MAIN_MENU) return TCFX_RETURN_TO_MAIN_MENU;
        if (last < 0 || d == nullptr || t == nullptr) break;
        HBA_TARGETS_PrintSingleTargetInformation(d, t);
      }
      continue;
    }
    if (c == 2) {
      HBA_TARGETS_Display_SelectedALLHBAsTargets();
      if (last == TCFX_RETURN_TO_MAIN_MENU) return TCFX_RETURN_TO_MAIN_MENU;
      if (last == TCFX_RETURN_TO_SECOND_LEVEL_MENU) {
        TCLIMenuLogMessage(100, "HBA_TARGETS_Display_SelectAllHBAs: <exit> %d\n", last);
        return TCFX_RETURN_TO_SECOND_LEVEL_MENU;
      }
      continue;
    }
    return MENU_HandleBackToMainMenu(nullptr);
  }
}

int HBA_TARGETS_Display_SelectedALLHBAsTargets(void) { return DisplayAllHBATargetInfo(kInformationView); }

int HBA_TARGETS_PrintSingleTargetInformation(SDMDevice* device, SDMTarget* target) {
  const int r = PrintSingleTargetInformation(device, target, kInformationView);
  pause_for_enter();
  return r;
}

int HBA_TARGETS_PrintAllTargetsOnThisHBA(SDMDevice* device) {
  const int r = PrintTargetInformation(device, kInformationView);
  pause_for_enter();
  return r;
}

// Sets up four menus at once, so the test of the first one in HBA_LUN_LIST_MENU_Display covers
// them all. The counts must match the tables, since they bound the choices and locate the return
// row.
int HBA_LUN_LIST_MENU_Init(void) {
  MENU_Init(&MENU_HbaLunListInfoMenu, 6, kTitle, HBA_LUN_LIST_INFO_MenuContents);
  MENU_Init(&MENU_HbaLunMenu, 4, "LUN List Menu", HBA_LUN_MenuContents);
  MENU_Init(&MENU_HbaLunPersistentNamesMenu, 5, "Persistent Names Menu", HBA_LUN_Persistent_Names_MenuContents);
  MENU_Init(&MENU_HbaAddLunPersistentNamesMenu, 3, "Persistent Names Menu", HBA_LUN_Add_Persistent_Names_MenuContents);
  return 0;
}

int HBA_LUN_LIST_MENU_Display(void) {
  if (MENU_HbaLunListInfoMenu.items == nullptr) HBA_LUN_LIST_MENU_Init();
  TCLIMenuLogMessage(100, "HBA_LUN_LIST_MENU_Display: <entry>\n");
  int r = 0;
  for (;;) {
    SDMDevice* d = nullptr;
    r = MENU_Display_HBA_Optional(&d, kTitle, 11, 1, 0);
    if (r == TCFX_RETURN_TO_MAIN_MENU || r == TCFX_RETURN_TO_PREV_MENU) break;
    int s = 0;
    if (r == TCFX_ALL_SELECTED) {
      s = HBA_LUN_LIST_Display_SelectAllHBAs();
    } else if (d != nullptr) {
      // An FCoE engine port is turned away before the LUN form starts, and the adapter selection
      // comes back.
      if (isFCOeHBA(d)) {
        std::printf("%s", kFcoeEngine);
        pause_for_enter();
        continue;
      }
      s = HBA_LUN_LIST_Display_SelectedSingleHBAsLuns(d);
    }
    if (s == TCFX_RETURN_TO_MAIN_MENU) {
      r = s;
      break;
    }
  }
  TCLIMenuLogMessage(100, "HBA_LUN_LIST_MENU_Display: <exit>\n");
  return r;
}

// Loops over the LUN selection of one adapter. The reports for all targets or all LUNs of a target
// return to that selection, while a single LUN opens its own menu, or is just displayed if names
// are not offered.
int HBA_LUN_LIST_Display_SelectedSingleHBAsLuns(SDMDevice* device) {
  const bool names = names_offered();
  for (;;) {
    SDMTarget* t = nullptr;
    SDMLun* l = nullptr;
    const int r = MENU_Display_Luns_Via_Targets_in_HBA(device, &t, &l);
    if (r == TCFX_RETURN_TO_PREV_MENU || r == TCFX_RETURN_TO_MAIN_MENU) return r;
    // Repeated here because this function can also be called without the entry menu's check.
    if (isFCOeHBA(device)) {
      std::printf("%s", kFcoeEngine);
      pause_for_enter();
      return TCFX_RETURN_TO_PREV_MENU;
    }
    if (r == TCFX_NO_TARGETS) {
      std::printf("%s", kNoFabric);
      pause_for_enter();
      return TCFX_RETURN_TO_PREV_MENU;
    }
    if (r == TCFX_NO_LUNS) {
      std::printf("Selected device is offline or unconfigured!\n");
      pause_for_enter();
      continue;
    }
    if (r == TCFX_ALL_SELECTED) {
      DisplayHBATargetInfoByDevWWPN(device->DevicePortProperty.WWN, kInformationView);
      pause_for_enter();
      continue;
    }
    if (r == TCFX_ALL_LUNS_SELECTED) {
      DisplayTargetLunList(device, t);
      pause_for_enter();
      continue;
    }
    // Must stand before the test for negative codes, which would leave the form instead of asking
    // again.
    if (r == TCFX_RETURN_TO_SECOND_LEVEL_MENU) continue;
    // Nothing picked and no code this form knows: leave rather than loop.
    if (r < 0 || t == nullptr || l == nullptr) return TCFX_RETURN_TO_PREV_MENU;
    if (!names) {
      DisplayLunList(device, t, l);
      pause_for_enter();
      return TCFX_RETURN_TO_PREV_MENU;
    }
    int res = 0;
    // Information leaves res at 0 and the names menu can return the current-menu code; both show
    // the LUN menu again. The second-level code goes back to the LUN selection.
    while (res != TCFX_RETURN_TO_SECOND_LEVEL_MENU && res != TCFX_RETURN_TO_MAIN_MENU) {
      const int c = port_choice(device, &MENU_HbaLunMenu);
      if (c < 0) continue;
      if (c == 0) {
        res = TCFX_RETURN_TO_MAIN_MENU;
      } else if (c == 1) {
        DisplayLunList(device, t, l);
        pause_for_enter();
      } else if (c == 2) {
        res = persistent_names(device, t, l);
      } else {
        res = TCFX_RETURN_TO_SECOND_LEVEL_MENU;
      }
    }
    if (res == TCFX_RETURN_TO_MAIN_MENU) return TCFX_RETURN_TO_MAIN_MENU;
  }
}

// Rows 0 to 5 follow the LUN list table. The individual picks loop until the user leaves them,
// then this menu returns; the reports for all print without a pause.
int HBA_LUN_LIST_Display_SelectAllHBAs(void) {
  TCLIMenuLogMessage(100, "HBA_LUN_LIST_Display_SelectAllHBAs: <entry>\n");
  int r = 0;
  while (r != TCFX_RETURN_TO_PREV_MENU && r != TCFX_RETURN_TO_MAIN_MENU) {
    const int c = simple_choice(&MENU_HbaLunListInfoMenu);
    if (c < 0) continue;
    TCLIMenuLogMessage(100, "Selection: %d\n", c);
    switch (c) {
      case 1:
        for (;;) {
          SDMDevice* d = nullptr;
          SDMTarget* t = nullptr;
          const int s = MENU_Display_Select_Targets_From_ALL_HBAS(&d, &t, 1, kTitle);
          if (s == TCFX_NO_TARGETS) {
            std::printf("%s", kNoFabric);
            pause_for_enter();
            break;
          }
          if (s == TCFX_RETURN_TO_MAIN_MENU) return TCFX_RETURN_TO_MAIN_MENU;
          if (s < 0 || d == nullptr || t == nullptr) break;
          PrintSingleTargetInformation(d, t, kInformationView);
          pause_for_enter();
        }
        break;
      case 2:
        for (;;) {
          SDMDevice* d = nullptr;
          SDMTarget* t = nullptr;
          SDMLun* l = nullptr;
          const int s = MENU_Display_Select_Luns_From_ALL_HBAS(&d, &t, &l);
          if (s == TCFX_NO_ADAPTER_PORTS || s == TCFX_RETURN_TO_SECOND_LEVEL_MENU) break;
          if (s == TCFX_NO_LUNS) {
            std::printf("%s", kNoFabric);
            pause_for_enter();
            break;
          }
          if (s == TCFX_RETURN_TO_MAIN_MENU) return MENU_HandleBackToMainMenu(nullptr);
          if (s < 0) break;
          // A code that is not negative but comes without a full pick asks again, as the display
          // below reads all three pointers.
          if (d == nullptr || t == nullptr || l == nullptr) continue;
          if (isFCOeHBA(d)) {
            std::printf("%s", kFcoeEngine);
            pause_for_enter();
            // This code does not end the outer loop, so the list menu is shown next.
            r = TCFX_RETURN_TO_SECOND_LEVEL_MENU;
            break;
          }
          DisplaySingleHBASingleTargetSingleLunsByDevNumAndTargetPortID(static_cast<int>(d->DeviceNumber),
                                                                        t->DiscTargetProperty.PortID, l->LunID);
          pause_for_enter();
        }
        break;
      case 3: DisplayAllHBATargetInfo(kInformationView); break;
      case 4: DisplayALLHBAsAllTargetsAllLuns(); break;
      case 5: r = TCFX_RETURN_TO_PREV_MENU; break;
      default: return MENU_HandleBackToMainMenu(nullptr);
    }
  }
  TCLIMenuLogMessage(100, "HBA_LUN_LIST_Display_SelectAllHBAs: return %d\n", r);
  return r;
}

// Returns 0 once the name is valid, unique, filed and copied to name, which must hold 80 bytes.
// Gives 344 for a null name, -2 when given up, or the code of a failed read or filing; in these
// cases name is not written.
int PromptForPersistentNames(std::uint16_t targetId, std::uint16_t lunId, char* name, int abortOnEmpty) {
  if (name == nullptr) return 344;
  for (;;) {
    // Larger than the limit, so that an overlong name can reach the length check below.
    char text[256] = {};
    const int rc = TCFX_GetDefaultString(text, sizeof text, "Enter new persistent LUN name: ");
    if (rc == -2 || text[0] == '\0') {
      if (abortOnEmpty != 0) {
        std::printf("Save configuration aborted (No changes)!\n");
        return -2;
      }
      // Nobody is left to type another name.
      if (input_ended()) return -2;
      // When empty entries do not abort, the text goes on to validation as an empty string,
      // whatever the read left in it.
      text[0] = '\0';
    } else if (rc != 0) {
      if (input_ended()) return rc;
      std::printf("Udev persistent device name can not exceed %d characters!\n", kNameLimit);
      continue;
    }
    // With 79 characters and the terminator a name just fills the 80 bytes; one of 80 characters
    // is refused and asked again.
    if (std::strlen(text) >= static_cast<std::size_t>(kNameLimit)) {
      std::printf("Udev persistent device name can not exceed %d characters!\n", kNameLimit);
      continue;
    }
    const int v = ValidateUdevLUNNames(text, kNameLimit);
    bool ok = false;
    switch (v) {
      case 0: {
        // Duplicates are looked up once the spelling has passed. A result of 348 means the name
        // exists, and another nonzero result is refused as well.
        const int dup = CheckDuplicateExistingUdevNames(text);
        if (dup == 348)
          std::printf("The LUN name %s already exist\n", text);
        else if (dup != 0)
          std::printf("The LUN name cannot be empty!\n");
        else
          ok = true;
        break;
      }
      case -1: std::printf("The LUN name cannot be empty!\n"); break;
      case -2: std::printf("The LUN name can not exceed %d characters!\n", kNameLimit); break;
      case -3: std::printf("Error allocating memory!\n"); break;
      default:
        std::printf("The LUN name must consist of the alphabetic characters [a-z] and [A-Z], the numeric characters "
                    "[0-9] and special characters. Special characters must conform to existing platform udev rules. "
                    "It must also be non-empty and no more than 80 characters long!\n");
        break;
    }
    if (!ok) {
      // A refused name needs a new one typed, which is not possible after the end of input.
      if (input_ended()) return -2;
      continue;
    }
    // Filing comes before the copy, so the caller's name stays unchanged if it fails.
    const int filed = CreateUDevTargetLunList(targetId, lunId, text);
    if (filed != 0) {
      std::printf("Unable to set persistent LUN name!");
      return filed;
    }
    // Shorter than the limit, so it fits with its end.
    std::snprintf(name, kNameLimit, "%s", text);
    return 0;
  }
}

}  // extern "C"
