/*
 * Runs the operator's switch dialogs on the console. SWITCH_MENU_Display scans the fabric, has
 * MENU_Display_Select_FCSwitch pick an element of g_ptrIESwitchList, and passes it to the handlers
 * through SwitchHandleSelection until a returned status leaves the menu. The picked element still
 * belongs to that list, so the list is freed only after the last handler has run. The handlers
 * gather a login, hand it to the switch functions and wipe their password buffers before they
 * return. MenuDisplaySwitchInformation stands apart: it takes a typed address and needs no scan.
 */
#include "fabric/switch_menus.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/interactive.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/utils_adapter.h"
#include "fabric/capabilities.h"
#include "fabric/switch_address.h"
#include "fcmodel/engine/devicelist.h"
#include "zv/secret.h"

namespace {

// These limits count characters without the terminator; the buffers are one byte larger.
constexpr int kUserMax = 15;
constexpr int kPasswordMax = 20;
constexpr int kAddressMax = 255;
constexpr int kLabelBytes = 512;
constexpr int kSwitchItems = 5;
// Enter alone at the new password or the switch address is asked again; at
// the end of the input every answer is empty, so the asking stops after this
// many in a row.
constexpr int kEmptyPasswordTries = 10;

constexpr char kEnterPrompt[] = "\n\tPress <Enter> to continue: ";
constexpr char kSource[] = "common/src/switchmenu";

using SwitchHandler = int (*)(InterConnectElement*);

MenuItem g_switchItems[kSwitchItems] = {
    {"Return to Main Menu", MENU_HandleBackToMainMenu, 0},
    {"Display Switch Information", nullptr, 0},
    {"Set Switch IP Configuration", nullptr, 0},
    {"Set Switch Admin Password", nullptr, 0},
    {"Return to Previous Menu", MENU_HandleBackToSecondLevelMenu, 0},
};

// Indexed by the same number as g_switchItems, so both tables must keep the same order and length.
// Selections made in SWITCH_MENU_Display are dispatched through this table, which is why three
// items above can have a null handler.
const SwitchHandler kSwitchHandlers[kSwitchItems] = {
    [](InterConnectElement*) { return TCFX_RETURN_TO_MAIN_MENU; },
    MenuDisplayFCSwitchInformation,
    MenuSetFCSwitchIP,
    MenuSetFCSwitchPassword,
    [](InterConnectElement*) { return TCFX_RETURN_TO_SECOND_LEVEL_MENU; },
};

void wait_for_enter() {
  std::printf("%s", kEnterPrompt);
  // The prompt ends without a newline, so a buffered stdout could hold it back while the program
  // already waits.
  std::fflush(stdout);
  TCFX_GetEnterKeystroke();
}

void selected_line(const InterConnectElement* sw) {
  const std::uint8_t* n = sw->Name;
  std::printf("\n\tSelected Switch: %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X (%d ports)\n", n[0], n[1], n[2], n[3],
              n[4], n[5], n[6], n[7], static_cast<int>(sw->PortCount));
}

// A text prompt: an over-long entry is asked again, Enter alone takes the
// fallback.
void ask_text(char* out, int size, const char* prompt, const char* fallback) {
  for (;;) {
    // 0 means a text was stored and -2 means Enter alone; any other code goes round the loop
    // again.
    const int rc = TCFX_GetDefaultString(out, size, prompt);
    if (rc == 0) return;
    if (rc == -2) {
      std::snprintf(out, static_cast<std::size_t>(size), "%s", fallback);
      return;
    }
  }
}

// A password prompt (not echoed); Enter alone takes the stored default.
void ask_password(char* out, int size, const char* prompt) {
  for (;;) {
    const int rc = TCFX_GetPasswordString(out, size, prompt);
    if (rc == 0) return;
    if (rc == -2) {
      // Only the password is fetched here; the account name is asked for separately, so no buffer
      // is given for it.
      CoreGetSwitchLogin(nullptr, 0, out, size);
      return;
    }
  }
}

// The account and password of the switch's login.
void ask_login(char* user, char* password) {
  // The callee sees plain pointers, so user must have room for kUserMax + 1 bytes and password for
  // kPasswordMax + 1.
  ask_text(user, kUserMax + 1, "\tAccount Login [admin]: ", "admin");
  ask_password(password, kPasswordMax + 1, "\tPassword [********]: ");
}

void ip_configuration_block(const SwitchInfoResult& r) {
  const std::uint8_t* n = r.Name;
  std::printf("================================================\n");
  std::printf("Switch IP Configuration\n");
  std::printf("================================================\n");
  std::printf("Switch Model      : %s\n", r.Model);
  std::printf("Symbolic Name     : %s\n", r.SymbolicName);
  std::printf("World-wide Name   : %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X\n", n[0], n[1], n[2], n[3], n[4], n[5],
              n[6], n[7]);
  std::printf("Current IP Address: %s\n", r.IPAddress);
  std::printf("================================================\n");
}

// 1 or 2 as typed; anything else counts as another choice.
int yes_no(const char* question) {
  std::printf("%s", question);
  std::fflush(stdout);
  std::int32_t choice = 0;
  // Unreadable input becomes 0, so a caller that compares with 1 goes ahead only on a clear yes.
  if (TCFX_GetMenuUserInput(&choice) != 0) return 0;
  return choice;
}

}  // namespace

extern "C" {

// Empty until SWITCH_MENU_Init fills it, which must happen before it is displayed.
MenuInfo MENU_SwitchUtility = {0, nullptr, nullptr};

int SWITCH_MENU_Init(void) { return MENU_Init(&MENU_SwitchUtility, kSwitchItems, "Switch Menu", g_switchItems); }

int SwitchHandleSelection(MenuInfo*, int index, InterConnectElement* sw) {
  // The bounds test protects the table lookup for callers that have not checked the number
  // themselves.
  if (index < 0 || index >= kSwitchItems) return TCFX_FAILURE;
  return kSwitchHandlers[index](sw);
}

int SWITCH_MENU_Display(void) {
  std::printf("Scanning FC/FCoE HBAs and Devices. This process may take several minutes...\n");
  std::fflush(stdout);
  int status = 0;
  if (TCLIGetFabricScanningOption() != 0) {
    // Scanning was already on, so the topology in place is dropped before the devices are read
    // again.
    CleanupTopology();
    status = TCLIUpdateCoreDevices();
    if (status == 0) BuildSwitchOnlyTopology();
  } else {
    // Scanning has to be on before the devices are updated; the topology is built only when both
    // steps succeed.
    status = TCLISetFabricScanningOption(1);
    if (status == 0) {
      status = TCLIUpdateCoreDevices();
      if (status == 0) BuildSwitchOnlyTopology();
    }
  }
  // A failed scan can end here too; the returned status then carries its error code.
  if (GetNumberOfConnectSwitch() == 0) {
    std::printf("No FC switch found!\n");
    wait_for_enter();
    FreeInterConnectElementSwitchList();
    return status;
  }
  SWITCH_MENU_Init();
  while (status != TCFX_RETURN_TO_PREV_MENU && status != TCFX_RETURN_TO_MAIN_MENU) {
    InterConnectElement* sw = nullptr;
    status = MENU_Display_Select_FCSwitch(&sw);
    if (status == TCFX_RETURN_TO_PREV_MENU || status == TCFX_RETURN_TO_MAIN_MENU) break;
    // Without memory for the list it would fail again at once.
    if (status == TCFX_FAILURE) break;
    // Without an element there is nothing to act on, so the list is offered again.
    if (sw == nullptr) continue;
    for (;;) {
      MENU_Display_Simple(&MENU_SwitchUtility);
      std::int32_t choice = -1;
      if (TCFX_GetMenuUserInput(&choice) != 0 || choice < 0 || choice >= kSwitchItems) {
        std::printf("Error: Invalid selection!\n");
        continue;
      }
      TCLIMenuLogMessage(100, "Selection=%ld\n", static_cast<long>(choice));
      const int selStatus = SwitchHandleSelection(&MENU_SwitchUtility, choice, sw);
      TCLIMenuLogMessage(100, "SwitchHandleSelection: Selection=%d, selStatus=%d\n", static_cast<int>(choice),
                         selStatus);
      // The second-level status leaves just the inner loop, so the switch list is shown again,
      // while the main-menu status ends both loops. The actions themselves return
      // TCFX_RETURN_TO_PREV_MENU, which matches neither and redraws the action menu for the same
      // switch.
      if (selStatus == TCFX_RETURN_TO_MAIN_MENU || selStatus == TCFX_RETURN_TO_SECOND_LEVEL_MENU) {
        status = selStatus;
        break;
      }
    }
  }
  TCLISetFabricScanningOption(0);
  // Must follow the loops, because sw points into this list.
  FreeInterConnectElementSwitchList();
  return status;
}

// Builds a temporary menu with one line for each switch in g_ptrIESwitchList and keeps asking
// until a valid number is typed. The labels and the item array are freed before returning; the
// element handed out through selection is not a copy and lives only as long as the list.
int MENU_Display_Select_FCSwitch(InterConnectElement** selection) {
  TCLIMenuLogMessage(100, "MENU_Display_Select_FCSwitch: <entry>\n");
  const int n = GetNumberOfConnectSwitch();
  auto* items = static_cast<MenuItem*>(CoreZMalloc(static_cast<int>(sizeof(MenuItem)) * (n + 1)));
  if (items == nullptr) {
    TCLIMenuLogMessage(3, "%s:  %d:  ERROR:  malloc failed!\n", kSource, 537);
    return TCFX_FAILURE;
  }
  // Item 0 borrows its label from the fixed table, so the loops that free labels start at 1.
  items[0] = MainMenuFixedContents[0];
  int built = 0;
  const InterConnectElement* e = g_ptrIESwitchList;
  // Both the count and the end of the list bound the loop. built records how many labels really
  // exist and later sets the menu size, the accepted range and the cleanup.
  for (int i = 1; i <= n && e != nullptr; ++i, e = e->next) {
    auto* label = static_cast<char*>(CoreZMalloc(kLabelBytes));
    if (label == nullptr) {
      for (int k = 1; k <= built; ++k) std::free(const_cast<char*>(items[k].label));
      std::free(items);
      return TCFX_RETURN_TO_MAIN_MENU;
    }
    const std::uint8_t* w = e->Name;
    std::snprintf(label, kLabelBytes, "    %ld: %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X (%2ld ports)",
                  static_cast<long>(i), w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7],
                  static_cast<long>(e->PortCount));
    items[i].label = label;
    items[i].handler = nullptr;
    // The element pointer travels in the item's integer value and is cast back once the line is
    // chosen.
    items[i].value = reinterpret_cast<std::intptr_t>(e);
    built = i;
  }
  MenuInfo menu{};
  MENU_Init(&menu, built + 1, "Select a Switch", items);
  // This result stands when item 0 is chosen.
  int result = TCFX_RETURN_TO_MAIN_MENU;
  for (;;) {
    MENU_Display_SwitchMenu(&menu);
    std::int32_t choice = -1;
    // With three switches built is 3, so 0 to 3 are accepted and 4 is refused.
    if (TCFX_GetMenuUserInput(&choice) != 0 || choice < 0 || choice > built) {
      std::printf("Error: Invalid selection!\n");
      continue;
    }
    if (choice == 0) break;
    if (selection != nullptr) *selection = reinterpret_cast<InterConnectElement*>(items[choice].value);
    result = TCFX_RETURN_TO_CURR_MENU;
    break;
  }
  for (int k = 1; k <= built; ++k) {
    TCLIMenuLogMessage(100, "Freeing allocated memory.\n");
    std::free(const_cast<char*>(items[k].label));
  }
  std::free(items);
  TCLIMenuLogMessage(100, "MENU_Display_Select_FCSwitch: <exit %d>\n", result);
  return result;
}

// Looks up the switch's address first and asks for a login only when there is one to connect to.
// Both outcomes end in the same pause, so the text can be read before the menu is drawn again.
int MenuDisplayFCSwitchInformation(InterConnectElement* sw) {
  if (sw == nullptr) return TCFX_RETURN_TO_PREV_MENU;
  std::printf("\n\tGet Switch Properties\n");
  selected_line(sw);
  char ip[256] = "";
  if (GetSwitchIP(sw, ip) != 0) {
    std::printf("Unable to get switch IP!\n");
  } else {
    char user[kUserMax + 1] = "";
    char password[kPasswordMax + 1] = "";
    ask_login(user, password);
    std::printf("\nGetting switch information, please wait...\n");
    std::fflush(stdout);
    DisplaySwitchInformation(ip, user, password);
    zv::wipe(password, sizeof password);
  }
  wait_for_enter();
  return TCFX_RETURN_TO_PREV_MENU;
}

// Reads the present configuration from the switch before asking, so each prompt can show the value
// in force. The change is sent only if at least one value was typed and the operator confirms it.
// The command and the query result are both owned here and freed on the way out.
int MenuSetFCSwitchIP(InterConnectElement* sw) {
  if (sw == nullptr) return TCFX_RETURN_TO_PREV_MENU;
  std::printf("\tSet Switch IP Address\n");
  selected_line(sw);
  char ip[256] = "";
  GetSwitchIP(sw, ip);
  char user[kUserMax + 1] = "";
  char password[kPasswordMax + 1] = "";
  ask_login(user, password);
  auto* command = static_cast<SwitchCommandInfo*>(CoreZMalloc(sizeof(SwitchCommandInfo)));
  if (command == nullptr) {
    zv::wipe(password, sizeof password);
    return TCFX_RETURN_TO_MAIN_MENU;
  }
  SwitchInfoResult* r = QuerySwitchInfo(ip, user, password);
  if (r == nullptr) {
    zv::wipe(password, sizeof password);
    std::free(command);
    // The query has said why (a refused login, a switch that did not
    // answer); the menu drawn next would scroll it away unread.
    wait_for_enter();
    return TCFX_RETURN_TO_PREV_MENU;
  }
  ip_configuration_block(*r);
  char prompt[kAddressMax + 64];
  bool changed = false;
  // Each row points its output into the command, so an answer lands directly in the field that
  // will be sent.
  struct {
    const char* question;
    const char* current;
    char* out;
  } const entries[] = {{"\tNew IP Address [%s]: ", r->IPAddress, command->IPAddress},
                       {"\tNew Subnet Mask [%s]: ", r->NetworkMask, command->NetMask},
                       {"\tNew Gateway [%s]: ", r->GatewayAddress, command->Gateway}};
  for (const auto& e : entries) {
    std::snprintf(prompt, sizeof prompt, e.question, e.current);
    for (;;) {
      const int rc = TCFX_GetDefaultString(e.out, kAddressMax + 1, prompt);
      if (rc == 0) {
        // Typed text counts as a change without being compared with the current value.
        changed = true;
        break;
      }
      if (rc == -2) {
        // A kept value is copied as well, because all three fields go out together: if only the
        // gateway is typed, the address and mask are sent as they were read.
        std::snprintf(e.out, kAddressMax + 1, "%s", e.current);
        break;
      }
    }
  }
  if (changed) {
    if (yes_no("\n\tDo you want to apply the changes?\n\n\t1: Yes\n\t2: No\n\n\t\tEnter Selection: ") == 1) {
      std::snprintf(command->UserName, sizeof command->UserName, "%s", user);
      std::snprintf(command->Password, sizeof command->Password, "%s", password);
      // The name comes from the switch's own answer to the query, not from the element picked in
      // the menu.
      std::memcpy(command->SwitchWWN, r->Name, sizeof command->SwitchWWN);
      SetSwitchIPAddress(command);
      wait_for_enter();
    }
  } else {
    std::printf("No change in IP Configuration.\n");
    wait_for_enter();
  }
  zv::wipe(password, sizeof password);
  // The command holds a copy of the password once the change is confirmed, so it is wiped before
  // its memory is released.
  zv::wipe(command, sizeof *command);
  std::free(command);
  std::free(r);
  return TCFX_RETURN_TO_PREV_MENU;
}

// Shows the switch's configuration using the stored login, then asks for the old password and for
// the new one twice. The configuration is only for display: if that query fails, the dialog
// carries on without the block.
int MenuSetFCSwitchPassword(InterConnectElement* sw) {
  if (sw == nullptr) return TCFX_RETURN_TO_PREV_MENU;
  std::printf("\n\tSet Switch Admin Password\n");
  selected_line(sw);
  auto* command = static_cast<SwitchCommandInfo*>(CoreZMalloc(sizeof(SwitchCommandInfo)));
  if (command == nullptr) return TCFX_RETURN_TO_MAIN_MENU;
  GetSwitchIP(sw, command->IPAddress);
  std::snprintf(command->UserName, sizeof command->UserName, "admin");
  CoreGetSwitchLogin(nullptr, 0, command->Password, sizeof command->Password);
  // The call returns the address of a result pointer. The result is freed here, and the global is
  // cleared so that it does not keep pointing at released memory.
  if (SwitchInfoResult* r = *GetSwitchAttributes(nullptr, command); r != nullptr) {
    if (r->Status == 0) ip_configuration_block(*r);
    std::free(r);
    g_ptrSwitchGetAttributesResult = nullptr;
  }
  char current[kPasswordMax + 1] = "";
  char fresh[kPasswordMax + 1] = "";
  char verify[kPasswordMax + 1] = "";
  ask_password(current, sizeof current, "\n\tOld Password   : ");
  bool asked = false;
  for (int empty = 0; !asked;) {
    const int rc = TCFX_GetPasswordString(fresh, sizeof fresh, "\n\tNew Password   : ");
    // This answer is asked again without touching the count of empty ones.
    if (rc == -1) continue;
    if (rc == -2) {
      std::printf("\nThe new password must be different than current password!\n");
      // Leaving here keeps asked false, so neither the confirmation nor the change takes place.
      if (++empty == kEmptyPasswordTries) break;
      continue;
    }
    empty = 0;
    for (;;) {
      const int v = TCFX_GetPasswordString(verify, sizeof verify, "\n\tVerify Password: ");
      if (v == -1) continue;
      // An empty or different second entry leaves only the inner loop; asked is still false, so
      // the new password itself is asked for again.
      if (v != 0 || std::strcmp(fresh, verify) != 0) {
        std::printf("\nThe new password and verify password do not match!\n");
        break;
      }
      asked = true;
      break;
    }
  }
  if (asked &&
      yes_no("\n\n\tDo you want to set the new admin password?\n\n\t1: Yes\n\t2: Cancel\n\n\t\tEnter Selection: ") == 1) {
    // Replaces the stored default used for the display query: the change logs in with the old
    // password the operator typed, which is also sent as the current one.
    std::snprintf(command->Password, sizeof command->Password, "%s", current);
    std::snprintf(command->PwdUserName, sizeof command->PwdUserName, "admin");
    std::snprintf(command->CurrentPassword, sizeof command->CurrentPassword, "%s", current);
    std::snprintf(command->NewPassword, sizeof command->NewPassword, "%s", fresh);
    SwitchChangeUserPassword(command);
    wait_for_enter();
  }
  // Reached whether the change was made, cancelled or never confirmed, so the typed passwords are
  // cleared in each case.
  zv::wipe(current, sizeof current);
  zv::wipe(fresh, sizeof fresh);
  zv::wipe(verify, sizeof verify);
  zv::wipe(command, sizeof *command);
  std::free(command);
  return TCFX_RETURN_TO_PREV_MENU;
}

int MenuDisplaySwitchInformation(void) {
  char ip[kAddressMax + 1] = "";
  for (int empty = 0;;) {
    std::printf("Switch IP Address: ");
    std::fflush(stdout);
    const int rc = TCFX_GetStandardUserInput(ip, sizeof ip);
    std::uint32_t address = 0;
    // The parser's own answer decides: an address whose integer form is 529
    // (17.2.0.0) is still an address.
    if (rc == 0 && validate_ip(ip) == 0 && inet_aton1(ip, &address) == 1) break;
    // A wrong but non-empty address sets the count back to 0, so only an unbroken run of empty
    // answers gives up.
    empty = rc == -2 ? empty + 1 : 0;
    if (empty == kEmptyPasswordTries) return TCFX_RETURN_TO_PREV_MENU;
  }
  char user[kUserMax + 1] = "";
  char password[kPasswordMax + 1] = "";
  ask_text(user, sizeof user, "Account Login (admin): ", "admin");
  ask_password(password, sizeof password, "Password (********): ");
  const int rc = DisplaySwitchInformation(ip, user, password);
  zv::wipe(password, sizeof password);
  wait_for_enter();
  // Passes on the code of the display call, unlike the menu handlers, which return a menu status.
  return rc;
}

int MenuSetSwitchSettings(void) { return 0; }

}  // extern "C"
