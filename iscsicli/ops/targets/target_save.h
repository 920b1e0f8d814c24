#pragma once
// Bringing a port's marked targets to the adapter, together with its CHAP
// table, boot settings and send targets; disabling and enabling targets;
// adding, binding and deleting target entries in memory.
#include "tcix/engine_abi.h"

inline constexpr std::uint32_t kMovedEntry = 0x200;
inline constexpr std::uint16_t kOptionDisabled = 0x8;

extern "C" {

int hbaTgt_saveToFlashByInst(int instance);
int hbaTgt_saveToFlash(void);
int hbaTgt_saveTgtsByHBA(hbaEntry_t* hba, SDMGT_HANDLE device, int instance);
int hbaTgt_checkChanges(int instance);
int hbaTgt_countLoggedTargetEntries(hbaEntry_t* hba, int* count);
int hbaTgt_countModifiedTargetEntries(hbaEntry_t* hba, int* count);
int hbaTgt_logoutTgtsByHBA(hbaEntry_t* hba, SDMGT_HANDLE device);
int HBATGT_logout(hbaEntry_t* hba, SDMGT_HANDLE device, int id, int reserved, int options);
int HBATGT_SetDDB(SDMGT_HANDLE device, DEVICEENTRYISCSI* ddb, int id, int flashOnly, int instance);
int HBATGT_clear_IPv6Address(DEVICEENTRYISCSI* ddb, int instance);
int hbaTgt_logoutTgtByInstance(int instance, int id);
int hbaTgt_enableTgtByInstance(int instance, int id);
int HBATGT_logoutTgt(void);
int HBATGT_enableTgt(void);
int displayBIOSUEFIProtectionMessage(void);
int hbaTgt_askToSaveChanges(hbaEntry_t* hba);
int HBATGT_Menu(void);
int HBATGT_ExitMenu(void);

int HBATGT_ReIndexTgt(int instance, int id, int newId, int mode);
int HBATGT_TgtPersist(void);
int HBATGT_TgtDelete(void);
int HBATGT_RemoveAllTgts(int instance);
int HBATGT_addTgt(void);
int HBATGT_addTarget(int interactive);
int checkTargetWithSameName(const char* name, int* found);
int HBA_CanAddTargetOnPort(hbaEntry_t* hba, int ipv6);

// The send-target discovery run of a port (its own unit).
int hbaTgtDisco_saveSendTargets(hbaEntry_t* hba);

}  // extern "C"

namespace tcix {
// The port's boot settings written when they were changed (DHCP flags
// aligned first): 0, or the write's result.
int save_boot_settings(hbaEntry_t* hba);
}  // namespace tcix

namespace tcix {

// The port's marked targets saved (hbaTgt_saveTgtsByHBA): 0, or 122 when a
// write or logout failed (each says why).
int save_targets_saying(hbaEntry_t* hba, SDMGT_HANDLE device, int instance);

}  // namespace tcix
