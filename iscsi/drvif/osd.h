#pragma once
// The iSCSI driver interface's lower layer: the access mutex, the trace
// facility, the operating-system services and the extended-ioctl requests.
#include <pthread.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "sdmgt.h"

// ---- Extended-ioctl header ------------------------------------------------

#pragma pack(push, 1)
// What the driver receives on every kernel newer than 2.4.
struct ISCSI_EXT_IOCTL {
  std::uint8_t Signature[8];
  std::uint16_t AddrMode;
  std::uint16_t Version;
  std::uint16_t SubCode;
  std::uint16_t Instance;
  std::uint32_t Status;
  std::uint32_t DetailStatus;
  std::uint32_t Reserved1;
  std::uint32_t RequestLen;
  std::uint32_t ResponseLen;
  std::uint64_t RequestAdr;
  std::uint64_t ResponseAdr;
  std::uint16_t HbaSelect;
  std::uint32_t VendorSpecificStatus[11];
  std::uint64_t VendorSpecificData;
};

// The naturally aligned forms a 2.4 kernel expects: 32-bit and 64-bit machines.
struct ISCSI_EXT_IOCTL_24_32 {
  std::uint8_t Signature[8];
  std::uint16_t AddrMode;
  std::uint16_t Version;
  std::uint16_t SubCode;
  std::uint16_t Instance;
  std::uint32_t Status;
  std::uint32_t DetailStatus;
  std::uint32_t Reserved1;
  std::uint32_t RequestLen;
  std::uint32_t ResponseLen;
  std::uint64_t RequestAdr;
  std::uint64_t ResponseAdr;
  std::uint16_t HbaSelect;
  std::uint8_t Fill1[2];
  std::uint32_t VendorSpecificStatus[11];
  std::uint64_t VendorSpecificData;
};

struct ISCSI_EXT_IOCTL_24_64 {
  std::uint8_t Signature[8];
  std::uint16_t AddrMode;
  std::uint16_t Version;
  std::uint16_t SubCode;
  std::uint16_t Instance;
  std::uint32_t Status;
  std::uint32_t DetailStatus;
  std::uint32_t Reserved1;
  std::uint32_t RequestLen;
  std::uint32_t ResponseLen;
  std::uint8_t Fill0[4];
  std::uint64_t RequestAdr;
  std::uint64_t ResponseAdr;
  std::uint16_t HbaSelect;
  std::uint8_t Fill1[2];
  std::uint32_t VendorSpecificStatus[11];
  std::uint8_t Fill2[4];
  std::uint64_t VendorSpecificData;
};
#pragma pack(pop)

static_assert(sizeof(ISCSI_EXT_IOCTL) == 106);
static_assert(offsetof(ISCSI_EXT_IOCTL, AddrMode) == 8);
static_assert(offsetof(ISCSI_EXT_IOCTL, Status) == 16);
static_assert(offsetof(ISCSI_EXT_IOCTL, RequestLen) == 28);
static_assert(offsetof(ISCSI_EXT_IOCTL, ResponseLen) == 32);
static_assert(offsetof(ISCSI_EXT_IOCTL, RequestAdr) == 36);
static_assert(offsetof(ISCSI_EXT_IOCTL, ResponseAdr) == 44);
static_assert(offsetof(ISCSI_EXT_IOCTL, HbaSelect) == 52);
static_assert(offsetof(ISCSI_EXT_IOCTL, VendorSpecificStatus) == 54);
static_assert(offsetof(ISCSI_EXT_IOCTL, VendorSpecificData) == 98);
static_assert(sizeof(ISCSI_EXT_IOCTL_24_32) == 108);
static_assert(offsetof(ISCSI_EXT_IOCTL_24_32, RequestAdr) == 36);
static_assert(offsetof(ISCSI_EXT_IOCTL_24_32, HbaSelect) == 52);
static_assert(offsetof(ISCSI_EXT_IOCTL_24_32, VendorSpecificStatus) == 56);
static_assert(offsetof(ISCSI_EXT_IOCTL_24_32, VendorSpecificData) == 100);
static_assert(sizeof(ISCSI_EXT_IOCTL_24_64) == 116);
static_assert(offsetof(ISCSI_EXT_IOCTL_24_64, RequestAdr) == 40);
static_assert(offsetof(ISCSI_EXT_IOCTL_24_64, ResponseAdr) == 48);
static_assert(offsetof(ISCSI_EXT_IOCTL_24_64, HbaSelect) == 56);
static_assert(offsetof(ISCSI_EXT_IOCTL_24_64, VendorSpecificStatus) == 60);
static_assert(offsetof(ISCSI_EXT_IOCTL_24_64, VendorSpecificData) == 108);

namespace isdm {

inline constexpr std::uint32_t kExtIoctlBase = 0xc06a7a00;  // plus the request number
inline constexpr char kExtSignature[] = "ZELVOR";
inline constexpr std::uint16_t kExtVersion = 6;
inline constexpr int kBusyAttempts = 30;
inline constexpr std::uint32_t kBusyIntervalMs = 100;
inline constexpr std::size_t kAenSegmentSize = 12828;
inline constexpr std::size_t kAenUserCountOffset = 12560;

// Directions of a request.
enum : std::uint16_t { kDirNone = 0, kDirResponse = 1, kDirRequest = 2, kDirBoth = 3 };

// The uptime line's seconds since boot; false when a word is not understood.
bool parse_uptime(std::string_view line, std::uint32_t* seconds);
// The first printable run of a driver module that reads as a version
// ("5.xx.yy-d..." first, else "5.xx.yy...-k"); false when none does.
bool find_driver_version(std::span<const std::uint8_t> module, std::string* version);
// "host" followed by 1 to 5 digits; the number.
bool scsi_host_number(const char* name, unsigned* number);
// The newest dump of a host among a directory's names (byte order), empty when none.
std::string newest_dump(std::span<const std::string> names, unsigned host);

// OSD_ioctl that also hands back the length the driver stated, which may be
// more than the caller's buffer (a core dump's header states its block size
// that way).
SDMGT_STATUS ioctl_stated(std::uint32_t device, std::uint32_t code, std::uint16_t sub_code, void* request,
                          std::uint32_t request_len, void* response, std::uint32_t response_len,
                          std::uint32_t* returned_len, std::uint32_t* stated_len, std::uint16_t direction);

// OSD_ioctl (sub-code 0) that also hands back the driver's detail status,
// which on a good answer can still carry a target's check condition.
SDMGT_STATUS ioctl_detailed(std::uint32_t device, std::uint32_t code, void* request, std::uint32_t request_len,
                            void* response, std::uint32_t response_len, std::uint32_t* returned_len,
                            std::uint32_t* detail_status, std::uint16_t direction);

}  // namespace isdm

extern "C" {

// ---- Access mutex ---------------------------------------------------------
extern std::int32_t g_AccessMutexKey;
extern std::int32_t g_AccessMutexHandle;
extern std::int32_t systemLockFlag;
extern pthread_t systemLock;

std::int32_t CreateiSDMAccessMutex(std::int32_t key);
std::int32_t InitiSDMAccessMutex(std::int32_t id);
SDMGT_STATUS LockiSDMAccessMutex(std::int32_t id, std::int32_t timeout);
SDMGT_STATUS UnlockiSDMAccessMutex(std::int32_t id);
// Called between the tries of a wait for the lock another process holds
// (null: none). The command line sets it so that a termination request
// ends the process there when it has changed nothing yet, rather than once
// the lock comes free or the wait runs out.
void SetiSDMLockWaitCheck(void (*check)(void));

// ---- Trace ----------------------------------------------------------------
extern FILE* g_DebugTraceFd;
extern std::uint32_t g_DebugTraceFlags;
extern char g_TraceFileName[512];
extern char g_ArchiveName[591];
extern std::int32_t g_FileSizeMax;
extern std::int32_t g_TraceDevice;

std::int32_t SDEnableDebugTraceiSCSI(const char* path, const char* suffix, std::int32_t size_cap, std::uint32_t flags);
std::int32_t SDfprintf(std::int32_t device, const char* unit, std::int32_t line, std::uint32_t level, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
std::int32_t SDfprintfND(const char* unit, std::int32_t line, std::uint32_t level, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
std::int32_t SDUserTrace(std::int32_t unused, const char* format, ...) __attribute__((format(printf, 2, 3)));
std::int32_t SDPrintRawData(std::int32_t device, std::uint32_t level, const std::uint8_t* data, std::uint32_t length);
std::int32_t SDPrintRawUnlimited(std::int32_t device, std::uint32_t level, const std::uint8_t* data, std::uint32_t length);
std::int32_t SDSetTraceDevice(std::int32_t device);
std::int32_t SDGetTraceDevice(void);
std::int32_t testDoTrace(std::uint32_t level);
void checkArchive(void);

// ---- Operating-system services -------------------------------------------
std::uint32_t OSD_StartThread(void* (*routine)(void*), void* unused, std::uint32_t device);
std::int32_t OSD_ThreadStillRunning(pthread_t thread);
void OSD_SleepMillis(std::uint32_t ms);
std::int32_t OSD_SetupSleep(std::uint32_t device);
std::int32_t OSD_SleepWithSignal(std::uint32_t device, std::uint32_t ms);
std::int32_t OSD_BreakSleep(std::uint32_t device);
// key is the segment's key as the caller computed it (already moved).
SDMGT_STATUS OSD_CreateSharedMemory(void** address, const char* unused, key_t key, std::int32_t* id,
                                    std::int32_t* created);
std::int32_t OSD_FreeSharedMemory(void* address, std::int32_t id, std::int32_t force);
void startCmdMilliTimer(std::uint64_t* start);
std::int32_t checkCmdTimeExceeded(std::uint64_t start, std::uint32_t tries, std::uint32_t interval);
std::int32_t getTimePidString(char* buffer, std::int32_t length);
SDMGT_STATUS OSD_GetSystemBootTime(std::uint32_t* boot_time);
std::int32_t OSD_GetDriverVersionNoIoctl(char* version);
SDMGT_STATUS OSD_CmdMiniDumpNoIoctl(const char* host);
SDMGT_STATUS OSD_GetMiniDumpNoIoctl(const char* host, const char* out_path);

// ---- Extended-ioctl requests ----------------------------------------------
extern std::int32_t OSD_Kernel2_4;
extern std::int32_t OSD_Kernel64bit;

std::int32_t OSD_InitExtIoctl(std::uint16_t sub_code, void* request, std::uint32_t request_len, void* response,
                              std::uint32_t response_len, ISCSI_EXT_IOCTL* ext, std::uint16_t instance,
                              std::uint32_t reserved, std::uint16_t device, std::uint16_t direction);
std::int32_t SD_init_ext_ioctl(std::uint16_t sub_code, void* request, std::uint32_t request_len, void* response,
                               std::uint32_t response_len, ISCSI_EXT_IOCTL* ext, std::uint16_t instance,
                               std::uint16_t device, std::uint16_t direction);
std::uint64_t PTR_TO_64BIT(const void* p);
std::int32_t OSD_Is2_4(void);
std::int32_t OSD_Is64bit(void);
void OSD_pack_pExt(const ISCSI_EXT_IOCTL_24_32* from, ISCSI_EXT_IOCTL* to);
void OSD_UNpack_pExt(const ISCSI_EXT_IOCTL* from, ISCSI_EXT_IOCTL_24_32* to);
void OSD_64align_pExt(const ISCSI_EXT_IOCTL* from, ISCSI_EXT_IOCTL_24_64* to);
void OSD_64unalign_pExt(const ISCSI_EXT_IOCTL_24_64* from, ISCSI_EXT_IOCTL* to);
std::uint32_t OSD_convert_code(std::uint32_t code, std::int32_t is32bit);
std::int32_t OSD_SDSendIoctlCmd(std::uint32_t device, std::int32_t handle, std::uint32_t code, ISCSI_EXT_IOCTL* ext);
SDMGT_STATUS OSD_ioctl(std::uint32_t device, std::uint32_t code, std::uint16_t sub_code, void* request,
                       std::uint32_t request_len, void* response, std::uint32_t response_len,
                       std::uint32_t* returned_len, std::uint16_t instance, std::uint32_t reserved,
                       std::uint16_t direction, std::uint32_t* vendor_status);
std::int32_t isDriverBusy(std::uint32_t status);
SDMGT_STATUS zvutil_SDXlateSDMErr(const ISCSI_EXT_IOCTL* ext);
SDMGT_STATUS zvutil_CheckVendorSpecificStat(const ISCSI_EXT_IOCTL* ext);
void translateIoctlCmds(std::uint64_t code, std::uint16_t sub_code, char* name, char* sub_name);
std::int32_t check_iscsihandle(std::int32_t handle);

}  // extern "C"

// Trace shorthand for this library's own lines.
#define ISDM_TRACE(dev, level, ...) SDfprintf((dev), __FILE__, __LINE__, (level), __VA_ARGS__)
