// The command-line handlers of a port's persistent targets: adding one,
// changing one's settings, the target and LUN displays, the tables from
// flash or adapter memory, and disabling and enabling a target.
#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "commands/cl_discovery.h"
#include "commands/cmd_common.h"
#include "commands/cmd_handlers.h"
#include "commands/options.h"
#include "commands/usage.h"
#include "commands/tgtparam.h"
#include "port_ops.h"
#include "support/tcix_log.h"
#include "targets/target_save.h"
#include "targets/tgt_ops.h"
#include "tcix/tcix_peers.h"

namespace {

// Option rows only these commands read.
constexpr int kOptPortNumber = 28;
constexpr int kOptIName = 29;

bool given(int row) { return paramTable[row].value != nullptr; }
int number(int row) { return *static_cast<const std::int32_t*>(paramTable[row].value); }
const char* text(int row) { return static_cast<const char*>(paramTable[row].value); }

bool port_given() { return checkInstParam() == TCIX_OK; }
bool target_given() { return checkTGT() == TCIX_OK; }

bool all_digits(const char* t) {
  if (t == nullptr || *t == '\0') return false;
  for (; *t != '\0'; ++t)
    if (std::isdigit(static_cast<unsigned char>(*t)) == 0) return false;
  return true;
}

// A staged name must carry the target table's prefix: another table's row
// of the same name would otherwise be taken for a target setting.
bool has_tgt_prefix(const char* name) { return std::strlen(name) > 3 && strncasecmp(name, "tgt", 3) == 0; }

int step(int (*set)(char*), int (*check)(void), char* arg) {
  const int rc = set(arg);
  return rc != TCIX_OK ? rc : check();
}

// A target row set from an option's text; the row's setter gets a copy, so
// the option keeps what the operator gave for the operations that read it.
int stage(const char* row, const char* value) {
  std::string copy(value);
  std::string name(row);
  return cl_setTgtParam(name.data(), copy.data());
}

// The header both table displays print, "Flash" for either source.
void flash_header(int instance) { TCIX_LOG(TCIX_LVL_INFO, "\ninst %d *** Target(s) from Flash ***\n", instance); }

// Every port is shown; the first whose table could not be read gives the
// result. Only a host without ports is "No HBAs Detected".
int display_all_tables(char source) {
  bool any = false;
  int result = TCIX_OK;
  for (int i = 0; i < kHbaTableSlots; ++i) {
    if (HBA_getHBA(i) == nullptr) continue;
    any = true;
    flash_header(i);
    const int rc = HBATGT_display_target_invo_v2(i, source);
    if (result == TCIX_OK) result = rc;
  }
  if (any) return result;
  TCIX_LOG(TCIX_LVL_INFO, "No HBAs Detected in system\n\n");
  return TCIX_ERR_NO_HBAS_DETECTED;
}

int display_table(char source) {
  if (!port_given()) return source == 'f' ? SHBA_DisplayAllTF() : SHBA_DisplayAllTR();
  const int instance = number(kOptInstance);
  flash_header(instance);
  return HBATGT_display_target_invo_v2(instance, source);
}

int table_params(int count, char** args) {
  if (count < 1) return TCIX_OK;
  if (count > 1) return TCIX_ERR_INVALID_PARAM;
  return cl_port_step(args[0]);
}

constexpr PortTargetWords kDisableWords{"No TargetID was specified.\n", TCIX_LVL_INFO};
constexpr PortTargetWords kEnableWords{"No TargetID was specified.\n", TCIX_LVL_ERROR};

}  // namespace

int cl_port_and_target(int count, char** args, const PortTargetWords& words) {
  auto refused = [&words](int rc) { return words.usage != nullptr ? cl_usage(words.usage, rc) : rc; };
  if (count < 1) {
    TCIX_LOG(words.level, "No HBA was specified.\n");
    return refused(TCIX_ERR_BAD_INSTANCE);
  }
  if (count == 1) {
    TCIX_LOG(words.level, "%s", words.no_target);
    return refused(TCIX_ERR_INVALID_PARAM);
  }
  if (count > 2) {
    TCIX_LOG(words.level, "Number of parameters (%d) out of range.\n", count);
    return refused(TCIX_ERR_INVALID_PARAM);
  }
  const int rc = cl_port_step(args[0]);
  if (rc != TCIX_OK) return rc;
  return cl_target_step(args[1]);
}

extern "C" {

// ---- "-pa": add a persistent target ---------------------------------------

// The port and the address; the TCP port and the name come as options
// ("-PORT", "-INAME"), and a count that is not two is refused with the usage
// that says so.
int cl_AddTarget_params(int count, char** args) {
  if (count != 2) {
    if (count == 0) TCIX_LOG(TCIX_LVL_INFO, "No HBA was specified.\n");
    else if (count == 1) TCIX_LOG(TCIX_LVL_INFO, "No IPAddress was specified.\n");
    else TCIX_LOG(TCIX_LVL_INFO, "Number of parameters (%d) out of range.\n", count);
    return cl_usage(TCIX_SYN_PA, TCIX_ERR_INVALID_PARAM);
  }
  const int rc = cl_port_step(args[0]);
  if (rc != TCIX_OK) return rc;
  return paramTable[kOptIP].set(args[1]);
}

int cl_AddTarget(void) {
  TCIX_LOG(TCIX_LVL_TRACE, "Entering: %s\n", "cl_AddTarget");
  if (!port_given()) return TCIX_ERR_INVALID_PARAM;
  const int instance = number(kOptInstance);
  int rc = given(kOptIP) ? stage("TGT_TargetIPAddress", text(kOptIP)) : TCIX_ERR_INVALID_PARAM;
  if (rc == TCIX_OK && given(kOptPortNumber)) {
    char port[16];
    std::snprintf(port, sizeof port, "%d", number(kOptPortNumber));
    rc = stage("TGT_Port", port);
  }
  if (rc == TCIX_OK && given(kOptIName)) rc = stage("TGT_iSCSI_Name", text(kOptIName));
  HBA_setCurrentInstance(instance);
  if (rc != TCIX_OK) {
    // Nothing staged for a refused target may ride along with a later one.
    FW_clearParamTbl(TgtParam);
    return rc;
  }
  // The free ID is picked from the adapter's targets as they are now, and no
  // other writer takes it before the save.
  tcix::AccessLock lock;
  if (HBA_LoadDDBs(instance, 'r') != TCIX_OK) {
    // A table read in part would offer the ID of a target it missed.
    FW_clearParamTbl(TgtParam);
    tcix::read_or_said(HBA_getHBA(instance), tcix::Piece::targets, "targets", "; no target was added.");
    return TCIX_ERR_EXTENDED;
  }
  rc = HBATGT_addTarget(0);
  FW_clearParamTbl(TgtParam);
  if (rc != TCIX_OK) return rc;
  return hbaTgt_saveTgtsByHBA(HBA_getHBA(instance), HBA_GetDevice(instance), instance);
}

// ---- "-tc": change one persistent target's settings ------------------------

// Every pair is staged; the line is accepted only when all of them were,
// so a refused pair never lets the others be saved without it.
int cl_SETTGT_params(int count, char** args) {
  if (count < 3 || (count - 2) % 2 != 0) return TCIX_ERR_KEY_VALUE_REQUIRED;
  if (!all_digits(args[0])) {
    TCIX_LOG(TCIX_LVL_WARNING, "Suspected hba instance: %s\n", args[0]);
    return TCIX_ERR_INVALID_PARAM;
  }
  if (step(setInstParam, checkInstParam, args[0]) != TCIX_OK) {
    TCIX_LOG(TCIX_LVL_WARNING, "Suspected hba instance: %s\n", args[0]);
    return TCIX_ERR_BAD_INSTANCE;
  }
  const int instance = HBA_getCurrentInstance();
  if (instance < 0 || HBA_getHBA(instance) == nullptr) return TCIX_ERR_INVALID_PARAM;
  if (!all_digits(args[1]) || setTGTINSTANCE(args[1]) != TCIX_OK) {
    TCIX_LOG(TCIX_LVL_WARNING, "Suspected target instance: %s\n", args[1]);
    return TCIX_ERR_INVALID_PARAM;
  }
  const int target = number(kOptTargetInstance);
  if (HBATGT_validate_tgtId(target) != TCIX_OK) return TCIX_ERR_INVALID_PARAM;
  if (const int rc = HBATGT_genDispOnePersistTgt(instance, 0, target); rc != TCIX_OK)
    return rc == TCIX_ERR_EXTENDED ? rc : TCIX_ERR_INVALID_PARAM;

  int first_refusal = TCIX_OK;
  for (int i = 2; i + 1 < count; i += 2) {
    if (!has_tgt_prefix(args[i])) {
      TCIX_LOG(TCIX_LVL_WARNING, "Suspected parameter name (no TGT prefix): %s\n", args[i]);
      FW_clearParamTbl(TgtParam);
      return TCIX_ERR_INVALID_PARAM;
    }
    const int rc = cl_setTgtParam(args[i], args[i + 1]);
    if (rc != TCIX_OK && first_refusal == TCIX_OK) first_refusal = rc;
  }
  if (first_refusal != TCIX_OK) FW_clearParamTbl(TgtParam);
  return first_refusal;
}

int cl_SETTGT(void) {
  TCIX_LOG(TCIX_LVL_TRACE, "Entering: %s\n", "cl_SETTGT");
  if (!port_given()) {
    FW_clearParamTbl(TgtParam);
    return TCIX_ERR_BAD_HBA;
  }
  const int rc = checkTGTINSTANCE();
  if (rc != TCIX_OK) {
    FW_clearParamTbl(TgtParam);
    return rc;
  }
  const int target = number(kOptTargetInstance);
  hbaEntry_t* hba = HBA_getHBA(number(kOptInstance));
  HBATgtEntry_t* e = tcix::tgt_entry(hba, target);
  if (e == nullptr) {
    FW_clearParamTbl(TgtParam);
    return TCIX_ERR_INVALID_PARAM;
  }
  // A value the entry refuses fails the line: what the values before it
  // changed goes back, and nothing is saved.
  const int applied = tcix::tgt_apply_params(hba, target);
  FW_clearParamTbl(TgtParam);
  if (applied != TCIX_OK) return applied;
  HBATGT_displayTgtPropForTgtID(target);
  // The change is only made when it reaches the adapter: a failed save is
  // the command's failure.
  return hbaTgt_saveToFlash();
}

// ---- "-ts": targets of one port or all ports ---------------------------------

int cl_DispAllTgt_params(int count, char** args) { return cl_OptHbaAndTgt(count, args); }

int cl_DispAllTgts(int instance) {
  if (!tcix::read_or_said(HBA_getHBA(instance), tcix::Piece::targets, "targets")) return TCIX_ERR_EXTENDED;
  int shown = 0;
  for (int id = 0; id < kTgtSlots; ++id)
    if (HBATGT_dispTgt(instance, id, 1) != TCIX_ERR_INVALID_PARAM) ++shown;
  int rc = TCIX_OK;
  if (shown == 0) {
    TCIX_LOG(TCIX_LVL_INFO, "inst %d No targets to display\n", instance);
    rc = TCIX_ERR_COUNT_REQUIRED;
  }
  pause_step();
  return rc;
}

int cl_DispAllTgt(void) {
  TCIX_LOG(TCIX_LVL_TRACE, "Entering: %s\n", "cl_DispAllTgt");
  int rc = TCIX_OK;
  if (!port_given()) {
    for (int i = 0; i < kHbaTableSlots; ++i)
      if (HBA_getHBA(i) != nullptr) rc = cl_DispAllTgts(i);
    if (rc == TCIX_ERR_COUNT_REQUIRED) rc = TCIX_OK;
  } else {
    const int instance = number(kOptInstance);
    if (HBA_getHBA(instance) == nullptr) {
      TCIX_LOG(TCIX_LVL_WARNING, "No hba for specified hba instance\n");
      rc = TCIX_ERR_INVALID_PARAM;
    } else if (!target_given()) {
      rc = cl_DispAllTgts(instance);
      if (rc == TCIX_ERR_COUNT_REQUIRED) rc = TCIX_OK;
    } else {
      const int target = number(kOptTarget);
      rc = target >= 0 && target < kTgtSlots ? HBATGT_dispTgt(instance, target, 1) : TCIX_ERR_BAD_TGT;
    }
  }
  pause_step();
  return rc;
}

// ---- "-tp": target settings as stored in flash ------------------------------

int cl_DispTgtPropFromFlash_params(int count, char** args) { return cl_ReqHbaOptTgt_v2(count, args); }

int cl_DispTgtPropFromFlash(void) {
  TCIX_LOG(TCIX_LVL_TRACE, "Entering: %s\n", "cl_DispTgtPropFromFlash");
  int rc = TCIX_OK;
  if (port_given()) {
    const int instance = number(kOptInstance);
    TCIX_LOG(TCIX_LVL_INFO, "\ninst %d *** Target(s) from FLASH ***\n", instance);
    rc = target_given() ? HBATGT_DispTgtParams(instance, number(kOptTarget), 'f')
                        : HBATGT_DispAllTgtParams(instance, 'f');
  } else {
    for (int i = 0; i < kHbaTableSlots; ++i) {
      if (HBA_getHBA(i) == nullptr) continue;
      TCIX_LOG(TCIX_LVL_INFO, "\ninst %d *** Target(s) from FLASH ***\n", i);
      rc = HBATGT_DispAllTgtParams(i, 'f');
    }
  }
  pause_step();
  return rc;
}

// ---- "-la": targets with their LUNs -----------------------------------------

int cl_allluns_display_params(int count, char** args) {
  if (count > 1) return TCIX_ERR_INVALID_PARAM;
  return cl_OptHba(count, args);
}

int cl_DispAllTgtsWithLUNs(int instance) {
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr) return TCIX_ERR_BAD_HBA;
  if (given(kOptInteractive) && isIcliON() != 0) {
    TCIX_LOG(TCIX_LVL_TRACE, "inst %d Targets:\n", instance);
    TCIX_LOG(TCIX_LVL_INFO, "Targets:\n");
  } else {
    TCIX_LOG(TCIX_LVL_INFO, "inst %d Targets:\n", instance);
  }
  int shown = 0;
  for (int id = 0; id < kTgtSlots; ++id) {
    const int rc = HBATGT_dispTgt(instance, id, 1);
    if (rc != TCIX_OK) {
      TCIX_LOG(TCIX_LVL_LOW, "HBATGT_dispTgt rc=0x%x (%d)\n", static_cast<unsigned>(rc), rc);
      continue;
    }
    const int luns = HBATGT_DisplayLUN(hba, id);
    if (luns != TCIX_OK) TCIX_LOG(TCIX_LVL_LOW, "HBATGT_DisplayLUN rc=0x%x\n", static_cast<unsigned>(luns));
    ++shown;
  }
  int rc = TCIX_OK;
  if (shown != 0) {
    TCIX_LOG(TCIX_LVL_INFO, "inst %d Number of displayed targets: %d\n", instance, shown);
  } else {
    TCIX_LOG(TCIX_LVL_INFO, "inst %d No targets to display\n", instance);
    rc = TCIX_ERR_COUNT_REQUIRED;
  }
  pause_step();
  return rc;
}

int cl_allluns_display(void) {
  TCIX_LOG(TCIX_LVL_TRACE, "Entering: %s\n", "cl_allluns_display");
  if (port_given()) {
    const int instance = number(kOptInstance);
    if (HBA_getHBA(instance) == nullptr) return TCIX_ERR_BAD_HBA;
    cl_DispAllTgtsWithLUNs(instance);
    return TCIX_OK;
  }
  int ports = 0;
  for (int i = 0; i < kHbaTableSlots; ++i) {
    if (HBA_getHBA(i) == nullptr) continue;
    ++ports;
    cl_DispAllTgtsWithLUNs(i);
  }
  if (ports != 0) return TCIX_OK;
  TCIX_LOG(TCIX_LVL_INFO, "No HBAs Detected in system\n\n");
  return TCIX_ERR_NO_HBAS_DETECTED;
}

// ---- "-pdt" and "-pet": disable and enable a target ---------------------------

int cl_logout_target_params(int count, char** args) { return cl_port_and_target(count, args, kDisableWords); }
int cl_enable_target_params(int count, char** args) { return cl_port_and_target(count, args, kEnableWords); }

int cl_logout_target(void) {
  TCIX_LOG(TCIX_LVL_TRACE, "Entering: %s\n", "cl_logout_target");
  if (cmd_feature_suppressed(hba_isSetTargetFeatureSupportedAtDRVAPILevel(),
                             "DRVAPI RELATED: Set Target Details feature suppressed at DRVAPI level.\n"))
    return TCIX_OK;
  if (!given(kOptInstance) || !given(kOptTarget)) return TCIX_ERR_INVALID_PARAM;
  return hbaTgt_logoutTgtByInstance(number(kOptInstance), number(kOptTarget));
}

int cl_enable_target(void) {
  TCIX_LOG(TCIX_LVL_TRACE, "Entering: %s\n", "cl_enable_target");
  if (cmd_feature_suppressed(hba_isSetTargetFeatureSupportedAtDRVAPILevel(),
                             "DRVAPI RELATED: Set Target Details feature suppressed at DRVAPI level.\n"))
    return TCIX_OK;
  if (!given(kOptInstance) || !given(kOptTarget)) return TCIX_ERR_INVALID_PARAM;
  return hbaTgt_enableTgtByInstance(number(kOptInstance), number(kOptTarget));
}

// ---- "-pad": the port's target list ----------------------------------------------

int cl_display_all_targets(void) {
  TCIX_LOG(TCIX_LVL_TRACE, "Entering: %s\n", "cl_display_all_targets");
  if (given(kOptInstance)) HBA_setCurrentInstance(number(kOptInstance));
  if (!cmd_feature_suppressed(hba_isGetTargetFeatureSupportedAtDRVAPILevel(),
                              "DRVAPI RELATED:Get Target Details feature suppressed at DRVAPI level.\n"))
    HBATGT_displayTgts();
  return TCIX_OK;
}

// ---- "-tf" and "-tr": target tables from flash or adapter memory ------------------

int cl_displayTF_params(int count, char** args) { return table_params(count, args); }
int cl_displayTR_params(int count, char** args) { return table_params(count, args); }

int SHBA_DisplayAllTF(void) { return display_all_tables('f'); }
int SHBA_DisplayAllTR(void) { return display_all_tables('r'); }

int cl_displayTF(void) { return display_table('f'); }
int cl_displayTR(void) { return display_table('r'); }

}  // extern "C"
