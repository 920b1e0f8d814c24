#include "commands/cmd_common.h"

#include "support/tcix_log.h"
#include "tcix/tcix_core.h"

bool cmd_feature_suppressed(int gate_answer, const char* suppressed_trace) {
  if (static_cast<std::uint32_t>(gate_answer) != kDrvFeatureSuppressed) return false;
  TCIX_LOG(TCIX_LVL_INFO, "Feature not supported for this operating system version.\n");
  TCIX_LOG(TCIX_LVL_TRACE, "%s", suppressed_trace);
  return true;
}
