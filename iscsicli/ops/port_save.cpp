// Re-reading ports from their adapters, which drops unsaved edits, and the
// questions asked around a save.
#include <cstring>

#include "commands/cmd_handlers.h"
#include "commands/options.h"
#include "ildapi.h"
#include "pending/pending_ops.h"
#include "sdsettings.h"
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

// ---- Writing a port ----------------------------------------------------------

namespace {

constexpr SDMGT_STATUS kInvalidInitFW = 0x20000089u;
constexpr SDMGT_STATUS kNotForModel = 0x2000009Bu;
constexpr SDMGT_STATUS kUnknownStatus = 0x20000075u;
constexpr std::uint32_t kAcbRunningAndFlash = 3;
constexpr std::uint32_t kAcbFlashOnly = 2;

bool isns_supported(hbaEntry_t* hba) { return HBA_iSNSSupported(hba) != 0; }

void report_save_result(int result) {
  switch (result) {
    case TCIX_ERR_SAVE_CHAP: TCIX_LOG(TCIX_LVL_ERROR, "Error saving CHAP settings.\n"); break;
    case TCIX_ERR_SAVE_DDB: TCIX_LOG(TCIX_LVL_ERROR, "Error saving Target settings.\n"); break;
    case TCIX_ERR_OPEN_HBA: TCIX_LOG(TCIX_LVL_ERROR, "Error saving FW settings: Could not open HBA\n"); break;
    case TCIX_ERR_SAVE_BIOS: TCIX_LOG(TCIX_LVL_ERROR, "Error writing Bootcode to FLASH\n"); break;
    case TCIX_ERR_INITFW_ADDRESS: TCIX_LOG(TCIX_LVL_ERROR, "InitFW values invalid. Save failed.\n"); break;
    case TCIX_ERR_SAVE_INITFW: TCIX_LOG(TCIX_LVL_ERROR, "Failed to save the InitFW values.\n"); break;
    default: break;
  }
}

SDMGT_STATUS set_acb(hbaEntry_t* hba, ACBISCSI* acb, std::uint32_t options) {
  const SDMGT_STATUS rc = SDSetACB(hba->device, acb, options);
  TCIX_LOG(TCIX_LVL_TRACE, "inst %d Call SDSetACB ret=0x%x (rc=0x%x)\n", hba->tableInst, rc, rc);
  if (rc == kInvalidInitFW)
    HBA_validateIPbeforeSaveMsg(1);
  else if (rc != SDMGT_NONE)
    TCIX_LOG(TCIX_LVL_ERROR, "SDSetACB return code = 0x%x\n", rc);
  return rc;
}

// The firmware settings as an address control block; the status of the
// last write, with *result 105 when the block could not be written.
SDMGT_STATUS save_as_acb(hbaEntry_t* hba, int* resetNeeded, int instance, ACBISCSI* acb, bool* acbFilled,
                         int* result) {
  initFWToACB(hba->IFW->IFW_image, acb);
  *acbFilled = true;
  TCIX_LOG(TCIX_LVL_TRACE, "BOOTCODE-FLAGS-10 inst %d Flags=0x%x", hba->tableInst, hba->BootcodeInfo.BootcodeData.Flags);
  SDMGT_STATUS status = SDMGT_NONE;
  if (HBA_canReset(hba->tableInst) == 1) {
    TCIX_LOG(TCIX_LVL_TRACE, "BOOTCODE-FLAGS-11 inst %d Flags=0x%x", hba->tableInst,
             hba->BootcodeInfo.BootcodeData.Flags);
    hbaTgt_logoutTgtsByHBA(hba, hba->device);
    status = SDDisableACB(hba->device);
    bool write = true;
    if (status != SDMGT_NONE) {
      ACBISCSI current{};
      const SDMGT_STATUS read = SDGetACB(hba->device, &current);
      TCIX_LOG(TCIX_LVL_TRACE, "inst %dCall SDGetACB ret=0x%x (rc=0x%x)\n", instance, read, read);
      if (read != SDMGT_NONE) {
        TCIX_LOG(TCIX_LVL_ERROR, "SDGetACB return code = 0x%x\n", read);
        *result = TCIX_ERR_SAVE_INITFW;
        write = false;
      }
    }
    if (write) {
      status = set_acb(hba, acb, kAcbRunningAndFlash);
      if (status != SDMGT_NONE) *result = TCIX_ERR_SAVE_INITFW;
    }
  } else {
    status = set_acb(hba, acb, kAcbFlashOnly);
    if (status != SDMGT_NONE)
      *result = TCIX_ERR_SAVE_INITFW;
    else
      *resetNeeded = 1;
  }
  HBA_wait_for_set_acb_to_finish(instance);
  return status;
}

// The firmware settings as an InitFW block; the adapter's iSNS settings
// are put back after it, the block write leaving them as they were.
SDMGT_STATUS save_as_initfw(hbaEntry_t* hba, int* resetNeeded, int instance, int result) {
  const tcix_trace_cfg_t* cfg = cfg_get_trace_cfg_values();
  if (cfg != nullptr && cfg->dump_fw_cmp_inst.is_set != 0 && cfg->dump_fw_cmp_inst.value == instance)
    tcix::take_initfw_snapshot(instance, hba->IFW->IFW_image);
  dump_FW(instance, TCIX_LVL_TRACE, &hba->IFW->IFW_image, nullptr, "Dump before call SDSetInitFW");
  SDM_ISNS_CONFIG adapterIsns{};
  bool isnsRead = false;
  if (isns_supported(hba)) {
    adapterIsns.RequestFlags = 3;
    const SDMGT_STATUS rc = SDGet_iSNSDiscoveryConfig(hba->device, &adapterIsns);
    if (rc != SDMGT_NONE)
      TCIX_LOG(TCIX_LVL_ERROR, "SDGet_iSNSDiscoveryConfig return code = 0x%x\n", rc);
    else
      isnsRead = true;
  }
  const SDMGT_STATUS status = SDSetInitFW(hba->device, &hba->IFW->IFW_image);
  if (isnsRead) {
    const SDMGT_STATUS rc = SDSet_iSNSDiscoveryConfig(hba->device, adapterIsns);
    if (rc != SDMGT_NONE) TCIX_LOG(TCIX_LVL_ERROR, "SDSet_iSNSDiscoveryConfig return code = 0x%x\n", rc);
  }
  TCIX_LOG(TCIX_LVL_TRACE, "inst %d Call SDSetInitFW ret=0x%x (rc=0x%x)\n", instance, status, status);
  if (status != SDMGT_NONE) TCIX_LOG(TCIX_LVL_ERROR, "SDSetInitFW return code = 0x%x\n", status);
  if (result == TCIX_OK) {
    *resetNeeded = 1;
    TCIX_LOG(TCIX_LVL_TRACE, "resetting flag value = %d 1=CHIP RESET, 0=FUNCTION RESET\n", *resetNeeded);
    TCIX_LOG(TCIX_LVL_TRACE, "DBG: resetting hba because ifw changed\n");
  }
  return status;
}

bool same_isns_target(const SDM_ISNS_CONFIG& a, const SDM_ISNS_CONFIG& b) {
  return std::memcmp(&a.ipAddr, &b.ipAddr, sizeof a.ipAddr) == 0 && a.PortNumber == b.PortNumber &&
         a.performiSNSDiscovery == b.performiSNSDiscovery;
}

}  // namespace

extern "C" {

ZV_API hbaEntry_t* HBA_SyncBootcodeDHCP(hbaEntry_t* hba) {
  if (hba == nullptr || hba->IFW == nullptr) return hba;
  // The image's own DHCP switch; an unknown answer leaves the boot settings.
  const int dhcp = getTCPDHCP(&hba->IFW->IFW_image, nullptr);
  if (dhcp != 0 && dhcp != 1) return hba;
  BOOTCODEINFOISCSI& boot = hba->BootcodeInfo.BootcodeData;
  BOOTCODEDHCPISCSI& boot_dhcp = hba->BootcodeInfo.BootcodeDhcpData;
  const auto flags = static_cast<decltype(boot.Flags)>(dhcp == 1 ? boot.Flags | 0x10 : boot.Flags & ~0x10);
  const std::uint16_t use = dhcp == 1 ? 0x700 : 0;
  if (flags != boot.Flags) {
    boot.Flags = flags;
    hba->BootcodeInfo.modified = 1;
  }
  if (boot_dhcp.UseRequireVIDLearnIQN != use) {
    boot_dhcp.UseRequireVIDLearnIQN = use;
    hba->BootcodeInfo.modified = 1;
  }
  return hba;
}

ZV_API int HBA_SavePort(hbaEntry_t* hba, int* resetNeeded, int instance) {
  int scratch = 0;
  if (resetNeeded == nullptr) resetNeeded = &scratch;
  hba_SET_SDSet_iSNSDiscoveryConfig_CALLED(0);
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  hbaIFW_t* ifw = hba->IFW;
  if (ifw != nullptr && isns_supported(hba)) {
    TCIX_LOG(TCIX_LVL_TRACE, "hba->IFW->modified=%d hba->IFW->isnsModified=%d\n", ifw->modified, ifw->isnsModified);
    if (ifw->modified != 0) ifw->isnsModified = 1;
    TCIX_LOG(TCIX_LVL_TRACE, "hba->IFW->modified=%d hba->IFW->isnsModified=%d\n", ifw->modified, ifw->isnsModified);
  }
  if (OSD_is_privileged_usr() == 0) {
    TCIX_LOG(TCIX_LVL_ERROR, "User not privileged for this operation.\n");
    return TCIX_ERR_NOT_PRIVILEGED;
  }
  const int check = HBA_checkIfCanSavePort(hba, instance, 0);
  if (check != 0) return check;

  int result = TCIX_OK;
  SDMGT_STATUS status = SDMGT_NONE;
  ACBISCSI acb{};
  bool acbFilled = false;
  // Step 5: the firmware settings.
  if (ifw != nullptr && ifw->modified != 0) {
    TCIX_LOG(TCIX_LVL_LOW, "Saving InitFW...\n");
    if (ifw->acbSupported != 0 && ifw->modified == 1)
      status = save_as_acb(hba, resetNeeded, instance, &acb, &acbFilled, &result);
    else
      status = save_as_initfw(hba, resetNeeded, instance, result);
    if (status == SDMGT_NONE) {
      ifw->modified = 0;
      HBA_SyncBootcodeDHCP(hba);
    } else if (status == kInvalidInitFW) {
      result = TCIX_ERR_INITFW_ADDRESS;
    } else {
      result = TCIX_ERR_SAVE_INITFW;
    }
  }
  // Step 6: the link word.
  if (hba->portConfigParams.modified != 0) {
    TCIX_LOG(TCIX_LVL_TRACE, "Saving Port Config Params...\n");
    status = SDSetAutoNegFlowCntlLinkSpd(hba->device, hba->portConfigParams.linkWord);
    TCIX_LOG(TCIX_LVL_TRACE, "inst %d Call SDSetAutoNegFlowCntlLinkSpd ret=0x%x\n", instance, status);
    if (status != SDMGT_NONE) {
      TCIX_LOG(TCIX_LVL_ERROR, "SDSetAutoNegFlowCntlLinkSpd return code = 0x%x\n", status);
      result = TCIX_ERR_WRITE;
    }
  }
  // Step 7: the adapter alias. A failed write is reported and the edit kept,
  // so it is neither lost nor reported as saved.
  if (hba->hbaParms != nullptr && getHBAAliasModified() == 1) {
    status = SDSetHBAAlias(hba->device, hba->hbaParms->params.Alias);
    TCIX_LOG(TCIX_LVL_LOW, "Saving HBA Alias=%s Call SDSetHBAAlias ret=0x%x \n", hba->hbaParms->params.Alias, status);
    if (status == SDMGT_NONE)
      setHBAAliasModified(0);
    else
      result = TCIX_ERR_WRITE;
  }
  // Step 8: the adapter-level parameters.
  if (hba->hbaParms != nullptr && hba->hbaParms->modified != 0) {
    TCIX_LOG(TCIX_LVL_TRACE, "Saving HBA Level Parms...\n");
    dump_HBA_PARAMS(instance, TCIX_LVL_TRACE, hba->hbaParms, "Dump before call SDSetHBALevelParams");
    status = SDSetHBALevelParams(hba->device, &hba->hbaParms->params);
    TCIX_LOG(TCIX_LVL_TRACE, "inst %d Call SDSetHBALevelParams ret=0x%x (rc=0x%x)\n", instance, status, status);
    if (status == kNotForModel) {
      TCIX_LOG(TCIX_LVL_TRACE, "SDSetHBALevelParams return code = 0x%x; resetting to zero\n", status);
      status = SDMGT_NONE;
    } else if (status != SDMGT_NONE) {
      TCIX_LOG(TCIX_LVL_ERROR, "SDSetHBALevelParams return code = 0x%x\n", status);
      result = TCIX_ERR_WRITE;
    }
    if (result == TCIX_OK) {
      *resetNeeded = 1;
      TCIX_LOG(TCIX_LVL_TRACE, "DBG: resetting hba because hbaParms changed\n");
    }
  }
  // Step 9: the iSNS settings.
  if (ifw != nullptr && isns_supported(hba) && ifw->isnsModified != 0) {
    if (status != SDMGT_NONE) {
      TCIX_LOG(TCIX_LVL_ERROR, "Error saving ISNS settings: Could not open HBA\n");
      result = TCIX_ERR_OPEN_HBA;
    } else {
      dump_SDM_ISNS_CONFIG(instance, TCIX_LVL_TRACE, &ifw->iSNSInfo, "Dump before call SDSet_iSNSDiscoveryConfig");
      SDMGT_STATUS isns = SDSet_iSNSDiscoveryConfig(HBA_GetDevice(instance), ifw->iSNSInfo);
      if (ifw->modified != 2) hba_SET_SDSet_iSNSDiscoveryConfig_CALLED(1);
      TCIX_LOG(TCIX_LVL_TRACE, "inst %d Call SDSet_iSNSDiscoveryConfig ret_isns=0x%x (rc=0x%x)\n", instance, isns,
               isns);
      // Flash write of the block the iSNS settings ride in: built from the
      // current image when the firmware step did not build it, and left out
      // on ports without address control blocks.
      SDMGT_STATUS flash = SDMGT_NONE;
      if (ifw->acbSupported != 0) {
        if (!acbFilled) {
          initFWToACB(ifw->IFW_image, &acb);
          acbFilled = true;
        }
        flash = set_acb(hba, &acb, kAcbFlashOnly);
        if (flash == SDMGT_NONE) HBA_wait_for_set_acb_to_finish(instance);
      }
      if (isns == kUnknownStatus) {
        TCIX_LOG(TCIX_LVL_TRACE + 12, "About (11) to sleep  %d  sec\n", 1);
        tcix_OSSSleep(1);
        SDM_ISNS_CONFIG now{};
        now.RequestFlags = 3;
        if (SDGet_iSNSDiscoveryConfig(hba->device, &now) == SDMGT_NONE && same_isns_target(now, ifw->iSNSInfo)) {
          TCIX_LOG(TCIX_LVL_LOW, "SDSet_iSNSDiscoveryConfig resetting error to zero; ret_isns = 0x%x\n", isns);
          isns = SDMGT_NONE;
        }
      }
      if (isns != SDMGT_NONE) {
        TCIX_LOG(TCIX_LVL_ERROR, "SDSet_iSNSDiscoveryConfig return code ret_isns=0x%x\n", isns);
        // The settings did not reach the adapter: say so and keep them due.
        result = TCIX_ERR_OPEN_HBA;
      } else if (flash == SDMGT_NONE) {
        ifw->isnsModified = 0;
      }
      if (flash != SDMGT_NONE) result = TCIX_ERR_SAVE_INITFW;
      status = flash != SDMGT_NONE ? flash : isns;
    }
    if ((ifw->iSNSInfo.ResponseFlags & 0x1) == 0) {
      *resetNeeded = 1;
      TCIX_LOG(TCIX_LVL_TRACE, "DBG: resetting hba because isns changed\n");
    }
  }
  // Steps 10-12: CHAP and targets, send targets, boot code.
  if (result == TCIX_OK) {
    TCIX_LOG(TCIX_LVL_TRACE, "DBG: Saving CHAP and DDBs...\n");
    result = hbaTgt_saveToFlashByInst(hba->tableInst);
  }
  if (result == TCIX_OK) {
    TCIX_LOG(TCIX_LVL_TRACE, "DBG: Saving Send Targets...\n");
    result = hbaTgtDisco_saveSendTargets(hba);
  }
  if (result == TCIX_OK && hba->BootcodeInfo.modified == 1) {
    HBA_SyncBootcodeDHCP(hba);
    result = hbaBootcode_SetBootcode(hba->tableInst, &hba->BootcodeInfo,
                                     hbaVersionCheck_BootcodeDhcp(hba) == 0 ? 1 : 0);
    hba->BootcodeInfo.modified = 0;
  }
  report_save_result(result);
  return result;
}

}  // extern "C"
