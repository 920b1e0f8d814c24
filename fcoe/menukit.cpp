// The FCoE engine's menu helpers.
#include "fcoe/menukit.h"

#include <cstdio>

#include "cli/interactive.h"
#include "core/print.h"
#include "menus/menuutil.h"

namespace zvfcoe {

// Needs a menu with at least one item, since otherwise no choice passes the range check and the
// loop never returns.
int choose(SDMDevice* device, MenuInfo* menu, int enginePort) {
  for (;;) {
    if (enginePort >= 0)
      MENU_DisplayMenuWithFCoE(device, menu, enginePort);
    else
      MENU_DisplayMenuWithHBA(device, menu);
    std::int32_t choice = 0;
    if (TCFX_GetMenuUserInput(&choice) == 0 && choice >= 0 && choice < menu->count) return choice;
    tcfxPrint("Error: Invalid selection!");
  }
}

void wait_for_enter() {
  std::printf("\n\tPress <Enter> to continue: ");
  // The prompt ends without a newline, so buffered output could stay hidden during the wait.
  std::fflush(stdout);
  TCFX_GetEnterKeystroke();
}

// The zvmenus qualifier matters: unqualified, the call would recurse into this function.
bool input_ended() { return zvmenus::input_ended(); }

}  // namespace zvfcoe
