// The port save of CHAP table, targets, boot settings and send targets, in
// that order; the logouts and DDB writes with their settle waits; disabling
// and enabling one target; the target menu's save and exit dialog.
#include <cstdio>
#include <cstring>

#include "chap/chap_ops.h"
#include "commands/cmd_handlers.h"
#include "commands/options.h"
#include "diag/dumps/dumps.h"
#include "port_ops.h"
#include "support/tcix_log.h"
#include "target_save.h"
#include "tcix/tcix_frame.h"
#include "tcix/tcix_osdep.h"
#include "tgt_ops.h"
#include "zv/export.h"

namespace {

constexpr int kLogoutChecks = 30;
constexpr std::uint32_t kLogoutCheckMs = 100;
constexpr int kWriteChecks = 60;
constexpr std::uint32_t kWriteCheckMs = 50;
constexpr std::uint16_t kLogoutDisable = 0x8000;
constexpr std::uint16_t kLogoutMoved = 0x8;
// How the port's driver is reached (the driver information's mode word).
constexpr std::uint32_t kDriverByIoctl = 0;
constexpr std::uint32_t kDriverByLibrary = 1;
constexpr const char* kBlankLine = "                                  ";

bool settled_after_logout(std::uint32_t state) { return state == 0 || state == 1 || state == 3 || state == 6; }

bool has_name(const DEVICEENTRYISCSI& d) { return d.EntryInfo.iSCSIName[0] != 0; }

void set_ext_error(SDMGT_STATUS rc) { CORE_setExtErrStrCopy(SDGetErrorStringiSCSI(rc)); }

int port_limit(const hbaEntry_t* hba) { return tcix::tgt_persistent_limit(hba->tableInst); }

// A save the adapter took whose port cannot be read again is said as such,
// and is no success: what the port holds now was not seen.
int saved_then_refreshed(int instance) {
  const int rc = HBA_RefreshByInst(instance);
  if (rc != TCIX_OK)
    TCIX_LOG(TCIX_LVL_ERROR, "inst %d The settings were saved to the adapter, but the port could not be read back.\n",
             instance);
  return rc;
}

}  // namespace

extern "C" {

ZV_API int hbaTgt_countLoggedTargetEntries(hbaEntry_t* hba, int* count) {
  if (hba == nullptr || count == nullptr) return TCIX_ERR_INVALID_PARAM;
  *count = 0;
  for (int id = 0; hba->TgtTbl != nullptr && id < kTgtSlots; ++id) {
    const HBATgtEntry_t& e = hba->TgtTbl[id];
    if (e.dev != nullptr && e.logout != 0 && (e.ActionFlags & kFlashOnly) == 0) ++*count;
  }
  return TCIX_OK;
}

ZV_API int hbaTgt_countModifiedTargetEntries(hbaEntry_t* hba, int* count) {
  if (hba == nullptr || count == nullptr) return TCIX_ERR_INVALID_PARAM;
  *count = 0;
  for (int id = 0; hba->TgtTbl != nullptr && id < kTgtSlots; ++id) {
    const HBATgtEntry_t& e = hba->TgtTbl[id];
    if (e.dev != nullptr && e.modified != 0) ++*count;
  }
  return TCIX_OK;
}

ZV_API int hbaTgt_checkChanges(int instance) {
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr || hba->TgtTbl == nullptr) return 0;
  const int limit = port_limit(hba);
  for (int id = 0; id < limit; ++id) {
    const HBATgtEntry_t& e = hba->TgtTbl[id];
    if (e.dev != nullptr && e.modified != 0) return 1 | hbaChap_checkChanges(instance);
  }
  return hbaChap_checkChanges(instance);
}

// A moved entry's logout names the ID it moves to, so the session follows it.
ZV_API int HBATGT_logout(hbaEntry_t* hba, SDMGT_HANDLE device, int id, int reserved, int options) {
  ISCSI_LOGOUT_REQUEST request{};
  request.targetId = static_cast<std::uint16_t>(id);
  request.connectionId = static_cast<std::uint16_t>(reserved);
  request.options = static_cast<std::uint16_t>(options);
  request.logoutParam = 0xFFFF;
  const HBATgtEntry_t* e = tcix::tgt_entry(hba, id);
  if (e != nullptr && (e->ActionFlags & kMovedEntry) != 0) {
    request.options = static_cast<std::uint16_t>(request.options | kLogoutMoved);
    request.logoutParam = static_cast<std::uint16_t>(e->newTgtId);
  }
  int result = TCIX_OK;
  tcix::begin_change();
  const SDMGT_STATUS rc = SDSendiSCSILogout(device, &request);
  if (rc != SDMGT_NONE) {
    set_ext_error(rc);
    result = TCIX_ERR_EXTENDED;
    TCIX_LOG(TCIX_LVL_ERROR, "tgtId %d SDSendiSCSILogout return code = 0x%x\n", id, rc);
  }
  for (int i = 0; i < kLogoutChecks; ++i) {
    tcix_OSSSleepMilliseconds(kLogoutCheckMs);
    DEVICEENTRYISCSI now{};
    if (SDGetDDBEntry(device, &now, static_cast<std::uint32_t>(id)) == SDMGT_NONE &&
        settled_after_logout(now.DeviceState))
      break;
  }
  return result;
}

ZV_API int HBATGT_clear_IPv6Address(DEVICEENTRYISCSI* ddb, int instance) {
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr || ddb == nullptr || hba->IFW == nullptr) return TCIX_ERR_BAD_INSTANCE;
  if (CORE_IsiSCSIGen2ChipSupported(hba->ChipInfo.DeviceID) == 0 && hba->ChipInfo.DeviceID != 0x4032)
    return TCIX_ERR_BAD_INSTANCE;
  static const ISCSIIPADDR kNone{};
  if (std::memcmp(&ddb->IPv6AddrLocal, &kNone, sizeof kNone) == 0) return TCIX_OK;
  const INITFWISCSI& ifw = hba->IFW->IFW_image;
  int same = 0;
  for (const ISCSIIPADDR* a : {&ifw.IPv6Address0, &ifw.IPv6Address1})
    if (std::memcmp(a->IPAddress, ddb->IPv6AddrLocal.IPAddress, 16) == 0) ++same;
  TCIX_LOG(TCIX_LVL_TRACE, "inst %d IPv6 address 0 state %d, address 1 state %d, link-local state %d; %d equal the "
           "entry's local address\n", instance, ifw.IPv6Address0State, ifw.IPv6Address1State,
           ifw.IPv6LinkLocalAddrState, same);
  std::memset(&ddb->IPv6AddrLocal, 0, sizeof ddb->IPv6AddrLocal);
  return TCIX_OK;
}

ZV_API int HBATGT_SetDDB(SDMGT_HANDLE device, DEVICEENTRYISCSI* ddb, int id, int flashOnly, int instance) {
  if (ddb == nullptr) return TCIX_ERR_INVALID_PARAM;
  HBATGT_clear_IPv6Address(ddb, instance);
  SDMGT_STATUS rc;
  tcix::begin_change();
  if (flashOnly != 0) {
    rc = SDSetDDBEntryFlashOnly(device, ddb, static_cast<std::uint32_t>(id));
  } else {
    rc = SDSetDDBEntry(device, ddb, static_cast<std::uint32_t>(id));
    dump_DEVICEENTRYISCSI(instance, TCIX_LVL_MEMORY, ddb, nullptr, "Dump after call SDSetDDBEntry",
                          static_cast<std::uint32_t>(id));
  }
  if (rc != SDMGT_NONE) {
    set_ext_error(rc);
    TCIX_LOG(TCIX_LVL_TRACE, "ERROR inst %d Set DDB failed for tgtID %d! %d (%s)\n", instance, id,
             static_cast<int>(rc), SDGetErrorStringiSCSI(rc));
    // The driver's reason, and what the port is left with: an entry only the
    // flash refused is in effect until the port's next reset; one only the
    // port's memory refused is in flash already; one whose old session alone
    // could not be logged out is stored.
    const char* why = SDGetErrorStringiSCSI(rc);
    if (rc == SDMGT_SETDDB_FLASH_FAIL)
      TCIX_LOG(TCIX_LVL_ERROR, "inst %d Target %d: %s. The change is in effect on the port until its next reset.\n",
               instance, id, why != nullptr ? why : "");
    else if (rc == SDMGT_SETDDB_LOGO_FAIL)
      TCIX_LOG(TCIX_LVL_ERROR, "inst %d Target %d: %s. The entry is stored; only its old session could not be logged "
               "out.\n", instance, id, why != nullptr ? why : "");
    else if (rc == SDMGT_SETDDB_RAM_FAIL)
      TCIX_LOG(TCIX_LVL_ERROR,
               "inst %d Target %d: %s. The change is stored in the adapter's flash and takes effect at the port's next "
               "reset.\n",
               instance, id, why != nullptr ? why : "");
    else
      TCIX_LOG(TCIX_LVL_ERROR, "inst %d Target %d: %s.\n", instance, id, why != nullptr ? why : "");
    return TCIX_ERR_EXTENDED;
  }
  if (ddb->DeviceState == 0) return TCIX_OK;
  const bool named = has_name(*ddb);
  auto waiting = [named](std::uint32_t s) { return s == 0 || s == 3 || (named && s == 1); };
  std::uint32_t last = 0;
  for (int i = 0; i < kWriteChecks; ++i) {
    DEVICEENTRYISCSI now{};
    if (SDGetDDBEntry(device, &now, ddb->TargetID) != SDMGT_NONE) break;
    last = now.DeviceState;
    if (!waiting(last)) break;
    tcix_OSSSleepMilliseconds(kWriteCheckMs);
  }
  if (waiting(last) || last == 6) {
    if (named)
      TCIX_LOG(TCIX_LVL_TRACE, "ERROR ***Failed to Log In TargetID[%d] deviceEntryISCSI.DeviceState = 0x%x\n", id,
               last);
    else
      TCIX_LOG(TCIX_LVL_TRACE, "ERROR ***Failed to Log In TargetID[%d]  deviceEntryISCSI.DeviceState = 0x%x\n", id,
               last);
  }
  return TCIX_OK;
}

// The first failure of any pass is what the caller hears, even when later
// writes succeed: a save that lost one entry is not a success.
ZV_API int hbaTgt_saveTgtsByHBA(hbaEntry_t* hba, SDMGT_HANDLE device, int instance) {
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  if (hba->TgtTbl == nullptr) return TCIX_OK;
  int first = TCIX_OK;
  auto note = [&first](int rc) {
    if (first == TCIX_OK) first = rc;
  };
  int logged = 0;
  hbaTgt_countLoggedTargetEntries(hba, &logged);
  if (logged > 0)
    TCIX_LOG(TCIX_LVL_INFO, "About to logout target entries: %d. This may take several minutes. Please wait ...\n",
             logged);
  for (int id = 0; id < kTgtSlots; ++id) {
    HBATgtEntry_t& e = hba->TgtTbl[id];
    if (e.dev == nullptr || (e.ActionFlags & kFlashOnly) != 0) continue;
    if (e.logout != 0) {
      if (logged > 0) TCIX_LOG(TCIX_LVL_INFO, "Logging out target entry: %d of %d\r", id, kTgtSlots);
      note(HBATGT_logout(hba, device, id, 0, 0));
      e.logout = 0;
    } else if (e.modified != 0) {
      TCIX_LOG(TCIX_LVL_TRACE, "\"Logging out\" modified target entry: %d of %d\r", id, kTgtSlots);
      note(HBATGT_logout(hba, device, id, 0, 0));
    }
  }
  if (logged > 0) {
    TCIX_LOG(TCIX_LVL_INFO, "%s\r", kBlankLine);
    TCIX_LOG(TCIX_LVL_INFO, "Done with logging out target entries.\n");
  }

  int changed = 0;
  hbaTgt_countModifiedTargetEntries(hba, &changed);
  if (changed > 0)
    TCIX_LOG(TCIX_LVL_INFO,
             "About to save modified target entries: %d. This may take several minutes. Please wait ...\n", changed);
  for (int id = 0; id < kTgtSlots; ++id) {
    HBATgtEntry_t& e = hba->TgtTbl[id];
    if (e.dev == nullptr || e.modified == 0 || !has_name(*e.dev)) continue;
    if (changed > 0) TCIX_LOG(TCIX_LVL_INFO, "Saving target entry: %d of %d\r", id, kTgtSlots);
    const int rc = HBATGT_SetDDB(device, e.dev, id, (e.ActionFlags & kFlashOnly) != 0 ? 1 : 0, instance);
    note(rc);
    if (rc == TCIX_OK) e.modified = 0;
  }
  if (changed > 0) {
    TCIX_LOG(TCIX_LVL_INFO, "%s\r", kBlankLine);
    TCIX_LOG(TCIX_LVL_INFO, "Done with saving modified target entries.\n");
  }

  // Send targets (entries without a name) go to their reserved IDs first.
  for (int id = 0; id < kTgtSlots; ++id) {
    HBATgtEntry_t& e = hba->TgtTbl[id];
    if (e.dev == nullptr || e.modified == 0 || has_name(*e.dev)) continue;
    tcix::begin_change();
    const SDMGT_STATUS rc = SDSetRsvTIDDDBEntry(device, e.dev, static_cast<std::uint32_t>(id));
    if (rc != SDMGT_NONE) TCIX_LOG(TCIX_LVL_TRACE, "SDSetRsvTIDDDBEntry return code = 0x%x\n", rc);
  }
  for (int id = 0; id < kTgtSlots; ++id) {
    HBATgtEntry_t& e = hba->TgtTbl[id];
    if (e.dev == nullptr || e.modified == 0 || has_name(*e.dev)) continue;
    const int rc = HBATGT_SetDDB(device, e.dev, id, (e.ActionFlags & kFlashOnly) != 0 ? 1 : 0, instance);
    note(rc);
    if (rc == TCIX_OK) e.modified = 0;
  }
  return first;
}

ZV_API int hbaTgt_saveToFlashByInst(int instance) {
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  const int chap = hbaChap_saveToFlashByInst(instance);
  if (chap != TCIX_OK) return chap;
  int first = tcix::save_targets_saying(hba, hba->device, instance);
  if (first == TCIX_OK) first = tcix::save_boot_settings(hba);
  const int send = hbaTgtDisco_saveSendTargets(hba);
  return first != TCIX_OK ? first : send;
}

ZV_API int displayBIOSUEFIProtectionMessage(void) {
  if (HBA_canReset(HBA_getCurrentInstance()) != 0) return 0;
  TCIX_LOG(TCIX_LVL_INFO,
           "The action you have performed requires an HBA reset.\nHowever, the BIOS/UEFI is enabled on iSCSI or FCoE "
           "and resetting the\nHBA may crash the system, so HBA reboot is not automatic.\nEither reboot the system "
           "now or disable BIOS/UEFI boot for\nthis HBA to update configuration.\n");
  tcix::tgt_pause(false);
  return 1;
}

// The reset warning is shown, but the save's own result is what the caller
// hears: a failed save is never reported as success.
ZV_API int hbaTgt_saveToFlash(void) {
  const int instance = HBA_getCurrentInstance();
  int result = hbaTgt_saveToFlashByInst(instance);
  if (result == TCIX_OK) {
    hbaEntry_t* hba = HBA_getHBA(instance);
    const bool reboot = hba != nullptr && hba->portConfigParams.taskMgmtTimeOutModified == 1;
    result = saved_then_refreshed(instance);
    TCIX_LOG(TCIX_LVL_INFO, "Save Target/CHAP complete\n");
    if (reboot) {
      TCIX_LOG(TCIX_LVL_INFO, "\n");
      TCIX_LOG(TCIX_LVL_INFO, "********** Reboot the system for changes to take effect ************\n");
      TCIX_LOG(TCIX_LVL_INFO, "\n");
    }
    tcix::tgt_pause(false);
  }
  displayBIOSUEFIProtectionMessage();
  return result;
}

ZV_API int hbaTgt_logoutTgtsByHBA(hbaEntry_t* hba, SDMGT_HANDLE device) {
  if (hba == nullptr || hba->TgtTbl == nullptr) return TCIX_OK;
  int result = TCIX_OK;
  for (int id = 0; id < kTgtSlots; ++id) {
    HBATgtEntry_t& e = hba->TgtTbl[id];
    if (e.dev == nullptr) continue;
    if ((e.ActionFlags & kFlashOnly) != 0) return TCIX_ERR_BIOS_ENABLED;
    if (tcix::tgt_dynamic(e) && e.modified == 0) continue;
    e.modified = 1;
    result = HBATGT_logout(hba, device, id, 0, 0);
  }
  return result;
}

ZV_API int hbaTgt_askToSaveChanges(hbaEntry_t* hba) {
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  char serial[49] = {};
  std::memcpy(serial, hba->PortalInfo.SerialNumber, sizeof serial - 1);
  char name[257] = {};
  if (hba->IFW != nullptr) std::memcpy(name, hba->IFW->IFW_image.iSCSIName, 256);
  TCIX_LOG(TCIX_LVL_INFO,
           "You have pending target changes to this port with\nSerial number:%s\niSCSI Name: %s\nWould you like to "
           "save the target changes, not save changes, or refresh  (YES, NO, R)[YES]:",
           serial, name);
  char answer[129] = {};
  const int read = ui_readUserInput(answer, 128);
  for (char* p = answer; *p != 0; ++p)
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
  // An answer too long to hold is refused, not read as an empty one; end of
  // input is no answer. Either way the changes stay in memory.
  if (read == kInputTooLong) {
    TCIX_LOG(TCIX_LVL_ERROR, "Invalid input.\n");
    return TCIX_ERR_INVALID_PARAM;
  }
  if (read != TCIX_OK) return TCIX_OK;
  if (answer[0] == 0 || utils_theAnswerIsYES(answer) != 0) {
    const int rc = hbaTgt_saveToFlashByInst(hba->tableInst);
    if (rc != TCIX_OK) {
      CORE_printErr(rc);
      return rc;
    }
    const int refreshed = saved_then_refreshed(HBA_getCurrentInstance());
    TCIX_LOG(TCIX_LVL_INFO, "Save Target/CHAP complete\n");
    tcix::tgt_pause(false);
    return refreshed;
  }
  if (std::strcmp(answer, "R") == 0) return HBA_Refresh();
  return TCIX_OK;
}

ZV_API int HBATGT_Menu(void) {
  hbaEntry_t* hba = HBA_getCurrentHBA();
  if (hba == nullptr || hba->tableInst == -1) {
    TCIX_LOG(TCIX_LVL_INFO, "No HBAs Detected in system\n\n");
    tcix::tgt_pause(false);
    return TCIX_ERR_BAD_INSTANCE;
  }
  return ui_enterMenu(&hbaTgtTbl);
}

ZV_API int HBATGT_ExitMenu(void) {
  const int instance = HBA_getCurrentInstance();
  if (hbaTgt_checkChanges(instance) == 1) hbaTgt_askToSaveChanges(HBA_getHBA(instance));
  hbaTgtTbl.active = 0;
  return 0;
}

}  // extern "C"

namespace {

// The entry a disable or enable works on: 0 and the port and ID, or the
// result to return.
int pick_target(int instance, int* id, hbaEntry_t** out) {
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr || instance == -1) return TCIX_ERR_BAD_INSTANCE;
  // A target the table could not read is no invalid one.
  if (const int rc = tcix::tgt_table_read(hba, "; no target was changed."); rc != TCIX_OK) return rc;
  int rc = TCIX_OK;
  if (*id < 0) {
    rc = HBATGT_readUnBindTgt(id, hba, "Enter a Target ID:");
    if (rc != kChoiceAll && (*id < 0 || *id >= kTgtSlots) && rc == TCIX_OK) rc = TCIX_ERR_INVALID_PARAM;
  } else if (*id >= kTgtSlots) {
    rc = TCIX_ERR_INVALID_PARAM;
  }
  if (rc != TCIX_OK) {
    TCIX_LOG(TCIX_LVL_INFO, "Invalid Target.\n");
    return rc;
  }
  if (tcix::tgt_entry(hba, *id) == nullptr) {
    TCIX_LOG(TCIX_LVL_INFO, "Invalid Target.\n");
    return TCIX_ERR_INVALID_PARAM;
  }
  *out = hba;
  return TCIX_OK;
}

void finish_toggle(int instance, int result, const char* done) {
  if (result == TCIX_OK && in_interactive_mode() != 0) HBA_RefreshByInst(instance);
  if (result == TCIX_OK) TCIX_LOG(TCIX_LVL_INFO, "%s", done);
  tcix::tgt_pause(true);
}

}  // namespace

extern "C" {

// The order follows the road to the port: through the driver's ext-ioctls
// the session is logged out before the disabled entry is written; through
// the low-level library the disabled entry is written first, so the session
// cannot come back, and then logged out.
ZV_API int hbaTgt_logoutTgtByInstance(int instance, int id) {
  hbaEntry_t* hba = nullptr;
  const int picked = pick_target(instance, &id, &hba);
  if (picked != TCIX_OK) return picked;
  DEVICEENTRYISCSI* dev = hba->TgtTbl[id].dev;
  int result;
  if (dev->DeviceState == kStateSessionActive) {
    const std::uint32_t driver_type = hba->DriverInfo.LibraryMode;
    if (driver_type == kDriverByIoctl) {
      result = HBATGT_logout(hba, hba->device, id, 0, kLogoutDisable);
      if (result == TCIX_OK) {
        tcix_OSSSleep(1);
        dev->Options = static_cast<std::uint16_t>(dev->Options | kOptionDisabled);
        result = HBATGT_SetDDB(hba->device, dev, id, 0, instance);
      }
    } else if (driver_type == kDriverByLibrary) {
      dev->Options = static_cast<std::uint16_t>(dev->Options | kOptionDisabled);
      result = HBATGT_SetDDB(hba->device, dev, id, 0, instance);
      if (result == TCIX_OK) {
        result = HBATGT_logout(hba, hba->device, id, 0, kLogoutDisable);
        tcix_OSSSleep(1);
        // The disabled entry is stored already: a failed logout leaves the
        // session up until it ends, not the target enabled.
        if (result != TCIX_OK)
          TCIX_LOG(TCIX_LVL_ERROR,
                   "The target entry is stored disabled, but its session could not be logged out; it stays up "
                   "until it ends.\n");
      }
    } else {
      TCIX_LOG(TCIX_LVL_TRACE, "inst %d Disable target %d: unknown driver type %u\n", instance, id, driver_type);
      result = -1;
    }
  } else {
    TCIX_LOG(TCIX_LVL_INFO, "Target is not in enabled state.\n");
    result = -1;
  }
  finish_toggle(instance, result, "Target disable complete.\n");
  return result;
}

ZV_API int hbaTgt_enableTgtByInstance(int instance, int id) {
  if (HBA_getHBA(instance) == nullptr || instance == -1) {
    TCIX_LOG(TCIX_LVL_INFO, "Invalid HBA.\n");
    return TCIX_ERR_BAD_INSTANCE;
  }
  hbaEntry_t* hba = nullptr;
  const int picked = pick_target(instance, &id, &hba);
  if (picked != TCIX_OK) return picked;
  DEVICEENTRYISCSI* dev = hba->TgtTbl[id].dev;
  int result;
  if (dev->DeviceState == 1) {
    tcix_OSSSleep(1);
    dev->Options = static_cast<std::uint16_t>(dev->Options & ~kOptionDisabled);
    result = HBATGT_SetDDB(hba->device, dev, id, 0, instance);
  } else {
    TCIX_LOG(TCIX_LVL_INFO, "Target is not in disabled stated.\n");
    result = -1;
  }
  finish_toggle(instance, result, "Target enable complete.\n");
  return result;
}

ZV_API int HBATGT_logoutTgt(void) { return hbaTgt_logoutTgtByInstance(HBA_getCurrentInstance(), -1); }
ZV_API int HBATGT_enableTgt(void) { return hbaTgt_enableTgtByInstance(HBA_getCurrentInstance(), -1); }

}  // extern "C"

namespace tcix {

int save_boot_settings(hbaEntry_t* hba) {
  if (hba->BootcodeInfo.modified != 1) return TCIX_OK;
  // The whole record is written: only this process's changes go over what
  // another writer set since the load, under the lock to the write.
  AccessLock lock;
  // The whole record goes: unread, it would put this process's old copy
  // (or, after a load that could not read it, zeros) over the adapter's.
  if (!read_again(hba, Piece::boot)) {
    TCIX_LOG(TCIX_LVL_ERROR,
             "The BIOS/UEFI boot settings (boot targets and mode) were not saved: they could not be read again.\n");
    return TCIX_ERR_SAVE_BIOS;
  }
  HBA_SyncBootcodeDHCP(hba);
  const int rc =
      hbaBootcode_SetBootcode(hba->tableInst, &hba->BootcodeInfo, hbaVersionCheck_BootcodeDhcp(hba) == 0 ? 1 : 0);
  if (rc == TCIX_OK) remember_read(hba, Piece::boot);
  hba->BootcodeInfo.modified = 0;
  return rc;
}

}  // namespace tcix

// Each failed write or logout of the save has said why.
int tcix::save_targets_saying(hbaEntry_t* hba, SDMGT_HANDLE device, int instance) {
  return hbaTgt_saveTgtsByHBA(hba, device, instance) == TCIX_OK ? TCIX_OK : TCIX_ERR_SAVE_DDB;
}
