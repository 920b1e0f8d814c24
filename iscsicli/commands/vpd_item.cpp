// The adapter's vital product data as the port menus and commands show it:
// read through the device library, printed by the main library.
#include <cstring>

#include "commands/cmd_handlers.h"
#include "commands/options.h"
#include "port_ops.h"
#include "support/tcix_log.h"
#include "tcix/engine_abi.h"
#include "tcix/tcix_frame.h"
#include "tcix/tcix_peers.h"
#include "zv/export.h"

namespace {

// The device library refuses an older-record request without this mark.
constexpr std::uint32_t kOlderRecordMark = 0x02010000;
constexpr std::uint8_t kOlderRecordFill = 0x65;

int show_older_record(int instance, const hbaEntry_t& hba) {
  SD_VPD_INFO record{};
  record.Signature = kOlderRecordMark;
  std::memset(record.Vpd, kOlderRecordFill, sizeof record.Vpd);
  const SDMGT_STATUS rc = SDGetVPDInfo(hba.device, &record);
  TCIX_LOG(TCIX_LVL_TRACE, "inst %d Call SDGetVPDInfo ret=0x%x (rc=0x%x)\n", instance, rc, rc);
  if (rc != 0) {
    TCIX_LOG(TCIX_LVL_ERROR, "SDGetVPDInfo return code = 0x%x\n", rc);
    return TCIX_ERR_READ_VPD;
  }
  printVPD(&record);
  return TCIX_OK;
}

int show_list_record(int instance, const hbaEntry_t& hba) {
  // Over 6 KB: kept off the stack of a menu handler.
  static VPD_V2 record;
  std::memset(&record, 0, sizeof record);
  const SDMGT_STATUS rc = SDGetVPDInfoV2(hba.device, &record);
  TCIX_LOG(TCIX_LVL_TRACE, "inst %d Call SDGetVPDInfoV2 ret=0x%x (rc=0x%x)\n", instance, rc, rc);
  if (rc != 0) {
    TCIX_LOG(TCIX_LVL_ERROR, "SDGetVPDInfoV2 return code = 0x%x\n", rc);
    return TCIX_ERR_READ_VPD;
  }
  printVPD2(&record);
  return TCIX_OK;
}

}  // namespace

extern "C" {

ZV_API int HBAFW_ShowVPDByInst(int instance) {
  const hbaEntry_t* hba = HBA_getHBA(instance);
  // No port to read from is a failed read, never an empty success.
  if (hba == nullptr) return TCIX_ERR_READ_VPD;
  const int rc = CORE_IsiSCSIGen2ChipSupported(hba->hbaModel) != 0 ? show_list_record(instance, *hba)
                                                                     : show_older_record(instance, *hba);
  pause_step();
  return rc;
}

ZV_API int HBAFW_ShowVPDByInst_OLD_before_K7X(int instance) {
  const hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr) return TCIX_ERR_READ_VPD;
  const int rc = show_older_record(instance, *hba);
  pause_step();
  return rc;
}

ZV_API int HBAFW_ShowVPD(void) {
  const int instance = HBA_getCurrentInstance();
  if (instance == -1 || HBA_getCurrentHBA() == nullptr) {
    TCIX_LOG(TCIX_LVL_WARNING, "No HBAs Detected in system\n\n");
    pause_step();
    return TCIX_ERR_BAD_INSTANCE;
  }
  const int rc = HBAFW_ShowVPDByInst(instance);
  if (rc != TCIX_OK) CORE_printErr(rc);
  return rc;
}

}  // extern "C"
