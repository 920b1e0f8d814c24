// The FCoE engine's menu helpers.
#include "fcoe/menukit.h"

#include <cstdio>
#include <vector>

#include "cli/interactive.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/prefs.h"
#include "core/print.h"
#include "menus/menuutil.h"

namespace zvfcoe {

int choose(SDMDevice* device, MenuInfo* menu, int enginePort) {
  for (;;) {
    if (enginePort >= 0)
      MENU_DisplayMenuWithFCoE(device, menu, enginePort);
    else
      MENU_DisplayMenuWithHBA(device, menu);
    std::int32_t choice = 0;
    // The accepted range is exactly the item positions, so a caller can index its item array with
    // the result: a menu of 5 takes 0 to 4.
    if (TCFX_GetMenuUserInput(&choice) == 0 && choice >= 0 && choice < menu->count) return choice;
    tcfxPrint("Error: Invalid selection!");
  }
}

void wait_for_enter() {
  std::printf("\n\tPress <Enter> to continue: ");
  std::fflush(stdout);
  TCFX_GetEnterKeystroke();
}

bool input_ended() { return zvmenus::input_ended(); }

namespace {
PreferenceRead g_preference_read = TCLIPreferenceGetKeyValue;
}  // namespace

// The reader is shared by every built menu, so whoever replaces it should hand the returned one
// back afterwards.
PreferenceRead set_preference_read(PreferenceRead read) {
  const PreferenceRead previous = g_preference_read;
  g_preference_read = read != nullptr ? read : TCLIPreferenceGetKeyValue;
  return previous;
}

int run_built(SDMDevice* device, const char* title, const Entry* entries, int n, int back, const char* unit,
              int* chosen, int* shown) {
  // Each key is read once: the preferences may change while the menu is
  // built (another command line saving one), and the array is sized and
  // filled from the same answers.
  std::vector<bool> listed(static_cast<std::size_t>(n > 0 ? n : 0));
  // Two places are reserved for the fixed first and last items. Three entries with one switched
  // off give a count of 4: positions 0 and 3 are fixed, 1 and 2 hold the entries.
  int count = 2;
  for (int i = 0; i < n; ++i) {
    listed[static_cast<std::size_t>(i)] = entries[i].key == nullptr || g_preference_read(entries[i].key, 0) != 0;
    if (listed[static_cast<std::size_t>(i)]) ++count;
  }
  // The count is reported before the allocation, so it is set even when -1 is returned; *chosen is
  // not.
  if (shown != nullptr) *shown = count;
  auto* items = static_cast<MenuItem*>(CoreZMalloc(static_cast<int>(sizeof(MenuItem)) * count));
  if (items == nullptr) {
    TCLIMenuLogMessage(3, "%s:  %d:  ERROR:  malloc failed!\n", unit, __LINE__);
    return -1;
  }
  items[0] = {"NULL Menu Item", MENU_HandleBackToMainMenu, TCFX_RETURN_TO_MAIN_MENU};
  int k = 1;
  for (int i = 0; i < n; ++i)
    if (listed[static_cast<std::size_t>(i)]) items[k++] = {entries[i].label, nullptr, entries[i].value};
  // k has now passed all listed entries and equals count - 1, the last slot.
  items[k] = {"Return to Previous Menu", MENU_HandleBackToPreviousMenu, back};
  MenuInfo menu{};
  MENU_Init(&menu, count, title, items);
  *chosen = static_cast<int>(items[choose(device, &menu)].value);
  // The chosen value has already been taken out of the array, which nothing uses after this.
  CoreFree(items);
  return 0;
}

}  // namespace zvfcoe
