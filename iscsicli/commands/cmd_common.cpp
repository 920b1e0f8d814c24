/*
 * Tests for a suppressed driver feature or an overlong text and prints the message itself, so that
 * a calling handler only has to return.
 */
#include "commands/cmd_common.h"

#include <cstring>

#include "support/tcix_log.h"
#include "tcix/tcix_core.h"
#include "tcix/tcix_frame.h"

bool cmd_feature_suppressed(int gate_answer, const char* suppressed_trace) {
  if (static_cast<std::uint32_t>(gate_answer) != kDrvFeatureSuppressed) return false;
  TCIX_LOG(TCIX_LVL_INFO, "Feature not supported for this operating system version.\n");
  TCIX_LOG(TCIX_LVL_TRACE, "%s", suppressed_trace);
  return true;
}

bool cmd_text_too_long(const char* what, const char* value) {
  // A null value passes, and so does a text of exactly kParamTextChars characters.
  if (value == nullptr || std::strlen(value) <= static_cast<std::size_t>(kParamTextChars)) return false;
  TCIX_LOG(TCIX_LVL_ERROR, "%s is longer than %d characters.\n", what, kParamTextChars);
  return true;
}
