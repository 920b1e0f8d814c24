// The editors behind the configure menu's entries. Each one records the
// chosen value as a pending keyword value and raises bConfigUpdate; the
// per-chip checks of the commit refuse what the adapter does not take.
#include <cstdio>

#include "cli/interactive.h"
#include "cli/nvramparams.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/utils_adapter.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/list/modelpred.h"
#include "menus/hbaparams.h"
#include "menus/menuutil.h"

namespace {

using namespace zvmenus;

// Offers one prompt per adapter setting on top of two shared loops: run_choice_editor shows a
// numbered menu, run_number_editor asks for a value within limits. The entry points mostly fill in
// a form with the keyword, the value from HbaParameters, the permitted values and whether the port
// may change them. A pending value takes the place of the one in HbaParameters, so an editor
// opened again shows what was chosen before. HbaParameters is read as it stands and has to hold
// the port's settings before an editor is opened.
constexpr char kEditorUnit[] = "common/src/sethbaparamsmenu";
constexpr const char* kEditorReturnLabel = "Return to HBA Parameter Menu";

// The value is what gets stored and is independent of the row number: in the Data Rate menus
// "Auto" is row 1 but stores 2.
struct EditorChoice {
  const char* label;
  int value;
};

// enable_disable_editor picks its read-only entry by index, so Enable has to stay first.
constexpr EditorChoice kEnableDisable[] = {{"Enable", 1}, {"Disable", 0}};

// What choosing the single entry of a read-only menu does: kNone closes the menu silently, kNotice
// prints a read-only line and closes it, kNotSupported prints a refusal and shows the menu again.
// Writable menus ignore it.
enum class EditorReaction { kNone, kNotice, kNotSupported };

// One choice editor's form: writable with the given entries, or read-only
// with one entry for the current state.
struct EditorForm {
  const char* log;       // prefix of the debug lines
  const char* title;
  const char* keyword;
  // May stay null in a read-only form, which uses single instead; count is then ignored too.
  const EditorChoice* entries = nullptr;
  int count = 0;
  bool read_only = false;
  EditorChoice single{};       // the read-only entry
  // Set by the caller, because a read-only entry is not compared with current when the menu is
  // built.
  bool mark_single = false;
  EditorReaction reaction = EditorReaction::kNone;
  bool newline_on_error = false;
  // The value of the record; the pending value wins.
  int current = 0;
  // Data Rate raises the flag only for a value that differs.
  bool flag_only_on_change = false;
};

void editor_pause() {
  std::printf("%s", "\n\tPress <Enter> to continue: ");
  std::fflush(stdout);
  TCFX_GetEnterKeystroke();
}

// -1 stands for "nothing pending", so it cannot serve as a setting's value. With a record of 1, a
// pending 0 gives 0 and no pending value gives 1.
int pending_or_record(const char* keyword, int record) {
  const int v = RetrieveValueFromUserNVRAMConfig(keyword);
  return v == -1 ? record : v;
}

// A null device gives false, which leaves the setting writable.
bool lumbrel_port(SDMDevice* d) { return d != nullptr && isLumbrelAdapter(d) > 0; }

// Returns TCFX_RETURN_TO_CURR_MENU both after storing a value and after the return row, so the
// result does not tell the caller whether anything changed. bConfigUpdate carries that instead.
int run_choice_editor(const EditorForm& f) {
  const int values = f.read_only ? 1 : f.count;
  // One heading row and one return row surround the values. Four entries make n 6: row 0 is the
  // heading, rows 1 to 4 are the entries and row 5 returns.
  const int n = values + 2;
  OwnedMenu menu(f.log);
  if (!menu.allocate(n, 100, kEditorUnit)) return TCFX_FAILURE;
  for (int i = 0; i < n; ++i) {
    char* label = menu.text();
    if (label == nullptr) return TCFX_RETURN_TO_MAIN_MENU;
    int value = 0;
    if (i == 0) {
      append(label, kText, "%s", "NULL Menu Item");
    } else if (i == n - 1) {
      append(label, kText, "%s", kEditorReturnLabel);
    } else {
      const EditorChoice& c = f.read_only ? f.single : f.entries[i - 1];
      value = c.value;
      // In a writable menu a current value outside the entries leaves every row unmarked.
      const bool mark = f.read_only ? f.mark_single : c.value == f.current;
      append(label, kText, "%s%s", c.label, mark ? " (Current)" : "");
    }
    menu.items()[i] = {label, nullptr, value};
    TCLIMenuLogMessage(100, "%sAdded: %d %s %d\n", f.log, i, label, value);
  }
  MenuInfo info{};
  MENU_Init(&info, n, f.title, menu.items());
  int result = TCFX_RETURN_TO_CURR_MENU;
  for (;;) {
    MENU_Display_Simple(&info);
    std::int32_t choice = 0;
    if (read_choice(&choice) != 0 || choice < 0 || choice >= n) {
      std::printf("%s", f.newline_on_error ? "Error: Invalid selection!\n" : "Error: Invalid selection!");
      continue;
    }
    if (choice == 0) {
      result = TCFX_RETURN_TO_MAIN_MENU;
      break;
    }
    // The return row leaves before its value is read, so its 0 is never stored as a setting.
    if (choice == n - 1) break;
    const int value = static_cast<int>(menu.items()[choice].value);
    if (!f.read_only) {
      AddUserNVRAMConfig(f.keyword, value);
      // With flag_only_on_change the value is still recorded when it equals the current one; only
      // the flag is left alone. A flag raised by an earlier editor stays up, as nothing here
      // lowers it.
      if (!f.flag_only_on_change || value != f.current) bConfigUpdate = 1;
      break;
    }
    if (f.reaction == EditorReaction::kNotice) {
      std::printf("%s settings: %s\n", f.title, "Read Only");
      editor_pause();
    } else if (f.reaction == EditorReaction::kNotSupported) {
      std::printf("%s\n", "Option is not supported!");
      editor_pause();
      // Goes back to the menu instead of leaving, so only 0 or the return row gets the user out.
      continue;
    }
    break;
  }
  // This loop only writes one debug line per row; it releases nothing itself.
  for (int i = 0; i < n; ++i) TCLIMenuLogMessage(100, "%sFreeing allocated memory.\n", f.log);
  return result;
}

// The Enable/Disable editors.
int enable_disable_editor(const char* log, const char* title, const char* keyword, int record, bool read_only,
           EditorReaction reaction = EditorReaction::kNone) {
  EditorForm f{log, title, keyword};
  f.entries = kEnableDisable;
  f.count = 2;
  f.current = pending_or_record(keyword, record);
  f.read_only = read_only;
  // Any value other than 1 is shown as Disable, but the mark needs an exact match: a current value
  // of 2 shows "Disable" without "(Current)".
  f.single = f.current == 1 ? kEnableDisable[0] : kEnableDisable[1];
  f.mark_single = f.single.value == f.current;
  f.reaction = reaction;
  return run_choice_editor(f);
}

// N comes from the array itself, so adding an entry to a list needs no separate count. The
// reaction stays kNone: choosing the read-only row simply closes the menu.
template <int N>
int list_editor(const char* title, const char* keyword, const EditorChoice (&entries)[N], int record, bool read_only,
           EditorChoice single) {
  EditorForm f{"", title, keyword};
  f.entries = entries;
  f.count = N;
  f.current = pending_or_record(keyword, record);
  f.read_only = read_only;
  f.single = single;
  f.mark_single = single.value == f.current;
  return run_choice_editor(f);
}

// One number editor's rules.
struct NumberEditor {
  const char* keyword;
  int record;
  const char* prompt;
  // Passed to the input routine along with the default. The editors use 4 for limits of three
  // digits and 6 for the five digits of 65535.
  int width;
  int low;
  int high;
  const char* range_message;
  bool read_only;
  // Needed only when read_only is set; HardLoopIDMenu, which is always writable, passes null.
  const char* read_only_label;
  int read_only_result;
  // Used as a format string with the accepted value as its one argument, so it must hold exactly
  // one %d.
  const char* debug;  // null: no debug line
};

// A precondition and its refusal text go together: both are given or both are null. The check
// comes before anything else, so a refused editor shows neither value nor prompt.
int run_number_editor(const NumberEditor& f, bool (*precondition)(), const char* refusal) {
  for (;;) {
    if (precondition != nullptr && !precondition()) {
      std::printf("%s", refusal);
      editor_pause();
      return TCFX_RETURN_TO_CURR_MENU;
    }
    int current = RetrieveValueFromUserNVRAMConfig(f.keyword);
    if (current == -1) {
      // With nothing pending, a read-only setting prints the record's value, waits for Enter and
      // leaves before the prompt.
      if (f.read_only) {
        std::printf("%s: %d (%s)\n", f.read_only_label, f.record, "Read Only");
        editor_pause();
        return f.read_only_result;
      }
      current = f.record;
    }
    std::printf("%s [%d]: ", f.prompt, current);
    std::fflush(stdout);
    std::int32_t value = 0;
    // An empty line yields the default, which has to pass the range check like typed input. With a
    // throttle of 0 and a low limit of 1, Enter prints the range message and asks again.
    if (TCFX_GetDefaultMenuUserInput(&value, current, f.width) == 0 && value >= f.low && value <= f.high) {
      if (f.debug != nullptr) TCLIMenuLogMessage(100, f.debug, value);
      AddUserNVRAMConfig(f.keyword, value);
      // Raised even when the accepted value equals the current one, so pressing Enter on a valid
      // default also counts as a change.
      bConfigUpdate = 1;
      return TCFX_RETURN_TO_CURR_MENU;
    }
    std::printf("%s", f.range_message);
    // An empty line keeps an out-of-range default: at the end of input that
    // would ask forever.
    if (input_ended()) return TCFX_RETURN_TO_MAIN_MENU;
  }
}

// A pending value counts, so switching the Hard Loop ID on in its own editor opens HardLoopIDMenu
// at once, before any commit.
bool hard_loop_enabled() { return pending_or_record("EnableHardLoopID", HbaParameters.EnableHardLoopId) != 0; }
// Operation modes 5 and 6 let the delay timer be set; mode 0 makes InterruptDelayTimerMenu refuse.
bool interrupt_mode_set() { return pending_or_record("OM", HbaParameters.OperationMode) != 0; }

}  // namespace

extern "C" {

int EnableFCTapeSupportMenu(SDMDevice* d) {
  return enable_disable_editor("", "Enable Fibre Channel Tape Support", "EF", HbaParameters.EnableFibreChannelTapeSupport,
                lumbrel_port(d), EditorReaction::kNotice);
}

int MaxLunsPerTargetMenu(SDMDevice* d) {
  static constexpr EditorChoice kLuns[] = {{"0   LUN  per Target", 0},  {"8   LUNs per Target", 8},
                                     {"16  LUNs per Target", 16}, {"32  LUNs per Target", 32},
                                     {"64  LUNs per Target", 64}, {"128 LUNs per Target", 128},
                                     {"256 LUNs per Target", 256}};
  const int current = pending_or_record("ML", HbaParameters.MaxLunsPerTarget);
  // A count outside the list still shows a text of its own.
  static char other[32];
  // The longest int takes 11 characters and the fixed text 16, so 32 bytes hold it with the
  // terminator. A count of 24 reads "24 LUNs per Target", while 16 is replaced below by the list's
  // own label.
  std::snprintf(other, sizeof other, "%d LUNs per Target", current);
  EditorChoice single{other, current};
  for (const EditorChoice& c : kLuns)
    if (c.value == current) single = c;
  return list_editor("LUNs Per Target", "ML", kLuns, HbaParameters.MaxLunsPerTarget, lumbrel_port(d), single);
}

int EnableHardLoopIDMenu(SDMDevice*) {
  return enable_disable_editor("", "Enable Hard Loop ID", "HL", HbaParameters.EnableHardLoopId, false);
}

int FrameSizeMenu(SDMDevice* d) {
  static constexpr EditorChoice kSizes[] = {{"Frame Size: 512", 512}, {"Frame Size: 1024", 1024}, {"Frame Size: 2048", 2048}};
  const int current = pending_or_record("FR", HbaParameters.FrameSize);
  // Any size other than 512 or 1024 is shown as 2048 on a read-only port. list_editor marks it as
  // current only if it really is 2048.
  const EditorChoice single = current == 512 ? kSizes[0] : current == 1024 ? kSizes[1] : kSizes[2];
  return list_editor("Frame Size", "FR", kSizes, HbaParameters.FrameSize, lumbrel_port(d), single);
}

int EnableLipResetMenu(SDMDevice* d) {
  return enable_disable_editor("", "Enable LIP Reset", "LP", HbaParameters.EnableLipReset, lumbrel_port(d));
}

int EnableLIPFullLoginMenu(SDMDevice* d) {
  const int kxc = CoreGetKXCType(d);
  // Types 10 to 14 and 16 lie between the fixed ones and stay writable.
  const bool fixed = (kxc >= 6 && kxc <= 9) || kxc == 15 || kxc == 17 || kxc == 26;
  return enable_disable_editor("", "Enable LIP Full Login", "FL", HbaParameters.EnableLipFullLogin, fixed);
}

int EnableTargetResetMenu(SDMDevice* d) {
  return enable_disable_editor("", "Enable Target Reset", "TR", HbaParameters.EnableTargetReset, lumbrel_port(d));
}

// Only kind 2 is read-only here, unlike the editors that use lumbrel_port and lock every positive
// kind.
int EnableExtendedLoggingMenu(SDMDevice* d) {
  return enable_disable_editor("", "Enable Extended Error Logging", "EL", HbaParameters.EnableExtendedLogging,
                d != nullptr && isLumbrelAdapter(d) == 2);
}

int OperationModeMenu(SDMDevice*) {
  static constexpr EditorChoice kModes[] = {{"Interrupt for every I/O Completion", 0},
                                      {"Interrupt when Interrupt Delay Timer expires", 5},
                                      {"Interrupt when Interrupt Delay Timer expires or no active I/O", 6}};
  const int current = pending_or_record("OM", HbaParameters.OperationMode);
  TCLIMenuLogMessage(100, "selection=%d \n", current);
  // The menu is always writable, so the last argument is never shown; list_editor merely requires
  // one.
  const int rc = list_editor("Operation Mode", "OM", kModes, HbaParameters.OperationMode, false, kModes[0]);
  TCLIMenuLogMessage(100, "Added Operation Mode=%d\n", RetrieveValueFromUserNVRAMConfig("OM"));
  return rc;
}

int EnableHostAdapterBIOSMenu(SDMDevice*) {
  // The keyword carries the BIOS-disable flag: "Enable" stores 0.
  static constexpr EditorChoice kBios[] = {{"Enable", 0}, {"Disable", 1}};
  const int pending = RetrieveValueFromUserNVRAMConfig("EB");
  TCLIMenuLogMessage(100, "Current BIOS Settings: %d\n", pending);
  if (pending == -1) TCLIMenuLogMessage(100, "Current BIOS Settings 2: %d\n", HbaParameters.DisableBIOS);
  const int rc = list_editor("Enable/Disable HBA Port BIOS", "EB", kBios, HbaParameters.DisableBIOS, false, kBios[0]);
  TCLIMenuLogMessage(100, "AddUserNVRAM bios enabled=%d\n", RetrieveValueFromUserNVRAMConfig("EB"));
  return rc;
}

int EnableReceiveOutOfOrderFrameMenu(SDMDevice* d) {
  TCLIMenuLogMessage(100, "RecvOutOfOrderDataBit=%d\n", HbaParameters.RecvOutOfOrderDataBit);
  return enable_disable_editor("", "Enable Receive Out Of Order Frame", "EO", HbaParameters.RecvOutOfOrderDataBit, lumbrel_port(d));
}

int DescendingLoopIDSearchMenu(SDMDevice* d) {
  return enable_disable_editor("", "Descending Loop ID Search", "DS", HbaParameters.DescendingLoopIDSearch, lumbrel_port(d),
                EditorReaction::kNotSupported);
}

// The test runs the other way round from the other editors: the setting is locked unless the port
// is known to support it, so a null device gives a read-only menu.
int EnableLRMenu(SDMDevice* d) {
  return enable_disable_editor("EnableLRMenu: ", "Enable LR Ext. Credits", "EE", HbaParameters.EnableLRBit,
                d == nullptr || !isCNAWithLROptionEnable(d), EditorReaction::kNotSupported);
}

int DataRateMenu(SDMDevice* d) {
  const int lumbrel_kind = d != nullptr ? isLumbrelAdapter(d) : 0;
  const bool is_lumbrel = lumbrel_kind == 1 || lumbrel_kind == 2;
  const bool ostrel = d != nullptr && isOstrelHBA(d) > 0;
  const bool fcoe = d != nullptr && isFCoECNA(d) > 0;
  const int speed = Get4GbAnd8GbKXCType(d);
  TCLIMenuLogMessage(100, "DataRateMenu: KXCType=%d\n", speed);
  const bool ten_gig = speed == 2 || speed == 5 || speed == 6 || speed == 7 || speed == 10;

  EditorForm f{"DataRateMenu: ", "Data Rate", "DataRate"};
  f.read_only = is_lumbrel || ostrel || ten_gig;
  // With nothing pending, the adapter kind decides before the record does: Lumbrel kind 1 gives 1,
  // Ostrel 3, FCoE 5. Lumbrel kind 2 has no value of its own and falls through to the later tests.
  int current = RetrieveValueFromUserNVRAMConfig("DataRate");
  if (current == -1)
    current = lumbrel_kind == 1 ? 1 : ostrel ? 3 : fcoe ? 5 : HbaParameters.DataRate;
  TCLIMenuLogMessage(100, "DataRateMenu: Curr Data Rate=%d\n", current);
  f.current = current;
  f.flag_only_on_change = true;

  // The stored codes do not follow the speeds: 0 is 1 Gbps, 1 is 2 Gbps, 2 is Auto, 3 is 4 Gbps, 4
  // is 8 Gbps and 5 is 16 Gbps. The tables are static, so the pointer kept in the form stays
  // valid.
  static constexpr EditorChoice kTwoGig[] = {{"Auto", 2}, {"1  Gbps", 0}, {"2  Gbps", 1}};
  static constexpr EditorChoice kFourGig[] = {{"Auto", 2}, {"1  Gbps", 0}, {"2  Gbps", 1}, {"4  Gbps", 3}};
  static constexpr EditorChoice kEightGig[] = {{"Auto", 2}, {"2  Gbps", 1}, {"4  Gbps", 3}, {"8  Gbps", 4}};
  static constexpr EditorChoice kOrrin[] = {{"Auto", 2}, {"8  Gbps", 4}, {"16 Gbps", 5}};
  static constexpr EditorChoice kSixteenGig[] = {{"Auto", 2}, {"4  Gbps", 3}, {"8  Gbps", 4}, {"16 Gbps", 5}};
  // Taking the table by reference keeps its array type, so sizeof yields the entry count: 3 for
  // kTwoGig, 4 for kFourGig. A plain pointer would give a wrong count.
  auto use = [&f](const auto& entries) {
    f.entries = entries;
    f.count = static_cast<int>(sizeof entries / sizeof entries[0]);
  };
  if (f.read_only) {
    // The order decides when several tests hold: Lumbrel wins over Ostrel, and both win over the
    // ten-gigabit types. The first two are marked as current whatever value was found.
    if (is_lumbrel) {
      f.single = lumbrel_kind == 1 ? EditorChoice{"2  Gbps", 1} : EditorChoice{"Auto", 2};
      f.mark_single = true;
      f.reaction = EditorReaction::kNotice;
    } else if (ostrel) {
      f.single = {"4  Gbps", 3};
      f.mark_single = true;
    } else {
      // Code 5 reads "10 Gbps" here but "16 Gbps" in the writable tables. Types 5, 6 and 7 get the
      // mark when the current value is 5; types 2 and 10 never do.
      f.single = {"10 Gbps", 5};
      f.mark_single = speed != 10 && speed != 2 && current == 5;
    }
  } else if (speed == 0) {
    use(kTwoGig);
  } else if (speed == 1 || speed == 3) {
    if (isZEM4GAdapter(d) > 0)
      use(kTwoGig);
    else
      use(kFourGig);
  } else if (speed == 4) {
    use(kEightGig);
  } else if (speed == 8 && isOrrinMezzHBA(d) > 0) {
    use(kOrrin);
  } else {
    use(kSixteenGig);
  }
  TCLIMenuLogMessage(100, "DataRateMenu: MenuSize is %d\n", (f.read_only ? 1 : f.count) + 2);
  return run_choice_editor(f);
}

int ConnectionOptionsMenu(SDMDevice* d) {
  const int kxc = CoreGetKXCType(d);
  TCLIMenuLogMessage(100, "ConnectionOptionsMenu: Adapter KXC index=%ld\n", static_cast<long>(kxc));
  static constexpr EditorChoice kOptions[] = {{"0-Loop Only", 0},
                                        {"1-Point to Point Only", 1},
                                        {"2-Loop Preferred, Otherwise Point-to-Point", 2},
                                        {"3-Point-to-Point, Otherwise Loop (ZVA22xx HBA only)", 3}};
  EditorForm f{"ConnectionOptionsMenu: ", "Connection Options", "CO"};
  f.newline_on_error = true;
  f.entries = kOptions;
  // Used when nothing is pending. Branches that fix the option replace it with the fixed value, so
  // the record is not consulted there.
  int fallback = HbaParameters.ConnectionOptions;
  if (kxc == 1) {
    // Only type 1 is offered the fourth entry; the other writable types stop after the first
    // three.
    f.count = 4;
  } else if (kxc >= 6 && kxc <= 9) {
    f.read_only = true;
    f.single = kOptions[2];
    fallback = 2;
  } else {
    const bool vantry = isVantryAdapter(d) > 0;
    const bool p2p = isOstrelHBA(d) > 0 || isFCoECNA(d) > 0;
    f.read_only = vantry || p2p;
    // Vantry is tested first, so an adapter that matches both groups is shown as loop only.
    if (vantry) {
      f.single = kOptions[0];
      fallback = 0;
    } else if (p2p) {
      f.single = kOptions[1];
      fallback = 1;
    }
    f.count = 3;
  }
  TCLIMenuLogMessage(100, "ConnectionOptionsMenu: MenuSize=%d\n", (f.read_only ? 1 : f.count) + 2);
  f.current = pending_or_record("CO", fallback);
  // The fixed fallbacks are 2, 0 and 1, all within this range, so with nothing pending the
  // read-only entry is marked as current. Writable menus ignore the flag.
  f.mark_single = f.current >= 0 && f.current <= 2;
  return run_choice_editor(f);
}

int HardLoopIDMenu(SDMDevice*) {
  // The limits appear three times, in the prompt, the low and high numbers and the range message,
  // and have to be changed together. The same holds for the number editors below.
  const NumberEditor f{"HD", HbaParameters.HardLoopId, "Please Enter a Valid Hard Loop ID 0-125", 4, 0, 125,
                     "HardLoop ID must be from 0 to 125.\n", false, nullptr, 0, "HardLoopID:  Valid value of %d\n"};
  return run_number_editor(f, hard_loop_enabled,
                    "Unable to set Hardloop ID. Please turn on Enable Hardloop ID parameter first.\n");
}

int ResetDelayMenu(SDMDevice* d) {
  const NumberEditor f{"RD", HbaParameters.LoopResetDelay, "Enter Reset Delay (seconds) [0-255]", 4, 0, 255,
                     "Loop Reset Delay must be from 0 to 255.\n", lumbrel_port(d), "Loop Reset Delay (seconds)", 0,
                     "Set HBA Params: ResetDelay:  Valid value of %d\n"};
  return run_number_editor(f, nullptr, nullptr);
}

int LoginRetryCountMenu(SDMDevice* d) {
  const NumberEditor f{"LR", HbaParameters.LoginRetryCount, "Enter Login Retry Count [0-255]", 4, 0, 255,
                     "Login Retry Count must be from 0 to 255.\n", lumbrel_port(d), "Login Retry Count", 0,
                     "LoginRetryCount:  Valid value of %d\n"};
  return run_number_editor(f, nullptr, nullptr);
}

int PortDownRetryCountMenu(SDMDevice* d) {
  const NumberEditor f{"PD", HbaParameters.PortDownRetryCount, "Enter Port Down Retry Count [0-255]", 4, 0, 255,
                     "Port Down Retry must be from 0 to 255.\n", lumbrel_port(d), "Port Down Retry Count", 0,
                     "PortDownRetryCount:  Valid value of %d\n"};
  return run_number_editor(f, nullptr, nullptr);
}

int LinkDownTimeoutMenu(SDMDevice* d) {
  const NumberEditor f{"LT", HbaParameters.LinkDownTimeout, "Enter Link Down Timeout [0-240]", 4, 0, 240,
                     "Link Down Time Out must be from 0 to 240.\n", lumbrel_port(d), "Link Down Timeout (seconds)", 0,
                     "LinkDownTimeout:  Valid value of %d\n"};
  return run_number_editor(f, nullptr, nullptr);
}

int ExecutionThrottleMenu(SDMDevice* d) {
  // Without a device there is no adapter type to judge by, so the editor leaves without a prompt.
  if (d == nullptr) return TCFX_RETURN_TO_CURR_MENU;
  const int kxc = CoreGetKXCType(d);
  const bool fixed = (kxc >= 6 && kxc <= 9) || kxc == 17 || kxc == 21 || kxc == 24 || kxc == 25 || kxc == 26;
  // The low limit is 1, so a throttle of 0 is rejected, unlike the other number editors, which
  // accept 0.
  const NumberEditor f{"ET", HbaParameters.ExecutionThrottle, "Enter Execution Throttle [1-65535]", 6, 1, 65535,
                     "Execution Throttle must be from 1 to 65535.\n", fixed, "Execution Throttle",
                     TCFX_RETURN_TO_CURR_MENU, nullptr};
  return run_number_editor(f, nullptr, nullptr);
}

int InterruptDelayTimerMenu(SDMDevice* d) {
  const NumberEditor f{"ID", HbaParameters.InterruptDelayTimer, "Enter Interrupt Delay Timer [0-255]", 4, 0, 255,
                     "Interrupt Delay Timer must be from 0-255.\n", lumbrel_port(d),
                     "Interrupt Delay Timer (100 microseconds)", TCFX_RETURN_TO_CURR_MENU,
                     "InterruptDelayTimer:  Valid value of %d\n"};
  // The operation mode is checked first, so even a read-only port shows the refusal rather than
  // its timer value while the mode is 0.
  return run_number_editor(f, interrupt_mode_set,
                    "Unable to set Interrupt Delay Timer.  Please change the Operation mode parameter first.\n");
}

}  // extern "C"
