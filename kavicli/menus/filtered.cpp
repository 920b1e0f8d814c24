// The port menus whose lists hold rows that cannot be chosen: the general
// filtered menu (a mode decides per chip family), the beacon menu, the menu
// of supported adapters and the option-ROM status menu. Unselectable ports
// stay listed, without a number, so the user sees the whole adapter.
#include <cstdio>
#include <cstring>

#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/frontend.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/multiport.h"
#include "fcmodel/list/adapterlist.h"
#include "fcmodel/list/modelpred.h"
#include "menus/buildmenu.h"
#include "menus/menuutil.h"
#include "sdmapi.h"

namespace {

using namespace zvmenus;

bool chip_in(int chip, std::initializer_list<int> set) {
  for (int c : set)
    if (c == chip) return true;
  return false;
}

// Whether a port cannot be chosen in the given mode. index is the port
// index of its adapter entry, 0 when it has none.
bool unselectable(std::uint32_t mode, const SDMDevice* d, int chip, bool fcoe, int index) {
  // True means the port is listed without a number. The cases mix two styles: some name the chips
  // that are refused, such as 7, 8 and 9, while others refuse all but the named ones, such as 14,
  // 17, 18, 24 and 25. Check the direction before adding a chip to a case.
  switch (mode) {
    case 0: return false;
    case 1: return chip == 1;
    case 2: return isLumbrelAdapter(d) > 0;
    // Modes 3 and 4 divide the chip types 1 to 9 between them: 2 to 5 are refused here, the other
    // five in mode 4.
    case 3: return chip_in(chip, {2, 3, 4, 5});
    case 4: return chip_in(chip, {1, 6, 7, 8, 9});
    case 5: return chip >= 2 && chip <= 9;
    case 6:
    case 15:
    case 19: return chip <= 9 || fcoe;
    case 7: return chip == 10 || chip == 11;
    case 8: return chip == 12;
    case 9: return chip == 13;
    case 10: return chip > 9;
    case 11: return fcoe;
    case 12: return chip_in(chip, {1, 6, 7, 8, 9}) || fcoe;
    case 13: return !fcoe;
    case 14: return chip != 12;
    case 16: return chip <= 9 || chip == 15 || fcoe;
    case 17: return chip != 15;
    case 18: return chip != 12 && chip != 15;
    // A port without an adapter entry has no index to be odd.
    case 20: return !(chip == 15 && index % 2 == 1);
    case 21: return chip_in(chip, {1, 6, 7, 8, 9, 15}) || fcoe;
    // Chip 13 is the exception in this mode: it can be chosen only as an FCoE engine. Other ports
    // need one of the four listed chips, whether or not they are FCoE.
    case 22: return chip == 13 ? !fcoe : !chip_in(chip, {15, 17, 21, 26});
    case 23: return fcoe || chip == 17;
    case 24: return chip != 21;
    case 25: return !chip_in(chip, {12, 15, 21, 24});
    case 26: return chip <= 9 || fcoe || isK7XHBA(d) || isCedarHBA(d);
    // A mode with no case refuses all ports, so a new mode has no effect on the lists until it is
    // added here.
    default: return true;
  }
}

// format must take three ints and then eight bytes, in that order, and w must point to eight
// bytes.
void wwpn_log(const char* format, int row, int i, int number, const std::uint8_t* w) {
  TCLIMenuLogMessage(100, format, row, i, number, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
}

// The closing entries after the rows: the all-ports entry (numbered K + 1)
// when asked for, then the return entry. Entries are placed after rows, so
// their numbers on screen follow the selectable rows.
bool close_menu(OwnedMenu& menu, int rows, int k, bool all) {
  // The all-ports label carries its number in the text, while the return label has none because
  // the limit display numbers the last entry itself. With four rows, two of them selectable, entry
  // 5 reads "3: All HBAs" and entry 6 is shown as 4. Besides the rows the array needs two entries,
  // or three with the all-ports entry. Only the all-ports text can make this return false.
  int at = rows + 1;
  if (all) {
    char* text = menu.text();
    if (text == nullptr) return false;
    std::snprintf(text, kText, " %2d: All HBAs", k + 1);
    menu.items()[at++].label = text;
  }
  menu.items()[at].label = "Return to Previous Menu";
  menu.items()[at].handler = MENU_HandleBackToPreviousMenu;
  return true;
}

// choice is the number on screen, not the row: the builders store each record under its selectable
// number. An entry without a record gives null, so callers test the result before using it.
SDMDevice* port_at(const OwnedMenu& menu, int choice) {
  return reinterpret_cast<SDMDevice*>(menu.items()[choice].value);
}

}  // namespace

extern "C" {

// Lists the ports, marks those the mode refuses and asks until the answer is valid. Returns 0 with
// out set for a port, TCFX_ALL_SELECTED with out null for all ports, or a code for leaving the
// menu. With no ports at all the menu still appears, holding just its closing entries.
int MENU_Display_HBA_Optional(SDMDevice** out, const char* title, std::uint32_t mode, std::int32_t allPorts,
                              std::int32_t skipVirtual) {
  static const char* const kName = "MENU_Display_HBA_Optional";
  TCLIMenuLogMessage(100, "MENU_Display_HBA_Optional: <entry>\n");
  const std::vector<SDMDevice*> ports = listed_ports();
  TCLIMenuLogMessage(100, "MENU_Display_HBA_Optional: HBA Count: %d\n", static_cast<int>(ports.size()));
  const bool all = allPorts != 0;
  OwnedMenu menu(kName);
  // The three extra entries are the unused entry 0, the all-ports entry and the return entry.
  if (!menu.allocate(static_cast<int>(ports.size()) + 3)) return TCFX_FAILURE;
  char previous[kSmall] = {};
  int rows = 0;
  int k = 0;
  for (SDMDevice* d : ports) {
    // Skipped before anything is counted, so such a port takes neither a row nor a number, unlike
    // a refused port, which keeps its row.
    if (skipVirtual != 0 && isVirtualPortHBA(d)) continue;
    int index = 0;
    // The index is asked for only when the port has an adapter entry. Otherwise it stays 0, which
    // is even, so mode 20 refuses the port.
    if (FindAdapterInAdapterListByWWN(d->DevicePortProperty.WWN) != nullptr) index = GetPortIndex(d);
    char* label = menu.text();
    char* line = label != nullptr ? menu.text() : nullptr;
    if (line == nullptr) return TCFX_RETURN_TO_MAIN_MENU;
    PortFacts f;
    port_facts(d, f, previous);
    const int chip = CoreGetKXCType(d);
    const bool off = unselectable(mode, d, chip, f.fcoe, index);
    ++rows;
    if (f.starts_group) append(label, kText, "%s", f.header);
    if (!off) {
      ++k;
      // An engine row carries no state text, whether it can be chosen or not.
      if (f.fcoe) {
        fcoe_numbered_line(line, k, f.starts_group);
      } else {
        numbered_line(line, k, f);
        append(line, kText, "%s", f.state);
      }
      // The record goes under k while the label goes under rows. With four ports, the second
      // refused, labels fill entries 1 to 4 and records entries 1 to 3, so typing 2 picks the
      // third port.
      menu.items()[k].value = reinterpret_cast<std::intptr_t>(d);
    } else if (f.fcoe) {
      std::snprintf(line, kText, "%s", f.starts_group ? "\n          FCoE Engine" : "     FCoE Engine ");
    } else {
      unselectable_line(line, f);
      append(line, kText, "%s", f.state);
    }
    append(label, kText, "%s", line);
    menu.items()[rows].label = label;
    wwpn_log("MENU_Display_HBA_Optional:  iAdapter=%d (i=%d) HBA No=%d WWPN= %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X\n",
             rows, rows - 1, static_cast<int>(d->DeviceNumber), d->DevicePortProperty.WWN);
  }
  if (!close_menu(menu, rows, k, all)) return TCFX_RETURN_TO_MAIN_MENU;
  // size counts array entries and index is one more than the highest number on screen. With four
  // rows, three selectable, and the all-ports entry, size is 7 and index 6: 1 to 3 pick ports, 4
  // picks all and 5 goes back.
  const int size = rows + 2 + (all ? 1 : 0);
  const int index = k + 2 + (all ? 1 : 0);
  MenuInfo info{};
  MENU_Init(&info, size, title, menu.items());
  for (;;) {
    MENU_Display_HBALimitMenu(&info, index, all ? 1 : 0);
    std::int32_t choice = 0;
    // The upper limit is the array size, which exceeds the numbers on screen when ports were
    // refused. In the example above 6 passes this test and is turned away further down, because no
    // record is stored there.
    if (read_choice(&choice) == -1 || choice < 0 || choice >= size) {
      invalid_selection();
      continue;
    }
    if (choice == 0) return TCFX_RETURN_TO_MAIN_MENU;
    // This has to be tested before the record is looked up: with refused rows, k + 1 is also the
    // index of a row's label and holds no record.
    if (all && choice == k + 1) {
      *out = nullptr;
      return TCFX_ALL_SELECTED;
    }
    if (choice == index - 1) return TCFX_RETURN_TO_PREV_MENU;
    *out = port_at(menu, choice);
    if (*out == nullptr) {
      invalid_selection();
      continue;
    }
    TCLIMenuLogMessage(100, "MENU_Display_HBA_Optional:  Selected Device %d\n", choice);
    return 0;
  }
}

// Lists the ports with their beacon state and lets the user pick one that supports the beacon. A
// choice returns the number of rows, refused ports included, so success is positive here and not
// 0. out and state are written only when a port is chosen.
int MENU_Display_Select_Beacon_HBA(SDMDevice** out, std::uint32_t* state, std::int32_t skipVirtual) {
  static const char* const kName = "MENU_Display_Select_Beacon_HBA";
  TCLIMenuLogMessage(100, "MENU_Display_Select_Beacon_HBA: <entry>\n");
  const std::vector<SDMDevice*> ports = listed_ports();
  OwnedMenu menu(kName);
  if (!menu.allocate(static_cast<int>(ports.size()) + 2)) return TCFX_FAILURE;
  char previous[kSmall] = {};
  int rows = 0;
  int k = 0;
  for (SDMDevice* d : ports) {
    if (skipVirtual != 0 && isVirtualPortHBA(d)) continue;
    char* label = menu.text();
    char* line = label != nullptr ? menu.text() : nullptr;
    if (line == nullptr) return TCFX_RETURN_TO_MAIN_MENU;
    PortFacts f;
    port_facts(d, f, previous);
    std::uint32_t beacon = SDMGT_COMMAND_NOT_SUPPORTED;
    // A refused port is never asked for its beacon: the value preset above stays, and the row
    // shows " N/A" without a number.
    const bool refused = isEServerBladeCenterHBA(d) || isMezzHBA(d) || isOstrelHBA(d) || isEbbardHBA(d) ||
                         f.is_virtual || f.fcoe || CoreGetKXCType(d) <= 1;
    if (!refused) {
      // A state that cannot be read shows as " Unknown"; the port stays
      // selectable and the read after the choice tells the caller.
      std::uint32_t mode = 0;
      if (SDGetBeaconControl(static_cast<std::int32_t>(d->DeviceHandle), &mode) == 0)
        beacon = mode;
      else
        beacon = 0;
      TCLIMenuLogMessage(100, "UpdateMode=0x%0x\n", beacon);
    }
    const char* shown = beacon == SDMGT_BEACON_OFF            ? " OFF"
                        : beacon == SDMGT_BEACON_ON           ? " ON"
                        : beacon == SDMGT_COMMAND_NOT_SUPPORTED ? " N/A"
                                                               : " Unknown";
    ++rows;
    if (f.starts_group) append(label, kText, "%s", f.header);
    // Only the not-supported value takes the number away. A port whose state shows as " Unknown"
    // is numbered and stored like one that is on or off.
    if (beacon != SDMGT_COMMAND_NOT_SUPPORTED) {
      ++k;
      numbered_line(line, k, f);
      menu.items()[k].value = reinterpret_cast<std::intptr_t>(d);
    } else if (f.fcoe && !f.starts_group) {
      std::snprintf(line, kText, "%s", "     FCoE Engine ");
    } else {
      unselectable_line(line, f);
    }
    if (!f.fcoe) append(line, kText, "%s%s", f.state, shown);
    append(label, kText, "%s", line);
    menu.items()[rows].label = label;
    wwpn_log("MENU_Display_Select_Beacon_HBA:  iAdapter=%d (i=%d) HBA No=%d WWPN= "
             "%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X \n",
             rows, rows - 1, static_cast<int>(d->DeviceNumber), d->DevicePortProperty.WWN);
  }
  // The result can be ignored, because without the all-ports entry close_menu allocates nothing
  // and returns true.
  close_menu(menu, rows, k, false);
  const int size = rows + 2;
  MenuInfo info{};
  MENU_Init(&info, size, "HBA Beacon Menu", menu.items());
  for (;;) {
    MENU_Display_HBALimitMenu(&info, k + 2, 0);
    std::int32_t choice = 0;
    if (read_choice(&choice) == -1 || choice < 0 || choice >= size) {
      invalid_selection();
      continue;
    }
    if (choice == 0) return TCFX_RETURN_TO_MAIN_MENU;
    if (choice == k + 1) return TCFX_RETURN_TO_PREV_MENU;
    SDMDevice* d = port_at(menu, choice);
    // A number without a port shows the menu again, with no message of its own.
    if (d == nullptr) continue;
    *out = d;
    const std::uint8_t* w = d->DevicePortProperty.WWN;
    TCLIMenuLogMessage(100,
                       "MENU_Display_Select_Beacon_HBA: Selection=%d (HBA WWPN "
                       "%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X)",
                       choice, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
    // The state is read again after the choice and not kept from the list, since the menu may have
    // waited a long time and the caller acts on this value.
    std::uint32_t mode = 0;
    const SDMGT_STATUS read = SDGetBeaconControl(static_cast<std::int32_t>(d->DeviceHandle), &mode);
    // A read that failed is no port without a beacon: the two stay apart.
    *state = read == 0 ? mode : read == SDMGT_COMMAND_NOT_SUPPORTED ? SDMGT_COMMAND_NOT_SUPPORTED : 0xFFFFFFFFu;
    return rows;
  }
}

// Offers the supported physical ports. allPorts is only read: a value of 1 adds the all-ports
// entry, while null or any other value leaves it out. With no ports it returns to the previous
// menu without showing anything.
int MENU_Display_EnableSelect_HBAs(SDMDevice** out, std::int32_t* allPorts, const char* title) {
  static const char* const kName = "MENU_Display_EnableSelect_HBAs";
  TCLIMenuLogMessage(100, "MENU_Display_EnableSelect_HBAs: <entry>\n");
  const std::vector<SDMDevice*> ports = listed_ports();
  if (ports.empty()) return TCFX_RETURN_TO_PREV_MENU;
  const bool all = allPorts != nullptr && *allPorts == 1;
  OwnedMenu menu(kName);
  if (!menu.allocate(static_cast<int>(ports.size()) + 3)) return TCFX_OUT_OF_MEMORY;
  char previous[kSmall] = {};
  int rows = 0;
  int k = 0;
  for (SDMDevice* d : ports) {
    char* label = menu.text();
    if (label == nullptr) return TCFX_RETURN_TO_PREV_MENU;
    char* line = menu.text();
    if (line == nullptr) return TCFX_RETURN_TO_MAIN_MENU;
    PortFacts f;
    port_facts(d, f, previous);
    // Both conditions must hold, so a virtual port stays listed without a number even if its
    // adapter is supported.
    const bool selectable = isAdapterSupported(d, nullptr) != 0 && !f.is_virtual;
    ++rows;
    // A further port is set off by one blank in place of the header.
    append(label, kText, "%s", f.starts_group ? f.header : " ");
    if (selectable) {
      ++k;
      numbered_line(line, k, f);
      menu.items()[k].value = reinterpret_cast<std::intptr_t>(d);
    } else {
      unselectable_line(line, f);
    }
    append(line, kText, "%s", f.state);
    append(label, kText, "%s", line);
    menu.items()[rows].label = label;
  }
  if (!close_menu(menu, rows, k, all)) return TCFX_RETURN_TO_MAIN_MENU;
  const int size = rows + 2 + (all ? 1 : 0);
  MenuInfo info{};
  MENU_Init(&info, size, title, menu.items());
  for (;;) {
    MENU_Display_HBALimitMenu(&info, rows, all ? 1 : 0);
    std::int32_t choice = 0;
    if (read_choice(&choice) == -1 || choice < 0 || choice >= size) {
      invalid_selection();
      continue;
    }
    if (choice == 0) return TCFX_RETURN_TO_MAIN_MENU;
    // The meaning of k + 1 depends on the all-ports entry. With three selectable ports, 4 picks
    // all and 5 goes back when the entry is there; without it 4 already goes back.
    if (choice == k + 1) {
      if (!all) return TCFX_RETURN_TO_PREV_MENU;
      *out = nullptr;
      return TCFX_ALL_SELECTED;
    }
    if (choice == k + 2) return TCFX_RETURN_TO_PREV_MENU;
    SDMDevice* d = port_at(menu, choice);
    if (d == nullptr) continue;
    *out = d;
    return 0;
  }
}

// Lists the ports by their option-ROM status. A port that shares with the one above gets no row of
// its own: its line is added to that row's label, so one label can cover several ports but stores
// the record of one at most.
int MENU_Display_Select_HBA_Port(SDMDevice** out, const char* title) {
  static const char* const kName = "MENU_Display_Select_HBA_Port";
  TCLIMenuLogMessage(100, "MENU_Display_Select_HBA_Port: <entry>\n");
  const std::vector<SDMDevice*> ports = listed_ports();
  if (ports.empty()) return TCFX_RETURN_TO_PREV_MENU;
  OwnedMenu menu(kName);
  if (!menu.allocate(static_cast<int>(ports.size()) + 2)) return TCFX_OUT_OF_MEMORY;
  // group holds the port lines of the current row and header its heading. Both outlive a single
  // port because the label is rebuilt from them whenever another port joins the row.
  char* group = menu.text();
  if (group == nullptr) return TCFX_RETURN_TO_MAIN_MENU;
  char header[kSmall + 16] = {};
  char previous[kSmall] = {};
  int rows = 0;
  int k = 0;
  for (SDMDevice* d : ports) {
    char* line = menu.text();
    if (line == nullptr) return TCFX_RETURN_TO_PREV_MENU;
    PortFacts f;
    port_facts(d, f, previous);
    const int status = region_services().option_rom_status(d);
    // These four statuses mark a port that cannot be chosen by itself. Any other status gives it a
    // numbered row.
    const bool shares = status == 2 || status == 4 || status == 5 || status == 6;
    // Joining needs an existing row of the same group. The first port of a group never joins,
    // since it would end up under another adapter's heading.
    if (shares && !f.starts_group && rows > 0) {
      // A port without a row of its own: its line goes under the row above.
      if (status == 2) {
        // A copy is changed so that the line is laid out like the first of a group, while f keeps
        // the real value.
        PortFacts start = f;
        start.starts_group = true;
        unselectable_line(line, start);
      } else {
        unselectable_line(line, f);
      }
      // group still holds the row's earlier lines, so this adds to them and the label is then
      // written anew. If the first port has its own status and the second has status 4, the result
      // is one row with both lines and one number, k = 1.
      append(group, kText, "%s%s", line, f.state);
      // Writing through the label is allowed because each row's label is a kText buffer taken from
      // menu.text() further down, not a constant string.
      char* label = const_cast<char*>(menu.items()[rows].label);
      std::snprintf(label, kText, "%s%s", header, group);
      continue;
    }
    char* label = menu.text();
    if (label == nullptr) return TCFX_RETURN_TO_PREV_MENU;
    ++rows;
    // Set for each new row, also to an empty string, so that a heading from an earlier group is
    // not repeated.
    std::snprintf(header, sizeof header, "%s", f.starts_group ? f.header : "");
    if (shares) {
      // Also a sharing port that opens a group (its owner is not listed)
      // gets a row of its own, so no port goes unshown.
      unselectable_line(line, f);
      // Written from the start of the buffer, which drops the previous row's lines. k is not
      // raised, so the row has a label but no number.
      std::snprintf(group, kText, " N/A%s%s", line, f.state);
    } else {
      ++k;
      numbered_line(line, k, f);
      std::snprintf(group, kText, "%s%s", line, f.state);
      menu.items()[k].value = reinterpret_cast<std::intptr_t>(d);
    }
    std::snprintf(label, kText, "%s%s", header, group);
    menu.items()[rows].label = label;
  }
  close_menu(menu, rows, k, false);
  // Ports that joined a row are not in rows, so size can be smaller than the array. Choices are
  // checked against size, and k + 1 is the return entry.
  const int size = rows + 2;
  MenuInfo info{};
  MENU_Init(&info, size, title, menu.items());
  for (;;) {
    MENU_Display_HBALimitMenu(&info, rows, 0);
    std::int32_t choice = 0;
    if (read_choice(&choice) == -1 || choice < 0 || choice >= size) {
      invalid_selection();
      continue;
    }
    if (choice == 0) return TCFX_RETURN_TO_MAIN_MENU;
    if (choice == k + 1) return TCFX_RETURN_TO_PREV_MENU;
    SDMDevice* d = port_at(menu, choice);
    if (d == nullptr) continue;
    *out = d;
    return 0;
  }
}

}  // extern "C"
