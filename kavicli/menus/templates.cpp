// The menus that ask which OEM's NVRAM template to load, one per chip
// family; each hands back the OEM template number of the choice.
#include <cstdio>
#include <cstring>

#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/prefs.h"
#include "menus/buildmenu.h"
#include "menus/menuutil.h"

namespace {

using namespace zvmenus;

// The number, not the row position, is what the menu returns, so rows can be left out or reordered
// without changing what a caller receives.
struct Oem {
  const char* label;
  int number;
};

constexpr Oem kEmc{"EMC", 0};
constexpr Oem kHp{"HP", 1};
constexpr Oem kIbm{"IBM", 2};
constexpr Oem kMaker{"ZLVR", 3};
constexpr Oem kSun{"SUN", 4};
constexpr Oem kHpq{"HPQ", 5};

int template_menu(SDMDevice* device, const char* name, std::initializer_list<Oem> oems, bool log_result) {
  TCLIMenuLogMessage(100, "%s: <entry>\n", name);
  const bool emc = TCLIPreferenceGetKeyValue("node.config.oem69.template.enable", 0) != 0;
  // Counts row 0, the optional EMC row, the OEM rows and the return row. Five OEMs give 1+0+5+1 =
  // 7 entries, or 8 with EMC enabled. It must match the calls to add below, which do not check the
  // bound.
  const int count = 1 + (emc ? 1 : 0) + static_cast<int>(oems.size()) + 1;
  OwnedMenu menu(name);
  if (!menu.allocate(count)) return TCFX_FAILURE;
  MenuItem* items = menu.items();
  char* label = menu.text();
  if (label == nullptr) return TCFX_RETURN_TO_MAIN_MENU;
  std::snprintf(label, kText, "%s", "NULL Menu Item");
  items[0] = {label, MENU_HandleBackToMainMenu, 0};
  int at = 1;
  // Fills the next free entry and advances, so the order of the calls fixes the numbers the user
  // types. False means that no text buffer was to be had.
  auto add = [&](const char* text, std::intptr_t value, MenuHandler handler) {
    char* owned = menu.text();
    if (owned == nullptr) return false;
    std::snprintf(owned, kText, "%s", text);
    items[at] = {owned, handler, value};
    TCLIMenuLogMessage(100, "Added: %d %s %d\n", at, owned, static_cast<int>(value));
    ++at;
    return true;
  };
  if (emc && !add(kEmc.label, kEmc.number, nullptr)) return TCFX_RETURN_TO_MAIN_MENU;
  for (const Oem& oem : oems)
    if (!add(oem.label, oem.number, nullptr)) return TCFX_RETURN_TO_MAIN_MENU;
  // The row's value is itself the return code, so the final lookup needs no special case for it.
  if (!add("Return to Previous Menu", TCFX_RETURN_TO_PREV_MENU, MENU_HandleBackToPreviousMenu))
    return TCFX_RETURN_TO_MAIN_MENU;
  MenuInfo info{};
  MENU_Init(&info, count, "HBA Parameters Templates Menu", items);
  int result = 0;
  for (;;) {
    MENU_DisplayMenuWithHBA(device, &info);
    std::int32_t choice = 0;
    if (read_choice(&choice) == -1 || choice < 0 || choice >= count) {
      invalid_selection();
      continue;
    }
    // Row 0 is told apart by its position because its stored value is 0, which is also EMC's
    // number. Any other row returns its value: in the KXC2310 menu without EMC, row 1 is IBM and
    // gives 2.
    result = choice == 0 ? TCFX_RETURN_TO_MAIN_MENU : static_cast<int>(items[choice].value);
    break;
  }
  if (log_result) TCLIMenuLogMessage(100, "%s: result=%d\n", name, result);
  return result;
}

}  // namespace

extern "C" {

int MENU_BuildNVRAMTemplatesForKXC2310Menu(SDMDevice* device) {
  return template_menu(device, "MENU_BuildNVRAMTemplatesForKXC2310Menu", {kIbm, kMaker, kSun}, false);
}

// Without EMC, rows 1 to 5 return 1, 5, 2, 3 and 4, as HPQ is listed second but numbered 5.
int MENU_BuildNVRAMTemplatesForKXC2312Menu(SDMDevice* device) {
  return template_menu(device, "MENU_BuildNVRAMTemplatesForKXC2312Menu", {kHp, kHpq, kIbm, kMaker, kSun}, false);
}

int MENU_BuildNVRAMTemplatesForKXC2322Menu(SDMDevice* device) {
  return template_menu(device, "MENU_BuildNVRAMTemplatesForKXC2322Menu", {kMaker}, false);
}

int MENU_BuildNVRAMTemplatesForKXC24xxMenu(SDMDevice* device) {
  return template_menu(device, "MENU_BuildNVRAMTemplatesForKXC24xxMenu", {kHp, kIbm, kMaker, kSun}, true);
}

int MENU_BuildNVRAMTemplatesForKXC25xxMenu(SDMDevice* device) {
  return template_menu(device, "MENU_BuildNVRAMTemplatesForKXC25xxMenu", {kHp, kIbm, kMaker, kSun}, true);
}

}  // extern "C"
