// The target menus of persistent binding and selective LUNs: each row says
// whether the target is bound and under which ID, and the targets' records
// are brought up to date with the pending and persistent bindings, which the
// binding handlers read after the menu returns.
#include <cstdio>
#include <cstring>
#include <vector>

#include "cli/request.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "fcmodel/devicedb.h"
#include "menus/buildmenu.h"
#include "menus/menuutil.h"
#include "menus/targetrows.h"
#include "targets/bindlists.h"

namespace {

using namespace zvmenus;

// Builds one menu of a port's targets for the three exported functions, which differ only in the
// Spec they pass to binding_menu. For each target, binding_menu refreshes the record, then
// binding_row looks it up in the binding lists, writes any ID found there back into the record and
// builds the row text. Choosing a target stores its pointer through the out parameter and returns
// the number of target rows; the extra rows return their own codes. The records stay changed
// whichever row is chosen.
struct BindExtra {
  const char* label;
  int result;
};

// Decides the lookups in binding_row: persistent searches the pending list alone, by the Spec's
// match mode, while the other two match pending items by both names and then search the persistent
// list as well.
enum class Member { binding, selective, persistent };

struct Spec {
  const char* name;
  const char* title;
  Member member;
  int by_names;  // the persistent binding menu's match mode
  // Rows placed after the targets in this order; the chosen one is found by its distance from the
  // last target row.
  std::vector<BindExtra> extras;
};

// Returns the first pending item whose node name and port name both equal the target's in all 8
// bytes, or null when none does or the list is empty. The result points into the global list
// itself, not to a copy.
const TargetItem* pending_by_names(const SDMTarget* t, const char* name) {
  for (const TargetItem* i = g_headtargetitemlist; i != nullptr; i = i->next) {
    TCLIMenuLogMessage(100, "%s: item %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X id %d\n", name, i->PortName[0],
                       i->PortName[1], i->PortName[2], i->PortName[3], i->PortName[4], i->PortName[5], i->PortName[6],
                       i->PortName[7], i->TargetId);
    if (std::memcmp(i->NodeName, t->DiscTargetProperty.NodeWWN, 8) == 0 &&
        std::memcmp(i->PortName, t->DiscTargetProperty.PortWWN, 8) == 0)
      return i;
  }
  return nullptr;
}

// Brings the target's record up to date and appends its row.
void binding_row(char* row, SDMTarget* t, const Spec& s, int by_port_name) {
  auto& p = t->DiscTargetProperty;
  const TargetItem* pending =
      s.member == Member::persistent
          ? SearchTargetInTargetItemList(p.NodeWWN, p.PortWWN, p.PortID, p.TargetID, s.by_names)
          : pending_by_names(t, s.name);
  if (pending != nullptr) {
    TCLIMenuLogMessage(100, "%s: pending %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X target id %d\n", s.name,
                       p.PortWWN[0], p.PortWWN[1], p.PortWWN[2], p.PortWWN[3], p.PortWWN[4], p.PortWWN[5],
                       p.PortWWN[6], p.PortWWN[7], pending->TargetId);
    p.TargetID = pending->TargetId;
    // The flag follows the pending list alone: 0 for a match, 1 otherwise. A persistent entry
    // found further down changes the ID but not this flag.
    t->TargetBindFlags = 0;
  } else {
    t->TargetBindFlags = 1;
  }
  if (s.member == Member::persistent)
    TCLIMenuLogMessage(100, "%s: After searching target item list\n", s.name);
  const PersistentDeviceEntry* persistent = nullptr;
  if (s.member != Member::persistent) {
    persistent = by_port_name != 0 ? SearchPersistentDeviceInPersistentDeviceListByWWPN(p.PortWWN, p.NodeWWN)
                                   : SearchPersistentDeviceInPersistentDeviceListByPortId(p.PortID);
    if (persistent != nullptr) {
      TCLIMenuLogMessage(100, "Updating %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X with target id %d\n",
                         p.PortWWN[0], p.PortWWN[1], p.PortWWN[2], p.PortWWN[3], p.PortWWN[4], p.PortWWN[5],
                         p.PortWWN[6], p.PortWWN[7], persistent->TargetId);
      // Written after the pending ID, so when both lists hold the target the record ends with the
      // persistent one: pending 5 and persistent 7 leave 7.
      p.TargetID = persistent->TargetId;
    }
  }
  const bool bound = pending != nullptr || persistent != nullptr;
  bool with_id = false;
  long id = 0;
  // In this branch an ID of 255 or more leaves with_id false although the target counts as bound;
  // the other branch keeps with_id true and replaces such an ID with 0.
  if (bound && ident_has_na(t)) {
    with_id = p.TargetID <= 254;
    id = p.TargetID;
  } else if (bound) {
    with_id = true;
    id = p.TargetID >= 255 ? 0 : pending != nullptr ? pending->TargetId : persistent->TargetId;
  }
  append(row, kText, "%s", type_word(t->TargetType));
  ident_lines(row, t, false);
  detail_wwn(row, "Port Name", p.PortWWN);
  detail_port_id(row, p.PortID);
  bind_lines(row, bound, with_id, id);
}

int binding_menu(SDMDevice* d, SDMTarget** out, const Spec& s) {
  TCLIMenuLogMessage(100, "%s: <entry>\n", s.name);
  // A null device counts as having no targets and leaves below, so the later code can use d
  // without a test.
  const int n = d != nullptr ? static_cast<int>(d->TargetList.count) : 0;
  TCLIMenuLogMessage(100, "%s: Target Count: %d\n", s.name, n);
  if (n == 0) {
    *out = nullptr;
    TCLIMenuLogMessage(100, "%s: <exit %d>\n", s.name, TCFX_NO_TARGETS);
    return TCFX_NO_TARGETS;
  }
  const int by_port_name = s.member != Member::persistent ? bind_by_port_name(d) : 1;
  OwnedMenu menu(s.name);
  // Slot 0 is the hidden return entry, so 5 targets with 2 extra rows need 8 slots.
  if (!menu.allocate(n + 1 + static_cast<int>(s.extras.size()), 3)) return TCFX_FAILURE;
  int built = 0;
  for (SDMTarget* t = d->TargetList.firstTarget; t != nullptr && built < n; t = t->next) {
    // Runs before binding_row so that an ID taken from a binding is the last one written to the
    // record.
    refresh_target(d, t, static_cast<std::uint32_t>(built));
    char* row = menu.text();
    if (row == nullptr) {
      if (s.member != Member::persistent) FreePersistentDeviceList();
      TCLIMenuLogMessage(100, "%s: Memory Allocation Error <exit>\n", s.name);
      return TCFX_RETURN_TO_MAIN_MENU;
    }
    binding_row(row, t, s, by_port_name);
    ++built;
    menu.items()[built].label = row;
    menu.items()[built].value = reinterpret_cast<std::intptr_t>(t);
  }
  int count = built + 1;
  for (const BindExtra& e : s.extras) menu.items()[count++].label = e.label;
  MenuInfo info{};
  MENU_Init(&info, count, s.title, menu.items());
  const int choice = choose(info, [d](MenuInfo* i) { MENU_DisplayMenuWithHBA(d, i); });
  // Stays the result when a target is chosen. With 5 targets, choice 3 stores the third target in
  // *out and returns 5, while choice 7 returns extras[1].result and leaves *out as it was.
  int result = built;
  if (choice == 0)
    result = TCFX_RETURN_TO_MAIN_MENU;
  else if (choice > built)
    result = s.extras[static_cast<std::size_t>(choice - built - 1)].result;
  else
    *out = reinterpret_cast<SDMTarget*>(menu.items()[choice].value);
  TCLIMenuLogMessage(100, "%s: <exit %d>\n", s.name, result);
  return result;
}

}  // namespace

extern "C" {

int MENU_Display_Select_Targets_For_Binding_On_HBA(SDMDevice* device, SDMTarget** target) {
  Spec s{"MENU_Display_Select_Targets_For_Binding_On_HBA", "Select a Target:", Member::binding, 1, {}};
  // With either switch on, leaving the menu has to tell the caller whether to keep the edits, so
  // it is split into a save row and an abort row.
  if (bSelectiveLUN != 0 || bPersistentBinding != 0)
    s.extras = {{"Save and Return to Previous Menu", TCFX_RETURN_TO_PREV_MENU_AND_SAVE},
                {"Abort and Return to Previous Menu", TCFX_RETURN_TO_PREV_MENU}};
  else
    s.extras = {{"Return to Previous Menu", TCFX_RETURN_TO_PREV_MENU}};
  return binding_menu(device, target, s);
}

int MENU_Display_Select_Targets_For_SelectiveLUN_On_HBA(SDMDevice* device, SDMTarget** target, const char* title) {
  const Spec s{"MENU_Display_Select_Targets_For_SelectiveLUN_On_HBA",
               title,
               Member::selective,
               1,
               {{"Return to Previous Menu", TCFX_RETURN_TO_PREV_MENU}}};
  return binding_menu(device, target, s);
}

int MENU_Display_Select_Targets_For_PersitentBinding_On_HBA(SDMDevice* device, SDMTarget** target,
                                                           std::int32_t byNames, const char* title) {
  const Spec s{"MENU_Display_Select_Targets_For_PersitentBinding_On_HBA",
               title,
               Member::persistent,
               byNames != 0 ? 1 : 0,
               {{"All Target(s)", TCFX_ALL_BINDING_TARGETS}, {"Return to Previous Menu", TCFX_RETURN_TO_PREV_MENU}}};
  return binding_menu(device, target, s);
}

}  // extern "C"
