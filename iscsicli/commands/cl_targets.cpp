// The command-line commands that show a port's targets and LUNs, bind and
// unbind targets, and show and change the port's CHAP table, with their
// positional-argument parsers.
#include <string.h>
#include <strings.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "chap/chap_ops.h"
#include "commands/cmd_common.h"
#include "commands/cmd_handlers.h"
#include "commands/options.h"
#include "commands/usage.h"
#include "port_ops.h"
#include "support/tcix_log.h"
#include "targets/target_save.h"
#include "targets/tgt_ops.h"
#include "tcix/tcix_frame.h"
#include "zv/secret.h"

#define OUT(...) TCIX_LOG(TCIX_LVL_INFO, __VA_ARGS__)

// Option rows without a header of their own.
extern "C" {
int setCHAPEntryParam(char* text);
int setCHAPEntryParam_INHEX(char* text);
int checkCHAPEntryParam_INHEX(void);
}

namespace {

constexpr char kDisplaySource = 114;
constexpr int kOptBidi = 20;
constexpr int kChapNameRow = 0;  // of ChapParam
constexpr int kModePersist = 1;
constexpr int kModeRemove = 2;
constexpr std::int32_t kOn = 1;
constexpr std::int32_t kOff = 2;
// Room for the longest secret in hexadecimal digits.
constexpr int kSecretInput = 2 * kChapSecretMax + 8;

std::int32_t option_number(int row, std::int32_t missing) {
  const void* v = paramTable[row].value;
  return v != nullptr ? *static_cast<const std::int32_t*>(v) : missing;
}

int option_port() { return option_number(kOptInstance, -1); }
int option_target() { return option_number(kOptTarget, -1); }
int option_chap_entry() { return option_number(kOptChapEntry, -1); }

int step(int (*set)(char*), int (*check)(void), char* arg) {
  const int rc = set(arg);
  return rc != TCIX_OK ? rc : check();
}

int port_step(char* arg) { return cl_port_step(arg); }
int target_step(char* arg) { return cl_target_step(arg); }
int chap_entry_step(char* arg) { return cl_chap_entry_step(arg); }

// "-" in place of a secret keeps it off the command line, where any user
// of the host can read it: it is read from standard input instead, without
// echo on a terminal. The text never reaches the trace.
bool asks_for_secret(const char* arg) { return std::strcmp(arg, "-") == 0; }

int read_secret(char* buffer, int size) {
  const int fd = fileno(stdin);
  termios saved{};
  const bool terminal = isatty(fd) != 0 && tcgetattr(fd, &saved) == 0;
  if (terminal) {
    OUT("Enter the CHAP secret: ");
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(fd, TCSAFLUSH, &quiet);
  }
  const int rc = ui_readUserInput(buffer, size);
  if (terminal) {
    tcsetattr(fd, TCSAFLUSH, &saved);
    OUT("\n");
  }
  if (rc != TCIX_OK || buffer[0] == '\0') return TCIX_ERR_INVALID_PARAM;
  return TCIX_OK;
}

// Sets the CHAP secret from the argument, or from standard input for "-".
int secret_step(char* arg) {
  if (!asks_for_secret(arg)) return step(hbaChap_setSecret, hbaChap_checkSecret, arg);
  char secret[kSecretInput] = {};
  int rc = read_secret(secret, sizeof secret);
  if (rc == TCIX_OK) rc = step(hbaChap_setSecret, hbaChap_checkSecret, secret);
  // Not left on the stack for a later reader of it.
  zv::wipe(secret, sizeof secret);
  return rc;
}

// The target parameter row that switches bidirectional CHAP, as the link
// takes it: 1 on, 2 off, 0 not given.
std::int32_t bidi_choice() {
  int row = -1;
  if (FW_findParam(TgtParam, "TGTBCA", &row) != TCIX_OK || row < 0 || TgtParam[row].value == nullptr) return 0;
  const std::int32_t v = *static_cast<const std::int32_t*>(TgtParam[row].value);
  return v == kOn || v == kOff ? v : 0;
}

// The boot settings go with the targets: a removed boot target left them
// changed.
int save_targets(int instance) {
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  const int rc = hbaTgt_saveTgtsByHBA(hba, hba->device, instance);
  return rc != TCIX_OK ? rc : tcix::save_boot_settings(hba);
}

bool set_target_suppressed() {
  return cmd_feature_suppressed(hba_isSetTargetFeatureSupportedAtDRVAPILevel(),
                                "DRVAPI RELATED: Set Target Details feature suppressed at DRVAPI level.\n");
}

// Every present port in slot order under its header; 172 when no port's
// display succeeded, else the last port's result.
// Every port is shown; the first port whose display failed gives the
// result, so a later port that showed well does not hide it, and ports
// whose displays all failed are no host without ports.
int each_port(const char* header, int (*show)(int)) {
  bool any = false;
  int result = TCIX_OK;
  for (int instance = 0; instance < kHbaTableSlots; ++instance) {
    if (HBA_getHBA(instance) == nullptr) continue;
    any = true;
    OUT(header, instance);
    HBA_setCurrentInstance(instance);
    const int rc = show(instance);
    if (result == TCIX_OK) result = rc;
  }
  if (any) return result;
  OUT("No HBAs Detected in system\n\n");
  return TCIX_ERR_NO_HBAS_DETECTED;
}

constexpr const char* kChapHeader = "\ninst %d *** CHAP Table Entries ***\n";
constexpr const char* kChapMapHeader = "\ninst %d *** CHAP MAP(s) ***\n";

// A table the load could not read is not shown as the port's (it would
// read as empty).
int chap_table_of(int instance) {
  if (!tcix::read_or_said(HBA_getHBA(instance), tcix::Piece::chap, "CHAP table")) return TCIX_ERR_EXTENDED;
  return hbaChap_displayTbl_CL(instance, 0);
}

}  // namespace

extern "C" {

// ---- Targets (-t, -ps) ---------------------------------------------------------

int cl_DispTgtProp(void) {
  if (cmd_feature_suppressed(hba_isGetTargetFeatureSupportedAtDRVAPILevel(),
                             "DRVAPI RELATED: Get Target Details feature suppressed at DRVAPI level.\n"))
    return TCIX_OK;
  int rc = TCIX_OK;
  if (checkInstParam() != TCIX_OK) {
    for (int instance = 0; instance < kHbaTableSlots && rc == TCIX_OK; ++instance) {
      if (HBA_getHBA(instance) == nullptr) continue;
      OUT("\ninst %d *** Target Properties ***\n", instance);
      rc = HBATGT_DispTgtParams(instance, 0, kDisplaySource);
    }
  } else {
    const int instance = option_port();
    OUT("\ninst %d *** Target Properties ***\n", instance);
    rc = checkTGT() != TCIX_OK ? HBATGT_DispAllTgtParams(instance, kDisplaySource)
                               : HBATGT_DispTgtParams(instance, option_target(), kDisplaySource);
  }
  pause_step();
  return rc;
}

int cl_DispBindTgt(void) {
  int rc = TCIX_OK;
  if (checkInstParam() != TCIX_OK) {
    rc = HBATGT_dispAllInstPersistTgts();
  } else if (checkTGT() != TCIX_OK) {
    rc = HBATGT_genDispPersistTgts(option_port(), 1, 0);
  } else {
    // A target the table could not read is no target the port lacks.
    rc = tcix::tgt_table_read(HBA_getHBA(option_port()));
    if (rc == TCIX_OK)
      rc = HBATGT_checkTGTID(option_port(), option_target(), kTgtPersistent) != TCIX_OK
               ? TCIX_ERR_BAD_TGT
               : HBATGT_dispTgt(option_port(), option_target(), 1);
  }
  pause_step();
  return rc;
}

// ---- Binding (-pb, -pu, -px) ------------------------------------------------------

int cl_BindTgt_params(int count, char** args) {
  if (count != 2) return TCIX_ERR_INVALID_PARAM;
  const int rc = port_step(args[0]);
  return rc != TCIX_OK ? rc : target_step(args[1]);
}

int cl_BindTgt(void) {
  if (set_target_suppressed()) return TCIX_OK;
  const int instance = option_port();
  const int target = option_target();
  if (HBATGT_checkTGTID(instance, target, kTgtDynamic) != TCIX_OK) return TCIX_ERR_INVALID_PARAM;
  const int rc = HBATGT_ReIndexTgt(instance, target, -1, kModePersist);
  return rc != TCIX_OK ? rc : save_targets(instance);
}

int cl_UnBindTgt(void) {
  if (set_target_suppressed()) return TCIX_OK;
  const int instance = option_port();
  const int target = option_target();
  if (HBATGT_checkTGTID(instance, target, kTgtAny) != TCIX_OK) return TCIX_ERR_BAD_TGT;
  if (hbaTgt_TgtEditable(target, HBA_getHBA(instance)) != 1) {
    hbaTgt_PrintDDBNotEditable();
    return TCIX_ERR_INVALID_PARAM;
  }
  const int rc = HBATGT_ReIndexTgt(instance, target, -1, kModeRemove);
  return rc != TCIX_OK ? rc : save_targets(instance);
}

// Every target the port holds is unbound but those that may not be changed
// (boot targets): a target left bound is no success, and names itself.
int cl_UnBindAllTgts(void) {
  const int instance = option_port();
  int kept = TCIX_OK;
  for (int target = 0; target < kTgtSlots; ++target) {
    hbaEntry_t* hba = HBA_getHBA(instance);
    if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
    // An ID without a target has nothing to unbind, a boot ID left unset included.
    if (tcix::tgt_entry(hba, target) == nullptr) continue;
    if (const int editable = hbaTgt_TgtEditable(target, hba); editable != 1) {
      TCIX_LOG(TCIX_LVL_ERROR, "Could not Unbind target %d\n", target);
      hbaTgt_PrintDDBNotEditable();
      if (kept == TCIX_OK) kept = editable == TCIX_ERR_BOOT_TARGET ? TCIX_ERR_BOOT_TARGET : TCIX_ERR_BAD_TGT;
      continue;
    }
    int rc = HBATGT_ReIndexTgt(instance, target, -1, kModeRemove);
    if (rc == TCIX_OK) rc = save_targets(instance);
    // 100: no target at this ID.
    if (rc != TCIX_OK && rc != TCIX_ERR_INVALID_PARAM) return rc;
  }
  return kept;
}

// ---- LUNs (-l) --------------------------------------------------------------------

int cl_lunDisp(void) {
  if (checkInstParam() != TCIX_OK) return TCIX_ERR_BAD_INSTANCE;
  if (checkTGT() != TCIX_OK) return TCIX_ERR_NO_TGT;
  const int instance = option_port();
  const int target = option_target();
  const int rc = HBATGT_LoadTgtLunInfo(instance, target, 0);
  HBATGT_DispTgtLunInfo(instance, target, option_number(kOptLun, -1));
  pause_step();
  return rc;
}

// ---- CHAP displays (-dspchap, -chapmap) ---------------------------------------------

int SHBA_DisplayAllCHAPs(void) { return each_port(kChapHeader, chap_table_of); }
int SHBA_DisplayAllCHAP_MAPs(void) { return each_port(kChapMapHeader, hbaChap_displayTgtToChapByInst); }

int cl_displayCHAP_params(int count, char** args) { return count == 0 ? TCIX_OK : port_step(args[0]); }
int cl_displayCHAPmap_params(int count, char** args) { return count == 0 ? TCIX_OK : port_step(args[0]); }

int cl_displayCHAP(void) {
  if (checkInstParam() != TCIX_OK) return SHBA_DisplayAllCHAPs();
  const int instance = option_port();
  OUT(kChapHeader, instance);
  return chap_table_of(instance);
}

int cl_displayCHAPmap(void) {
  if (checkInstParam() != TCIX_OK) return SHBA_DisplayAllCHAP_MAPs();
  const int instance = option_port();
  OUT(kChapMapHeader, instance);
  return hbaChap_displayTgtToChapByInst(instance);
}

// ---- CHAP links (-linkchap) -------------------------------------------------------------

int cl_linkCHAP_params(int count, char** args) {
  if (count != 3 && count != 5) return cl_usage(TCIX_SYN_LINKCHAP, TCIX_ERR_INVALID_PARAM);
  int rc = port_step(args[0]);
  if (rc == TCIX_OK) rc = chap_entry_step(args[1]);
  if (rc == TCIX_OK) rc = target_step(args[2]);
  if (rc != TCIX_OK || count == 3) return rc;
  if (std::strlen(args[3]) <= 3 || strncasecmp(args[3], "tgt", 3) != 0) {
    TCIX_LOG(TCIX_LVL_WARNING, "Suspected parameter name (no TGT prefix): %s\n", args[3]);
    return TCIX_ERR_INVALID_PARAM;
  }
  return cl_setTgtParam(args[3], args[4]);
}

int cl_linkCHAP(void) {
  // "off" clears the target's bidirectional flag; left out, the flag stays
  // as it is.
  return hbaChap_LinkToDDB_CL(option_port(), option_chap_entry(), option_target(), bidi_choice());
}

// ---- CHAP entries (-addchap, -defbidi, -edchap, -delchap) ----------------------------------

int cl_addCHAP_params(int count, char** args) {
  char zero[] = "0";
  if (step(setCHAPEntryParam_INHEX, checkCHAPEntryParam_INHEX, zero) != TCIX_OK) return TCIX_ERR_INVALID_PARAM;
  if (count != 3 && count != 4) return TCIX_ERR_INVALID_PARAM;
  int rc = TCIX_OK;
  if (count == 4 && strcasecmp(args[3], "HEX") != 0) {
    // A word the command does not know would otherwise be dropped, and the
    // secret taken as text where hexadecimal was meant.
    TCIX_LOG(TCIX_LVL_INFO, "Only HEX may follow the CHAP secret, not \"%s\".\n", args[3]);
    return TCIX_ERR_INVALID_PARAM;
  }
  if (count == 4) {
    char one[] = "1";
    rc = step(setCHAPEntryParam_INHEX, checkCHAPEntryParam_INHEX, one);
  }
  if (rc == TCIX_OK) rc = port_step(args[0]);
  if (rc == TCIX_OK && cmd_text_too_long(ChapParam[kChapNameRow].prompt, args[1])) rc = TCIX_ERR_INVALID_PARAM;
  if (rc == TCIX_OK) rc = step(hbaChap_setName, hbaChap_checkName, args[1]);
  if (rc == TCIX_OK) rc = secret_step(args[2]);
  char on[] = "on";
  char off[] = "off";
  hbaChap_setBidi(paramTable[kOptBidi].value != nullptr ? on : off);
  return rc;
}

int cl_addCHAP(void) { return hbaChap_AddByInst_CL(option_port()); }

int cl_defBIDI_params(int count, char** args) {
  if (count != 2) return cl_usage(TCIX_SYN_DEFBIDI, TCIX_ERR_INVALID_PARAM);
  int rc = port_step(args[0]);
  if (rc == TCIX_OK) rc = secret_step(args[1]);
  char empty[] = "";
  hbaChap_setName(empty);
  return rc;
}

int cl_defBIDI(void) { return hbaChap_AddDefBidi_CL(option_port()); }

int cl_edCHAP_params(int count, char** args) {
  if (count < 2 || count % 2 != 0) return TCIX_ERR_KEY_VALUE_REQUIRED;
  int rc = port_step(args[0]);
  if (rc == TCIX_OK) rc = chap_entry_step(args[1]);
  if (rc != TCIX_OK) return rc;
  for (int i = 2; i + 1 < count; i += 2) {
    // The help names the bidirectional switch CHAPBidi; the table's own name
    // for it is a sentence.
    char bidi[] = "CBIDI";
    char* name = std::strcmp(args[i], "CHAPBidi") == 0 ? bidi : args[i];
    int row = -1;
    const bool secret = asks_for_secret(args[i + 1]) && FW_findParam(ChapParam, name, &row) == TCIX_OK &&
                        row >= 0 && ChapParam[row].set == hbaChap_setSecret;
    rc = secret ? secret_step(args[i + 1]) : cl_setCHAPParam(name, args[i + 1]);
    if (rc != TCIX_OK) {
      CORE_printErr(rc);
      // The pairs before the refused one must not reach the entry later.
      FW_clearParamTbl(ChapParam);
      return TCIX_ERR_INVALID_PARAM;
    }
  }
  return TCIX_OK;
}

int cl_edCHAP(void) { return hbaChap_EditChap_CL(option_port(), option_chap_entry()); }

int cl_delCHAP_params(int count, char** args) {
  if (count == 0) return TCIX_ERR_BAD_INSTANCE;
  const int rc = port_step(args[0]);
  if (rc != TCIX_OK) return rc;
  if (count != 2) return TCIX_ERR_INVALID_PARAM;
  return chap_entry_step(args[1]);
}

int cl_delCHAP(void) { return hbaChap_Delete_CL(option_port(), option_chap_entry()); }

}  // extern "C"
