// The "Boot Device" dialogue: edits collect in the engine's boot device list
// and reach the port's NVRAM only through "Commit Changes".
#include "menus/bootdevicemenu.h"

#include <cstdio>
#include <cstring>

#include "cli/interactive.h"
#include "cli/nvramparams.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/ossimpl.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/discovery.h"
#include "fcmodel/list/modelpred.h"
#include "menus/buildmenu.h"
#include "menus/menuutil.h"
#include "settings/updatenvram.h"
#include "targets/hbaparams.h"
#include "targets/report.h"

namespace {

using namespace zvmenus;

// Runs nested menu loops: choose a port, view or configure it, choose a boot type, then edit that
// entry. One HBAParameters record, read afresh on each round of the port's menu, is passed down
// through type_loop to the edit functions. Edits change that record, the global boot device list
// or the user NVRAM table, and set g_bIsConfigChange. A commit with the flag set goes to
// Set_Boot_Device, which merges the list into the record, writes it and verifies the result.
// Negative return codes steer the way back out, each loop handling the ones meant for its level.
constexpr char kUnit[] = "common/src/selectbootdevicemenu";
// Negative, so it cannot be mistaken for a boot type from 0 to 4; type_loop must test it before it
// treats other negative results as failures.
constexpr int kCommit = -31;
constexpr int kBackToTypes = TCFX_RETURN_TO_CURR_MENU;  // -8
// An edit waits for "Commit Changes".
int g_bIsConfigChange = 0;

void enter_prompt() {
  std::printf("%s", "\n\tPress <Enter> to continue: ");
  // The prompt ends without a newline, so it is flushed before waiting for the key.
  std::fflush(stdout);
  TCFX_GetEnterKeystroke();
}

// The value is what pick compares with *mark, and what the menu functions hand back after turning
// the chosen position into an index.
struct Item {
  const char* label;
  int value;
};

// Shows a menu of constant items until a number below its count is entered;
// the chosen position (0 the hidden return entry), -1 or -3 when memory runs
// out. mark: the value whose label gets " (Current)", or none.
template <int N>
int pick(const char* name, const char* title, const Item (&items)[N], SDMDevice* device, bool simple,
         const int* mark = nullptr, int level = 3) {
  OwnedMenu menu(name);
  // One slot more than the items, because position 0 is the hidden return entry: 7 items take
  // slots 1 to 7, and items[i] sits at position i + 1.
  if (!menu.allocate(N + 1, level, kUnit)) return TCFX_FAILURE;
  menu.items()[0].label = "NULL Menu Item";
  menu.items()[0].handler = nullptr;
  for (int i = 0; i < N; ++i) {
    char* label = menu.text();
    if (label == nullptr) return TCFX_RETURN_TO_MAIN_MENU;
    append(label, kText, "%s%s", items[i].label,
           mark != nullptr && *mark == items[i].value ? " (Current)" : "");
    menu.items()[i + 1].label = label;
    menu.items()[i + 1].value = items[i].value;
  }
  MenuInfo info{};
  MENU_Init(&info, N + 1, title, menu.items());
  for (;;) {
    if (simple)
      MENU_Display_Simple(&info);
    else
      MENU_DisplayMenuWithHBA(device, &info);
    std::int32_t choice = 0;
    const int rc = read_choice(&choice);
    // Zero passes because it is the hidden entry. With 7 items, 0 to 7 are accepted; -1, 8 or a
    // failed read prints the error and shows the menu again.
    if (rc == -1 || choice < 0 || choice > N) {
      std::printf("%s", "Error: Invalid selection!");
      continue;
    }
    return choice;
  }
}

// Zero and negative answers both count as unsupported; the user is then told the port number and
// model and must press Enter before the menu goes on.
bool supported(SDMDevice* d) {
  if (isAdapterSupported(d, nullptr) > 0) return true;
  char model[kSmall];
  model_text(d, model);
  std::printf("Option is not supported with selected adapter (%ld - %s)!\n", static_cast<long>(d->DeviceNumber), model);
  enter_prompt();
  return false;
}

// Points at the eight words of an alternate's port name inside the record. Any type other than 1
// or 2 yields the third alternate, so callers must deal with the primary, type 0, beforehand.
std::int32_t* alternate_name(HBAParameters* p, int type) {
  return type == 1 ? p->Alt1BootPortName : type == 2 ? p->Alt2BootPortName : p->Alt3BootPortName;
}
std::int32_t* alternate_lun(HBAParameters* p, int type) {
  return type == 1 ? &p->Alt1BootLunNumber : type == 2 ? &p->Alt2BootLunNumber : &p->Alt3BootLunNumber;
}

// Clears the primary entry in both places a commit works from: the record's names and LUN, and the
// boot device list, which gets an entry with zero names for type 0. The last argument is 0 here
// and 1 for a chosen device.
void clear_primary(HBAParameters* p, int target_id) {
  std::memset(p->BootNodeName, 0, sizeof p->BootNodeName);
  std::memset(p->BootPortName, 0, sizeof p->BootPortName);
  p->BootLunNumber = 0;
  static const std::uint8_t kZero[8] = {};
  AddBootDeviceToDeviceList(kZero, kZero, target_id, 0, 0, 0);
}

// What the target and LUN menus chose, into the record and the list.
int apply_choice(SDMDevice* d, HBAParameters* info, int type, bool efi) {
  // The targets offered would lack some the port has: nothing is offered,
  // chosen or cleared.
  if (zvfcmodel::targets_unread(d)) {
    char text[128];
    zvtargets::targets_unread_text(d, text);
    std::printf("%s", text);
    enter_prompt();
    return kBackToTypes;
  }
  SDMTarget* t = nullptr;
  SDMLun* lun = nullptr;
  std::int32_t kind = 0;
  std::int32_t target_id = 0;
  const int r = MENU_Display_SelectBootDeviceToConfigure(d, &t, &lun, &kind, &target_id,
                                                         static_cast<std::uint32_t>(type), info);
  if (r == TCFX_RETURN_TO_MAIN_MENU || r == TCFX_RETURN_TO_PREV_MENU) return r;
  // Cancelling the LUN menu and running out of memory are handled alike: nothing is edited and the
  // type menu comes up again.
  if (r == TCFX_RETURN_TO_SECOND_LEVEL_MENU || r == TCFX_FAILURE) return kBackToTypes;
  if (r == TCFX_NO_LUNS) {
    std::printf("%s", "Selected Target is offine or unconfigured!");
    enter_prompt();
    return kBackToTypes;
  }
  static const std::uint8_t kZero[8] = {};
  // Kind 2 is a chosen target and kind 1 a request to clear the entry, as the target menu sets
  // them.
  if (kind == 2 && t != nullptr && lun != nullptr) {
    if (efi) info->EnableSelectiveLogin = info->ForceWorldLogin = 1;
    // The chosen device goes into the list only; its names and LUN are not put into the record
    // here. Set_Boot_Device later passes both to UpdateBootDeviceEntryList.
    AddBootDeviceToDeviceList(t->DiscTargetProperty.NodeWWN, t->DiscTargetProperty.PortWWN, target_id, lun->LunID,
                              type, 1);
    g_bIsConfigChange = 1;
    PrintBootDeviceList(g_SDMBootDeviceList);
  } else if (kind == 1) {
    if (efi) {
      info->EnableSelectiveLogin = 1;
      info->ForceWorldLogin = 0;
    }
    if (type == 0) {
      clear_primary(info, info->BootTargetID);
    } else {
      // The size is spelled out because the function returns a pointer: sizeof on it would give
      // the pointer's size, not the 32 bytes of the eight words.
      std::memset(alternate_name(info, type), 0, 8 * sizeof(std::int32_t));
      *alternate_lun(info, type) = 0;
      AddBootDeviceToDeviceList(kZero, kZero, 0, 0, type, 0);
    }
    g_bIsConfigChange = 1;
  } else {
    clear_primary(info, 0);
    g_bIsConfigChange = 1;
  }
  // Sends the user back to the type menu, not out of it: type_loop leaves after an edit only on
  // the main menu code.
  return TCFX_RETURN_TO_PREV_MENU;
}

int configure(SDMDevice* d, HBAParameters* info, int type, bool efi) {
  if (d == nullptr) return TCFX_RETURN_TO_PREV_MENU;
  // Type 4 is a switch rather than a device, so it skips the target and LUN menus. Of its results
  // only the main menu code is kept; the others all become the previous menu code.
  if (type == 4) {
    const int r = efi ? EnableSelectiveLUNEFIBootMenu(d, info) : EnableSelectableBootMenu(d, info);
    return r == TCFX_RETURN_TO_MAIN_MENU ? TCFX_RETURN_TO_MAIN_MENU : TCFX_RETURN_TO_PREV_MENU;
  }
  if (!efi) UpdateUserNVRAMConfig(d, info, 30);
  return apply_choice(d, info, type, efi);
}

// Leaving the type menus drops what was not committed, the change flag too:
// a stale flag would make a later commit with no edit rewrite the NVRAM.
void drop_edits() {
  FreeSDMBootDeviceList();
  InitializeParamTable();
  g_bIsConfigChange = 0;
}

// Repeats the type menu until a leaving code arrives. Each way out calls drop_edits first, so
// neither the list nor the change flag carries over to the next port or the next visit.
int type_loop(SDMDevice* d, HBAParameters* info) {
  int type = 0;
  for (;;) {
    const int r = g_bIsIA64Host ? MENU_BuildEFIBootDeviceSelectionTypeMenu(d) : MENU_BuildBootDeviceSelectionTypeMenu(d);
    if (r == TCFX_RETURN_TO_MAIN_MENU || r == TCFX_RETURN_TO_PREV_MENU || r == TCFX_RETURN_TO_SECOND_LEVEL_MENU) {
      drop_edits();
      return r;
    }
    if (r == kCommit) {
      // The result is not looked at: after a commit, done or refused, the type menu is shown again
      // with the same record.
      Menu_SaveBootDeviceConfiguration(d, info, type);
      continue;
    }
    if (r < 0 || r > 4) {  // no memory for the menu
      drop_edits();
      return TCFX_RETURN_TO_SECOND_LEVEL_MENU;
    }
    // Kept across rounds so that a commit can pass the type edited last; it is 0 if none was
    // chosen yet.
    type = r;
    const int c = g_bIsIA64Host ? Menu_ConfigureEFIBootDeviceSelection(d, info, type)
                                : Menu_ConfigureBootDeviceSelection(d, info, type);
    if (c == TCFX_RETURN_TO_MAIN_MENU) {
      drop_edits();
      return TCFX_RETURN_TO_MAIN_MENU;
    }
  }
}

// Returns 1 for Enable, 0 for Disable, or a negative code for leaving or failure. The current
// value marks its row: with current 0, "Disable" gets the mark, and choosing position 2 returns 0.
int switch_menu(const char* name, const char* title, int current, int level) {
  static const Item kItems[] = {{"Enable", 1}, {"Disable", 0}, {"Return to HBA Parameter Menu", kBackToTypes}};
  const int choice = pick(name, title, kItems, nullptr, true, &current, level);
  if (choice < 0) return choice;
  if (choice == 0) return TCFX_RETURN_TO_MAIN_MENU;
  if (choice == 3) return kBackToTypes;
  return kItems[choice - 1].value;
}

}  // namespace

extern "C" {

int HBA_BOOT_DEVICE_MENU_Init(void) { return 0; }

int HBA_BOOT_DEVICE_MENU_Display(SDMDevice*) {
  TCLIMenuLogMessage(100, "HBA_BOOT_DEVICE_MENU_Display: <entry>\n");
  // Each round chooses a port. Viewing all ports, an FCoE port or a failed read of the settings
  // comes back here, while the main and previous menu codes end the dialogue.
  for (;;) {
    SDMDevice* d = nullptr;
    const int r = MENU_Display_HBA_Optional(&d, "Boot Device Settings Menu", 11, 1, 0);
    if (r == TCFX_ALL_SELECTED) {
      ViewAllAdaptersAllBootDevices();
      continue;
    }
    if (r == TCFX_RETURN_TO_MAIN_MENU || r == TCFX_RETURN_TO_PREV_MENU) return r;
    // No port and no code: the list could not be built; never loop on it.
    if (d == nullptr) return TCFX_RETURN_TO_MAIN_MENU;
    if (isFCOeHBA(d)) {
      std::printf("%s", "FCoE Engine port selected!");
      enter_prompt();
      continue;
    }
    for (;;) {
      // Declared inside the loop so that each round starts from settings read again. Coming back
      // from type_loop therefore also discards uncommitted changes made to the record.
      HBAParameters info{};
      // The edits go onto these settings and a commit writes every boot
      // entry from them: unread, they would be an older copy's.
      if (GetBootDeviceInfo(d, &info, 1) != 0) {
        std::printf("Unable to retrieve HBA parameters of HBA instance %ld!", static_cast<long>(d->DeviceNumber));
        enter_prompt();
        break;
      }
      const int m = MENU_BuildBootDeviceMenu(d);
      if (m == 1) {
        ViewSingleAdapterBootDevices(d);
        enter_prompt();
        continue;
      }
      if (m == 2) {
        const int t = type_loop(d, &info);
        if (t == TCFX_RETURN_TO_MAIN_MENU) return TCFX_RETURN_TO_MAIN_MENU;
        // This code goes back to the port list; the previous menu code instead repeats the loop
        // and shows the same port's menu again.
        if (t == TCFX_RETURN_TO_SECOND_LEVEL_MENU) break;
        continue;
      }
      if (m == TCFX_RETURN_TO_MAIN_MENU) return TCFX_RETURN_TO_MAIN_MENU;
      break;
    }
  }
}

int MENU_BuildBootDeviceMenu(SDMDevice* d) {
  // For a null or unsupported port the code returned makes the caller leave this port and show the
  // port list again.
  if (d == nullptr || !supported(d)) return TCFX_RETURN_TO_SECOND_LEVEL_MENU;
  static const Item kItems[] = {
      {"Display Boot Device(s)", 1}, {"Configure Boot Device(s)", 2}, {"Return to Previous Menu", -10}};
  const int choice = pick("MENU_BuildBootDeviceMenu", "Boot Device Settings Menu", kItems, d, false);
  if (choice < 0) return choice;
  return choice == 0 ? TCFX_RETURN_TO_MAIN_MENU : kItems[choice - 1].value;
}

int MENU_BuildBootDeviceSelectionTypeMenu(SDMDevice* d) {
  if (d == nullptr || !supported(d)) return TCFX_RETURN_TO_SECOND_LEVEL_MENU;
  static const Item kItems[] = {{"Primary Boot Device", 0},     {"Alternate 1 Boot Device", 1},
                                {"Alternate 2 Boot Device", 2}, {"Alternate 3 Boot Device", 3},
                                {"Selectable Boot", 4},         {"Commit Changes", kCommit},
                                {"Return to Previous Menu", TCFX_RETURN_TO_PREV_MENU}};
  const int choice = pick("MENU_BuildBootDeviceSelectionTypeMenu", "Boot Device Settings Menu", kItems, d, false);
  if (choice < 0) return choice;
  // Position 0 must be handled before the lookup: it is the hidden entry, while boot type 0, the
  // primary, stands at position 1. Position 5 gives type 4 and position 6 the commit code.
  if (choice == 0) return TCFX_RETURN_TO_MAIN_MENU;
  if (choice == static_cast<int>(std::size(kItems))) return TCFX_RETURN_TO_PREV_MENU;
  return kItems[choice - 1].value;
}

int MENU_BuildEFIBootDeviceSelectionTypeMenu(SDMDevice* d) {
  if (d == nullptr || !supported(d)) return TCFX_RETURN_TO_SECOND_LEVEL_MENU;
  // Only types 0 and 4 are offered here, so position and type differ: position 2 gives type 4. The
  // alternates cannot be reached through this menu.
  static const Item kItems[] = {{"Primary Boot Device", 0},
                                {"Enable Selective LUN", 4},
                                {"Commit Changes", kCommit},
                                {"Return to Previous Menu", TCFX_RETURN_TO_PREV_MENU}};
  const int choice = pick("MENU_BuildEFIBootDeviceSelectionTypeMenu", "EFI Boot Device Settings Menu", kItems, d, false);
  if (choice < 0) return choice;
  if (choice == 0) return TCFX_RETURN_TO_MAIN_MENU;
  if (choice == static_cast<int>(std::size(kItems))) return TCFX_RETURN_TO_PREV_MENU;
  return kItems[choice - 1].value;
}

int Menu_ConfigureBootDeviceSelection(SDMDevice* d, HBAParameters* info, std::int32_t bootType) {
  return configure(d, info, bootType, false);
}

// Shares configure with the non-EFI version; the flag selects the other switch menu, skips the
// UpdateUserNVRAMConfig call and makes device edits set the login fields.
int Menu_ConfigureEFIBootDeviceSelection(SDMDevice* d, HBAParameters* info, std::int32_t bootType) {
  return configure(d, info, bootType, true);
}

int EnableSelectableBootMenu(SDMDevice*, HBAParameters* info) {
  // A value already in the user NVRAM table takes precedence over the record's; -1 means the table
  // gave none.
  int current = RetrieveValueFromUserNVRAMConfig("ES");
  if (current == -1) current = info->EnableSelectableBoot;
  const int v = switch_menu("EnableSelectableBootMenu", "Selectable Boot", current, 100);
  if (v == TCFX_RETURN_TO_MAIN_MENU) return v;
  if (v == 0 || v == 1) {
    AddUserNVRAMConfig("ES", v);
    info->EnableSelectableBoot = v;
    // Choosing the value already in force does not count as an edit, but it does not clear a flag
    // raised by an earlier one either.
    if (v != current) g_bIsConfigChange = 1;
  }
  return kBackToTypes;
}

int EnableSelectiveLUNEFIBootMenu(SDMDevice*, HBAParameters* info) {
  // Unlike the selectable boot switch, this one is read from and written to the record alone,
  // without the user NVRAM table.
  const int current = info->EnableSelectiveLUN;
  const int v = switch_menu("EnableSelectiveLUNEFIBootMenu", "Enable Selective LUN", current, 3);
  if (v == TCFX_RETURN_TO_MAIN_MENU) return v;
  if (v == 0 || v == 1) {
    info->EnableSelectiveLUN = v;
    if (v != current) g_bIsConfigChange = 1;
  }
  return kBackToTypes;
}

int Menu_SaveBootDeviceConfiguration(SDMDevice* d, HBAParameters* info, std::int32_t) {
  // Without a pending edit nothing is written and the user is told so. The boot type argument is
  // not used, since a commit covers the whole list and record.
  if (g_bIsConfigChange) {
    Set_Boot_Device(d, info, g_SDMBootDeviceList);
    g_bIsConfigChange = 0;
  } else {
    std::printf("%s", "Save configuration aborted (No changes)!\n");
  }
  enter_prompt();
  return 0;
}

// Works in three steps, each needing the one before: merge the list into the record, write the
// record, then verify it. The first failure ends it, prints a message and returns its status. The
// device must not be null.
int Set_Boot_Device(SDMDevice* d, HBAParameters* info, SDMBootDevice* list) {
  const long instance = static_cast<long>(d->DeviceNumber);
  int rc = UpdateBootDeviceEntryList(d, info, list);
  // Status 118 gets its own message, as the fault lies in the chosen LUN and not in the save as a
  // whole.
  if (rc == 118) {
    std::printf("%s", "Selected LUN is not found!\n");
    return rc;
  }
  if (rc != 0) {
    std::printf("Boot device settings failed. Changes has not been saved to HBA %ld.\n", instance);
    return rc;
  }
  // A write that failed says so, as a failed merge or read-back does.
  if ((rc = SetBootDeviceInfo(d, info)) != 0) {
    std::printf("Boot device settings failed. Changes has not been saved to HBA %ld.\n", instance);
    return rc;
  }
  rc = PostVerifyHBAParameter(d);
  if (rc != 0)
    std::printf("Boot device settings failed. Changes has not been saved to HBA %ld.\n", instance);
  else if (IsNoRebootRequired() == 1)
    std::printf("HBA Parameters Save Complete. Changes have been saved to HBA %ld and are effective immediately.",
                instance);
  else
    std::printf("HBA Parameters Save Complete. Changes have been saved to HBA %ld and are effective after a reboot",
                instance);
  // The success messages end without a newline, so they are flushed here to appear before the
  // caller's prompt.
  std::fflush(stdout);
  return rc;
}

}  // extern "C"
