// The command-line handlers of a port's boot settings: boot mode, primary
// and secondary boot target, the DHCP vendor and alternate client IDs, and
// the display of the targets that can boot. Each edits the port entry and
// then saves the whole port.
#include "commands/cl_bootcode.h"

#include "commands/cmd_handlers.h"
#include "commands/options.h"
#include "port_ops.h"
#include "support/tcix_log.h"
#include "targets/tgt_ops.h"
#include "tcix/hbaparam.h"
#include "zv/export.h"

namespace {

constexpr std::uint16_t kBiosDisabled = 0x02;
constexpr std::uint16_t kBiosBootEnabled = 0x08;
constexpr int kFirstGenBootSettings = 0x4010;
// The boot settings keep a target as a 7-bit ID beside its valid bit, so
// no port can boot from a target above 127 whatever its table holds.
constexpr int kLastBootTarget = 127;

std::int32_t number(int row) {
  const paramEntry_t& r = paramTable[row];
  return r.value != nullptr ? *static_cast<const std::int32_t*>(r.value) : -1;
}
const char* text(int row) {
  const paramEntry_t& r = paramTable[row];
  return r.value != nullptr ? static_cast<const char*>(r.value) : "";
}

int instance() { return number(kOptInstance); }

// The port the command line chose; a slot the table dropped counts as none.
hbaEntry_t* chosen_port() {
  hbaEntry_t* hba = HBA_getHBA(instance());
  return hba != nullptr && hba->tableInst != -1 ? hba : nullptr;
}

// Boot settings the load could not read are no base for a change: what
// memory holds is no adapter's, and the checks made on it (the mode, the
// model's rules) would answer for settings nobody read.
bool boot_settings_read(const hbaEntry_t* hba) {
  return tcix::read_or_said(hba, tcix::Piece::boot, "BIOS/UEFI boot settings", "; nothing was changed.");
}

int set_boot_target(bool primary) {
  hbaEntry_t* hba = chosen_port();
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  if (!boot_settings_read(hba)) return TCIX_ERR_EXTENDED;
  const int inst = instance();
  const int target = number(kOptTarget);
  const int limit = hba_isK7X(inst) != 0 ? 512 : 64;
  if (target < 0 || target >= limit || target > kLastBootTarget) return TCIX_ERR_BAD_TGT;
  HBABOOTCODE& boot = hba->BootcodeInfo;
  const int rc = primary ? hbaBootcode_SetXXTgtLun_cl(hba, target, number(kOptLun), &boot.modified,
                                                      &boot.BootcodeData.PriID, boot.BootcodeData.PriLUN)
                         : hbaBootcode_SetXXTgtLun_cl(hba, target, number(kOptLun), &boot.modified,
                                                      &boot.BootcodeData.SecID, boot.BootcodeData.SecLUN);
  if (rc != TCIX_OK) return rc;
  return HBA_SaveHBASettings(inst);
}

int display_bootable() {
  int rc = TCIX_OK;
  if (paramTable[kOptInstance].value != nullptr) {
    const int inst = instance();
    TCIX_LOG(TCIX_LVL_INFO, "\ninst %d *** Bootable Target(s) ***\n", inst);
    rc = cl_DisplayAllBootable(inst, checkTGT() == TCIX_OK ? number(kOptTarget) : -1);
  } else {
    // Each port's own result is its line; the command itself succeeds.
    for (int slot = 0; slot < kHbaTableSlots; ++slot) {
      if (HBA_getHBA(slot) == nullptr) continue;
      TCIX_LOG(TCIX_LVL_INFO, "\ninst %d *** Bootable Target(s) ***\n", slot);
      cl_DisplayAllBootable(slot, -1);
    }
  }
  if (checkPause() == TCIX_OK) ui_pause(nullptr);
  return rc;
}

}  // namespace

extern "C" {

ZV_API int cl_DisplayAllBootable(int instance, int target) {
  return HBATGT_genDispPersistBootableTgts(instance, 1, 0, target);
}

ZV_API int cl_Bootcodemode(void) {
  hbaEntry_t* hba = chosen_port();
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  if (!boot_settings_read(hba)) return TCIX_ERR_EXTENDED;
  const int mode = number(kOptBootcodeMode);
  const int version = hbaVersionCheck_BootcodeDhcp(hba);
  if (version == TCIX_OK) {
    const int dhcp = hba->IFW != nullptr ? getTCPDHCP(&hba->IFW->IFW_image, nullptr) : 0;
    int rc = validateBotcodeUserInput(dhcp, isIBMCard(hba), mode);
    if (rc == TCIX_OK) rc = setBootcodeFlags(hba, mode);
    if (rc != TCIX_OK) return rc;
  } else if (version == kFirstGenBootSettings) {
    std::uint16_t& flags = hba->BootcodeInfo.BootcodeData.Flags;
    if (mode == 2) {
      flags = static_cast<std::uint16_t>((flags & ~kBiosDisabled) | kBiosBootEnabled);
    } else if (mode == 1) {
      flags = static_cast<std::uint16_t>((flags | kBiosDisabled) & ~kBiosBootEnabled);
    } else {
      return TCIX_ERR_INVALID_PARAM;
    }
    hba->BootcodeInfo.modified = 1;
  } else {
    return TCIX_ERR_BIOS_MODE;
  }
  return HBA_SaveHBASettings(instance());
}

ZV_API int cl_pBootcode(void) { return set_boot_target(true); }
ZV_API int cl_sBootcode(void) { return set_boot_target(false); }

ZV_API int cl_clearPriBootcode(void) {
  if (const hbaEntry_t* hba = chosen_port(); hba != nullptr && !boot_settings_read(hba)) return TCIX_ERR_EXTENDED;
  const int rc = hbaBootcode_UnSetPri_cl(instance());
  return rc != TCIX_OK ? rc : HBA_SaveHBASettings(instance());
}

ZV_API int cl_clearSecBootcode(void) {
  if (const hbaEntry_t* hba = chosen_port(); hba != nullptr && !boot_settings_read(hba)) return TCIX_ERR_EXTENDED;
  const int rc = hbaBootcode_UnSetSec_cl(instance());
  return rc != TCIX_OK ? rc : HBA_SaveHBASettings(instance());
}

ZV_API int cl_sBootcodecid(void) {
  hbaEntry_t* hba = chosen_port();
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  if (!boot_settings_read(hba)) return TCIX_ERR_EXTENDED;
  const int rc = hbaBootcode_SetAltClientID_cl(hba, text(kOptClientId));
  return rc != TCIX_OK ? rc : HBA_SaveHBASettings(instance());
}

ZV_API int cl_sBootcodevid(void) {
  hbaEntry_t* hba = chosen_port();
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  const int inst = instance();
  const bool k7x = hba_isK7Xdapter(inst) != 0 && hba_suppress_SetAlternativeVendorID_For_K7X() == 0;
  const bool birch = hba_isBirchAdapter(inst) != 0 && hba_suppress_SetAlternativeVendorID_For_Birch() == 0;
  // A port that does not take the ID, or whose family's switch holds it
  // back, is refused with its reason: nothing was changed.
  if (!k7x && !birch) {
    TCIX_LOG(TCIX_LVL_TRACE, "Vendor ID update functionality suppressed.\n");
    if (hba_isK7Xdapter(inst) != 0 || hba_isBirchAdapter(inst) != 0)
      TCIX_LOG(TCIX_LVL_INFO, "Vendor ID update is turned off for port %d by configuration.\n", inst);
    else
      TCIX_LOG(TCIX_LVL_INFO, "-sbootcodevid does not apply to port %d.\n", inst);
    return TCIX_ERR_NOT_SUPPORTED;
  }
  if (!boot_settings_read(hba)) return TCIX_ERR_EXTENDED;
  int rc = hbaBootcode_SetVendorID_cl(hba, text(kOptVendorId));
  bool stored = false;
  if (rc == TCIX_OK) {
    rc = HBA_SaveHBASettings(inst);
    stored = rc == TCIX_OK || tcix::save_stored_but_failed();
  }
  // A save that failed after the ID reached the adapter has said what is
  // missing; the ID itself is stored.
  TCIX_LOG(TCIX_LVL_INFO, "%s",
           rc == TCIX_OK ? "Successfully updated Vendor ID.\n"
           : stored      ? "The Vendor ID was saved to the adapter.\n"
                         : "Fails to update Vendor ID.\n");
  return rc;
}

ZV_API int cl_displayTB(void) { return display_bootable(); }
ZV_API int cl_testDS1(void) { return display_bootable(); }

ZV_API int cl_displayTB_params(int count, char** args) { return cl_ReqHbaOptTgt_v2(count, args); }
ZV_API int cl_testDS1_params(int count, char** args) { return cl_ReqHbaOptTgt_v2(count, args); }

}  // extern "C"
