// The two menus that edit a port's configured firmware settings, their group
// editors, and the legacy restore of default settings on first-generation
// ports.
#include <cstdint>
#include <cstring>

#include "commands/cmd_handlers.h"
#include "commands/options.h"
#include "fwblocks.h"
#include "port_maint.h"
#include "port_ops.h"
#include "support/tcix_log.h"
#include "tcix/hbaparam.h"
#include "tcix/tcix_frame.h"
#include "zv/export.h"

#define OUT(...) TCIX_LOG(TCIX_LVL_INFO, __VA_ARGS__)

namespace {

constexpr int kIPv6NotSupported = 161;

void zio_message() {
  OUT("If ZIO mode is enabled, the ZIO count must be valid (2 - 16).\nYou must either disable ZIO mode or enter a "
      "valid ZIO count before proceeding.\n");
  pause_step();
}

// The group of the port parameter table an editor asks, by arrangement.
int edit_group(std::uint32_t old_group, std::uint32_t new_group) {
  return HBAParam_readGrp(hba_use_new_FW_arrangement() != 0 ? new_group : old_group);
}

int edit_ipv6_group(std::uint32_t old_group, std::uint32_t new_group) {
  const hbaEntry_t* hba = HBA_getCurrentHBA();
  if (hba == nullptr) return TCIX_ERR_BAD_HBA;
  if (hba->IPv6Supported == 0) {
    OUT("IPv6 not supported.\n");
    pause_step();
    return kIPv6NotSupported;
  }
  return edit_group(old_group, new_group);
}

// The fields a default restore takes from the firmware's defaults; the
// addresses, names, alias, DNS, iSNS and IPv6 settings stay as configured.
void take_defaults(INITFWISCSI& to, const INITFWISCSI& from) {
  to.Reserved1 = from.Reserved1;
  to.Version = from.Version;
  to.ACBVersion = from.ACBVersion;
  to.FWOptions = from.FWOptions;
  to.addFWOptions = from.addFWOptions;
  to.wakeupThreshold = from.wakeupThreshold;
  to.EthernetMTU = from.EthernetMTU;
  to.ZIO = from.ZIO;
  to.TCPWindowScaleFactor = from.TCPWindowScaleFactor;
  DEVICEINFOISCSI& d = to.DeviceInfo;
  const DEVICEINFOISCSI& s = from.DeviceInfo;
  d.deviceType = s.deviceType;
  d.exeThrottle = s.exeThrottle;
  d.TCPTxWindowScaleFactor = s.TCPTxWindowScaleFactor;
  d.TCPRxWindowScaleFactor = s.TCPRxWindowScaleFactor;
  d.iSCSIOptions = s.iSCSIOptions;
  d.TCPOptions = s.TCPOptions;
  d.IPOptions = s.IPOptions;
  d.MaxRxDataSegmentLen = s.MaxRxDataSegmentLen;
  d.firstBurstSize = s.firstBurstSize;
  d.DefaultTime2Wait = s.DefaultTime2Wait;
  d.DefaultTime2Retain = s.DefaultTime2Retain;
  d.maxOutstandingR2T = s.maxOutstandingR2T;
  d.keepAliveTimeout = s.keepAliveTimeout;
  d.portNumber = s.portNumber;
  d.maxBurstSize = s.maxBurstSize;
  d.taskMngmntTimeout = s.taskMngmntTimeout;
  std::memcpy(d.targetAddr, s.targetAddr, sizeof d.targetAddr);
}

}  // namespace

extern "C" {

ZV_API int HBAFW_Menu(void) { return ui_enterMenu(&hbaFWTbl); }

ZV_API int HBAFW_ExitMenu(void) {
  const int instance = HBA_getCurrentInstance();
  if (instance >= 0 && HBA_checkForChanges(instance) == 1) HBA_askToSaveChanges(instance);
  hbaFWTbl.active = 0;
  return TCIX_OK;
}

ZV_API int HBAFW_ConfigMenu(void) { return ui_enterMenu(&hbaFWConfigTbl); }

// A broken ZIO rule keeps the operator in the menu until it is fixed.
ZV_API int HBAFW_ExitConfigMenu(void) {
  if (HBAFW_CheckZIO() == 1) {
    zio_message();
    return TCIX_OK;
  }
  const int instance = HBA_getCurrentInstance();
  if (instance >= 0 && HBA_checkForChanges(instance) == 1) HBA_askToSaveChanges(instance);
  hbaFWConfigTbl.active = 0;
  return TCIX_OK;
}

ZV_API int HBA_FWselectHBAInstance(void) {
  if (HBAFW_CheckZIO() == 1) {
    zio_message();
    return TCIX_OK;
  }
  return HBA_selectHBAInstance();
}

ZV_API int HBAFW_DisplayFWSet(void) {
  const int instance = HBA_getCurrentInstance();
  TCIX_LOG(TCIX_LVL_LOW, "HBA instance obtained is %d\n", instance);
  const int rc = HBA_DisplayFWSettings(instance);
  pause_step();
  return rc;
}

ZV_API int HBAFW_ConfigFW(void) {
  const int rc = ParamsToIFW(HBAParam, HBA_getCurrentInstance());
  FW_clearParamTbl(HBAParam);
  if (rc != TCIX_OK) OUT("Error posting to the ifw structure");
  return rc;
}

ZV_API int HBAFW_ISCSISet(void) { return edit_group(0x4, 0x100000); }
ZV_API int HBAFW_FWSet(void) { return edit_group(0x10, 0x200000); }
ZV_API int HBAFW_DevSet(void) { return edit_group(0x80, 0x80); }
ZV_API int HBAFW_BasicSet(void) { return edit_group(0x400, 0x400); }

// First-generation ports have no rows of the second advanced group.
ZV_API int HBAFW_AdvSet(void) {
  const int rc = HBAParam_readGrp(0x800);
  if (rc != TCIX_OK) return rc;
  const int instance = HBA_getCurrentInstance();
  if (instance >= 0 && is4010Model(instance) != 0) return rc;
  return HBAParam_readGrp(0x1000);
}

ZV_API int HBAFW_IPv4SetNewByGroup(void) {
  if (HBA_getCurrentHBA() == nullptr) return TCIX_ERR_BAD_HBA;
  if (hba_use_new_FW_arrangement() == 0) {
    OUT("Feature not supported for this configuration (itcli.cfg).\n");
    return TCIX_ERR_INVALID_PARAM;
  }
  return HBAParam_readGrp(0x400000);
}

ZV_API int HBAFW_IPv6Set(void) { return edit_ipv6_group(0x8000, 0x800000); }
ZV_API int HBAFW_IPv6TCPSet(void) { return edit_ipv6_group(0x10000, 0x10000); }

ZV_API int HBAFW_SetDefIFWByInst(int instance) {
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr || hba->IFW == nullptr) return TCIX_ERR_BAD_HBA;
  INITFWISCSI defaults;
  std::memset(&defaults, 0, sizeof defaults);
  tcix::begin_change();
  // The defaults are only read here: they reach the adapter with the port's
  // own addresses and names in the one save that follows, so a save that
  // fails or is refused leaves the port as it was. Writing the defaults
  // block whole first would leave the port without its address and name
  // whenever that save does not complete.
  const SDMGT_STATUS rc = SDGetFWDefaults(hba->device, &defaults);
  TCIX_LOG(TCIX_LVL_TRACE, "inst %d Call SDGetFWDefaults ret=0x%x (rc=0x%x)\n", instance, rc, rc);
  if (rc != 0) {
    TCIX_LOG(TCIX_LVL_ERROR, "SDGetFWDefaults return code = 0x%x\n", rc);
    return TCIX_ERR_READ_DEFAULTS;
  }
  hba->IFW->modified = 1;
  take_defaults(hba->IFW->IFW_image, defaults);
  return TCIX_OK;
}

ZV_API int HBAFW_SetDefIFW(void) {
  const int instance = HBA_getCurrentInstance();
  if (instance >= 0 && is4010Model(instance) != 0) {
    TCIX_LOG(TCIX_LVL_WARNING, "This function is resetting the firmware to its\n");
    TCIX_LOG(TCIX_LVL_WARNING, "default configuration.  These changes will not\n");
    TCIX_LOG(TCIX_LVL_WARNING, "become permanent until the HBA settings are saved.\n");
    const int rc = HBAFW_SetDefIFWByInst(instance);
    if (rc == TCIX_ERR_OPEN_HBA || rc == TCIX_ERR_BAD_HBA)
      TCIX_LOG(TCIX_LVL_ERROR, "The HBA specified could not be accessed.\n\n");
    else if (rc == TCIX_ERR_READ_DEFAULTS)
      TCIX_LOG(TCIX_LVL_ERROR, "Error Reading Default Firmware Values.\n");
  } else {
    OUT("This option is supported for 4010 HBAs only.\n");
  }
  pause_step();
  return TCIX_OK;
}

ZV_API int HBAFW_SetDefIFW_CL(int instance) {
  const int rc = HBAFW_SetDefIFWByInst(instance);
  if (rc != TCIX_OK) return rc;
  return HBA_SaveHBASettings(instance);
}

// For the outside program: a save that neither asks nor resets the port.
ZV_API int HBAFW_SaveResetHBA_nq(void) {
  const bool quiet = paramTable[kOptInteractive].value == nullptr;
  const int saved_asking = HBA_SaveWithoutAsking();
  if (quiet) HBA_SetSaveWithoutAsking(1);
  const int saved_noreset = HBAFW_get_force_NORESET();
  HBAFW_set_force_NORESET(1);
  const int rc = HBAFW_SaveResetHBA();
  HBAFW_set_force_NORESET(saved_noreset);
  HBA_SetSaveWithoutAsking(saved_asking);
  return rc;
}

}  // extern "C"
