// Stand-ins of the feature menus not built yet (see pending_menus.h).
#include "cli/pending_menus.h"

#include "menus/buildmenu.h"

namespace zvcli::pending {

namespace {

int not_available() { return MENU_BadInputHandler(nullptr); }

}  // namespace

// TODO(pending): the adapter information menu.
int hba_gen_info_menu() { return not_available(); }
// TODO(pending): the target and LUN list menu.
int lun_list_menu() { return not_available(); }
// TODO(pending): the target list menu.
int targets_menu() { return not_available(); }
// TODO(pending): the persistent binding menu.
int persistent_binding_menu() { return not_available(); }
// TODO(pending): the selective LUN menu.
int selective_luns_menu() { return not_available(); }
// TODO(pending): the driver settings menu.
int driver_settings_menu() { return not_available(); }
// TODO(pending): the adapter and target beacon menu.
int beacon_menu() { return not_available(); }
// TODO(pending): the virtual port menu.
int virtual_menu() { return not_available(); }
// TODO(pending): the QoS menu.
int qos_menu() { return not_available(); }
// TODO(pending): the FCoE engine utilities menu.
int fcoe_menu() { return not_available(); }
// TODO(pending): the set-up of the menus above (general information, adapter
// information, targets, LUN list, binding, selective LUNs, driver settings,
// beacon, statistics).
int menu_init() { return TCFX_FEATURE_NOT_AVAILABLE; }
// TODO(pending): the FCoE engine port's parameter menu.
int fcoe_engine_parameters(SDMDevice*) { return not_available(); }
// TODO(pending): the FCoE engine's parameter display; prints nothing until
// then, so an XML document around it stays whole.
int alder_parameters(SDMDevice*, int) { return TCFX_FEATURE_NOT_AVAILABLE; }

}  // namespace zvcli::pending
