// The option parsers of the diagnostics, monitoring, EDC and BB-credit
// commands. The value checks of the monitors and tests belong to their own
// units; their refusal texts give way to the generic ones here.
#include "cli/diagoptions.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "cli/clparser.h"
#include "cli/cmdwords.h"
#include "cli/diagroutines.h"
#include "cli/request.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/frontend.h"
#include "core/textfiles.h"
#include "core/utils.h"
#include "diag/cna/dcestats.h"
#include "diag/monitor/settings.h"
#include "diag/monitor/temperature.h"
#include "diag/params/diagparams.h"
#include "diag/sfp/edc.h"

extern "C" {
std::uint8_t g_BBCRSCN = 0;
}

namespace zvcli {
namespace {

using cmdwords::is;
using cmdwords::is_any;

UserEdcOptions* g_ptrUserEdcOptions = nullptr;

// The buffer is the caller's 256-byte message buffer.
void fail(char* message, const char* format, ...) __attribute__((format(printf, 2, 3)));
void fail(char* message, const char* format, ...) {
  bParseErr = 1;
  if (message == nullptr) return;
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, ZV_STATUS_MSG_SIZE, format, args);
  va_end(args);
}

bool empty(const char* w) { return w == nullptr || w[0] == '\0'; }

// The number of bytes FillDataPattern writes for a word: pairs, with a "-"
// anywhere making every third character a separator.
std::size_t pattern_bytes(const char* w) {
  const std::size_t len = std::strlen(w);
  const std::size_t step = std::strchr(w, '-') != nullptr ? 3 : 2;
  std::size_t n = 0;
  for (std::size_t pos = 0; pos + 1 < len; pos += step) ++n;
  return n;
}

unsigned test_kind() {
  if (bLoopBackTest) return kDiagLoopback;
  if (bReadWriteBufferTest) return kDiagRWBuffer;
  if (bFCPingTest) return kDiagFCPing;
  if (bCTPingTest) return kDiagCTPing;
  if (bCTFTRTest) return kDiagCTFTR;
  if (bEchoPingTest) return kDiagElsEcho;
  return kDiagLoopback;
}

int port_name(const char* value, char* message, int accepted) {
  constexpr const char* kBadName = "Invalid World Wide Port Name!";
  if (empty(value)) {
    fail(message, "%s", kBadName);
    return 132;
  }
  if (const int rc = WWNatoi(value, targetWWPortName)) {
    fail(message, "%s", kBadName);
    return rc;
  }
  return accepted;
}

// A monitor pair: name looked up, LogToFile taken as it stands, any other
// value a decimal number that passes the monitor's own check.
int monitor_pair(const char* name, const char* value, char* message, int (*find)(const char*),
                 int (*check)(int, std::uint32_t, char*)) {
  if (empty(name) || empty(value) || message == nullptr) {
    bParseErr = 1;
    return 52;
  }
  const int index = find(name);
  if (index < 0) {
    fail(message, "Invalid/unsupported option!");
    return 52;
  }
  if (is(name, "LF", "LogToFile")) {
    // A name the settings cannot hold whole would be dropped, and the run
    // would go without the log asked for: refused, as the menus refuse it.
    if (std::strlen(value) < sizeof(UserStatParamEntry::value)) return 0;
    fail(message, "Invalid/unsupported value!");
    return 52;
  }
  const int number = CheckNumber(value);
  int rc = 52;
  if (number >= 0) {
    char scratch[ZV_STATUS_MSG_SIZE] = {};
    std::memset(scratch, ' ', sizeof scratch - 1);
    rc = check(index, static_cast<std::uint32_t>(number), scratch);
    if (rc == 0) return 0;
  }
  fail(message, "Invalid/unsupported value!");
  return rc;
}

int edc_fail(int code, const char* format, const char* value = "") {
  parse_error(format, value);
  return code;
}

}  // namespace

UserEdcOptions* user_edc_inputs() { return g_ptrUserEdcOptions; }

}  // namespace zvcli

using namespace zvcli;

extern "C" {

int ParseDataPattern(const char* pattern, char* message) {
  if (pattern == nullptr || message == nullptr) return -1;
  TCLILogMessage(100, "ParseDataPattern: Pattern len = %d", static_cast<int>(std::strlen(pattern)));
  if (is_any(pattern, {"random", "RPAT", "CRPAT", "CJTPAT", "CSPAT"})) {
    bCustomPattern = 0;
    return 0;
  }
  if (is_any(pattern, {"00", "55", "5A", "A5", "AA", "FF"})) {
    if (CheckHexNumber(pattern) != 0) {
      fail(message, "Invalid hexadecimal number (%s)!", pattern);
      return 2;
    }
    bCustomPattern = 0;
    return 0;
  }
  const std::size_t len = std::strlen(pattern);
  const bool eight = len == 16 || len == 23;
  // The custom pattern holds eight bytes: a longer list is refused rather
  // than written past it.
  if (pattern_bytes(pattern) > sizeof CustomizedDataPattern || len == 0) {
    fail(message, "Invalid hexadecimal number (%s)!", pattern);
    return 4;
  }
  unsigned char bytes[sizeof CustomizedDataPattern] = {};
  if (FillDataPattern(pattern, bytes) != 0) {
    if (eight) {
      fail(message, "Unrecognized data pattern!");
      return 3;
    }
    fail(message, "Invalid hexadecimal number (%s)!", pattern);
    return 4;
  }
  std::memcpy(CustomizedDataPattern, bytes, sizeof bytes);
  bCustomPattern = 1;
  return 0;
}

namespace {

// The steps both test parsers share; echo selects the ELS echo names.
int test_pair(const char* name, const char* value, char* message, bool echo) {
  const unsigned kind = echo ? kDiagElsEcho : test_kind();
  if (name == nullptr || value == nullptr || message == nullptr) {
    bParseErr = 1;
    return -1;
  }
  if (is(name, "-exclude", "-ex")) return port_name(value, message, 1);
  if (is(name, "-wwn", "--PortName")) return port_name(value, message, 2);
  if (is(name, "-fcid", "--FCId")) {
    if (PortIDatoi(value, targetPortID) != 0) {
      fail(message, "Invalid Port ID!");
      return 131;
    }
    return 2;
  }
  int index = -1;
  if (echo) {
    // The name lookup reads the echo table while the echo test is chosen.
    const int saved = bEchoPingTest;
    bEchoPingTest = 1;
    index = ValidateDiagnosticsParamName(name);
    bEchoPingTest = saved;
  } else {
    index = ValidateDiagnosticsParamName(name);
  }
  if (index < 0) {
    fail(message, "Invalid diagnostics option (flag)!");
    return 48;
  }
  if (echo ? is(name, "-P", "--PayloadPattern") : is_any(name, {"DP", "-P", "DataPattern", "--PayloadPattern"}))
    return ParseDataPattern(value, message);
  int number = CheckNumber(value);
  if (number >= 0) {
    if (number > kDiagMaxDataSize) number = kDiagMaxDataSize;
    char scratch[ZV_STATUS_MSG_SIZE] = {};
    std::memset(scratch, ' ', sizeof scratch - 1);
    if (ValidateDiagnosticsParamValue(index, number, scratch, kind) == 0) return 0;
  }
  fail(message, "Invalid diagnostics option (value)!");
  return 48;
}

}  // namespace

int ParseDiagnosticsParameters(const char* name, const char* value, char* message) {
  return test_pair(name, value, message, false);
}

int ParseDiagnosticsElsEchoPingParameters(const char* name, const char* value, char* message) {
  return test_pair(name, value, message, true);
}

int AddDiagnosticsElsEchoPingDestination(const char* node, const char* portId, int a, int b, int c) {
  if (empty(node)) {
    parse_error("%s", "Invalid World Wide Port Name!");
    return 130;
  }
  if (WWNatoi(node, targetWWNodeName) != 0) {
    parse_error("%s", "Invalid World Wide Node Name!");
    return 130;
  }
  if (PortIDatoi(portId, targetPortID) != 0) {
    bParseErr = 1;
    return 131;
  }
  return diag_routines().echo_destination(targetWWNodeName, targetPortID, static_cast<std::uint8_t>(b & 0xFF), a,
                                          c);
}

int ParseHBAStatisticsParameters(const char* name, const char* value, char* message) {
  return monitor_pair(name, value, message, ValidateHBAStatisticsParamName, ValidateHBAStatisticsParamValue);
}

int ParseCNAStatisticsParameters(const char* name, const char* value, char* message) {
  return monitor_pair(name, value, message, ValidateCNAStatisticsParamName, ValidateCNAStatisticsParamValue);
}

int ParseHBAGetBoardTempParameters(const char* name, const char* value, char* message) {
  return monitor_pair(name, value, message, ValidateGetTemperatureParamName, ValidateGetTemperatureParamValue);
}

int parseUserEdcInputs(const char* option, const char* value) {
  if (option == nullptr || value == nullptr) return edc_fail(134, "%s", cmdwords::kMissingInput);
  TCLILogMessage(100, "parseUserEdcInputs: %s %s", option, value);
  if (g_ptrUserEdcOptions == nullptr) {
    g_ptrUserEdcOptions = static_cast<UserEdcOptions*>(CoreZMalloc(sizeof(UserEdcOptions)));
    if (g_ptrUserEdcOptions == nullptr) return edc_fail(115, "%s", "Unable to allocate memory!");
    // The default address; a "--devaddr" pair keeps its choice whatever the
    // order of the pairs.
    g_ptrUserEdcOptions->DevAddr = 0xA0;
  }
  UserEdcOptions& edc = *g_ptrUserEdcOptions;
  if (is(option, "--devaddr")) {
    char digits[9] = {};
    int n = 0;
    for (int i = 0; i < 8 && value[i] != '\0'; ++i)
      if (value[i] != 'x') digits[n++] = value[i];
    const long address = HexToLong(digits);
    TCLILogMessage(100, "parseUserEdcInputs: uValue=0x%x", static_cast<unsigned>(address));
    if (address != 0xA0 && address != 0xA2) return edc_fail(-1, "%s", "Device Address must be 0xA0 or 0xA2!");
    edc.DevAddr = static_cast<std::uint16_t>(address);
  } else if (is(option, "--load") || is(option, "--save")) {
    // A longer path would be cut to the name of another file.
    if (std::strlen(value) >= sizeof edc.FileName)
      return edc_fail(15, "%s", "Command line options exceeded maximum length limit!");
    if (is(option, "--load")) {
      int size = 0;
      // Sized by the largest file of its kind: a walk over every port
      // would copy a larger one once per port before finding it no image.
      const int rc = zvcore::bounded_file_size(value, zvcore::kLargestHexFile, &size);
      if (rc == 1) return edc_fail(rc, "Unable to open file '%s' for reading!", value);
      if (rc == 13) return edc_fail(rc, "Selected file (%s) appears to be corrupted!", value);
      if (rc != 0) {
        bParseErr = 1;
        return rc;
      }
      const int check = checkVitessEdcHexFile(value);
      if (check == 438) return edc_fail(438, "%s", "Incorrect file, please use non-BAV edc firmware file!");
      if (check != 0) return edc_fail(check, "Unable to open file '%s' for reading!", value);
      edc.FileSize = static_cast<std::uint32_t>(size);
      edc.Operation = 14;
    } else {
      edc.FileSize = 0;
      edc.Operation = 15;
    }
    std::snprintf(edc.FileName, sizeof edc.FileName, "%s", value);
  } else if (is(option, "--info")) {
    bOptionEnable = 1;
    if (is(value, "version"))
      edc.Operation = 16;
    else if (is(value, "status"))
      edc.Operation = 17;
    else if (is(value, "config"))
      edc.Operation = 118;
    else
      return edc_fail(137, "%s", "Unrecognized command line option!");
  } else {
    return edc_fail(137, "%s", "Unrecognized command line option!");
  }
  TCLILogMessage(100, "addUserEdcInputs: Adding op=%s value=%s", option, value);
  return 0;
}

void FreeUserEdcInputs(void) {
  if (g_ptrUserEdcOptions != nullptr) CoreFree(g_ptrUserEdcOptions);
  g_ptrUserEdcOptions = nullptr;
}

int CheckBBCRCmdInputs(const char*, const char* value) {
  const int number = CheckNumber(value);
  if (number < 1 || number > 15) return -1;
  g_BBCRSCN = static_cast<std::uint8_t>(number);
  return 0;
}

std::uint8_t GetBBCRSCNSetting(void) { return g_BBCRSCN; }

void FreeBBCRUserSettingsData(void) { g_BBCRSCN = 0; }

}  // extern "C"
