// The capability checks over arbitrary version texts: the first byte picks
// the check, the rest is the text (as long as the widest version field).
#include <cstddef>
#include <cstdint>
#include <string>

#include "../core/fuzz_support.h"
#include "fabric/capabilities.h"

namespace {

// Fixes the second argument at 1 so that the check fits the one-argument Check signature.
int fcoe_reset(const char* v) { return isWindowsFCoEDriverWithResetDisableSupport(v, 1); }
// The length passed on counts the ending NUL: a text of 5 characters gives 6.
int server_fec(const char* v) {
  return isWindowsServerFECImplDriverVersion(v, static_cast<int>(std::char_traits<char>::length(v)) + 1);
}

using Check = int (*)(const char*);
// The position in this table is what the input's first byte selects, modulo the 21 entries: 15
// picks fcoe_reset, and 21 wraps round to the first entry. Inserting or reordering entries changes
// which check a saved input reaches.
constexpr Check kChecks[] = {
    isFirmwareWithFECSupport, isFirmwareWithBBCRSupport, isFirmwareWithDPortSupport,
    isFirmwareWithEdcUpdateSupport, zvfabric::isFirmwareWithTemperatureReadSupport, zvfabric::isFCoELinkStatsSupport,
    zvfabric::isImprovedInboxPhase2DriverVersion, zvfabric::isLinuxIOCTLModuleOnlyDriverVersion,
    isLoopbackEnabledLinuxFCoEDriver, isLinuxDriverWithSupportedSpeed, isEsxDriverWithSupportedSpeed,
    isSLESDrvWithStatsSupport, isRHELDrvWithStatsSupport, countTokenDriverVersion, isWindowsLegacyDriver,
    fcoe_reset, server_fec, isSolarisZVADriverWithNPIV, isLinuxSdmApiWithEdcUpdateSupport,
    zvfabric::isLinux24KernelRelease, zvfabric::isMaxBiDiSupportedKernelRelease};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  corefuzz::quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const Check check = kChecks[data[0] % (sizeof kChecks / sizeof kChecks[0])];
  // One selector byte plus at most 256 characters of text.
  if (size > 257) size = 257;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  // Cuts the text at its first NUL, so the string's own length agrees with what a C string reader
  // sees.
  text = text.c_str();
  check(text.c_str());
  return 0;
}
