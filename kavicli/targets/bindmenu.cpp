/*
 * Runs the console dialogues that edit a port's target persistent binding. A dialogue first passes
 * failover_refusal, then load_table fills the process-wide binding table from the port's store,
 * the user adds or deletes entries there, and a commit or a Yes to the save question writes the
 * edits back. The table serves one port at a time, so a dialogue that loaded it frees it before
 * returning. Navigation travels as return codes: -5 steps back one menu, -10 goes to the port
 * choice and -3 asks for the main menu. SET_HBA_TARGET_PERSIST_MENU_Display loops over the port
 * choice and port_binding_menu until -3 or -5 ends it.
 */
#include "targets/bindmenu.h"

#include <cstdio>
#include <cstring>

#include "cli/interactive.h"
#include "cli/request.h"
#include "core/logmessage.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/list/modelpred.h"
#include "menus/menuutil.h"
#include "targets/binding.h"
#include "targets/bindlists.h"
#include "targets/targetids.h"

namespace {

using zvmenus::input_ended;
using zvmenus::invalid_selection;
using zvmenus::read_choice;

constexpr const char kEnter[] = "\n\tPress <Enter> to continue: ";
constexpr const char kTitle[] = "Target Persistent Binding Menu";
constexpr const char kNoDevices[] = "No devices found. Skipping target persistent binding configuration!\n";
constexpr const char kSaveQuestion[] =
    "\n\tDo you want to save the configuration ?\n\t1: Yes\n\t2: No\n\n\t\tEnter Selection:  ";

void pause_for_enter() {
  // The prompt ends without a newline, so a line-buffered stdout could hold it back while the
  // program waits for the key; the flush puts it on the screen first.
  std::printf("%s", kEnter);
  std::fflush(stdout);
  TCFX_GetEnterKeystroke();
}

// -5 after telling why the binding table may not be touched, else 0.
int failover_refusal() {
  // The check answers 1 for a failover driver, 8 for no port and 114 for nothing readable. The
  // last two share the second message, so only a plain 0 lets a dialogue go on to the table.
  const int r = DetectFailOverConfigBySBMAllHBAs();
  if (r == 0) return 0;
  std::printf("%s", r == 1 ? "Feature is not support with failover driver!  \n\t\tHit <Enter> to continue: "
                           : "Unable to read persistent data from persistent storage.  \n\t\tHit <Enter> to continue: ");
  std::fflush(stdout);
  TCFX_GetEnterKeystroke();
  return TCFX_RETURN_TO_PREV_MENU;
}

// The save question: 0, 1 or 2. At the end of input nobody can answer, which
// counts as No.
int save_answer(bool zeroAsksAgain) {
  for (;;) {
    std::printf("%s", kSaveQuestion);
    std::fflush(stdout);
    std::int32_t a = 0;
    const int rc = TCFX_GetMenuUserInput(&a);
    // A successful read of 0 can be a typed 0 or the end of input, and input_ended tells them
    // apart. Without this test a caller that refuses 0 would be asked forever.
    if (rc == 0 && a == 0 && input_ended()) return 2;
    // With zeroAsksAgain the answer is 1 or 2. Without it 0 also reaches the caller, which saves
    // on 1 alone, so 0 drops the edits just as 2 does.
    if (rc != 0 || a < 0 || a > 2 || (zeroAsksAgain && a == 0)) {
      std::printf("%s", "Error: Invalid selection!\n");
      continue;
    }
    return a;
  }
}

// The binding table of the port, loaded from its store; the binding type in
// *byNames.
void load_table(SDMDevice* d, int* byNames) {
  // The table is global: entries left from another port would mix with this port's and could be
  // saved to it.
  FreeTargetItemList();
  *byNames = zvtargets::binds_by_names(d) ? 1 : 0;
  GetTargetItemBindingListfromHBA(d, *byNames);
}

void log_table(const char* name) {
  TCLIMenuLogMessage(100, "%s: %d target(s) in the binding table\n", name,
                     static_cast<int>(GetTotalTargetInTargetItemList()));
}

// A choice of the done-selecting menu, 0-3; -1 for a failed read.
int done_choice(SDMDevice* d) {
  MENU_DisplayMenuWithHBA(d, &MENU_SET_HBA_TARGETS_DoneSelectingTargets);
  std::int32_t c = 0;
  if (TCFX_GetLimitedMenuUserInput(&c, 3) != 0) return -1;
  return c;
}

// The target id for the target, bound in the table; false when the input
// ended with no id taken.
bool bind_with_id(const SDMTarget* t, int byNames) {
  const auto& p = t->DiscTargetProperty;
  for (;;) {
    std::printf("\nEnter Target ID: ");
    std::fflush(stdout);
    // Starting at -1 makes a read that leaves the value untouched fail the range check instead of
    // binding id 0.
    std::int32_t id = -1;
    const int rc = TCFX_GetLimitedMenuUserInput(&id, 4);
    if (rc != 0 || id < 0 || id > 254) {
      std::printf("Valid target ID is from 0 - 254!\n");
      if (input_ended()) return false;
      continue;
    }
    // The table itself detects a taken id. With id 5 already held by another target, typing 5
    // gives 110, the message and a new prompt; typing a free 6 then ends the loop. The entry
    // exists in memory only until the caller saves.
    if (AddNewEntryToTargetItemList(p.NodeWWN, p.PortWWN, p.PortID, static_cast<std::uint16_t>(id), byNames) ==
        zvtargets::kDuplicateId) {
      std::printf("Duplicate target ID (%d)!\n", id);
      if (input_ended()) return false;
      continue;
    }
    return true;
  }
}

// One port's (or every port's) binding menu: -3 leaves the whole menu, -10
// goes back to the port choice.
int port_binding_menu(SDMDevice* d) {
  for (;;) {
    MENU_DisplayMenuWithHBA(d, &MENU_HbaTargetPersist);
    std::int32_t choice = 0;
    if (read_choice(&choice) == -1 || choice < 0 || choice > 4) {
      invalid_selection();
      continue;
    }
    int r = 0;
    switch (choice) {
      case 0: return TCFX_RETURN_TO_MAIN_MENU;
      case 4: return TCFX_RETURN_TO_SECOND_LEVEL_MENU;
      case 1: r = DisplayPersistentBinding(d); break;
      case 2:
        if (d != nullptr) {
          r = SetTargetPersistentBinding(d);
        } else {
          // The pause keeps the result readable before the menu is drawn again; the other choices
          // pause inside the functions they call.
          r = AutoConfigureTargetPersistentBindingAllHBAs();
          pause_for_enter();
        }
        break;
      default: r = d != nullptr ? UnbindSingleTargetMenu(d) : UnbindAllTargets(nullptr); break;
    }
    // A dialogue's -3 or -10 both become -10, so the user lands at the port choice. Its -5, as
    // after a commit, shows this menu again; only choice 0 returns -3 to the caller.
    if (r == TCFX_RETURN_TO_MAIN_MENU || r == TCFX_RETURN_TO_SECOND_LEVEL_MENU) return TCFX_RETURN_TO_SECOND_LEVEL_MENU;
  }
}

MenuItem PersistBinding_MenuContents[] = {
    {"Return to Main Menu", MENU_HandleBackToMainMenu, 0},
    {"Target Persistent Binding", nullptr, 0},
    {"LUN Masking (Selective LUNs)", nullptr, 0},
    {"Return to Previous Menu", MENU_HandleBackToSecondLevelMenu, 0},
};
// The rows carry no handlers because port_binding_menu reads the number and acts on it. Their
// order must match its switch, 0 to 4.
MenuItem HbaTargetPersist_MenuContents[] = {
    {"Return to Main Menu", nullptr, 0},      {"Display Configuration", nullptr, 0}, {"Bind Target(s)", nullptr, 0},
    {"Unbind Target(s)", nullptr, 0},         {"Return to Previous Menu", nullptr, 0},
};
MenuItem UnbindTarget_MenuContents[] = {
    {"Return to Main Menu", MENU_HandleBackToMainMenu, 0},
    {"Unbind a Specific Target", UnbindSingleTargetMenu, 0},
    {"Unbind All Targets", UnbindAllTargets, 0},
    {"Return to Previous Menu", MENU_HandleBackToPreviousMenu, 0},
};
// A row's position is the number done_choice returns, so reordering rows changes what bind_targets
// and UnbindSingleTargetMenu do with an answer.
MenuItem DoneSelectingTargets_MenuContents[] = {
    {"Return to Main Menu", nullptr, 0},
    {"Select More", nullptr, 0},
    {"Commit Changes", nullptr, 0},
    {"Cancel", nullptr, 0},
};
}  // namespace

extern "C" {

// These records stay empty until SET_HBA_TARGET_PERSIST_MENU_Init runs; a null items pointer is
// how the display functions recognise a menu that is not set up.
MenuInfo MENU_PersistBinding = {0, nullptr, nullptr};
MenuInfo MENU_HbaTargetPersist = {0, nullptr, nullptr};
MenuInfo MENU_UnbindTarget = {0, nullptr, nullptr};
MenuInfo MENU_SET_HBA_TARGETS_DoneSelectingTargets = {0, nullptr, nullptr};
// No set-up gives it items; SetTargetPersistBindMenu shows what it holds.
MenuInfo MENU_SetTargetPersist = {0, nullptr, nullptr};

int SET_HBA_TARGET_PERSIST_MENU_Init(void) {
  // Each count must equal the number of rows in its array, so a new row needs its count raised
  // here as well.
  MENU_Init(&MENU_PersistBinding, 4, "Persistent Binding Menu", PersistBinding_MenuContents);
  MENU_Init(&MENU_HbaTargetPersist, 5, kTitle, HbaTargetPersist_MenuContents);
  MENU_Init(&MENU_UnbindTarget, 4, kTitle, UnbindTarget_MenuContents);
  MENU_Init(&MENU_SET_HBA_TARGETS_DoneSelectingTargets, 4, "Target Persistent Binding - FC Port Configuration",
            DoneSelectingTargets_MenuContents);
  return 0;
}

int SET_HBA_TARGET_PERSIST_MENU_Display(void) {
  // The shell sets the menus up at start; a caller that did not gets them
  // here rather than empty records.
  if (MENU_HbaTargetPersist.items == nullptr) SET_HBA_TARGET_PERSIST_MENU_Init();
  for (;;) {
    SDMDevice* d = nullptr;
    const int r = MENU_Display_HBA_Optional(&d, kTitle, 11, 1, 1);
    if (r == TCFX_RETURN_TO_MAIN_MENU || r == TCFX_RETURN_TO_PREV_MENU) return r;
    int p = 0;
    if (r == TCFX_ALL_SELECTED) {
      p = port_binding_menu(nullptr);
    } else if (r == 0 && d != nullptr) {
      // An FCoE Engine entry never reaches port_binding_menu: the user gets a notice and then the
      // port choice again.
      if (isFCOeHBA(d)) {
        std::printf("FCoE Engine port selected!");
        pause_for_enter();
        continue;
      }
      p = port_binding_menu(d);
    }
    // A -10 from the port menu, and the 0 left when no port was chosen, both lead to another port
    // choice.
    if (p == TCFX_RETURN_TO_MAIN_MENU) return TCFX_RETURN_TO_MAIN_MENU;
  }
}

int DisplayPersistentBinding(SDMDevice* device) {
  DisplayTargetPersistBinding(device);
  pause_for_enter();
  return TCFX_RETURN_TO_PREV_MENU;
}

namespace {

// The bind dialogue of one port. The earlier entry point handles the target
// choice's way back before the no-target case, binds nothing automatically
// for "All Target(s)" and returns the target menu's code after its save
// question.
int bind_targets(SDMDevice* device, const char* name, bool earlier) {
  // The earlier entry point skips this test and relies on the target menu's answer for a port
  // without targets.
  if (!earlier && (device == nullptr || device->TargetList.count == 0)) {
    std::printf("%s", kNoDevices);
    pause_for_enter();
    return TCFX_RETURN_TO_PREV_MENU;
  }
  if (failover_refusal() != 0) return TCFX_RETURN_TO_PREV_MENU;
  int byNames = 1;
  load_table(device, &byNames);
  // Once set it stays set, because every path that saves also leaves the dialogue.
  bool changed = false;
  for (;;) {
    log_table(name);
    SDMTarget* t = nullptr;
    const int r = MENU_Display_Select_Targets_For_PersitentBinding_On_HBA(device, &t, byNames, kTitle);
    if (r == TCFX_ALL_BINDING_TARGETS) {
      if (earlier) continue;
      AutoConfigureTargetPersistentBinding(device);
      FreeTargetItemList();
      pause_for_enter();
      return TCFX_RETURN_TO_PREV_MENU;
    }
    // Both codes are negative, so they must be tested before the r < 0 below, which would report
    // missing devices and skip the save question.
    if (r == TCFX_RETURN_TO_PREV_MENU || r == TCFX_RETURN_TO_MAIN_MENU) {
      if (changed && save_answer(false) == 1) {
        saveTargetData(device, 0);
        pause_for_enter();
      }
      FreeTargetItemList();
      return r;
    }
    if (r == TCFX_NO_TARGETS || r < 0 || t == nullptr) {
      std::printf("%s", kNoDevices);
      FreeTargetItemList();
      return TCFX_RETURN_TO_PREV_MENU;
    }
    if (!bind_with_id(t, byNames)) {
      FreeTargetItemList();
      return TCFX_RETURN_TO_MAIN_MENU;
    }
    log_table(name);
    changed = true;
    // Choice 1 goes back to the target list with the table kept, so bindings add up: bind one
    // target to 3, choose 1, bind another to 4, choose 2, and one save covers both.
    for (;;) {
      const int c = done_choice(device);
      if (c < 0 || c > 3) {
        invalid_selection();
        continue;
      }
      if (c == 1) break;
      if (c == 2) {
        // The save must come before the free: the call gets only the port, and the edits are in
        // the global table.
        saveTargetData(device, 0);
        FreeTargetItemList();
        pause_for_enter();
        return TCFX_RETURN_TO_PREV_MENU;
      }
      if (c == 3) {
        FreeTargetItemList();
        return TCFX_RETURN_TO_PREV_MENU;
      }
      // A Yes saves and returns -5, which brings the port's menu back; a No drops the edits and
      // returns -3.
      if (changed && save_answer(true) == 1) {
        saveTargetData(device, 0);
        FreeTargetItemList();
        pause_for_enter();
        return TCFX_RETURN_TO_PREV_MENU;
      }
      FreeTargetItemList();
      return TCFX_RETURN_TO_MAIN_MENU;
    }
  }
}

}  // namespace

int SetTargetPersistentBinding(SDMDevice* device) {
  return bind_targets(device, "SetTargetPersistentBinding", false);
}

int SetTargetPersistentBindingOld(void) {
  SDMDevice* device = nullptr;
  const int r = MENU_Display_Select_PhysicalHBA_Or_ALL(&device, kTitle, 1);
  if (r == TCFX_RETURN_TO_PREV_MENU || r == TCFX_RETURN_TO_MAIN_MENU) return r;
  return bind_targets(device, "SetTargetPersistentBindingOld", true);
}

int UnbindSingleTargetMenu(SDMDevice* device) {
  static const char* const kName = "UnbindSingleTargetMenu";
  if (failover_refusal() != 0) return TCFX_RETURN_TO_PREV_MENU;
  if (device == nullptr) return TCFX_RETURN_TO_SECOND_LEVEL_MENU;
  int byNames = 1;
  load_table(device, &byNames);
  // Unlike in bind_targets, a commit does not end this dialogue, so a successful one clears the
  // flag. After a failed commit it stays set, and leaving by the target list asks about saving
  // again.
  bool changed = false;
  for (;;) {
    log_table(kName);
    SDMTarget* t = nullptr;
    const int r = MENU_Display_Select_Targets_For_PersitentBinding_On_HBA(device, &t, byNames, kTitle);
    if (r == TCFX_RETURN_TO_PREV_MENU || r == TCFX_RETURN_TO_MAIN_MENU) {
      if (changed && save_answer(false) == 1) {
        if (UnbindTargetByNodeName(device, nullptr) == 0) changed = false;
        pause_for_enter();
      }
      FreeTargetItemList();
      return r;
    }
    if (r == TCFX_NO_TARGETS) {
      std::printf("%s", kNoDevices);
      pause_for_enter();
      FreeTargetItemList();
      bPersistentBinding = 0;
      return TCFX_RETURN_TO_SECOND_LEVEL_MENU;
    }
    if (r == TCFX_ALL_BINDING_TARGETS) {
      UnbindAllTargets(device);
      FreeTargetItemList();
      bPersistentBinding = 0;
      return TCFX_ALL_BINDING_TARGETS;
    }
    if (r < 0 || t == nullptr) continue;
    const auto& p = t->DiscTargetProperty;
    // The list can offer a target that has no entry in the table. The deletion then fails, nothing
    // changes and the user chooses again.
    if (DeleteEntryInTargetItemList(p.NodeWWN, p.PortWWN, p.PortID, p.TargetID) != 0) {
      std::printf("Configuration aborted. Selected target is not persistently bound!\n");
      pause_for_enter();
      continue;
    }
    log_table(kName);
    changed = true;
    int c = -1;
    do c = done_choice(device);
    while (c < 0);
    // Choices 0 and 3 both drop the table without a save question and differ in the code alone: -3
    // leads port_binding_menu back to the port choice, -5 to its own menu.
    if (c == 0) {
      FreeTargetItemList();
      return TCFX_RETURN_TO_MAIN_MENU;
    }
    if (c == 2) {
      if (UnbindTargetByNodeName(device, nullptr) == 0) changed = false;
      pause_for_enter();
    } else if (c == 3) {
      FreeTargetItemList();
      return TCFX_RETURN_TO_PREV_MENU;
    }
  }
}

// Asks about the failover driver itself because it is also a menu handler of its own, not just a
// step of UnbindSingleTargetMenu, which has asked already.
int UnbindAllTargets(SDMDevice* device) {
  if (failover_refusal() != 0) return TCFX_RETURN_TO_PREV_MENU;
  int r = TCFX_RETURN_TO_PREV_MENU;
  if (device != nullptr) {
    UnbindAllTargetsSpecificHBA(device, 0);
    r = TCFX_RETURN_TO_SECOND_LEVEL_MENU;
  } else {
    UnbindAllTargetsAllHBAs(0);
  }
  FreeTargetItemList();
  pause_for_enter();
  return r;
}

// The choice returns after each run, so several ports can be configured in turn; -5 or -3 ends the
// loop.
int AutoConfigureTargetPersistBindingPerHBA(void) {
  int r = 0;
  for (;;) {
    SDMDevice* d = nullptr;
    r = MENU_Display_Select_HBA_Or_ALL(&d, "Target Persistent Binding Menu (Auto Configure)");
    if (r == TCFX_RETURN_TO_PREV_MENU || r == TCFX_RETURN_TO_MAIN_MENU) break;
    if (r == TCFX_ALL_SELECTED)
      AutoConfigureTargetPersistentBindingAllHBAs();
    else if (d != nullptr)
      AutoConfigureTargetPersistentBinding(d);
    pause_for_enter();
  }
  FreeTargetItemList();
  return r;
}

int UnbindTargetPersistBindingMenu(void) {
  if (MENU_UnbindTarget.items == nullptr) SET_HBA_TARGET_PERSIST_MENU_Init();
  int r = 0;
  // Any other code, such as the -10 of a single port's UnbindAllTargets, shows the menu again.
  do r = MENU_Display(&MENU_UnbindTarget);
  while (r != TCFX_RETURN_TO_PREV_MENU && r != TCFX_RETURN_TO_MAIN_MENU);
  return r;
}

int SetTargetPersistBindMenu(void) {
  // Never set up: a menu without items has nothing to show.
  if (MENU_SetTargetPersist.items == nullptr) return TCFX_FEATURE_NOT_AVAILABLE;
  int r = 0;
  // Here -5 shows the menu again, while UnbindTargetPersistBindingMenu takes the same code as its
  // way out.
  do r = MENU_Display(&MENU_SetTargetPersist);
  while (r == TCFX_RETURN_TO_PREV_MENU);
  return r;
}

}  // extern "C"
