// The adapter and port diagnostics menus and their small actions: the
// statistics and connection-error hand-overs, the beacon switch with its
// submenu, and the port's link state.
#include <cstring>

#include "commands/cmd_handlers.h"
#include "commands/options.h"
#include "diag/menus/diag_menus.h"
#include "diag/stats/stats.h"
#include "port_ops.h"
#include "sddiag.h"
#include "sdprops.h"
#include "support/tcix_log.h"
#include "tcix/tcix_core.h"
#include "tcix/tcix_frame.h"
#include "zv/export.h"
#include "zvutil.h"
#include "ops/port_maint.h"

// Runs the diagnostics menus of the adapter and the port. An action resolves the current port,
// hands the work to the statistics, connection-error or beacon call and passes that call's result
// back. A menu is opened through ui_enterMenu and ended by its exit handler, which clears the
// active flag in the same menu table. Actions that have printed something usually end in
// pause_step, while the link-state query writes trace lines only and never pauses.
extern "C" int displayConnectionErrors_Implementation(int inst, int targetId, const char* path, int overwrite);

namespace {

// Serves both as the link state to compare against and as the value handed to callers, so changing
// it changes both.
constexpr std::uint16_t kLinkUp = 16;
constexpr int kAllTargets = -1;

// A null entry and an entry whose tableInst is -1 both count as no port; the menu is then not
// opened.
int enter_with_port(menu_t* menu) {
  const hbaEntry_t* hba = HBA_getCurrentHBA();
  if (hba == nullptr || hba->tableInst == -1) {
    TCIX_LOG(TCIX_LVL_WARNING, "No HBAs Detected in system\n\n");
    pause_step();
    return TCIX_ERR_BAD_INSTANCE;
  }
  return ui_enterMenu(menu);
}

// With a null done nothing is printed, whatever the outcome. A caller that passes done must pass
// failed too, because a failing reset prints it through %s.
int reset_with(int level, const char* done, const char* failed) {
  const int rc = stats_reset_statistics_implementation(HBA_getCurrentInstance(), level);
  if (done != nullptr) TCIX_LOG(TCIX_LVL_INFO, "%s", rc == TCIX_OK ? done : failed);
  pause_step();
  return rc;
}

int display_stats(int level) {
  const int rc = stats_displayStatsByInst(HBA_getCurrentInstance(), 1, level);
  pause_step();
  return rc;
}

// One beacon switch on the current port.
int beacon(bool on) {
  const int inst = HBA_getCurrentInstance();
  hbaEntry_t* hba = HBA_getHBA(inst);
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  // The precision in %.*s stops the print at the array's size, so a model name that fills the
  // field without a terminator is not read past its end.
  const int width = static_cast<int>(sizeof hba->modelName);
  // An adapter without the test gets a message and a success code, before any change is begun and
  // without the pause.
  if (hba_suppress_iSCSIBeaconingTestForK7X_forInstance(inst) == 1) {
    TCIX_LOG(TCIX_LVL_INFO, "Beaconing Test not available for this adapter - %.*s.\n", width, hba->modelName);
    return TCIX_OK;
  }
  const char* state = on ? "Enabled" : "Disabled";
  TCIX_LOG(TCIX_LVL_TRACE, "inst %d About to set iSCSI Beaconing to %s\n", inst, on ? "on" : "off");
  TCIX_LOG(TCIX_LVL_INFO, "About to set Beacon to: %s\n", state);
  // Comes after the early returns and directly before the device write, so a refused request
  // begins no change.
  tcix::begin_change();
  const SDMGT_STATUS status = SDSetBeaconing(hba->device, on ? 1 : 0);
  if (status != SDMGT_NONE) {
    TCIX_LOG(TCIX_LVL_TRACE, "%s\n", SDGetErrorStringiSCSI(status));
    TCIX_LOG(TCIX_LVL_TRACE, "Failed to set iSCSI Beaconing to %s for instance %d ... \n", on ? "on" : "off", inst);
    if (on) TCIX_LOG(TCIX_LVL_INFO, "Failed to set Beacon to: Enabled\n");
  } else {
    TCIX_LOG(TCIX_LVL_TRACE, "inst %d iSCSI Beaconing set to %s\n", inst, on ? "on" : "off");
    TCIX_LOG(TCIX_LVL_INFO, "Successfully set Beacon to: %s\n", state);
  }
  pause_step();
  // This is the device's own status as a number, not one of the TCIX codes used by the early
  // returns.
  return static_cast<int>(status);
}

}  // namespace

extern "C" {

ZV_API int HBADIAG_Menu(void) { return enter_with_port(&hbaDiagTbl); }
ZV_API int PORTDIAG_Menu(void) { return enter_with_port(&portDiagTbl); }

ZV_API int HBADIAG_ExitMenu(void) {
  hbaDiagTbl.active = 0;
  return TCIX_OK;
}

ZV_API int PORTDIAG_ExitMenu(void) {
  portDiagTbl.active = 0;
  return TCIX_OK;
}

ZV_API int HBA_BeaconingTestMenu(void) {
  // A suppressed test is not an error: the submenu just does not open, and nothing is printed.
  if (hba_suppress_iSCSIBeaconingTest() != 0) return TCIX_OK;
  return ui_enterMenu(&hbaBeaconingTestTbl);
}

ZV_API int HBA_BeaconingTestExitMenu(void) {
  const int inst = HBA_getCurrentInstance();
  // The question about unsaved changes comes before the menu is closed. Its result is not used, so
  // the menu closes whatever the answer.
  if (HBA_checkForChanges(inst) == 1) HBA_askToSaveChanges(inst);
  hbaBeaconingTestTbl.active = 0;
  return TCIX_OK;
}

// Level 0 goes with the adapter actions and level 1 with the port actions, here and in the resets
// below.
ZV_API int hbaDiag_displayStatsHBA(void) { return display_stats(0); }
ZV_API int hbaDiag_displayStatsPort(void) { return display_stats(1); }

ZV_API int hbaDiag_resetStats(void) {
  return reset_with(1, "Reset statistics counters complete.\n", "Reset statistics counters failed.\n");
}
ZV_API int hbaDiag_resetStatsPort(void) {
  return reset_with(1, "Reset Port statistics counters complete.\n", "Reset Port statistics counters failed.\n");
}
ZV_API int hbaDiag_resetStatsHBA(void) { return reset_with(0, nullptr, nullptr); }

ZV_API int hbaDiag_displayConnectionErrors(void) {
  const int rc = displayConnectionErrors_Implementation(HBA_getCurrentInstance(), kAllTargets, nullptr, 1);
  pause_step();
  return rc;
}

ZV_API int hbaDiag_exportConnectionErrors(void) {
  TCIX_LOG(TCIX_LVL_INFO, "Enter the filename to save the connection error log to:");
  char name[257];
  // End of input cancels, as at every prompt of the menus.
  if (ui_readUserInput(name, sizeof name) != TCIX_OK) return TCIX_ERR_INVALID_PARAM;
  // An empty name is reported but still returns TCIX_OK, because rc changes only when the export
  // is run.
  int rc = TCIX_OK;
  if (name[0] == '\0')
    TCIX_LOG(TCIX_LVL_INFO, "That filename is invalid.\n");
  else
    rc = displayConnectionErrors_Implementation(HBA_getCurrentInstance(), kAllTargets, name, 1);
  pause_step();
  return rc;
}

ZV_API int HBA_StartBeaconingTest(void) { return beacon(true); }
ZV_API int HBA_StopBeaconingTest(void) { return beacon(false); }

ZV_API int hbaDiag_getPortLinkStatus(int* status, int useStored) {
  if (status == nullptr) return TCIX_ERR_INVALID_PARAM;
  *status = 0;
  const int inst = HBA_getCurrentInstance();
  hbaEntry_t* hba = HBA_getHBA(inst);
  // An unknown instance reads as link down: *status stays 0 and the call succeeds.
  if (hba == nullptr) return TCIX_OK;
  if (useStored != 0) {
    *status = hba->PortalInfo.linkStatus == kLinkUp ? kLinkUp : 0;
    return TCIX_OK;
  }
  HBAISCSINODE node{};
  HBAISCSIPORTAL portal{};
  // The node is queried first because its PortNumber selects the portal to ask about.
  SDMGT_STATUS rc = SDGetHbaDeviceNodePropertyiSCSI(hba->device, &node);
  TCIX_LOG(TCIX_LVL_TRACE, "inst %d SDGetHbaDeviceNodePropertyiSCSI (sdmrc=0x%x)\n", inst, rc);
  const SDMGT_STATUS portal_rc = SDGetHbaDevicePortalPropertyiSCSI(hba->device, node.PortNumber, &portal);
  TCIX_LOG(TCIX_LVL_TRACE, "inst %d SDGetHbaDevicePortalPropertyiSCSI (sdmrc=0x%x)\n", inst, portal_rc);
  // The portal is queried even after a failed node query. Combining the two codes lets either
  // failure end in 1, with *status still 0.
  rc |= portal_rc;
  if (rc != SDMGT_NONE) return 1;
  *status = portal.linkStatus == kLinkUp ? kLinkUp : 0;
  return TCIX_OK;
}

}  // extern "C"
