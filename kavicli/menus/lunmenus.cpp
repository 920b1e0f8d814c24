// The LUN selection menus: the LUNs of one target, of one port or of every
// port, and the persistent LUN names, the choice handed back to the
// feature's handler with its target (and port).
#include <cstdio>
#include <cstring>
#include <vector>

#include "cli/interactive.h"
#include "cli/request.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/list/modelpred.h"
#include "menus/buildmenu.h"
#include "menus/menuutil.h"
#include "menus/targetrows.h"
#include "settings/driverparameters.h"
#include "targets/bindlists.h"
#include "targets/udevnames.h"

namespace {

using namespace zvmenus;

// Feature number the via-targets menu hands to GetFeatureConfig; a non-zero answer there ends that
// menu with the refusal text before a target is asked for.
constexpr std::uint32_t kBindPortIdFeature = 8;

// Adds the LUN number as a detail of its own. The two menus that need it start their rows with a
// device or target title, so the number would otherwise not appear; rows titled "LUN %3d" do
// without it.
void lun_id_line(char* row, const SDMLun* l) {
  char value[16];
  std::snprintf(value, sizeof value, "%d", static_cast<int>(l->LunID));
  detail(row, "LUN ID", value);
}

// Waits for Enter after the text, because the callers return at once and the next menu would
// otherwise follow straight on the message.
void not_permitted() {
  std::printf("%s", "Configuration not permitted. Current binding option\ndoes not support Selective LUN operation!\n");
  std::printf("%s", "\n\tPress <Enter> to continue: ");
  std::fflush(stdout);
  TCFX_GetEnterKeystroke();
}

// Clears the selection so that a caller cannot go on with a stale target or LUN after an empty
// list or a way back. target may be null, lun must not be.
void none(SDMTarget** target, SDMLun** lun) {
  if (target != nullptr) *target = nullptr;
  *lun = nullptr;
}

// Binding state of the one target all rows of a selective LUN menu show.
struct Binding {
  // With bound false the other two fields carry nothing. with_id false on a bound target means
  // that the binding exists but its id is not one to show.
  bool bound = false;
  bool with_id = false;
  long id = 0;
};

// One row per LUN of the target, each with its reference; false when a
// buffer cannot be had (what was built is the menu's to free).
template <typename Build>
bool lun_rows(OwnedMenu& menu, SDMDevice* d, SDMTarget* t, int n, Build&& build) {
  // built counts finished rows and is raised before the item is written, so rows land in items 1
  // to n and item 0 keeps the main menu entry. The bound on n matters because the array was sized
  // from the target's LUN count, not from the length of the list walked here.
  int built = 0;
  for (SDMLun* l = t->LunList.firstLun; l != nullptr && built < n; l = l->next) {
    char* row = menu.text();
    // The menu owns this record, so the pointer stored in the item's value dies with the menu;
    // callers copy the fields out before they return. The initializer order is device, LUN,
    // target, which differs from the order of the menus' parameters.
    auto* ref = static_cast<TargetLunRef*>(menu.record(static_cast<int>(sizeof(TargetLunRef))));
    if (row == nullptr || ref == nullptr) return false;
    *ref = TargetLunRef{d, l, t};
    build(row, l);
    ++built;
    menu.items()[built].label = row;
    menu.items()[built].value = reinterpret_cast<std::intptr_t>(ref);
  }
  return true;
}

// Takes the stored count of the LUN list. The all-ports menu walks the lists instead when it sizes
// its array and uses this number just for logging.
int rows_of(const SDMTarget* t) { return static_cast<int>(t->LunList.count); }

// Row text shared by both selective LUN menus. A null b leaves the binding lines out altogether,
// whereas a Binding with bound false still has them written for an unbound target.
void selective_row(char* row, SDMTarget* t, const SDMLun* l, const Binding* b) {
  append(row, kText, "LUN %3d", static_cast<int>(l->LunID));
  ident_lines(row, t, false);
  detail_wwn(row, "Port Name", t->DiscTargetProperty.PortWWN);
  detail_port_id(row, t->DiscTargetProperty.PortID);
  if (b != nullptr) bind_lines(row, b->bound, b->with_id, b->id);
}

}  // namespace

extern "C" {

// Works in two passes over the same ports: the first counts the LUNs to size the array, the second
// builds the rows. A pick fills all three outputs and returns the row count, which is positive,
// not the row picked. With no LUN at all, target and LUN are cleared and device is left as it was.
int MENU_Display_Select_Luns_From_ALL_HBAS(SDMDevice** device, SDMTarget** target, SDMLun** lun) {
  static const char kName[] = "MENU_Display_Select_Luns_From_ALL_HBAS";
  TCLIMenuLogMessage(100, "%s: <entry>\n", kName);
  const std::vector<SDMDevice*> ports = listed_ports();
  if (ports.empty()) return TCFX_NO_ADAPTER_PORTS;
  int n = 0;
  int last = 0;
  for (SDMDevice* d : ports) {
    // The building pass skips the same ports. The two filters have to stay alike, or n no longer
    // matches the rows that get built.
    if (isFCOeHBA(d) != 0) continue;
    for (SDMTarget* t = d->TargetList.firstTarget; t != nullptr; t = t->next) {
      const std::uint8_t* w = t->DiscTargetProperty.PortWWN;
      TCLIMenuLogMessage(100, "target WWPN: %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X\n", w[0], w[1], w[2], w[3], w[4],
                         w[5], w[6], w[7]);
      last = rows_of(t);
      TCLIMenuLogMessage(100, "LUN Count for current target: %d\n", last);
      // Counts the nodes one by one, so n equals what the second pass can reach even where a
      // stored count differs.
      for (SDMLun* l = t->LunList.firstLun; l != nullptr; l = l->next) ++n;
    }
  }
  TCLIMenuLogMessage(100, "%s: Lun Count: %d/%d\n", kName, n, last);
  if (n == 0) {
    none(target, lun);
    return TCFX_NO_LUNS;
  }
  OwnedMenu menu(kName);
  // Two entries beyond the rows: entry 0 for the main menu and a closing one for the way back.
  // With 3 LUNs the array has 5 entries, rows 1 to 3 and the return entry at 4.
  if (!menu.allocate(n + 2, 3)) return TCFX_FAILURE;
  TCLIMenuLogMessage(100, "Menu array size: %d\n", n + 2);
  int built = 0;
  for (SDMDevice* d : ports) {
    if (isFCOeHBA(d) != 0) continue;
    char model[kSmall];
    model_text(d, model);
    // Runs on across the targets of a port: with 2 LUNs on the first target and 3 on the second,
    // the rows read 0, 1 and then 2, 3, 4. The next port starts at 0 again.
    long number = 0;  // counted from 0 in each port
    for (SDMTarget* t = d->TargetList.firstTarget; t != nullptr && built < n; t = t->next) {
      for (SDMLun* l = t->LunList.firstLun; l != nullptr && built < n; l = l->next, ++number) {
        char* row = menu.text();
        auto* ref = static_cast<TargetLunRef*>(menu.record(static_cast<int>(sizeof(TargetLunRef))));
        // Rows built so far need no clean-up here, since the menu's destructor frees them on this
        // return too.
        if (row == nullptr || ref == nullptr) return TCFX_RETURN_TO_MAIN_MENU;
        *ref = TargetLunRef{d, l, t};
        append(row, kText, "%s %ld on %s (HBA Instance %ld)", type_name(t->TargetType), number, model,
               static_cast<long>(d->DeviceNumber));
        ident_lines(row, t, false);
        detail_wwn(row, "Port Name", t->DiscTargetProperty.PortWWN);
        detail_port_id(row, t->DiscTargetProperty.PortID);
        lun_id_line(row, l);
        append(row, kText, "\n");
        ++built;
        menu.items()[built].label = row;
        menu.items()[built].value = reinterpret_cast<std::intptr_t>(ref);
      }
    }
  }
  if (built < n) TCLIMenuLogMessage(100, "%s: No more devices\n", kName);
  // Placed after the last row actually built, not at n + 1, so the entries stay contiguous if the
  // second pass yields fewer rows than were counted.
  menu.items()[built + 1].label = "Return to Previous Menu";
  MenuInfo info{};
  MENU_Init(&info, built + 2, "LUN List Menu", menu.items());
  TCLIMenuLogMessage(100, "Displaying LUN list menu\n");
  const int choice = choose(info, [](MenuInfo* i) { MENU_Display_Simple(i); });
  // The default is the answer for a picked row; the two navigation entries overwrite it below.
  int result = built;
  if (choice == 0)
    result = TCFX_RETURN_TO_MAIN_MENU;
  else if (choice == built + 1)
    result = TCFX_RETURN_TO_SECOND_LEVEL_MENU;
  else {
    // The record belongs to the menu, but the three pointers in it refer to the device model's own
    // objects and stay usable after the menu is freed.
    const auto* ref = reinterpret_cast<const TargetLunRef*>(menu.items()[choice].value);
    *device = ref->device;
    *target = ref->target;
    *lun = ref->lun;
    TCLIMenuLogMessage(100, "%s Lun is %p\n", kName, static_cast<void*>(*lun));
  }
  TCLIMenuLogMessage(100, "%s: <exit %d>\n", kName, result);
  return result;
}

// Lists the LUNs of one port across its targets. A null device counts as zero LUNs, so it ends in
// the same message as a port without any. Unlike its siblings, this menu prints the empty case
// itself and waits for Enter, and its closing entry leads to the main menu.
int MENU_Display_Select_Luns_For_HBA(SDMDevice* device, SDMLun** lun) {
  static const char kName[] = "MENU_Display_Select_Luns_For_HBA";
  TCLIMenuLogMessage(100, "%s: <entry>\n", kName);
  int n = 0;
  if (device != nullptr)
    for (SDMTarget* t = device->TargetList.firstTarget; t != nullptr; t = t->next) n += rows_of(t);
  if (n == 0) {
    std::printf("%s", "No fabric attached devices on selected HBA!\n");
    std::fflush(stdout);
    *lun = nullptr;
    TCFX_GetEnterKeystroke();
    return TCFX_NO_LUNS;
  }
  OwnedMenu menu(kName);
  if (!menu.allocate(n + 2, 3)) return TCFX_FAILURE;
  int built = 0;
  // n is the sum of the stored counts, and both loops stop at it, so a list longer than its count
  // cannot write past the array. A shorter one just moves the closing entry up to built + 1.
  for (SDMTarget* t = device->TargetList.firstTarget; t != nullptr && built < n; t = t->next) {
    for (SDMLun* l = t->LunList.firstLun; l != nullptr && built < n; l = l->next) {
      char* row = menu.text();
      if (row == nullptr) return TCFX_RETURN_TO_MAIN_MENU;
      append(row, kText, "Device %d", static_cast<int>(t->DiscTargetProperty.TargetID));
      detail_wwn(row, "Port Name", t->DiscTargetProperty.PortWWN);
      detail_wwn(row, "Node Name", t->DiscTargetProperty.NodeWWN);
      detail_port_id(row, t->DiscTargetProperty.PortID);
      lun_id_line(row, l);
      ++built;
      menu.items()[built].label = row;
      // The LUN pointer itself is the value here, with no record around it: the device is known to
      // the caller and the target is not handed back.
      menu.items()[built].value = reinterpret_cast<std::intptr_t>(l);
    }
  }
  menu.items()[built + 1].label = "Return to Main Menu";
  MenuInfo info{};
  MENU_Init(&info, built + 2, "LUN List Menu", menu.items());
  const int choice = choose(info, [](MenuInfo* i) { MENU_Display_Simple(i); });
  int result = built;
  if (choice == 0 || choice == built + 1)
    result = TCFX_RETURN_TO_MAIN_MENU;
  else
    *lun = reinterpret_cast<SDMLun*>(menu.items()[choice].value);
  TCLIMenuLogMessage(100, "%s: <exit %d>\n", kName, result);
  return result;
}

// Shows the LUNs of one target. A target already set by the caller is used as it is; with a null
// one the target menu comes first. Besides a single LUN the user can take all of them, which is
// reported by its own return code.
int MENU_Display_Luns_Via_Targets_in_HBA(SDMDevice* device, SDMTarget** target, SDMLun** lun) {
  static const char kName[] = "MENU_Display_Luns_Via_Targets_in_HBA";
  TCLIMenuLogMessage(100, "%s: <entry>\n", kName);
  if (*target == nullptr) {
    const int r = MENU_Display_Select_Targets_For_HBA(device, target, "Target List Menu");
    // One level up from the target list is the caller's previous menu, so the code is translated
    // rather than passed on. The other non-positive answers go back unchanged.
    if (r == TCFX_RETURN_TO_SECOND_LEVEL_MENU) {
      none(target, lun);
      return TCFX_RETURN_TO_PREV_MENU;
    }
    if (r <= 0) {
      none(target, lun);
      return r;
    }
  }
  SDMTarget* t = *target;
  const int n = rows_of(t);
  if (n == 0) {
    none(target, lun);
    return TCFX_NO_LUNS;
  }
  OwnedMenu menu(kName);
  // Three extra entries: main menu, "All LUN(s)" and the way back. For n = 4 the array has 7
  // entries, with all LUNs at 5 and the return entry at 6.
  if (!menu.allocate(n + 3, 3)) return TCFX_FAILURE;
  const bool ok = lun_rows(menu, device, t, n, [t](char* row, const SDMLun* l) {
    char text[64];
    append(row, kText, "LUN %3d", static_cast<int>(l->LunID));
    // Vendor and product are fixed-width fields, so their size is passed along instead of relying
    // on a terminator.
    field_text(text, l->LunVendorID, sizeof l->LunVendorID);
    detail(row, "Vendor", text);
    field_text(text, l->LunProductID, sizeof l->LunProductID);
    detail(row, "Product ID", text);
    detail_wwn(row, "Port Name", t->DiscTargetProperty.PortWWN);
    detail_port_id(row, t->DiscTargetProperty.PortID);
  });
  if (!ok) {
    TCLIMenuLogMessage(100, "%s: Memory Allocation Error <exit>\n", kName);
    return TCFX_RETURN_TO_MAIN_MENU;
  }
  menu.items()[n + 1].label = "All LUN(s)";
  menu.items()[n + 2].label = "Return to Previous Menu";
  MenuInfo info{};
  MENU_Init(&info, n + 3, "LUN List Menu", menu.items());
  // The display needs device and target as well as the menu, so the lambda carries them in; choose
  // itself passes nothing but the menu.
  const int choice = choose(info, [device, t](MenuInfo* i) { MENU_DisplayMenuWithTarget(device, t, i); });
  int result = n;
  if (choice == 0) {
    // Target and LUN keep their values on this path. Choosing "All LUN(s)" likewise leaves *lun
    // untouched, so the caller has to go by the return code and the target.
    result = TCFX_RETURN_TO_MAIN_MENU;
  } else if (choice == n + 1) {
    *target = t;
    result = TCFX_ALL_LUNS_SELECTED;
  } else if (choice == n + 2) {
    // Clearing the target makes a repeated call with the same variable ask for a target again, so
    // the user really gets one level back instead of the same LUN list.
    none(target, lun);
    result = TCFX_RETURN_TO_SECOND_LEVEL_MENU;
  } else {
    const auto* ref = reinterpret_cast<const TargetLunRef*>(menu.items()[choice].value);
    *target = ref->target;
    *lun = ref->lun;
  }
  TCLIMenuLogMessage(100, "%s: <exit %d>\n", kName, result);
  return result;
}

// Selective LUN choice that begins with the target menu in all cases, whatever *target held on
// entry. A configuration that has the port id feature on is refused before any menu appears.
int MENU_Display_Select_Luns_For_HBA_Via_Targets(SDMDevice* device, SDMTarget** target, SDMLun** lun) {
  static const char kName[] = "MENU_Display_Select_Luns_For_HBA_Via_Targets";
  TCLIMenuLogMessage(100, "%s: <entry>\n", kName);
  if (GetFeatureConfig(device, kBindPortIdFeature) != 0) {
    not_permitted();
    return TCFX_RETURN_TO_PREV_MENU;
  }
  const int r = MENU_Display_Select_Targets_For_Binding_On_HBA(device, target);
  // The target menus answer a pick with a positive number, so zero and below cover every way out
  // without a target.
  if (r <= 0) {
    none(target, lun);
    return r;
  }
  SDMTarget* t = *target;
  const int n = rows_of(t);
  if (n == 0) {
    none(target, lun);
    return TCFX_NO_LUNS;
  }
  // Decides the search key for the stored binding: the port and node names when binding goes by
  // port name, otherwise the port id.
  const int by_port_name = bind_by_port_name(device);
  const bool shown = bSelectiveLUN != 0 || bPersistentBinding != 0;
  Binding b;
  if (shown) {
    auto& p = t->DiscTargetProperty;
    const PersistentDeviceEntry* e = by_port_name != 0
                                         ? SearchPersistentDeviceInPersistentDeviceListByWWPN(p.PortWWN, p.NodeWWN)
                                         : SearchPersistentDeviceInPersistentDeviceListByPortId(p.PortID);
    if (e != nullptr) {
      // This writes into the shared target record, not into a copy, so the stored id stays in the
      // device model after the menu has closed.
      p.TargetID = e->TargetId;
      b.bound = true;
      // An id up to 254 is shown with the binding, a larger one is not: 254 gives a bound target
      // with its id, 255 a bound target without one.
      b.with_id = p.TargetID <= 254;
      b.id = p.TargetID;
    }
  }
  OwnedMenu menu(kName);
  if (!menu.allocate(n + 2, 3)) return TCFX_FAILURE;
  // With both switches off no search was made, so the rows must not claim that the target is
  // unbound; null drops the binding lines.
  const Binding* lines = shown ? &b : nullptr;
  if (!lun_rows(menu, device, t, n, [t, lines](char* row, const SDMLun* l) { selective_row(row, t, l, lines); })) {
    TCLIMenuLogMessage(100, "%s: Couldn't Malloc! Exiting.  <exit>\n", kName);
    return TCFX_RETURN_TO_MAIN_MENU;
  }
  menu.items()[n + 1].label = "Return to Previous Menu";
  MenuInfo info{};
  MENU_Init(&info, n + 2, "Selective LUN - Select LUN Number", menu.items());
  const int choice = choose(info, [](MenuInfo* i) { MENU_Display_Simple(i); });
  int result = n;
  if (choice == 0)
    result = TCFX_RETURN_TO_MAIN_MENU;
  else if (choice == n + 1)
    result = TCFX_RETURN_TO_PREV_MENU;
  else {
    const auto* ref = reinterpret_cast<const TargetLunRef*>(menu.items()[choice].value);
    *target = ref->target;
    *lun = ref->lun;
  }
  TCLIMenuLogMessage(100, "%s: <exit %d>\n", kName, result);
  return result;
}

// Selective LUN choice for ports that bind by port name, refused otherwise. A target given by the
// caller skips the target menu, and title serves both the target and the LUN menu. It also offers
// all LUNs at once.
int MENU_Display_SelectiveLuns_Via_Targets_in_HBA(SDMDevice* device, SDMTarget** target, SDMLun** lun,
                                                  const char* title) {
  static const char kName[] = "MENU_Display_SelectiveLuns_Via_Targets_in_HBA";
  TCLIMenuLogMessage(100, "%s: <entry>\n", kName);
  if (bind_by_port_name(device) == 0) {
    not_permitted();
    return TCFX_RETURN_TO_PREV_MENU;
  }
  if (*target == nullptr) {
    const int r = MENU_Display_Select_Targets_For_SelectiveLUN_On_HBA(device, target, title);
    if (r <= 0) {
      none(target, lun);
      return r;
    }
  }
  SDMTarget* t = *target;
  const int n = rows_of(t);
  if (n == 0) {
    none(target, lun);
    return TCFX_NO_LUNS;
  }
  OwnedMenu menu(kName);
  if (!menu.allocate(n + 3, 3)) return TCFX_FAILURE;
  Binding b;
  auto& p = t->DiscTargetProperty;
  // This search runs whatever the two display switches say, so the target takes the stored id even
  // when the rows show no binding lines.
  if (const PersistentDeviceEntry* e = SearchPersistentDeviceInPersistentDeviceListByWWPN(p.PortWWN, p.NodeWWN)) {
    p.TargetID = e->TargetId;
    b.bound = true;
    // The id is withheld just when both conditions hold. An id of 300 is still shown on a target
    // for which ident_has_na is false, which is looser than the plain 254 limit of the other
    // selective menu.
    b.with_id = !(ident_has_na(t) && p.TargetID > 254);
    b.id = e->TargetId;
  }
  const Binding* lines = bSelectiveLUN != 0 || bPersistentBinding != 0 ? &b : nullptr;
  if (!lun_rows(menu, device, t, n, [t, lines](char* row, const SDMLun* l) { selective_row(row, t, l, lines); })) {
    TCLIMenuLogMessage(100, "%s: Couldn't Malloc! Exiting.  <exit>\n", kName);
    return TCFX_RETURN_TO_MAIN_MENU;
  }
  menu.items()[n + 1].label = "All LUNs";
  menu.items()[n + 2].label = "Return to Previous Menu";
  MenuInfo info{};
  MENU_Init(&info, n + 3, title, menu.items());
  const int choice = choose(info, [device](MenuInfo* i) { MENU_DisplayMenuWithHBA(device, i); });
  int result = n;
  if (choice == 0) {
    result = TCFX_RETURN_TO_MAIN_MENU;
  } else if (choice == n + 1) {
    *target = t;
    result = TCFX_ALL_SELECTIVE_LUNS;
  } else if (choice == n + 2) {
    // The target stays set on this way back, so a repeated call with the same variable goes
    // straight to the LUN list.
    result = TCFX_SELECTIVE_LUNS_BACK;
  } else {
    const auto* ref = reinterpret_cast<const TargetLunRef*>(menu.items()[choice].value);
    *target = ref->target;
    *lun = ref->lun;
  }
  TCLIMenuLogMessage(100, "%s: <exit %d>\n", kName, result);
  return result;
}

// Lets the user pick one of the persistent LUN names and copies its text to name, which is written
// on a pick and on no other path. The list is global, not per port; device serves just for the
// display, and the two unnamed parameters are ignored.
int MENU_Display_Select_Persistent_LUN_Name_For_HBA(SDMDevice* device, SDMTarget*, SDMLun*, char* name,
                                                    const char* title) {
  static const char kName[] = "MENU_Display_Select_Persistent_LUN_Name_For_HBA";
  int n = 0;
  for (const UdevNameItem* i = GetUdevNameList(); i != nullptr; i = i->next) ++n;
  if (n == 0) {
    TCLIMenuLogMessage(3, "%s: No persistent LUN name detected.\n", kName);
    return TCFX_NO_PERSISTENT_NAMES;
  }
  OwnedMenu menu(kName);
  if (!menu.allocate(n + 2, 3)) return TCFX_FAILURE;
  // Replaces the fixed entry 0 that allocate has already put in place with this menu's own label
  // and handler.
  menu.items()[0].label = "Return to Main Menu";
  menu.items()[0].handler = MENU_HandleBackToMainMenu;
  int built = 0;
  for (UdevNameItem* i = GetUdevNameList(); i != nullptr && built < n; i = i->next) {
    char* row = menu.text();
    if (row == nullptr) {
      TCLIMenuLogMessage(100, "%s: Memory Allocation Error <exit>\n", kName);
      return TCFX_RETURN_TO_MAIN_MENU;
    }
    // The precision limits the read to the size of the field, so a name that fills it without a
    // terminator is still printed correctly.
    append(row, kText, "%.*s", static_cast<int>(sizeof i->UdevName), i->UdevName);
    ++built;
    menu.items()[built].label = row;
    menu.items()[built].value = reinterpret_cast<std::intptr_t>(i);
  }
  menu.items()[built + 1].label = "Return to Previous Menu";
  MenuInfo info{};
  MENU_Init(&info, built + 2, title, menu.items());
  const int choice = choose(info, [device](MenuInfo* i) { MENU_DisplayMenuWithHBA(device, i); });
  int result = built;
  if (choice == 0)
    result = TCFX_RETURN_TO_MAIN_MENU;
  else if (choice == built + 1)
    result = TCFX_RETURN_TO_SECOND_LEVEL_MENU;
  else {
    // The caller's buffer is 80 bytes: a longer name is cut, never overrun.
    const auto* item = reinterpret_cast<const UdevNameItem*>(menu.items()[choice].value);
    std::snprintf(name, 80, "%.*s", static_cast<int>(sizeof item->UdevName), item->UdevName);
  }
  return result;
}

}  // extern "C"
