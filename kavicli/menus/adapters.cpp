// The menus with one row per adapter (the adapter's ports listed under it,
// its first port handed back for the whole adapter) and the two alias menus.
#include <cstdio>
#include <cstring>

#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/utils_adapter.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/multiport.h"
#include "fcmodel/list/adapterstatus.h"
#include "fcmodel/list/modelpred.h"
#include "menus/buildmenu.h"
#include "menus/menuutil.h"

namespace {

using namespace zvmenus;

// Builds and runs the menus in which an adapter, not a port, is the unit of choice. The selection
// menus walk the listed ports once, open a row at the first port of each adapter, append its other
// ports to that row's text and store the first port's device as an item value. The typed number
// leads back to that device, which goes out through a pointer while the return value tells a
// selection from navigation. The level variant also numbers only adapters that suit the command.
// The alias menus show one given device and let the user confirm it.
bool chip_in(int chip, std::initializer_list<int> set) {
  for (int c : set)
    if (c == chip) return true;
  return false;
}

// One port's line under its adapter row; the first one opens without a
// line feed, except the FCoE engine form.
void adapter_port_line(char* label, const PortFacts& f, bool first) {
  const std::uint8_t* w = f.device->DevicePortProperty.WWN;
  if (f.fcoe)
    append(label, kText, "\n          FCoE Engine");
  else
    append(label, kText, "%s          Port %2ld WWPN: %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X ", first ? "" : "\n",
           static_cast<long>(f.number), w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
  append(label, kText, "%s", f.state);
}

// Decides whether an adapter gets a number in the level menu. Depending on the command, the test
// uses the chip type, a device feature or the option ROM status; a command without a case accepts
// every adapter.
bool eligible(std::int32_t command, SDMDevice* d, int chip) {
  switch (command) {
    case 1:
    case 2:
    case 3:
    case 4: return chip_in(chip, {12, 15, 21, 24});
    case 5:
    case 6: return isVitesseEDCUpdateSupported(d) != 0;
    case 7:
    case 8: return chip == 15;
    case 9:
    case 11: return chip != 15 && chip != 17;
    case 10: {
      int status = region_services().option_rom_status(d);
      if (status == 5 || status == 6 || status == 7 || status == 19) return false;
      // The refusal above comes first, so this rule cannot bring back statuses 5, 6, 7 and 19. A
      // status of 2 on a K7X or Birch port becomes 0 and is accepted when the port index is even,
      // but is refused when it is odd.
      if ((isK7XHBA(d) || isBirchHBA(d)) && GetPortIndex(d) % 2 == 0) status = 0;
      return status == 0 || status == 1 || status == 3;
    }
    default: return true;
  }
}

// Commands 1, 3, 5, 8 and 11 must name a single adapter. For the others the caller still needs
// more than one eligible adapter before it adds the row.
bool offers_all(std::int32_t command) { return !(command == 1 || command == 3 || command == 5 || command == 8 || command == 11); }

// Runs once a single adapter has been picked. The chip tests repeat those in eligible for commands
// 1 to 4, 7 and 8, so a change to one chip list belongs in both places; other commands read
// nothing.
void read_table_version(std::int32_t command, SDMDevice* d) {
  const int chip = CoreGetKXCType(d);
  TCLIMenuLogMessage(100, "MENU_Display_Select_HBA_Level:  kxcType=%d", chip);
  const RegionServices& s = region_services();
  if ((command == 1 || command == 2) && chip_in(chip, {12, 15, 21, 24}))
    s.fw_preload_version(d);
  else if ((command == 7 || command == 8) && chip == 15)
    s.mpi_cfg_version(d);
  else if ((command == 3 || command == 4) && chip_in(chip, {12, 15, 21, 24}))
    s.serdes_version(d);
}

// port_alias switches the printed name between WWPN and WWNN, the kind of alias fetched and the
// log texts. Confirming the device returns 1, unlike the selection menus, which return 0 for a
// choice.
int alias_menu(SDMDevice* device, const char* title, bool port_alias) {
  const char* name = port_alias ? "MENU_Display_Select_HBA_Port_Alias" : "MENU_Display_Select_HBA_Alias";
  OwnedMenu menu(name);
  if (!menu.allocate(3)) return TCFX_FAILURE;
  char* row = menu.text();
  if (row == nullptr) return TCFX_RETURN_TO_MAIN_MENU;
  menu.items()[1].label = row;
  menu.items()[1].value = reinterpret_cast<std::intptr_t>(device);
  // The WWN bytes are read straight from the device, so the details are filled in only when there
  // is one.
  if (device != nullptr) {
    char previous[kSmall] = {};
    PortFacts f;
    port_facts(device, f, previous);
    char alias[256] = {};
    GetAdapterAlias(device, alias, port_alias ? 1 : 0);
    // Forces an end to the string, so that an alias filling the whole buffer can still be printed
    // with %s.
    alias[sizeof alias - 1] = '\0';
    char line[kText];
    std::snprintf(line, sizeof line, "\n   %2ld: HBA Model: %s", 1L, f.model);
    append(row, kText, "%s", line);
    const std::uint8_t* w = port_alias ? device->DevicePortProperty.WWN : device->DeviceNodeProperty.WWN;
    if (port_alias)
      std::snprintf(line, sizeof line, "\n         Port %2ld WWPN: %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X ",
                    static_cast<long>(f.number), w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
    else
      std::snprintf(line, sizeof line, "\n         WWNN: %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X ", w[0], w[1], w[2],
                    w[3], w[4], w[5], w[6], w[7]);
    append(row, kText, "%s", line);
    std::snprintf(line, sizeof line, "\n         Serial Number: %s", f.serial);
    append(row, kText, "%s", line);
    std::snprintf(line, sizeof line, "\n         %s Alias: %s", port_alias ? "Port" : "HBA", alias);
    append(row, kText, "%s", line);
  }
  menu.items()[2].label = "Cancel";
  menu.items()[2].handler = MENU_HandleBackToPreviousMenu;
  MenuInfo info{};
  MENU_Init(&info, 3, title, menu.items());
  int result = 0;
  for (;;) {
    MENU_Display_HBAAliasMenu(&info, 2);
    std::int32_t choice = 0;
    if (read_choice(&choice) == -1 || choice < 0 || choice > 2) {
      invalid_selection();
      continue;
    }
    if (choice == 0) {
      TCLIMenuLogMessage(100, "Return to the main menu.\n");
      result = TCFX_RETURN_TO_MAIN_MENU;
    } else if (choice == 2) {
      TCLIMenuLogMessage(100, "Return to the previous menu.\n");
      result = TCFX_RETURN_TO_PREV_MENU;
    } else {
      TCLIMenuLogMessage(100, "Selected Device %d\n", choice);
      result = 1;
    }
    break;
  }
  if (port_alias)
    TCLIMenuLogMessage(100, "MENU_Display_Select_HBA_Port_Alias: <exit>\n");
  else
    TCLIMenuLogMessage(100, "MENU_Display_Select_HBA_Alias: <exit %d>\n", result);
  return result;
}

}  // namespace

extern "C" {

int MENU_Display_Select_HBA(SDMDevice** out, const char* title) {
  static const char* const kName = "MENU_Display_Select_HBA";
  TCLIMenuLogMessage(100, "MENU_Display_Select_HBA: <entry>\n");
  const std::vector<SDMDevice*> ports = listed_ports();
  OwnedMenu menu(kName);
  // Room for the largest case, one row per port, plus item 0 and the return row. Four ports on two
  // adapters allocate 6 items but use 4: rows ends at 2, back is 3 and MENU_Init gets 4.
  if (!menu.allocate(static_cast<int>(ports.size()) + 2)) return TCFX_FAILURE;
  char previous[kSmall] = {};
  int rows = 0;
  char* label = nullptr;
  for (SDMDevice* d : ports) {
    if (isVirtualPortHBA(d)) continue;
    PortFacts f;
    port_facts(d, f, previous);
    // The null test opens a row for the first listed port even if it is not marked as a group
    // start, so there is a text to append to. Other ports go to the latest row, which means the
    // ports of one adapter must be adjacent in the list.
    if (f.starts_group || label == nullptr) {
      label = menu.text();
      if (label == nullptr) return TCFX_RETURN_TO_MAIN_MENU;
      ++rows;
      append(label, kText, "%2ld: HBA Model: %s\n", static_cast<long>(rows), f.model);
      menu.items()[rows].label = label;
      menu.items()[rows].value = reinterpret_cast<std::intptr_t>(d);
      adapter_port_line(label, f, true);
    } else {
      adapter_port_line(label, f, false);
    }
  }
  const int back = rows + 1;
  menu.items()[back].label = "Return to Previous Menu";
  menu.items()[back].handler = MENU_HandleBackToPreviousMenu;
  MenuInfo info{};
  MENU_Init(&info, rows + 2, title, menu.items());
  for (;;) {
    MENU_Display_TopHBAMenu(&info, back);
    std::int32_t choice = 0;
    if (read_choice(&choice) == -1 || choice < 0 || choice > back) {
      invalid_selection();
      continue;
    }
    // This exit leaves the caller's pointer as it was, while going back sets it to null, so
    // callers must go by the return code.
    if (choice == 0) return TCFX_RETURN_TO_MAIN_MENU;
    if (choice == back) {
      *out = nullptr;
      return TCFX_RETURN_TO_PREV_MENU;
    }
    auto* d = reinterpret_cast<SDMDevice*>(menu.items()[choice].value);
    if (d == nullptr) continue;
    *out = d;
    // The precision limits the model to 32 characters, so the field needs no terminator within
    // that length.
    TCLIMenuLogMessage(100, "MENU_Display_Select_HBA: Selected device=%d - %.32s\n", static_cast<int>(d->DeviceNumber),
                       d->DeviceNodeProperty.Model);
    return 0;
  }
}

int MENU_Display_Select_HBA_Level(SDMDevice** out, const char* title, std::int32_t command) {
  static const char* const kName = "MENU_Display_Select_HBA_Level";
  const std::vector<SDMDevice*> ports = listed_ports();
  if (ports.empty()) return TCFX_RETURN_TO_PREV_MENU;
  OwnedMenu menu(kName);
  // One item more than in MENU_Display_Select_HBA, for the row that selects all adapters.
  if (!menu.allocate(static_cast<int>(ports.size()) + 3)) return TCFX_FAILURE;
  char previous[kSmall] = {};
  int rows = 0;
  // rows counts the adapter rows on screen and k those that can be chosen, so k never exceeds
  // rows.
  int k = 0;
  char* label = nullptr;
  for (SDMDevice* d : ports) {
    if (isVirtualPortHBA(d)) continue;
    const int chip = CoreGetKXCType(d);
    PortFacts f;
    port_facts(d, f, previous);
    if (f.starts_group || label == nullptr) {
      label = menu.text();
      if (label == nullptr) return TCFX_RETURN_TO_MAIN_MENU;
      ++rows;
      menu.items()[rows].label = label;
      // Only the port that opens the row is tested; its result holds for the whole adapter.
      if (eligible(command, d, chip)) {
        ++k;
        append(label, kText, "%2d: HBA Model: %s\n", k, f.model);
        // The value is stored under the typed number, not beside its label. If the first adapter
        // is not eligible and the second is, the second has its label in item 2 and its device in
        // item 1, so typing 1 finds it.
        menu.items()[k].value = reinterpret_cast<std::intptr_t>(d);
      } else {
        append(label, kText, "    HBA Model: %s\n", f.model);
      }
      adapter_port_line(label, f, true);
    } else {
      adapter_port_line(label, f, false);
    }
  }
  const bool all = offers_all(command) && k > 1;
  int at = rows + 1;
  char* all_text = nullptr;
  if (all) {
    all_text = menu.text();
    if (all_text == nullptr) return TCFX_RETURN_TO_MAIN_MENU;
    std::snprintf(all_text, kText, "%2d: All HBAs", k + 1);
    menu.items()[at++].label = all_text;
  }
  menu.items()[at].label = "Return to Previous Menu";
  menu.items()[at].handler = MENU_HandleBackToPreviousMenu;
  const int count = at + 1;
  TCLIMenuLogMessage(100, "MENU_Display_Select_HBA_Level: devCount=%d, Menu arraySize=%d\n", k, count);
  MenuInfo info{};
  MENU_Init(&info, count, title, menu.items());
  for (;;) {
    MENU_Display_AdapterSelectionMenu(&info, k, all ? 1 : 0);
    std::int32_t choice = 0;
    if (read_choice(&choice) == -1 || choice < 0 || choice >= count) {
      invalid_selection();
      continue;
    }
    if (choice == 0) return TCFX_RETURN_TO_MAIN_MENU;
    // The numbers after the devices follow k, not the item positions. With five adapters, two of
    // them eligible, and the row for all shown, k is 2 and count is 8: 1 and 2 pick devices, 3
    // selects all and 4 goes back. Without that row, 3 goes back.
    if (choice == k + 1) {
      if (!all) return TCFX_RETURN_TO_PREV_MENU;
      *out = nullptr;
      return TCFX_ALL_SELECTED;
    }
    if (choice == k + 2) return TCFX_RETURN_TO_PREV_MENU;
    auto* d = reinterpret_cast<SDMDevice*>(menu.items()[choice].value);
    // The range check lets through numbers up to count - 1, here 5 to 7, whose items were given no
    // device above; for a null value the menu is shown again.
    if (d == nullptr) continue;
    *out = d;
    // Done for a single adapter only; the choice of all adapters has returned by now with a null
    // pointer.
    read_table_version(command, d);
    return 0;
  }
}

int MENU_Display_Select_HBA_Port_Alias(SDMDevice* device, const char* title) { return alias_menu(device, title, true); }

int MENU_Display_Select_HBA_Alias(SDMDevice* device, const char* title) { return alias_menu(device, title, false); }

}  // extern "C"
