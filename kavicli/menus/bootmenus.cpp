// The boot device selection menus: a target of the port for one boot entry
// (or the entry cleared), then one of its LUNs. They only hand the choice
// back; the boot device menus of the feature write it.
#include <cstdio>
#include <cstring>

#include "core/corestruc.h"
#include "core/logmessage.h"
#include "fcmodel/devicedb.h"
#include "menus/buildmenu.h"
#include "menus/menuutil.h"
#include "menus/targetrows.h"
#include "settings/bootdevice.h"
#include "targets/targetinfo.h"

namespace {

using namespace zvmenus;

// Offers two menus in a row, first the port's targets and then the LUNs of the one chosen, and
// returns the choice through out parameters. MENU_Display_SelectBootDeviceToConfigure runs both;
// it stops after the first when the user leaves, clears the entry or picks a target without LUNs.
// The entry number, 0 for the primary and 1 to 3 for the alternates, selects the line in this
// table and the matching fields in entry_name. Callers must read the return code before the
// outputs, because leaving the first menu sets none of them.
const char* const kEntryLine[4] = {
    "\n\t  (Primary) Boot Port Name: %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X",
    "\n\t  (Alternate 1) Boot Port Name: %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X",
    "\n\t  (Alternate 2) Boot Port Name: %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X",
    "\n\t  (Alternate 3) Boot Port Name: %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X"};

// The port name (a byte per word) and LUN of one boot entry, or null for a
// number that names none.
const std::int32_t* entry_name(const HBAParameters* p, std::uint32_t entry, std::int32_t* lun) {
  switch (entry) {
    case 0:
      *lun = p->BootLunNumber;
      return p->BootPortName;
    case 1:
      *lun = p->Alt1BootLunNumber;
      return p->Alt1BootPortName;
    case 2:
      *lun = p->Alt2BootLunNumber;
      return p->Alt2BootPortName;
    case 3:
      *lun = p->Alt3BootLunNumber;
      return p->Alt3BootPortName;
    // *lun is left untouched here, so callers set it beforehand and test the returned pointer
    // unless the number is known to be 0 to 3.
    default:
      return nullptr;
  }
}

// Compares whole words with bytes, so a word matches only if it holds exactly the byte's value:
// 0x10 equals byte 0x10, while 0x110 does not, although its low byte is the same.
bool same_name(const std::int32_t* name, const std::uint8_t* wwn) {
  for (int i = 0; i < 8; ++i)
    if (name[i] != wwn[i]) return false;
  return true;
}

// Uses the entry number as a table index without a check, so it must be 0 to 3.
void port_name_line(char* row, std::uint32_t entry, const std::uint8_t* w) {
  char line[kText];
  std::snprintf(line, sizeof line, kEntryLine[entry], w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
  append(row, kText, "%s", line);
}

}  // namespace

extern "C" {

int MENU_Display_Select_Targets_For_Boot_Device_On_HBA(SDMDevice* device, SDMTarget** target, std::int32_t* kind,
                                                       std::uint32_t bootEntry) {
  static const char kName[] = "MENU_Display_Select_Targets_For_Boot_Device_On_HBA";
  TCLIMenuLogMessage(100, "%s: <entry>\n", kName);
  // A number above 3 is taken as the primary, 7 becoming 0 for instance. This keeps the table
  // index in range and boot_name from being null.
  const std::uint32_t entry = bootEntry <= 3 ? bootEntry : 0;
  HBAParameters settings{};
  GetBootDeviceInfo(device, &settings, 1);
  std::int32_t boot_lun = 0;
  const std::int32_t* boot_name = entry_name(&settings, entry, &boot_lun);
  const int n = device != nullptr ? static_cast<int>(device->TargetList.count) : 0;
  TCLIMenuLogMessage(100, "%s:  menu size=%d\n", kName, n + 3);
  OwnedMenu menu(kName);
  // Three slots beyond the targets: the hidden entry, the clearing row and the return row. With 4
  // targets these are positions 0, 5 and 6.
  if (!menu.allocate(n + 3, 3)) return TCFX_FAILURE;
  int built = 0;
  for (SDMTarget* t = device != nullptr ? device->TargetList.firstTarget : nullptr; t != nullptr && built < n;
       t = t->next) {
    const bool current = same_name(boot_name, t->DiscTargetProperty.PortWWN);
    // The target now set for this entry shows its configured boot LUN; another shows the first LUN
    // in its list, or 0 when the list is empty.
    long lun = 0;
    if (current)
      lun = boot_lun;
    else if (t->LunList.firstLun != nullptr)
      lun = t->LunList.firstLun->LunID;
    refresh_target(device, t, static_cast<std::uint32_t>(built));
    char* row = menu.text();
    if (row == nullptr) return TCFX_RETURN_TO_MAIN_MENU;
    append(row, kText, "%s%s", type_word(t->TargetType), current ? " (Current)" : "");
    port_name_line(row, entry, t->DiscTargetProperty.PortWWN);
    append(row, kText, "\n\t  LUN: %ld", lun);
    ++built;
    menu.items()[built].label = row;
    menu.items()[built].value = reinterpret_cast<std::intptr_t>(t);
  }
  // The row that clears the entry looks like a target row, but with an all-zero port name and LUN
  // 0.
  char* clear = menu.text();
  if (clear == nullptr) return TCFX_RETURN_TO_MAIN_MENU;
  static const std::uint8_t kZero[8] = {};
  append(clear, kText, "Device ");
  port_name_line(clear, entry, kZero);
  append(clear, kText, "\n\t  LUN: %ld", 0L);
  menu.items()[built + 1].label = clear;
  menu.items()[built + 2].label = "Return to Previous Menu";
  MenuInfo info{};
  // Counts the rows really built, which are fewer than planned if the list ends before its stated
  // count.
  MENU_Init(&info, built + 3, "Boot Device Settings Menu", menu.items());
  const int choice = choose(info, [device](MenuInfo* i) { MENU_DisplayMenuWithHBA(device, i); });
  // Returned both for a chosen target and for the clearing row, so the caller tells them apart by
  // *kind: 2 with the target, 1 with a null target. On the two leaving choices neither output is
  // written.
  int result = built;
  if (choice == 0) {
    result = TCFX_RETURN_TO_MAIN_MENU;
  } else if (choice == built + 2) {
    result = TCFX_RETURN_TO_PREV_MENU;
  } else if (choice == built + 1) {
    *kind = 1;
    *target = nullptr;
  } else {
    *target = reinterpret_cast<SDMTarget*>(menu.items()[choice].value);
    *kind = 2;
  }
  TCLIMenuLogMessage(100, "%s: <exit %d>\n", kName, result);
  return result;
}

int MENU_Display_SelectBootDeviceToConfigure(SDMDevice* device, SDMTarget** target, SDMLun** lun,
                                             std::int32_t* kind, std::int32_t* targetId, std::uint32_t bootEntry,
                                             const HBAParameters* settings) {
  static const char kName[] = "MENU_Display_SelectBootDeviceToConfigure";
  TCLIMenuLogMessage(100, "%s: <entry>\n", kName);
  SDMTarget* t = nullptr;
  std::int32_t k = 0;
  const int r = MENU_Display_Select_Targets_For_Boot_Device_On_HBA(device, &t, &k, bootEntry);
  TCLIMenuLogMessage(100, "%s: returnValue = %d flag = %d\n", kName, r, k);
  // Leaves before any of the caller's outputs are written, so they keep the values they came with.
  if (r == TCFX_RETURN_TO_PREV_MENU || r == TCFX_RETURN_TO_MAIN_MENU || r == TCFX_FAILURE) return r;
  *kind = k;
  // For a cleared entry there is no LUN to choose; the row count is passed on as the result and
  // *kind tells the caller what to do.
  if (k == 1 || t == nullptr) {
    *target = nullptr;
    *lun = nullptr;
    return r;
  }
  const std::uint8_t* w = t->DiscTargetProperty.PortWWN;
  TCLIMenuLogMessage(100, "%s: target %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X\n", kName, w[0], w[1], w[2], w[3], w[4],
                     w[5], w[6], w[7]);
  const int m = static_cast<int>(t->LunList.count);
  // The target is still handed back, with a null LUN, so the caller can tell an empty target from
  // a cancelled choice by the code.
  if (m == 0) {
    *target = t;
    *lun = nullptr;
    return TCFX_NO_LUNS;
  }
  bool has_boot_lun = false;
  std::int32_t boot_lun = 0;
  // The mark comes from the record the caller passes in, not from a new read. A LUN is marked only
  // if this target's port name is also the entry's, since the same LUN number may exist on other
  // targets.
  if (settings != nullptr) {
    const std::int32_t* name = entry_name(settings, bootEntry, &boot_lun);
    has_boot_lun = name != nullptr && same_name(name, w);
  }
  TCLIMenuLogMessage(100, "%s: SelectedBootType=%d boot LUN %d\n", kName, static_cast<int>(bootEntry),
                     has_boot_lun ? boot_lun : -1);
  OwnedMenu menu(kName);
  // Two slots beyond the LUNs, for the hidden entry and "Cancel": with 3 LUNs, "Cancel" is
  // position 4.
  if (!menu.allocate(m + 2, 3)) return TCFX_FAILURE;
  int built = 0;
  for (SDMLun* l = t->LunList.firstLun; l != nullptr && built < m; l = l->next) {
    char* row = menu.text();
    // The row's value can hold just one pointer, so it points to a record from the menu that
    // carries both the LUN and its target. It is read back while the menu is still in scope.
    auto* ref = static_cast<TargetLunRef*>(menu.record(static_cast<int>(sizeof(TargetLunRef))));
    if (row == nullptr || ref == nullptr) return TCFX_RETURN_TO_MAIN_MENU;
    *ref = TargetLunRef{nullptr, l, t};
    append(row, kText, "LUN: %d%s", static_cast<int>(l->LunID),
           has_boot_lun && l->LunID == boot_lun ? " (boot)" : "");
    ++built;
    menu.items()[built].label = row;
    menu.items()[built].value = reinterpret_cast<std::intptr_t>(ref);
  }
  menu.items()[built + 1].label = "Cancel";
  MenuInfo info{};
  MENU_Init(&info, built + 2, "Boot Device Settings Menu", menu.items());
  const int choice = choose(info, [device](MenuInfo* i) { MENU_DisplayMenuWithHBA(device, i); });
  int result = built;
  if (choice == built + 1) {
    // *kind is already 2 at this point although no LUN was chosen, so the caller has to act on
    // this code first.
    result = TCFX_RETURN_TO_SECOND_LEVEL_MENU;
  } else if (choice == 0) {
    result = TCFX_RETURN_TO_MAIN_MENU;
  } else {
    // Only a chosen LUN fills all the outputs, the target ID among them; that ID is looked up now
    // rather than taken from the row.
    const auto* ref = reinterpret_cast<const TargetLunRef*>(menu.items()[choice].value);
    *lun = ref->lun;
    *target = ref->target;
    *targetId = GetCurrentTargetID(device, ref->target);
    TCLIMenuLogMessage(100, "Selected LUN ID=%d\n", static_cast<int>(ref->lun->LunID));
  }
  TCLIMenuLogMessage(100, "%s: <exit> %d\n", kName, result);
  return result;
}

}  // extern "C"
