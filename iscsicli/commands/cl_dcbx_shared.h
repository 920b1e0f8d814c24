#pragma once
// Small helpers the command handlers share: reading and filling option rows,
// and the one buffer that passes words and formatted numbers to set
// operations.
#include <cstdint>

#include "commands/options.h"

// The number an option row holds, or null when the row is empty.
inline const std::int32_t* cl_optionNumber(int row) {
  return static_cast<const std::int32_t*>(paramTable[row].value);
}
// The text an option row holds, or null when the row is empty.
inline const char* cl_optionText(int row) { return static_cast<const char*>(paramTable[row].value); }

// Stores `text` through the row's set operation and tests it with the row's
// check when it has one: 0, or the first refusal.
inline int cl_setOption(int row, char* text) {
  paramEntry_t& r = paramTable[row];
  const int rc = r.set != nullptr ? r.set(text) : TCIX_ERR_INVALID_PARAM;
  if (rc != TCIX_OK) return rc;
  return r.check != nullptr ? r.check() : TCIX_OK;
}

extern "C" {

// Clears a static buffer of 128 bytes, copies at most 127 characters of
// `text` into it (none for null) and returns it; the next call overwrites it.
char* cl_getPopulatedBuffer(const char* text);

// 1 when both are null, or both have the same length and match letter by
// letter without regard to case; else 0.
int cmp_ignore_case(const char* a, const char* b);

// Kept for callers outside the engine; each does nothing and returns 0.
int cl_driver_install(void);
int cl_driver_install_params(int count, char** args);
int cl_driver_install_pre_hba(void);
int cl_driver_install_pre_hba_params(int count, char** args);
int get_driver_packgae_flags(void);
int test_test(void);

}  // extern "C"
