// The persistent binding, selective LUN, boot device and persistent LUN name
// commands of the second pass: -p -m -e -pl.
#include "cli/bindingcmds.h"

#include <cstring>

#include "cli/clparser.h"
#include "cli/cmdwords.h"
#include "cli/engineroutines.h"
#include "cli/families.h"
#include "cli/identifiers.h"
#include "cli/nvramparams.h"
#include "cli/request.h"
#include "cli/secondpass.h"
#include "core/logmessage.h"
#include "core/prefs.h"
#include "core/utils.h"

namespace zvcli {
namespace {

using namespace cmdwords;

// Turns the words of a binding, LUN, boot or device name command into global flags, an operation
// code in g_CmdOperation and parsed entries, which the dispatch code later acts on.
// parse_binding_family picks the parser by the command word. Each parser deals with availability
// and help first, then the adapter in word(1), then the form in word(2). The number of words often
// decides which form is meant. Refused input comes back as a nonzero code.
constexpr const char* kUnrecognized = "Unrecognized command line option!";

// The command itself counts as word(0), so word(3) exists only when n() is at least 4; the count
// checks before each access rest on this.
int n() { return argumentCount; }

// A closed command whose menu entry is missing returns at once.
bool enable_check(const char* entry, int* flag, bool* direct, int* rc) {
  *rc = menu_enable_check(entry, flag, Unset::Closed);
  // A value of 0 or more is the final answer of the menu check, and the caller must return rc. A
  // negative one lets the command go on, first to the help test.
  if (*rc >= 0) {
    *direct = true;
    return true;
  }
  if (help(direct)) {
    *rc = 0;
    return true;
  }
  return false;
}

int binding_group(const char* const* w) { return ParsePBParameters(w[0], w[1], w[2], w[3]); }

int persistent_binding(bool* direct) {
  int rc = 0;
  if (enable_check("ENABLE_TARGET_PERSISTENT_BINDING", &bPersistentBinding, direct, &rc)) return rc;
  if (n() <= 2) return refuse(kMissingInput, 134);
  if (ParseHBAId(word(1)) != 0) return refuse(kNeedOneAdapter, 130);
  const char* form = word(2);
  if (is(form, "info", "view")) {
    bViewPersistentBinding = 1;
    return 0;
  }
  if (is(form, "remove", "unbind")) {
    bRemovePersistentBinding = 1;
    if (n() <= 3) return refuse(kMissingInput, 134);
    // Removal takes either "all" or one target, whose node name is parsed for the dispatch to use.
    // This check must come first, or "all" would be parsed as a name.
    if (is(word(3), "all")) {
      bAllTarget = 1;
      return 0;
    }
    return RetrieveTargetWWNN(word(3));
  }
  if (is(form, "bind")) {
    if (n() <= 3) return refuse(kMissingInput, 134);
    // Automatic binding exists for all targets only; a single target has to be given as an
    // explicit entry.
    if (!is(word(3), "all")) return refuse_word(word(3), 135);
    bAutoSetPersistentBinding = 1;
    return 0;
  }
  // No keyword matched, so the words from word(2) on are read as binding entries.
  bSetPersistentBinding = 1;
  // Explicit entries name one port: with "all" the usage of -p follows.
  if (bAllHBA) {
    bParseErr = 1;
    return 134;
  }
  // Entries are groups of four after the command and adapter: 6 words hold one, 10 hold two, and 8
  // are refused.
  if (n() <= 5 || (n() - 2) % 4 != 0) return refuse(kMissingInput, 134);
  for (int i = 2; i + 4 <= n(); i += 4) {
    const char* const group[] = {word(i), word(i + 1), word(i + 2), word(i + 3)};
    // Stops at the first bad group; the groups before it have already been handed to the parser.
    if (const int r = binding_group(group)) {
      bParseErr = 1;
      return r;
    }
  }
  return 0;
}

int selective_luns(bool* direct) {
  int rc = 0;
  if (enable_check("ENABLE_SELECTIVE_LUNS", &bSelectiveLUN, direct, &rc)) return rc;
  if (n() <= 2) return refuse(kMissingInput, 134);
  if (!bParseErr) {
    // Failure is judged by bParseErr, not by the returned code alone.
    rc = parse_single_adapter(word(1));
    if (bParseErr) return rc;
  }
  const char* form = word(2);
  if (is(form, "info", "view")) {
    bViewSelectiveAllLUN = 1;
    *direct = true;
    return 0;
  }
  const bool select = is(form, "select");
  const bool unselect = is(form, "unselect");
  // From here the word count chooses the form: 4 for a whole adapter, 5 for one target, 6 or more
  // for one LUN or a list.
  if (n() == 4) {
    if (!select && !unselect) return refuse(kMissingInput, 134);
    // "select x" names nothing to change; it is not an error.
    if (is(word(3), "all")) (select ? bSelectiveAllLUN : bUnSelectiveAllLUN) = 1;
    return 0;
  }
  if (n() == 5) {
    if (select)
      bSelectiveTargetLUN = 1;
    else if (unselect)
      bUnSelectiveTargetLUN = 1;
    else
      return refuse(kMissingInput, 134);
    return bParseErr ? rc : ParseTargetWWN(word(3), word(4));
  }
  // Tested before the list form, because six words ending in "info" would also pass as one group
  // of four.
  if (is(word(5), "info", "view")) {
    bViewSelectiveOneLUN = 1;
    return ParseTargetWWNAndLunId(word(2), word(3), word(4));
  }
  bSelectiveLUNByList = 1;
  // Same arithmetic as for bindings: 6 words give (6 - 2) % 4 = 0 and one entry, while 7 leave a
  // remainder of 1.
  if ((n() - 2) % 4 != 0) return refuse(kMissingInput, 134);
  if (bParseErr) return rc;
  for (int i = 2; i + 4 <= n(); i += 4)
    if (ParseSelectiveLUNParameters(word(i), word(i + 1), word(i + 2), word(i + 3)) != 0)
      return refuse(kMissingInput, 134);
  return 0;
}

// A clearing entry of one boot slot: no names, target 0, LUN 0.
int clear_entry(int type, int option) {
  static const unsigned char kZero[8] = {};
  return engine_routines().add_boot_device(kZero, kZero, 0, 0, type, option, 0);
}

int boot_disable() {
  if (n() > 4) return refuse(kUnrecognized, 137);
  // Without a slot the whole boot selection is switched off: the setting "ES" is queued as 0 for
  // operation 41.
  if (n() == 3) {
    g_CmdOperation = 41;
    AddUserNVRAMConfig("ES", 0);
    return 0;
  }
  std::memset(targetWWNodeName, 0, sizeof targetWWNodeName);
  std::memset(targetWWPortName, 0, sizeof targetWWPortName);
  const char* slot = word(3);
  static const char* const kTypes[] = {"prim", "alt1", "alt2", "alt3"};
  // The position in kTypes is the slot number stored in the entry, so "alt2" clears slot 2.
  // Reordering the names would clear the wrong slots.
  for (int type = 0; type < 4; ++type)
    if (is(slot, kTypes[type])) {
      g_CmdOperation = 37;
      return clear_entry(type, 0);
    }
  if (is(slot, "all")) {
    g_CmdOperation = 37;
    // One entry for each of the four slots; the first that cannot be added ends the loop with its
    // code.
    for (int type = 0; type < 4; ++type)
      if (const int rc = clear_entry(type, 0)) return rc;
    return 0;
  }
  if (is(slot, "FabricAssignBootLun", "FB")) {
    g_CmdOperation = 121;
    AddUserNVRAMConfig("FB", 0);
    return 0;
  }
  return refuse_word(slot, 137);
}

int boot_devices(bool* direct) {
  const int v = GetCommandLineOptionStatus("ENABLE_BOOT_DEVICE_SELECTION", ZV_PARSER_CONFIG_ENTRIES);
  // Only a status of 0 closes this command; other values leave it open, which is why enable_check
  // is not used.
  if (v == 0) {
    bBootDeviceSelection = 0;
    bOptionEnable = 0;
    *direct = true;
    return 136;
  }
  bBootDeviceSelection = 1;
  bOptionEnable = 1;
  if (help(direct)) return 0;
  if (n() <= 1) return refuse(kMissingInput, 134);
  if (!bParseErr) {
    if (ParseHBAId(word(1)) != 0) return refuse_word(word(1), 135);
    // Every form names at least one word after the adapter.
    if (n() <= 2) return refuse(kMissingInput, 134);
    // Viewing is the one boot form that accepts all adapters; the dispatch holds to the same rule.
    if (bAllHBA && !is(word(2), "info", "view")) return refuse_word(word(2), 137);
  }
  if (bParseErr) return 134;
  const char* form = word(2);
  if (is(form, "info", "view")) {
    // These operation codes are the contract with boot_device_request: 36 sets, 37 clears, 38
    // boots automatically, 39 views, 40 and 41 switch selection on and off, and 121 carries the
    // "FB" setting.
    g_CmdOperation = 39;
    return n() > 3 ? refuse(kUnrecognized, 137) : 0;
  }
  if (is(form, "enable")) {
    if (n() == 3) {
      g_CmdOperation = 40;
      AddUserNVRAMConfig("ES", 1);
      return 0;
    }
    if (n() == 4 && is(word(3), "FabricAssignBootLun", "FB")) {
      g_CmdOperation = 121;
      AddUserNVRAMConfig("FB", 1);
      return 0;
    }
    return refuse(kUnrecognized, 137);
  }
  if (is(form, "disable")) return boot_disable();
  g_CmdOperation = 36;
  // Six words end with the slot name; the five-word form below has none and uses "prim".
  if (n() == 6) return ParseBootDeviceParameters(word(2), word(3), word(4), word(4), word(5), 1);
  if (n() == 5) {
    // The match is on exact text, so "00" is not taken for this form and goes on as an ordinary
    // boot entry.
    if (std::strcmp(word(2), "0") == 0 && std::strcmp(word(3), "0") == 0 && std::strcmp(word(4), "0") == 0) {
      // Boot from the first target the adapter's boot code finds.
      g_CmdOperation = 38;
      std::memset(targetWWNodeName, 0, sizeof targetWWNodeName);
      std::memset(targetWWPortName, 0, sizeof targetWWPortName);
      // Slot 0 with option 1; clearing a slot uses the same zero names but option 0.
      clear_entry(0, 1);
      *direct = true;
      return 0;
    }
    return ParseBootDeviceParameters(word(2), word(3), word(4), word(4), "prim", 1);
  }
  return refuse(kMissingInput, 134);
}

int udev_groups(int size, int kind) {
  // Groups start at word(3), after the form word. With size 3 and 9 words, i takes the values 3
  // and 6.
  for (int i = 3; i + size <= n(); i += size) {
    if (size == 2)
      TCLILogMessage(100, "argumentList[index] = %s argumentList[index+1]=%s", word(i), word(i + 1));
    // Pairs carry no device name, so a placeholder fills the parameter.
    const char* name = size == 2 ? "####" : word(i + 2);
    if (const int rc = ParseUDevParameters(word(i), word(i + 1), name, kind)) {
      bParseErr = 1;
      return rc;
    }
  }
  return 0;
}

int udev_names(bool* direct) {
  bUdevDeviceName = 1;
  bOptionEnable = 1;
  if (help(direct)) return 0;
  if (n() <= 2) return refuse(kMissingInput, 134);
  if (!bParseErr) {
    const int rc = parse_single_adapter(word(1));
    if (bParseErr) return rc;
  }
  const char* form = word(2);
  if (is(form, "--info")) {
    // Without further words every name is listed (operation 0); with pairs the named ones are
    // (operation 1). Five words hold one pair, and six are refused.
    if (n() == 3) {
      g_CmdOperation = 0;
      return 0;
    }
    if ((n() - 3) % 2 != 0) return refuse(kUnrecognized, 137);
    g_CmdOperation = 1;
    return udev_groups(2, 1);
  }
  const bool set = is(form, "--set");
  if (set || is(form, "--del")) {
    g_CmdOperation = set ? 2 : 3;
    // A set or delete takes whole triples: 6 words hold one, 9 hold two, and 7 or 8 are refused.
    if (n() <= 5 || (n() - 3) % 3 != 0) return refuse(kUnrecognized, 137);
    return udev_groups(3, set ? 2 : 3);
  }
  return refuse_word(form, 137);
}

}  // namespace

// The command word selects the parser and nothing more; the parsers read the remaining words from
// the global argument list.
int parse_binding_family(const CommandWord& command, bool* direct) {
  const char* w = command.word;
  if (is(w, "-p")) return persistent_binding(direct);
  if (is(w, "-m")) return selective_luns(direct);
  if (is(w, "-e")) return boot_devices(direct);
  if (is(w, "-pl")) return udev_names(direct);
  return refuse(kUnrecognized, 137);
}

}  // namespace zvcli
