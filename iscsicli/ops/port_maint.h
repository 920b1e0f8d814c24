#pragma once
// Port maintenance: image writes into a port's flash, dumps, bulk updates,
// factory defaults from the menu, import filtering and ping; the level menus
// and the prompts every settings dialog asks through.
#include <cstdint>

#include "sddiag.h"
#include "sdupdate.h"
#include "tcix/engine_abi.h"

// The device calls of the maintenance operations. Tests put scripted calls in
// place of the device library's to drive answers per call; the table starts
// out with the library's own.
struct tcix_maint_calls_t {
  SDMGT_STATUS (*update)(SDMGT_HANDLE device, const char* path, std::uint32_t option,
                         ZVFU_UPDATE_STATUS_HANDLER progress);
  SDMGT_STATUS (*image_model)(SDMGT_HANDLE reserved, const char* path, ISDM_IMAGE_MODEL* out);
  SDMGT_STATUS (*dump_nvram_flash)(SDMGT_HANDLE device, const char* path);
  SDMGT_STATUS (*core_dump)(SDMGT_HANDLE device, std::uint64_t earliest, const char* path);
  SDMGT_STATUS (*ping)(SDMGT_HANDLE device, const PINGTARGETISCSI* target, std::uint16_t ipv6_option);
};
extern tcix_maint_calls_t tcix_maint_calls;
// Puts the device library's calls back.
void tcix_maint_calls_reset();

namespace tcix {
// The major number of an image version text: the two characters after the
// first, read as a decimal number (their leading digits; 0 when none).
int image_major(const char* version, std::size_t size);
// Whether the port takes the link settings (auto-negotiation, link speed,
// flow control) of its link word: neither the first chip nor the second
// generation has them.
bool link_settings_supported(const hbaEntry_t* hba);
}  // namespace tcix

extern "C" {

// ---- Image writes -----------------------------------------------------------
int HBA_FirmwareUpd(int instance, const char* path, int kind, const char* label, int retry);
const char* hba_GetiSCSIFlashUpdateStatusDescription(std::uint32_t status);
void iSCSILoadFlashStatusHandler(std::int32_t step);

// ---- Dumps and bulk operations ---------------------------------------------
int HBA_DumpNVRAMFlash_Implemention(int instance, const char* path);
int HBA_DumpCore_Implemention(int instance, const char* path);
int HBA_UnlinkEmptyFile(const char* path, int instance);
int HBA_restoreDefaultsV2(const char* version, const char* required);
int HBA_get_clone_operations(std::uint32_t source, std::uint32_t destination, const char* letters, char* out,
                             int size);
void eliminate_imports(char* out, int size, const char* letters, const char* drop);
void cl_eliminate_chars(char* out, int size, const char* text, const char* drop);
int HBA_Ping(int instance, const char* text, const std::uint8_t* address, int type, int count, int size,
             std::uint16_t options);
int HBA_driver_install_interactive(void);

// ---- Level menus, link settings and prompts --------------------------------
int HBA_readParam(void* record, paramEntry_t* table, int index, const char* format);
int HBA_checkForChanges(int instance);
int hbaParams_checkChanges(int instance);
int HBA_dispConfigPortInfoByHba(hbaEntry_t* hba);
int HBA_configPortInfoByHba(hbaEntry_t* hba);
int HBA_equal_case_insensitive(const char* a, const char* b);
int SHBA_HbaLevelAlias(void);
int HBA_TCPMaxWindowSize(void);
int HBA_FragReassTimeout(void);
int HBA_DelayedACK(void);
int HBA_ReservedTCPConfig(void);

// Services of units still to come (stand-ins in pending/).
int HBAFW_get_reset_value(void);
// The same decision for a port named by its instance.
int HBAFW_get_reset_value_for(int instance);
int HBAFW_checkHBAIFWChanges(int instance);

}  // extern "C"
