// Saving a port's edits to its adapter: the port save in its fixed order with
// the reset decision, the engine's save with the questions asked around it,
// the alias-only save of the HBA level menu, and the re-reading of ports from
// their adapters, which drops unsaved edits.
#include <cstdio>
#include <cstring>
#include <string>

#include "commands/cmd_handlers.h"
#include "commands/options.h"
#include "diag/dumps/dumps.h"
#include "ildapi.h"
#include "ops/chap/chap_ops.h"
#include "ops/targets/target_save.h"
#include "ops/targets/tgt_ops.h"
#include "port_ops.h"
#include "sdsettings.h"
#include "support/tcix_log.h"
#include "tcix/hbaparam.h"
#include "tcix/tcix_osdep.h"
#include "tcix/tcix_peers.h"
#include "zv/export.h"

namespace {

// The trace level of the waits a save makes, apart from its other traces.
constexpr int kLvlSaveWait = 412;

SDMGT_STATUS traced(SDMGT_STATUS rc, int instance, const char* call) {
  TCIX_LOG(TCIX_LVL_TRACE, "inst %d Call %s ret=0x%x (rc=0x%x)\n", instance, call, rc, rc);
  return rc;
}

// A yes/no question whose empty answer means yes; end of input answers no,
// so nothing is written on an answer never given. An answer too long to
// hold is no answer: it is refused and the question asked again.
int ask_yes(const char* question) {
  for (;;) {
    TCIX_LOG(TCIX_LVL_INFO, "%s", question);
    char answer[128];
    const int read = ui_readUserInput(answer, sizeof answer);
    if (read == kInputTooLong) {
      TCIX_LOG(TCIX_LVL_ERROR, "Invalid input.\n");
      continue;
    }
    if (read != TCIX_OK) return 0;
    ui_strToUpper(answer);
    return answer[0] == '\0' || utils_theAnswerIsYES(answer) != 0 ? 1 : 0;
  }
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
  tcix::remember_read(hba, tcix::Piece::link);
  hba->portConfigParams.modified = 0;
  hba->portConfigParams.taskMgmtTimeOutModified = 0;

  if (hba->IFW == nullptr) hba->IFW = static_cast<hbaIFW_t*>(tcix_CoreZMalloc(sizeof(hbaIFW_t)));
  if (hba->hbaParms == nullptr) hba->hbaParms = static_cast<HBA_PARAMS*>(tcix_CoreZMalloc(sizeof(HBA_PARAMS)));
  if (hba->IFW == nullptr || hba->hbaParms == nullptr) return TCIX_ERR_NO_MEMORY;
  status |= traced(SDGetInitFW(dev, &hba->IFW->IFW_image), instance, "SDGetInitFW");
  tcix::remember_read(hba, tcix::Piece::firmware);
  hba->IFW->IFW_image.Instance = static_cast<std::uint8_t>(instance);
  hba->IFW->modified = 0;
  const SDMGT_STATUS adapter =
      traced(SDGetHBALevelParams_Implementation(dev, &hba->hbaParms->params), instance, "SDGetHBALevelParams");
  status |= adapter;
  tcix::note_read(hba, tcix::Piece::adapter, adapter);
  hba->hbaParms->modified = 0;

  if (HBA_iSNSSupported(hba) != 0 && OSD_iSNSSupported(hba->PortalInfo.DriverVersion) == 0) {
    hba->IFW->iSNSInfo.RequestFlags = 3;
    const SDMGT_STATUS rc = SDGet_iSNSDiscoveryConfig(dev, &hba->IFW->iSNSInfo);
    TCIX_LOG(TCIX_LVL_TRACE, "inst %d Call SDGet_iSNSDiscoveryConfig ret=0x%x (rc=0x%x)\n", instance, rc, rc);
    tcix::note_read(hba, tcix::Piece::isns, rc);
    status |= rc;
    hba->IFW->isnsModified = 0;
  }

  BOOTCODEINFOISCSI& boot = hba->BootcodeInfo.BootcodeData;
  SDMGT_STATUS boot_read = SDMGT_NONE;
  if (OSD_FWSupportsReadBootcode(hba->PortalInfo.FWVersion, hba->hbaModel) != 0) {
    boot.BootcodeValid = 14;
  } else {
    boot_read = traced(SDGetBootcodeInfo(dev, &boot), instance, "SDGetBootcodeInfo");
    if (boot_read == SDMGT_NONE && boot.BootcodeValid != 0) {
      if (OSD_BootcodeSupported(boot.MajorVer, boot.MinorVer, hba->hbaModel) != 0) boot.BootcodeValid = 15;
      if (hbaVersionCheck_BootcodeDhcpWithModel(hba->hbaModel, hba) == 0) {
        boot_read =
            traced(SDGetBootcodeDhcp(dev, &hba->BootcodeInfo.BootcodeDhcpData), instance, "SDGetBootcodeDhcp");
        // No DHCP boot block on this port's road leaves its boot settings read.
        if (boot_read == SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL) boot_read = SDMGT_NONE;
      }
    }
  }
  tcix::note_read(hba, tcix::Piece::boot, boot_read);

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
    pause_step();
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
  pause_step();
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
constexpr std::uint32_t kAcbRunning = 1;
constexpr std::uint32_t kAcbFlashOnly = 2;

bool isns_supported(hbaEntry_t* hba) { return HBA_iSNSSupported(hba) != 0; }

// What a refused write of the save left unsaved, in the driver's words.
void say_not_saved(const char* what, SDMGT_STATUS status) {
  const char* why = SDGetErrorStringiSCSI(status);
  TCIX_LOG(TCIX_LVL_ERROR, "Error saving %s: %s\n", what, why != nullptr ? why : "");
}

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
  tcix::begin_change();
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
    const bool disabled = status == SDMGT_NONE;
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
    // The running block first, then flash: a failure of either says what the
    // port is left with, as the disable above turned its addresses off.
    if (write) {
      status = set_acb(hba, acb, kAcbRunning);
      if (status != SDMGT_NONE && disabled) {
        TCIX_LOG(TCIX_LVL_ERROR,
                 "inst %d The port's address settings were turned off for the write, which failed: they stay off "
                 "until the settings are saved again or the port is reset.\n",
                 instance);
      } else if (status == SDMGT_NONE) {
        status = set_acb(hba, acb, kAcbFlashOnly);
        if (status != SDMGT_NONE)
          TCIX_LOG(TCIX_LVL_ERROR,
                   "inst %d The new address settings are in effect, but were not saved to flash: the port's next "
                   "reset brings back the old ones.\n",
                   instance);
      }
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

bool same_isns_target(const SDM_ISNS_CONFIG& a, const SDM_ISNS_CONFIG& b) {
  return std::memcmp(&a.ipAddr, &b.ipAddr, sizeof a.ipAddr) == 0 && a.PortNumber == b.PortNumber &&
         a.performiSNSDiscovery == b.performiSNSDiscovery;
}

bool same_isns_record(const SDM_ISNS_CONFIG& a, const SDM_ISNS_CONFIG& b) {
  return same_isns_target(a, b) && a.AutomaticiSNSDiscovery == b.AutomaticiSNSDiscovery &&
         std::memcmp(a.initiatorName, b.initiatorName, sizeof a.initiatorName) == 0;
}

// The adapter's iSNS settings as they stand; a failed read is reported.
SDMGT_STATUS read_adapter_isns(hbaEntry_t* hba, SDM_ISNS_CONFIG* out) {
  *out = SDM_ISNS_CONFIG{};
  out->RequestFlags = 3;
  const SDMGT_STATUS rc = SDGet_iSNSDiscoveryConfig(hba->device, out);
  if (rc != SDMGT_NONE) TCIX_LOG(TCIX_LVL_ERROR, "SDGet_iSNSDiscoveryConfig return code = 0x%x\n", rc);
  return rc;
}

// Whether a firmware change takes the port's iSNS record along: an enabled
// record is written again, a disabled one only when it differs from what the
// adapter holds (or that is unknown). The adapter's own disabled record can
// be refused once the port has moved to another subnet, and must not fail
// every later save.
bool isns_due_with_firmware(const SDM_ISNS_CONFIG& mine, const SDM_ISNS_CONFIG* adapter) {
  if (mine.performiSNSDiscovery != 0 || adapter == nullptr) return true;
  return !same_isns_record(*adapter, mine);
}

// After the block write, the record read before it goes back when it is in
// use or the write changed it. A disabled record the write left alone stays
// as it is: writing it again would only meet the subnet check of a port
// that moved, and fail every later save.
bool isns_put_back_due(hbaEntry_t* hba, const SDM_ISNS_CONFIG& before) {
  if (before.performiSNSDiscovery != 0) return true;
  SDM_ISNS_CONFIG now{};
  now.RequestFlags = 3;
  if (SDGet_iSNSDiscoveryConfig(hba->device, &now) != SDMGT_NONE) return true;
  return !same_isns_record(now, before);
}

// The firmware settings as an InitFW block; the adapter's iSNS settings,
// read by the caller before anything was written (null when the port takes
// no iSNS or the read failed), are put back after it, the block write
// leaving them as they were.
SDMGT_STATUS save_as_initfw(hbaEntry_t* hba, int* resetNeeded, int instance, int result,
                            const SDM_ISNS_CONFIG* adapterIsns) {
  // The key's value alone names the port, as at the load that compares: one
  // left out of itcli.cfg, or refused there, names port 0, its default.
  const tcix_trace_cfg_t* cfg = cfg_get_trace_cfg_values();
  if (cfg != nullptr && cfg->dump_fw_cmp_inst.value == instance)
    tcix::take_initfw_snapshot(instance, hba->IFW->IFW_image);
  dump_FW(instance, TCIX_LVL_MEMORY, &hba->IFW->IFW_image, nullptr, "Dump before call SDSetInitFW");
  tcix::begin_change();
  const SDMGT_STATUS status = SDSetInitFW(hba->device, &hba->IFW->IFW_image);
  if (adapterIsns != nullptr && isns_put_back_due(hba, *adapterIsns)) {
    const SDMGT_STATUS rc = SDSet_iSNSDiscoveryConfig(hba->device, *adapterIsns);
    if (rc != SDMGT_NONE) TCIX_LOG(TCIX_LVL_ERROR, "SDSet_iSNSDiscoveryConfig return code = 0x%x\n", rc);
  }
  TCIX_LOG(TCIX_LVL_TRACE, "inst %d Call SDSetInitFW ret=0x%x (rc=0x%x)\n", instance, status, status);
  if (status != SDMGT_NONE) TCIX_LOG(TCIX_LVL_ERROR, "SDSetInitFW return code = 0x%x\n", status);
  // Only a block the adapter took needs the reset that puts it to work.
  if (result == TCIX_OK && status == SDMGT_NONE) {
    *resetNeeded = 1;
    TCIX_LOG(TCIX_LVL_TRACE, "resetting flag value = %d 1=CHIP RESET, 0=FUNCTION RESET\n", *resetNeeded);
    TCIX_LOG(TCIX_LVL_TRACE, "DBG: resetting hba because ifw changed\n");
  }
  return status;
}


}  // namespace

extern "C" {

ZV_API hbaEntry_t* HBA_SyncBootcodeDHCP(hbaEntry_t* hba) {
  if (hba == nullptr || hba->IFW == nullptr) return hba;
  // The image's own DHCP switch: its bit, nonzero when on.
  const int dhcp = getTCPDHCP(&hba->IFW->IFW_image, nullptr) != 0 ? 1 : 0;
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
  if (OSD_is_privileged_usr() == 0) {
    TCIX_LOG(TCIX_LVL_ERROR, "User not privileged for this operation.\n");
    return TCIX_ERR_NOT_PRIVILEGED;
  }
  const int check = HBA_checkIfCanSavePort(hba, instance, 0);
  if (check != 0) return check;
  // No other writer changes the port from here to the last write: what this
  // save writes is read again, and only this process's changes go over it.
  // A piece that cannot be read again is no base for a write: the copy in
  // memory may be old, or partly filled by a failed read, and would go over
  // what the adapter holds. Nothing is written.
  tcix::AccessLock lock;
  int reread = TCIX_OK;
  if (ifw != nullptr && ifw->modified != 0) reread = tcix::read_again_or_refuse(hba, tcix::Piece::firmware);
  if (reread == TCIX_OK && hba->portConfigParams.modified != 0)
    reread = tcix::read_again_or_refuse(hba, tcix::Piece::link);
  if (reread == TCIX_OK && hba->hbaParms != nullptr && hba->hbaParms->modified != 0)
    reread = tcix::read_again_or_refuse(hba, tcix::Piece::adapter);
  if (reread == TCIX_OK && ifw != nullptr && (ifw->modified != 0 || ifw->isnsModified != 0) && isns_supported(hba) &&
      OSD_iSNSSupported(hba->PortalInfo.DriverVersion) == 0)
    reread = tcix::read_again_or_refuse(hba, tcix::Piece::isns);
  if (reread != TCIX_OK) return reread;
  // The adapter's iSNS settings before anything is written: the InitFW
  // write puts them back, and a firmware change compares the port's record
  // with them.
  const bool asInitFW = ifw != nullptr && !(ifw->acbSupported != 0 && ifw->modified == 1);
  SDM_ISNS_CONFIG adapterIsns{};
  bool isnsRead = false;
  if (ifw != nullptr && isns_supported(hba)) {
    TCIX_LOG(TCIX_LVL_TRACE, "hba->IFW->modified=%d hba->IFW->isnsModified=%d\n", ifw->modified, ifw->isnsModified);
    if (ifw->modified != 0) {
      const bool decide = ifw->isnsModified == 0 && ifw->iSNSInfo.performiSNSDiscovery == 0;
      if (asInitFW || decide) {
        // The writes rest on this read: without it the block write could
        // lose the adapter's record, or a record would be written that
        // nobody asked for. Nothing is written.
        const SDMGT_STATUS rc = read_adapter_isns(hba, &adapterIsns);
        if (rc != SDMGT_NONE) {
          TCIX_LOG(TCIX_LVL_ERROR, "inst %d The port's iSNS settings could not be read, so nothing was saved.\n",
                   instance);
          const char* why = SDGetErrorStringiSCSI(rc);
          CORE_setExtErrStrCopy(why != nullptr ? why : "");
          return TCIX_ERR_EXTENDED;
        }
        isnsRead = true;
      }
      if (ifw->isnsModified == 0 && isns_due_with_firmware(ifw->iSNSInfo, isnsRead ? &adapterIsns : nullptr))
        ifw->isnsModified = 1;
    }
    TCIX_LOG(TCIX_LVL_TRACE, "hba->IFW->modified=%d hba->IFW->isnsModified=%d\n", ifw->modified, ifw->isnsModified);
  }

  int result = TCIX_OK;
  SDMGT_STATUS status = SDMGT_NONE;
  // What reached the adapter: a save that fails at a later step says it.
  std::string saved;
  const auto took = [&saved](const char* what) { saved += saved.empty() ? what : std::string(", ") + what; };
  ACBISCSI acb{};
  bool acbFilled = false;
  bool isnsRefused = false;
  // Step 5: the firmware settings.
  if (ifw != nullptr && ifw->modified != 0) {
    TCIX_LOG(TCIX_LVL_LOW, "Saving InitFW...\n");
    if (!asInitFW)
      status = save_as_acb(hba, resetNeeded, instance, &acb, &acbFilled, &result);
    else
      status = save_as_initfw(hba, resetNeeded, instance, result, isnsRead ? &adapterIsns : nullptr);
    if (status == SDMGT_NONE) {
      ifw->modified = 0;
      took("the firmware settings");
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
    tcix::begin_change();
    status = SDSetAutoNegFlowCntlLinkSpd(hba->device, hba->portConfigParams.linkWord);
    TCIX_LOG(TCIX_LVL_TRACE, "inst %d Call SDSetAutoNegFlowCntlLinkSpd ret=0x%x\n", instance, status);
    if (status != SDMGT_NONE) {
      TCIX_LOG(TCIX_LVL_ERROR, "SDSetAutoNegFlowCntlLinkSpd return code = 0x%x\n", status);
      say_not_saved("the link settings", status);
      result = TCIX_ERR_WRITE;
    } else {
      took("the link settings");
    }
  }
  // Step 7: the adapter alias. A failed write is reported and the edit kept,
  // so it is neither lost nor reported as saved.
  if (hba->hbaParms != nullptr && getHBAAliasModified() == 1) {
    tcix::begin_change();
    status = SDSetHBAAlias(hba->device, hba->hbaParms->params.Alias);
    TCIX_LOG(TCIX_LVL_LOW, "Saving HBA Alias=%s Call SDSetHBAAlias ret=0x%x \n", hba->hbaParms->params.Alias, status);
    if (status == SDMGT_NONE) {
      setHBAAliasModified(0);
      took("the HBA alias");
    } else {
      say_not_saved("the HBA alias", status);
      // A write whose status was lost and could not be put back is said.
      const int moved = tcix::adapter_alias_moved(hba);
      if (moved != 0)
        TCIX_LOG(TCIX_LVL_ERROR, "inst %d %s\n", instance,
                 moved > 0 ? "The HBA alias reached the adapter before the write failed."
                           : "The HBA alias may have reached the adapter before the write failed.");
      result = TCIX_ERR_WRITE;
    }
  }
  // Step 8: the adapter-level parameters. Their record carries the alias:
  // after the alias was refused, writing it would store the alias the
  // command has just said was not saved.
  const bool aliasRefused = hba->hbaParms != nullptr && getHBAAliasModified() == 1;
  if (aliasRefused && hba->hbaParms->modified != 0) {
    TCIX_LOG(TCIX_LVL_ERROR, "Error saving the HBA level parameters: they carry the alias that was not saved.\n");
  } else if (hba->hbaParms != nullptr && hba->hbaParms->modified != 0) {
    TCIX_LOG(TCIX_LVL_TRACE, "Saving HBA Level Parms...\n");
    dump_HBA_PARAMS(instance, TCIX_LVL_MEMORY, hba->hbaParms, "Dump before call SDSetHBALevelParams");
    tcix::begin_change();
    status = SDSetHBALevelParams(hba->device, &hba->hbaParms->params);
    TCIX_LOG(TCIX_LVL_TRACE, "inst %d Call SDSetHBALevelParams ret=0x%x (rc=0x%x)\n", instance, status, status);
    if (status == SDMGT_NONE) took("the HBA level parameters");
    if (status == kNotForModel) {
      TCIX_LOG(TCIX_LVL_TRACE, "SDSetHBALevelParams return code = 0x%x; resetting to zero\n", status);
      status = SDMGT_NONE;
    } else if (status != SDMGT_NONE) {
      TCIX_LOG(TCIX_LVL_ERROR, "SDSetHBALevelParams return code = 0x%x\n", status);
      say_not_saved("the HBA level parameters", status);
      // The record goes field by field: one that took before the failure
      // and could not be put back is said, not left for "not saved".
      const int moved = tcix::adapter_params_moved(hba);
      if (moved != 0)
        TCIX_LOG(TCIX_LVL_ERROR, "inst %d %s\n", instance,
                 moved > 0 ? "Part of the HBA level parameters reached the adapter before the write failed."
                           : "Part of the HBA level parameters may have reached the adapter before the write failed.");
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
      // Left unwritten after an earlier write failed: that write's failure
      // is the result, and the words blame it, not the port.
      TCIX_LOG(TCIX_LVL_ERROR, "Error saving ISNS settings: not written after an earlier write of this save failed\n");
      if (result == TCIX_OK) result = TCIX_ERR_OPEN_HBA;
    } else {
      dump_SDM_ISNS_CONFIG(instance, TCIX_LVL_MEMORY, &ifw->iSNSInfo, "Dump before call SDSet_iSNSDiscoveryConfig");
      tcix::begin_change();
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
        TCIX_LOG(kLvlSaveWait, "About (11) to sleep  %d  sec\n", 1);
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
        // The settings did not reach the adapter: say why and keep them
        // due. The adapter refused this record alone, so the steps after
        // it still run and the refusal is the result once they are done.
        const char* why = SDGetErrorStringiSCSI(isns);
        TCIX_LOG(TCIX_LVL_ERROR, "Error saving iSNS settings: %s\n", why != nullptr ? why : "");
        isnsRefused = true;
      } else if (flash == SDMGT_NONE) {
        ifw->isnsModified = 0;
        took("the iSNS settings");
      }
      if (flash != SDMGT_NONE) result = TCIX_ERR_SAVE_INITFW;
      status = flash != SDMGT_NONE ? flash : isns;
      // Only settings the adapter took need the reset that puts them to
      // work: a port whose save wrote nothing is left running as it was.
      const bool wrote = isns == SDMGT_NONE || (ifw->acbSupported != 0 && flash == SDMGT_NONE);
      if (wrote && (ifw->iSNSInfo.ResponseFlags & 0x1) == 0) {
        *resetNeeded = 1;
        TCIX_LOG(TCIX_LVL_TRACE, "DBG: resetting hba because isns changed\n");
      }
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
  if (result == TCIX_OK) result = tcix::save_boot_settings(hba);
  report_save_result(result);
  if (result != TCIX_OK && !saved.empty())
    TCIX_LOG(TCIX_LVL_ERROR, "inst %d Saved to the adapter before the failure: %s.\n", instance, saved.c_str());
  if (result == TCIX_OK && isnsRefused) result = TCIX_ERR_OPEN_HBA;
  return result;
}

}  // extern "C"

// ---- The engine's save ---------------------------------------------------------

namespace {

// The last save failed only after its settings reached the adapter.
bool g_storedButFailed = false;

constexpr const char* kProtectedNote =
    "Note: The action you have performed requires an HBA reset.\nHowever, the BIOS/UEFI is enabled and resetting "
    "the\nHBA may crash the system, so HBA reboot is not automatic.\nEither reboot the system now or disable "
    "BIOS/UEFI boot for\nthis HBA to update configuration.\nDo you want to disable BIOS/UEFI on both ports and "
    "update IP Address?\n";

bool host_may_boot_from(const hbaEntry_t* hba) {
  const auto flags = hba->BootcodeInfo.BootcodeData.Flags;
  return (flags & 0x8) != 0 && (flags & 0x2) == 0;
}

// 1 or 2 as typed; 0 at the end of input.
int ask_one_or_two() {
  for (;;) {
    TCIX_LOG(TCIX_LVL_INFO, "%s", kProtectedNote);
    TCIX_LOG(TCIX_LVL_INFO, "\n");
    TCIX_LOG(TCIX_LVL_INFO, " 1. Yes\n");
    TCIX_LOG(TCIX_LVL_INFO, " 2. No\n");
    TCIX_LOG(TCIX_LVL_INFO, "\n");
    TCIX_LOG(TCIX_LVL_INFO, "Please Enter Selection: ");
    char answer[4] = {};
    const int read = ui_readUserInput(answer, sizeof answer);
    if (read != TCIX_OK && read != kInputTooLong) return 0;
    if (std::strcmp(answer, "1") == 0) return 1;
    if (std::strcmp(answer, "2") == 0) return 2;
    TCIX_LOG(TCIX_LVL_ERROR, "Invalid input.\n");
    CORE_pause(nullptr);
  }
}

// Boot disabled on one port of the adapter, so the reset the save needs may run.
int disable_boot(hbaEntry_t* selected, hbaEntry_t* port) {
  if (hbaVersionCheck_BootcodeDhcp(selected) == 0x4010) {
    selected->BootcodeInfo.BootcodeData.Flags =
        static_cast<std::uint16_t>((selected->BootcodeInfo.BootcodeData.Flags | 0x2) & ~0x8);
    selected->BootcodeInfo.modified = 1;
    return TCIX_OK;
  }
  return setBootcodeFlags(port, 1);
}

// A save refused for want of a valid address wrote nothing: the caller must
// not take it for done.
constexpr int kSaveRefused = TCIX_ERR_INITFW_ADDRESS;

bool can_save(hbaEntry_t* hba, int instance) { return HBA_checkIfCanSavePort(hba, instance, 0) == 0; }

int save_ports(hbaEntry_t* hba, int instance, int* resetNeeded) {
  hbaParent_t* parent = hba->parent;
  if (in_interactive_mode() == 0 || parent == nullptr || parent->port0 == nullptr || parent->port1 == nullptr) {
    if (!can_save(hba, instance)) {
      HBA_validateIPbeforeSaveMsg(1);
      return kSaveRefused;
    }
    TCIX_LOG(TCIX_LVL_TRACE, "HBA_SaveHBASettings: Save port for Non interactive mode..\n");
    return HBA_SavePort(hba, resetNeeded, instance);
  }
  if (AskSaveBothPorts() == 1) {
    if (!can_save(hba, instance)) {
      HBA_validateIPbeforeSaveMsg(1);
      return kSaveRefused;
    }
    if (can_save(parent->port0, instance) && can_save(parent->port1, instance)) {
      TCIX_LOG(TCIX_LVL_TRACE,
               "HBA_SaveHBASettings: Both ports have valid IP address,Save Operation for parent->port0 starts...\n");
      int result = HBA_SavePort(parent->port0, resetNeeded, parent->port0->tableInst);
      if (result == TCIX_OK) {
        TCIX_LOG(TCIX_LVL_TRACE,
                 "HBA_SaveHBASettings: Both ports have valid IP address,Save Operation for parent->port1 starts...\n");
        result = HBA_SavePort(parent->port1, resetNeeded, parent->port1->tableInst);
      }
      return result;
    }
    return HBA_SavePort(hba, resetNeeded, instance);
  }
  if (!can_save(hba, instance)) {
    HBA_validateIPbeforeSaveMsg(1);
    return kSaveRefused;
  }
  TCIX_LOG(TCIX_LVL_TRACE, "HBA_SaveHBASettings: User Entered No to save both ports...\n");
  return HBA_SavePort(hba, resetNeeded, instance);
}

}  // namespace

extern "C" {

ZV_API int HBA_SaveHBASettings(int instance) {
  g_storedButFailed = false;
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  if (OSD_is_privileged_usr() == 0) {
    TCIX_LOG(TCIX_LVL_ERROR, "User not privileged for this operation.\n");
    return TCIX_ERR_NOT_PRIVILEGED;
  }
  if (hba->IFW == nullptr) return TCIX_OK;
  const bool interactive = in_interactive_mode() != 0;
  if (interactive && host_may_boot_from(hba)) {
    TCIX_LOG(TCIX_LVL_WARNING, "Possible OS Crash if booted from iSCSI and HBA is reset\n");
    TCIX_LOG(TCIX_LVL_WARNING, "or boot target is logged out, or chap is converted.\n");
    if (AskSaveWhenBootEnable() != 1) return TCIX_OK;
  }
  int result = TCIX_OK;
  bool overrideSet = false;
  if (HBA_canReset(instance) == 0 && getIPConfigSaveOperation() != 0) {
    // Nobody is asked whether to turn boot off, so nothing is written: a
    // failure, never a save that did not happen.
    if (isIcliON() == 0) {
      TCIX_LOG(TCIX_LVL_INFO,
               "The action you have performed requires an HBA reset.\nHowever, the BIOS/UEFI is enabled on iSCSI or "
               "FCoE and resetting the\nHBA may crash the system, so HBA reboot is not automatic.\nEither reboot the "
               "system now or disable BIOS/UEFI boot for\nthis HBA to update configuration.\n");
      TCIX_LOG(TCIX_LVL_ERROR, "inst %d The settings were not saved.\n", instance);
      pause_step();
      return TCIX_ERR_BIOS_ENABLED;
    }
    const int choice = ask_one_or_two();
    if (choice == 0) return TCIX_ERR_INVALID_PARAM;  // end of input: nothing saved
    if (choice == 2) {
      setIPConfigSaveOperation(0);
      return TCIX_OK;
    }
    if (interactive && hba->parent != nullptr) {
      for (hbaEntry_t* port : {hba->parent->port0, hba->parent->port1})
        if (port != nullptr) {
          const int rc = disable_boot(hba, port);
          if (rc != TCIX_OK) result = rc;
        }
      HBA_SetSaveWithoutAsking(1);
      overrideSet = true;
    }
  }
  if (HBAFW_CheckZIO() == 1) {
    TCIX_LOG(TCIX_LVL_INFO,
             "If ZIO mode is enabled, the ZIO count must be valid (2 - 16).\nYou must either disable ZIO mode or "
             "enter a valid ZIO count before proceeding.\n");
    pause_step();
    if (overrideSet) HBA_SetSaveWithoutAsking(0);
    return TCIX_ERR_INVALID_PARAM;
  }
  int resetNeeded = 0;
  const int saved = save_ports(hba, instance, &resetNeeded);
  if (saved != TCIX_OK || result == TCIX_OK) result = saved;
  if (overrideSet) HBA_SetSaveWithoutAsking(0);
  if (HBAFW_get_force_NORESET() != 0 && resetNeeded != 0) {
    TCIX_LOG(TCIX_LVL_LOW, "DBG: forcing the suppression of reset ...\n");
    resetNeeded = 0;
  }
  if (resetNeeded == 1) {
    const int rc = HBA_Reset(instance);
    if (rc == TCIX_OK) {
      if (hba->IFW != nullptr) hba->IFW->modified = 0;
    } else {
      const char* text = SDGetErrorStringiSCSI(static_cast<SDMGT_STATUS>(rc));
      TCIX_LOG(TCIX_LVL_TRACE, "inst %d Call SDGetErrorStringiSCSI ret=%s (rc=0x%x)\n", instance,
               text != nullptr ? text : "", rc);
      TCIX_LOG(TCIX_LVL_ERROR, "Error Reseting the HBA\n");
      // What the save wrote stays written: only the reset that puts it to
      // work is missing.
      TCIX_LOG(TCIX_LVL_ERROR,
               "inst %d The settings were saved to the adapter, but the reset that puts them to work failed.\n",
               instance);
      g_storedButFailed = saved == TCIX_OK;
      CORE_setExtErrStrCopy(text != nullptr ? text : "");
      result = TCIX_ERR_EXTENDED;
    }
  } else {
    TCIX_LOG(TCIX_LVL_TRACE, "DBG: No reset ...\n");
  }
  if (getIPConfigSaveOperation() == 1) setIPConfigSaveOperation(0);
  // The ports are read back; one that could not be is a failure of the line
  // even after a good save, as its settings in memory are no longer the
  // adapter's.
  int refreshed = TCIX_OK;
  auto refresh = [&refreshed](int port) {
    TCIX_LOG(TCIX_LVL_TRACE, "DBG: Refreshing instance 0x%x\n", port);
    const int rc = HBA_RefreshByInst(port);
    if (rc != TCIX_OK && refreshed == TCIX_OK) refreshed = rc;
  };
  hbaParent_t* parent = hba->parent;
  if (parent != nullptr && parent->port0 != nullptr && parent->port1 != nullptr) {
    refresh(parent->port0->tableInst);
    refresh(parent->port1->tableInst);
  } else {
    refresh(instance);
  }
  TCIX_LOG(TCIX_LVL_TRACE, "DBG: Refreshing done\n");
  if (refreshed != TCIX_OK && result == TCIX_OK) {
    TCIX_LOG(TCIX_LVL_ERROR, "inst %d The settings were saved to the adapter, but the port could not be read back.\n",
             instance);
    g_storedButFailed = true;
    result = refreshed;
  }
  return result;
}

ZV_API void HBA_askToSaveChanges(int instance) {
  hbaEntry_t* hba = HBA_getHBA(instance);
  char serial[256] = {};
  char name[225] = {};
  if (hba != nullptr) {
    std::snprintf(serial, sizeof serial, "%.*s", static_cast<int>(sizeof hba->PortalInfo.SerialNumber),
                  hba->PortalInfo.SerialNumber);
    if (hba->IFW != nullptr)
      std::snprintf(name, sizeof name, "%.*s", 224, reinterpret_cast<const char*>(hba->IFW->IFW_image.iSCSIName));
  }
  char answer[128];
  for (;;) {
    TCIX_LOG(TCIX_LVL_INFO,
             "You have pending changes to this port with\nSerial number:%s\niSCSI Name: %s\nWould you like to save, "
             "not save, or refresh (YES, NO, R) [YES]:",
             serial, name);
    const int read = ui_readUserInput(answer, sizeof answer);
    // An answer too long to hold is no answer: refused, and asked again.
    if (read == kInputTooLong) {
      TCIX_LOG(TCIX_LVL_ERROR, "Invalid input.\n");
      continue;
    }
    // End of input leaves the changes pending rather than writing on no answer.
    if (read != TCIX_OK) return;
    break;
  }
  ui_strToUpper(answer);
  if (answer[0] == '\0' || utils_theAnswerIsYES(answer) != 0) {
    const int rc = HBA_SaveHBASettings(instance);
    if (rc != TCIX_OK) {
      CORE_printErr(rc);
      pause_step();
    }
  } else if (std::strcmp(answer, "R") == 0) {
    HBA_Refresh();
  }
}

}  // extern "C"

extern "C" {

// Only the adapter alias is written; the ports of the adapter take it over.
// An alias the adapter refuses stays pending, on this port only, and the
// refusal is the result.
ZV_API int HBAFW_SaveHBA_Only_impl(int instance) {
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr || hba->hbaParms == nullptr || getHBAAliasModified() != 1) return TCIX_OK;
  const char* alias = hba->hbaParms->params.Alias;
  tcix::begin_change();
  const SDMGT_STATUS rc = SDSetHBAAlias(hba->device, alias);
  TCIX_LOG(TCIX_LVL_LOW, "Saving HBA Alias=%s Call SDSetHBAAlias ret=0x%x \n", alias, rc);
  if (rc != SDMGT_NONE) {
    TCIX_LOG(TCIX_LVL_INFO, "Failed to update alias.\n");
    TCIX_LOG(TCIX_LVL_TRACE, "Failed to update alias: \"%s\"\n", alias);
    pause_step();
    return TCIX_ERR_WRITE;
  }
  TCIX_LOG(TCIX_LVL_INFO, "Successfully updated alias.\n");
  TCIX_LOG(TCIX_LVL_TRACE, "Successfully updated alias: \"%s\"\n", alias);
  if (hba->parent != nullptr)
    for (hbaEntry_t* port : {hba->parent->port0, hba->parent->port1}) {
      if (port == nullptr || port == hba || port->hbaParms == nullptr) continue;
      char* theirs = port->hbaParms->params.Alias;
      if (std::strncmp(theirs, alias, 64) == 0) continue;
      std::memset(theirs, 0, sizeof port->hbaParms->params.Alias);
      std::memcpy(theirs, alias, strnlen(alias, 64));
    }
  pause_step();
  setHBAAliasModified(0);
  return TCIX_OK;
}

}  // extern "C"

bool tcix::save_stored_but_failed() { return g_storedButFailed; }
