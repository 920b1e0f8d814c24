// The context displays (a menu headed by the port, FCoE engine, adapter
// entry, target or LUN it acts on) and the displays of selection lists whose
// labels already carry their numbers. They only print; callers read the
// choice themselves.
#include <cstdio>
#include <cstring>

#include "core/corestruc.h"
#include "core/logmessage.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/multiport.h"
#include "fcmodel/list/adapterlist.h"
#include "fcmodel/list/adapterstatus.h"
#include "fcmodel/list/modelpred.h"
#include "menus/buildmenu.h"
#include "menus/menuutil.h"
#include "targets/geninfo.h"

namespace {

using zvmenus::banner;
using zvmenus::kSmall;
using zvmenus::note_prompt;

// Entry 0 is never printed. Rows run from 1 to count - 1 and each number is the row's own array
// index, so a caller can use the number typed as an index into items. Each label goes to %s and
// must not be null.
void numbered_list(const MenuInfo* menu) {
  for (int i = 1; i < menu->count; ++i) std::printf("%5d:\t%s\n", i, menu->items[i].label);
  note_prompt();
}

// The text in end is printed after the line's own newline: a newline there leaves a blank line
// below, an empty string lets the next line follow directly. w must point to eight bytes.
void wwpn_line(const char* label, const std::uint8_t* w, const char* end) {
  std::printf("        %s%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X\n%s", label, w[0], w[1], w[2], w[3], w[4], w[5], w[6],
              w[7], end);
}

// The state text of a port, read after its state was refreshed.
void state_of(SDMDevice* device, char* state) {
  GetHBADevicePortStatus(device);
  GetAdapterStatus(device, state, kSmall);
}

// The port line in its three forms; engine_port >= 0 adds the engine's port
// to the FCoE form.
void port_line(SDMDevice* d, char* out, int size, int engine_port) {
  char model[kSmall];
  zvmenus::model_text(d, model);
  const long instance = d->DeviceNumber;
  // The virtual test comes first, so a virtual port gets the virtual form whatever isFCOeHBA would
  // say of it. The engine form shows no state, which is why the status is refreshed only in the
  // other two branches. A line longer than size is cut by snprintf and stays terminated.
  if (isVirtualPortHBA(d)) {
    char state[kSmall] = {};
    state_of(d, state);
    std::snprintf(out, static_cast<std::size_t>(size), "HBA Instance %ld (%s Virtual Port %d): %s", instance, model,
                  GetPortIndex(d), state);
  } else if (isFCOeHBA(d)) {
    // Port 0 counts as a real engine port and is printed; only a negative number leaves the port
    // out.
    if (engine_port >= 0)
      std::snprintf(out, static_cast<std::size_t>(size), "FCoE Engine (%s) Port %d", model, engine_port);
    else
      std::snprintf(out, static_cast<std::size_t>(size), "FCoE Engine (%s)", model);
  } else {
    char state[kSmall] = {};
    state_of(d, state);
    std::snprintf(out, static_cast<std::size_t>(size), "HBA Instance %ld (%s Port %ld) : %s", instance, model,
                  static_cast<long>(GetPortIndex(d)), state);
  }
}

// The port line of the LUN and target displays: always the plain form.
void plain_port_line(SDMDevice* d, char* out, int size) {
  // Virtual ports and FCoE engines are not told apart here: whatever the device is, its state is
  // refreshed and it is shown as a port with its index.
  char model[kSmall];
  zvmenus::model_text(d, model);
  char state[kSmall] = {};
  state_of(d, state);
  std::snprintf(out, static_cast<std::size_t>(size), "HBA Instance %ld (%s Port %ld) : %s",
                static_cast<long>(d->DeviceNumber), model, static_cast<long>(GetPortIndex(d)), state);
}

// Heads a menu with the port it acts on. Each way out, also for a null device or when memory runs
// out, goes through numbered_list, so the choices are printed in every case. With fcoe_form set,
// an engine also gets its port number and description, and a converged port is shown like any
// other port, without its MAC address.
void hba_or_fcoe(SDMDevice* d, MenuInfo* menu, bool fcoe_form, int engine_port) {
  if (d == nullptr) {
    banner(menu->title);
    std::printf("    %s\n\n", "All HBAs");
    numbered_list(menu);
    return;
  }
  const bool engine = isFCOeHBA(d) != 0;
  // Without memory for the port line the menu still appears. An ordinary port is then identified
  // by its WWPN alone, and an engine's menu shows just the title and the rows.
  auto* line = static_cast<char*>(CoreZMalloc(256));
  if (line == nullptr) {
    banner(menu->title);
    if (!engine) wwpn_line("WWPN: ", d->DevicePortProperty.WWN, "\n");
    numbered_list(menu);
    return;
  }
  // The plain form passes -1, so port_line drops the engine's port number even though the device
  // is an engine.
  port_line(d, line, 256, fcoe_form ? engine_port : -1);
  banner(menu->title);
  std::printf("    %s\n", line);
  CoreFree(line);
  char description[128] = {};
  if (!engine) {
    GetAdapterDescription(d, description, sizeof description);
    // This form puts the MAC address first and pads the labels below it, so that the three colons
    // line up. The WWPN call passes an empty end because the blank line before the rows comes from
    // the description.
    if (!fcoe_form && isFCoECNA(d)) {
      std::uint8_t mac[6] = {};
      GetDeviceMacAddress(d, mac);
      std::printf("        ENode MAC Addr: %02X:%02X:%02X:%02X:%02X:%02X\n", mac[0], mac[1], mac[2], mac[3], mac[4],
                  mac[5]);
      wwpn_line("WWPN          : ", d->DevicePortProperty.WWN, "");
      std::printf("        Desc          : %s\n\n", description);
    } else {
      wwpn_line("WWPN: ", d->DevicePortProperty.WWN, "");
      std::printf("        Desc: %s\n\n", description);
    }
  } else if (fcoe_form) {
    // Just the engine display describes an engine. In the plain form the rows follow the engine's
    // line at once, with no description and no blank line.
    GetAdapterDescription(d, description, sizeof description);
    std::printf("        Desc: %s\n\n", description);
  }
  numbered_list(menu);
}

// Prints the title and the port part shared by the LUN and target displays. When the line cannot
// be allocated the port is left out and the caller carries on with its own part. Null is a valid
// device here and means all ports.
void port_line_for_lists(SDMDevice* d, const MenuInfo* menu) {
  auto* line = d != nullptr ? static_cast<char*>(CoreZMalloc(128)) : nullptr;
  banner(menu->title);
  if (d == nullptr) {
    std::printf("    %s\n\n", "All HBAs");
  } else if (line != nullptr) {
    plain_port_line(d, line, 128);
    std::printf("    %s\n\n", line);
  }
  CoreFree(line);
}

// Prints labels that already carry their numbers and works out the number of the closing entry.
// Labels are stored by row but port records by selectable number, so counting non-zero values
// gives the selectable ports. With three rows, two of them selectable, the closing entry shows 3,
// or 4 when the all-adapters entry takes 3. ordinary is used as a printf format and must hold
// exactly one %s.
void limit_menu(const MenuInfo* menu, int all, const char* ordinary) {
  int number = 1;
  for (int i = 1; i < menu->count; ++i) {
    const MenuItem& item = menu->items[i];
    // Every selectable port carries its record: the closing entry follows
    // them (and the all-adapters entry).
    if (item.value != 0) ++number;
    // The last array entry is the one that gets a computed number, so the return entry has to be
    // placed last by whoever builds the list.
    const bool last = i == menu->count - 1;
    if (last && all != 0) ++number;
    // The test stands after the counting, so an entry without a label is not printed but its value
    // still adds to the closing number.
    if (item.label == nullptr) continue;
    if (last)
      std::printf("     %2d: %s\n", number, item.label);
    else
      std::printf(ordinary, item.label);
  }
}

}  // namespace

extern "C" {

void MENU_DisplayMenuWithHBA(SDMDevice* device, MenuInfo* menu) { hba_or_fcoe(device, menu, false, -1); }

// A negative enginePort leaves the port number out. A device that is no engine gets its usual port
// line, so the caller need not check the type first.
void MENU_DisplayMenuWithFCoE(SDMDevice* device, MenuInfo* menu, int enginePort) {
  hba_or_fcoe(device, menu, true, enginePort);
}

// Takes all its text from the entry and asks no device, so the state shown is the one stored when
// the entry was filled.
void MENU_DisplayMenuWithAdapterEntry(AdapterEntry* entry, MenuInfo* menu) {
  banner(menu->title);
  if (entry == nullptr) {
    std::printf("    %s\n\n", "All HBAs");
    numbered_list(menu);
    return;
  }
  // The sizes are passed as precisions, so printing stops at the end of a field even when the
  // field is full and has no terminator.
  const int model_size = static_cast<int>(sizeof entry->Model);
  const int state_size = static_cast<int>(sizeof entry->cAdapterState);
  char line[256];
  if (entry->InterfaceType == kPortTypeVirtual)
    std::snprintf(line, sizeof line, "HBA Instance %ld (%.*s Virtual Port %d): %.*s", static_cast<long>(entry->Number),
                  model_size, entry->Model, static_cast<int>(entry->PortNumber), state_size, entry->cAdapterState);
  else if (entry->InterfaceType == kPortTypeFCoE)
    std::snprintf(line, sizeof line, "FCoE Engine (%.*s)", model_size, entry->Model);
  else
    std::snprintf(line, sizeof line, "HBA Instance %ld (%.*s Port %ld) : %.*s", static_cast<long>(entry->Number),
                  model_size, entry->Model, static_cast<long>(entry->PortNumber), state_size, entry->cAdapterState);
  std::printf("    %s\n", line);
  if (entry->InterfaceType != kPortTypeFCoE) wwpn_line("WWPN: ", entry->WWPN, "");
  std::printf("        Desc: %.*s\n\n", static_cast<int>(sizeof entry->Description), entry->Description);
  numbered_list(menu);
}

// lun is a pointer so that null can mean all LUNs while LUN 0 stays a valid choice: a pointer to 0
// prints "LUN 0: ", a null one prints "All LUNs". A null target means all targets in the same way.
void MENU_DisplayMenuWithLUN(SDMDevice* device, SDMTarget* target, std::uint16_t* lun, MenuInfo* menu) {
  port_line_for_lists(device, menu);
  if (target != nullptr) {
    const std::uint8_t* w = target->DiscTargetProperty.PortWWN;
    std::printf("    Target WWPN %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X\n\n", w[0], w[1], w[2], w[3], w[4], w[5], w[6],
                w[7]);
  } else {
    std::printf("    %s\n\n", "All Targets");
  }
  if (lun != nullptr) {
    char text[32];
    std::snprintf(text, sizeof text, "LUN %d: ", static_cast<int>(*lun));
    std::printf("    %s\n\n", text);
  } else {
    std::printf("    %s\n\n", "All LUNs");
  }
  numbered_list(menu);
}

void MENU_DisplayMenuWithTarget(SDMDevice* device, SDMTarget* target, MenuInfo* menu) {
  port_line_for_lists(device, menu);
  if (target != nullptr) {
    // The three INQUIRY fields are stored back to back without terminators.
    std::printf("    Device\n");
    // strnlen stops at the first zero byte or at the field width, so a short vendor prints at its
    // own length and a full one as exactly eight characters, without running on into the product
    // ID.
    std::printf("        Product Vendor: %.*s\n", static_cast<int>(strnlen(target->TargetVendorID, 8)),
                target->TargetVendorID);
    std::printf("        Product ID    : %.*s\n", static_cast<int>(strnlen(target->TargetProductID, 16)),
                target->TargetProductID);
    std::printf("        Product Rev   : %.*s\n", static_cast<int>(strnlen(target->TargetRevision, 4)),
                target->TargetRevision);
    const DISCTARGETPROPERTY& p = target->DiscTargetProperty;
    const std::uint8_t* n = p.NodeWWN;
    std::printf("        Node Name     : %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X\n", n[0], n[1], n[2], n[3], n[4], n[5],
                n[6], n[7]);
    const std::uint8_t* w = p.PortWWN;
    std::printf("        Port Name     : %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X\n", w[0], w[1], w[2], w[3], w[4], w[5],
                w[6], w[7]);
    std::printf("        Port ID       : %02X-%02X-%02X\n\n", p.PortID[0], p.PortID[1], p.PortID[2]);
  } else {
    std::printf("    %s\n\n", "All Targets");
  }
  numbered_list(menu);
}

void MENU_Display_Prompt(MenuInfo* menu) {
  banner(menu->title);
  for (int i = 1; i < menu->count; ++i) std::printf("    %s\n", menu->items[i].label);
  note_prompt();
}

void MENU_Display_SwitchMenu(MenuInfo* menu) { MENU_Display_Prompt(menu); }

// Here the closing entry is numbered by its array position, which fits lists where each row can be
// chosen. With a count of 5, entries 1 to 3 print as they stand and entry 4 gets the number 4.
void MENU_Display_HBAMenu(MenuInfo* menu) {
  banner(menu->title);
  for (int i = 1; i < menu->count; ++i) {
    if (i == menu->count - 1)
      std::printf("     %2d: %s\n", i, menu->items[i].label);
    else
      std::printf("    %s\n", menu->items[i].label);
  }
  note_prompt();
}

// Prints at most n entries, and the number shown is n, not the array position. With a count of 5,
// n = 4 numbers the closing entry 4, while n = 3 stops before it and leaves it unprinted.
void MENU_Display_TopHBAMenu(MenuInfo* menu, int n) {
  banner(menu->title);
  for (int i = 1; i <= n && i < menu->count; ++i) {
    if (i == menu->count - 1)
      std::printf("    %2d: %s\n", n, menu->items[i].label);
    else
      std::printf("    %s\n", menu->items[i].label);
  }
  note_prompt();
}

// The numbered row is the nth one, wherever the array ends, and a blank line sets it off from the
// rows above.
void MENU_Display_HBAAliasMenu(MenuInfo* menu, int n) {
  banner(menu->title);
  for (int i = 1; i <= n && i < menu->count; ++i) {
    if (i == n)
      std::printf("\n   %2d: %s\n", n, menu->items[i].label);
    else
      std::printf("   %s\n", menu->items[i].label);
  }
  note_prompt();
}

// adapters is only logged; the closing number comes from the records in the menu, so a caller's
// count cannot shift it.
void MENU_Display_HBALimitMenu(MenuInfo* menu, int adapters, int allOption) {
  TCLIMenuLogMessage(100, "MENU_Display_HBALimitMenu: Menu Array Size=%d\n", menu->count);
  TCLIMenuLogMessage(100, "MENU_Display_HBALimitMenu: iTotalAdapters=%d bAllHBAOption=%d\n", adapters, allOption);
  banner(menu->title);
  limit_menu(menu, allOption, "    %s\n");
  note_prompt();
}

void MENU_Display_AdapterSelectionMenu(MenuInfo* menu, int, int allOption) {
  banner(menu->title);
  limit_menu(menu, allOption, "     %s\n");
  note_prompt();
}

void MENU_Display_DriverSettings(MenuInfo* menu, int threeDisplayOptions) {
  banner(menu->title);
  // The second heading goes before row 4 or row 3. With the flag set, rows 1 to 3 are display
  // options and binding starts at 4; otherwise rows 1 and 2 are display options. The headings take
  // no numbers, so each row's number stays its index.
  const int binding = threeDisplayOptions != 0 ? 4 : 3;
  for (int i = 1; i < menu->count; ++i) {
    if (i == 1 || i == binding)
      std::printf("    -----------------------\n    Target: %s Options\n    -----------------------\n",
                  i == 1 ? "Display" : "Binding");
    std::printf("    %d: %s\n", i, menu->items[i].label);
  }
  note_prompt();
}

}  // extern "C"
