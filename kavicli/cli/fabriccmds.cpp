// The commands of the second pass that reach beyond one adapter port: -vp
// (virtual ports), -qos (QoS of virtual ports and fabrics), -sw (a switch
// over the network) and -tp (the host's SAN topology).
#include <cstring>

#include "cli/cmdwords.h"
#include "cli/convergedroutines.h"
#include "cli/families.h"
#include "cli/identifiers.h"
#include "cli/request.h"
#include "cli/secondpass.h"
#include "cli/switchinputs.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/prefs.h"
#include "core/utils_adapter.h"
#include "fabric/topology.h"
#include "fabric/vfabric.h"
#include "fabric/vport_options.h"

namespace zvcli {
namespace {

using namespace cmdwords;

constexpr const char* kUnrecognized = "Unrecognized command line option!";
constexpr const char* kBadFabric = "Invalid Virtual Fabric number!";
constexpr const char* kBadHexDigit = "Unable to generate WWPN for virtual port. Invalid hex digit (%s)!";
constexpr int kQoSGroupsMax = 63;

// The count takes in the command word itself: word(0) is the command and word(n() - 1) the last
// word, so n() == 4 means that word(3) is present and nothing follows it.
int n() { return argumentCount; }

// ---------------------------------------------------------------- -vp

int vport_one_word() {
  // Reached from vport_words only with exactly four words, so word(2) and word(3) both exist. The
  // operation code is stored before the last word is parsed and stays set when that parse fails.
  const char* w = word(2);
  int type = -1;
  if (is(w, "list")) {
    g_CmdOperation = 100;
    type = 0;
  } else if (is(w, "create")) {
    g_CmdOperation = 101;
    type = 1;
  } else if (is(w, "delete")) {
    g_CmdOperation = 102;
    type = 2;
  } else {
    return refuse(kMissingInput, 134);
  }
  // The type steers both the parser and the wording of a refusal: 282 quotes the offending word
  // for create but gives a fixed text for list and delete. Other non-zero codes go back to the
  // caller with no text added here.
  const int rc = ParseVportParameters(type, word(3));
  if (rc == 282) {
    if (type == 1)
      parse_error(kBadHexDigit, word(3));
    else
      parse_error("%s", "Invalid virtual port WWPN!");
  } else if (rc == 287 && type == 1) {
    parse_error("The supplied hexadecimal value is currently preserved for physical HBA (%s)!", word(3));
  }
  return rc;
}

// The count tests run from short to long, so each later branch can rely on its words: three words
// lack the operation, four go to vport_one_word, and only five reach bind and unbind. A failed
// adapter parse always ends as 137, whatever code the adapter parser gave.
int vport_words() {
  if (n() <= 2) return refuse(kUnrecognized, 137);
  if (parse_single_adapter(word(1)) != 0) return refuse(kUnrecognized, 137);
  if (n() == 3) return refuse(kMissingInput, 135);
  if (n() > 5) return refuse(kUnrecognized, 135);
  if (n() == 4) return vport_one_word();
  const char* w = word(2);
  int type = 0;
  if (is(w, "bind")) {
    g_CmdOperation = 103;
    type = 4;
  } else if (is(w, "unbind")) {
    g_CmdOperation = 104;
    type = 5;
  } else {
    return refuse(kUnrecognized, 137);
  }
  const int rc = ParseVportParametersEx(type, word(3), word(4));
  if (rc == 282) parse_error(kBadHexDigit, word(3));
  if (rc == -1) parse_error("%s", kBadFabric);
  return rc;
}

// Parsing goes on when the option is disabled, so a malformed command still reports its own code.
// With status 0, a command of three words ends with 135, while a well-formed list ends with 136.
int vport(bool* direct) {
  const int enabled = GetCommandLineOptionStatus("ENABLE_VIRTUAL", ZV_PARSER_CONFIG_ENTRIES);
  bOptionEnable = enabled == 1 ? 1 : 0;
  if (enabled == 0) {
    // Shown only when a later refusal does not replace it.
    set_status("%s", "Option is unsupported with selected HBA!");
  }
  bVirtualPortOption = 1;
  if (help(direct)) return 0;
  const int rc = vport_words();
  // A disabled command that parsed cleanly ends disabled: its words must not
  // turn the refusal into success.
  return bOptionEnable == 0 && rc == 0 ? 136 : rc;
}

// ---------------------------------------------------------------- -qos

int qos_info() {
  // Five words are the command, the adapter, info, the selector and its value; a sixth can only be
  // the view word after a virtual port.
  if (n() != 5 && n() != 6) return refuse(kUnrecognized, 137);
  const char* w = word(3);
  if (is(w, "--vp")) {
    bListQoSVirtualPort = 1;
    const int rc = ParseVportParameters(3, word(4));
    if (rc == 282) {
      parse_error("%s", "Invalid virtual port WWPN!");
      return rc;
    }
    // The view word is read only once the port has parsed. With five words g_QoSViewType keeps the
    // value it had.
    if (rc != 0 || n() != 6) return rc;
    if (is(word(5), "--spd")) {
      g_QoSViewType = 2;
    } else if (is(word(5), "--per")) {
      g_QoSViewType = 1;
    } else {
      return refuse_word(word(5), 137);
    }
    return 0;
  }
  if (is(w, "--vf")) {
    if (n() != 5) return refuse(kUnrecognized, 137);
    bListQoSVirtualFabric = 1;
    const int rc = ParseVSANParameters(3, word(4));
    if (rc == -1) parse_error("%s", kBadFabric);
    return rc;
  }
  return refuse_word(w, 137);
}

int qos_virtual_ports() {
  if (n() <= 5) return refuse(kMissingInput, 134);
  bUpdateQoSVirtualPort = 1;
  TCLILogMessage(100, "Number of argument = %d index=%d", n(), 2);
  // The 64th --vp ends the scan with 0, so the 63 groups before it stand as parsed.
  int groups = 0;
  for (int i = 2; i < n(); ++i) {
    if (!is(word(i), "--vp")) continue;
    // Groups past the limit are not read.
    if (++groups > kQoSGroupsMax) return 0;
    // The parser gets the index of --vp rather than its text, and finds the words of the group
    // from there. A failure in one group drops the whole list, including the groups that parsed
    // before it.
    if (const int rc = ParsevPortQoSParameters(i)) {
      bParseErr = 1;
      FreeParsingvPortList();
      return rc;
    }
  }
  return 0;
}

int qos_virtual_fabrics() {
  // After the command and the adapter come groups of four words: 6 words make one group and 10
  // make two, while 8 leave a remainder of 2 and are refused before any group is parsed.
  if (n() <= 5 || (n() - 2) % 4 != 0) return refuse(kMissingInput, 134);
  bUpdateQoSVirtualFabric = 1;
  TCLILogMessage(100, "Number of argument = %d index=%d", n(), 2);
  for (int i = 2; i + 3 < n(); i += 4) {
    if (const int rc = ParseVSANQoSParameters(word(i), word(i + 1), word(i + 2), word(i + 3))) {
      bParseErr = 1;
      return rc;
    }
  }
  return 0;
}

// The preference gate comes before help, so a disabled command answers 136 even when help is asked
// for.
int qos(bool* direct) {
  bQoS = 1;
  if (preference_enable_check("node.hba.virtual.qos.enable") == 0) {
    *direct = true;
    return 136;
  }
  if (help(direct)) return 0;
  if (n() <= 2) return refuse(kMissingInput, 134);
  if (const int rc = parse_single_adapter(word(1))) return rc;
  const char* w = word(2);
  if (is(w, "info")) return qos_info();
  if (is(w, "--vp")) return qos_virtual_ports();
  if (is(w, "--vf")) return qos_virtual_fabrics();
  return refuse_word(w, 137);
}

// ---------------------------------------------------------------- -sw

// The switch address word: at most 255 characters and a dotted IPv4 form.
bool good_address(const char* w) {
  if (w == nullptr || w[0] == '\0' || std::strlen(w) > 255) return false;
  return converged_routines().switch_address_ok(w) != 0;
}

// strncpy writes no terminator when the text fills its limit, so the last byte is set by hand.
// Longer text is cut to size - 1 characters; size must be at least 1, or the subtraction wraps.
void copy_text(char* out, std::size_t size, const char* text) {
  std::strncpy(out, text, size - 1);
  out[size - 1] = '\0';
}

int switch_command(bool* direct) {
  const int enabled = GetCommandLineOptionStatus("ENABLE_SWITCH", ZV_PARSER_CONFIG_ENTRIES);
  bSwitch = enabled == 1 ? 1 : 0;
  if (enabled != 0 && enabled != 1) {
    bOptionEnable = 0;
    *direct = true;
    return 137;
  }
  if (help(direct)) return 0;
  // The words are the command, the address and then name and value pairs, so the total must be
  // even: 5 words leave a remainder of 1 and are refused here.
  if (n() <= 1 || (n() - 2) % 2 != 0) {
    bGetSwitchInfo = 1;
    bSwitch = 0;
    return refuse(kMissingInput, 134);
  }
  // A record left by an earlier command line is wiped first.
  free_switch_command_info();
  // The record stays in g_sci when a later check refuses the command; the next call that gets this
  // far releases it.
  g_sci = static_cast<SwitchCommandInfo*>(CoreZMalloc(sizeof(SwitchCommandInfo)));
  if (g_sci == nullptr) return refuse("Unable to allocate memory for return!", 115);
  const char* address = word(1);
  if (!good_address(address)) return refuse("Invalid IP address!", 529);
  copy_text(g_sci->IPAddress, sizeof g_sci->IPAddress, address);
  copy_text(g_SwitchAddress, sizeof g_SwitchAddress, address);
  bGetSwitchInfo = 1;
  bOptionEnable = 1;
  if (n() == 2) {
    // The login comes from the root-only switch-login setting; the command
    // line carries no password of its own.
    CoreGetSwitchLogin(g_sci->UserName, sizeof g_sci->UserName, g_sci->Password, sizeof g_sci->Password);
    return 0;
  }
  // Four words pass the parity test above but hold a single pair; at least two pairs are needed.
  if (n() < 6) return refuse(kMissingInput, 134);
  for (int i = 2; i + 1 < n(); i += 2) {
    if (const int rc = ParseSwitchCommonInputs(word(i), word(i + 1), g_statusMsg)) {
      bParseErr = 1;
      return rc;
    }
  }
  // Twelve words are the command, the address and five pairs. The test follows the loop, so it
  // sees the flag as it stands after every pair is parsed.
  if (bSetSwitchIP && n() != 12) return refuse(kMissingInput, 134);
  return 0;
}

// ---------------------------------------------------------------- -tp

int topology(bool* direct) {
  // Scanning off closes the command as a gate does: its code, no usage.
  if (preference_enable_check("node.agent.fabric.scanning.enable") == 0) {
    *direct = true;
    return refuse_disabled("Topology support is currently disabled!");
  }
  bGetTopology = 1;
  if (n() > 2) return refuse(kUnrecognized, 137);
  return 0;
}

}  // namespace

// Any word other than the first three falls through to topology, so the caller must pass only this
// family's commands. The gates here only ever set *direct to true; the caller has to initialise
// it.
int parse_fabric_family(const CommandWord& command, bool* direct) {
  const char* w = command.word;
  if (is(w, "-vp")) return vport(direct);
  if (is(w, "-qos")) return qos(direct);
  if (is(w, "-sw")) return switch_command(direct);
  return topology(direct);
}

}  // namespace zvcli
