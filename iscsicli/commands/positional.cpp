// The positional arguments the commands share (port, target, LUN, boot-code
// values), the port index helpers, the setters by name and two helpers over
// the port parameter table.
#include <cstdlib>
#include <cstring>

#include "commands/options.h"
#include "port_ops.h"
#include "support/tcix_log.h"
#include "zv/export.h"

namespace {

// A step stores the argument through the row and tests it; a text that is
// not a number never reaches a numeric row as 0.
int step(int (*set)(char*), int (*check)(void), char* arg) {
  int rc = set(arg);
  return rc != TCIX_OK ? rc : check();
}

int port(char* arg) { return cl_port_step(arg); }
int target(char* arg) { return cl_target_step(arg); }
int lun(char* arg) { return step(setLun, checkLun, arg); }

// The result of a failing step, or the code its position calls for.
int or_code(int rc, int code) { return rc != TCIX_OK ? code : TCIX_OK; }

// Port, then target and LUN as far as given.
int port_target_lun(int count, char** args) {
  int rc = port(args[0]);
  if (rc != TCIX_OK || count < 2) return rc;
  rc = target(args[1]);
  if (rc != TCIX_OK || count < 3) return rc;
  return lun(args[2]);
}

}  // namespace

extern "C" {

int cl_ReqHba(int count, char** args) {
  if (count < 1) return TCIX_ERR_BAD_INSTANCE;
  return port(args[0]);
}

int cl_OptHba(int count, char** args) {
  if (count < 1) return TCIX_OK;
  return port(args[0]);
}

// Every positional port goes through here: one the table has no port for is
// refused with the indexes it does have.
int cl_port_step(char* arg) {
  const int rc = step(setInstParam, checkInstParam, arg);
  if (rc == TCIX_OK) return rc;
  const char* typed = arg != nullptr ? arg : "";
  // A port the load could not read keeps its number: it is named, not
  // taken for a number no port has.
  char* end = nullptr;
  const long named = std::strtol(typed, &end, 10);
  if (end != typed && *end == '\0' && named >= 0 && named < kHbaTableSlots) {
    if (const SDMGT_STATUS why = tcix::port_left_out(static_cast<int>(named)); why != SDMGT_NONE) {
      const char* text = SDGetErrorStringiSCSI(why);
      TCIX_LOG(TCIX_LVL_INFO, "Port index %ld names a port that could not be read when the ports were loaded (%s).\n",
               named, text != nullptr ? text : "");
      return TCIX_ERR_EXTENDED;
    }
  }
  int min = -1;
  int max = -1;
  cl_getMaxMinIndexes(&min, &max);
  if (min != -1 && max != -1 && min == max) {
    TCIX_LOG(TCIX_LVL_INFO,
             "Specified Port index: \"%s\" is invalid. Expected value: %d (Use -i to view more details).\n", typed,
             min);
  } else if (min != -1 && max != -1) {
    TCIX_LOG(TCIX_LVL_INFO,
             "Specified Port index: \"%s\" is invalid. Expected values: %d..%d (Use -i to view more details).\n",
             typed, min, max);
  } else {
    TCIX_LOG(TCIX_LVL_INFO, "Specified Port index: \"%s\" is invalid.\n", typed);
  }
  return rc;
}

// Every positional target ID and CHAP entry goes through here: a word that
// is no number, or a number past the port's tables, is refused with the
// values there are, and an ID past them with a code the catalog explains.
int cl_target_step(char* arg) {
  const int set = setTGT(arg);
  const int rc = set != TCIX_OK ? set : checkTGT();
  if (rc == TCIX_OK) {
    // The port's targets as the load left them: a table it could not read
    // would name no target, or another one, by this ID.
    const hbaEntry_t* hba = HBA_getCurrentHBA();
    return hba == nullptr || tcix::read_or_said(hba, tcix::Piece::targets, "targets") ? TCIX_OK : TCIX_ERR_EXTENDED;
  }
  TCIX_LOG(TCIX_LVL_INFO, "Specified target ID: \"%s\" is invalid. Expected values: 0..%d\n", arg != nullptr ? arg : "",
           kTargetIds - 1);
  return set != TCIX_OK ? set : TCIX_ERR_BAD_TGT;
}

int cl_chap_entry_step(char* arg) {
  const int set = setCHAPEntryParam(arg);
  const int rc = set != TCIX_OK ? set : checkCHAPEntryParam();
  if (rc == TCIX_OK) {
    const hbaEntry_t* hba = HBA_getCurrentHBA();
    return hba == nullptr || tcix::read_or_said(hba, tcix::Piece::chap, "CHAP table") ? TCIX_OK : TCIX_ERR_EXTENDED;
  }
  TCIX_LOG(TCIX_LVL_INFO, "Specified CHAP entry: \"%s\" is invalid. Expected values: 0..%d\n",
           arg != nullptr ? arg : "", hbaChap_getMAX_CHAP_ENTRIES(-1) - 1);
  return set != TCIX_OK ? set : TCIX_ERR_BAD_CHAP;
}

int cl_OptHbaAndTgt(int count, char** args) {
  if (count < 1) return TCIX_OK;
  if (count > 2) return TCIX_ERR_INVALID_PARAM;
  return port_target_lun(count, args);
}

int cl_OptHbaTgtAndLun(int count, char** args) {
  if (count < 1) return TCIX_OK;
  if (count > 3) return TCIX_ERR_INVALID_PARAM;
  return port_target_lun(count, args);
}

int cl_ReqHbaOptTgt(int count, char** args) {
  if (count < 1 || count > 2) return TCIX_ERR_INVALID_PARAM;
  return port_target_lun(count, args);
}

int cl_ReqHbaOptTgt_v2(int count, char** args) {
  if (count < 1) return TCIX_OK;
  if (count > 2) return TCIX_ERR_INVALID_PARAM;
  return port_target_lun(count, args);
}

int cl_ReqHbaOptTgtLun(int count, char** args) {
  if (count < 1) return TCIX_ERR_BAD_INSTANCE;
  if (count > 3) return TCIX_ERR_INVALID_PARAM;
  return port_target_lun(count, args);
}

int cl_ReqHbaTgtOptLun(int count, char** args) {
  if (count < 1) return TCIX_ERR_BAD_INSTANCE;
  if (count > 3) return TCIX_ERR_INVALID_PARAM;
  int rc = port(args[0]);
  if (rc != TCIX_OK) return TCIX_ERR_NO_TGT;
  if (count == 1) return TCIX_ERR_NO_TGT;
  rc = target(args[1]);
  if (rc != TCIX_OK || count < 3) return rc;
  return lun(args[2]);
}

int cl_ReqHbaTgtLun(int count, char** args) {
  if (count < 1) return TCIX_ERR_BAD_INSTANCE;
  if (count != 3) return TCIX_ERR_INVALID_PARAM;
  int rc = or_code(port(args[0]), TCIX_ERR_BAD_HBA);
  if (rc == TCIX_OK) rc = or_code(target(args[1]), TCIX_ERR_BAD_TGT);
  if (rc == TCIX_OK) rc = or_code(lun(args[2]), TCIX_ERR_BAD_LUN);
  return rc;
}

int cl_ReqBootcodeMode(int count, char** args) {
  if (count < 1) return TCIX_ERR_BAD_INSTANCE;
  if (count != 2) return TCIX_ERR_INVALID_PARAM;
  int rc = setInstParam(args[0]);
  if (rc != TCIX_OK) return rc;
  if (checkInstParam() != TCIX_OK) return TCIX_ERR_BAD_HBA;
  rc = app_setBootcodeMode(args[1]);
  if (rc == TCIX_OK && app_checkBootcodeMode() != TCIX_OK) rc = TCIX_ERR_BIOS_MODE;
  if (rc == TCIX_OK) return TCIX_OK;
  // The warning names the argument at fault; the catalog still says why.
  TCIX_LOG(TCIX_LVL_WARNING, "Suspected __BOOTCODE__ mode parameter.\n");
  CORE_printErr(rc);
  return rc;
}

int cl_ReqVendorID(int count, char** args) {
  if (count < 1) return TCIX_ERR_BAD_INSTANCE;
  if (count != 2) return TCIX_ERR_INVALID_PARAM;
  int rc = or_code(port(args[0]), TCIX_ERR_BAD_HBA);
  if (rc == TCIX_OK) rc = or_code(step(app_setVendorID, app_checkVendorID, args[1]), TCIX_ERR_VENDOR_ID_LENGTH);
  return rc;
}

int cl_ReqAltClientID(int count, char** args) {
  if (count < 1) return TCIX_ERR_BAD_INSTANCE;
  if (count != 2) return TCIX_ERR_INVALID_PARAM;
  int rc = or_code(port(args[0]), TCIX_ERR_BAD_HBA);
  if (rc == TCIX_OK)
    rc = or_code(step(app_setAltClientID, app_checkAltClientID, args[1]), TCIX_ERR_ALT_CLIENT_ID_LENGTH);
  return rc;
}

int cl_BOOTHBA_params(int count, char** args) { return cl_ReqHba(count, args); }
int cl_DisplayACBSupport_params(int count, char** args) { return cl_ReqHba(count, args); }
int cl_UnBindAllTgts_params(int count, char** args) { return cl_ReqHba(count, args); }
int cl_HBACFG_params(int count, char** args) { return cl_OptHba(count, args); }
int cl_HBAINFO_params(int count, char** args) { return cl_OptHba(count, args); }
int cl_stat_params(int count, char** args) { return cl_OptHba(count, args); }
int cl_DispBindTgt_params(int count, char** args) { return cl_OptHbaAndTgt(count, args); }
int cl_DispFWProp_params(int count, char** args) { return cl_ReqHbaOptTgt(count, args); }
int cl_DispTgtProp_params(int count, char** args) { return cl_ReqHbaOptTgt_v2(count, args); }
int cl_lunDisp_params(int count, char** args) { return cl_ReqHbaTgtOptLun(count, args); }

// ---- Port indexes ----------------------------------------------------------

int cl_validatePortIndex(int n) {
  for (int i = 0; i < kHbaTableSlots; ++i) {
    hbaEntry_t* hba = HBA_getHBA(i);
    if (hba != nullptr && (hba->tableInst == n || hba->tableInst == n - 1)) return TCIX_OK;
  }
  return TCIX_ERR_INVALID_PARAM;
}

int cl_getMaxMinIndexes(int* min, int* max) {
  if (min == nullptr || max == nullptr) return TCIX_ERR_INVALID_PARAM;
  *min = -1;
  *max = -1;
  for (int i = 0; i < kHbaTableSlots; ++i) {
    hbaEntry_t* hba = HBA_getHBA(i);
    if (hba == nullptr || hba->tableInst < 0) continue;
    if (*min == -1) {
      *min = *max = hba->tableInst;
      continue;
    }
    if (hba->tableInst > *max) *max = hba->tableInst;
    if (hba->tableInst < *min) *min = hba->tableInst;
  }
  return TCIX_OK;
}

// ---- Setters by name -----------------------------------------------------------

int cl_setParam(char* name, char* value) { return FW_searchSetParam(HBAParam, name, value); }
// No option row is settable by name: these answer 100 for every name.
int cl_setHbaParam(char* name, char* value) { return FW_searchSetParam(paramTable, name, value); }
int cl_setApplHbaParam(char* name, char* value) { return FW_searchSetParam(paramTable, name, value); }
int cl_setSHbaParam(char* name, char* value) { return FW_searchSetParam(suphbaTable, name, value); }
int cl_setCHAPParam(char* name, char* value) { return FW_searchSetParam(ChapParam, name, value); }
int cl_setTgtParam(char* name, char* value) { return FW_searchSetTgtParam(TgtParam, name, value); }

// ---- Port parameter helpers ----------------------------------------------------

void dump_HBAParam(void) {
  for (int i = 0; HBAParam[i].id != -1; ++i) {
    const paramEntry_t& r = HBAParam[i];
    if (r.value == nullptr || (r.type & kParamReadOnly) != 0) continue;
    switch (r.type & 0xF) {
      case 0:
      case 6:
        TCIX_LOG(900, "DBG:%d\n", *static_cast<const std::int32_t*>(r.value));
        break;
      case 14:
        TCIX_LOG(900, "DBG:%u\n", *static_cast<const std::uint32_t*>(r.value));
        break;
      case 1:
      case 8:
        TCIX_LOG(900, "DBG:%s\n", static_cast<const char*>(r.value));
        break;
      case 2:
      case 9: {
        // Wide texts are held one character per 32-bit cell.
        char narrow[128];
        const auto* wide = static_cast<const std::int32_t*>(r.value);
        int n = 0;
        for (; n < 127 && wide[n] != 0; ++n) narrow[n] = static_cast<char>(wide[n]);
        narrow[n] = '\0';
        TCIX_LOG(900, "DBG:%s\n", narrow);
        break;
      }
      case 11:
      case 13: {
        char out[16];
        TCIX_LOG(900, "DBG:%s\n", HBA_IPAdd2Str(static_cast<const std::uint8_t*>(r.value), out));
        break;
      }
      case 3:
      case 7: {
        const std::int32_t v = *static_cast<const std::int32_t*>(r.value);
        TCIX_LOG(900, "DBG:%s\n", v == kParamOn ? "on" : v == kParamOff ? "off" : "inv");
        break;
      }
      default:
        break;
    }
  }
}

int ParamsToParams(paramEntry_t* table, int instance) {
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr || table == nullptr) return TCIX_ERR_BAD_INSTANCE;
  for (int i = 0; table[i].id != -1; ++i) {
    paramEntry_t& r = table[i];
    if (r.mask != 0x40000u || r.convert == nullptr) continue;
    if (r.check != nullptr && r.check() != TCIX_OK) continue;
    int rc = r.convert(hba, 0);
    if (rc != TCIX_OK) return rc;
  }
  return TCIX_OK;
}

}  // extern "C"
