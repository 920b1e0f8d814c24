// A port's network settings menu and HBA options menu, the change of its
// iSCSI alias, and the by-name operations that ask for one row of a
// parameter table and store what is typed.
#include <cstdio>
#include <cstring>

#include "commands/cmd_common.h"
#include "commands/cmd_handlers.h"
#include "commands/options.h"
#include "port_maint.h"
#include "port_ops.h"
#include "support/tcix_log.h"
#include "tcix/hbaparam.h"
#include "tcix/tcix_frame.h"
#include "zv/export.h"

#define OUT(...) TCIX_LOG(TCIX_LVL_INFO, __VA_ARGS__)

namespace {

constexpr int kAliasRow = 61;
constexpr int kAnswerChars = 128;

}  // namespace

extern "C" {

ZV_API int HBA_NetMenu(void) { return ui_enterMenu(&hbaNetTbl); }

ZV_API int HBA_NetExitMenu(void) {
  const int instance = HBA_getCurrentInstance();
  if (instance >= 0 && HBA_checkForChanges(instance) == 1) HBA_askToSaveChanges(instance);
  hbaNetTbl.active = 0;
  return TCIX_OK;
}

ZV_API int HBA_NetDisplaySet(void) {
  const int instance = HBA_getCurrentInstance();
  TCIX_LOG(TCIX_LVL_LOW, "HBA instance obtained is %d\n", instance);
  int rc = TCIX_OK;
  if (!cmd_feature_suppressed(hba_isGetNetworkFeatureSupportedAtDRVAPILevel(),
                              "DRVAPI RELATED: Get Network feature suppressed at DRVAPI level.\n")) {
    rc = HBA_DisplayHBANetSet(instance, 0);
  }
  pause_step();
  return rc;
}

ZV_API int HBA_optionMenu(void) {
  const hbaEntry_t* hba = HBA_getCurrentHBA();
  if (hba == nullptr || hba->tableInst == -1) {
    TCIX_LOG(TCIX_LVL_WARNING, "No HBAs Detected in system\n\n");
    pause_step();
    return TCIX_ERR_BAD_INSTANCE;
  }
  return ui_enterMenu(&hbaOptionsTbl);
}

ZV_API int HBA_OptionExitMenu(void) {
  hbaOptionsTbl.active = 0;
  return TCIX_OK;
}

ZV_API int getParamValue(paramEntry_t* table, int row) {
  if (table == nullptr || row < 0) return TCIX_ERR_INVALID_PARAM;
  paramEntry_t& entry = table[row];
  OUT("Enter the value for %.128s : ", entry.name != nullptr ? entry.name : "");
  char answer[kAnswerChars + 1];
  const int rc = ui_readUserInput(answer, sizeof answer);
  if (rc != TCIX_OK) return rc;
  // The row's check runs when the values are posted, not here.
  const int stored = FW_SetParam(answer, entry.type, &entry.value);
  if (stored != TCIX_OK) TCIX_LOG(TCIX_LVL_ERROR, "Error getting user input\n");
  return stored;
}

// Only a row whose name or alias is the one given is asked: a row without
// an alias must not stand in for every name typed.
ZV_API int getNSetValue(paramEntry_t* table, const char* name) {
  if (table == nullptr || name == nullptr) return TCIX_ERR_INVALID_PARAM;
  for (int i = 0; table[i].id != -1; ++i) {
    const paramEntry_t& row = table[i];
    if ((row.alias != nullptr && std::strcmp(row.alias, name) == 0) ||
        (row.name != nullptr && std::strcmp(row.name, name) == 0))
      return getParamValue(table, i);
  }
  TCIX_LOG(TCIX_LVL_ERROR, "%s is not a settable parameter\n.\n", name);
  return TCIX_ERR_INVALID_PARAM;
}

// End of input ends the loop; it would otherwise ask again for ever.
ZV_API int HBA_getParameter(void) {
  for (;;) {
    OUT("Enter the name/alias of the HBA parameter to set:");
    char answer[kAnswerChars + 1];
    if (ui_readUserInput(answer, sizeof answer) != TCIX_OK) return TCIX_ERR_INVALID_PARAM;
    if (answer[0] == '\0') return TCIX_OK;
    getNSetValue(HBAParam, answer);
  }
}

ZV_API int HBA_changeAlias(void) {
  getParamValue(HBAParam, kAliasRow);
  ParamsToIFW(HBAParam, HBA_getCurrentInstance());
  FW_clearParamTbl(HBAParam);
  return TCIX_OK;
}

}  // extern "C"
