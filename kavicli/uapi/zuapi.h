#pragma once
// The unified API's process state and lifecycle: initialise, tear down,
// refresh or rebuild aside and swap the adapter inventory, tell the host when
// it is stale, and the host's OS name. The lifecycle calls hold the access
// mutex; nothing else does, so the host must not use an inventory while it
// asks for its rebuild or swap.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "uapi/zuapi_records.h"
#include "zv/export.h"

#ifndef ZV_PRINTF
#define ZV_PRINTF(f, a) __attribute__((format(printf, f, a)))
#endif

extern "C" {

// The alarm-notification callbacks the host registers through the Fibre
// Channel layer.
typedef void (*ZUAPI_ALARM_CALLBACK)(std::uint32_t adapter, std::uint32_t event, std::uint32_t detail,
                                     const char* text);
inline constexpr int kZuapiAlarmSlots = 32;

extern ZUAPI_AdapterEntryList* gpAdapterList;
extern ZUAPI_AdapterEntryList* gpBackupAdapterList;
// Set and read from the host's threads and the layers' polls, so atomic.
extern std::atomic<std::uint32_t> guInRefreshData;
extern std::atomic<std::uint32_t> guConfigChanged;
// The number of flash updates in progress (each of the three flash-update
// exports adds one while it runs).
extern std::atomic<std::uint32_t> gFlashUpdateInProgress;
extern char gpInstallationPath[256];
extern ZUAPI_ALARM_CALLBACK gAlarmCallbacks[kZuapiAlarmSlots];

// Results of the API's own making: the operation does not apply (or is not
// available in this build), and an option-ROM image whose components failed
// validation.
inline constexpr int ZUAPI_FUNCTION_NOT_APPLICABLE = 36;
inline constexpr int ZUAPI_UPDATE_ERROR_VALIDATE_FLASH_IMAGE_COMPONENTS = 522;
extern int gZUAPIMutexID;
extern const char ghbaConfFileName[];
extern const char ghbaConfFileContents[];
extern const char glibzvsdmFileName1[];
extern const char glibzvsdmFileName2[];

// Exports.
ZV_EXPORT int ZUAPI_Initialize(std::int32_t traceLevel, const char* installationDir);
ZV_EXPORT int ZUAPI_Uninitialize(void);
ZV_EXPORT int ZUAPI_RefreshData(void);
ZV_EXPORT int ZUAPI_DidConfigChange(void);
ZV_EXPORT int ZUAPI_ResetConfigChange(void);
ZV_EXPORT int ZUAPI_UpdateBackupAdapterList(void);
ZV_EXPORT int ZUAPI_SwapBackupToMainAdapterList(void);
ZV_EXPORT std::uint32_t ZUAPI_GetAdapterCount(void);
ZV_EXPORT ZUAPI_AdapterEntryList* ZUAPI_GetAdapterList(void);
// 0 written; 4 the buffer is too small and *length holds the size needed;
// -1 no name found.
ZV_EXPORT int ZUAPI_GetOSName(char* buffer, std::int32_t* length);

// Internal operations.
int getZUAPIMutexID(void);
void GetInstallationPath(void);
int checkAndInstallHBAConfFile(void);
// The library path to name in the file, or null when neither place holds a
// root-owned regular file that only root can write.
const char* findlibzvsdm_adapter_provider(char* buffer, std::size_t size);
// 1 when an open file names the entry at the start of a line, else 0.
int haslibzvsdmEntry(std::FILE* file);
// Writes the entry line naming the library: a new file, or appended after a
// blank line to an existing one; 0 when written.
int createHBAConfFile(int append, const char* libraryPath);
int CheckStructureSizes(void);
int LinuxGetDistributionType(char* buffer, std::int32_t* length);
int GetOSNameUsingUname(char* buffer, std::int32_t* length);
void DumpAdapterList(const ZUAPI_AdapterEntryList* list);
// The inventory's own record a host's record names: the record itself when
// it is an entry of the inventory or of the backup inventory; else the
// inventory's entry with its serial number (or, failing that, its NPAR
// interface name), respectively the inventory's copy of the port with its
// node and port names; null when the inventory has none.
ZUAPI_AdapterEntry* FindInventoryAdapterEntry(const ZUAPI_AdapterEntry* record);
ZUAPI_SDMDevice* FindInventoryFCRecord(const ZUAPI_SDMDevice* record);

}  // extern "C"
