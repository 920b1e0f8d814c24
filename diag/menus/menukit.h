#pragma once
// What the diagnostics and monitor menus share: a menu of options built at
// run time with the current one marked, the Enter pause, the number prompt
// with its shown default, and the log file name rule of the settings
// dialogs.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "menus/buildmenu.h"

struct SDMDevice;

namespace zvdiagmenu {

inline constexpr const char* kContinue = "\n\tPress <Enter> to continue: ";
inline constexpr const char* kInvalid = "Error: Invalid selection!";

// One entry of a built menu.
struct Option {
  std::string label;
  std::string value;
  bool current = false;
};

// How a built menu is drawn.
enum class Frame { simple, standard, port };

// Shows entries 1..n of options and a closing "Return to Previous Menu"
// until a valid number is typed: the chosen position (1..n), -3 for 0, the
// closing entry's back code; -1 or -3 when the menu cannot be built. A bad
// choice prints kInvalid (with a line end when newline is set).
int choose(const char* unit, const char* title, const std::vector<Option>& options, int back, Frame frame,
           SDMDevice* device = nullptr, bool newline = true);

// kContinue and the wait for Enter.
void pause_for_enter();

// Prints "%s (%d): " with text and shown, reads a number of at most limit
// characters where Enter alone keeps shown. False when standard input has
// ended (no answer will come), true with the number otherwise; ok tells
// whether the read itself succeeded.
bool ask_number(const char* text, int shown, int limit, std::int32_t* number, bool* ok);

// The name with its extension made "csv": the text after the last '.' is
// replaced, or ".csv" appended when there is none (a trailing '.' counts as
// none). Only the final path component is looked at for the dot.
std::string csv_name(const std::string& name);

// Whether standard input has ended.
bool input_gone();

}  // namespace zvdiagmenu
