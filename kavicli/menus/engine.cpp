// The menu engine: the banner, the plain displays, the two selection loops,
// the main menu built from its fixed rows and the menu control list, and the
// handlers that only hand a code back to the loop that called them.
#include <cstdio>

#include "cli/interactive.h"
#include "cli/shell.h"
#include "cli/startup.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "menus/buildmenu.h"
#include "menus/bootdevicemenu.h"
#include "menus/menuutil.h"

namespace {

// Adapts the quit function, which takes no device, to the handler signature the menu table needs.
int quit_handler(SDMDevice*) { return MAIN_MENU_Handle_Quit(); }

constexpr const char* kNote = "Note: 0 to return to Main Menu\n\tEnter Selection: ";

// format must take an int and then a string. Starting at 0 shows entry 0 as well, which the other
// displays leave to the note below the list.
void list(const MenuInfo* menu, int from, const char* format) {
  for (int i = from; i < menu->count; ++i) std::printf(format, i, menu->items[i].label);
  std::printf("\n\n");
}

}  // namespace

extern "C" {

// The shell's rows: each entry operation starts its feature's menu.
const MenuItem MainMenuFixedContents[ZV_MAIN_MENU_FIXED_ROWS] = {
    {"If you read this, you're trying to access menu item 0\n", MENU_BadInputHandler, 0},
    {"General Information", TCFX_DisplaySysGenInfo, 0},
    {"HBA Information ", TCFX_DisplayHBAGenInfo, 0},
    {"HBA Parameters", TCFX_DisplayHBAParamSettings, 0},
    {"Target/LUN List", TCFX_DisplayHBALunList, 0},
    {"iiDMA Settings", TCFX_TargetLinkSpeedMenu, 0},
    {"Target Persistent Bindings", TCFX_SetTargetsPersistentBinding, 0},
    {"Selective LUNs", TCFX_SelectiveLuns, 0},
    {"Boot Device", TCFX_SelectBootDevice, 0},
    {"Driver Settings", TCFX_ConfigFeatures, 0},
    {"Utilities", TCFX_Utilities, 0},
    {"Beacon", TCFX_FlashBeacon, 0},
    {"Diagnostics", TCFX_Diagnostics, 0},
    {"Statistics", TCFX_Statistics, 0},
    {"Switch", TCFX_SwitchMenu, 0},
    {"Virtual", TCFX_Virtual, 0},
    {"QoS", TCFX_QoS, 0},
    {"FCoE", TCFX_FCoE, 0},
    {"Help", TCFX_DisplayHelpOnUsage, 0},
    {"Exit", quit_handler, 0},
};

// Empty until main_menu_init fills it, and emptied again by main_menu_free.
MenuInfo MENU_MainMenu = {0, nullptr, nullptr};

// Stores the pointers and copies nothing, so title and items must live as long as the menu is
// used.
int MENU_Init(MenuInfo* menu, std::int32_t count, const char* title, MenuItem* items) {
  menu->count = count;
  menu->title = title;
  menu->items = items;
  return 0;
}

// Builds a menu from the fixed rows in two passes: the first counts the enabled rows, the second
// copies them in order. With 20 entries and only rows 2 and 5 enabled it makes four items, from
// fixed rows 0, 2, 5 and 19. The array passes to the caller through out, and main_menu_free shows
// how it is released.
int MENU_DynamicInit(MenuInfo* menu, const MenuControlEntry* control, int entries, const char* title,
                     MenuItem** out) {
  TCLIMenuLogMessage(100, "MENU_DynamicInit: Enter...\n");
  // entries also indexes the fixed table, so a larger control list is cut to the table's size. The
  // row that is built regardless of its flag is entries - 1, which is "Exit" when entries is 20.
  if (entries > ZV_MAIN_MENU_FIXED_ROWS) entries = ZV_MAIN_MENU_FIXED_ROWS;
  const int last = entries - 1;
  // The return row and "Exit" are always counted and always built: the
  // control file must not leave a menu without a way out.
  int count = 0;
  for (int i = 0; i < entries; ++i)
    if (i == 0 || i == last || control[i].enabled != 0) ++count;
  TCLIMenuLogMessage(100, "MENU_DynamicInit: dynMenuCount=%d ListSize=%d\n", count, entries);
  auto* items = static_cast<MenuItem*>(CoreZMalloc(static_cast<int>(sizeof(MenuItem)) * (count + 1)));
  if (items == nullptr) {
    TCLIMenuLogMessage(100, "%s:  %d:  ERROR:  malloc failed!\n", zvmenus::kSourceUnit, __LINE__);
    return -1;
  }
  *out = items;
  items[0].label = MainMenuFixedContents[0].label;
  items[0].handler = MainMenuFixedContents[0].handler;
  int j = 1;
  // j walks the fixed rows while i fills the new array. The inner loop stops at last without
  // reading its flag, so the final item gets the closing row even if the control list disables it.
  // In the example above j stops at 2, 5 and 19.
  for (int i = 1; i < count; ++i) {
    while (j < last && control[j].enabled == 0) ++j;
    if (j > last) break;
    items[i].label = MainMenuFixedContents[j].label;
    items[i].handler = MainMenuFixedContents[j].handler;
    ++j;
  }
  TCLIMenuLogMessage(100, "MENU_DynamicInit: j=%d\n", j);
  MENU_Init(menu, count, title, items);
  TCLIMenuLogMessage(100, "MENU_DynamicInit: exit\n");
  return 0;
}

// index is not checked here; both display loops check the range first. Handlers started from a
// menu get a null device, so each has to find or ask for its own port. An entry without a handler
// counts as a failure.
int MENU_HandleSelection(MenuInfo* menu, int index) {
  TCLIMenuLogMessage(100, "MENU_HandleSelection: Selection=%d\n", index);
  const MenuHandler handler = menu->items[index].handler;
  const int result = handler != nullptr ? handler(nullptr) : TCFX_FAILURE;
  TCLIMenuLogMessage(100, "MENU_HandleSelection: result=%d\n", result);
  return result;
}

// Repeats only while the input is invalid. After a valid choice the handler runs once and its code
// goes to the caller, which decides whether to show the menu again. Entry 0 can be chosen here,
// unlike in the top-level loop.
int MENU_Display(MenuInfo* menu) {
  for (;;) {
    // Reset on each round, because the end-of-input test below relies on a 0 that is not left over
    // from an earlier reading.
    std::int32_t choice = 0;
    MENU_Display_Simple(menu);
    const int rc = zvmenus::read_choice(&choice);
    TCLIMenuLogMessage(100, "MENU_Display: selection=%d arraySize=%d\n", choice, menu->count);
    // At the end of input every level unwinds, also where entry 0 holds a
    // handler that would only show the menu again.
    if (zvmenus::input_ended() && rc == 0 && choice == 0) return TCFX_RETURN_TO_MAIN_MENU;
    if (rc == -1 || choice < 0 || choice >= menu->count) {
      zvmenus::invalid_selection();
      continue;
    }
    return MENU_HandleSelection(menu, choice);
  }
}

// Accepts 1 to count - 1, so entry 0 is never run from the main menu. With a count of 20, the
// numbers 1 to 19 are valid.
int MENU_TopLevelDisplay(MenuInfo* menu) {
  for (;;) {
    std::int32_t choice = 0;
    MENU_Display_StandardMenu(menu);
    const int rc = TCFX_GetMenuUserInput(&choice);
    TCLILogMessage(100, "MENU_TopLevelDisplay: status=%d selection=%d", rc, choice);
    // The main menu refuses 0, so the end of input has to end it here.
    if (zvmenus::input_ended() && rc == 0 && choice == 0) return TCFX_RETURN_TO_MAIN_MENU;
    if (rc == -1 || choice < 1 || choice >= menu->count) {
      zvmenus::invalid_selection();
      continue;
    }
    TCLILogMessage(100, "MENU_TopLevelDisplay: selection=%d", choice);
    return MENU_HandleSelection(menu, choice);
  }
}

void MENU_Display_Simple(MenuInfo* menu) {
  zvmenus::banner(menu->title);
  list(menu, 1, "%5d:\t%s\n");
  std::printf("\t%s", kNote);
  // The prompt ends without a newline, so it has to be flushed to be visible before the program
  // waits for input.
  std::fflush(stdout);
}

void MENU_Display_StandardMenu(MenuInfo* menu) {
  zvmenus::banner(menu->title);
  list(menu, 1, "%5d:\t%s\n");
  std::printf("\t%s", "Enter Selection: ");
  std::fflush(stdout);
}

// Differs from the simple display in listing entry 0 too, so its label has to be fit for the user
// to read.
void MENU_Display_SimpleNew(MenuInfo* menu) {
  zvmenus::banner(menu->title);
  list(menu, 0, "  %d:\t%s\n");
  std::printf("\t%s", kNote);
  std::fflush(stdout);
}

int MENU_BadInputHandler(SDMDevice*) {
  std::printf("This feature is currently not available!\n\n");
  return TCFX_FEATURE_NOT_AVAILABLE;
}
// These handlers do no work: MENU_HandleSelection passes their code up unchanged, and the calling
// loop acts on it.
int MENU_HandleBackToMainMenu(SDMDevice*) { return TCFX_RETURN_TO_MAIN_MENU; }
int MENU_HandleBackToPreviousMenu(SDMDevice*) { return TCFX_RETURN_TO_PREV_MENU; }
int MENU_HandleBackToCurrMenu(SDMDevice*) { return TCFX_RETURN_TO_CURR_MENU; }
int MENU_HandleBackToSecondLevelMenu(SDMDevice*) { return TCFX_RETURN_TO_SECOND_LEVEL_MENU; }
int MENU_HandleBackToPreviousMenuAndSave(SDMDevice*) { return TCFX_RETURN_TO_PREV_MENU_AND_SAVE; }
int MENU_HandleTargetBeaconCmd(SDMDevice*) { return TCFX_TARGET_BEACON_CMD; }

}  // extern "C"

namespace zvmenus {

// The shared pointer and count are set only on success. Call main_menu_free before building again,
// because the pointer to the earlier array is overwritten here.
int main_menu_init(const char* title, int entries) {
  MenuItem* items = nullptr;
  const int rc = MENU_DynamicInit(&MENU_MainMenu, MenuControlList, entries, title, &items);
  if (rc == 0) {
    MainMenuContents = items;
    MainMenuEntryCount = MENU_MainMenu.count;
  }
  return rc;
}

// Needs a successful main_menu_init first: with a count of 0 each choice is refused, and only the
// end of input leaves the loop.
int main_menu_display() { return MENU_TopLevelDisplay(&MENU_MainMenu); }

// All three globals are cleared together, so none of them still points at the released array.
void main_menu_free() {
  CoreFree(MainMenuContents);
  MainMenuContents = nullptr;
  MainMenuEntryCount = 0;
  MENU_Init(&MENU_MainMenu, 0, nullptr, nullptr);
}

// count includes the hidden label 0, so the limit of 8 gives at most seven visible rows. Outside 1
// to 8 nothing is printed and -1 is returned. The items can live on the stack because the display
// only prints them.
int show_standard(const char* title, const char* const* labels, int count) {
  MenuItem items[8] = {};
  if (count < 1 || count > 8) return -1;
  for (int i = 0; i < count; ++i) items[i].label = labels[i];
  MenuInfo menu{};
  MENU_Init(&menu, count, title, items);
  MENU_Display_StandardMenu(&menu);
  return 0;
}

}  // namespace zvmenus
