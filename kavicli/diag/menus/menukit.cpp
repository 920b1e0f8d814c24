// Helpers the diagnostics and monitor menus share (see menukit.h).
#include "diag/menus/menukit.h"

#include <cstdio>

#include "cli/diagoptions.h"
#include "cli/interactive.h"
#include "cli/request.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/print.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/devicelist.h"
#include "menus/menuutil.h"

namespace zvdiagmenu {

// Asked by the prompts and loops below so that they stop repeating a question once no more input
// can come.
bool input_gone() { return zvmenus::input_ended(); }

// Shows the options between a main menu row and a previous menu row and asks until a valid row is
// picked. The answer is the option's position counted from 1, the main menu code for row 0, or the
// caller's back code for the last row. Failed allocation gives TCFX_FAILURE or the main menu code,
// so callers must treat results below 1 as no choice.
int choose(const char* unit, const char* title, const std::vector<Option>& options, int back, Frame frame,
           SDMDevice* device, bool newline) {
  // Two options make four rows: 0 is the main menu, 1 and 2 are the options, 3 goes back.
  const int entries = static_cast<int>(options.size()) + 2;
  zvmenus::OwnedMenu menu(title);
  if (!menu.allocate(entries, 3, unit)) return TCFX_FAILURE;
  for (int i = 0; i < entries; ++i) {
    char* label = menu.text();
    if (label == nullptr) {
      TCLIMenuLogMessage(100, "%s:  %d:  ERROR:  malloc failed!\n", unit, __LINE__);
      return TCFX_RETURN_TO_MAIN_MENU;
    }
    // The leading row shifts the options by one, so row i shows options[i - 1].
    if (i == 0)
      zvmenus::append(label, zvmenus::kText, "%s", "NULL Menu Item");
    else if (i == entries - 1)
      zvmenus::append(label, zvmenus::kText, "%s", "Return to Previous Menu");
    else
      zvmenus::append(label, zvmenus::kText, "%s%s", options[i - 1].label.c_str(),
                      options[i - 1].current ? " (Current)" : "");
    menu.items()[i].label = label;
    menu.items()[i].value = i;
  }
  MenuInfo info{};
  MENU_Init(&info, entries, title, menu.items());
  for (;;) {
    // Only the port frame uses the device; callers of the other frames may pass null, as
    // poll_setting does.
    switch (frame) {
      case Frame::simple: MENU_Display_Simple(&info); break;
      case Frame::standard: MENU_Display_StandardMenu(&info); break;
      case Frame::port: MENU_DisplayMenuWithHBA(device, &info); break;
    }
    std::int32_t choice = 0;
    const int rc = TCFX_GetMenuUserInput(&choice);
    TCLIMenuLogMessage(100, "%s: choice %d (%d)\n", title, choice, rc);
    // A failed read or a number outside the rows prints the refusal and draws the menu again.
    if (rc == -1 || choice < 0 || choice >= entries) {
      std::printf(newline ? "%s\n" : "%s", kInvalid);
      continue;
    }
    if (choice == 0) return TCFX_RETURN_TO_MAIN_MENU;
    if (choice == entries - 1) return back;
    return choice;
  }
}

// The flush is needed because the prompt may not end in a newline and could otherwise stay in the
// buffer while the program waits.
void pause_for_enter() {
  std::printf("%s", kContinue);
  std::fflush(stdout);
  TCFX_GetEnterKeystroke();
}

// The return value says whether asking again makes sense, and ok says whether this number was
// read. With 10 shown and the input ended, getting 10 back returns false and the caller leaves; a
// misread with input still open returns true with ok false, and the caller asks again.
bool ask_number(const char* text, int shown, int limit, std::int32_t* number, bool* ok) {
  std::printf("%s (%d): ", text, shown);
  std::fflush(stdout);
  *number = shown;
  const int rc = TCFX_GetDefaultMenuUserInput(number, shown, limit);
  *ok = rc == 0;
  // At the end of input the prompt keeps offering the shown value; a loop
  // that refuses it would never end.
  return !(input_gone() && (!*ok || *number == shown));
}

// Replaces the extension or adds one: "stats.txt" becomes "stats.csv", and "stats" becomes
// "stats.csv". A dot before the last slash belongs to a directory, so "logs.d/stats" becomes
// "logs.d/stats.csv". A name ending in a dot has no extension to replace and gets the whole
// suffix.
std::string csv_name(const std::string& name) {
  const std::size_t slash = name.find_last_of('/');
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || dot < start || dot + 1 == name.size()) return name + ".csv";
  return name.substr(0, dot + 1) + "csv";
}

// Repeats until a number passes both the range and the option's own check, and only then stores
// it. The stored value is read anew for each prompt. Ended input leads to the main menu with
// nothing stored.
int ask_setting(const NumberSetting& s) {
  for (;;) {
    std::int32_t number = 0;
    bool ok = false;
    if (!ask_number(s.prompt, s.current(s.alias), s.limit, &number, &ok)) return TCFX_RETURN_TO_MAIN_MENU;
    if (!ok || number < s.low || number > s.high) {
      std::printf("%s", s.outside);
      continue;
    }
    const std::string text = std::to_string(number);
    char message[ZV_STATUS_MSG_SIZE] = {};
    // The check and the store both take text, hence the conversion above. A nonzero answer means
    // refused, with the reason in message; console only selects how that reason is printed.
    if (s.check(s.alias, text.c_str(), message) != 0) {
      if (s.console)
        tcfxPrint(message);
      else
        std::printf("%s\n", message);
      continue;
    }
    s.store(s.alias, text.c_str());
    std::printf("%s", s.done);
    return s.result;
  }
}

// Auto polling is stored as "0" at once, without a check, while manual polling still needs its
// number from ask_setting. The manual setting's alias and store serve both, so the two modes share
// one stored value.
int poll_setting(const char* unit, const char* title, int mode, bool newline, const NumberSetting& manual,
                 const char* trace) {
  const std::vector<Option> options = {{"Auto Poll", "Auto", mode == 0}, {"Manual Poll", "Manual", mode != 0}};
  const int choice = choose(unit, title, options, TCFX_RETURN_TO_CURR_MENU, Frame::standard, nullptr, newline);
  if (trace != nullptr) TCLIMenuLogMessage(100, "%s: returnVal=%d\n", trace, choice);
  // Covers leaving the menu and failing to build it; the code goes to the caller and the stored
  // mode stays as it was.
  if (choice < 1) return choice;
  if (choice == 1) {
    manual.store(manual.alias, "0");
    std::printf("%s", "Successfully updated auto polling mode.\n");
    return TCFX_RETURN_TO_CURR_MENU;
  }
  return ask_setting(manual);
}

// The typed name gets its .csv ending first, so the check, the length test and the store all see
// the final name. Nonzero results from the check are returned to the caller after the message is
// printed.
int log_file_setting(std::size_t field, void (*store)(const char* alias, const char* value)) {
  char typed[512] = {};
  int rc = 0;
  // Asks again on -1 only while input remains. Any other nonzero answer ends the dialog with
  // nothing stored.
  do rc = TCFX_GetFilename(typed, sizeof typed);
  while (rc == -1 && !input_gone());
  if (rc != 0) return TCFX_RETURN_TO_CURR_MENU;
  const std::string name = csv_name(typed);
  char message[ZV_STATUS_MSG_SIZE] = {};
  int check = ParseHBAStatisticsParameters("LF", name.c_str(), message);
  // A name longer than the settings field would not be stored, so it is
  // refused as a value the option does not take.
  if (check == 0 && name.size() >= field) {
    check = 52;
    std::snprintf(message, sizeof message, "%s", "Invalid/unsupported value!");
  }
  if (check != 0) {
    std::printf("%s\n", message);
    return check;
  }
  store("LF", name.c_str());
  std::printf("Statistics will be saved to file '%s'\n", name.c_str());
  return 0;
}

// Lets the user start one port after another until a navigation code comes back from the
// selection. The result of start is ignored. A null trace turns the logging off.
int monitor_choice(const char* title, std::uint32_t mode, std::int32_t skip_virtual, int (*start)(SDMDevice*),
                   const char* trace) {
  if (trace != nullptr) TCLIMenuLogMessage(100, "%s: <entry>\n", trace);
  for (;;) {
    // Cleared on each pass, so that a selection which sets nothing is noticed below and the port
    // of the pass before is not started again.
    SDMDevice* device = nullptr;
    const int rc = MENU_Display_HBA_Optional(&device, title, mode, 0, skip_virtual);
    if (rc == TCFX_RETURN_TO_PREV_MENU || rc == TCFX_RETURN_TO_MAIN_MENU) {
      if (trace != nullptr) TCLIMenuLogMessage(100, "%s: <exit %d>\n", trace, rc);
      return rc;
    }
    // Without its working memory the selection chose nothing: no monitor.
    if (device == nullptr) return TCFX_RETURN_TO_PREV_MENU;
    start(device);
    pause_for_enter();
  }
}

// Runs the action on the ports the user picks, in the order of the filled array, with a pause
// after each. The array has room for the whole device list and is freed on both ways out after the
// selection.
int for_chosen_ports(int (*action)(SDMDevice*), const char* trace) {
  if (trace != nullptr) TCLIMenuLogMessage(100, "%s: <entry>\n", trace);
  SDMDeviceList* list = GetMyDeviceList();
  if (list == nullptr || list->count == 0) return TCFX_RETURN_TO_PREV_MENU;
  const int slots = static_cast<int>(list->count);
  auto* chosen = static_cast<SDMDevice**>(CoreZMalloc(static_cast<int>(sizeof(SDMDevice*)) * slots));
  if (chosen == nullptr) {
    if (trace != nullptr) TCLIMenuLogMessage(100, "%s: <exit>\n", trace);
    return TCFX_RETURN_TO_PREV_MENU;
  }
  // Passes the array's capacity in and is read afterwards as the number of ports chosen.
  std::int32_t count = slots;
  const int rc = MENU_Display_Select_MULTIPLE_HBAs_By_NUM_WWPN(chosen, &count);
  if (rc != 0) {
    if (trace != nullptr) TCLIMenuLogMessage(100, "%s: returnVal=%d\n", trace, rc);
    CoreFree(chosen);
    // The main menu code passes unchanged, while leaving the selection with the previous-menu code
    // becomes the second-level code.
    if (rc == TCFX_RETURN_TO_MAIN_MENU) return TCFX_RETURN_TO_MAIN_MENU;
    // -5, and a selection without its working memory: nothing is reset.
    return rc == TCFX_RETURN_TO_PREV_MENU ? TCFX_RETURN_TO_SECOND_LEVEL_MENU : TCFX_RETURN_TO_PREV_MENU;
  }
  // The second bound keeps the loop inside the array even if the count came back larger than the
  // capacity.
  for (int i = 0; i < count && i < slots; ++i) {
    if (trace != nullptr) TCLIMenuLogMessage(100, "%s: on Device %d\n", trace, i);
    action(chosen[i]);
    pause_for_enter();
  }
  CoreFree(chosen);
  if (trace != nullptr) TCLIMenuLogMessage(100, "%s: <exit>\n", trace);
  return 0;
}

// Shows the menu at least once and repeats on any code but the two given, so the caller decides
// which level ends it.
int display_until(MenuInfo* menu, int leave, int also_leave) {
  int rc = 0;
  do rc = MENU_Display(menu);
  while (rc != leave && rc != also_leave);
  return rc;
}

// Reading and running are callbacks, so a menu can log its input or dispatch by position without
// the handlers in its table. A result other than the two navigation codes redraws the menu, unless
// the input has ended, which leads to the main menu.
int settings_loop(MenuInfo* menu, int (*read)(std::int32_t* choice), int (*run)(MenuInfo* menu, int index)) {
  for (;;) {
    MENU_Display_Simple(menu);
    std::int32_t choice = 0;
    if (read(&choice) == -1 || choice < 0 || choice >= menu->count) {
      std::printf("%s", kInvalid);
      continue;
    }
    const int result = run(menu, choice);
    if (result == TCFX_RETURN_TO_PREV_MENU || result == TCFX_RETURN_TO_MAIN_MENU) return result;
    if (input_gone()) return TCFX_RETURN_TO_MAIN_MENU;
  }
}

// Runs the action on the whole device list and goes on after a failure, printing the port's
// number. With empty_by_count false, a list with a first device but a count of 0 gets no message:
// the walk does nothing and the pause follows.
int for_all_ports(int (*action)(SDMDevice*), bool empty_by_count, const char* trace) {
  if (trace != nullptr) TCLIMenuLogMessage(100, "%s: <entry>\n", trace);
  SDMDeviceList* list = GetMyDeviceList();
  if (list == nullptr || list->firstDevice == nullptr || (empty_by_count && list->count == 0)) {
    std::printf("%s", "No compatible HBA found in current host!\n");
    return TCFX_RETURN_TO_PREV_MENU;
  }
  std::uint32_t n = 0;
  // Stops at the end of the chain or after count devices, whichever comes first.
  for (SDMDevice* d = list->firstDevice; d != nullptr && n < list->count; d = d->next, ++n)
    if (action(d) != 0) std::printf("Unable to reset statistics data on HBA %ld!\n", static_cast<long>(d->DeviceNumber));
  if (trace != nullptr) TCLIMenuLogMessage(100, "%s: <exit>\n", trace);
  // One pause after the whole walk, unlike for_chosen_ports, which waits after each port.
  pause_for_enter();
  return TCFX_RETURN_TO_PREV_MENU;
}

}  // namespace zvdiagmenu
