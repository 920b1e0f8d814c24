#pragma once
// The entry points of the iSCSI command-line operating-system layer
// (libtcixosdep_adapter_provider). The OSD_ version gates answer 1 for "not
// supported" and 0 for "supported"; OSS_FileExists answers 0 when the path
// exists.
#include <stdint.h>

#include "tcix/tcix_core.h"

#ifdef __cplusplus
extern "C" {
#endif

int tcix_OSSInitialize(void);
const char* tcix_OSSGetHostName(void);
int tcix_OSSGetHostInformation(tcix_host_info_t* info);
const char* tcix_OSSGetConfigPath(void);
int tcix_OSSSleep(uint32_t seconds);
int tcix_OSSSleepMilliseconds(uint32_t milliseconds);
int OSS_ClearScreen(void);
int OSS_FileExists(const char* path);
// out holds TCIX_PATH_SIZE bytes.
int OSS_get_config_file_path(const char* dir, const char* name, char* out);
int OSD_is_privileged_usr(void);
int ValidateSystemUser(const char* user, const char* group);
int ValidateSystemUserIsAdmin(const char* user);
int OS_get_usr_name(char* out, int* size);
int OSD_iSNSSupported(const char* driver_version);
int OSD_DriverSupportsRestoreDefaults(const char* driver_version);
int OSD_FWSupports(const char* fw_version, int major, int minor, int sub, int build);
int OSD_FWSupportsReadBootcode(const char* fw_version, uint32_t device_id);
int OSD_FWSupportsWriteBootcode(const char* fw_version, uint32_t device_id);
int OSD_BootcodeSupported(int major, int minor, uint32_t device_id);
int OSD_DelayedAckSupported(const char* fw_version, uint32_t device_id);
int OSD_HWSupportsBootcode(void);

#ifdef __cplusplus
}
#endif
