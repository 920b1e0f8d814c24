// The switch and QoS inputs of the command line. The switch record holds
// passwords: they are copied into it only, never logged, and the record is
// wiped before it is freed.
#include "cli/switchinputs.h"

#include <strings.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/clparser.h"
#include "cli/cmdwords.h"
#include "cli/request.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/print.h"
#include "core/utils.h"
#include "fabric/switch_address.h"
#include "fabric/topology.h"
#include "fabric/vfabric.h"
#include "xml/xml.h"
#include "zv/secret.h"

namespace zvcli {
namespace {

using cmdwords::is;

constexpr const char* kUnrecognizedValue = "Unrecognized command line option '%s'!";
constexpr const char* kBadAddress = "Invalid IP address!";

// Head of the list that ParsevPortQoSParameters appends to and FreeParsingvPortList releases.
// GetUserQoSvPortList lends out the same pointers, so they dangle once the list is freed.
UservPortQoSParameters* g_ParsingQoSvPortList = nullptr;

void write(char* message, const char* text) {
  bParseErr = 1;
  std::snprintf(message, ZV_STATUS_MSG_SIZE, "%s", text);
}

template <std::size_t N>
void store(char (&field)[N], const char* text) {
  // Cuts silently at N - 1 characters, so a value that must not be shortened has to be
  // length-checked before it comes here.
  std::snprintf(field, N, "%s", text);
}

// Each switch address field; "-newaddr" keeps the old address first.
int address(const char* option, const char* value, char* message) {
  // Set before the value is checked, so a refused address still selects the address help.
  // ProcessHelpArg tests bSwitch and bGetSwitchInfo ahead of bSetSwitchIP, and one left at 1 would
  // bring up its own text instead.
  bSetSwitchIP = 1;
  bGetSwitchInfo = 0;
  bSetSwitchPassword = 0;
  bSwitch = 0;
  const bool newaddr = is(option, "-newaddr");
  if (std::strlen(value) > 256) {
    write(message, newaddr ? "Error: No address supplied!" : kBadAddress);
    return newaddr ? 526 : 529;
  }
  // A refused address must not leave the field empty for the switch to be
  // re-addressed with: it is a parse error like any other.
  // The parser's own answer decides: 17.2.0.0 converts to the integer 529.
  if (validate_ip(value) != 0 || inet_aton1(value, nullptr) != 1) {
    write(message, kBadAddress);
    return 529;
  }
  if (newaddr) {
    // This must come before the next line, which overwrites IPAddress; swapped, both fields would
    // hold the new address and the old one would be lost.
    store(g_sci->PrevIPAddress, g_sci->IPAddress);
    store(g_sci->IPAddress, value);
  } else if (is(option, "-netmask")) {
    store(g_sci->NetMask, value);
  } else {
    store(g_sci->Gateway, value);
  }
  return 0;
}

int qos_fail(int code, const char* format, const char* value = "") {
  parse_error(format, value);
  return code;
}

// Not a pure test: when no type is recorded yet, the call stores this one, so an option claims its
// type even if its value is then refused.
bool qos_type_conflict(int type) {
  return isAnotherQoSTypeAlreadyUsed(type) != 0;
}

// The whole word read as a decimal floating-point number.
bool read_float(const char* w, float* out) {
  if (w == nullptr || w[0] == '\0') return false;
  char* end = nullptr;
  const float v = std::strtof(w, &end);
  // end == w means that no number was read. Anything after the number fails too, so "2.5" is
  // accepted but "2.5Gbps" is refused, and the unit has to be a word of its own.
  if (end == w || *end != '\0') return false;
  *out = v;
  return true;
}

// Exactly the two spellings of a unit.
bool unit_word(const char* w, const char* a, const char* b) {
  return w != nullptr && (std::strcmp(w, a) == 0 || std::strcmp(w, b) == 0);
}

bool zero_or_one(const char* w, std::int16_t* out) {
  if (is(w, "0") || is(w, "1")) {
    *out = static_cast<std::int16_t>(w[0] - '0');
    return true;
  }
  return false;
}

}  // namespace

void free_switch_command_info() {
  if (g_sci == nullptr) return;
  // The wipe has to precede the free, since the memory may not be touched afterwards. The null
  // pointer then makes a second call a no-op and lets ParseSwitchCommonInputs allocate afresh.
  zv::wipe(g_sci, sizeof *g_sci);
  CoreFree(g_sci);
  g_sci = nullptr;
}

}  // namespace zvcli

using namespace zvcli;

extern "C" {

int ParseSwitchCommonInputs(const char* option, const char* value, char* message) {
  if (option == nullptr || option[0] == '\0' || value == nullptr || value[0] == '\0' || message == nullptr) {
    bParseErr = 1;
    return 533;
  }
  // Allocated on the first option and reused for the later ones, so the login, the passwords and
  // the addresses gather in one record. A later refusal does not free it; free_switch_command_info
  // does.
  if (g_sci == nullptr) {
    g_sci = static_cast<SwitchCommandInfo*>(CoreZMalloc(sizeof(SwitchCommandInfo)));
    if (g_sci == nullptr) {
      parse_error("%s", "Unable to allocate memory for return!");
      return 115;
    }
  }
  if (is(option, "-u")) {
    if (!is(value, "admin")) {
      static const char kRejected[] = "Error: Login account rejected (Not admin)!";
      write(message, kRejected);
      if (bXmlOutPut)
        XML_EmitStatusMessage(534, kRejected, 0, 1, 1);
      else
        tcfxPrint(kRejected);
      return 534;
    }
    store(g_sci->UserName, value);
    store(g_sci->PwdUserName, value);
    return 0;
  }
  // A switch keeps passwords of at most 20 characters: a longer one is
  // refused, never cut to one the user did not type.
  if ((is(option, "-p") || is(option, "-newpasswd")) && std::strlen(value) > sizeof g_sci->Password - 1) {
    write(message, "Error: Switch password is longer than 20 characters!");
    bParseErr = 1;
    return 134;
  }
  if (is(option, "-p")) {
    store(g_sci->Password, value);
    store(g_sci->CurrentPassword, value);
    return 0;
  }
  if (is(option, "-newaddr") || is(option, "-netmask") || is(option, "-gateway")) return address(option, value, message);
  if (is(option, "-newpasswd")) {
    bSetSwitchPassword = 1;
    bSetSwitchIP = 0;
    bGetSwitchInfo = 0;
    bSwitch = 0;
    store(g_sci->NewPassword, value);
    return 0;
  }
  bParseErr = 1;
  return 536;
}

int isAnotherQoSTypeAlreadyUsed(int type) {
  // -1 means no type yet. --pri passes 0, --bwper 1 and --bwspd 2: after a --bwspd the recorded
  // type is 2, so a --bwper later on the line gets 1 back and ends as 135, while a second --bwspd
  // passes.
  if (g_QoSUserOptionsType != -1 && g_QoSUserOptionsType != type) return 1;
  g_QoSUserOptionsType = static_cast<std::int16_t>(type);
  return 0;
}

UservPortQoSParameters* CreateNewUservPortQoSParameters(void) {
  auto* e = static_cast<UservPortQoSParameters*>(CoreZMalloc(sizeof(UservPortQoSParameters)));
  if (e == nullptr) return nullptr;
  // -1 marks a setting the user did not give, since 0 is a real value for Lock, Enable and
  // QoSType. SpeedUnit keeps the zero of the allocation, which stands for Gbps.
  e->Lock = e->Enable = e->QoSType = e->BandwidthType = -1;
  return e;
}

UservPortQoSParameters* BuildUservPortQoSParameters(UservPortQoSParameters* entry) {
  if (entry == nullptr) return nullptr;
  // The entry joins at the tail, keeping command-line order, and is released with the list from
  // then on. It must not already be on the list: the walk would stop at its own next and link it
  // to itself.
  entry->next = nullptr;
  UservPortQoSParameters** tail = &g_ParsingQoSvPortList;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = entry;
  return entry;
}

UservPortQoSParameters* GetUserQoSvPortList(void) { return g_ParsingQoSvPortList; }

void FreeParsingvPortList(void) {
  TCLILogMessage(100, "FreeParsingvPortList: Enter...");
  for (UservPortQoSParameters* e = g_ParsingQoSvPortList; e != nullptr;) {
    // Read before the free, because e->next may not be touched afterwards.
    UservPortQoSParameters* next = e->next;
    CoreFree(e);
    e = next;
  }
  g_ParsingQoSvPortList = nullptr;
  TCLILogMessage(100, "FreeParsingvPortList: Exit...");
}

int ParsevPortQoSParameters(int start) {
  TCLILogMessage(100, "ParsevPortQoSParameters: enter... startIndex = %d", start);
  const int n = argumentCount;
  auto w = [n](int i) -> const char* { return i >= 0 && i < n && i < ZV_ARGUMENT_SLOTS ? argumentList[i] : nullptr; };
  if (start < 0 || n < start + 4) return qos_fail(134, "%s", cmdwords::kMissingInput);
  if (!is(w(start), "--vp")) return qos_fail(134, "%s", "Invalid/unsupported value!");
  // end stops at the next --vp or at the end of the words. For "--vp W --lock 1 --vp X" with start
  // 1 it becomes 5, and the option loop reads only words 3 and 4.
  int end = start + 1;
  while (end < n && !is(w(end), "--vp")) ++end;
  if (end - start - 1 < 3) return qos_fail(134, "%s", cmdwords::kMissingInput);
  std::uint8_t wwpn[8] = {};
  if (WWNatoi(w(start + 1), wwpn) != 0) return qos_fail(282, "%s", "Invalid virtual port WWPN!");
  UservPortQoSParameters* e = CreateNewUservPortQoSParameters();
  if (e == nullptr) return qos_fail(115, "%s", "Unable to allocate memory!");
  std::memcpy(e->vPortWWPN, wwpn, sizeof wwpn);
  int rc = 0;
  for (int i = start + 2; i < end && rc == 0; i += 2) {
    const char* option = w(i);
    // A lone option at the group's end has no value.
    const char* value = i + 1 < end ? w(i + 1) : nullptr;
    if (value == nullptr) {
      rc = qos_fail(134, "%s", cmdwords::kMissingInput);
    } else if (is(option, "--pri")) {
      if (qos_type_conflict(0)) {
        rc = qos_fail(135, "%s", "Detected more than one QoS type in the command line!");
      } else if (is(value, "low") || is(value, "medium") || is(value, "high")) {
        e->Value = is(value, "low") ? 1.0f : is(value, "medium") ? 3.0f : 5.0f;
        e->QoSType = 0;
      } else {
        rc = qos_fail(137, kUnrecognizedValue, value);
      }
    } else if (is(option, "--bwspd")) {
      float speed = 0;
      if (qos_type_conflict(2)) {
        rc = qos_fail(135, "%s", "Detected more than one QoS type in the command line!");
      } else if (!read_float(value, &speed)) {
        rc = qos_fail(137, "Invalid bandwidth speed value '%s'!", value);
      } else {
        // Both bandwidth options store QoSType 1 and differ in BandwidthType, 2 for a speed and 1
        // for a percentage; --pri stores QoSType 0.
        e->QoSType = 1;
        e->BandwidthType = 2;
        e->Value = speed;
        TCLILogMessage(100, "ParsevPortQoSParameters: bandwidthSpeed=%f", static_cast<double>(speed));
        const char* unit = i + 2 < end ? w(i + 2) : nullptr;
        if (unit_word(unit, "Gbps", "gbps") || unit_word(unit, "Mbps", "mbps")) {
          e->SpeedUnit = static_cast<std::int16_t>(unit_word(unit, "Mbps", "mbps") ? 1 : 0);
          // Steps over the unit word: with the loop's i += 2, "--bwspd 4 Gbps" takes three words.
          // A word that is no unit is left to be read as the next option.
          ++i;
        }
      }
    } else if (is(option, "--bwper")) {
      const int percent = CheckNumber(value);
      if (qos_type_conflict(1)) {
        rc = qos_fail(135, "%s", "Detected more than one QoS type in the command line!");
      } else if (percent < 0 || percent > 100) {
        rc = qos_fail(137, "Invalid bandwidth percentage value '%s'!", value);
      } else {
        e->QoSType = 1;
        e->BandwidthType = 1;
        e->Value = static_cast<float>(percent);
      }
    } else if (is(option, "--lock")) {
      if (!zero_or_one(value, &e->Lock)) rc = qos_fail(137, kUnrecognizedValue, value);
    } else if (is(option, "--enable")) {
      if (!zero_or_one(value, &e->Enable)) rc = qos_fail(137, kUnrecognizedValue, value);
    } else {
      rc = qos_fail(137, kUnrecognizedValue, option);
    }
  }
  if (rc != 0) {
    // The entry is not on the list yet, so a refusal has to free it here; FreeParsingvPortList
    // would never see it.
    CoreFree(e);
    return rc;
  }
  BuildUservPortQoSParameters(e);
  return 0;
}

int ParseVSANQoSParameters(const char* first, const char* fabric, const char* third, const char* priority) {
  if (fabric == nullptr || fabric[0] == '\0' || priority == nullptr || priority[0] == '\0')
    return qos_fail(134, "%s", "Invalid/unsupported value!");
  if (!is(first, "--vf")) return qos_fail(137, kUnrecognizedValue, first != nullptr ? first : "");
  const int id = CheckNumber(fabric);
  // The two range checks return -1, unlike the positive codes of the other refusals. They come
  // before the allocation, so they have no memory to release.
  if (id < 0 || id > ZV_VF_MAX_ID) return qos_fail(-1, "%s", "Invalid Virtual Fabric number!");
  if (!is(third, "--pri")) return qos_fail(137, kUnrecognizedValue, third != nullptr ? third : "");
  const int level = CheckNumber(priority);
  if (level < 0 || level > ZV_VF_MAX_PRIORITY) return qos_fail(-1, "%s", "Invalid QoS priority value!");
  auto* e = static_cast<UserVSANOption*>(CoreZMalloc(sizeof(UserVSANOption)));
  if (e == nullptr) return qos_fail(115, "%s", "Unable to allocate memory!");
  e->vSANId = id;
  e->QoSPriority = level;
  for (std::int32_t& slot : e->iVPortBoundIdList) slot = -1;
  // The new entry's next is not set here: this walk relies on CoreZMalloc having cleared it.
  UserVSANOption** tail = &g_ParsingVSANList;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = e;
  return 0;
}

}  // extern "C"
