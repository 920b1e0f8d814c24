/*
 * Runs the interactive adapter information and VPD menus. HBA_GEN_INFO_MENU_Display asks for one
 * port or all, MENU_HBA_Information builds the item menu for that pick and returns an item code,
 * and the caller turns the code into a report, an alias edit or a VPD read. Item codes are
 * positive and navigation codes negative; the nested loops compare them to decide how far to
 * unwind. The menu's labels and item array live on the heap for one call, so the chosen code is
 * read before they are freed.
 */
#include "targets/infomenus.h"

#include <cstdio>

#include "cli/interactive.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/utils_adapter.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/list/adapterstatus.h"
#include "fcmodel/list/modelpred.h"
#include "fcoe/commands.h"
#include "menus/menuutil.h"
#include "optrom/vpd.h"
#include "targets/geninfo.h"

namespace {

using zvmenus::input_ended;
using zvmenus::invalid_selection;
using zvmenus::read_choice;

constexpr const char* kUnit = "targets/infomenus";
constexpr const char kTitle[] = "HBA Information Menu";
constexpr int kLabel = 512;

void pause_for_enter() {
  std::printf("\n\tPress <Enter> to continue: ");
  std::fflush(stdout);
  TCFX_GetEnterKeystroke();
}

// A type value below 1 puts the port in this class, and its menu then has no VPD item.
bool two_gig_class(const SDMDevice* d) { return Get4GbAnd8GbKXCType(d) < 1; }

struct Action {
  const char* label;
  int code;
};

// The adapter or port alias of one port: -5 after the edit (stored or not),
// or the selection menu's code when it leads away.
int edit_alias(SDMDevice* d, bool port) {
  if (d == nullptr) return TCFX_RETURN_TO_SECOND_LEVEL_MENU;
  const int r = port ? MENU_Display_Select_HBA_Port_Alias(d, "Port Alias Menu")
                     : MENU_Display_Select_HBA_Alias(d, "HBA Alias Menu");
  // The second-level code leaves in the port form alone. Otherwise the edit goes on with the same
  // d, which the selection menu received by value.
  if (r == TCFX_RETURN_TO_MAIN_MENU || r == TCFX_RETURN_TO_PREV_MENU || (port && r == TCFX_RETURN_TO_SECOND_LEVEL_MENU))
    return r;
  char alias[256] = {};
  for (;;) {
    const int rc = TCFX_GetDefaultString(alias, sizeof alias, port ? "\n\tPort Alias: " : "\n\tHBA Alias:  ");
    // The alias files are key=value lines: a text that would change them is
    // asked again.
    if (rc == 0 && isAdapterAliasStorable(alias) != 0) break;
    if (rc == 0) std::printf("\n\tAn alias may not hold '=', '#' or a control character!\n");
    // Once input has ended no new text can arrive, so asking again would loop for good.
    if (input_ended()) return TCFX_RETURN_TO_PREV_MENU;
  }
  std::printf("\n\tDo you want to apply the changes?\n\n\t1: Yes\n\t2: No\n\n\t\tEnter Selection: ");
  std::fflush(stdout);
  std::int32_t answer = 0;
  // A failed read counts as No: without an explicit 1 the alias stays as it was.
  if (TCFX_GetMenuUserInput(&answer) == 0 && answer == 1) {
    UpdateAdapterAlias(d, alias, port ? 1 : 0);
    pause_for_enter();
  }
  return TCFX_RETURN_TO_PREV_MENU;
}

}  // namespace

extern "C" {

int HBA_GEN_INFO_MENU_Init(void) { return 0; }
int HBA_INFO_MENU_Display(void) { return 0; }

// The rows depend on the port, so the number typed and the code returned can differ. With a null
// device the rows are main menu, Information, VPD and return, and typing 2 gives code 4; with a
// port, row 2 is HBA Alias and gives code 2.
int MENU_HBA_Information(SDMDevice* device) {
  // Six is the largest menu: two fixed rows, two aliases, VPD and the return row. A further item
  // needs a larger array.
  Action actions[6];
  int n = 0;
  actions[n++] = {"NULL Menu Item", TCFX_RETURN_TO_MAIN_MENU};
  actions[n++] = {"Information", 1};
  if (device != nullptr) {
    actions[n++] = {"HBA Alias", 2};
    actions[n++] = {"HBA Port Alias", 3};
  }
  if (device == nullptr || !two_gig_class(device)) actions[n++] = {"VPD", 4};
  actions[n++] = {"Return to Previous Menu", TCFX_RETURN_TO_SECOND_LEVEL_MENU};
  auto* items = static_cast<MenuItem*>(CoreZMalloc(static_cast<int>(sizeof(MenuItem)) * n));
  if (items == nullptr) {
    TCLIMenuLogMessage(100, "%s:  %d:  ERROR:  malloc failed!\n", kUnit, __LINE__);
    return TCFX_FAILURE;
  }
  // Frees the first built labels, then the array. If the allocation fails at i = 2, rows 0 and 1
  // are the ones that own a label.
  auto free_all = [&](int built) {
    for (int i = 0; i < built; ++i) CoreFree(const_cast<char*>(items[i].label));
    CoreFree(items);
  };
  for (int i = 0; i < n; ++i) {
    auto* label = static_cast<char*>(CoreZMalloc(kLabel));
    if (label == nullptr) {
      free_all(i);
      return TCFX_RETURN_TO_MAIN_MENU;
    }
    std::snprintf(label, kLabel, "%s", actions[i].label);
    items[i].label = label;
    items[i].value = actions[i].code;
  }
  MenuInfo menu{};
  MENU_Init(&menu, n, kTitle, items);
  std::int32_t choice = 0;
  for (;;) {
    MENU_DisplayMenuWithHBA(device, &menu);
    if (read_choice(&choice) == -1 || choice < 0 || choice >= n) {
      invalid_selection();
      continue;
    }
    break;
  }
  const int code = static_cast<int>(items[choice].value);
  free_all(n);
  return code;
}

int HBA_GEN_INFO_MENU_Display(void) {
  int result = 0;
  while (result != TCFX_RETURN_TO_MAIN_MENU && result != TCFX_RETURN_TO_PREV_MENU) {
    SDMDevice* d = nullptr;
    const int r = MENU_Display_Select_HBA_Or_ALL(&d, kTitle);
    if (r == TCFX_ALL_SELECTED) {
      int c = 0;
      // The menu for all ports comes back after a report. The report's status in result is
      // replaced when this loop ends.
      while (c != TCFX_RETURN_TO_MAIN_MENU && c != TCFX_RETURN_TO_SECOND_LEVEL_MENU) {
        c = MENU_HBA_Information(nullptr);
        if (c == 1)
          result = DisplayAllHBAGeneralInfo();
        else if (c == 4)
          result = GetAllHBAsVPDData();
        else if (c != TCFX_RETURN_TO_MAIN_MENU && c != TCFX_RETURN_TO_SECOND_LEVEL_MENU)
          c = TCFX_RETURN_TO_SECOND_LEVEL_MENU;  // the menu could not be built
      }
      // Its "Return to Main Menu" leads there, as one port's does.
      result = c == TCFX_RETURN_TO_MAIN_MENU ? TCFX_RETURN_TO_MAIN_MENU : TCFX_RETURN_TO_SECOND_LEVEL_MENU;
      continue;
    }
    if (r == TCFX_RETURN_TO_MAIN_MENU || r == TCFX_RETURN_TO_PREV_MENU) {
      result = r;
      break;
    }
    if (d == nullptr) continue;
    // Clears the code left by the previous port, which could otherwise skip the loop below.
    result = 0;
    while (result != TCFX_RETURN_TO_MAIN_MENU && result != TCFX_RETURN_TO_SECOND_LEVEL_MENU) {
      if (isFCOeHBA(d)) {
        DisplayAlderGeneralInfo(d);
        pause_for_enter();
        result = TCFX_RETURN_TO_CURR_MENU;
        break;
      }
      const int c = MENU_HBA_Information(d);
      switch (c) {
        case 1:
          DisplayHBAGeneralInfoByDevWWPN(d->DevicePortProperty.WWN);
          // Neither code ends the inner loop, so the port's menu is shown again after the report.
          result = two_gig_class(d) ? TCFX_RETURN_TO_PREV_MENU : TCFX_RETURN_TO_CURR_MENU;
          pause_for_enter();
          break;
        case 2: result = HBA_Alias_MENU_Display(d); break;
        case 3: result = HBA_Port_Alias_MENU_Display(d); break;
        case 4:
          result = GetHBAVPDData(d);
          pause_for_enter();
          break;
        case TCFX_RETURN_TO_MAIN_MENU:
        case TCFX_RETURN_TO_SECOND_LEVEL_MENU: result = c; break;
        // A menu that cannot be built goes back rather than being asked for
        // again and again.
        default: result = TCFX_RETURN_TO_SECOND_LEVEL_MENU; break;
      }
    }
  }
  TCLIMenuLogMessage(100, "HBA_GEN_INFO_MENU_Display: exit %d\n", result);
  return result;
}

// Repeats the selection after a read and drops the read's status; the two navigation codes are the
// way out.
int HBA_VPD_MENU_Display(void) {
  for (;;) {
    SDMDevice* d = nullptr;
    const int r = MENU_Display_Select_HBA_Or_ALL(&d, "VPD Menu");
    if (r == TCFX_RETURN_TO_MAIN_MENU || r == TCFX_RETURN_TO_PREV_MENU) return r;
    if (r == TCFX_ALL_SELECTED) {
      GetAllHBAsVPDData();
    } else if (d != nullptr) {
      GetHBAVPDData(d);
      pause_for_enter();
    }
  }
}

int HBA_Alias_MENU_Display(SDMDevice* device) { return edit_alias(device, false); }
int HBA_Port_Alias_MENU_Display(SDMDevice* device) { return edit_alias(device, true); }

}  // extern "C"
