#include "settings/pending_settings.h"

#include "menus/buildmenu.h"

extern "C" {

// TODO(pending): the firmware-area template walk's host FEC coder; until
// then no chip's FEC bits can be found.
int AccessAdapterFECSettings(SDMDevice*, AdapterFECInfo*, std::uint8_t*, std::uint32_t, std::uint32_t) {
  return 121;
}

}  // extern "C"

namespace zvsettings::pending {

// TODO(pending): the converged port's DCE statistics menu (CnaDiagnosticsMenu).
int cna_diagnostics_menu(SDMDevice*) { return MENU_BadInputHandler(nullptr); }
// TODO(pending): the FCoE engine's utility menu (BuildAlderUtilityMenu).
int alder_utility_menu(SDMDevice*) { return MENU_BadInputHandler(nullptr); }
// TODO(pending): the FCoE engine's firmware update, monitoring, logs, chip
// reset, diagnostics and panic log menus.
int alder_utility(int, SDMDevice*) { return MENU_BadInputHandler(nullptr); }

}  // namespace zvsettings::pending
