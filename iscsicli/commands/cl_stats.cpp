// Statistics, dump and mini-dump capture mask commands. A statistics reset
// is a software baseline kept per port and kind; the adapter's counters are
// never cleared.
#include <strings.h>

#include <cstdint>
#include <cstring>

#include "commands/cl_dcbx_shared.h"
#include "commands/cmd_common.h"
#include "commands/cmd_handlers.h"
#include "commands/options.h"
#include "diag/minidump/minidump.h"
#include "diag/stats/stats.h"
#include "ops/port_maint.h"
#include "ops/port_ops.h"
#include "support/tcix_log.h"

namespace {

constexpr int kPortStats = 1;
constexpr int kHbaStats = 0;
constexpr int kHighestDumpLevel = 7;

const char kStatsSuppressed[] = "DRVAPI RELATED: Statistics feature suppressed at DRVAPI level.\n";

// How one statistics command acts on one port and what it prints before
// each port when it walks them all.
struct StatsCommand {
  int (*run)(int instance);
  void (*header)(int instance);
};

// A statistics command: the port given by "-I", or every port in slot order
// while each one so far succeeded.
int stats_command(const StatsCommand& cmd) {
  if (cmd_feature_suppressed(hba_isStatisticsFeatureSupportedAtDRVAPILevel(), kStatsSuppressed)) return TCIX_OK;
  if (const std::int32_t* inst = cl_optionNumber(kOptInstance)) {
    const hbaEntry_t* hba = HBA_getHBA(*inst);
    if (hba == nullptr) return TCIX_ERR_BAD_HBA;
    return cmd.run(hba->tableInst);
  }
  int result = TCIX_OK;
  bool any = false;
  for (int slot = 0; slot < kHbaTableSlots && result == TCIX_OK; ++slot) {
    const hbaEntry_t* hba = HBA_getHBA(slot);
    if (hba == nullptr) continue;
    any = true;
    if (cmd.header != nullptr) cmd.header(hba->tableInst);
    result |= cmd.run(hba->tableInst);
  }
  if (!any) {
    TCIX_LOG(TCIX_LVL_INFO, "No HBAs Detected in system\n\n");
    return TCIX_ERR_NO_HBAS_DETECTED;
  }
  return result;
}

int show_port(int inst) { return stats_displayStatsByInst(inst, 1, kPortStats); }
int show_hba(int inst) { return stats_display_statistics_implementation(inst, kHbaStats); }
int reset_port(int inst) { return stats_reset_statistics_implementation(inst, kPortStats); }
int reset_hba(int inst) { return stats_reset_statistics_implementation(inst, kHbaStats); }
int unreset_port(int inst) { return stats_UNreset_statistics_implementation(inst, kPortStats); }
int unreset_hba(int inst) { return stats_UNreset_statistics_implementation(inst, kHbaStats); }

void port_header(int inst) {
  TCIX_LOG(TCIX_LVL_INFO, "\n");
  TCIX_LOG(TCIX_LVL_INFO, "inst %d *** Port Statistics ***\n", inst);
}
void hba_header(int inst) { TCIX_LOG(TCIX_LVL_INFO, "inst %d *** Statistics ***\n", inst); }

// Port and file name, both required; a refusal says which is missing.
int dump_params(int count, char** args) {
  if (count < 1) {
    TCIX_LOG(TCIX_LVL_INFO, "No HBA was specified.\n");
    return TCIX_ERR_BAD_INSTANCE;
  }
  if (count != 2) {
    if (count == 1) TCIX_LOG(TCIX_LVL_INFO, "No file name was specified.\n");
    else TCIX_LOG(TCIX_LVL_INFO, "Number of parameters (%d) out of range.\n", count);
    return TCIX_ERR_MISSING_PARAM;
  }
  const int rc = cl_ReqHba(1, args);
  if (rc != TCIX_OK) return rc;
  return cl_setOption(kOptNvramFile, args[1]);
}

// ---- Mini-dump capture mask ---------------------------------------------------

const char kBadAction[] = "Invalid input. Expected values: info|set.\n";

// "on" 1, "off" 0, anything else -1.
int dump_state(const char* word) {
  if (strcasecmp(word, "on") == 0) return 1;
  if (strcasecmp(word, "off") == 0) return 0;
  return -1;
}

// Decimal digits only, 0 to 7; -1 when refused.
int dump_level(const char* word) {
  if (word[0] == '\0') return -1;
  int level = 0;
  for (const char* p = word; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return -1;
    level = level * 10 + (*p - '0');
    if (level > kHighestDumpLevel) return -1;
  }
  return level;
}

int mask_on_ports(bool set, int state, int level) {
  const char* header =
      set ? "\ninst %d *** Mini Dump Capture Mask Setting ***\n" : "\ninst %d *** Mini Dump Capture Mask Info ***\n";
  auto act = [&] { return set ? HBA_MiniDumpWithCaptureMask_Set(state, level) : HBA_MiniDumpWithCaptureMask_Info(); };
  if (const std::int32_t* inst = cl_optionNumber(kOptInstance)) {
    TCIX_LOG(TCIX_LVL_INFO, header, *inst);
    HBA_setCurrentInstance(*inst);
    return act();
  }
  // Every port is shown or set; the first port's failure is the answer, as
  // the one-port form gives it (codes added up would name another error).
  int result = TCIX_OK;
  bool any = false;
  for (int slot = 0; slot < kHbaTableSlots; ++slot) {
    if (HBA_getHBA(slot) == nullptr) continue;
    any = true;
    TCIX_LOG(TCIX_LVL_INFO, header, slot);
    HBA_setCurrentInstance(slot);
    const int rc = act();
    if (result == TCIX_OK) result = rc;
  }
  if (!any) {
    TCIX_LOG(TCIX_LVL_INFO, "No HBAs Detected in system\n\n");
    return TCIX_ERR_NO_HBAS_DETECTED;
  }
  return result;
}

}  // namespace

extern "C" {

int cl_stat(void) { return stats_command({show_port, port_header}); }
int cl_display_statistics(void) { return stats_command({show_hba, hba_header}); }
int cl_reset_statistics(void) { return stats_command({reset_port, nullptr}); }
int cl_resethba_statistics(void) { return stats_command({reset_hba, nullptr}); }
int cl_UNreset_statistics(void) { return stats_command({unreset_port, nullptr}); }
int cl_UNresethba_statistics(void) { return stats_command({unreset_hba, nullptr}); }

int cl_display_statistics_params(int count, char** args) { return cl_OptHba(count, args); }
int cl_reset_statistics_params(int count, char** args) { return cl_OptHba(count, args); }
int cl_resethba_statistics_params(int count, char** args) { return cl_OptHba(count, args); }
int cl_UNreset_statistics_params(int count, char** args) { return cl_OptHba(count, args); }
int cl_UNresethba_statistics_params(int count, char** args) { return cl_OptHba(count, args); }

int cl_DumpNVRAMFlash_params(int count, char** args) { return dump_params(count, args); }
int cl_DumpCore_params(int count, char** args) { return dump_params(count, args); }

int cl_DumpNVRAMFlash(void) {
  const int suppressed = hba_suppress_RetrieveFWFlashAndNVSRAMRecord();
  // The configuration turns the dump off: no file is written.
  if (suppressed == 1) {
    TCIX_LOG(TCIX_LVL_INFO, "Retrieval of FW Flash and NVSRAM record is disabled in this release.\n");
    return TCIX_ERR_NOT_SUPPORTED;
  }
  if (suppressed != 0) return suppressed;
  const std::int32_t* inst = cl_optionNumber(kOptInstance);
  if (inst == nullptr) return TCIX_ERR_BAD_INSTANCE;
  return HBA_DumpNVRAMFlash_Implemention(*inst, cl_optionText(kOptNvramFile));
}

int cl_DumpCore(void) {
  const std::int32_t* inst = cl_optionNumber(kOptInstance);
  if (inst == nullptr) return TCIX_ERR_BAD_INSTANCE;
  return HBA_DumpCore_Implemention(*inst, cl_optionText(kOptNvramFile));
}

// The argument checks do the work: they show or set the mask on the ports
// chosen, and the handler has nothing left to do.
int cl_minidump_mask_params(int count, char** args) {
  if (count < 1 || count > 4 || args == nullptr || args[0] == nullptr) {
    TCIX_LOG(TCIX_LVL_INFO, "%s", kBadAction);
    return TCIX_ERR_INVALID_PARAM;
  }
  const bool info = strcasecmp(args[0], "info") == 0;
  const bool set = strcasecmp(args[0], "set") == 0;
  if (!info && !set) {
    TCIX_LOG(TCIX_LVL_INFO, "%s", kBadAction);
    return TCIX_ERR_INVALID_PARAM;
  }
  bool failed = false;
  if (count >= 2 && strcasecmp(args[1], "all") != 0) {
    if (setInstParam(args[1]) != TCIX_OK) {
      failed = true;
    } else if (checkInstParam() != TCIX_OK) {
      TCIX_LOG(TCIX_LVL_INFO, "Invalid input for instance.\n");
      return TCIX_ERR_BAD_INSTANCE;
    }
  }
  int state = -1;
  int level = -1;
  if (set) {
    state = count >= 3 ? dump_state(args[2]) : -1;
    if (state == -1) failed = true;
    if (!failed && count == 4) {
      level = dump_level(args[3]);
      if (level == -1) failed = true;
    }
  }
  if (failed) {
    TCIX_LOG(TCIX_LVL_INFO, "Invalid input.\n");
    return TCIX_ERR_INVALID_PARAM;
  }
  return mask_on_ports(set, state, level);
}

int cl_minidump_mask(void) { return TCIX_OK; }

}  // extern "C"
