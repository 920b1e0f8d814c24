#pragma once
// Operating-system services of the core: host identity, the SNIA library
// reload, the root check, the core's critical section, the polling-loop
// hooks, console messages, system-user checks and driver-package queries.
#include <pthread.h>
#include <shadow.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

struct HostInformation;

extern "C" {

extern char g_configurationPath[256];
extern char g_agentType[128];
extern char g_agentVersion[128];
extern char g_hostSystemName[101];
extern char g_hostSystemType[128];
extern char g_hostSystemVersion[128];
// Host kinds the start-up reads from the host system type.
extern int g_bIsIA64Host;
// Set at start-up on an Intel Mac OS X host; 0 on every host this runs on.
extern int g_MacOSXi386;
extern int g_bOperateInQuietMode;
extern int g_bContinuePolling;
extern pid_t g_parentPid;
extern pthread_mutex_t* g_ossCriticalSection;
extern pthread_cond_t g_scriptWaitCondition;
extern pthread_mutex_t g_scriptWaitConditionMutex;

int OSSInitialize(int argc, char** argv);
int OSSUninitialize(void);
char* OSSGetConfigPath(void);
char* OSSGetHostName(void);
int OSSGetHostInformation(struct HostInformation* info);
int OSSLogMessage(int level, const char* text);
int OSSInitCriticalSection(void);
int OSSDeleteCriticalSection(void);
int OSSEnterCriticalSection(void);
int OSSLeaveCriticalSection(void);
int OSSSleep(int seconds);

int OSSInitCorePollingLoop(void);
int OSSPreInitializeDevices(void);
int OSSPostInitializeDevices(void);
int OSSPreCorePollingLoop(void);
int OSSContinueCorePollingLoop(void);
int OSSInnerCorePollingLoop(void);
int OSSOuterCorePollingLoop(void);
int OSSPostCorePollingLoop(void);
int OSSStopCorePollingLoop(void);

int OSSGenerateHostNotificationAlarm(void);
int OSSRebootHost(void);
int OSSValidateSystemUser(const char* user, const char* password);
int ValidateSystemUserPassword(const struct spwd* entry, const char* password);
int ValidateSystemUserGroup(const struct spwd* entry);
int ValidateSystemUserGroupType(const struct spwd* entry, const char* group);
void GetLinuxDistributionType(void);

// The output of the three driver-package queries holds 256 characters. Each
// unpacks the package, a file of baseDir/driver, into that same directory,
// where what they name stays for the caller; an inbox package's version
// comes from its installer's version query (zvinstall -gr).
int OSSGetDriverVersion(const char* baseDir, const char* package, char* output);
int OSSGetDriverVersionHP(const char* baseDir, const char* package, char* output);
int OSSGetDriverDirName(const char* baseDir, const char* package, char* output);

// Thread body. The record is a 32-bit word followed by the command text.
typedef struct OSS_UPDATE_COMMAND {
  int reserved;
  char command[512];
} OSS_UPDATE_COMMAND;
void* OSSUpdateAgent(void* record);

}  // extern "C"

namespace zvcore {

inline constexpr std::size_t kPathMax = 4096;

// The core's own built-in names live below a few fixed directories (/etc/,
// /var/log/, /var/adm/ and the default installation directory). Such a name is
// mapped under $ZV_SYSROOT when it is opened; any other path, and one that is
// already below the system root, is used as given. Returns buf, or null when
// the path is null or the result does not fit.
const char* map_path(const char* path, char* buf, std::size_t size);
// Opens the mapped path with a stdio mode; only a regular file is opened, and
// a mode that writes never goes through a symbolic link (zv::fopen_regular).
std::FILE* open_file(const char* path, const char* mode);

// The version an inbox driver installer's generated driver_version file
// gives: in the first piece (a line, or 127 characters of a longer one, as
// a 128-byte line buffer reads it) that holds "FC", the text after its
// first ':' up to the line end. Empty when no piece holds "FC" or that one
// has no ':'.
std::string inbox_driver_version(std::string_view text);

// crypt(3) of the password with the setting (a salt or a stored hash) into
// out; false when crypt refuses or the result does not fit.
bool crypt_text(const char* password, const char* setting, char* out, std::size_t size);
// Equal texts, compared in time that does not depend on where they differ.
bool equal_constant_time(const char* a, const char* b);

}  // namespace zvcore
