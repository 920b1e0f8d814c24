// The command-line handlers of a port's send targets and the targets their
// discovery found: add, show, remove, rediscover, log in and duplicate. The
// lists live in memory while a command runs; what changed is written back
// to their files (and to the adapter for a login) only after the
// operation succeeded.
#include <cstdio>

#include "chap/chap_ops.h"
#include "commands/cl_discovery.h"
#include "commands/cmd_common.h"
#include "commands/cmd_handlers.h"
#include "commands/options.h"
#include "commands/tgtparam.h"
#include "commands/usage.h"
#include "discovery/disco_ops.h"
#include "port_ops.h"
#include "support/tcix_log.h"
#include "targets/sendtarget_files.h"
#include "targets/target_save.h"

namespace {


constexpr PortTargetWords kListWords{"No Target was specified.\n", TCIX_LVL_ERROR};
constexpr PortTargetWords kRemoveWords{"No Target was specified.\n", TCIX_LVL_ERROR, TCIX_SYN_STREM};
constexpr PortTargetWords kRediscoverWords{"No Target was specified.\n", TCIX_LVL_ERROR, TCIX_SYN_STRD};

bool given(int row) { return paramTable[row].value != nullptr; }
int number(int row) { return *static_cast<const std::int32_t*>(paramTable[row].value); }

// The port "-I" names, or null.
hbaEntry_t* named_port() { return given(kOptInstance) ? HBA_getHBA(number(kOptInstance)) : nullptr; }

// The list operations work on the current port.
hbaEntry_t* make_current() {
  if (!given(kOptInstance)) return nullptr;
  HBA_setCurrentInstance(number(kOptInstance));
  return HBA_getHBA(number(kOptInstance));
}

int step(int (*set)(char*), int (*check)(void), char* arg) {
  const int rc = set(arg);
  return rc != TCIX_OK ? rc : check();
}

int stage_target_row(int row, char* value) {
  paramEntry_t& r = TgtParam[row];
  if (r.set == nullptr) return TCIX_ERR_INVALID_PARAM;
  const int rc = r.set(value);
  return rc != TCIX_OK || r.check == nullptr ? rc : r.check();
}

// A discovery result kept only in the lists' files: written back after a
// change. 0, or why the file could not take it (reported with its reason):
// the command does not claim what only memory holds.
int keep_disco_list(hbaEntry_t* hba) { return tcix::disco_save_found(hba); }

// After a login the new persistent target goes to the adapter, then the
// list that now marks it logged in goes to its file.
int save_login(hbaEntry_t* hba) {
  const int instance = number(kOptInstance);
  const int rc = hbaTgt_saveTgtsByHBA(hba, HBA_GetDevice(instance), instance);
  return rc == TCIX_OK ? keep_disco_list(hba) : rc;
}

}  // namespace

extern "C" {

// ---- Parsers --------------------------------------------------------------------

int cl_rem_send_target_params(int count, char** args) { return cl_port_and_target(count, args, kRemoveWords); }
int cl_redisco_target_params(int count, char** args) { return cl_port_and_target(count, args, kRediscoverWords); }
int cl_disco_target_params(int count, char** args) { return cl_port_and_target(count, args, kListWords); }

// Port, address, then optionally the CHAP entry number and the
// bidirectional switch; a refusal leaves nothing staged.
int cl_add_send_target_params(int count, char** args) {
  if (count < 1) {
    TCIX_LOG(TCIX_LVL_INFO, "No HBA was specified.\n");
    return cl_usage(TCIX_SYN_STADD, TCIX_ERR_BAD_INSTANCE);
  }
  if (count == 1) {
    TCIX_LOG(TCIX_LVL_INFO, "No IPAddress was specified.\n");
    return cl_usage(TCIX_SYN_STADD, TCIX_ERR_INVALID_PARAM);
  }
  if (count > 4) {
    TCIX_LOG(TCIX_LVL_INFO, "Number of parameters (%d) out of range.\n", count);
    return cl_usage(TCIX_SYN_STADD, TCIX_ERR_INVALID_PARAM);
  }
  int rc = cl_port_step(args[0]);
  if (rc == TCIX_OK) rc = step(paramTable[kOptIP].set, paramTable[kOptIP].check, args[1]);
  if (rc == TCIX_OK) rc = stage_target_row(TGTP_TargetIPAddress, args[1]);
  if (rc == TCIX_OK && count >= 3) rc = cl_chap_entry_step(args[2]);
  if (rc == TCIX_OK && count == 4) rc = stage_target_row(TGTP_Bidi_CHAP, args[3]);
  if (rc != TCIX_OK) FW_clearParamTbl(TgtParam);
  return rc;
}

// ---- "-stadd", "-stdsp", "-strem", "-strema", "-strd": send targets ------------

int cl_add_send_target(void) {
  TCIX_LOG(TCIX_LVL_TRACE, "Entering: %s\n", "cl_add_send_target");
  hbaEntry_t* hba = checkInstParam() == TCIX_OK ? named_port() : nullptr;
  if (hba == nullptr) {
    FW_clearParamTbl(TgtParam);
    return TCIX_ERR_BAD_INSTANCE;
  }
  if (cmd_feature_suppressed(hba_isSetTargetFeatureSupportedAtDRVAPILevel(),
                             "DRVAPI RELATED: Set Target Details feature suppressed at DRVAPI level.\n")) {
    FW_clearParamTbl(TgtParam);
    return TCIX_OK;
  }
  if (given(kOptChapEntry)) {
    // The operator counts the port's CHAP entries from 1; the send target
    // keeps the table index. A number with no entry is refused: the send
    // target must not go without the CHAP it was given. An entry a boot
    // target uses serves a send target as well (nothing edits it).
    int index = 0;
    if (hbaChap_TranslateEntryToIdx(hba, number(kOptChapEntry), &index) == 0) {
      TCIX_LOG(TCIX_LVL_INFO, "CHAP entry %d is not in the CHAP table of the port (see -dspchap).\n",
               number(kOptChapEntry));
      FW_clearParamTbl(TgtParam);
      return TCIX_ERR_INVALID_PARAM;
    }
    char t[16];
    std::snprintf(t, sizeof t, "%d", index);
    paramTable[kOptChapEntry].set(t);
  }
  HBA_setCurrentInstance(number(kOptInstance));
  // From the lists as the files hold them now to their new text, no other
  // command line rewrites them.
  tcix::TargetFilesLock lock;
  if (!tcix::reload_target_lists(hba)) {
    FW_clearParamTbl(TgtParam);
    return TCIX_ERR_BAD_FILE;
  }
  int rc = hbaTgtDisco_AddSendTgt_impl(0);
  FW_clearParamTbl(TgtParam);
  if (rc == TCIX_OK) rc = hbaTgtDisco_saveSendTargets(hba);
  TCIX_LOG(TCIX_LVL_INFO, rc == TCIX_OK ? "Successfully added a send target.\n" : "Failed to add a send target.\n");
  return rc;
}

int cl_display_send_targets(void) {
  TCIX_LOG(TCIX_LVL_TRACE, "Entering: %s\n", "cl_display_send_targets");
  if (tcix::target_files_refused(make_current())) return TCIX_ERR_BAD_FILE;
  if (cmd_feature_suppressed(hba_isGetTargetFeatureSupportedAtDRVAPILevel(),
                             "DRVAPI RELATED: Get Target Details feature suppressed at DRVAPI level.\n"))
    return TCIX_OK;
  return hbaTgtDisco_displaySendTbl();
}

int cl_rem_send_target(void) {
  TCIX_LOG(TCIX_LVL_TRACE, "Entering: %s\n", "cl_rem_send_target");
  tcix::TargetFilesLock lock;
  if (!tcix::reload_target_lists(named_port())) return TCIX_ERR_BAD_FILE;
  return hbaTgtDisco_RemSendTgtByHBA(named_port());
}

int cl_rem_all_send_targets(void) {
  TCIX_LOG(TCIX_LVL_TRACE, "Entering: %s\n", "cl_rem_all_send_targets");
  hbaEntry_t* hba = make_current();
  tcix::TargetFilesLock lock;
  if (!tcix::reload_target_lists(hba)) return TCIX_ERR_BAD_FILE;
  const int rc = hbaTgtDisco_RemAllSendTgts();
  return rc == TCIX_OK && hba != nullptr ? saveSendTargetByHBA(hba) : rc;
}

int cl_redisco_targets(void) {
  TCIX_LOG(TCIX_LVL_TRACE, "Entering: %s\n", "cl_redisco_targets");
  hbaEntry_t* hba = named_port();
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  tcix::TargetFilesLock lock;
  if (!tcix::reload_target_lists(hba)) return TCIX_ERR_BAD_FILE;
  const int rc = hbaTgtDisco_DoSendTgtDiscoByHba(hba);
  return rc != TCIX_OK ? rc : hbaTgtDisco_saveSendTargets(hba);
}

// ---- "-dtdsp", "-dtdspa", "-dtrem", "-dtrema": discovered targets -----------------

int cl_display_disco_targets(void) {
  TCIX_LOG(TCIX_LVL_TRACE, "Entering: %s\n", "cl_display_disco_targets");
  if (tcix::target_files_refused(make_current())) return TCIX_ERR_BAD_FILE;
  return hbaTgtDisco_displayDiscoTbl();
}

int cl_display_all_disco_targets(void) {
  TCIX_LOG(TCIX_LVL_TRACE, "Entering: %s\n", "cl_display_all_disco_targets");
  make_current();
  return hbaTgtDisco_displayDiscoTblAll();
}

int cl_remove_disco_target(void) {
  TCIX_LOG(TCIX_LVL_TRACE, "Entering: %s\n", "cl_remove_disco_target");
  tcix::TargetFilesLock lock;
  if (!tcix::reload_target_lists(named_port())) return TCIX_ERR_BAD_FILE;
  return hbaTgtDisco_RemDiscoTgtByHBA(named_port());
}

int cl_remove_all_disco_targets(void) {
  TCIX_LOG(TCIX_LVL_TRACE, "Entering: %s\n", "cl_remove_all_disco_targets");
  hbaEntry_t* hba = named_port();
  if (hba == nullptr) return TCIX_OK;
  tcix::TargetFilesLock lock;
  if (tcix::target_files_refused(hba)) return TCIX_ERR_BAD_FILE;
  freeDiscoTargets(hba);
  return keep_disco_list(hba);
}

// ---- "-dtli", "-dtlia": logging in to discovered targets ------------------------

int cl_login_disco_target(void) {
  TCIX_LOG(TCIX_LVL_TRACE, "Entering: %s\n", "cl_login_disco_target");
  hbaEntry_t* hba = make_current();
  if (tcix::target_files_refused(hba)) return TCIX_ERR_BAD_FILE;
  const int rc = hbaTgtDisco_LoginTgt();
  if (rc != TCIX_OK || hba == nullptr) return rc;
  return save_login(hba);
}

int cl_login_all_disco_targets(void) {
  TCIX_LOG(TCIX_LVL_TRACE, "Entering: %s\n", "cl_login_all_disco_targets");
  hbaEntry_t* hba = named_port();
  if (hba == nullptr) return TCIX_OK;
  if (tcix::target_files_refused(hba)) return TCIX_ERR_BAD_FILE;
  const int rc = hbaTgtDisco_loginAllTgts(hba);
  return rc != TCIX_OK ? rc : save_login(hba);
}

// ---- "-dtdupp", "-dtdupd": duplicates with a new session ID ---------------------

int cl_duplicate_persist_target(void) {
  TCIX_LOG(TCIX_LVL_TRACE, "Entering: %s\n", "cl_duplicate_persist_target");
  hbaEntry_t* hba = named_port();
  if (tcix::target_files_refused(hba)) return TCIX_ERR_BAD_FILE;
  const int rc = hbaTgtDisco_DupTgtByHBA(hba);
  return rc == TCIX_OK ? keep_disco_list(hba) : rc;
}

int cl_duplicate_disco_target(void) {
  TCIX_LOG(TCIX_LVL_TRACE, "Entering: %s\n", "cl_duplicate_disco_target");
  hbaEntry_t* hba = named_port();
  if (tcix::target_files_refused(hba)) return TCIX_ERR_BAD_FILE;
  const int rc = hbaTgtDisco_DupDiscoTgtByHBA(hba);
  return rc == TCIX_OK ? keep_disco_list(hba) : rc;
}

}  // extern "C"
