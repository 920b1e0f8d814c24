// The loopback test of a port: the menu dialog, the command-line form and
// the runs themselves. Which families may not run which test comes from the
// itcli.cfg suppression switches, read through one table by both forms.
#include <cstdlib>
#include <cstring>

#include "commands/cmd_handlers.h"
#include "commands/options.h"
#include "diag/porttest/porttest.h"
#include "port_ops.h"
#include "sddiag.h"
#include "support/tcix_log.h"
#include "tcix/hbaparam.h"
#include "tcix/tcix_core.h"
#include "tcix/tcix_frame.h"
#include "zv/export.h"

namespace {

// Runs a port's internal or external loopback a given number of times and reports successes and
// failures. The argument-driven entry point, and the dialog when it offers both types, check the
// chosen type with refused(), which walks the family table. Both then hand over to
// run_and_report(), which calls do_loopbackTest() and prints its tally. The dialog also ends early
// when a single family has both types suppressed. Nothing is kept here between runs, and the
// suppression switches are read anew for each check.
bool is_tovrin(int inst) { return hba_isK7Xdapter(inst) != 0 && hba_isVuraTovrinAdapter(inst) != 0; }
bool is_k7x(int inst) { return hba_isK7Xdapter(inst) != 0; }
bool is_birch(int inst) { return hba_isBirchAdapter(inst) != 0; }
bool is_cedar(int inst) { return hba_isCedarAdapter(inst) != 0; }

// A nonzero switch means the test is suppressed for the row's members. A port can match more than
// one row: whatever passes is_tovrin also passes is_k7x, so both rows apply to it.
struct LoopbackFamily {
  bool (*member)(int inst);
  int (*internal_suppressed)(void);
  int (*external_suppressed)(void);
};

// The first three rows are checked together; the OEM row only when none of
// them refuses.
constexpr LoopbackFamily kFamilies[] = {
    {is_k7x, hba_suppressInternalLoopbackTest_for_K7X, hba_suppressExternalLoopbackTest_for_K7X},
    {is_birch, hba_suppress_internal_loopback_test_for_Birch, hba_suppress_external_loopback_test_for_Birch},
    {is_cedar, hba_suppress_internal_loopback_test_for_Cedar, hba_suppress_external_loopback_test_for_Cedar},
    {is_tovrin, hba_suppress_internal_loopback_for_K7X_Vura_Tovrin,
     hba_suppress_external_loopback_for_K7X_Vura_Tovrin},
};
// Index of the last row and also the number of rows refused() scans first. A new family row has to
// go before the last one, with this value raised to match.
constexpr std::size_t kOemRow = 3;

// Both switches must be set in the same matching row. An internal switch in one row and an
// external switch in another do not add up here; refused() deals with them once a type is chosen.
bool both_suppressed(int inst) {
  for (const LoopbackFamily& f : kFamilies)
    if (f.member(inst) && f.internal_suppressed() != 0 && f.external_suppressed() != 0) return true;
  return false;
}

// Membership is tested first, so the switches of a family the port does not belong to are not
// read.
bool suppressed(const LoopbackFamily& f, int inst, bool internal) {
  return f.member(inst) && (internal ? f.internal_suppressed() : f.external_suppressed()) != 0;
}

void not_available(const hbaEntry_t& hba, bool internal) {
  // The precision limits the print to the size of the field, so a name that fills it without a
  // terminator is not read past its end.
  const int width = static_cast<int>(sizeof hba.modelName);
  if (internal)
    TCIX_LOG(TCIX_LVL_INFO, "Internal loopback test not available for this adapter %.*s\n", width, hba.modelName);
  else
    TCIX_LOG(TCIX_LVL_INFO, "External loopback test not available for this adapter %.*s\n", width, hba.modelName);
}

// Both refusals lead to the same error code. They are kept apart because
// hbaDiag_loopbackTestWithAll() pauses after oem but not after family.
enum class Refusal { none, family, oem };

// Whether the chosen type may run on the port; a refusal is printed.
Refusal refused(int inst, const hbaEntry_t& hba, int type) {
  const bool internal = type == kLoopbackInternal;
  if (!internal && type != kLoopbackExternal) return Refusal::none;
  for (std::size_t i = 0; i < kOemRow; ++i) {
    if (suppressed(kFamilies[i], inst, internal)) {
      not_available(hba, internal);
      return Refusal::family;
    }
  }
  if (suppressed(kFamilies[kOemRow], inst, internal)) {
    not_available(hba, internal);
    return Refusal::oem;
  }
  return Refusal::none;
}

bool gen2(const hbaEntry_t& hba) { return CORE_IsiSCSIGen2ChipSupported(hba.hbaModel) != 0; }

// Portal type 2, model 0x4032 and second-generation chips get both types whatever the firmware.
// Model 0x4022 depends on the version check, where a result of 0 means yes; the rest get internal
// only.
bool both_types_offered(const hbaEntry_t& hba) {
  if (hba.PortalInfo.Type == 2 || hba.hbaModel == 0x4032 || gen2(hba)) return true;
  if (hba.hbaModel != 0x4022) return false;
  // One byte longer than the field and zeroed, so the version ends in a terminator even when it
  // fills the whole field.
  char version[sizeof hba.PortalInfo.FWVersion + 1] = {};
  std::memcpy(version, hba.PortalInfo.FWVersion, sizeof hba.PortalInfo.FWVersion);
  return hbaVersionCheck_FWSupports(version, "1.0.0.8") == 0;
}

bool ask(const char* prompt, char* answer, int size) {
  TCIX_LOG(TCIX_LVL_INFO, "%s", prompt);
  return ui_readUserInput(answer, size) == TCIX_OK;
}

// A whole decimal answer of at most nine digits.
bool number(const char* text, int* out) {
  // Nine digits stop at 999999999, which fits an int, while ten could exceed 2147483647. On
  // refusal *out keeps its old value.
  if (CORE_verifyNumStr(text) != 0 || std::strlen(text) > 9) return false;
  *out = static_cast<int>(std::strtol(text, nullptr, 10));
  return true;
}

int run_and_report(const hbaEntry_t& hba, int type, int stopOnError, int count) {
  TCIX_LOG(TCIX_LVL_INFO, "Performing LoopBack Test...\n");
  loopbackTally_t tally{};
  const int result = do_loopbackTest(hba.device, type, stopOnError, count, &tally);
  TCIX_LOG(TCIX_LVL_INFO, "LoopBack Failures: %d\n", tally.failure);
  TCIX_LOG(TCIX_LVL_INFO, "LoopBack Success : %d\n", tally.success);
  return result;
}

}  // namespace

extern "C" {

// One failure fixes the result as TCIX_ERR_LOOPBACK, even if later tests pass. With count 5 and
// only the third test failing, stopOnError 1 gives 2 successes and 1 failure, while 0 gives 4 and
// 1; both return the error. A count of zero or less runs nothing and returns TCIX_OK.
ZV_API int do_loopbackTest(SDMGT_HANDLE device, int type, int stopOnError, int count, loopbackTally_t* tally) {
  loopbackTally_t local{};
  loopbackTally_t& t = tally != nullptr ? *tally : local;
  // Cleared before the loop, so counts left in the caller's tally do not add to this run.
  t = loopbackTally_t{};
  int result = TCIX_OK;
  for (int i = 0; i < count; ++i) {
    // A termination signal ends a long count between two tests.
    tcix::honour_interrupt();
    if (SDPerformLoopBackTest(device, static_cast<std::uint32_t>(type)) == SDMGT_NONE) {
      ++t.success;
      continue;
    }
    ++t.failure;
    result = TCIX_ERR_LOOPBACK;
    if (stopOnError == 1) break;
  }
  return result;
}

ZV_API int hbaDiag_loopbackTest(void) { return hbaDiag_loopbackTestByInst(HBA_getCurrentInstance()); }

ZV_API int hbaDiag_loopbackTestByInst(int inst) {
  hbaEntry_t* hba = HBA_getHBA(inst);
  if (hba == nullptr) return TCIX_ERR_BAD_HBA;
  if (both_suppressed(inst)) {
    TCIX_LOG(TCIX_LVL_INFO, "External/Internal Loopback Tests are not available for this adapter %.*s\n",
             static_cast<int>(sizeof hba->modelName), hba->modelName);
    pause_step();
    return TCIX_ERR_INVALID_PARAM;
  }
  char answer[256];
  if (!ask("The Loopback Diagnostics require that the adapter have\nno outstanding I/O operations.  Please make sure "
           "there is no active I/O\nbefore starting the diagnostic\nDo you wish to proceed? ",
           answer, sizeof answer))
    return TCIX_ERR_INVALID_PARAM;
  // Declining is a normal end of the dialog, hence TCIX_OK.
  if (utils_theAnswerIsYES(answer) == 0) return TCIX_OK;

  // From here on a bad answer only sets status, which skips the remaining questions and leads to
  // one message and a pause at the end. End of input returns at once instead, without the pause.
  int status = TCIX_OK;
  int count = 0;
  if (!ask("Number of LoopBack Tests to perform:", answer, sizeof answer)) return TCIX_ERR_INVALID_PARAM;
  if (!number(answer, &count)) status = TCIX_ERR_INVALID_PARAM;

  int type = kLoopbackInternal;
  if (status == TCIX_OK) {
    if (both_types_offered(*hba)) {
      TCIX_LOG(TCIX_LVL_INFO, "(1)Internal LoopBack Test\n");
      TCIX_LOG(TCIX_LVL_INFO, "(2)External LoopBack Test\n");
      if (!ask("LoopBack Test Type:", answer, sizeof answer)) return TCIX_ERR_INVALID_PARAM;
      int choice = 0;
      if (!number(answer, &choice) || (choice != 1 && choice != 2))
        status = TCIX_ERR_INVALID_PARAM;
      else
        type = choice == 1 ? kLoopbackInternal : kLoopbackExternal;
      // Has to run while type is still the bare 7 or 8, because refused() compares for equality;
      // the wrap-plug flag is added only afterwards.
      if (status == TCIX_OK && refused(inst, *hba, type) != Refusal::none) {
        pause_step();
        return TCIX_ERR_INVALID_PARAM;
      }
      if (status == TCIX_OK && type == kLoopbackExternal && hba->PortalInfo.Type == 1 &&
          (hba->hbaModel == 0x4022 || hba->hbaModel == 0x4032 || gen2(*hba))) {
        TCIX_LOG(TCIX_LVL_INFO, "(1) Wrap Plug\n");
        TCIX_LOG(TCIX_LVL_INFO, "(2) Media Convert\n");
        if (!ask("Copper External Loopback Type:", answer, sizeof answer)) return TCIX_ERR_INVALID_PARAM;
        int plug = 0;
        // The flag is added to the type: wrap plug turns 8 into 0x10008, while media convert
        // leaves it at 8.
        if (!number(answer, &plug))
          status = TCIX_ERR_INVALID_PARAM;
        else if (plug == 1)
          type += kLoopbackWrapPlug;
      }
    } else {
      TCIX_LOG(TCIX_LVL_INFO, "Only internal loopback is supported for copper media\non this HBA type and firmware "
                              "version.\n");
      type = kLoopbackInternal;
    }
  }

  int stopOnError = 0;
  if (status == TCIX_OK) {
    if (!ask("Stop on error[Y]?", answer, sizeof answer)) return TCIX_ERR_INVALID_PARAM;
    ui_strToUpper(answer);
    // An empty answer takes the default shown in the prompt, which is to stop.
    stopOnError = answer[0] == '\0' || utils_theAnswerIsYES(answer) != 0 ? 1 : 0;
  }

  if (status != TCIX_OK)
    TCIX_LOG(TCIX_LVL_ERROR, "Invalid input.\n");
  else
    status = run_and_report(*hba, type, stopOnError, count);
  pause_step();
  return status;
}

ZV_API int hbaDiag_loopbackTestWithAll(int inst, int type, int stopOnError, int count) {
  hbaEntry_t* hba = HBA_getHBA(inst);
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  // The refusal has already been printed by refused(), so only the pause and the error code are
  // left to do.
  switch (refused(inst, *hba, type)) {
    case Refusal::family: return TCIX_ERR_INVALID_PARAM;
    case Refusal::oem: pause_step(); return TCIX_ERR_INVALID_PARAM;
    case Refusal::none: break;
  }
  return run_and_report(*hba, type, stopOnError, count);
}

}  // extern "C"
