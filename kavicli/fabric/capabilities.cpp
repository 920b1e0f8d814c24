/*
 * Answers whether a driver, firmware, kernel release or management API supports a feature, mostly
 * by parsing its version text. A text is copied into a private buffer, split into pieces and
 * compared position by position, usually against a table of steps that walk() reads; some checks
 * compare the numbers directly. The pieces point into the copy, so the copy must outlive them. The
 * checks without a version argument take the text from the host or run the same checks over the
 * device list. The fabric scanning functions at the end share g_coreFabricScanningEnable and
 * g_RunWithVirtualDriver, so the order of their calls matters.
 */
#include "fabric/capabilities.h"

// The HBA API header uses struct tm without including its header.
#include <ctime>

#include <hbaapi.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/corestruc.h"
#include "core/coreutil.h"
#include "core/logmessage.h"
#include "core/prefs.h"
#include "core/utils.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/engine/hostinfo.h"

// TCLIForceFabricScanningOption sets this to 1 on a nonzero value, and no function here clears it
// again. While it is set, a later forced zero leaves the HBA library loaded.
std::int32_t g_RunWithVirtualDriver = 0;

namespace {

// Delimiter sets of the version texts.
constexpr const char* kDriverDelims = "-.k ";    // Linux and ESX drivers
constexpr const char* kFirmwareDelims = ". ";    // firmware
constexpr const char* kWindowsDelims = "., ";   // Windows drivers
constexpr const char* kSdmApiDelims = "-. ";     // device-management API
constexpr const char* kKernelDelims = ".";       // kernel release

// A zeroed copy of the text, cleaned to digits and dots when asked; owns
// its memory. ok() is false when the copy cannot be had.
class Copy {
 public:
  // A size of 0 means the whole text. Otherwise size is the buffer's capacity with its terminator,
  // so at most size - 1 characters are kept and the zeroed last byte ends the string.
  Copy(const char* text, bool clean, std::size_t size = 0) {
    if (text == nullptr) return;
    const std::size_t n = size != 0 ? size : std::strlen(text) + 1;
    buf_ = static_cast<char*>(CoreZMalloc(static_cast<int>(n)));
    if (buf_ == nullptr) return;
    if (clean) {
      // The cleaner writes at most the text's own characters.
      if (n > std::strlen(text)) CleanStr3(text, buf_);
      else {
        // The cleaner takes no limit, so a buffer shorter than the text could overflow. The text
        // is cleaned at full length first and cut afterwards, which makes the limit count cleaned
        // characters, not raw ones.
        std::vector<char> whole(std::strlen(text) + 1, '\0');
        CleanStr3(text, whole.data());
        std::memcpy(buf_, whole.data(), n - 1);
      }
    } else {
      std::memcpy(buf_, text, n - 1 < std::strlen(text) ? n - 1 : std::strlen(text));
    }
  }
  ~Copy() { CoreFree(buf_); }
  // Two copies holding one pointer would free it twice.
  Copy(const Copy&) = delete;
  Copy& operator=(const Copy&) = delete;
  bool ok() const { return buf_ != nullptr; }
  char* text() { return buf_; }

 private:
  char* buf_ = nullptr;
};

// Pieces of text at any delimiter character, empty pieces dropped; the
// re-entrant tokenizer keeps two walks on different threads apart.
std::vector<char*> tokens(char* text, const char* delims) {
  // The tokenizer writes terminators into text and the vector holds pointers into it. The caller
  // must keep the buffer alive while it uses the pieces and do any comparison of the whole text
  // beforehand.
  std::vector<char*> out;
  char* save = nullptr;
  for (char* t = strtok_r(text, delims, &save); t != nullptr; t = strtok_r(nullptr, delims, &save)) out.push_back(t);
  return out;
}

// The leading number of a token as the C library reads it, saturating at the
// 32-bit range.
int number(const char* token) {
  // Base 10 keeps a padded piece such as "08" from being read as octal. A piece with no leading
  // digits reads as 0, and "32-573" reads as 32.
  long long v = std::strtoll(token, nullptr, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

// One outcome of a position: the answer it leaves (kKeep leaves it) and
// whether the walk stops there.
enum Answer : signed char { kNo = 0, kYes = 1, kKeep = -1 };
struct Outcome {
  Answer answer;
  bool stop;
};
// The test for one position of a version: the piece is compared with threshold, and the outcome
// for above, equal or below applies.
struct Step {
  int threshold;
  Outcome above, equal, below;
};

// First letter: Y answers yes, N no, K keeps the answer so far. Second letter: S stops the walk, G
// goes on to the next piece.
constexpr Outcome YS{kYes, true}, YG{kYes, false}, NS{kNo, true}, NG{kNo, false}, KG{kKeep, false};

// The answer starts at 0 and is that of the last position reached, so a text shorter than the
// table ends with whatever its last piece left. Pieces beyond the table are ignored.
template <std::size_t N>
int walk(const std::vector<char*>& toks, const Step (&steps)[N]) {
  int result = 0;
  for (std::size_t i = 0; i < toks.size() && i < N; ++i) {
    const int v = number(toks[i]);
    const Step& s = steps[i];
    const Outcome& o = v > s.threshold ? s.above : v == s.threshold ? s.equal : s.below;
    if (o.answer != kKeep) result = o.answer;
    if (o.stop) break;
  }
  return result;
}

// A null version or a failed copy answers 0, the same as an unsupported version.
template <std::size_t N>
int rule(const char* version, bool clean, const char* delims, const Step (&steps)[N]) {
  if (version == nullptr) return 0;
  Copy c(version, clean);
  if (!c.ok()) return 0;
  return walk(tokens(c.text(), delims), steps);
}

// "Any value" at a position: the walk goes on and the answer stays.
constexpr Step kAnyStep = {0, KG, KG, KG};

constexpr Step kLoopback[] = {{8, YS, YG, NS}, {3, YG, YG, NS}, {0, YS, YG, NS},
                              {6, YS, YG, NS}, {5, YS, YG, NS}, {4, YS, YS, NS}};
// The fifth piece counts for nothing but must not end the walk: 8.3.0.5.9.5 passes on its sixth
// piece and 8.3.0.5.9.4 fails there.
constexpr Step kInboxPhase2[] = {{8, YS, YG, NS}, {3, YS, YG, NS}, {0, YS, YG, NS},
                                 {5, YS, YG, NS}, kAnyStep,        {5, YS, YS, NS}};
constexpr Step kLinuxSpeed[] = {{8, YS, YG, NS}, {7, YS, NG, NS}, {0, YS, YG, NS}, {48, YS, YS, NS}};
constexpr Step kEsxSpeed[] = {{2, YS, YG, NS}, {1, YS, YG, NS}, {56, YS, YS, NS}};
// Equal pieces leave a no until the third settles it: 4.4 answers 0, 4.4.9 answers 1, and a major
// of 5 answers 1 at once.
constexpr Step kEdcFirmware[] = {{4, YS, NG, NS}, {4, YG, NG, NS}, {9, YS, YS, NS}};
constexpr Step kTemperature[] = {{6, YS, NG, NS}, {6, YG, NG, NS}, {0, YS, YS, NS}};
constexpr Step kFcoeLinkStats[] = {{5, YS, NG, NS}, {2, YG, YG, NS}, {0, YS, YS, NS}};

constexpr int kSlesFloors[] = {10, 5, 2, 11, 11, 3};
constexpr int kRhelFloors[] = {10, 5, 2, 12, 6, 4};

// Unlike walk(), one piece at or above the floor of its own position is enough, whatever came
// before it: 8.5 answers 1 on its second piece, although 8 is below 10.
int stats_floor(const char* version, const int (&floors)[6]) {
  if (version == nullptr) return 0;
  Copy c(version, false);
  if (!c.ok()) return 0;
  const std::vector<char*> toks = tokens(c.text(), kDriverDelims);
  for (std::size_t i = 0; i < toks.size() && i < 6; ++i)
    if (number(toks[i]) >= floors[i]) return 1;
  return 0;
}

// Firmware floors read major, minor and sub-minor; -1 marks a number the
// text does not have.
struct Release {
  int major = -1, minor = -1, sub = -1;
};
// True means only that the text could be copied. An empty text also gives true and leaves the
// numbers at -1, which fails every floor the callers test.
bool firmware_release(const char* version, Release* r) {
  if (version == nullptr) return false;
  Copy c(version, false);
  if (!c.ok()) return false;
  const std::vector<char*> toks = tokens(c.text(), kFirmwareDelims);
  if (toks.size() > 0) r->major = number(toks[0]);
  if (toks.size() > 1) r->minor = number(toks[1]);
  if (toks.size() > 2) r->sub = number(toks[2]);
  return true;
}

// A null release becomes an empty text and answers 0. With bidi the floor is 2.6.32: a major of 3
// or a 2.7 passes early, 2.6.18 fails on its third piece, and 2.6 alone runs out of pieces and
// answers 0.
int kernel_release(const char* release, bool bidi) {
  char copy[128] = "";
  if (release != nullptr) std::snprintf(copy, sizeof copy, "%s", release);
  const std::vector<char*> toks = tokens(copy, kKernelDelims);
  if (!bidi) return toks.size() > 1 && number(toks[1]) == 4 ? 1 : 0;
  for (std::size_t i = 0; i < toks.size() && i < 3; ++i) {
    const int v = number(toks[i]);
    if (i == 0) {
      if (v <= 1) return 0;
      if (v >= 3) return 1;
    } else if (i == 1) {
      if (v <= 5) return 0;
      if (v >= 7) return 1;
    } else {
      return v >= 32 ? 1 : 0;
    }
  }
  return 0;
}

// Stops at the first port that passes the test; an empty device list answers 0.
template <typename Test>
int any_port(Test test) {
  for (SDMDevice* d = GetMyDeviceList()->firstDevice; d != nullptr; d = d->next)
    if (test(d)) return 1;
  return 0;
}

}  // namespace

namespace zvfabric {

int isLinuxIOCTLModuleOnlyDriverVersion(const char* version) {
  return version != nullptr && std::strstr(version, "ioctl") != nullptr ? 1 : 0;
}

int isImprovedInboxPhase2DriverVersion(const char* version) {
  return rule(version, true, kDriverDelims, kInboxPhase2);
}

int isFCoELinkStatsSupport(const char* version) { return rule(version, false, kFirmwareDelims, kFcoeLinkStats); }

int isFirmwareWithTemperatureReadSupport(const char* version) {
  return rule(version, false, kFirmwareDelims, kTemperature);
}

int isLinux24KernelRelease(const char* release) { return kernel_release(release, false); }
int isMaxBiDiSupportedKernelRelease(const char* release) { return kernel_release(release, true); }

}  // namespace zvfabric

extern "C" {

int isFirmwareWithFECSupport(const char* version) {
  Release r;
  if (firmware_release(version, &r) && r.major >= 8) return 1;
  TCLILogMessage(100, "isFirmwareWithFECSupport: Unsupported FEC firmware!");
  return 0;
}

// The floor is 8.3.1. For 8.3 the missing third number stays -1, so it is refused, unlike in
// isFirmwareWithDPortSupport, where 8.3 is enough.
int isFirmwareWithBBCRSupport(const char* version) {
  Release r;
  if (firmware_release(version, &r)) {
    if (r.major > 8) return 1;
    if (r.major == 8 && r.minor > 3) return 1;
    if (r.major == 8 && r.minor == 3 && r.sub > 0) return 1;
  }
  TCLILogMessage(100, "isFirmwareWithBBCRSupport: Unsupported BBCR firmware!");
  return 0;
}

int isFirmwareWithDPortSupport(const char* version) {
  Release r;
  if (firmware_release(version, &r)) {
    if (r.major > 8) return 1;
    if (r.major == 8 && r.minor >= 3) return 1;
  }
  TCLILogMessage(100, "isFirmwareWithDPortSupport: Unsupported firmware!");
  return 0;
}

int isFirmwareWithEdcUpdateSupport(const char* version) {
  return rule(version, false, kFirmwareDelims, kEdcFirmware);
}

int isLoopbackEnabledLinuxFCoEDriver(const char* version) { return rule(version, false, kDriverDelims, kLoopback); }
int isLinuxDriverWithSupportedSpeed(const char* version) { return rule(version, false, kDriverDelims, kLinuxSpeed); }
int isEsxDriverWithSupportedSpeed(const char* version) { return rule(version, false, kDriverDelims, kEsxSpeed); }
int isSLESDrvWithStatsSupport(const char* version) { return stats_floor(version, kSlesFloors); }
int isRHELDrvWithStatsSupport(const char* version) { return stats_floor(version, kRhelFloors); }

int countTokenDriverVersion(const char* version) {
  if (version == nullptr) return 0;
  Copy c(version, true);
  if (!c.ok()) return 0;
  // The delimiters are a set of single characters, not the word "debug". Empty pieces are not
  // counted, so 8.3.7.0.6.0 gives 6.
  return static_cast<int>(tokens(c.text(), ".-k debug").size());
}

// Not a plain yes or no: a null text answers -1 and a failed copy 115, so callers must compare
// with 1 instead of testing for nonzero.
int isWindowsLegacyDriver(const char* version) {
  if (version == nullptr) return -1;
  if (striscmp(version, "9.1.4.15") == 0) return 1;
  Copy c(version, true);
  if (!c.ok()) return 115;
  const std::vector<char*> toks = tokens(c.text(), kWindowsDelims);
  static constexpr char kLeading[] = {'9', '1', '4'};
  for (std::size_t i = 0; i < toks.size() && i < 4; ++i) {
    if (i < 3 && toks[i][0] != kLeading[i]) return 0;
    if (i == 3 && std::strlen(toks[i]) < 2) return 0;
  }
  return 1;
}

int isWindowsFCoEDriverWithResetDisableSupport(const char* version, int flag) {
  if (version == nullptr) return 0;
  Copy c(version, true);
  if (!c.ok()) return 0;
  // These two versions pass whatever the flag says. They must be compared before the tokenizer
  // below cuts the text at its first delimiter.
  if (striscmp(c.text(), "9.1.9.39") == 0 || striscmp(c.text(), "9.1.9.46") == 0) return 1;
  const Step steps[] = {{9, YS, YG, NS}, {1, YS, YG, NS}, {9, YS, YG, NS}, {(flag & 0xFF) != 0 ? 39 : 46, YS, YS, NS}};
  return walk(tokens(c.text(), kWindowsDelims), steps);
}

int isWindowsServerFECImplDriverVersion(const char* version, int size) {
  if (version == nullptr || size <= 0) return 1;
  Copy c(version, true, static_cast<std::size_t>(size));
  if (!c.ok()) return 1;
  for (const char* known : {"9.1.11.24", "9.1.11.27", "9.1.11.28"})
    if (striscmp(c.text(), known) == 0) return 1;
  const std::vector<char*> toks = tokens(c.text(), kWindowsDelims);
  static constexpr int kFixed[] = {9, 1, 11};
  for (std::size_t i = 0; i < toks.size() && i < 4; ++i) {
    const int v = number(toks[i]);
    if (i < 3 && v != kFixed[i]) return 0;
    if (i == 3 && v != 24 && v != 27 && v != 28) return 0;
  }
  return 1;
}

int isSolarisZVADriverWithNPIV(const char*) { return 0; }

int isLinux24Kernel(void) { return zvfabric::isLinux24KernelRelease(OSSGetHostVersion()); }
int isMaxBiDiSupportedKernel(void) { return zvfabric::isMaxBiDiSupportedKernelRelease(OSSGetHostVersion()); }

int isLinuxSdmApiWithEdcUpdateSupport(const char* version) {
  // The empty text must be turned away here, since the tokenizer starts one character into the
  // copy.
  if (version == nullptr || version[0] == '\0') return 0;
  Copy c(version, false);
  if (!c.ok()) return 0;
  // The text starts with the "v" of its version.
  std::vector<char*> toks = tokens(c.text() + 1, kSdmApiDelims);
  // The third piece is the word "build" and its number; a shorter piece has
  // no number, which reads as 0.
  if (toks.size() > 2) toks[2] = std::strlen(toks[2]) >= 5 ? toks[2] + 5 : toks[2] + std::strlen(toks[2]);
  // With build 25 the next piece decides: v4.0-build25 answers 0, v4.0-build25-1 answers 1, and
  // build26 answers 1 at once.
  static constexpr Step kSteps[] = {{4, YS, YG, NS}, {0, YG, YG, NS}, {25, YS, NG, NS}, {1, YS, YS, NS}};
  return walk(toks, kSteps);
}

int isSupportedLinuxSdmApi(void) {
  HostInformation* info = CreateNewHostInformation();
  if (info == nullptr) return 0;
  // Stays empty when the host query fails, which then reads as unsupported. The precision in the
  // copy below bounds the read to the field even if it has no terminator.
  char version[64] = "";
  if (GetHostInformation(info) == 0)
    std::snprintf(version, sizeof version, "%.*s", static_cast<int>(sizeof info->SdmApiVersion), info->SdmApiVersion);
  const int answer = isLinuxSdmApiWithEdcUpdateSupport(version);
  DeleteHostInformation(info);
  return answer;
}

int isDriverWithSupportedSpeed(const SDMDevice* device) {
  if (device == nullptr) return 0;
  // One byte longer than the field and zeroed, so the text is terminated even when the version
  // fills the field.
  char version[sizeof device->DeviceNodeProperty.DriverVersion + 1] = "";
  std::memcpy(version, device->DeviceNodeProperty.DriverVersion, sizeof device->DeviceNodeProperty.DriverVersion);
  return isLinuxDriverWithSupportedSpeed(version);
}

int IsLinuxSysfsWithStatsSupportsDriver(void) {
  const bool redHat = isHostSystemType("Red Hat") != 0;
  return any_port([&](const SDMDevice* d) {
    char version[sizeof d->DeviceNodeProperty.DriverVersion + 1] = "";
    std::memcpy(version, d->DeviceNodeProperty.DriverVersion, sizeof d->DeviceNodeProperty.DriverVersion);
    return (redHat ? isRHELDrvWithStatsSupport(version) : isSLESDrvWithStatsSupport(version)) != 0;
  });
}

int IsLinuxVPortSupportsDriver(void) {
  const int qualifies = any_port([](const SDMDevice* d) {
    char version[sizeof d->DeviceNodeProperty.DriverVersion + 1] = "";
    std::memcpy(version, d->DeviceNodeProperty.DriverVersion, sizeof d->DeviceNodeProperty.DriverVersion);
    return zvfabric::isImprovedInboxPhase2DriverVersion(version) != 0 || countTokenDriverVersion(version) > 5;
  });
  // Even with the preference on, the answer is 0 unless some port's driver qualifies. Otherwise
  // the preference's own value is returned, not reduced to 0 or 1.
  return qualifies ? TCLIPreferenceGetKeyValue("node.hba.virtual.vport.enable", 0) : 0;
}

int DetectSolarisZVADriverWithNPIV(void) {
  return any_port([](const SDMDevice* d) { return isSolarisZVADriverWithNPIV(d->DeviceNodeProperty.DriverVersion) != 0; });
}

int isStorPortDriverSpecificHBA(const SDMDevice*) { return -1; }
int GetHBADriverType(void) { return -1; }

int TCLIGetFabricScanningOption(void) {
  const int value = TCLIPreferenceGetKeyValue("node.agent.fabric.scanning.enable", 0);
  TCLILogMessage(100, "TCLIGetFabricScanningOption: Fabric scanning is %s (%d)", value != 0 ? "enabled" : "disabled",
                 value);
  // Overwrites whatever TCLISetFabricScanningOption or TCLIForceFabricScanningOption stored
  // before.
  g_coreFabricScanningEnable = value;
  return value;
}

// Changes only the value in memory, not the preference, so the next TCLIGetFabricScanningOption
// replaces it.
int TCLISetFabricScanningOption(int value) {
  TCLILogMessage(100, "TCLISetFabricScanningOption: value=%d, run with virtual driver=%d", value,
                 g_RunWithVirtualDriver);
  g_coreFabricScanningEnable = value;
  TCLILogMessage(100, "TCLISetFabricScanningOption: fabric scanning=%d", g_coreFabricScanningEnable);
  // The value is set: the callers go on to refresh the devices with it.
  return 0;
}

// A nonzero value turns scanning on and marks the virtual driver as running. Zero never changes
// the scanning value: it unloads the HBA library if the mark is not set and otherwise does
// nothing.
int TCLIForceFabricScanningOption(int value) {
  if (value != 0) {
    g_coreFabricScanningEnable = value;
    g_RunWithVirtualDriver = 1;
  } else if (g_RunWithVirtualDriver == 0) {
    TCLILogMessage(100, "Unloading HBA API library...");
    (void)HBA_FreeLibrary();
  }
  return 0;
}

int TCLIGetVirtualDriverRunStatus(void) { return g_RunWithVirtualDriver; }

}  // extern "C"
