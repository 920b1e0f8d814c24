// The identifier parsers and the list builders of the command line.
#include "cli/identifiers.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "cli/clparser.h"
#include "cli/engineroutines.h"
#include "cli/request.h"
#include "core/logmessage.h"
#include "core/print.h"
#include "core/utils.h"
#include "xml/xml.h"

namespace zvcli {
namespace {

// Turns command words into the global state of the request, or hands a complete entry to a list of
// the engine routines. The Retrieve functions decode into a local buffer, and only a good word is
// copied to its global and raises a search flag, which dispatch later uses to choose a lookup. The
// Parse functions choose a form by word length, or check several words in turn and stop at the
// first refusal. In both groups 0 means taken and any other value is the refusal code. No flag is
// cleared here, so a flag raised by one call still stands for the next.
constexpr const char* kBadWWPN = "Invalid World Wide Port Name!";
constexpr const char* kBadWWNN = "Invalid World Wide Node Name!";
constexpr const char* kBadPortId = "Invalid Port ID!";
constexpr const char* kBadLun = "Invalid LUN ID!";
constexpr const char* kBadNumber = "Invalid number!";
constexpr const char* kTargetRange = "Target ID value must be 0-254!";
constexpr const char* kNoUpdate = "Unable to update new configuration!";

bool empty(const char* word) { return word == nullptr || word[0] == '\0'; }

std::size_t length(const char* word) { return word == nullptr ? 0 : std::strlen(word); }

// An empty word is refused first, because the loop alone would accept it. Signs and blanks are no
// digits, so "-1" and "+1" fail too, which leaves -1 free as the failure value of bounded_number.
bool all_digits(const char* word) {
  if (empty(word)) return false;
  // The cast matters: isdigit is undefined for a negative char, which a byte above 127 can be.
  for (const char* p = word; *p != '\0'; ++p)
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
  return true;
}

// A decimal number no larger than max; -1 for anything else (a word too long
// for the number type reads as out of range, never as a wrapped value).
long bounded_number(const char* word, long max) {
  if (!all_digits(word)) return -1;
  long v = 0;
  for (const char* p = word; *p != '\0'; ++p) {
    v = v * 10 + (*p - '0');
    // Stopping at the first excess keeps v from overflowing however long the word is. With max
    // 128, "1280" runs 1, 12, 128, 1280 and returns 129, so callers test for v > max as well as v
    // < 0. Leading zeros are harmless: "007" gives 7.
    if (v > max) return max + 1;
  }
  return v;
}

// A LUN number that fits the 16-bit LUN id; -1 otherwise.
int lun_number(const char* word) {
  const long v = bounded_number(word, 0x7FFF);
  // 32767 is the highest LUN taken; "32768" comes back as max + 1 and is folded into the same -1
  // as a word that is no number.
  return v > 0x7FFF ? -1 : static_cast<int>(v);
}

// A target id of a binding or device-name entry: 0 and *id, or 111 with the
// status text; mark_number marks a word that is no number as a parse error
// (a number out of range is left to the caller).
int target_id(const char* word, int* id, bool mark_number) {
  // The sign of v tells the two refusals apart: "x" gives -1 and the number text, while "300"
  // gives 256 and the range text without touching bParseErr. *id is written only on success.
  const long v = bounded_number(word, 255);
  if (v < 0 || v > 255) {
    set_status("%s", v < 0 ? kBadNumber : kTargetRange);
    if (v < 0 && mark_number) bParseErr = 1;
    return 111;
  }
  *id = static_cast<int>(v);
  return 0;
}

// The table must end in nullptr, the only thing that stops the loop. Callers check word for null
// before they come here.
bool is_any(const char* word, const char* const* words) {
  for (; *words != nullptr; ++words)
    if (striscmp(word, *words) == 0) return true;
  return false;
}

}  // namespace

int parse_single_adapter(const char* word) {
  const std::size_t n = length(word);
  // A port name is 16 characters as bare hex digits, or 23 as eight pairs with seven separators.
  // Length alone decides, so a 16-digit decimal word is read as a port name too.
  if (n == 16 || n == 23) return RetrieveAdapterWWN(word);
  if (word != nullptr && striscmp(word, "all") == 0) {
    parse_error("Please specify the HBA instance or WWPN number!");
    return 130;
  }
  // A null or empty word also ends up here and is refused as no number.
  return RetrieveAdapterNumber(word);
}

}  // namespace zvcli

using zvcli::parse_error;
using zvcli::set_status;

extern "C" {

int ParseHBAId(const char* word) {
  if (zvcli::empty(word)) {
    bParseErr = 1;
    return 134;
  }
  if (striscmp(word, "all") == 0) {
    bAllHBA = 1;
    return 0;
  }
  const std::size_t n = std::strlen(word);
  if (n == 16 || n == 23) return RetrieveAdapterWWN(word);
  return RetrieveAdapterNumber(word);
}

int RetrieveAdapterWWN(const char* word) {
  // Zeroed so that the refusal below has defined bytes to print even when word is null and nothing
  // was decoded.
  std::uint8_t wwn[8] = {};
  if (word == nullptr || WWNatoi(word, wwn) != 0) {
    parse_error("Unable to find the specified HBA (WWPN %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X)!", wwn[0], wwn[1],
                wwn[2], wwn[3], wwn[4], wwn[5], wwn[6], wwn[7]);
    return 130;
  }
  std::memcpy(deviceWWPortName, wwn, sizeof wwn);
  bSearchByDevWWPN = 1;
  return 0;
}

int RetrieveAdapterNumber(const char* word) {
  // Three outcomes: -1 for no number, 129 for anything above 128, else the instance itself. The
  // first two get different texts but the same code 130.
  const long v = zvcli::bounded_number(word, zvcli::kMaxInstance);
  if (v < 0) {
    parse_error("Invalid HBA number!");
    return 130;
  }
  if (v > zvcli::kMaxInstance) {
    parse_error("HBA instance number must be from 0 to %d!", zvcli::kMaxInstance);
    return 130;
  }
  deviceNumber = static_cast<std::int32_t>(v);
  bSearchByDevNumber = 1;
  return 0;
}

int RetrieveTargetWWPN(const char* word) {
  std::uint8_t wwn[8] = {};
  if (word == nullptr || WWNatoi(word, wwn) != 0) {
    // This refusal is printed at once, as XML or plain text, and sets bParseErr directly instead
    // of going through parse_error. ParseTargetWWN and ParseTargetWWNAndLunId therefore set the
    // status text themselves when it fails.
    bParseErr = 1;
    if (bXmlOutPut)
      XML_EmitStatusMessage(1, zvcli::kBadWWPN, 0, 1, 1);
    else
      tcfxPrint(zvcli::kBadWWPN);
    return 130;
  }
  std::memcpy(targetWWPortName, wwn, sizeof wwn);
  bSearchByTargetWWPN = 1;
  return 0;
}

int RetrieveTargetWWNN(const char* word) {
  std::uint8_t wwn[8] = {};
  if (word == nullptr || WWNatoi(word, wwn) != 0) {
    parse_error("%s", zvcli::kBadWWPN);
    return 130;
  }
  std::memcpy(targetWWNodeName, wwn, sizeof wwn);
  bSearchByTargetWWNN = 1;
  return 0;
}

int RetrieveTargetPortId(const char* word) {
  std::uint8_t id[3] = {};
  // A port id is three bytes, decoded into a local buffer so that a refused word leaves
  // targetPortID as it was.
  if (word == nullptr || PortIDatoi(word, id) != 0) {
    parse_error("%s", zvcli::kBadPortId);
    return 131;
  }
  std::memcpy(targetPortID, id, sizeof id);
  bSearchByTargetPortID = 1;
  return 0;
}

int ParseTargetId(const char* word) {
  const std::size_t n = zvcli::length(word);
  if (n == 0) {
    bAllTarget = 1;
    return 0;
  }
  if (n == 16 || n == 23) return RetrieveTargetWWPN(word);
  // Three bytes are 6 hex digits, or 8 characters with two separators. These lengths cannot clash
  // with the 16 and 23 of a port name; any other length is refused without decoding.
  if (n == 6 || n == 8) return RetrieveTargetPortId(word);
  parse_error("%s", zvcli::kBadPortId);
  return 131;
}

int ParseLunId(const char* word) {
  if (zvcli::empty(word)) {
    bAllLun = 1;
    return 0;
  }
  const int lun = zvcli::lun_number(word);
  if (lun < 0) {
    parse_error("%s", zvcli::kBadLun);
    return 133;
  }
  // The narrowing loses nothing, since lun_number returns at most 32767.
  lunID = static_cast<std::int16_t>(lun);
  return 0;
}

int ParseTargetWWN(const char* node, const char* port) {
  if (RetrieveTargetWWNN(node) != 0) {
    // RetrieveTargetWWNN reports a bad node name with the port name text, so the node name text is
    // set after it.
    set_status("%s", zvcli::kBadWWNN);
    return 132;
  }
  if (RetrieveTargetWWPN(port) != 0) {
    set_status("%s", zvcli::kBadWWPN);
    return 132;
  }
  return 0;
}

int ParseTargetWWNAndLunId(const char* node, const char* port, const char* lun) {
  // The node name comes first and the port name is not looked at if it fails. If the port name
  // fails, the node name and its search flag are already set and stay so.
  if (RetrieveTargetWWNN(node) != 0 || RetrieveTargetWWPN(port) != 0) {
    set_status("%s", zvcli::kBadWWPN);
    return 132;
  }
  const int v = zvcli::lun_number(lun);
  if (v < 0) {
    parse_error("%s", zvcli::kBadLun);
    return 133;
  }
  lunID = static_cast<std::int16_t>(v);
  return 0;
}

int ParsePBParameters(const char* node, const char* port, const char* portId, const char* targetId) {
  using namespace zvcli;
  if (empty(node) || empty(port) || empty(portId) || empty(targetId)) {
    parse_error("%s", kBadWWPN);
    return 130;
  }
  // Unlike the Retrieve functions, this decodes straight into the globals and raises no search
  // flag. A refusal at a later word leaves the names decoded before it in place.
  if (WWNatoi(node, targetWWNodeName) != 0) {
    parse_error("%s", kBadWWNN);
    return 130;
  }
  if (WWNatoi(port, targetWWPortName) != 0) {
    parse_error("%s", kBadWWPN);
    return 130;
  }
  if (PortIDatoi(portId, targetPortID) != 0) {
    bParseErr = 1;
    return 131;
  }
  int id = 0;
  // Passing true makes a word that is no number set bParseErr, while an out-of-range number only
  // sets the status text. Either way 111 is returned and nothing is added.
  if (const int rc = target_id(targetId, &id, true)) return rc;
  TCLILogMessage(100, "ParsePBParameters: target ID %d", id);
  const int added = engine_routines().add_target_item(targetWWNodeName, targetWWPortName, targetPortID, id, 0);
  // 110 is the list's answer for a target id already in use and gets its own text; other failures
  // share the general one.
  if (added == 110) {
    parse_error("Error: Dupplicate target ID!");
    return 110;
  }
  // An entry the list could not take would otherwise be dropped unsaid.
  if (added != 0) {
    parse_error("%s", kNoUpdate);
    return added;
  }
  return 0;
}

int ParseSelectiveLUNParameters(const char* node, const char* port, const char* lun, const char* state) {
  using namespace zvcli;
  if (RetrieveTargetWWNN(node) != 0) return 132;
  if (RetrieveTargetWWPN(port) != 0) return 132;
  const int v = lun_number(lun);
  if (v < 0) {
    parse_error("%s", kBadLun);
    return 133;
  }
  lunID = static_cast<std::int16_t>(v);
  static const char* const kOff[] = {"0", "unselect", "disable", nullptr};
  static const char* const kOn[] = {"1", "select", "enable", nullptr};
  int selected = 0;
  // The state must match one of the two tables: "enable" gives 1, "unselect" gives 0, and a null
  // state or a word such as "2" ends with 135 before anything is queued.
  if (state != nullptr && is_any(state, kOn))
    selected = 1;
  else if (state == nullptr || !is_any(state, kOff)) {
    parse_error("Invalid option - 0 for disable, 1 for enable!");
    return 135;
  }
  const int rc = engine_routines().add_lun_item(targetWWNodeName, targetWWPortName, v, selected, 0);
  if (rc != 0) parse_error("%s", kNoUpdate);
  return rc;
}

int ParseBootDeviceParameters(const char* node, const char* port, const char* target, const char* lun,
                              const char* type, int option) {
  using namespace zvcli;
  TCLILogMessage(100, "ParseBootDeviceParameters: enter...");
  if (empty(node) || empty(port) || empty(target) || empty(lun)) {
    parse_error("%s", kBadWWPN);
    return 132;
  }
  if (WWNatoi(node, targetWWNodeName) != 0) {
    parse_error("%s", kBadWWNN);
    return 130;
  }
  if (WWNatoi(port, targetWWPortName) != 0) {
    parse_error("%s", kBadWWPN);
    return 130;
  }
  // The target is limited to 32767 because it is passed on as a short.
  const long t = bounded_number(target, 0x7FFF);
  if (t < 0 || t > 0x7FFF) {
    parse_error("%s", kBadNumber);
    return 111;
  }
  const int v = lun_number(lun);
  if (v < 0) {
    parse_error("%s", kBadLun);
    return 133;
  }
  lunID = static_cast<std::int16_t>(v);
  static const char* const kTypes[] = {"prim", "alt1", "alt2", "alt3"};
  int kind = -1;
  // The position in kTypes is the boot device kind: no type means 0, the same as "prim", and
  // "alt2" gives 2. A word not in the table leaves -1 and is refused below with 95.
  if (empty(type))
    kind = 0;
  else
    for (int i = 0; i < 4; ++i)
      if (striscmp(type, kTypes[i]) == 0) kind = i;
  if (kind < 0) {
    parse_error("Maximum number of boot devices can be configured is %lu!", 4UL);
    return 95;
  }
  TCLILogMessage(100, "ParseBootDeviceParameters: Settings boot type=%d", kind);
  const int rc = engine_routines().add_boot_device(targetWWNodeName, targetWWPortName, static_cast<short>(t),
                                                   lunID, kind, option, 0);
  if (rc != 0) parse_error("%s", kNoUpdate);
  return rc;
}

int ParseTargetBeaconParameters(const char* port, const char* state, int count, int index, char* message,
                                int size) {
  using namespace zvcli;
  // Refusals of the port word are written to the caller's buffer instead of the status text, so a
  // buffer that cannot hold even a terminator is refused before anything else.
  if (message == nullptr || size <= 0) {
    bParseErr = 1;
    return 132;
  }
  if (empty(port)) {
    std::snprintf(message, static_cast<std::size_t>(size), "%s", kBadWWPN);
    bParseErr = 1;
    return 132;
  }
  if (index >= count - 1) return 132;
  std::uint8_t wwpn[8] = {};
  if (WWNatoi(port, wwpn) != 0) {
    std::snprintf(message, static_cast<std::size_t>(size), "%s", kBadWWPN);
    bParseErr = 1;
    return 130;
  }
  const EngineRoutines& r = engine_routines();
  // A port already in the list counts as success and is not added again, so the state given with
  // its first mention stands.
  if (r.find_beacon_target(nullptr, wwpn) != nullptr) return 0;
  return r.add_beacon_target(nullptr, wwpn, state, index, 0);
}

int AddTargetToTargetCmdList(const char* port, const char* speed, int count, int index) {
  using namespace zvcli;
  TCLILogMessage(100, "AddTargetToTargetCmdList: enter...");
  if (empty(port)) {
    parse_error("%s", kBadWWPN);
    return 132;
  }
  // index counts from 0, so with a count of 2 the indexes 0 and 1 pass and 2 is refused, without a
  // text.
  if (index > count - 1) return 132;
  std::uint8_t wwpn[8] = {};
  if (WWNatoi(port, wwpn) != 0) {
    parse_error("%s", kBadWWPN);
    return 130;
  }
  TCLILogMessage(100, "AddTargetToTargetCmdList: Set Link Speed Mode");
  static const char* const kSpeeds[] = {"1", "2", "3", "4", "8", "10", "16", "32", nullptr};
  // The speed is checked before the list is searched, so a bad speed is refused even for a port
  // that is already listed.
  if (speed == nullptr || !is_any(speed, kSpeeds)) {
    parse_error("Unrecognized command line option '%s'!", speed != nullptr ? speed : "");
    return 119;
  }
  const EngineRoutines& r = engine_routines();
  if (r.find_beacon_target(nullptr, wwpn) != nullptr) return 0;
  TCLILogMessage(100, "AddTargetToTargetCmdList: target %s", port);
  return r.add_beacon_target(nullptr, wwpn, speed, index, 0);
}

int ValidateUdevLUNNames(const char* name, int limit) {
  if (zvcli::empty(name)) return -1;
  const std::size_t n = std::strlen(name);
  // The negative limit is ruled out first, since the cast would turn it into a huge one. With the
  // limit 79 used below, 79 characters pass and 80 give -2.
  if (limit < 0 || n > static_cast<std::size_t>(limit)) return -2;
  if (name[0] == '/') return -4;
  for (const char* p = name; *p != '\0'; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    // A "/" at the start has already returned -4; further on it gives -6, as does the hyphen in
    // "disk-1".
    if (!std::isalnum(c) && c != '_' && c != '@' && c != '#' && c != '%') return -6;
  }
  return 0;
}

int ParseUDevParameters(const char* target, const char* lun, const char* name, int kind) {
  using namespace zvcli;
  TCLILogMessage(100, "ParseUDevParameters: iOption=%d", kind);
  if (empty(target) || empty(lun)) {
    set_status("Invalid/unsupported value!");
    return 134;
  }
  int id = 0;
  // With false, a word that is no number sets only the status text and the code 111; bParseErr
  // stays as it was.
  if (const int rc = target_id(target, &id, false)) return rc;
  const int v = lun_number(lun);
  if (v < 0) {
    set_status("%s", kBadLun);
    return 133;
  }
  // Only kinds 2 and 3 have their name checked. For other kinds it may be null, which is passed to
  // the engine as an empty string.
  if (kind == 2 || kind == 3) {
    switch (ValidateUdevLUNNames(name, kUdevNameMax)) {
      case 0:
        break;
      case -1:
        parse_error("The LUN name cannot be empty!\n");
        return 344;
      case -2:
        parse_error("The LUN name can not exceed %d characters!\n", kUdevNameMax);
        return 344;
      case -3:
        parse_error("Error allocating memory!");
        return 344;
      default:
        parse_error(
            "The LUN name must consist of the alphabetic characters [a-z] and [A-Z], the numeric characters [0-9] "
            "and special characters. Special characters must conform to existing platform udev rules. It must also "
            "be non-empty and no more than %d characters long!",
            kUdevNameMax);
        return 344;
    }
  }
  TCLILogMessage(100, "ParseUDevParameters: target %d LUN %d", id, v);
  if (engine_routines().create_udev_item(static_cast<short>(id), static_cast<short>(v), name != nullptr ? name : "") !=
      0)
    return 135;
  // UdevName changes only once the entry exists. snprintf bounds the copy because a name of
  // another kind has had no length check.
  std::memset(UdevName, 0, sizeof UdevName);
  if (name != nullptr) std::snprintf(UdevName, sizeof UdevName, "%s", name);
  return 0;
}

}  // extern "C"
