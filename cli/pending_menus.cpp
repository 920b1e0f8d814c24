// Stand-ins of the feature menus not built yet (see pending_menus.h).
#include "cli/pending_menus.h"

#include "menus/buildmenu.h"

namespace zvcli::pending {

namespace {

int not_available() { return MENU_BadInputHandler(nullptr); }

}  // namespace

// TODO(pending): the host and adapter general information menu.
int sys_gen_info_menu() { return not_available(); }
// TODO(pending): the statistics and monitoring menu.
int statistics_menu() { return not_available(); }
// TODO(pending): the switch menu.
int switch_menu() { return not_available(); }
// TODO(pending): the set-up of the menus above (general information,
// statistics).
int menu_init() { return TCFX_FEATURE_NOT_AVAILABLE; }

}  // namespace zvcli::pending
