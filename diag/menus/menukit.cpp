// Helpers the diagnostics and monitor menus share (see menukit.h).
#include "diag/menus/menukit.h"

#include <cstdio>

#include "cli/interactive.h"
#include "core/logmessage.h"
#include "menus/menuutil.h"

namespace zvdiagmenu {

bool input_gone() { return zvmenus::input_ended(); }

// Builds the labels, then draws and asks until a valid position is typed. The caller gets a
// position, not the option's value text, and must map it itself.
int choose(const char* unit, const char* title, const std::vector<Option>& options, int back, Frame frame,
           SDMDevice* device, bool newline) {
  // Two extra entries surround the options: with two options there are four, where 0 is the
  // main-menu position, 1 and 2 are the options and 3 is the closing entry. That is why labels are
  // taken from options[i - 1].
  const int entries = static_cast<int>(options.size()) + 2;
  zvmenus::OwnedMenu menu(title);
  if (!menu.allocate(entries, 3, unit)) return TCFX_FAILURE;
  for (int i = 0; i < entries; ++i) {
    char* label = menu.text();
    if (label == nullptr) {
      TCLIMenuLogMessage(100, "%s:  %d:  ERROR:  malloc failed!\n", unit, __LINE__);
      return TCFX_RETURN_TO_MAIN_MENU;
    }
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
  // info only points at the entries held by menu, so menu must stay alive for as long as info is
  // drawn.
  MENU_Init(&info, entries, title, menu.items());
  for (;;) {
    switch (frame) {
      case Frame::simple: MENU_Display_Simple(&info); break;
      case Frame::standard: MENU_Display_StandardMenu(&info); break;
      case Frame::port: MENU_DisplayMenuWithHBA(device, &info); break;
    }
    std::int32_t choice = 0;
    const int rc = TCFX_GetMenuUserInput(&choice);
    TCLIMenuLogMessage(100, "%s: choice %d (%d)\n", title, choice, rc);
    if (rc == -1 || choice < 0 || choice >= entries) {
      std::printf(newline ? "%s\n" : "%s", kInvalid);
      continue;
    }
    if (choice == 0) return TCFX_RETURN_TO_MAIN_MENU;
    if (choice == entries - 1) return back;
    return choice;
  }
}

void pause_for_enter() {
  std::printf("%s", kContinue);
  // The prompt has no line end, so it is flushed to be visible before the wait.
  std::fflush(stdout);
  TCFX_GetEnterKeystroke();
}

bool ask_number(const char* text, int shown, int limit, std::int32_t* number, bool* ok) {
  std::printf("%s (%d): ", text, shown);
  std::fflush(stdout);
  *number = shown;
  // With 10 shown and input ended, a successful read of 10 still makes the function return false,
  // so the dialogs leave without storing; a different number read successfully is accepted.
  const int rc = TCFX_GetDefaultMenuUserInput(number, shown, limit);
  *ok = rc == 0;
  // At the end of input the prompt keeps offering the shown value; a loop
  // that refuses it would never end.
  return !(input_gone() && (!*ok || *number == shown));
}

std::string csv_name(const std::string& name) {
  const std::size_t slash = name.find_last_of('/');
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = name.find_last_of('.');
  // "log.txt" becomes "log.csv". In "my.dir/log" the dot lies before the last component, so the
  // result is "my.dir/log.csv". "log." ends in its dot and becomes "log..csv".
  if (dot == std::string::npos || dot < start || dot + 1 == name.size()) return name + ".csv";
  return name.substr(0, dot + 1) + "csv";
}

}  // namespace zvdiagmenu
