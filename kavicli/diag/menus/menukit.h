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

// One number setting of a monitor's settings: asked (with its current value
// shown) until a value in range passes the option check, then stored.
struct NumberSetting {
  const char* prompt;
  int low, high;
  int limit;            // characters read at the most
  const char* outside;  // printed as it stands for a value out of range
  const char* alias;
  int (*current)(const char* alias);
  int (*check)(const char* alias, const char* value, char* message);
  bool console;  // the check's message goes through the console printer
  void (*store)(const char* alias, const char* value);
  const char* done;
  int result;  // returned once stored
};

// The dialog of a NumberSetting; the main menu code when input has ended.
int ask_setting(const NumberSetting& setting);

// The "Auto Poll" / "Manual Poll" choice with mode marked (0 is auto): auto
// stores "0", manual asks the iteration count through manual. trace, when
// given, names the caller in the log of the choice.
int poll_setting(const char* unit, const char* title, int mode, bool newline, const NumberSetting& manual,
                 const char* trace = nullptr);

// Asks a log file name, made "csv", checked as the "LF" option and refused
// when it does not fit a settings field of field bytes; stored on success.
int log_file_setting(std::size_t field, void (*store)(const char* alias, const char* value));

// The port choice that starts a monitor, again after each run. trace, when
// given, names the caller in the log of entry and exit.
int monitor_choice(const char* title, std::uint32_t mode, std::int32_t skip_virtual, int (*start)(SDMDevice*),
                   const char* trace = nullptr);

// Runs action on each port of a multiple choice, with the Enter pause after
// each. trace, when given, names the caller in the log.
int for_chosen_ports(int (*action)(SDMDevice*), const char* trace = nullptr);

// Shows menu until it answers one of the two leaving codes.
int display_until(MenuInfo* menu, int leave, int also_leave);

// A settings menu shown until an item leaves it: read takes the choice
// (-1 when none was read), run runs the item at that index. An answer of -3
// or -5 leaves with it, the end of input with -3; a choice outside the menu
// prints kInvalid and shows the menu again.
int settings_loop(MenuInfo* menu, int (*read)(std::int32_t* choice), int (*run)(MenuInfo* menu, int index));

// Runs action on every port of the host, prints the unable line for each
// that fails, then the Enter pause; -5. Without a port: the no-HBA line, no
// pause. empty_by_count: a list that counts no port has none, whatever it
// links. trace, when given, names the caller in the log.
int for_all_ports(int (*action)(SDMDevice*), bool empty_by_count, const char* trace = nullptr);

}  // namespace zvdiagmenu
