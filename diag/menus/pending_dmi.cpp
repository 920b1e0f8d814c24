// Stand-ins of the transceiver details menu the per-port diagnostics menu
// opens. Until it is built the menu answers "not available" (-2 after its
// message) and the per-port menu is shown again.
#include "diag/menus/diagmenu.h"

extern "C" {

// TODO(pending): the transceiver details menu (its menu record).
int HBA_DMI_MENU_Init(void) { return TCFX_FEATURE_NOT_AVAILABLE; }
// TODO(pending): the transceiver details menu ("General" and "Details" views).
int HBA_DMI_MENU_Display(SDMDevice*) { return MENU_BadInputHandler(nullptr); }

}  // extern "C"
