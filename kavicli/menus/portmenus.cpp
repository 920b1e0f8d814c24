// The port selection menus in which every listed port can be chosen: one
// row per port of the engine's device list, the ports of one adapter grouped
// under a header naming its model.
#include <cstdio>
#include <cstring>

#include "cli/interactive.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/list/modelpred.h"
#include "menus/buildmenu.h"
#include "menus/menuutil.h"

namespace {

using namespace zvmenus;

// Lets the user pick one port, or several, from rows whose number is also their menu index. A
// value of this type describes how one exported function's menu differs: its rows, its extra
// entries and what a choice returns. The functions that pick a single port pass theirs to
// single_choice, which builds the rows, adds the entries and loops until the input is valid. The
// function that picks several shares build_rows but reads and checks a list of numbers itself.
struct Member {
  const char* name;
  bool fcoe_rows;      // FCoE functions shown as FCoE engine rows
  bool skip_virtual;   // virtual ports left out
  bool all_entry;      // an entry for all ports
  bool return_entry;   // "Return to Previous Menu"
  bool prompt_display; // numbers no entry (MENU_Display_Prompt)
  bool result_rows;    // a chosen port gives the number of rows, else 0
  const char* model_suffix;
};

// Builds the rows into menu entries 1.. and returns their number, or -1 when
// a row text and -2 when a port line cannot be allocated.
int build_rows(OwnedMenu& menu, const Member& m, const std::vector<SDMDevice*>& ports) {
  // Handed to port_facts for one port after another, so it has to outlive a single iteration.
  char previous[kSmall] = {};
  int row = 0;
  for (SDMDevice* d : ports) {
    if (m.skip_virtual && isVirtualPortHBA(d)) continue;
    char* label = menu.text();
    if (label == nullptr) return -1;
    char* line = menu.text();
    if (line == nullptr) return -2;
    PortFacts f;
    port_facts(d, f, previous, m.model_suffix);
    // Raised only once a port is kept, so the numbers have no gaps: of three ports with the second
    // left out as virtual, the others become rows 1 and 2 and the result is 2.
    ++row;
    const bool engine_row = m.fcoe_rows && f.fcoe;
    if (engine_row)
      fcoe_numbered_line(line, row, f.starts_group);
    else
      numbered_line(line, row, f);
    if (f.starts_group) append(label, kText, "%s", f.header);
    append(label, kText, "%s", line);
    if (!engine_row) append(label, kText, "%s", f.state);
    menu.items()[row].label = label;
    menu.items()[row].value = reinterpret_cast<std::intptr_t>(d);
  }
  return row;
}

// On a return to the main or previous menu, or on a failure, *out stays as it was, so a caller
// that tests it must set it beforehand. The choice of all ports sets it to null.
int single_choice(SDMDevice** out, const char* title, const Member& m) {
  TCLIMenuLogMessage(100, "%s: <entry>\n", m.name);
  const std::vector<SDMDevice*> ports = listed_ports();
  int n = static_cast<int>(ports.size());
  TCLIMenuLogMessage(100, "%s: HBA Count: %d\n", m.name, n);
  OwnedMenu menu(m.name);
  if (!menu.allocate(n + 3)) return TCFX_FAILURE;
  // From here n counts the rows built, which is lower than the port count when virtual ports are
  // left out; the entries that follow are numbered from it.
  n = build_rows(menu, m, ports);
  if (n < 0) return TCFX_RETURN_TO_MAIN_MENU;
  int count = n + 1;
  // -1 marks an absent entry and cannot match a choice, since negative ones are rejected first.
  // With two rows and both entries, all is 3, back is 4 and count is 5.
  int all = -1;
  int back = -1;
  if (m.all_entry) {
    char* text = menu.text();
    if (text == nullptr) return TCFX_RETURN_TO_MAIN_MENU;
    all = count++;
    std::snprintf(text, kText, " %2d: All HBAs", all);
    menu.items()[all].label = text;
  }
  if (m.return_entry) {
    back = count++;
    menu.items()[back].label = "Return to Previous Menu";
    menu.items()[back].handler = MENU_HandleBackToPreviousMenu;
  }
  MenuInfo info{};
  MENU_Init(&info, count, title, menu.items());
  int result = 0;
  for (;;) {
    if (m.prompt_display)
      MENU_Display_Prompt(&info);
    else
      MENU_Display_HBAMenu(&info);
    std::int32_t choice = 0;
    const int rc = read_choice(&choice);
    if (rc == -1 || choice < 0 || choice >= count) {
      invalid_selection();
      continue;
    }
    if (choice == 0) {
      TCLIMenuLogMessage(100, "%s:  selected to return to the main menu.\n", m.name);
      result = TCFX_RETURN_TO_MAIN_MENU;
    } else if (choice == back) {
      TCLIMenuLogMessage(100, "%s:  selected to return to the previous menu.\n", m.name);
      result = TCFX_RETURN_TO_PREV_MENU;
    } else if (choice == all) {
      *out = nullptr;
      result = TCFX_ALL_SELECTED;
    } else {
      TCLIMenuLogMessage(100, "%s:  Selected Device %d\n", m.name, choice);
      *out = reinterpret_cast<SDMDevice*>(menu.items()[choice].value);
      // A port was chosen, so n is at least 1 and the row count cannot be mistaken for 0.
      result = m.result_rows ? n : 0;
    }
    break;
  }
  TCLIMenuLogMessage(100, "%s: exit %d\n", m.name, result);
  return result;
}

}  // namespace

extern "C" {

int MENU_Display_Select_HBA_By_NUM_WWPN(SDMDevice** out, const char* title) {
  const Member m{"MENU_Display_Select_HBA_By_NUM_WWPN", false, false, false, true, false, true, nullptr};
  return single_choice(out, title, m);
}

int MENU_Display_Select_HBA_For_SelectiveLUN(SDMDevice** out) {
  const std::vector<SDMDevice*> ports = listed_ports();
  if (ports.size() == 1) {
    TCLIMenuLogMessage(100,
                       "MENU_Display_Select_HBA_For_SelectiveLUN: Only 1 HBA so it's automatically returned without "
                       "bothering the user.\n");
    *out = ports[0];
    // Equals the row count the menu would return for a single port, so callers see the same result
    // either way.
    return 1;
  }
  const Member m{"MENU_Display_Select_HBA_For_SelectiveLUN", false, false, false, true, false, true, nullptr};
  return single_choice(out, "Select an HBA port:", m);
}

int MENU_Display_Select_HBA_Or_ALL(SDMDevice** out, const char* title) {
  const Member m{"MENU_Display_Select_HBA_Or_ALL", true, false, true, true, false, true, nullptr};
  return single_choice(out, title, m);
}

int MENU_Display_Select_Top_Level_HBA_Or_ALL(SDMDevice** out, const char* title) {
  const Member m{"MENU_Display_Select_Top_Level_HBA_Or_ALL", false, false, true, false, true, false, nullptr};
  return single_choice(out, title, m);
}

int MENU_Display_Select_PhysicalHBA_Or_ALL(SDMDevice** out, const char* title, std::int32_t allPorts) {
  // allPorts only decides whether the entry for all ports exists; virtual ports are left out
  // regardless.
  const Member m{"MENU_Display_Select_PhysicalHBA_Or_ALL", true, true, allPorts != 0, true, false, true, nullptr};
  return single_choice(out, title, m);
}

// out needs room for as many ports as are listed, since that many numbers are accepted. *count is
// written on success only, and its incoming value is not read.
int MENU_Display_Select_MULTIPLE_HBAs_By_NUM_WWPN(SDMDevice** out, std::int32_t* count) {
  static const Member m{"MENU_Display_Select_MULTIPLE_HBAs_By_NUM_WWPN", false, false, false, true, false, false, ": "};
  TCLIMenuLogMessage(100, "%s: <entry>\n", m.name);
  const std::vector<SDMDevice*> ports = listed_ports();
  const int n = static_cast<int>(ports.size());
  TCLIMenuLogMessage(100, "%s: HBA Count: %d\n", m.name, n);
  OwnedMenu menu(m.name);
  if (!menu.allocate(n + 2)) return TCFX_FAILURE;
  auto* numbers = static_cast<std::int32_t*>(CoreZMalloc(static_cast<int>(sizeof(std::int32_t)) * (n > 0 ? n : 1)));
  if (numbers == nullptr) {
    TCLIMenuLogMessage(3, "%s:  %d:  ERROR:  malloc failed!\n", kSourceUnit, __LINE__);
    return TCFX_FAILURE;
  }
  // Frees the number array on every later return.
  struct Numbers {
    std::int32_t* p;
    ~Numbers() { CoreFree(p); }
  } const owned{numbers};
  if (const int rows = build_rows(menu, m, ports); rows < 0)
    return rows == -1 ? TCFX_RETURN_TO_PREV_MENU : TCFX_RETURN_TO_MAIN_MENU;
  // This menu skips no ports, so build_rows returned n and entry n + 1 is the next free one.
  menu.items()[n + 1].label = "Return to Previous Menu";
  menu.items()[n + 1].handler = MENU_HandleBackToPreviousMenu;
  MenuInfo info{};
  MENU_Init(&info, n + 2, "Select an HBA port:", menu.items());
  int result = 0;
  for (;;) {
    std::memset(numbers, 0, sizeof(std::int32_t) * static_cast<std::size_t>(n > 0 ? n : 1));
    std::int32_t typed = 0;
    MENU_Display_HBAMenu(&info);
    // Room for one number even on an empty list, so "1" can still go back.
    const int rc = TCFX_GetMultipleMenuUserInput(numbers, n > 0 ? n : 1, &typed);
    if (rc == -1) {
      std::printf("Invalid input!\n");
      continue;
    }
    if (typed <= 0 || typed > (n > 0 ? n : 1)) continue;
    // A leaving number works only on its own. With three ports, 4 goes back, but 1 and 4 together
    // fail the range check below and the menu is shown again.
    if (typed == 1 && numbers[0] == n + 1) {
      result = TCFX_RETURN_TO_PREV_MENU;
      break;
    }
    if (typed == 1 && numbers[0] == 0) {
      result = TCFX_RETURN_TO_MAIN_MENU;
      break;
    }
    bool valid = true;
    for (int i = 0; i < typed; ++i) {
      if (numbers[i] < 1 || numbers[i] > n) {
        std::printf("Invalid input!\n");
        valid = false;
        break;
      }
      out[i] = reinterpret_cast<SDMDevice*>(menu.items()[numbers[i]].value);
    }
    // A bad number may follow good ones, so out can be partly filled here; the next accepted list
    // is written from slot 0 again.
    if (!valid) continue;
    *count = typed;
    result = 0;
    break;
  }
  TCLIMenuLogMessage(100, "%s: exit %d\n", m.name, result);
  return result;
}

}  // extern "C"
