/*
 * Runs the interactive menus for link speeds: pick a port or all ports, pick basic or advanced,
 * then pick a speed. Basic applies one speed to all targets after a confirmation. Advanced gathers
 * a speed per target in the beacon target list through remember and applies them only on request.
 * The TCFX_ results tell each caller how far to go back, and several are translated on the way up
 * so that the right menu is shown again. bAllHBA is shared with the setting code and follows the
 * port choice.
 */
#include "settings/iidmamenu.h"

#include <cstdio>
#include <cstring>

#include "cli/identifiers.h"
#include "cli/interactive.h"
#include "cli/request.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/print.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/list/modelpred.h"
#include "menus/menuutil.h"
#include "settings/iidma.h"
#include "targets/beacon.h"

namespace {

using zvmenus::invalid_selection;
using zvmenus::read_choice;

// The target menus answer a pick with their row count; the table's pick is 0.
int link_speed_targets_of_port(SDMDevice* d, SDMTarget** t) {
  // A pick such as 3 rows becomes 0, while zero and negative results pass through unchanged. The
  // callers can then treat 0 as the one sign of a picked target.
  const int r = MENU_Display_Select_Targets_to_Set_Link_Speed(d, t);
  return r > 0 ? 0 : r;
}
int link_speed_targets_of_all_ports(SDMDevice** d, SDMTarget** t, int mode, const char* title) {
  const int r = MENU_Display_Select_Targets_From_ALL_HBAS(d, t, mode, title);
  return r > 0 ? 0 : r;
}

constexpr zvsettings::IidmaPickers kBuiltIn = {link_speed_targets_of_port, link_speed_targets_of_all_ports};
// Both advanced menus reach their target tables through this variable, so replacing it changes
// both.
zvsettings::IidmaPickers g_pickers = kBuiltIn;

const char kEnter[] = "\n\tPress <Enter> to continue: ";
// The text form of the all-zero WWN, which the setting code takes to mean every target.
const char kAllTargets[] = "00-00-00-00-00-00-00-00";

void pause_for_enter() {
  tcfxDiagnosticsPrint(kEnter);
  TCFX_GetEnterKeystroke();
}

// The speeds of the menu, in rising order, and their labels.
struct Speed {
  std::uint32_t code;
  const char* label;
};
// The position in this table is also the bit number in the masks below, so a new speed has to be
// added in both places at the same rank.
constexpr Speed kSpeeds[] = {{0x1, "1  Gbps"}, {0x2, "2  Gbps"},  {0x4, "4  Gbps"},
                             {0x8, "8  Gbps"}, {0x10, "10 Gbps"}, {0x16, "16 Gbps"}};
// The values are bit positions, not speeds: kBit10 is 16 because 10 Gbps is row 4, and kBit16 is
// 32 because 16 Gbps is row 5.
constexpr unsigned kBit1 = 1, kBit2 = 2, kBit4 = 4, kBit8 = 8, kBit10 = 16, kBit16 = 32;

// The speeds the menu offers for one port of the family, or what such a
// port adds when every port is chosen.
unsigned offered(int family, bool allPorts) {
  // The result is a set of kBit flags that the caller can OR over several ports. Family 12 gives 1
  // + 2 + 4 + 8 = 15, the first four rows of kSpeeds.
  switch (family) {
    case 10: case 11: case 13:
      return allPorts ? kBit2 | kBit4 | kBit8 | kBit16 : kBit1 | kBit2 | kBit4;
    case 12: return kBit1 | kBit2 | kBit4 | kBit8;
    case 15: case 17: case 26: return kBit1 | kBit2 | kBit4 | kBit8 | kBit10;
    case 21: case 24: return kBit1 | kBit2 | kBit4 | kBit8 | kBit16;
    case 25: return allPorts ? kBit1 | kBit2 | kBit4 | kBit8 | kBit16 : kBit2 | kBit4 | kBit8 | kBit16;
    default: return kBit2 | kBit4 | kBit8 | kBit16;
  }
}

bool read_speed(SDMDevice* d, SDMTarget* t, std::uint32_t* code) {
  std::uint32_t c = 0;
  // The caller's value is left alone on failure, so a scan over many targets keeps the last speed
  // it did read.
  if (GetFCTargetLinkSpeed(d, t, &c) != 0) return false;
  *code = c;
  return true;
}

// The speed the menu marks as current; false when none is known.
bool current_speed(SDMDevice* d, SDMTarget* t, std::uint32_t* code) {
  if (d != nullptr && t != nullptr) {
    // A speed chosen earlier but not yet applied takes precedence over the driver's reading, so
    // the menu marks the user's own pending choice.
    if (const BeaconTargetEntry* e = FindTargetInBeaconList(d, t->DiscTargetProperty.PortWWN); e != nullptr) {
      *code = e->LinkSpeed;
      return true;
    }
    return read_speed(d, t, code);
  }
  if (d != nullptr) {
    // The first target that can be read speaks for the port.
    for (SDMTarget* x = d->TargetList.firstTarget; x != nullptr; x = x->next)
      if (read_speed(d, x, code)) return true;
    return false;
  }
  // Every target of every port is read, and the last one that answers sets the code. The read
  // stands left of || on purpose: the other way round, it would be skipped once known is true.
  bool known = false;
  for (SDMDevice* p = GetMyDeviceList()->firstDevice; p != nullptr; p = p->next)
    for (SDMTarget* x = p->TargetList.firstTarget; x != nullptr; x = x->next)
      known = read_speed(p, x, code) || known;
  return known;
}

int count_targets(SDMDevice* d) {
  int n = 0;
  for (SDMTarget* t = d->TargetList.firstTarget; t != nullptr; t = t->next) ++n;
  return n;
}

// Puts the code into the target's entry of the beacon target list; false
// when it cannot be added.
bool remember(SDMDevice* d, SDMTarget* t, std::uint32_t code) {
  char text[16];
  // Written as hex without a prefix, so code 0x16 becomes "16". With decimal formatting it would
  // become "22".
  std::snprintf(text, sizeof text, "%x", code);
  const std::uint8_t* wwpn = t->DiscTargetProperty.PortWWN;
  // An existing entry is updated in place, so choosing a speed twice for one target leaves a
  // single entry with the later speed.
  if (FindTargetInBeaconList(d, wwpn) != nullptr) {
    UpdateEntryInBeaconTargetList(d, wwpn, text);
    return true;
  }
  return AddTargetToBeaconTargetList(d, wwpn, text, static_cast<std::uint16_t>(CountTargetInBeaconList()), 0) == 0;
}

// Any family above 26 passes without being listed, while gaps such as 14 and everything below 10
// do not.
bool supported_family(int family) {
  switch (family) {
    case 10: case 11: case 12: case 15: case 17: case 21: case 24: case 25: case 26: return true;
    default: return family > 26;
  }
}

// One speed for every target of the port (or of every port).
int basic(SDMDevice* d) {
  std::uint32_t code = 0;
  const int r = iiDMASelectMenu(d, nullptr, &code);
  if (r == TCFX_RETURN_TO_MAIN_MENU) return TCFX_RETURN_TO_MAIN_MENU;
  // Going back from the speed menu should show the basic or advanced choice again, so the step is
  // turned into staying in the current menu.
  if (r == TCFX_RETURN_TO_PREV_MENU) return TCFX_RETURN_TO_CURR_MENU;
  if (r != 0) return r;
  // The speed menu hands back 0 for a chosen row when no present speed could be read, so nothing
  // is applied blindly here.
  if (code == 0) {
    tcfxPrint("Unable to read current iidma settings on selected port!");
    return TCFX_RETURN_TO_CURR_MENU;
  }
  if (GetConfirmation("The new settings will apply to all attached devices.\n    Do you want to proceed with the "
                      "operation?") != 1) {
    tcfxDiagnosticsPrint("Command aborted by user!\n");
    return TCFX_RETURN_TO_CURR_MENU;
  }
  char text[16];
  std::snprintf(text, sizeof text, "%x", code);
  // The set functions take no speed argument and look it up by WWN, so the request has to be
  // queued before they are called.
  AddTargetToTargetCmdList(kAllTargets, text, 2, 1);
  if (d != nullptr)
    SetFCTargetLinkSpeedAllTargets(d);
  else
    SetFCTargetLinkSpeedAllTargetsAllHBAs();
  // The set functions print their own outcome, so their codes are not passed up; the pause leaves
  // time to read it.
  pause_for_enter();
  return TCFX_RETURN_TO_CURR_MENU;
}

// A speed per chosen target over every port, applied on request.
int advanced_all_ports() {
  // True while a chosen speed waits to be applied.
  bool pending = false;
  for (;;) {
    SDMDevice* d = nullptr;
    SDMTarget* t = nullptr;
    const int r = g_pickers.targets_of_all_ports(&d, &t, 0, "iiDMA Menu (Advanced)");
    if (r == TCFX_NO_TARGETS) {
      tcfxDiagnosticsPrint("No fabric attached devices on all HBAs!\n");
      pause_for_enter();
      return TCFX_RETURN_TO_CURR_MENU;
    }
    if (r == TCFX_RETURN_TO_MAIN_MENU) {
      FreeBeaconTargetList();
      return TCFX_RETURN_TO_MAIN_MENU;
    }
    if (r == TCFX_RETURN_TO_PREV_MENU) {
      FreeBeaconTargetList();
      // The option menu's loop ends only on the main and previous results, so this one makes it
      // show the option menu again.
      return TCFX_RETURN_TO_SECOND_LEVEL_MENU;
    }
    if (r == TCFX_APPLY_CHANGES) {
      // With nothing queued the set function would fall back to 0x4 for every target, so it must
      // run only when a choice is pending.
      if (pending) {
        SetFCTargetLinkSpeedAllTargetsAllHBAs();
        // The set call has freed the beacon list, so a second apply without a new choice has
        // nothing to do.
        pending = false;
      } else {
        tcfxDiagnosticsPrint("Save configuration aborted (No changes)!\n");
      }
      pause_for_enter();
      continue;
    }
    if (r != 0 || d == nullptr || t == nullptr) continue;
    // The table spans every port, so a picked target may sit behind a chip without this feature;
    // that is known only after the pick.
    if (!supported_family(CoreGetKXCType(d))) {
      tcfxPrint("Configuration aborted. Selected device(s) not attached to a supported HBA!");
      pause_for_enter();
      continue;
    }
    std::uint32_t code = 0;
    const int s = iiDMASelectMenu(d, t, &code);
    if (s == TCFX_RETURN_TO_MAIN_MENU) {
      // Speeds chosen but not applied are dropped with the menu.
      FreeBeaconTargetList();
      return TCFX_RETURN_TO_MAIN_MENU;
    }
    if (s == TCFX_RETURN_TO_PREV_MENU) return TCFX_RETURN_TO_CURR_MENU;
    // Code 0 means the present speed could not be read. The table is shown again and nothing is
    // queued.
    if (s != 0 || code == 0) continue;
    if (!remember(d, t, code)) return TCFX_RETURN_TO_PREV_MENU_AND_SAVE;
    pending = true;
  }
}

}  // namespace

namespace zvsettings {

const IidmaPickers& iidma_pickers() { return g_pickers; }

// Returns the pickers that were in force, so a caller can put them back later. Null restores the
// built-in ones.
IidmaPickers set_iidma_pickers(const IidmaPickers* pickers) {
  const IidmaPickers previous = g_pickers;
  g_pickers = pickers != nullptr ? *pickers : kBuiltIn;
  return previous;
}

}  // namespace zvsettings

extern "C" {

// The row number is the value the user's choice is compared with, so the order here must match the
// cases in HBA_Display_Select_iiDMAOption.
MenuItem HBA_iiDMA_ConfigureMenuContents[ZV_IIDMA_CONFIGURE_ITEMS] = {
    {"Return to Main Menu", MENU_HandleBackToMainMenu, TCFX_RETURN_TO_MAIN_MENU},
    {"Basic Configuration", nullptr, 1},
    {"Advance Configuration", nullptr, 2},
    {"Return to Previous Menu", MENU_HandleBackToPreviousMenu, TCFX_RETURN_TO_PREV_MENU},
};

int HBA_IIDMA_MENU_Init(void) { return 0; }

int HBA_IIDMA_MENU_Display(void) {
  for (;;) {
    // Cleared on every round, because an earlier pass may have chosen all ports and a single port
    // picked now must get its own header, footer and list clean-up.
    bAllHBA = 0;
    SDMDevice* d = nullptr;
    const int r = MENU_Display_HBA_Optional(&d, "iiDMA Menu", 26, 1, 0);
    if (r == TCFX_RETURN_TO_MAIN_MENU || r == TCFX_RETURN_TO_PREV_MENU || r == TCFX_FAILURE) {
      bAllHBA = 0;
      return r;
    }
    if (r == TCFX_ALL_SELECTED) {
      // Set before the option menu opens, since the choices made under it act on all ports. Any
      // answer but the main menu leads back to the port list, where the flag is cleared.
      bAllHBA = 1;
      if (HBA_Display_Select_iiDMAOption(nullptr) == TCFX_RETURN_TO_MAIN_MENU) {
        bAllHBA = 0;
        return TCFX_RETURN_TO_MAIN_MENU;
      }
      continue;
    }
    if (d == nullptr) continue;
    if (isFCOeHBA(d)) {
      tcfxPrint("FCoE Engine port selected!");
      pause_for_enter();
      continue;
    }
    int o = 0;
    // The option menu is repeated until it gives an answer that leaves it. Previous menu and no
    // targets then fall through to the port list, while 0 is treated like the main menu.
    do {
      o = HBA_Display_Select_iiDMAOption(d);
    } while (o != 0 && o != TCFX_RETURN_TO_MAIN_MENU && o != TCFX_RETURN_TO_PREV_MENU && o != TCFX_NO_TARGETS);
    if (o == 0 || o == TCFX_RETURN_TO_MAIN_MENU) {
      bAllHBA = 0;
      return TCFX_RETURN_TO_MAIN_MENU;
    }
  }
}

int HBA_Display_Select_iiDMAOption(SDMDevice* d) {
  // Without a single target there is nothing to configure, so the menu is not even shown. For all
  // ports, FCoE ports are left out of the count, as they cannot be picked singly either.
  int targets = 0;
  if (d != nullptr) {
    targets = count_targets(d);
  } else {
    for (SDMDevice* p = GetMyDeviceList()->firstDevice; p != nullptr; p = p->next)
      if (!isFCOeHBA(p)) targets += count_targets(p);
  }
  if (targets == 0) {
    tcfxDiagnosticsPrint(d != nullptr ? "No fabric attached devices on selected HBA!\n"
                                      : "No fabric attached devices on all HBAs!\n");
    pause_for_enter();
    return TCFX_NO_TARGETS;
  }
  MenuInfo menu{};
  MENU_Init(&menu, ZV_IIDMA_CONFIGURE_ITEMS, "iiDMA Menu", HBA_iiDMA_ConfigureMenuContents);
  for (;;) {
    MENU_DisplayMenuWithHBA(d, &menu);
    std::int32_t choice = 0;
    // Checked before the switch, so its default case can only be choice 2.
    if (read_choice(&choice) == -1 || choice < 0 || choice >= ZV_IIDMA_CONFIGURE_ITEMS) {
      invalid_selection();
      continue;
    }
    int r = 0;
    switch (choice) {
      case 0: return TCFX_RETURN_TO_MAIN_MENU;
      case 3: return TCFX_RETURN_TO_PREV_MENU;
      case 1: r = basic(d); break;
      default: r = d != nullptr ? HBA_Configure_iiDMA_SelectedTargets(d) : advanced_all_ports(); break;
    }
    // Every other result, such as TCFX_RETURN_TO_CURR_MENU or TCFX_NO_TARGETS, shows this menu
    // again.
    if (r == TCFX_RETURN_TO_MAIN_MENU || r == TCFX_RETURN_TO_PREV_MENU) return r;
  }
}

// Offers the speeds of one port, or the union over all ports when the port is null. Returns 0 with
// the chosen code; going back sets the code to all ones, and the main menu leaves it untouched.
int iiDMASelectMenu(SDMDevice* d, SDMTarget* t, std::uint32_t* code) {
  static const char* const kName = "iiDMASelectMenu";
  unsigned bits = 0;
  if (d != nullptr) {
    bits = offered(CoreGetKXCType(d), false);
  } else {
    for (SDMDevice* p = GetMyDeviceList()->firstDevice; p != nullptr; p = p->next)
      bits |= offered(CoreGetKXCType(p), true);
  }
  std::uint32_t current = 0;
  const bool known = current_speed(d, t, &current);
  // A port without a target stands for all its targets: none is current.
  const bool mark = known && !(d != nullptr && t == nullptr);
  // Two rows are fixed, the first and the last. Family 12 adds four speeds, so count is 6: row 0
  // is the main menu, rows 1 to 4 are the speeds and row 5 goes back.
  int count = 2;
  for (const Speed& s : kSpeeds)
    if ((bits & (1u << (&s - kSpeeds))) != 0) ++count;
  zvmenus::OwnedMenu menu(kName);
  if (!menu.allocate(count)) {
    TCLIMenuLogMessage(3, "%s:  %d:  ERROR:  malloc failed!\n", kName, __LINE__);
    return TCFX_FAILURE;
  }
  MenuItem* items = menu.items();
  items[0] = {"NULL Menu Item", MENU_HandleBackToMainMenu, 0};
  int at = 1;
  bool marked = false;
  for (const Speed& s : kSpeeds) {
    if ((bits & (1u << (&s - kSpeeds))) == 0) continue;
    // The rows keep a pointer to this text, so it comes from the menu object, which lasts until
    // the function returns, and not from a buffer inside the loop.
    char* label = menu.text();
    if (label == nullptr) return TCFX_RETURN_TO_MAIN_MENU;
    const bool here = mark && !marked && s.code == current;
    marked = marked || here;
    std::snprintf(label, zvmenus::kText, "%s%s", s.label, here ? " (Current)" : "");
    // When no present speed is known, each speed row carries 0 in place of its code. The callers
    // read that as a failed lookup and set nothing.
    items[at++] = {label, nullptr, known ? static_cast<std::intptr_t>(s.code) : 0};
  }
  items[at] = {"Return to Previous Menu", MENU_HandleBackToPreviousMenu, TCFX_RETURN_TO_PREV_MENU};
  MenuInfo info{};
  MENU_Init(&info, count, d != nullptr && t != nullptr ? "iiDMA Menu (Advanced)" : "iiDMA Menu (Basic)", items);
  for (;;) {
    MENU_DisplayMenuWithHBA(d, &info);
    std::int32_t choice = 0;
    if (read_choice(&choice) == -1 || choice < 0 || choice >= count) {
      invalid_selection();
      continue;
    }
    if (choice == 0) return TCFX_RETURN_TO_MAIN_MENU;
    // The last row holds a navigation code, not a speed, so it is dealt with before a value is
    // taken from the row.
    if (choice == count - 1) {
      if (code != nullptr) *code = static_cast<std::uint32_t>(-1);
      return TCFX_RETURN_TO_PREV_MENU;
    }
    if (code != nullptr) *code = static_cast<std::uint32_t>(items[choice].value);
    return 0;
  }
}

// Lets the user give several targets of one port a speed each before anything reaches the driver.
// Only the apply choice leaves the loop towards the set call; the other exits return directly.
int HBA_Configure_iiDMA_SelectedTargets(SDMDevice* d) {
  if (d == nullptr) return TCFX_RETURN_TO_CURR_MENU;
  if (CoreGetKXCType(d) < 10) {
    char model[zvmenus::kSmall];
    zvmenus::model_text(d, model);
    char line[128];
    std::snprintf(line, sizeof line, "Option is not supported with selected adapter (%ld - %s)!\n",
                  static_cast<long>(d->DeviceNumber), model);
    tcfxDiagnosticsPrint(line);
    pause_for_enter();
    return TCFX_RETURN_TO_CURR_MENU;
  }
  bool pending = false;
  for (;;) {
    SDMTarget* t = nullptr;
    const int r = g_pickers.targets_of_port(d, &t);
    if (r == TCFX_RETURN_TO_MAIN_MENU) {
      FreeBeaconTargetList();
      return TCFX_RETURN_TO_MAIN_MENU;
    }
    if (r == TCFX_RETURN_TO_PREV_MENU) {
      // Leaving the table gives up the choices made in it; kept entries would be picked up by the
      // next set operation.
      FreeBeaconTargetList();
      return TCFX_RETURN_TO_CURR_MENU;
    }
    if (r == TCFX_NO_TARGETS) return TCFX_NO_TARGETS;
    if (r == TCFX_APPLY_CHANGES) break;
    if (r != 0 || t == nullptr) continue;
    std::uint32_t code = 0;
    const int s = iiDMASelectMenu(d, t, &code);
    if (s == TCFX_RETURN_TO_MAIN_MENU) {
      // Speeds chosen but not applied are dropped with the menu.
      FreeBeaconTargetList();
      return TCFX_RETURN_TO_MAIN_MENU;
    }
    // Going back from the speed menu returns to the target table, and speeds queued for other
    // targets stay queued.
    if (s != 0) continue;
    if (code == 0) {
      tcfxPrint("Unable to set link speed to selected target!");
      pause_for_enter();
      continue;
    }
    if (!remember(d, t, code)) {
      tcfxPrint("Unable to retrieve current link speed of selected target!");
      return TCFX_RETURN_TO_PREV_MENU_AND_SAVE;
    }
    pending = true;
  }
  // The set call works through the queued entries and frees the list itself, so no clean-up
  // follows.
  if (pending)
    SetFCTargetLinkSpeedSelectedTargets(d);
  else
    tcfxDiagnosticsPrint("Save configuration aborted (No changes)!\n");
  pause_for_enter();
  return TCFX_RETURN_TO_CURR_MENU;
}

}  // extern "C"
