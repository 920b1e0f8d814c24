// The port menu of the flash commands that write one region of an adapter:
// only ports that own the region, on chip families that have it, can be
// chosen; after the choice the region's current version is read so that the
// command can show it.
#include <cstdio>
#include <cstring>

#include "core/corestruc.h"
#include "core/logmessage.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/list/modelpred.h"
#include "menus/buildmenu.h"
#include "menus/menuutil.h"

namespace {

using namespace zvmenus;

// Builds a menu in which a port can be shown without being selectable, then hands back the chosen
// port through out or returns a navigation code. The region services, the kind of port and the
// chip family together give each port that is not virtual a status, which decides whether it is
// dropped, joined to the row above, shown as unselectable or numbered. Displayed rows and
// selectable ports are therefore counted apart, in rows and k, and the typed number refers to k.
constexpr const char* kName = "MENU_Display_Select_MULTIPLE_HBAs_For_OptionROMCmd";

// Commands 1 to 8 come in pairs that share a rule: 3 and 4 pass on chip 12 but not on 15. For 5
// and 6 the device decides instead of the chip number, and a command without a case is accepted
// everywhere.
bool supported(std::int32_t command, SDMDevice* d, int chip) {
  switch (command) {
    case 1:
    case 2: return chip == 12 || chip == 15;
    case 3:
    case 4: return chip == 12;
    case 5:
    case 6: return isVitesseEDCUpdateSupported(d) != 0;
    case 7:
    case 8: return chip == 15;
    case 9: return chip != 15;
    default: return true;
  }
}

int port_status(std::int32_t command, SDMDevice* d, int chip) {
  int status = region_services().option_rom_status(d);
  // These checks replace the service's status, and their order matters: an FCoE port on an
  // unsupported chip gets 7, not 6, and so is drawn as an engine line.
  if (isFCOeHBA(d)) status = 7;
  else if (isK7XHBA(d) || isBirchHBA(d)) status = 8;
  else if (!supported(command, d, chip)) status = 6;
  return status;
}

void read_region_version(std::int32_t command, SDMDevice* d) {
  const int chip = CoreGetKXCType(d);
  TCLIMenuLogMessage(100, "%s: kxcType=%d\n", kName, chip);
  const RegionServices& s = region_services();
  // Commands 5, 6 and 9 match no branch, so nothing is read for them.
  if ((command == 1 || command == 2) && supported(command, d, chip))
    s.fw_preload_version(d);
  else if ((command == 7 || command == 8) && supported(command, d, chip))
    s.mpi_cfg_version(d);
  else if ((command == 3 || command == 4) && supported(command, d, chip))
    s.serdes_version(d);
}

}  // namespace

extern "C" {

int MENU_Display_Select_MULTIPLE_HBAs_For_OptionROMCmd(SDMDevice** out, std::int32_t* limit, const char* title,
                                                       std::int32_t command) {
  const std::int32_t asked = limit != nullptr ? *limit : 0;
  TCLIMenuLogMessage(100, "%s:ArraySize=%d\n", kName, asked);
  const std::vector<SDMDevice*> ports = listed_ports();
  if (ports.empty()) return TCFX_RETURN_TO_PREV_MENU;
  // The value behind limit is only read. It must exceed the number of listed ports, virtual ones
  // included, before an entry for all adapters is considered.
  const bool flag = static_cast<std::int32_t>(ports.size()) < asked;
  OwnedMenu menu(kName);
  if (!menu.allocate(static_cast<int>(ports.size()) + 3)) return TCFX_OUT_OF_MEMORY;
  char* group = menu.text();
  if (group == nullptr) return TCFX_RETURN_TO_MAIN_MENU;
  char header[kSmall + 16] = {};
  char previous[kSmall] = {};
  int rows = 0;
  int k = 0;
  for (SDMDevice* d : ports) {
    if (isVirtualPortHBA(d)) continue;
    char* line = menu.text();
    if (line == nullptr) return TCFX_RETURN_TO_PREV_MENU;
    PortFacts f;
    port_facts(d, f, previous);
    const int status = port_status(command, d, CoreGetKXCType(d));
    if (status == 8 && command >= 1 && command <= 8) continue;
    const bool under_row_above = status == 2 || status == 4 || status == 7;
    // A sharing port of the same adapter gets no row: its line is added to group and the last
    // label is rebuilt from header and group, so both must keep their contents until the next row
    // starts.
    if (under_row_above && rows > 0 && !f.starts_group) {
      if (status == 7) {
        std::snprintf(line, kText, "%s", "\n         FCoE Engine");
      } else {
        PortFacts start = f;
        start.starts_group = true;
        unselectable_line(line, start);
        if (!f.fcoe) append(line, kText, "%s", f.state);
      }
      append(group, kText, "%s", line);
      std::snprintf(const_cast<char*>(menu.items()[rows].label), kText, "%s%s", header, group);
      continue;
    }
    char* label = menu.text();
    if (label == nullptr) return TCFX_RETURN_TO_PREV_MENU;
    ++rows;
    menu.items()[rows].label = label;
    std::snprintf(header, sizeof header, "%s", f.starts_group ? f.header : "");
    const bool own_unselectable = status == 5 || status == 6 || status == 19 || under_row_above ||
                                  (status == 8 && f.starts_group);
    if (own_unselectable) {
      // Also a sharing port with no row above it gets a row of its own.
      if (status == 7)
        std::snprintf(line, kText, "%s", "\n         FCoE Engine");
      else
        unselectable_line(line, f);
    } else {
      ++k;
      PortFacts numbered = f;
      // A port after the one that owns the flash region reads as a
      // further port of its adapter.
      if (status == 3 || status == 8) numbered.starts_group = false;
      numbered_line(line, k, numbered);
      // The label sits at index rows but the port at index k. If the first port is unselectable
      // and the second is not, the second has its label in entry 2 and its pointer in entry 1,
      // matching its number.
      menu.items()[k].value = reinterpret_cast<std::intptr_t>(d);
    }
    if (!f.fcoe) append(line, kText, "%s", f.state);
    std::snprintf(group, kText, "%s", line);
    std::snprintf(label, kText, "%s%s", header, group);
  }
  // An entry for all adapters only when more than one can be chosen.
  const bool all = flag && k > 1;
  int at = rows + 1;
  if (all) {
    char* text = menu.text();
    if (text == nullptr) return TCFX_RETURN_TO_MAIN_MENU;
    std::snprintf(text, kText, " %2d: All HBAs", k + 1);
    menu.items()[at++].label = text;
  }
  menu.items()[at].label = "Return to Previous Menu";
  menu.items()[at].handler = MENU_HandleBackToPreviousMenu;
  const int size = at + 1;
  MenuInfo info{};
  MENU_Init(&info, size, title, menu.items());
  int result = 0;
  for (;;) {
    *out = nullptr;
    MENU_Display_HBALimitMenu(&info, rows, all ? 1 : 0);
    std::int32_t choice = 0;
    if (read_choice(&choice) == -1 || choice < 0 || choice >= size) {
      invalid_selection();
      continue;
    }
    if (choice == 0) {
      result = TCFX_RETURN_TO_MAIN_MENU;
    } else if (choice == k + 1) {
      // With two selectable ports, 3 picks all adapters if that entry exists and 4 goes back;
      // without the entry, 3 goes back.
      result = all ? TCFX_ALL_SELECTED : TCFX_RETURN_TO_PREV_MENU;
    } else if (choice == k + 2) {
      TCLIMenuLogMessage(100, "%s:  Selected TCFX_RETURN_TO_PREV_MENU\n", kName);
      result = TCFX_RETURN_TO_PREV_MENU;
    } else {
      auto* d = reinterpret_cast<SDMDevice*>(menu.items()[choice].value);
      // Unselectable rows can push size above k + 3, so a number within range may have no port
      // stored; the menu is then shown again.
      if (d == nullptr) continue;
      *out = d;
      read_region_version(command, d);
      result = 0;
    }
    break;
  }
  TCLIMenuLogMessage(100, "%s: exit %d\n", kName, result);
  return result;
}

}  // extern "C"
