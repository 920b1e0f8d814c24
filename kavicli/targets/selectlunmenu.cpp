/*
 * Lets an operator pick a port and then view, enable or disable LUNs on its persistently bound
 * targets. Control runs from the port choice through a chain of checks to the main menu and its
 * handlers, and the TCFX return codes steer it back: a loop repeats its handler until a code it
 * recognises comes up. The handlers share the global persistent device list, which they load on
 * entry and free as they leave. Single-LUN changes are collected in a pending list and saved
 * together on commit, while changes to a whole target or to every target are saved at once.
 */
#include "targets/selectlunmenu.h"

#include <cstdio>

#include "cli/interactive.h"
#include "core/logmessage.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/list/modelpred.h"
#include "menus/menuutil.h"
#include "targets/bindlists.h"
#include "targets/selectlun.h"

namespace {

using zvmenus::invalid_selection;
using zvmenus::read_choice;

constexpr const char kEnter[] = "\n\tPress <Enter> to continue: ";
// Used directly as a printf format: its one %ld must stay matched by the long that instance_of
// returns.
constexpr const char kNotBound[] =
    "Configuration not permitted.\nDevice(s) either not present or not persistently bound (HBA %ld)!\n";
constexpr const char kNoEntry[] = "Device or persistent binding entry not present on selected HBA (Instance %ld)!";
constexpr const char kNotAdded[] = "LUN configuration not added!\n";

void pause_for_enter() {
  std::printf("%s", kEnter);
  // The prompt does not end in a newline, so a line-buffered stdout could hold it back while the
  // program already waits for the key.
  std::fflush(stdout);
  TCFX_GetEnterKeystroke();
}

long instance_of(const SDMDevice* d) { return static_cast<long>(d->DeviceNumber); }

// A failed query of the binding option counts as binding by port name.
int binding_by_port_name(SDMDevice* d) {
  int byName = 0;
  if (isBindByPortName(d, &byName) != 0) return 1;
  // Any nonzero option is folded to 1, so callers can compare with 0 or pass the answer on as a
  // flag.
  return byName != 0 ? 1 : 0;
}

// The port's persistent device list, loaded afresh and logged; false when it
// holds nothing.
bool load_persistent(SDMDevice* d) {
  // Emptied first, so that entries left from another port cannot make the count below pass for
  // this one. The list stays loaded on return, even when the answer is false, and the caller frees
  // it.
  FreePersistentDeviceList();
  GetPersistentDeviceListSpecificHBA(d, binding_by_port_name(d));
  PrintPersistentDeviceList();
  return PersistentDeviceListCount() > 0;
}

// A choice of a menu headed by the port, 0 to last; -1 when refused.
int menu_choice(SDMDevice* d, MenuInfo* menu, int last) {
  MENU_DisplayMenuWithHBA(d, menu);
  std::int32_t c = 0;
  // Unreadable input and a number outside 0 to last are treated alike. Since valid choices start
  // at 0, callers take a negative answer as the sign to show the menu again.
  if (read_choice(&c) == -1 || c < 0 || c > last) {
    invalid_selection();
    return -1;
  }
  return c;
}

// A row's position is the number the operator enters. Selectiveluns_MainMenu tests positions 0 to
// 4 directly, so moving a row means changing those tests too.
MenuItem SELECTIVE_LUNS_MenuContents[] = {
    {"Return to Main Menu", MENU_HandleBackToMainMenu, 0},  {"Display LUN Configuration", nullptr, 0},
    {"Manual Configure LUNs", nullptr, 0},                  {"Auto Configure LUNs", nullptr, 0},
    {"Return to Previous Menu", MENU_HandleBackToPreviousMenu, 0},
};
MenuItem Display_MenuContents[] = {
    {"Return to Main Menu", nullptr, 0},
    {"Details View", nullptr, 0},
    {"General View", nullptr, 0},
    {"Return to Previous Menu", nullptr, 0},
};
// The third field is what the handler saves, and it differs from the row number: choice 1 yields 1
// (enable), choice 2 yields 0 (disable). Row 0 keeps those positions in place, and choosing it
// leads to the main menu.
MenuItem AutoConfigure_MenuContents[] = {
    {"NULL Menu Item", nullptr, 0},
    {"Enable", nullptr, 1},
    {"Disable", nullptr, 0},
    {"Return to Previous Menu", nullptr, 0},
};
MenuItem ManualConfigure_MenuContents[] = {
    {"Return to Main Menu", nullptr, 0},
    {"Enable", nullptr, 1},
    {"Disable", nullptr, 0},
    {"Return to Previous Menu", nullptr, 0},
};
MenuItem SelectMore_MenuContents[] = {
    {"Return to Main Menu", nullptr, 0},
    {"Select More", nullptr, 0},
    {"Commit Changes", nullptr, 0},
};

// The Display menu: -3 for the main menu, -5 back to the Selective LUNs Menu.
int display_menu(SDMDevice* d) {
  MenuInfo menu{};
  MENU_Init(&menu, 4, "Selective LUN Menu (Display)", Display_MenuContents);
  for (;;) {
    const int c = menu_choice(d, &menu, 3);
    if (c < 0) continue;
    if (c == 0) return TCFX_RETURN_TO_MAIN_MENU;
    if (c == 3) return TCFX_RETURN_TO_PREV_MENU;
    int r = 0;
    if (c == 1) {
      // TCFX_SELECTIVE_LUNS_BACK is not among the stopping codes, so backing out of a LUN choice
      // runs ViewALun again, with a freshly loaded list.
      do r = ViewALun(d);
      while (r != TCFX_RETURN_TO_PREV_MENU && r != TCFX_NO_TARGETS && r != TCFX_RETURN_TO_MAIN_MENU);
    } else {
      do r = ViewAllLuns(d);
      while (r != TCFX_RETURN_TO_PREV_MENU && r != TCFX_RETURN_TO_MAIN_MENU);
    }
    // The other codes that end the loops fall through to here and show the Display menu again.
    if (r == TCFX_RETURN_TO_MAIN_MENU) return TCFX_RETURN_TO_MAIN_MENU;
  }
}

}  // namespace

extern "C" {

MenuInfo MENU_HbaSelectiveLuns = {0, nullptr, nullptr};

int SELECTIVE_LUNS_MENU_Init(void) { return 0; }

int SELECTIVE_LUNS_MENU_Display(void) {
  int r = 0;
  // The second-level code comes from a refused port as well as from "Return to Previous Menu" in
  // the main menu. Either way the operator gets the port list again instead of leaving the
  // feature.
  do r = Selectiveluns_SelectHBA();
  while (r == TCFX_RETURN_TO_SECOND_LEVEL_MENU);
  return r;
}

int Selectiveluns_SelectHBA(void) {
  // Checked before a port is offered, because the answer covers all ports: 1 means a failover
  // driver runs, and other nonzero values are reported as unreadable storage.
  const int failover = DetectFailOverConfigBySBMAllHBAs();
  if (failover != 0) {
    std::printf("%s", failover == 1
                          ? "Feature is not support with failover driver!  \n\t\tHit <Enter> to continue: "
                          : "Unable to read persistent data from persistent storage.  \n\t\tHit <Enter> to continue: ");
    std::fflush(stdout);
    TCFX_GetEnterKeystroke();
    return TCFX_RETURN_TO_PREV_MENU;
  }
  SDMDevice* d = nullptr;
  const int r = MENU_Display_HBA_Optional(&d, "Selective LUNs Menu", 11, 0, 1);
  if (r == TCFX_RETURN_TO_MAIN_MENU || r == TCFX_RETURN_TO_PREV_MENU) return r;
  // No port to work on: the port list again.
  if (d == nullptr) return TCFX_RETURN_TO_SECOND_LEVEL_MENU;
  if (isFCOeHBA(d)) {
    std::printf("FCoE Engine port selected!");
    pause_for_enter();
    return TCFX_RETURN_TO_SECOND_LEVEL_MENU;
  }
  // Selective LUNs need binding by port name. A failed query counts as that binding, so it does
  // not stop the operator here.
  if (binding_by_port_name(d) == 0) {
    std::printf("Configuration not permitted. Current binding option\ndoes not support Selective LUN operation!\n");
    pause_for_enter();
    return TCFX_RETURN_TO_SECOND_LEVEL_MENU;
  }
  // Loaded just to learn whether the port has bound targets, then freed at once. The handlers load
  // the list again for themselves, so the answer must be kept in a variable before the free.
  const bool bound = load_persistent(d);
  FreePersistentDeviceList();
  if (!bound) {
    std::printf(kNotBound, instance_of(d));
    pause_for_enter();
    return TCFX_RETURN_TO_SECOND_LEVEL_MENU;
  }
  MENU_Init(&MENU_HbaSelectiveLuns, 5, "Selective LUNs Menu", SELECTIVE_LUNS_MenuContents);
  return Selectiveluns_MainMenu(d);
}

int Selectiveluns_MainMenu(SDMDevice* device) {
  // Covers a call that did not come through Selectiveluns_SelectHBA, which otherwise sets the menu
  // up.
  if (MENU_HbaSelectiveLuns.items == nullptr)
    MENU_Init(&MENU_HbaSelectiveLuns, 5, "Selective LUNs Menu", SELECTIVE_LUNS_MenuContents);
  for (;;) {
    const int c = menu_choice(device, &MENU_HbaSelectiveLuns, 4);
    if (c < 0) continue;
    if (c == 0) return TCFX_RETURN_TO_MAIN_MENU;
    if (c == 4) return TCFX_RETURN_TO_SECOND_LEVEL_MENU;
    int r = 0;
    if (c == 1) {
      r = display_menu(device);
    } else {
      // EnableDisableThisLun also returns 0 after saving a whole target, and
      // TCFX_SELECTIVE_LUNS_BACK. Neither ends the loop, so the operator can go on to another
      // target without passing this menu.
      do r = c == 2 ? EnableDisableThisLun(device) : EnableDisableAllLuns(device);
      while (r != TCFX_RETURN_TO_PREV_MENU && r != TCFX_RETURN_TO_MAIN_MENU);
    }
    if (r == TCFX_RETURN_TO_MAIN_MENU) return TCFX_RETURN_TO_MAIN_MENU;
  }
}

int ViewALun(SDMDevice* device) {
  if (device == nullptr) return TCFX_RETURN_TO_PREV_MENU;
  if (!load_persistent(device)) {
    std::printf(kNoEntry, instance_of(device));
    pause_for_enter();
    FreePersistentDeviceList();
    return TCFX_RETURN_TO_PREV_MENU;
  }
  int result = TCFX_RETURN_TO_PREV_MENU;
  for (;;) {
    SDMTarget* t = nullptr;
    SDMLun* l = nullptr;
    const int r = MENU_Display_SelectiveLuns_Via_Targets_in_HBA(device, &t, &l, "Selective LUN Menu (Display)");
    // The exit codes are tested before the target pointer, because leaving the menu need not have
    // set one.
    if (r == TCFX_RETURN_TO_MAIN_MENU || r == TCFX_RETURN_TO_PREV_MENU || r == TCFX_SELECTIVE_LUNS_BACK) {
      result = r;
      break;
    }
    if (r == TCFX_NO_TARGETS) {
      std::printf(kNoEntry, instance_of(device));
      pause_for_enter();
      result = TCFX_NO_TARGETS;
      break;
    }
    if (t == nullptr) {
      // Nothing to show (no LUNs, or the menu could not be built).
      result = TCFX_RETURN_TO_PREV_MENU;
      break;
    }
    const auto& p = t->DiscTargetProperty;
    // The menu reports a whole-target choice by its return code, not through the LUN pointer. A
    // single LUN is shown only if the pointer was filled in.
    if (r == TCFX_ALL_SELECTIVE_LUNS)
      retrieveLunDataSpecificTarget(device, p.NodeWWN, p.PortWWN);
    else if (l != nullptr)
      retrieveLunDataSpecificTargetSpecificLun(device, p.NodeWWN, p.PortWWN, l->LunID);
    pause_for_enter();
  }
  // The one way out of the loop: its branches break with their code in result, so the list is
  // freed in a single place.
  FreePersistentDeviceList();
  return result;
}

int ViewAllLuns(SDMDevice* device) {
  if (device == nullptr) return TCFX_RETURN_TO_PREV_MENU;
  if (!load_persistent(device)) {
    std::printf(kNotBound, instance_of(device));
    pause_for_enter();
    FreePersistentDeviceList();
    return TCFX_RETURN_TO_PREV_MENU;
  }
  retrieveLunDataAll(device);
  FreePersistentDeviceList();
  pause_for_enter();
  return TCFX_RETURN_TO_PREV_MENU;
}

int EnableDisableAllLuns(SDMDevice* device) {
  if (device == nullptr) {
    FreeTargetItemList();
    FreePersistentDeviceList();
    // Not 0: the caller repeats this handler until it goes back.
    return TCFX_RETURN_TO_PREV_MENU;
  }
  if (!load_persistent(device)) {
    std::printf(kNotBound, instance_of(device));
    pause_for_enter();
    FreePersistentDeviceList();
    return TCFX_RETURN_TO_PREV_MENU;
  }
  MenuInfo menu{};
  MENU_Init(&menu, 4, "Selective LUN Menu (Configuration)", AutoConfigure_MenuContents);
  for (;;) {
    const int c = menu_choice(device, &menu, 3);
    if (c < 0) continue;
    if (c == 3 || c == 0) {
      FreePersistentDeviceList();
      return c == 3 ? TCFX_RETURN_TO_PREV_MENU : TCFX_RETURN_TO_MAIN_MENU;
    }
    // Choice 1 passes 1 and choice 2 passes 0, taken from the menu row. After the save the menu
    // comes up again, with the persistent list still loaded.
    if (saveLunDataAll(device, static_cast<int>(menu.items[c].value)) != 0) std::printf("%s", kNotAdded);
    pause_for_enter();
  }
}

int EnableDisableThisLun(SDMDevice* device) {
  if (device != nullptr && !load_persistent(device)) {
    std::printf(kNotBound, instance_of(device));
    pause_for_enter();
    FreePersistentDeviceList();
    return TCFX_RETURN_TO_PREV_MENU;
  }
  MenuInfo manual{};
  MENU_Init(&manual, 4, "Selective LUN Menu (Configuration)", ManualConfigure_MenuContents);
  MenuInfo more{};
  MENU_Init(&more, 3, "Select more LUN(s)? ", SelectMore_MenuContents);
  // Counts the LUNs accepted into the pending list during this call. It is captured by reference
  // below, so leave sees the count at the time of leaving.
  int added = 0;
  // Pending items dropped, every list freed.
  auto leave = [&added](int code) {
    if (added > 0) FreeLunItemList();
    FreeTargetItemList();
    FreePersistentDeviceList();
    return code;
  };
  for (;;) {
    SDMTarget* t = nullptr;
    SDMLun* l = nullptr;
    const int r = MENU_Display_SelectiveLuns_Via_Targets_in_HBA(device, &t, &l, "Selective LUN Menu (Configuration)");
    if (r == TCFX_FAILURE) continue;
    if (r == TCFX_RETURN_TO_MAIN_MENU || r == TCFX_RETURN_TO_PREV_MENU) {
      FreeLunItemList();
      return leave(r);
    }
    if (r == TCFX_SELECTIVE_LUNS_BACK) {
      FreePersistentDeviceList();
      return TCFX_SELECTIVE_LUNS_BACK;
    }
    // For a whole target a missing LUN pointer is normal. For a single LUN it means that nothing
    // could be chosen.
    const bool whole = r == TCFX_ALL_SELECTIVE_LUNS;
    if (t == nullptr || (!whole && l == nullptr)) {
      std::printf("No fabric attached devices on selected HBA!\n");
      FreePersistentDeviceList();
      pause_for_enter();
      return TCFX_RETURN_TO_PREV_MENU;
    }
    std::uint16_t lun = l != nullptr ? l->LunID : 0;
    // A null LUN tells the menu that the choice concerns the whole target. The 0 stored in lun for
    // that case is therefore not shown as LUN 0.
    MENU_DisplayMenuWithLUN(device, t, whole ? nullptr : &lun, &manual);
    std::int32_t c = 0;
    if (read_choice(&c) == -1 || c < 0 || c > 3) {
      invalid_selection();
      continue;
    }
    // Going back drops every LUN collected so far, not just the current one, and the count
    // restarts with the emptied list. The target choice follows.
    if (c == 3) {
      if (added > 0) FreeLunItemList();
      added = 0;
      continue;
    }
    if (c == 0) return leave(TCFX_RETURN_TO_MAIN_MENU);
    const int value = static_cast<int>(manual.items[c].value);
    const auto& p = t->DiscTargetProperty;
    // A whole target bypasses the pending list: it is saved right away, without the "Select more"
    // question.
    if (whole) {
      saveLunDataSpecificTarget(device, p.NodeWWN, p.PortWWN, value);
      pause_for_enter();
      FreeTargetItemList();
      FreePersistentDeviceList();
      return 0;
    }
    if (AddLunItemToList(p.NodeWWN, p.PortWWN, lun, static_cast<std::uint32_t>(value), 0) != 0)
      std::printf("%s", kNotAdded);
    else
      ++added;
    // Refused input repeats the question. Choice 1 matches neither test below, so the outer loop
    // offers the targets again with the pending items kept: pick LUN 3, "Select More", LUN 5,
    // "Commit Changes", and both are saved in one go.
    int m = -1;
    while (m < 0) m = menu_choice(device, &more, 2);
    if (m == 2) {
      saveLunDataSpecificTargetSpecificLun(device);
      FreeLunItemList();
      pause_for_enter();
      FreeTargetItemList();
      FreePersistentDeviceList();
      return TCFX_RETURN_TO_PREV_MENU;
    }
    // "Return to Main Menu" leaves as the Manual Configure menu's does.
    if (m == 0) return leave(TCFX_RETURN_TO_MAIN_MENU);
  }
}

}  // extern "C"
