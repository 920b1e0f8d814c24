// The save items every port settings menu offers, with the ZIO rule that a
// save must pass first.
#include <cstdio>

#include "commands/cmd_handlers.h"
#include "commands/options.h"
#include "port_maint.h"
#include "port_ops.h"
#include "support/tcix_log.h"
#include "tcix/hbaparam.h"
#include "tcix/tcix_frame.h"
#include "zv/export.h"

// Saves the current port's edited settings from a menu, after testing that an enabled ZIO mode has
// a usable count. The reset variants end in HBAFW_SaveResetHBA, which repeats the ZIO test, calls
// HBA_SaveHBASettings, prints a failure and pauses. The other items add a condition in front: a
// boot warning or a test of the chip generation. The settings come from the current port's IFW
// record, so a port must be selected first.
#define OUT(...) TCIX_LOG(TCIX_LVL_INFO, __VA_ARGS__)

namespace {

constexpr std::uint16_t kZioModeBit = 0x4000;

void zio_message() {
  OUT("If ZIO mode is enabled, the ZIO count must be valid (2 - 16).\nYou must either disable ZIO mode or enter a "
      "valid ZIO count before proceeding.\n");
  pause_step();
}

bool gen2(const hbaEntry_t* hba) { return CORE_IsiSCSIGen2ChipSupported(hba->hbaModel) != 0; }

}  // namespace

extern "C" {

// Answers 1 for a broken rule, 0 for a kept one and TCIX_ERR_BAD_HBA where there is nothing to
// test; callers stop only on 1, so a port without ZIO can still be saved. With the mode bit set, a
// count of 1 gives 1 and a count of 2 gives 0; with the bit clear the count is ignored.
ZV_API int HBAFW_CheckZIO(void) {
  const hbaEntry_t* hba = HBA_getCurrentHBA();
  // checkIfZIOSupported answers non-zero where the port has no ZIO.
  if (hba == nullptr || hba->IFW == nullptr || checkIfZIOSupported() != 0) return TCIX_ERR_BAD_HBA;
  const INITFWISCSI& image = hba->IFW->IFW_image;
  return (image.FWOptions & kZioModeBit) != 0 && image.ZIO <= 1 ? 1 : 0;
}

ZV_API int HBAFW_SaveResetHBA(void) {
  if (HBAFW_CheckZIO() == 1) {
    zio_message();
    // The refusal is already on screen, so the item ends with OK although nothing was saved.
    return TCIX_OK;
  }
  const int rc = HBA_SaveHBASettings(HBA_getCurrentInstance());
  if (rc != TCIX_OK) CORE_printErr(rc);
  pause_step();
  return rc;
}

ZV_API int HBAFW_SaveResetHBA_from_BIOS_manu(void) {
  if (HBAFW_CheckZIO() == 1) {
    zio_message();
    return TCIX_OK;
  }
  if (HBA_changedFromEnabledToDisabled(HBA_getCurrentHBA()) == 1) {
    OUT("Disabling BIOS/UEFI/BCODE Boot will remove protection against\nHBA resets and logging out of targets from "
        "which this system has booted.\nIf this system used iSCSI BIOS/UEFI/BCODE Boot then recommend\nrebooting "
        "system to non-iSCSI boot now or to take special care to not reset HBA\nwith any operations that will lead "
        "to an HBA reset and also to not log out the\nboot device\nResetting HBA or logging out of boot target may "
        "result in operating system failure\n\n");
    pause_step();
    return TCIX_OK;
  }
  return HBAFW_SaveResetHBA();
}

ZV_API int HBAFW_SaveHBA_Only(void) {
  const hbaEntry_t* hba = HBA_getCurrentHBA();
  if (hba == nullptr) return TCIX_ERR_INVALID_PARAM;
  if (gen2(hba)) {
    const int rc = HBAFW_SaveHBA_Only_impl(hba->tableInst);
    if (rc != TCIX_OK) CORE_printErr(rc);
    pause_step();
    return rc;
  }
  // The result is dropped here: HBAFW_SaveResetHBA has already printed an error and paused.
  HBAFW_SaveResetHBA();
  return TCIX_OK;
}

ZV_API int HBAFW_SaveResetHBA_Link(void) {
  const hbaEntry_t* hba = HBA_getCurrentHBA();
  if (hba != nullptr && gen2(hba)) {
    TCIX_LOG(TCIX_LVL_TRACE, "This operation is not available for this adapter: %.63s (%x).\n", hba->modelName,
             hba->hbaModel);
    OUT("This operation is not available for this adapter: %.63s.\n", hba->modelName);
    pause_step();
    return TCIX_OK;
  }
  return HBAFW_SaveResetHBA();
}

}  // extern "C"
