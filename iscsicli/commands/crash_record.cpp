// The firmware crash record of a first-generation port, written by the device
// library into a file the operator names.
#include <cstdio>
#include <cstring>

#include "commands/cmd_handlers.h"
#include "commands/options.h"
#include "port_ops.h"
#include "sddump.h"
#include "support/tcix_log.h"
#include "tcix/tcix_frame.h"
#include "zv/export.h"

// Saves a port's crash record to a file through two entry points. One takes the path from the
// shared parameter table; the other asks the operator, stores the answer in that same table slot
// and then calls the first. Both check the port before anything is read, and the slot must hold a
// path before the by-instance call.
#define OUT(...) TCIX_LOG(TCIX_LVL_INFO, __VA_ARGS__)

namespace {

constexpr int kOptCrashFile = 16;
constexpr std::uint32_t kOnlyModel = 0x4010;
constexpr SDMGT_STATUS kNothingToRetrieve = 0x20000101;
constexpr SDMGT_STATUS kPassthruFailure = 0x20000075;

// 0 when the instance names a 0x4010 port, else the result to give.
int check_port(int instance, const char* lead, hbaEntry_t** out) {
  if (instance < 0) {
    TCIX_LOG(TCIX_LVL_TRACE, "inst %d Invalid instance\n", instance);
    return TCIX_ERR_BAD_INSTANCE;
  }
  hbaEntry_t* hba = HBA_getHBA(instance);
  // This result comes back with no message logged here, unlike the negative instance and wrong
  // model cases.
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  if (hba->hbaModel != kOnlyModel) {
    TCIX_LOG(TCIX_LVL_TRACE, "inst %d Operation not supported for HBA Model: %.63s (%x).\n", instance, hba->modelName,
             hba->hbaModel);
    OUT("%sinst %d Operation not supported for HBA Model: %.63s.\n", lead, instance, hba->modelName);
    return TCIX_ERR_NOT_SUPPORTED;
  }
  *out = hba;
  return TCIX_OK;
}

}  // namespace

extern "C" {

ZV_API int HBAFW_GetCrashRecByInst(int instance) {
  // A null value means no path was given, and the call ends before the port is even looked up.
  const char* path = static_cast<const char*>(paramTable[kOptCrashFile].value);
  if (path == nullptr) {
    TCIX_LOG(TCIX_LVL_TRACE, "HBAFW_GetCrashRecByInst: filename=NULL\n");
    return TCIX_ERR_INVALID_PARAM;
  }
  hbaEntry_t* hba = nullptr;
  if (const int rc = check_port(instance, "\n", &hba); rc != TCIX_OK) return rc;
  const SDMGT_STATUS rc = SDGetCrashRecord(hba->device, path);
  TCIX_LOG(TCIX_LVL_TRACE, "inst %d Call SDGetCrashRecord ret=0x%x (rc=0x%x)\n", instance, rc, rc);
  if (rc == 0) return TCIX_OK;
  // The device status changes only the log level and text. For example, 0x20000101 logs a warning,
  // yet the caller still gets TCIX_ERR_READ_CRASH_RECORDS, as for a real failure.
  if (rc == kNothingToRetrieve)
    TCIX_LOG(TCIX_LVL_WARNING, "Nothing to retrieve; SDGetCrashRecord return code = 0x%x\n", rc);
  else if (rc == kPassthruFailure)
    TCIX_LOG(TCIX_LVL_ERROR, "Passthru, file open or other unknown failure; SDGetCrashRecord return code = 0x%x\n", rc);
  else
    TCIX_LOG(TCIX_LVL_ERROR, "SDGetCrashRecord return code = 0x%x\n", rc);
  return TCIX_ERR_READ_CRASH_RECORDS;
}

ZV_API int HBAFW_GetCrashRec(void) {
  const int instance = HBA_getCurrentInstance();
  hbaEntry_t* hba = nullptr;
  // Checking before the prompt spares the operator from typing a filename for a port that would be
  // refused; the by-instance call repeats the check.
  if (const int rc = check_port(instance, "", &hba); rc != TCIX_OK) return rc;
  OUT("What is the filename you would like to save the crash record to? ");
  char name[257];
  if (ui_readUserInput(name, sizeof name) != TCIX_OK || name[0] == '\0') {
    OUT("Invalid Filename.\n");
    return TCIX_ERR_INVALID_PARAM;
  }
  FW_clearParam(paramTable, kOptCrashFile);
  // The setter is the only route by which the typed name reaches HBAFW_GetCrashRecByInst, so a
  // missing or refusing setter must stop here.
  if (paramTable[kOptCrashFile].set == nullptr || paramTable[kOptCrashFile].set(name) != TCIX_OK) {
    OUT("Invalid Filename.\n");
    return TCIX_ERR_INVALID_PARAM;
  }
  const int rc = HBAFW_GetCrashRecByInst(instance);
  // The wording stays tentative because this result also covers an empty record.
  if (rc == TCIX_ERR_READ_CRASH_RECORDS) TCIX_LOG(TCIX_LVL_ERROR, "Error Getting Crash Records. There may be none.\n");
  // Reached after success and failure of the retrieval alike, but not after the early returns
  // above.
  pause_step();
  return rc;
}

}  // extern "C"
