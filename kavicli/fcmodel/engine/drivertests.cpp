/*
 * Answers yes/no questions in three ways. The Detect functions walk a port list and stop at the
 * first port that passes a test; the version functions cut a text into pieces and check them; the
 * last two functions examine the user's parameter requests. Those requests sit in one shared,
 * writable table, which callers fill before asking IsConfigChanged or CheckForRebootMsg. A table
 * of offsets ties each request row to its field in a port's current parameters.
 */
#include "fcmodel/engine/drivertests.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <strings.h>

#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/utils_adapter.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/list/adapterlist.h"
#include "fcmodel/list/adapterstatus.h"
#include "fcmodel/list/modelpred.h"
#include "fcmodel/list/services.h"

namespace {

// A walk over a device chain that stops at the first port the test accepts.
template <typename Test>
int any_port(SDMDevice* first, Test test) {
  for (SDMDevice* d = first; d != nullptr; d = d->next)
    if (test(d)) return 1;
  return 0;
}

// Walks the engine list, so the answer is 0 until BuildTCLIDevices has filled it.
int any_engine_port(bool (*test)(SDMDevice*)) { return any_port(GetMyDeviceList()->firstDevice, test); }

bool kxc_in(SDMDevice* d, std::initializer_list<int> classes) {
  const int kxc = CoreGetKXCType(d);
  for (int c : classes)
    if (kxc == c) return true;
  return false;
}

// The pieces of a copy of text cut at any of the separators, empty pieces
// skipped; no more than max pieces are kept.
struct Pieces {
  // Pieces past the eighth are dropped; the callers look at no more than four.
  static constexpr int kMax = 8;
  char* copy = nullptr;
  char* piece[kMax] = {};
  int count = 0;
  Pieces(const char* text, const char* separators) {
    // The cutting writes into the text, hence the private copy. A null copy means no memory, and
    // callers must check it before trusting count, which is then 0. The pieces point into the copy
    // and are valid only while this object lives.
    copy = static_cast<char*>(CoreMalloc(static_cast<int>(std::strlen(text) + 1)));
    if (copy == nullptr) return;
    std::strcpy(copy, text);
    char* rest = nullptr;
    for (char* p = strtok_r(copy, separators, &rest); p != nullptr && count < kMax; p = strtok_r(nullptr, separators, &rest))
      piece[count++] = p;
  }
  ~Pieces() { CoreFree(copy); }
  // A copied object would free the same buffer a second time.
  Pieces(const Pieces&) = delete;
  Pieces& operator=(const Pieces&) = delete;
};

// Where each user row is found in the parameter record.
struct RowField {
  // The request rows and the parameter record are ordered differently, so a row number cannot
  // index the record. Row 7, EnableLipFullLogin, lies at byte 32, while row 8, EnableLipReset,
  // lies at byte 28.
  std::ptrdiff_t offset;
};

#define ZV_FIELD(name) RowField{static_cast<std::ptrdiff_t>(offsetof(HBAParameters, name))}
// In the order of User_NVRam_Entry.
constexpr RowField kRowField[ZV_USER_NVRAM_ENTRIES] = {
    ZV_FIELD(DataRate),           ZV_FIELD(ConnectionOptions),     ZV_FIELD(EnableFibreChannelTapeSupport),
    ZV_FIELD(MaxLunsPerTarget),   ZV_FIELD(EnableHardLoopId),      ZV_FIELD(HardLoopId),
    ZV_FIELD(FrameSize),          ZV_FIELD(EnableLipFullLogin),    ZV_FIELD(EnableLipReset),
    ZV_FIELD(EnableTargetReset),  ZV_FIELD(EnableExtendedLogging), ZV_FIELD(LoopResetDelay),
    ZV_FIELD(LoginRetryCount),    ZV_FIELD(LinkDownTimeout),       ZV_FIELD(LinkDownError),
    ZV_FIELD(PortDownRetryCount), ZV_FIELD(ExecutionThrottle),     ZV_FIELD(FastErrorReporting),
    ZV_FIELD(OperationMode),      ZV_FIELD(InterruptDelayTimer),   ZV_FIELD(DisableBIOS),
    ZV_FIELD(RecvOutOfOrderDataBit), ZV_FIELD(DescendingLoopIDSearch), ZV_FIELD(EnableLRBit),
    ZV_FIELD(EnableSelectableBoot), ZV_FIELD(EnableFabricAssignWWN), ZV_FIELD(EnableFabricAssignBootLun),
    ZV_FIELD(EnableDPort),        ZV_FIELD(EnableDistanceSupport), ZV_FIELD(EnableMinSpeed),
};
#undef ZV_FIELD

// Positions in User_NVRam_Entry. Nothing checks them against the table, so inserting or moving a
// row means changing the table, kRowField and these numbers together.
enum Row {
  kRowExtendedLogging = 10,
  kRowLinkDownError = 14,
  kRowExecutionThrottle = 16,
  kRowFastErrorReporting = 17,
  kRowInterruptDelayTimer = 19,
  kRowEnableBios = 20,
  kRowOutOfOrderFrame = 21,
  kRowSelectableBoot = 24,
  kRowFabricAssignWwn = 25,
  kRowFabricAssignBootLun = 26,
};

// Row must be 0 to 29; it is not checked here.
std::int32_t current_of(const HBAParameters* current, int row) {
  std::int32_t value = 0;
  std::memcpy(&value, reinterpret_cast<const char*>(current) + kRowField[row].offset, sizeof value);
  return value;
}

// A row the user did not give never differs. With a current value of 0, a request of 1 differs and
// a request of 0 does not. Since -1 marks a missing request, it cannot be asked for as a value.
bool row_differs(const HBAParameters* current, int row) {
  const std::int32_t given = User_NVRam_Entry[row].Value;
  return given != kUserParamNotGiven && given != current_of(current, row);
}

}  // namespace

extern "C" {

// With every row at its starting value, IsConfigChanged and CheckForRebootMsg both return 0.
UserParamEntry User_NVRam_Entry[ZV_USER_NVRAM_ENTRIES] = {
    {"DR", "DataRate", kUserParamNotGiven},
    {"CO", "ConnectionOption", kUserParamNotGiven},
    {"EF", "EnableFCTape", kUserParamNotGiven},
    {"ML", "MaximumLunsPerTarget", kUserParamNotGiven},
    {"HL", "EnableHardLoopID", kUserParamNotGiven},
    {"HD", "HardLoopID", kUserParamNotGiven},
    {"FR", "FrameSize", kUserParamNotGiven},
    {"FL", "EnableLipFullLogin", kUserParamNotGiven},
    {"LP", "EnableLipReset", kUserParamNotGiven},
    {"TR", "EnableTargetReset", kUserParamNotGiven},
    {"EL", "EnableExtendedLogging", kUserParamNotGiven},
    {"RD", "ResetDelay", kUserParamNotGiven},
    {"LR", "LoginRetryCount", kUserParamNotGiven},
    {"LT", "LinkDownTimeout", kUserParamNotGiven},
    {"LD", "LinkDownError", kUserParamNotGiven},
    {"PD", "PortDownRetryCount", kUserParamNotGiven},
    {"ET", "ExecutionThrottle", kUserParamNotGiven},
    {"FE", "FastErrorReporting", kUserParamNotGiven},
    {"OM", "OperationMode", kUserParamNotGiven},
    {"ID", "InterruptDelayTimer", kUserParamNotGiven},
    {"EB", "EnableBIOS", kUserParamNotGiven},
    {"EO", "EnableReceiveOutOfOrderFrame", kUserParamNotGiven},
    {"DS", "DescendingLoopIDSearch", kUserParamNotGiven},
    {"EE", "EnableLR", kUserParamNotGiven},
    {"ES", "EnableSelectableBoot", kUserParamNotGiven},
    {"FN", "EnableFabricAssignWWN", kUserParamNotGiven},
    {"FB", "EnableFabricAssignBootLun", kUserParamNotGiven},
    {"DP", "EnableDPort", kUserParamNotGiven},
    {"ED", "EnableDistanceSupport", kUserParamNotGiven},
    {"MS", "EnableMinSpeed", kUserParamNotGiven},
};

// Unlike the other tests, this one walks the device database's list, so it does not depend on the
// engine list having been built.
int DetectLinuxVmWareDriver(void) {
  const int found = any_port(GetDeviceList()->firstDevice, [](SDMDevice* d) {
    return isCurrDriverType(d, "-vm") != 0 || isCurrDriverType(d, "vmw") != 0;
  });
  TCLILogMessage(100, "DetectLinuxVmWareDriver: returns %d", found);
  return found;
}

int DetectLinuxIOCTLModuleDriver(void) {
  return any_engine_port([](SDMDevice* d) { return isCurrDriverType(d, "ioctl") != 0; });
}

int DetectLinuxSysFSDriver(void) {
  return any_engine_port([](SDMDevice* d) { return isCurrDriverType(d, "-k") != 0 || isCurrDriverType(d, ".k") != 0; });
}

int DetectMiniPortDriverType(void) { return -1; }
int DetectMiniPortDriverTypeForSingleAdapter(void) { return -1; }

// Looks for class 0, while Detect4GbHBA takes classes 1 to 3. A class above 3 satisfies neither.
int Detect2GbHBA(void) {
  const int found = any_engine_port([](SDMDevice* d) { return Get4GbAnd8GbKXCType(d) == 0; });
  if (found) TCLILogMessage(100, "Detect2GbHBA: Found 2Gb HBA");
  return found;
}

int Detect4GbHBA(void) {
  const int found = any_engine_port([](SDMDevice* d) {
    const int c = Get4GbAnd8GbKXCType(d);
    return c >= 1 && c <= 3;
  });
  if (found) TCLILogMessage(100, "Detect4GbHBA: Found 4Gb HBA");
  return found;
}

// The 8Gb and 16Gb tests compare the CoreGetKXCType number, not the speed class used by the 2Gb
// and 4Gb tests; the two numberings must not be mixed.
int Detect8GbHBA(void) {
  const int found = any_engine_port([](SDMDevice* d) { return kxc_in(d, {12, 15, 17}); });
  if (found) TCLILogMessage(100, "Detect8GbHBA: Found 8Gb HBA");
  return found;
}

// Gives the 8Gb answer, so an engine list holding only ports of the Detect16GbHBA types yields 0.
int DetectQoSSupportedDevice(void) { return Detect8GbHBA(); }

int Detect16GbHBA(void) {
  const int found = any_engine_port([](SDMDevice* d) { return kxc_in(d, {21, 24, 25, 26}); });
  if (found) TCLILogMessage(100, "Detect16GbHBA: Found 16Gb/32Gb HBA");
  return found;
}

// The text must hold one of the two VMware markers and then pass a check on each of its first four
// pieces. "7.08-vm33.1" is cut into 7, 08, vm33 and 1 and gives 1; "7.08-vm66.1" fails at the
// third piece and gives 0. A result of 115 is nonzero too, so callers should compare with 1.
int isVMwareSpecificInboxDriver(const char* version) {
  if (version == nullptr) return -1;
  if (std::strstr(version, "-vm") == nullptr && std::strstr(version, "vmw") == nullptr) return 0;
  Pieces p(version, ".- ");
  if (p.copy == nullptr) return 115;
  bool ok = true;
  for (int i = 0; i < p.count && i < 4 && ok; ++i) {
    const char* s = p.piece[i];
    const std::size_t n = std::strlen(s);
    TCLILogMessage(100, "isVMwareSpecificInboxDriver: pVersionString=%s", s);
    switch (i) {
      case 0: ok = s[0] == '7'; break;
      case 1: ok = n >= 2 && std::strncmp(s, "08", 2) == 0; break;
      case 2: ok = n >= 4 && s[2] == '3' && s[3] == '3'; break;
      default: ok = s[0] == '1'; break;
    }
  }
  return ok ? 1 : 0;
}

int isWindowsServer2k8InboxDriver(const char* version) {
  if (version == nullptr) return -1;
  if (strcasecmp(version, "9.1.4.5") == 0 || strcasecmp(version, "9.1.4.6") == 0) return 1;
  Pieces p(version, ".,  ");
  if (p.copy == nullptr) return 115;
  bool ok = true;
  for (int i = 0; i < p.count && i < 4 && ok; ++i) {
    const char* s = p.piece[i];
    switch (i) {
      case 0: ok = s[0] == '9'; break;
      case 1: ok = s[0] == '1'; break;
      case 2: ok = s[0] == '4'; break;
      default: ok = std::strlen(s) >= 2 && (s[0] == '5' || s[0] == '6'); break;
    }
  }
  return ok ? 1 : 0;
}

// The caller's buffer is changed: after "6.3.1" has returned 1, it reads "6". Pass a copy if the
// text is still needed. A missing second number counts as 0, so "6" gives 0.
int isFlashFixedLinuxVersion(char* version) {
  if (version == nullptr) return 0;
  char* rest = nullptr;
  const char* first = strtok_r(version, ".", &rest);
  if (first == nullptr) return 0;
  const long major = std::strtol(first, nullptr, 10);
  const char* second = strtok_r(nullptr, ".", &rest);
  const long minor = second != nullptr ? std::strtol(second, nullptr, 10) : 0;
  return major >= 6 && minor >= 3 ? 1 : 0;
}

// Counts pieces between dots and does not look at their content: "1.24.7" gives 1 and "1.24" gives
// 0. The cutting is done on a copy of at most 31 characters, so the caller's text stays whole.
int isFcodeVersion(const char* version) {
  if (version == nullptr) return 0;
  char copy[32];
  std::strncpy(copy, version, sizeof copy - 1);
  copy[sizeof copy - 1] = '\0';
  char* rest = nullptr;
  int pieces = 0;
  for (char* p = strtok_r(copy, ".", &rest); p != nullptr && pieces < 3; p = strtok_r(nullptr, ".", &rest)) ++pieces;
  return pieces >= 3 ? 1 : 0;
}

// Returns 1 at the first request that differs from the port's current value, and 0 for a null
// argument. Rows that do not apply to the adapter are left out, so a request for such a row alone
// counts as no change.
int IsConfigChanged(SDMDevice* device, const HBAParameters* current) {
  if (device == nullptr || current == nullptr) return 0;
  const int lumbrel = isLumbrelAdapter(device);
  // For these adapters only the EnableBIOS row counts, and for kind 1 extended logging as well;
  // the other rows are not compared.
  if (lumbrel == 1 || lumbrel == 2) {
    if (row_differs(current, kRowEnableBios)) return 1;
    if (lumbrel == 1 && row_differs(current, kRowExtendedLogging)) return 1;
    return 0;
  }
  const bool older_than_4gb = CoreGetKXC4GbType(device) != 0;
  const int kxc = CoreGetKXCType(device);
  const int speed_class = Get4GbAnd8GbKXCType(device);
  for (int row = 0; row < ZV_USER_NVRAM_ENTRIES; ++row) {
    switch (row) {
      // Requests in these three rows are not reported as a change for any adapter.
      case kRowLinkDownError:
      case kRowFastErrorReporting:
      case kRowSelectableBoot:
        continue;
      case kRowExtendedLogging:
        if (older_than_4gb) continue;
        break;
      // Compared only from CoreGetKXCType 2 upwards.
      case kRowInterruptDelayTimer:
        if (kxc < 2) continue;
        break;
      // These three rows count only from speed class 1 upwards, so a class 0 adapter ignores them.
      case kRowOutOfOrderFrame:
      case kRowFabricAssignWwn:
      case kRowFabricAssignBootLun:
        if (speed_class < 1) continue;
        break;
      default:
        break;
    }
    if (row_differs(current, row)) return 1;
  }
  return 0;
}

// Tells whether a request other than the execution throttle was given; current values play no
// part, so asking for the value already set also gives 1. The first argument is ignored. A count
// of 40 is cut to 30 rows, and -1 becomes 65535 and then 30.
int CheckForRebootMsg(void*, int count) {
  // The row count comes from callers as a 16-bit number; rows past the
  // table do not exist.
  int rows = static_cast<std::uint16_t>(count);
  if (rows > ZV_USER_NVRAM_ENTRIES) rows = ZV_USER_NVRAM_ENTRIES;
  int result = 0;
  for (int row = 0; row < rows && result == 0; ++row) {
    const UserParamEntry& e = User_NVRam_Entry[row];
    if (e.Value == kUserParamNotGiven) continue;
    // An execution throttle request does not call for the message, so given alone it leaves the
    // result at 0.
    if (std::strcmp(e.Name, "ExecutionThrottle") == 0 || std::strcmp(e.Alias, "ET") == 0) continue;
    result = 1;
  }
  TCLILogMessage(100, "CheckForRebootMsg: returns %d....\n", result);
  return result;
}

}  // extern "C"
