/*
 * Wraps malloc, calloc and free for int sizes, logging zero-size requests and null frees instead
 * of passing them on.
 */
#include "core/corestruc.h"

#include <cstdlib>

#include "core/corelog.h"

extern "C" {

void* CoreMalloc(int size) {
  if (size == 0) {
    CoreLogMessage(2, "CoreMalloc: Attempted to allocate ZERO bytes - returning NULL...");
    return nullptr;
  }
  // Negative sizes fail without a log line; the cast below would turn -1 into the largest size_t.
  if (size < 0) return nullptr;
  return std::malloc(static_cast<std::size_t>(size));
}

void* CoreZMalloc(int size) {
  if (size == 0) {
    CoreLogMessage(2, "CoreMalloc: Attempted to allocate ZERO bytes - returning NULL...");
    return nullptr;
  }
  if (size < 0) return nullptr;
  return std::calloc(1, static_cast<std::size_t>(size));
}

void CoreFree(void* block) {
  if (block == nullptr) {
    CoreLogMessage(2, "CoreFree: Attempted to free NULL pointer...");
    return;
  }
  std::free(block);
}

}  // extern "C"
