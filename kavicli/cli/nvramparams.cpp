// The word-pair parsers of the HBA parameter, driver setting and NOVRAM
// programming commands.
#include "cli/nvramparams.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "cli/clparser.h"
#include "cli/cmdwords.h"
#include "cli/engineroutines.h"
#include "cli/request.h"
#include "core/logmessage.h"
#include "core/utils.h"
#include "fcmodel/engine/drivertests.h"

namespace zvcli {
namespace {

using namespace cmdwords;

// What one row of User_NVRam_Entry accepts: a range, or a list of values
// when count is non-zero. A row without a refusal text is one the driver
// keeps to itself.
struct ParamRule {
  unsigned min;
  unsigned max;
  unsigned list[8];
  int count;
  bool on_off;  // "Enable"/"Disable" are taken as 1/0
  const char* refusal;
};

// In the order of User_NVRam_Entry. Some refusal texts name a narrower range
// than the rule takes; the texts are what users have always seen.
constexpr ParamRule kRules[ZV_USER_NVRAM_ENTRIES] = {
    {0, 6, {}, 0, false, "Data Rate value must be from 0-5!"},
    {0, 3, {}, 0, false, "Connection option value must be 0-3 for 1Gb HBA or 0-2 for other HBAs!"},
    {0, 1, {}, 0, true, "Enable FC Tape Support value must be 0 or 1!"},
    {0, 0, {0, 8, 16, 32, 64, 128, 256}, 7, false, "Maximum LUNs Per Target value must be 0,8,16,32,64,128 or 256!"},
    {0, 1, {}, 0, true, "Enable HardLoop ID value must be 0 or 1!"},
    {0, 125, {}, 0, false, "HardLoop ID value must be 0-125!"},
    {0, 0, {512, 1024, 2048}, 3, false, "Frame Size value must be 512, 1024 or 2048!"},
    {0, 1, {}, 0, true, "Enable Lip Full Login value must be 0 or 1!"},
    {0, 1, {}, 0, true, "Enable Lip Reset value must be 0 or 1!"},
    {0, 1, {}, 0, true, "Enable Target Reset value must be 0 or 1!"},
    {0, 1, {}, 0, true, "Enable Extended Error Logging value must be 0 or 1!"},
    {0, 255, {}, 0, false, "Loop Reset Delay value must be 0-255!"},
    {0, 255, {}, 0, false, "Login Retry Count value must be 0-255!"},
    {0, 240, {}, 0, false, "Link Down Time Out value must be 0-240!"},
    {0, 0, {}, 0, true, nullptr},  // LinkDownError: refused by name
    {0, 255, {}, 0, false, "Port Down Retry value must be 0-255!"},
    // A throttle of 0 admits no command: 1-65535, as the menu and the help say.
    {1, 65535, {}, 0, false, "Execution Throttle value must be 1-65535!"},
    {0, 0, {}, 0, true, nullptr},  // FastErrorReporting: refused by name
    {0, 0, {0, 5, 6}, 3, false, "Operation Mode value must be 0,5 or 6!"},
    {0, 255, {}, 0, false, "Interrupt Delay Timer value must be 0-255!"},
    {0, 1, {}, 0, true, "Enable BIOS value must be 0 or 1!"},
    {0, 1, {}, 0, true, "Enable Receive Out Of Order Frame value must be 0 or 1!"},
    {0, 1, {}, 0, true, "Descending LoopID Search value must be 0 or 1!"},
    {0, 1, {}, 0, true, "Enable LR value must be 0 or 1!"},
    {0, 1, {}, 0, true, "EnableSelectableBoot value must be 0 or 1!"},
    {0, 1, {}, 0, true, "EnableFabricAssignWWN value must be 0 or 1!"},
    {0, 1, {}, 0, true, "EnableFabricAssignBootLun value must be 0 or 1!"},
    {0, 1, {}, 0, false, "EnableDPort value must be 0 or 1!"},
    {0, 1, {}, 0, false, "EnableDistanceSupport value must be greater than or equal to 1!"},
    {0, 1, {}, 0, false, "EnableMinSpeed value must be 0 or 1!"},
};

constexpr const char* kInvalidPair = "Invalid command option (%s=%s)!";

bool empty(const char* w) { return w == nullptr || w[0] == '\0'; }

bool named(const UserParamEntry& e, const char* word) { return is(word, e.Name) || is(word, e.Alias); }

bool digits_only(const char* w) {
  if (empty(w)) return false;
  for (const char* p = w; *p != '\0'; ++p)
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
  return true;
}

// A digits-only word as an unsigned 32-bit value; larger numbers read as the
// largest value, which every rule refuses.
unsigned number(const char* w) {
  errno = 0;
  const unsigned long long v = std::strtoull(w, nullptr, 10);
  return errno != 0 || v > UINT_MAX ? UINT_MAX : static_cast<unsigned>(v);
}

// "Enable" and "Disable" (any case) as "1" and "0", in place.
void on_off_word(char* value) {
  if (is(value, "Enable"))
    std::strcpy(value, "1");
  else if (is(value, "Disable"))
    std::strcpy(value, "0");
}

}  // namespace
}  // namespace zvcli

using zvcli::parse_error;

extern "C" {

void InitializeParamTable(void) {
  for (UserParamEntry& e : User_NVRam_Entry) e.Value = kUserParamNotGiven;
}

void AddUserNVRAMConfig(const char* name, int value) {
  if (name == nullptr) return;
  for (UserParamEntry& e : User_NVRam_Entry) {
    if (!zvcli::named(e, name)) continue;
    TCLILogMessage(100, "AddUserNVRAMConfig: Added %s=%d", name, value);
    e.Value = value;
  }
}

int RetrieveValueFromUserNVRAMConfig(const char* name) {
  if (name == nullptr) return kUserParamNotGiven;
  for (const UserParamEntry& e : User_NVRam_Entry)
    if (zvcli::named(e, name)) return e.Value;
  return kUserParamNotGiven;
}

int ValidateParamName(const char* word) {
  if (word == nullptr) return -1;
  const char* unsupported = "Parameter '%s' is not supported (Driver/OS limitation)!";
  if (zvcli::is(word, "FastErrorReporting") || zvcli::is(word, "FE")) {
    zvcli::set_status(unsupported, "Fast Error Reporting");
    return -1;
  }
  if (zvcli::is(word, "LinkDownError") || zvcli::is(word, "LD")) {
    zvcli::set_status(unsupported, "Link Down Error");
    return -1;
  }
  for (int i = 0; i < ZV_USER_NVRAM_ENTRIES; ++i)
    if (zvcli::named(User_NVRam_Entry[i], word)) return i;
  zvcli::set_status("Invalid option '%s'!", word);
  return -1;
}

int ValidateParamValue(int index, unsigned int value) {
  if (index < 0 || index >= ZV_USER_NVRAM_ENTRIES || zvcli::kRules[index].refusal == nullptr) {
    zvcli::set_status("Invalid HBA parameter name/value!");
    return -1;
  }
  const zvcli::ParamRule& rule = zvcli::kRules[index];
  bool ok = false;
  if (rule.count == 0) {
    ok = value >= rule.min && value <= rule.max;
  } else {
    for (int i = 0; i < rule.count && !ok; ++i) ok = value == rule.list[i];
  }
  if (ok) return 0;
  zvcli::set_status("%s", rule.refusal);
  return -1;
}

int ParseNVRAMParameter(const char* name, char* value) {
  if (zvcli::empty(name) || zvcli::empty(value)) {
    bParseErr = 1;
    return -1;
  }
  const int index = ValidateParamName(name);
  TCLILogMessage(100, "ParseNVRAMParameter: param=%s value=%s paramIndex=%d", name, value, index);
  if (index < 0) {
    bParseErr = 1;
    return -1;
  }
  if (zvcli::kRules[index].on_off) zvcli::on_off_word(value);
  // A value that is no number is refused with the row's own reason, as one
  // out of its range is.
  if (!zvcli::digits_only(value)) {
    ValidateParamValue(index, UINT_MAX);
    bParseErr = 1;
    return -1;
  }
  if (ValidateParamValue(index, zvcli::number(value)) != 0) {
    bParseErr = 1;
    return -1;
  }
  return 0;
}

int ParseFeatureParameter(const char* name, char* value) {
  if (zvcli::empty(name) || zvcli::empty(value)) {
    bParseErr = 1;
    return -1;
  }
  const zvcli::EngineRoutines& r = zvcli::engine_routines();
  const int index = r.validate_feature_name(name);
  TCLILogMessage(100, "ParseFeatureParameter: paramIndex=%d value=%s", index, value);
  if (index < 0) {
    parse_error(zvcli::kInvalidPair, name, value);
    return -1;
  }
  zvcli::on_off_word(value);
  if (!zvcli::digits_only(value)) {
    parse_error(zvcli::kInvalidPair, name, value);
    return -1;
  }
  const unsigned v = zvcli::number(value);
  // NewOnly typed as 1 is validated as the driver's 2; the number typed is
  // what the caller records, so the group rule of a feature turned on runs.
  const unsigned checked = index == 4 && v == 1 ? 2 : v;
  if (r.validate_feature_value(index, checked > INT_MAX ? -1 : static_cast<int>(checked)) != 0) {
    bParseErr = 1;
    return -1;
  }
  return 0;
}

int validateNOVRAMProgramParam(const char* word) {
  if (zvcli::is(word, "SerialNo") || zvcli::is(word, "SN")) return 0;
  if (zvcli::is(word, "MultiPort") || zvcli::is(word, "MP")) return 1;
  return 2;
}

int parseNOVRAMProgramOption(const char* name, const char* value) {
  if (zvcli::empty(name) || zvcli::empty(value) || std::strlen(name) > zvcli::kNovramWordMax ||
      std::strlen(value) > zvcli::kNovramWordMax) {
    parse_error(zvcli::kInvalidPair, name != nullptr ? name : "", value != nullptr ? value : "");
    return 85;
  }
  const int index = validateNOVRAMProgramParam(name);
  TCLILogMessage(100, "parseNOVRAMProgramOption: %s %s", name, value);
  TCLILogMessage(100, "parseNOVRAMProgramOption: index=%d", index);
  const zvcli::EngineRoutines& r = zvcli::engine_routines();
  int result = 0;
  if (index == 0) {
    // The check rewrites the text it keeps: hand it a copy.
    char serial[zvcli::kNovramWordMax + 1];
    std::snprintf(serial, sizeof serial, "%s", value);
    const int answer = r.validate_serial_number(serial);
    const char* text = nullptr;
    switch (answer) {
      case 0: break;
      case 1: text = "Error: Missing digits Serial Number!"; break;
      case 2: text = "Error: Serial Number must be a 13 characters!"; break;
      case 3: text = "Error: Serial Number must be between a00000 - u97151!"; break;
      case 4: text = "Error: The last 5 characters of serial number must be numberic values!"; break;
      case 5: text = "Error: Serial Number must be less then u97152"; break;
      default: text = "Error: Invalid Serial Number!"; break;
    }
    if (text != nullptr) {
      parse_error("%s", text);
      result = 80;
    }
  } else if (index == 1) {
    if (zvcli::is(value, "0") || zvcli::is(value, "1")) {
      result = r.add_novram_option("MP", value[0] - '0');
    } else {
      parse_error(zvcli::kInvalidPair, name, value);
      result = 85;
    }
  } else {
    parse_error("Unrecognized command line option!");
    result = 136;
  }
  TCLILogMessage(100, "parseNOVRAMProgramOption: returns %d", result);
  return result;
}

}  // extern "C"
