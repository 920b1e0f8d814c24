/*
 * Keeps the diagnostic options as texts in two six-row tables, checks names and values, and
 * converts the texts into the binary request record that the banners print. The global test flags
 * steer the name-based calls: bEchoPingTest selects the echo table, and the other ping flags
 * narrow the accepted names to three. InitializeUserDiagnosticsTable sets the defaults,
 * AddUserDiagnosticsData overwrites single values, and CopyUserDiagnosticsDataToDiagTable reads
 * the result, so they belong in that order. Storing a value does not check it; a caller has to run
 * the validators first.
 */
#include "diag/params/diagparams.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/frontend.h"
#include "core/prefs.h"
#include "core/print.h"
#include "core/utils.h"
#include "diag/fabric/elsecho.h"
#include "diag/diagstate.h"
#include "fcmodel/fabricwwn.h"
#include "fcmodel/list/adapterstatus.h"
#include "zv/clock.h"

extern "C" {

// The order of the rows is fixed: the kRow constants index this table directly, so moving a row
// changes which option each test reads.
UserDiagParamEntry UserDiagnosticsParam[6] = {
    {"DP", "DataPattern", "Random"}, {"DS", "DataSize", "8"},  {"TC", "TestCount", "10000"},
    {"TI", "TestIncrement", "1"},    {"OE", "OnError", "0"},   {"LT", "LoopbackType", "2"},
};

// The rows follow the same roles as the general table (pattern, size, count, interval, error,
// type), which lets one index from 0 to 5 address either table.
UserDiagParamEntry UserDiagnosticsElsEchoParam[6] = {
    {"-P", "--PayloadPattern", "RPAT"}, {"-L", "--PayloadSize", "256"}, {"-C", "--Count", "1"},
    {"-I", "--Interval", "1"},          {"-E", "--Error", "0"},         {"-T", "--Type", "6"},
};

unsigned char CustomizedDataPattern[8] = {};
int g_bGenerateRandom = 0;

}  // extern "C"

namespace {

// This preference gates two things in the value check: the loopback data sizes above 65536 and
// loopback type 5.
constexpr const char* kExtendedKey = "node.hba.diagnostics.extended.enable";
constexpr const char* kInvalidValue = "Invalid diagnostics option (value)!";

// Clearing the row first leaves no tail of an earlier, longer text behind. Each field is cut to
// its size and stays terminated, so an alias can hold two characters at most.
void set_row(UserDiagParamEntry& row, const char* alias, const char* name, const char* value) {
  std::memset(&row, 0, sizeof row);
  std::snprintf(row.alias, sizeof row.alias, "%s", alias);
  std::snprintf(row.name, sizeof row.name, "%s", name);
  std::snprintf(row.value, sizeof row.value, "%s", value);
}

// The ELS echo ping is left out on purpose: it has a table of its own, so callers look at
// bEchoPingTest separately.
bool ping_mode() { return bFCPingTest != 0 || bCTPingTest != 0 || bCTFTRTest != 0; }

// The table name checks, stores and the log work on.
UserDiagParamEntry* active_table() { return bEchoPingTest != 0 ? UserDiagnosticsElsEchoParam : UserDiagnosticsParam; }

bool names_row(const UserDiagParamEntry& row, const char* name) {
  return striscmp(row.name, name) == 0 || striscmp(row.alias, name) == 0;
}

// The row of the general table a name leads to: the ping tests name only
// the count, increment and on-error rows, from index 0.
int general_row(const char* name) {
  const int index = ValidateDiagnosticsParamName(name);
  // A miss has to leave before the shift, or -1 would turn into 1 and point at the data size row.
  // In a ping test "TC" validates as 0 and becomes 2, which is kRowCount.
  if (index < 0 || bEchoPingTest != 0 || !ping_mode()) return index;
  return index + 2;
}

// The row a lookup by name finds in the selected test's table, or null.
const UserDiagParamEntry* lookup(const char* name, bool aliasOnly) {
  if (name == nullptr) return nullptr;
  const int index = general_row(name);
  if (index < 0 || index > 5) return nullptr;
  const UserDiagParamEntry& row = active_table()[index];
  // The name is compared again because validation accepts both spellings, while an alias-only
  // lookup must refuse the long name.
  const bool carries = aliasOnly ? striscmp(row.alias, name) == 0 : names_row(row, name);
  return carries ? &row : nullptr;
}

// Text that does not start with a number gives 0 and anything after the digits is ignored, so
// "Random" reads as 0 and "12x" as 12.
int number(const char* text) { return static_cast<int>(std::strtol(text, nullptr, 10)); }

// A refusal's reason, no longer than what the buffer held on entry.
void reason(char* message, const char* text) {
  // The length of the text already in the buffer stands in for its capacity. A caller must
  // therefore fill the buffer with a non-empty text beforehand: 40 characters on entry allow a
  // reason of up to 40, and an empty string receives nothing.
  const std::size_t room = std::strlen(message);
  if (room == 0) return;
  std::snprintf(message, room + 1, "%s", text);
}

bool one_of(int value, std::initializer_list<int> accepted) {
  for (int a : accepted)
    if (a == value) return true;
  return false;
}

const char* test_words(unsigned testCode) {
  switch (testCode) {
    case kDiagLoopback: return "Loopback";
    case kDiagRWBuffer: return "R/W Buffer";
    case kDiagFCPing: return "FC Ping";
    case kDiagCTPing: return "CT Ping";
    case kDiagCTFTR: return "CT FTR";
    case kDiagMaxBiDi: return "MaxBiDi";
    case kDiagElsEcho: return "FC Ping ELS Echo";
    default: return "Unknown";
  }
}

const char* loopback_words(std::uint32_t type, int chip) {
  switch (type) {
    case 0: return "10 bit Internal Loopback";
    case 1: return "1 bit Serial Internal Loopback";
    // Type 3 is the one type whose wording depends on the chip: from 15 upwards it is an ELS echo
    // loopback. Type 2 has no case of its own and takes its words from the default.
    case 3: return chip >= 15 ? "ELS Echo Loopback" : "External Loopback";
    case 4: return "Internal Loopback";
    case 5: return "Max IO";
    default: return "External Loopback";
  }
}

// One banner line built in the report's 256-byte buffer.
class Line {
 public:
  template <typename... Args>
  void print(const char* format, Args... args) {
    // The text stays in the buffer after printing, which is what lets again() repeat it. Lines
    // longer than 255 characters are cut.
    std::snprintf(buf_, sizeof buf_, format, args...);
    again();
  }
  // Plain text takes this overload rather than the template, so a percent sign in it is printed
  // and not read as a conversion.
  void print(const char* text) { print("%s", text); }
  // What the buffer holds now, once more.
  void again() { tcfxPrint(buf_); }

 private:
  char buf_[256] = "";
};

// For pattern kind 0, randomBytes decides between showing the eight bytes and naming RPAT. The
// settings banner passes false and the test configuration banner passes true.
void pattern_line(Line& line, const DiagTestParams& p, bool randomBytes) {
  const std::uint8_t* b = p.DataPattern;
  switch (p.PatternKind) {
    case 0:
      if (randomBytes)
        line.print("Data Pattern (Random)    : %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X", b[0], b[1], b[2], b[3], b[4],
                   b[5], b[6], b[7]);
      else
        line.print("Data Pattern             : Random (RPAT)");
      break;
    case 1: line.print("Data Pattern             : CRPAT (192B)"); break;
    case 2: line.print("Data Pattern             : CJTPAT (228B)"); break;
    case 3: line.print("Data Pattern             : CSPAT (2048B)"); break;
    case 4:
      line.print("Data Pattern (Custom)    : %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X", b[0], b[1], b[2], b[3], b[4],
                 b[5], b[6], b[7]);
      break;
    // Kind 5 arrives here with one byte repeated eight times, so the option "A5" shows as A5 in
    // all eight positions.
    default:
      line.print("Data Pattern             : %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X", b[0], b[1], b[2], b[3], b[4],
                 b[5], b[6], b[7]);
      break;
  }
  line.print("Data Size (Bytes)        : %d", p.DataSize);
}

// A policy the banner has no words for repeats the line before it.
void policy_line(Line& line, std::uint32_t policy) {
  static const char* const kWords[] = {"Ignore", "Stop", "Loop"};
  // The policy is unsigned, so an option text of "-1" becomes a very large number and fails this
  // test instead of indexing before the array.
  if (policy < 3)
    line.print("Abort On Error           : %s", kWords[policy]);
  else
    line.again();
}

}  // namespace

extern "C" {

void InitializeUserDiagnosticsTable(unsigned code) {
  // Code 6 raises the flag, and the flag alone selects the table below. While it is set, a call
  // with any other code also resets the echo table and leaves the general one as it was.
  if (code == kDiagElsEcho) bEchoPingTest = 1;
  if (bEchoPingTest != 0) {
    UserDiagParamEntry* t = UserDiagnosticsElsEchoParam;
    set_row(t[0], "-P", "--PayloadPattern", "RPAT");
    set_row(t[1], "-L", "--PayloadSize", "256");
    set_row(t[2], "-C", "--Count", "1");
    set_row(t[3], "-I", "--Interval", "1");
    set_row(t[4], "-E", "--Error", "0");
    set_row(t[5], "-T", "--Type", "6");
    return;
  }
  char type[12];
  // The test code doubles as the default loopback type up to 6, and larger codes fall back to 2.
  // Code 0 thus yields type "0" with a data size of "512", while code 1 yields type "1" with "8".
  std::snprintf(type, sizeof type, "%u", code <= 6 ? code : 2u);
  UserDiagParamEntry* t = UserDiagnosticsParam;
  set_row(t[0], "DP", "DataPattern", "Random");
  set_row(t[1], "DS", "DataSize", code == 0 ? "512" : "8");
  set_row(t[2], "TC", "TestCount", "10");
  set_row(t[3], "TI", "TestIncrement", "1");
  set_row(t[4], "OE", "OnError", "0");
  set_row(t[5], "LT", "LoopbackType", type);
}

// Rows are matched directly in the active table, without the three-name limit of the ping tests. A
// name that matches no row is ignored without any report, and the value is stored as given.
void AddUserDiagnosticsData(const char* name, const char* value) {
  if (name == nullptr || value == nullptr) return;
  UserDiagParamEntry* t = active_table();
  for (int i = 0; i < 6; ++i) {
    if (!names_row(t[i], name)) continue;
    // The copy below brings no terminator of its own, so the zeros written here end the text.
    std::memset(t[i].value, 0, sizeof t[i].value);
    // The field keeps its terminator: a longer text is cut.
    std::memcpy(t[i].value, value, strnlen(value, sizeof t[i].value - 1));
  }
}

// The meaning of the index depends on the mode. The ping tests get 0 to 2 for count, increment and
// on-error, the same numbers ValidateDiagnosticsParamValue takes as kind for those tests;
// otherwise it is the table row, 0 to 5. An unknown or null name gives -1.
int ValidateDiagnosticsParamName(const char* name) {
  if (name == nullptr) return -1;
  if (bEchoPingTest != 0) {
    for (int i = 0; i < 6; ++i)
      if (names_row(UserDiagnosticsElsEchoParam[i], name)) return i;
    return -1;
  }
  if (ping_mode()) {
    static const char* const kPing[3][2] = {{"TestCount", "TC"}, {"TestIncrement", "TI"}, {"OnError", "OE"}};
    for (int i = 0; i < 3; ++i)
      if (striscmp(kPing[i][0], name) == 0 || striscmp(kPing[i][1], name) == 0) return i;
    return -1;
  }
  for (int i = 0; i < 6; ++i)
    if (names_row(UserDiagnosticsParam[i], name)) return i;
  return -1;
}

int GetUserDiagParamValue(const char* name) {
  const UserDiagParamEntry* row = lookup(name, false);
  // An unknown name gives -1, but so does a stored "-1", and a text that is not a number gives 0.
  return row != nullptr ? number(row->value) : -1;
}

int GetUserDiagParamValueStr(const char* alias, char* output) {
  const UserDiagParamEntry* row = lookup(alias, true);
  if (row == nullptr || output == nullptr) return -1;
  // The whole 20-byte field is copied however short the text is, so the output needs that room
  // even for "1". The result is the text's length, which is 0 for an empty value.
  std::memcpy(output, row->value, sizeof row->value);
  output[sizeof row->value - 1] = '\0';
  return static_cast<int>(std::strlen(output));
}

// Checks that the count covers at least one increment. It returns 0 when the pair fits, 2 when the
// count is smaller (count 5 with increment 10), 1 when the first name is not the count or the
// increment is 0, and -1 when the second name is not the increment.
int CompareUserDiagParamValue(const char* countName, const char* incrementName) {
  // An unknown name counts as the first row; the ping tests' names are
  // shifted onto the general rows.
  const auto row = [](const char* name) {
    int index = ValidateDiagnosticsParamName(name);
    if (index < 0) index = 0;
    if (bEchoPingTest == 0 && ping_mode()) index += 2;
    return index > 5 ? 5 : index;
  };
  if (row(countName) != kRowCount) return 1;
  const int count = number(UserDiagnosticsParam[kRowCount].value);
  // A count of 0 means a continuous run, which has no total to compare with, so it is accepted
  // before the increment is looked at.
  if (count == 0) return 0;
  if (row(incrementName) != kRowIncrement) return -1;
  const int increment = number(UserDiagnosticsParam[kRowIncrement].value);
  if (increment == 0) return 1;
  return count < increment ? 2 : 0;
}

// Returns 0 for an accepted value, 48 for a refused one or a null message, and 60 for an unknown
// kind. The test code, not the global flags, decides how kind is read: the FC and CT ping tests
// use 0 to 2, the others the row numbers.
int ValidateDiagnosticsParamValue(int kind, int value, char* message, unsigned testCode) {
  if (message == nullptr) return 48;
  // Menu mode changes only the wording of some refusals; the accepted range is the same either
  // way.
  const bool menus = bMenu != 0;
  const char* text = nullptr;
  if (testCode == kDiagFCPing || testCode == kDiagCTPing || testCode == kDiagCTFTR) {
    switch (kind) {
      case 0:
        if (value < 0 || value > 10000)
          text = menus ? "Test count value must be from 1 to 10000!" : "Test count value must be from 0 to 10000!";
        break;
      case 1:
        if (value < 0 || value > 10000) text = "Test increment value must be from 1 to 10000!";
        break;
      case 2:
        if (value < 0 || value > 2) text = "Error value must be 0 (Ignore), 1 (Stop) or 2 (Loop)!";
        break;
      default:
        reason(message, kInvalidValue);
        return 60;
    }
    if (text == nullptr) return 0;
    reason(message, text);
    return 48;
  }

  // Declared outside the switch because text may point into it until reason() has copied the
  // message.
  char typeText[64];
  switch (kind) {
    case kRowPattern:
      // The value is the code of one character, not a number: 'A' (65) passes and 'G' (71) is
      // refused. The range test comes first because isxdigit is defined only for unsigned char
      // values and EOF.
      if (value < 0 || value > 0xFF || std::isxdigit(value) == 0) text = "Data Pattern value must be in hex!";
      break;
    case kRowSize: {
      bool ok = false;
      if (testCode == kDiagLoopback) {
        // Both 65535 and 65536 are accepted here, because the copy into the request later picks
        // the one that suits the chip. The preference is read only when the size is not in the
        // first list.
        ok = one_of(value, {8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384, 32768, 65535, 65536}) ||
             (TCLIPreferenceGetKeyValue(kExtendedKey, 0) != 0 &&
              one_of(value, {131072, 262144, 524287, 1048576, kDiagMaxDataSize}));
        if (!ok)
          text = "Data Size value must be 8,16,32,64,128,256,512,1024,2048,4096,8192,16384,32768 or 65535 bytes!";
      } else if (testCode == kDiagElsEcho) {
        if (!one_of(value, {256, 512, 1024, 2048})) text = "Data Size value must be 256,512,1024 or 2048 bytes!";
      } else if (!one_of(value, {8, 16, 32, 64, 128})) {
        text = "Data Size value must be 8,16,32,64 or 128 bytes!";
      }
      break;
    }
    case kRowCount:
      if (testCode == kDiagLoopback) {
        if (value < 0 || value > 65535)
          text = menus ? "Test count value must be from 1 to 65535!" : "Test Count value must be 0-65535!";
      } else if (testCode == kDiagElsEcho) {
        if (value < 0 || value > 1000)
          text = menus ? "Test count value must be from 1 to 10000!" : "Count value must be from 0 to 10000!";
      } else if (value < 0 || value > 10000) {
        text = menus ? "Test count value must be from 1 to 10000!" : "Test count value must be from 0 to 10000!";
      }
      break;
    case kRowIncrement:
      if (testCode == kDiagLoopback) {
        if (value < 0 || value > 65535) text = "Test Increment value must be 1-65535!";
      } else if (testCode == kDiagElsEcho) {
        if (value < 0 || value > 60) text = "Wait Interval value must be from 1 to 60!";
      } else if (value < 0 || value > 10000) {
        text = "Test increment value must be from 1 to 10000!";
      }
      break;
    case kRowOnError:
      if (value < 0 || value > 2) text = "Error value must be 0 (Ignore), 1 (Stop) or 2 (Loop)!";
      break;
    case kRowLoopbackType:
      // Type 5 passes only while the extended preference is on. This is a check of the number
      // alone; whether the chip can do it is decided in CheckSupportedLoopbackType.
      if (value < 0 || value > 5 || (value == 5 && TCLIPreferenceGetKeyValue(kExtendedKey, 0) == 0)) {
        std::snprintf(typeText, sizeof typeText, "Invalid diagnostics loopback type (%d)!", value);
        text = typeText;
      }
      break;
    // Kind 6 lies beyond the table's rows and is accepted with any value.
    case 6:
      break;
    default:
      reason(message, kInvalidValue);
      return 60;
  }
  if (text == nullptr) return 0;
  reason(message, text);
  return 48;
}

// Reads the general table whatever the flags say. Only some fields are written, and ContinuousMode
// and DataIntegrityCheck are only ever switched on, so the record should arrive zeroed or values
// from an earlier run remain.
void CopyUserDiagnosticsDataToDiagTable(SDMDevice* device, DiagTestParams* params, unsigned testCode) {
  if (params == nullptr) return;
  TCLILogMessage(100, "Updating Diagnostics Parameter ***");
  // Without a device the chip counts as 12, which makes the size rules below choose 65535 over
  // 65536.
  int chip = 12;
  if (device != nullptr) {
    chip = CoreGetKXCType(device);
    params->Instance = device->DeviceNumber;
  }
  const bool fullFrame = chip == 17 || chip == 26;
  params->DataSize = 8;
  const UserDiagParamEntry* t = UserDiagnosticsParam;

  const char* pattern = t[kRowPattern].value;
  if (striscmp(pattern, "Random") == 0) {
    params->PatternKind = 0;
    // No bytes are drawn here; the flag requests a random pattern and DataPattern keeps what it
    // held.
    g_bGenerateRandom = 1;
  } else if (striscmp(pattern, "CRPAT") == 0) {
    params->PatternKind = 1;
  } else if (striscmp(pattern, "CJTPAT") == 0) {
    params->PatternKind = 2;
  } else if (striscmp(pattern, "CSPAT") == 0) {
    params->PatternKind = 3;
  } else if (bCustomPattern != 0) {
    // The four pattern names are tested first, so the user's own bytes apply only when the option
    // text is none of them.
    params->PatternKind = 4;
    std::memcpy(params->DataPattern, CustomizedDataPattern, sizeof params->DataPattern);
  } else {
    params->PatternKind = 5;
    // Only the first two characters count, and the second is not read when the text is empty.
    // "5A3C" fills all eight bytes with 5A, "f" with 0F, and text that is not hex with 00.
    const char two[3] = {pattern[0], pattern[0] != '\0' ? pattern[1] : '\0', '\0'};
    std::memset(params->DataPattern, static_cast<int>(std::strtoul(two, nullptr, 16) & 0xFF),
                sizeof params->DataPattern);
  }

  int size = number(t[kRowSize].value);
  if (size > kDiagMaxDataSize) size = kDiagMaxDataSize;
  // These two tests carry at most 128 bytes, so a stored size of 512 becomes 128. The 65535 and
  // 65536 exchange applies only to the other tests.
  if (testCode == kDiagRWBuffer || testCode == kDiagFCPing) {
    if (size > 128) size = 128;
  } else if (size == 65536 && !fullFrame) {
    size = 65535;
  } else if (size == 65535 && fullFrame) {
    size = 65536;
  }
  params->DataSize = size;
  params->TestCount = number(t[kRowCount].value);
  params->TestIncrement = number(t[kRowIncrement].value);
  params->OnErrorPolicy = static_cast<std::uint32_t>(number(t[kRowOnError].value));
  params->LoopbackType = static_cast<std::uint32_t>(number(t[kRowLoopbackType].value));
  if (params->LoopbackType == 5) params->DataIntegrityCheck = 1;
  // The engine's request marks an endless run with its own flag besides the zero count, and the
  // banners look at that flag to print N/A.
  if (params->TestCount == 0) params->ContinuousMode = 1;
  TCLILogMessage(100, "End Updating Diagnostics Parameters ***");
}

void PrintUserDiagnosticsData(void) {
  TCLILogMessage(100, "PrintUserDiagnosticsData:");
  const UserDiagParamEntry* t = active_table();
  for (int i = 0; i < 6; ++i) TCLILogMessage(100, "%s (%s): %s", t[i].name, t[i].alias, t[i].value);
  TCLILogMessage(100, "PrintUserDiagnosticsData: exit");
}

void PrintDiagnosticsDataParams(SDMDevice* device, DiagTestParams* params, unsigned testCode) {
  if (params == nullptr) return;
  // With no device the chip stays 0, so loopback type 3 is worded as external.
  int chip = 0;
  if (device != nullptr) {
    PrintHBAHeader(device);
    chip = CoreGetKXCType(device);
  }
  Line line;
  line.print("--------------------");
  line.print("Diagnostics Settings");
  line.print("--------------------");
  line.print("Diagnostic Mode          : %s", test_words(testCode));
  if (testCode == kDiagElsEcho) {
    std::uint8_t* w = params->DestinationWWPN;
    static const std::uint8_t kZero[8] = {};
    // An all-zero destination means none was named. The switch's name is written into the caller's
    // record, not into a copy, so it is still there after the banner.
    if (device != nullptr && std::memcmp(w, kZero, sizeof kZero) == 0) CoreGetAttachedSwitchFabricWWN(device, w, 8);
    line.print("Destination WWN          : %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X", w[0], w[1], w[2], w[3], w[4],
               w[5], w[6], w[7]);
  }
  // The remaining tests show no pattern or data size in this banner.
  if (testCode == kDiagLoopback || testCode == kDiagRWBuffer || testCode == kDiagElsEcho)
    pattern_line(line, *params, false);
  const bool continuous = params->ContinuousMode != 0;
  if (testCode == kDiagLoopback) {
    if (continuous)
      line.print("Number of tests (1-65535): N/A");
    else
      line.print("Number of tests (1-65535): %d", params->TestCount);
    line.print("Test Increment(1-65535)  : %d", params->TestIncrement);
  } else if (testCode == kDiagElsEcho) {
    if (continuous)
      line.print("Number of Echo Request   : N/A");
    else
      line.print("Number of Echo Request   : %d", params->TestCount);
    line.print("Wait Interval (Seconds)  : %d", params->TestIncrement);
  } else {
    if (continuous)
      line.print("Number of tests (1-10000): N/A");
    else
      line.print("Number of tests (1-10000): %d", params->TestCount);
    line.print("Test Increment(1-10000)  : %d", params->TestIncrement);
  }
  policy_line(line, params->OnErrorPolicy);
  if (testCode != kDiagElsEcho) line.print("Test Continuous          : %s", continuous ? "ON" : "OFF");
  if (testCode == kDiagLoopback)
    line.print("Loopback Type            : %s", loopback_words(params->LoopbackType, chip));
  line.print("%s", "--------------------------------------------------------------------------------");
}

void PrintCurrDiagnosticsParams(SDMDevice*, DiagTestParams* params, unsigned testCode) {
  if (params == nullptr) return;
  Line line;
  line.print("---------------------------------------------------");
  line.print("Diagnostics Test Configuration");
  line.print("---------------------------------------------------");
  line.print("Diagnostic Mode          : %s", test_words(testCode));
  if (testCode == kDiagRWBuffer) pattern_line(line, *params, true);
  if (params->ContinuousMode != 0)
    line.print("Number of tests (1-10000): N/A");
  else
    line.print("Number of tests (1-10000): %d", params->TestCount);
  // The run counter starts from zero, so a value of 0 is shown as pass 1.
  line.print("Number of Pass           : %d", g_TotalRun + 1);
  line.print("Test Increment(1-10000)  : %d", params->TestIncrement);
  policy_line(line, params->OnErrorPolicy);
  line.print("Test Continuous          : %s", params->ContinuousMode != 0 ? "ON" : "OFF");
  line.print("%s", "--------------------------------------------------------------------------------");
}

// Builds a temporary request just to print it; no test is started. The result is 115 when the
// record cannot be allocated and 0 otherwise.
int DisplayDiagnosticSettings(SDMDevice* device, unsigned testCode) {
  // The zeroed allocation matters: the flags that are only switched on start at 0, and an all-zero
  // destination is what makes the banner look up the switch.
  auto* params = static_cast<DiagTestParams*>(CoreZMalloc(sizeof(DiagTestParams)));
  if (params == nullptr) return 115;
  PrintUserDiagnosticsData();
  if (testCode == kDiagElsEcho) {
    // The settings the test would run with: the option table, and the first
    // destination named (without one the banner names the attached switch).
    if (device != nullptr) params->Instance = device->DeviceNumber;
    zvdiag::copy_els_echo_options(params);
    if (const ElsEchoPingDest* first = GetDiagnosticsElsEchoPingList(); first != nullptr)
      std::memcpy(params->DestinationWWPN, first->DestWWPN, sizeof params->DestinationWWPN);
  } else {
    CopyUserDiagnosticsDataToDiagTable(device, params, testCode);
  }
  PrintDiagnosticsDataParams(device, params, testCode);
  CoreFree(params);
  return 0;
}

void GenerateRandomPattern(std::uint32_t output[8]) {
  // Seeds the process-wide generator anew on each call. The seed comes from the clock and the
  // process ID, so equal values of both repeat the same sequence.
  std::srand(static_cast<unsigned>(zv::wall_seconds() + getpid()));
  for (int i = 0; i < 8; ++i) {
    // The added 1 keeps the bound between 1 and 256, so the modulo below never divides by zero.
    // Every output is from 0 to 255 and fits a byte, with small values more frequent because the
    // bound itself varies.
    const unsigned bound = static_cast<unsigned>(std::rand()) % 256u + 1u;
    output[i] = static_cast<unsigned>(std::rand()) % bound;
  }
}

int GenerateIndex(void) {
  std::srand(static_cast<unsigned>(zv::wall_seconds() + getpid()));
  int r;
  // Draws are repeated until one is 8 or less, so the result is 0 to 8 inclusive. Few draws
  // qualify, and the loop usually takes thousands of rounds.
  do {
    r = std::rand() % 65356;
  } while (r > 8);
  return r;
}

}  // extern "C"
