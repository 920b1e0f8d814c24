// The engine's program version and its platform codes ("-ic").
#include <cstdio>
#include <cstring>

#include "commands/cmd_handlers.h"
#include "support/tcix_log.h"
#include "zv/export.h"

namespace {

constexpr unsigned kEngineIC = 2;

}  // namespace

extern "C" {

// The text lives in a static buffer that each call clears and writes again,
// so callers keep the pointer but never free it.
ZV_API const char* getProgramVersion(void) {
  static char version[43];
  std::memset(version, 0, sizeof version);
  std::snprintf(version, sizeof version, "%d.%d.%02d.%02d", 1, 5, 3, 34);
  return version;
}

ZV_API int printInternalCode(void) {
  static const struct {
    unsigned bit;
    const char* name;
  } codes[] = {{1, "CORE_WIN"},         {2, "CORE_LINTEL"},      {4, "CORE_SUN"},
               {8, "CORE_LIN_2_6"},     {16, "CORE_SUN_x86"},    {32, "CORE_LIN_2_6_PPC"}};
  TCIX_LOG(TCIX_LVL_INFO, "Current IC: %x\n", kEngineIC);
  for (const auto& code : codes) TCIX_LOG(TCIX_LVL_INFO, "IC: %x -> %s\n", code.bit, code.name);
  return TCIX_OK;
}

}  // extern "C"
