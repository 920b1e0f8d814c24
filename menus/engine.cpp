// The menu engine: the banner, the plain displays, the two selection loops,
// the main menu built from its fixed rows and the menu control list, and the
// handlers that only hand a code back to the loop that called them.
#include <cstdio>

#include "cli/interactive.h"
#include "cli/startup.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "menus/buildmenu.h"
#include "menus/bootdevicemenu.h"
#include "menus/menuutil.h"

namespace {

// Drops the port argument so that the quit routine, which takes none, fits the handler type of the
// row table.
int quit_handler(SDMDevice*) { return MAIN_MENU_Handle_Quit(); }

constexpr const char* kNote = "Note: 0 to return to Main Menu\n\tEnter Selection: ";

// The number printed before a label is the row's own index, and the selection loops use the typed
// number as that index. The format must therefore take an int and then a string.
void list(const MenuInfo* menu, int from, const char* format) {
  for (int i = from; i < menu->count; ++i) std::printf(format, i, menu->items[i].label);
  std::printf("\n\n");
}

}  // namespace

extern "C" {

// TODO(pending): the handlers of the shell's rows and of the feature menus;
// until they are built each row answers "not available".
const MenuItem MainMenuFixedContents[ZV_MAIN_MENU_FIXED_ROWS] = {
    {"If you read this, you're trying to access menu item 0\n", MENU_BadInputHandler, 0},
    {"General Information", MENU_BadInputHandler, 0},
    {"HBA Information ", MENU_BadInputHandler, 0},
    {"HBA Parameters", MENU_BadInputHandler, 0},
    {"Target/LUN List", MENU_BadInputHandler, 0},
    {"iiDMA Settings", MENU_BadInputHandler, 0},
    {"Target Persistent Bindings", MENU_BadInputHandler, 0},
    {"Selective LUNs", MENU_BadInputHandler, 0},
    {"Boot Device", HBA_BOOT_DEVICE_MENU_Display, 0},
    {"Driver Settings", MENU_BadInputHandler, 0},
    {"Utilities", MENU_BadInputHandler, 0},
    {"Beacon", MENU_BadInputHandler, 0},
    {"Diagnostics", MENU_BadInputHandler, 0},
    {"Statistics", MENU_BadInputHandler, 0},
    {"Switch", MENU_BadInputHandler, 0},
    {"Virtual", MENU_BadInputHandler, 0},
    {"QoS", MENU_BadInputHandler, 0},
    {"FCoE", MENU_BadInputHandler, 0},
    {"Help", MENU_BadInputHandler, 0},
    {"Exit", quit_handler, 0},
};

// Filled by main_menu_init and emptied by main_menu_free; main_menu_display works on it without
// arguments, so the three must be called in that order.
MenuInfo MENU_MainMenu = {0, nullptr, nullptr};

// Stores the pointers without copying, so the title and the items must live as long as the menu is
// used.
int MENU_Init(MenuInfo* menu, std::int32_t count, const char* title, MenuItem* items) {
  menu->count = count;
  menu->title = title;
  menu->items = items;
  return 0;
}

// Works in two passes over the same indices: the first counts the rows to show, the second copies
// their labels and handlers from MainMenuFixedContents. Row i of the control list therefore
// governs row i of the fixed table, and both must keep the same order. On failure it returns -1
// with menu and *out untouched.
int MENU_DynamicInit(MenuInfo* menu, const MenuControlEntry* control, int entries, const char* title,
                     MenuItem** out) {
  TCLIMenuLogMessage(100, "MENU_DynamicInit: Enter...\n");
  // The index runs over the fixed table too, so a longer control list is cut to that table's
  // length.
  if (entries > ZV_MAIN_MENU_FIXED_ROWS) entries = ZV_MAIN_MENU_FIXED_ROWS;
  const int last = entries - 1;
  // The return row and "Exit" are always counted and always built: the
  // control file must not leave a menu without a way out.
  int count = 0;
  for (int i = 0; i < entries; ++i)
    if (i == 0 || i == last || control[i].enabled != 0) ++count;
  TCLIMenuLogMessage(100, "MENU_DynamicInit: dynMenuCount=%d ListSize=%d\n", count, entries);
  // The extra element keeps the writes to items[0] inside the block even when entries is 0 and
  // nothing was counted.
  auto* items = static_cast<MenuItem*>(CoreZMalloc(static_cast<int>(sizeof(MenuItem)) * (count + 1)));
  if (items == nullptr) {
    TCLIMenuLogMessage(100, "%s:  %d:  ERROR:  malloc failed!\n", zvmenus::kSourceUnit, __LINE__);
    return -1;
  }
  *out = items;
  items[0].label = MainMenuFixedContents[0].label;
  items[0].handler = MainMenuFixedContents[0].handler;
  int j = 1;
  // j walks the fixed rows while i fills the menu. With 5 entries and only rows 1 and 3 enabled
  // between the ends, count is 4 and the items come from rows 0, 1, 3 and 4. The inner loop stops
  // at the last row without reading its flag, which is how that row gets in.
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

// Does not check the index; both selection loops do so before calling. A row without a handler
// yields TCFX_FAILURE, and handlers reached from here get a null port.
int MENU_HandleSelection(MenuInfo* menu, int index) {
  TCLIMenuLogMessage(100, "MENU_HandleSelection: Selection=%d\n", index);
  const MenuHandler handler = menu->items[index].handler;
  const int result = handler != nullptr ? handler(nullptr) : TCFX_FAILURE;
  TCLIMenuLogMessage(100, "MENU_HandleSelection: result=%d\n", result);
  return result;
}

// Handles one valid selection and returns its handler's code uninterpreted. Showing the menu again
// after a handler has run is up to the caller, which compares the code with the ones that leave
// its level.
int MENU_Display(MenuInfo* menu) {
  for (;;) {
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

// Differs from MENU_Display in its prompt and in refusing 0: with 20 rows it accepts 1 to 19. Row
// 0 is neither listed nor selectable.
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
  // The prompt ends without a newline, so a line-buffered stdout could hold it back while the
  // program waits for input.
  std::fflush(stdout);
}

void MENU_Display_StandardMenu(MenuInfo* menu) {
  zvmenus::banner(menu->title);
  list(menu, 1, "%5d:\t%s\n");
  std::printf("\t%s", "Enter Selection: ");
  std::fflush(stdout);
}

// Lists row 0 as well, where the other two displays start at row 1.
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
int MENU_HandleBackToMainMenu(SDMDevice*) { return TCFX_RETURN_TO_MAIN_MENU; }
int MENU_HandleBackToPreviousMenu(SDMDevice*) { return TCFX_RETURN_TO_PREV_MENU; }
int MENU_HandleBackToCurrMenu(SDMDevice*) { return TCFX_RETURN_TO_CURR_MENU; }
int MENU_HandleBackToSecondLevelMenu(SDMDevice*) { return TCFX_RETURN_TO_SECOND_LEVEL_MENU; }
int MENU_HandleBackToPreviousMenuAndSave(SDMDevice*) { return TCFX_RETURN_TO_PREV_MENU_AND_SAVE; }
int MENU_HandleTargetBeaconCmd(SDMDevice*) { return TCFX_TARGET_BEACON_CMD; }

}  // extern "C"

namespace zvmenus {

// The new rows belong to MainMenuContents and are released by main_menu_free. Call that before a
// second init, because the pointer is overwritten here.
int main_menu_init(const char* title, int entries) {
  MenuItem* items = nullptr;
  const int rc = MENU_DynamicInit(&MENU_MainMenu, MenuControlList, entries, title, &items);
  if (rc == 0) {
    MainMenuContents = items;
    MainMenuEntryCount = MENU_MainMenu.count;
  }
  return rc;
}

int main_menu_display() { return MENU_TopLevelDisplay(&MENU_MainMenu); }

// Only the row array is released, since the labels point into the fixed table. Resetting the menu
// keeps it from pointing at freed rows.
void main_menu_free() {
  CoreFree(MainMenuContents);
  MainMenuContents = nullptr;
  MainMenuEntryCount = 0;
  MENU_Init(&MENU_MainMenu, 0, nullptr, nullptr);
}

// Only prints; reading the answer is left to the caller. The standard display starts at row 1, so
// labels[0] takes a place but is not shown: a count of 3 prints rows 1 and 2. A count outside 1 to
// 8 prints nothing and returns -1.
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
