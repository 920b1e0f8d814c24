// Re-reading ports from their adapters, which drops unsaved edits, and the
// questions asked around a save.
#include <cstring>

#include "commands/cmd_handlers.h"
#include "commands/options.h"
#include "ildapi.h"
#include "pending/pending_ops.h"
#include "port_ops.h"
#include "support/tcix_log.h"
#include "tcix/tcix_osdep.h"
#include "tcix/tcix_peers.h"
#include "zv/export.h"

namespace {

SDMGT_STATUS traced(SDMGT_STATUS rc, int instance, const char* call) {
  TCIX_LOG(TCIX_LVL_TRACE, "inst %d Call %s ret=0x%x (rc=0x%x)\n", instance, call, rc, rc);
  return rc;
}

// A yes/no question whose empty answer means yes; end of input answers no,
// so nothing is written on an answer never given.
int ask_yes(const char* question) {
  TCIX_LOG(TCIX_LVL_INFO, "%s", question);
  char answer[128];
  if (ui_readUserInput(answer, sizeof answer) != TCIX_OK) return 0;
  ui_strToUpper(answer);
  return answer[0] == '\0' || utils_theAnswerIsYES(answer) != 0 ? 1 : 0;
}

void pause_if_asked() {
  if (checkPause() == TCIX_OK) ui_pause(nullptr);
}

}  // namespace

extern "C" {

// Every setting of the port is read anew; its pending edits are dropped.
ZV_API int HBA_RefreshByInst(int instance) {
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  const SDMGT_HANDLE dev = hba->device;
  SDMGT_STATUS status = traced(SDGetHbaDeviceNodePropertyiSCSI(dev, &hba->NodeInfo), instance,
                               "SDGetHbaDeviceNodePropertyiSCSI");
  // The serial number the load took from flash stays: the portal's own is
  // shorter, and the adapter grouping is keyed on the flash one.
  char serial[sizeof hba->PortalInfo.SerialNumber];
  std::memcpy(serial, hba->PortalInfo.SerialNumber, sizeof serial);
  status |= traced(SDGetHbaDevicePortalPropertyiSCSI(dev, hba->NodeInfo.PortNumber, &hba->PortalInfo), instance,
                   "SDGetHbaDevicePortalPropertyiSCSI");
  std::memcpy(hba->PortalInfo.SerialNumber, serial, sizeof serial);

  std::uint16_t word = 0;
  const SDMGT_STATUS link = traced(SDGetAutoNegFlowCntlLinkSpd(dev, &word), instance, "SDGetAutoNegFlowCntlLinkSpd");
  hba->portConfigParams.linkWord = link != SDMGT_NONE || word == 0 ? kNoLinkWord : word;
  hba->portConfigParams.modified = 0;
  hba->portConfigParams.taskMgmtTimeOutModified = 0;

  if (hba->IFW == nullptr) hba->IFW = static_cast<hbaIFW_t*>(tcix_CoreZMalloc(sizeof(hbaIFW_t)));
  if (hba->hbaParms == nullptr) hba->hbaParms = static_cast<HBA_PARAMS*>(tcix_CoreZMalloc(sizeof(HBA_PARAMS)));
  if (hba->IFW == nullptr || hba->hbaParms == nullptr) return TCIX_ERR_NO_MEMORY;
  status |= traced(SDGetInitFW(dev, &hba->IFW->IFW_image), instance, "SDGetInitFW");
  hba->IFW->modified = 0;
  status |= traced(SDGetHBALevelParams_Implementation(dev, &hba->hbaParms->params), instance, "SDGetHBALevelParams");
  hba->hbaParms->modified = 0;

  if (HBA_iSNSSupported(hba) != 0 && OSD_iSNSSupported(hba->PortalInfo.DriverVersion) == 0) {
    hba->IFW->iSNSInfo.RequestFlags = 3;
    const SDMGT_STATUS rc = SDGet_iSNSDiscoveryConfig(dev, &hba->IFW->iSNSInfo);
    TCIX_LOG(TCIX_LVL_TRACE, "inst %d Call SDGet_iSNSDiscoveryConfig ret=0x%x (rc=0x%x)\n", instance, rc, rc);
    status |= rc;
    hba->IFW->isnsModified = 0;
  }

  BOOTCODEINFOISCSI& boot = hba->BootcodeInfo.BootcodeData;
  if (OSD_FWSupportsReadBootcode(hba->PortalInfo.FWVersion, hba->hbaModel) != 0) {
    boot.BootcodeValid = 14;
  } else {
    const SDMGT_STATUS rc = traced(SDGetBootcodeInfo(dev, &boot), instance, "SDGetBootcodeInfo");
    if (rc == SDMGT_NONE && boot.BootcodeValid != 0) {
      if (OSD_BootcodeSupported(boot.MajorVer, boot.MinorVer, hba->hbaModel) != 0) boot.BootcodeValid = 15;
      if (hbaVersionCheck_BootcodeDhcpWithModel(hba->hbaModel, hba) == 0)
        traced(SDGetBootcodeDhcp(dev, &hba->BootcodeInfo.BootcodeDhcpData), instance, "SDGetBootcodeDhcp");
    }
  }

  int result = TCIX_OK;
  if (status != SDMGT_NONE) {
    TCIX_LOG(TCIX_LVL_ERROR, "Error Read FW settings from HBA instance %d\n", instance);
    result = TCIX_ERR_EXTENDED;
  }
  if (HBA_LoadDDBs(instance, 'r') != TCIX_OK) {
    TCIX_LOG(TCIX_LVL_ERROR, "Error Read Targets from HBA instance %d\n", instance);
    result = TCIX_ERR_EXTENDED;
  }
  const int chap = hbaChap_LoadTbl(instance);
  if (chap != TCIX_OK && static_cast<std::uint32_t>(chap) != 0x2000007Eu) {
    TCIX_LOG(TCIX_LVL_ERROR, "Error Read CHAP Information from HBA instance %d\n", instance);
    result = TCIX_ERR_EXTENDED;
  }
  return result;
}

// The whole table loaded anew; the current port stays current when it is
// still there.
int HBA_Refresh(void) {
  const int current = HBA_getCurrentInstance();
  HBA_cleanHBATable();
  const int result = HBA_initHBATable();
  hbaEntry_t* hba = HBA_getHBA(current);
  if (hba == nullptr) {
    TCIX_LOG(TCIX_LVL_WARNING, "No HBAs Detected in system\n\n");
    pause_if_asked();
    return TCIX_ERR_NO_HBAS_DETECTED;
  }
  HBA_setCurrentInstance(current);
  if (isIcliON() != 0) {
    TCIX_LOG(TCIX_LVL_TRACE, "%s.\n", "Refreshing HBA data...");
  } else {
    TCIX_LOG(TCIX_LVL_INFO, "Refreshing HBA data...\n");
  }
  hbaVersionCheck_SetHBAParams(hba);
  if (isIcliON() != 0) {
    TCIX_LOG(TCIX_LVL_TRACE, "%s.\n", "Done.");
  } else {
    TCIX_LOG(TCIX_LVL_INFO, "Done.\n");
  }
  pause_if_asked();
  return result;
}

ZV_API int AskSaveBothPorts(void) {
  if (HBA_SaveWithoutAsking() == 1) return 1;
  return ask_yes(
      "There are multiple ports on this HBA.\nChanges for all ports on this HBA can be saved by answering "
      "\"yes\".\nTo save changes only for the selected HBA port answer \"no\".\nNOTE 1:If just the selected port is "
      "saved, then unsaved changes, if any, on other ports will be lost.\nNOTE 2:All ports to be saved each need to "
      "have an IP address configured.\nDo you want to save all ports on this HBA?[Yes]\n");
}

ZV_API int AskSaveWhenBootEnable(void) { return ask_yes("Save with boot enabled?[Yes]\n"); }

}  // extern "C"
