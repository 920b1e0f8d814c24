#pragma once
// Driver, firmware, kernel and device-management API capabilities decided by
// version text, the fabric-scanning option and the virtual-driver flag. Each
// predicate answers 1 yes or 0 no unless its line says otherwise; none
// changes its text, and all are safe to call from several threads.
#include <cstdint>

#include "fcmodel/devicedb.h"

extern "C" {

extern std::int32_t g_RunWithVirtualDriver;

// ---- firmware version texts
int isFirmwareWithFECSupport(const char* version);
int isFirmwareWithBBCRSupport(const char* version);
int isFirmwareWithDPortSupport(const char* version);
int isFirmwareWithEdcUpdateSupport(const char* version);

// ---- driver version texts
int isLoopbackEnabledLinuxFCoEDriver(const char* version);
int isLinuxDriverWithSupportedSpeed(const char* version);
int isEsxDriverWithSupportedSpeed(const char* version);
int isSLESDrvWithStatsSupport(const char* version);
int isRHELDrvWithStatsSupport(const char* version);
// The number of numeric pieces, not a yes/no answer.
int countTokenDriverVersion(const char* version);
// -1 without a text, 115 when memory runs out.
int isWindowsLegacyDriver(const char* version);
int isWindowsFCoEDriverWithResetDisableSupport(const char* version, int flag);
// Yes without a text, for a size of 0 or less or when memory runs out.
int isWindowsServerFECImplDriverVersion(const char* version, int size);
int isSolarisZVADriverWithNPIV(const char* version);

// ---- host kernel and device-management API
int isLinux24Kernel(void);
int isMaxBiDiSupportedKernel(void);
int isLinuxSdmApiWithEdcUpdateSupport(const char* version);
// The host's device-management library supports the EDC update, by the rule
// above applied to the version it reports, on every host type.
int isSupportedLinuxSdmApi(void);

// ---- the engine's device list
int isDriverWithSupportedSpeed(const SDMDevice* device);
int IsLinuxSysfsWithStatsSupportsDriver(void);
int IsLinuxVPortSupportsDriver(void);
int DetectSolarisZVADriverWithNPIV(void);
// -1: no miniport or driver type is known on this platform.
int isStorPortDriverSpecificHBA(const SDMDevice* device);
int GetHBADriverType(void);

// ---- fabric scanning
int TCLIGetFabricScanningOption(void);
// Stores the value; 0, so the callers refresh the devices with it.
int TCLISetFabricScanningOption(int value);
int TCLIForceFabricScanningOption(int value);
int TCLIGetVirtualDriverRunStatus(void);

}  // extern "C"

namespace zvfabric {

// The predicates that the diagnostics reach through their own replaceable
// table (which holds the global names).
int isLinuxIOCTLModuleOnlyDriverVersion(const char* version);
int isImprovedInboxPhase2DriverVersion(const char* version);
int isFCoELinkStatsSupport(const char* version);
int isFirmwareWithTemperatureReadSupport(const char* version);

// The kernel predicates over a given release text.
int isLinux24KernelRelease(const char* release);
int isMaxBiDiSupportedKernelRelease(const char* release);

}  // namespace zvfabric
