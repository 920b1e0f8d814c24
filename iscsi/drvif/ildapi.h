/*
 * Declares how the program reaches the iSCSI driver library: calls to open and close it, the
 * binding's global state, and one C-linkage wrapper per entry point. ILD_ENTRY_POINTS drives both
 * the wrapper declarations and, through the slot count, the length of the pointer table, so the
 * two cover the same set. The constants are single-bit masks, one group for the library's
 * DriverSupported1 word and two for the program's own feature words.
 */
#pragma once
// The binding of the low-level iSCSI driver library and its call wrappers.
#include <cstdint>

#include "ildif.h"
#include "sdmgt.h"

// Features the library reports in DriverSupported1; a wrapper is refused
// while the library's masks are active and its bit is clear.
inline constexpr std::uint32_t ILD_FEATURE_BASIC = 0x1;
// Each mask in this group is one bit: a DriverSupported1 of 0x3 has basic and flash set and
// network read clear.
inline constexpr std::uint32_t ILD_FEATURE_FLASH = 0x2;
inline constexpr std::uint32_t ILD_FEATURE_NETWORK_READ = 0x4;
inline constexpr std::uint32_t ILD_FEATURE_NETWORK_WRITE = 0x8;
inline constexpr std::uint32_t ILD_FEATURE_TARGETS_READ = 0x10;
inline constexpr std::uint32_t ILD_FEATURE_TARGETS_WRITE = 0x20;
inline constexpr std::uint32_t ILD_FEATURE_CONN_ERROR_LOG = 0x40;
inline constexpr std::uint32_t ILD_FEATURE_FW_DETAIL = 0x80;
inline constexpr std::uint32_t ILD_FEATURE_PING = 0x100;
inline constexpr std::uint32_t ILD_FEATURE_STATISTICS = 0x200;
inline constexpr std::uint32_t ILD_FEATURE_IPV6_LOGS = 0x400;
// The values are not a gapless run: 0x800 is unnamed here, and so is 0x40000 further down. Take a
// value from the library's definition, not from its place in the list.
inline constexpr std::uint32_t ILD_FEATURE_DIAGNOSTICS = 0x1000;
inline constexpr std::uint32_t ILD_FEATURE_ISNS = 0x2000;
inline constexpr std::uint32_t ILD_FEATURE_DCBX = 0x4000;
inline constexpr std::uint32_t ILD_FEATURE_DISCOVERED = 0x8000;
inline constexpr std::uint32_t ILD_FEATURE_CURRENT_TARGET_IP = 0x10000;
inline constexpr std::uint32_t ILD_FEATURE_CORE_DUMP = 0x20000;
inline constexpr std::uint32_t ILD_FEATURE_BOOT_TARGET = 0x80000;

// Bits of the API feature words g_ISDApiFeatures.
inline constexpr std::uint32_t RARADAD_FEATURE_M1_FLASH_DDB_SELECTOR = 0x1;
inline constexpr std::uint32_t RARADAD_FEATURE_M1_FLASH_DDB_THROUGH_DRVAPI = 0x2;
inline constexpr std::uint32_t RARADAD_FEATURE_M1_USE_DRVAPI = 0x4;
inline constexpr std::uint32_t RARADAD_FEATURE_M1_GEN2_FLASH_DDB_PASSTHRU = 0x8;
inline constexpr std::uint32_t RARADAD_FEATURE_M1_DRVAPI_EVENTS_AND_DUMPS = 0x10;
inline constexpr std::uint32_t RARADAD_FEATURE_M1_DRVAPI_40XX = 0x20;
inline constexpr std::uint32_t RARADAD_FEATURE_M1_DISABLE_DRVAPI_DRIVER_FEATURE_MASK = 0x40;
// The M2 masks start again at 0x1 because they belong to a second word: 0x8 is
// GEN2_FLASH_DDB_PASSTHRU in M1 but FW_UPDATE_8442 in M2. The compiler cannot catch a mask tested
// against the wrong word.
inline constexpr std::uint32_t RARADAD_FEATURE_M2_ALLOW_8442 = 0x1;
inline constexpr std::uint32_t RARADAD_FEATURE_M2_FW_UPDATE_8242 = 0x2;
inline constexpr std::uint32_t RARADAD_FEATURE_M2_FW_UPDATE_8342 = 0x4;
inline constexpr std::uint32_t RARADAD_FEATURE_M2_FW_UPDATE_8442 = 0x8;
inline constexpr std::uint32_t RARADAD_FEATURE_M2_WHOLE_CHAP_TABLE = 0x10;
inline constexpr std::uint32_t RARADAD_FEATURE_M2_READ_PAST_EMPTY_DDB_CHUNK = 0x20;
inline constexpr std::uint32_t RARADAD_FEATURE_M2_NO_FLASH_CHUNK_SLEEP = 0x40;
inline constexpr std::uint32_t RARADAD_FEATURE_M2_GEN2_CHAP_PASSTHRU = 0x80;
inline constexpr std::uint32_t RARADAD_FEATURE_M2_ISNS_WITHOUT_INITFW = 0x200;
inline constexpr std::uint32_t RARADAD_FEATURE_M2_SKIP_FW_VERSION_CHECK = 0x400;

// Sizes of the records some wrappers zero.
inline constexpr std::uint32_t ILD_SEND_TARGET_ENTRY_SIZE = 304;

// The binding's state.
extern std::int32_t g_DRVAPILibInitStatus;
extern void* g_ILDLibHandle;
// Sized for one element per ildif::Slot. The elements are untyped, so a call must first cast to
// the _fn type of the same entry point; a mismatched pair still compiles.
extern void* g_DRVAPILIB_ptrs[ildif::kSlotCount];
extern ILD_API_FEATURES g_DRVAPIFeatures;
extern std::int32_t g_DriverMaskActive;
extern char g_installDirectory[256];
extern const char g_DrvapiInterfaceMarker[];

extern "C" {

SDMGT_STATUS openDRVAPILibrary(void);
SDMGT_STATUS closeDRVAPILibrary(void);
SDMGT_STATUS IFILDInit(ILD_INIT_PARAMS* params);
SDMGT_STATUS IFILDGetAPIFeatures(ILD_API_FEATURES* features);
SDMGT_STATUS IFILDCleanUp(std::uint32_t value);
SDMGT_STATUS SetInstallDir(const char* directory);
SDMGT_STATUS GetLastErrorStr(std::int32_t size, char* buffer);
void* ildif_Malloc(std::uint32_t size);
void* ildif_ZMalloc(std::uint32_t size);
void ildif_PtrFree(void** p);

SDMGT_STATUS SDILDGetAPIFeatures(ILD_API_FEATURES* features);
SDMGT_STATUS SDILDSetAPIFeatures(ILD_API_FEATURES* features);
std::int32_t UtilGetISDMDeviceFromILDDevice(std::uint32_t* device, std::uint32_t handle);
std::int32_t UtilGetModelFromILDDevice(std::int32_t* model, std::uint32_t handle);
std::int32_t UtilIsiSCSIGen2ILDChipSupported(std::uint32_t handle, std::uint32_t* status);

// The wrappers: each takes its entry point's arguments.
#define ILD_DECLARE_WRAPPER(name, params) SDMGT_STATUS IF##name params;
// The row for ILDRefreshCHAP becomes SDMGT_STATUS IFILDRefreshCHAP(ILD_HANDLE h). The rows for
// ILDInit, ILDGetAPIFeatures and ILDCleanUp repeat prototypes written out above, which compiles
// only while both forms agree.
ILD_ENTRY_POINTS(ILD_DECLARE_WRAPPER)
#undef ILD_DECLARE_WRAPPER

}  // extern "C"
