// The firmware and ROM update items of the port menus and the decision
// whether a port is reset to activate what was written.
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "commands/cmd_handlers.h"
#include "commands/options.h"
#include "port_maint.h"
#include "port_ops.h"
#include "support/tcix_log.h"
#include "tcix/tcix_frame.h"
#include "zv/export.h"

#define OUT(...) TCIX_LOG(TCIX_LVL_INFO, __VA_ARGS__)
#define TRACE(...) TCIX_LOG(TCIX_LVL_TRACE, __VA_ARGS__)

namespace {

constexpr int kOptRomFile = 15;
constexpr int kImageFirmware = 0;
constexpr int kImageRom = 31;

const char* option_text(int row) { return static_cast<const char*>(paramTable[row].value); }

const char* update_label(std::uint32_t model) {
  return model == 0x4022 || model == 0x4032 || CORE_IsiSCSIGen2ChipSupported(model) != 0 ? "Firmware" : "";
}

// A written image activated: the port reset with a chip reset, then, when
// asked, both port entries of its adapter read again. The last result.
int reset_after_update(hbaEntry_t* hba, bool refresh) {
  int rc = HBA_Reset_impl(hba->tableInst, 1);
  if (refresh && hba->parent != nullptr) {
    for (const hbaEntry_t* p : {hba->parent->port0, hba->parent->port1})
      if (p != nullptr) rc = HBA_RefreshByInst(p->tableInst);
  }
  return rc;
}

// An image of the kind written from the file; a failure is printed.
int write_image(hbaEntry_t* hba, const char* file, int kind) {
  const int rc = HBA_FirmwareUpd(hba->tableInst, file, kind, update_label(hba->hbaModel), 0);
  if (rc != TCIX_OK) {
    CORE_printErr(rc);
    pause_step();
  }
  return rc;
}

}  // namespace

extern "C" {

ZV_API int HBAFW_get_reset_value_for(int instance) {
  const bool cannot_reset = HBA_canReset(instance) == 0;
  const bool suppressed = hba_suppress_ResetWhileFlashingForBirch(instance) != 0;
  int reset = 0;
  if (paramTable[kOptInteractive].value != nullptr) {
    if (cannot_reset) {
      TRACE("Intarctive mode cannot reset so reset=%d\n", reset);
      return reset;
    }
    if (suppressed) {
      TRACE("interactive mode; reset suppressed in itcli.cfg so reset=%d\n", reset);
      return reset;
    }
    OUT("Activate flash update when update complete (card reset) [Yes]?");
    char answer[128];
    // End of input is no consent to reset the card.
    if (ui_readUserInput(answer, sizeof answer) != TCIX_OK) {
      reset = -1;
      TRACE("interactive mode; user decided NOT to reset; reset=%d\n", reset);
      return reset;
    }
    ui_strToUpper(answer);
    reset = answer[0] == '\0' || std::strcmp(answer, "Y") == 0 || std::strcmp(answer, "YES") == 0 ? 1 : -1;
    TRACE(reset == 1 ? "interactive mode; user decided to reset; reset=%d\n"
                     : "interactive mode; user decided NOT to reset; reset=%d\n",
          reset);
    TRACE("Intarctive mode; user entered value: reset=%d\n", reset);
    return reset;
  }
  if (cannot_reset) {
    TRACE("non-interactive mode; cannot reset so reset=%d\n", reset);
    return reset;
  }
  if (suppressed) {
    TRACE("non-interactive mode; reset suppressed in itcli.cfg so reset=%d\n", reset);
    return reset;
  }
  reset = 1;
  TRACE("non-interactive mode; reset=%d\n", reset);
  if (const char* choice = option_text(kOptResetChoice); choice != nullptr) {
    if (strcasecmp(choice, "reset") == 0) {
      reset = 1;
      TRACE("non-interactive mode; can reset and user wanted: reset=%d\n", reset);
    } else if (strcasecmp(choice, "noreset") == 0) {
      reset = -1;
      TRACE("non-interactive mode; can reset and user decided not to: reset=%d\n", reset);
    }
  }
  return reset;
}

ZV_API int HBAFW_get_reset_value(void) { return HBAFW_get_reset_value_for(HBA_getCurrentInstance()); }

ZV_API int HBAFW_FWUpd(void) {
  hbaEntry_t* hba = HBA_getCurrentHBA();
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  const int instance = hba->tableInst;
  const bool reset = HBAFW_get_reset_value_for(instance) == 1;
  if (const int rc = write_image(hba, option_text(kOptFwFile), kImageFirmware); rc != TCIX_OK) return rc;
  if (reset) return reset_after_update(hba, true);
  if (HBA_canReset(instance) != 0)
    OUT("Reset or reboot is required to activate changes.\n");
  else
    OUT("The action you have performed requires an HBA reset.\nHowever, the BIOS/UEFI is enabled on iSCSI or FCoE and "
        "resetting the\nHBA may crash the system, so HBA reboot is not automatic.\nEither reboot the system now or "
        "disable BIOS/UEFI boot for\nthis HBA to update configuration.\n");
  pause_step();
  return TCIX_OK;
}

// For the outside program: the current port's firmware from the file, the
// reset and the refresh of its adapter's ports as the caller asks, without a
// question.
ZV_API int HBAFW_FWUpd_4svmtool(const char* file, int reset, int refresh) {
  hbaEntry_t* hba = HBA_getCurrentHBA();
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  if (const int rc = write_image(hba, file, kImageFirmware); rc != TCIX_OK) return rc;
  return reset != 0 ? reset_after_update(hba, refresh != 0) : TCIX_OK;
}

ZV_API int HBAFW_ROMUpd(void) {
  hbaEntry_t* hba = HBA_getCurrentHBA();
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  if (const int rc = write_image(hba, option_text(kOptRomFile), kImageRom); rc != TCIX_OK) return rc;
  return HBA_Reset_impl(hba->tableInst, 1);
}

}  // extern "C"
